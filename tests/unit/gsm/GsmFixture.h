/*
 * Gives the GSM tests a common base that clears the global buffers, the length, the list flag and
 * the GPRS texts before and after each test, so that none depends on another.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FormGprs.h"
#include "FormSMS.h"
#include "GsmBuffers.h"

// Every test starts from zeroed GSM buffers, as the program does.
class GsmTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
        GsmTxLength = 0;
        SmsListValid = false;
        // This comes first so that the clearing below reaches the built-in store and not a holder
        // left by a test.
        SetGprsFields(nullptr);
        GprsFields().SetGprsTexts({});
    }

    template <size_t N>
    static std::vector<uint8_t> Bytes(const uint8_t (&Buf)[N], size_t From, size_t Count)
    {
        return {Buf + From, Buf + From + Count};
    }
};
