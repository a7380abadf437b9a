#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Devices.h"
#include "GlobalVars.h"

// Every test starts from zeroed buffers and no current model.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        std::memset(RxBuffer, 0, sizeof RxBuffer);
        CurrentDevice = nullptr;
    }
    void TearDown() override { CurrentDevice = nullptr; }

    static std::vector<uint8_t> Image() { return {ConfigTxBuffer, ConfigTxBuffer + BufferSize}; }
    static std::vector<uint8_t> Frame(size_t n) { return {ConfigTxBuffer, ConfigTxBuffer + n}; }

    // Puts a configuration reply of model Code and version Version whose data are the
    // given image bytes (4 .. N-2), one position later as a panel sends them.
    static void PutReply(uint8_t Code, uint8_t Version, const std::vector<uint8_t>& Data)
    {
        RxBuffer[0] = 0x7E;
        RxBuffer[1] = static_cast<uint8_t>(Data.size() + 6);
        RxBuffer[2] = 0x44;
        RxBuffer[3] = Code;
        RxBuffer[4] = Version;
        std::copy(Data.begin(), Data.end(), RxBuffer + 5);
    }
};
