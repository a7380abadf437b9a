#pragma once
#include <cstddef>
#include <cstdint>

// The three GSM blocks in frame form, shared by the link, the transmission page,
// the SMS and GPRS windows and the file code. Zero at start.
inline constexpr size_t GsmTxBufferSize = 150;
inline constexpr size_t SmsTxBufferSize = 201;
inline constexpr size_t GprsTxBufferSize = 201;

extern uint8_t GsmTxBuffer[GsmTxBufferSize];   // block 2
extern uint8_t GsmTxLength;                    // length of the block-2 frame last built
extern uint8_t SmsTxBuffer[SmsTxBufferSize];   // block 4
extern uint8_t GprsTxBuffer[GprsTxBufferSize]; // block 3; byte 0 = 0: no GPRS block

// Header view of block 2; always designates GsmTxBuffer.
struct TGsmBlock {
    static constexpr int ofsDeviceNum = 4; // two bytes, high byte first
    static constexpr int ofsUseGPRS = 6;
    static constexpr int ofsUseSMS = 7;

    uint16_t DeviceNum() const
    {
        return static_cast<uint16_t>((GsmTxBuffer[ofsDeviceNum] << 8) | GsmTxBuffer[ofsDeviceNum + 1]);
    }
    void SetDeviceNum(uint16_t Value) const
    {
        GsmTxBuffer[ofsDeviceNum] = static_cast<uint8_t>(Value >> 8);
        GsmTxBuffer[ofsDeviceNum + 1] = static_cast<uint8_t>(Value & 0xFF);
    }
    uint8_t& UseGPRS() const { return GsmTxBuffer[ofsUseGPRS]; }
    uint8_t& UseSMS() const { return GsmTxBuffer[ofsUseSMS]; }
};

inline constexpr TGsmBlock GsmBlock{};
