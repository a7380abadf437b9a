#pragma once
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Devices.h"
#include "FormGprs.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"

// What a load may change; a load that fails must leave all of it as it was.
struct TFuzzState {
    std::shared_ptr<TDevice> Device = CurrentDevice.get();
    std::vector<uint8_t> Image{ConfigTxBuffer, ConfigTxBuffer + BufferSize};
    std::vector<uint8_t> Gsm{GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize};
    std::vector<uint8_t> Sms{SmsTxBuffer, SmsTxBuffer + SmsTxBufferSize};
    std::vector<uint8_t> Gprs{GprsTxBuffer, GprsTxBuffer + GprsTxBufferSize};
    uint8_t GsmLength = GsmTxLength;
    TGprsTexts Texts = GprsFields().GprsTexts();

    bool operator==(const TFuzzState&) const = default;
};

inline void FuzzCheck(bool Ok)
{
    if (!Ok)
        std::abort();
}
