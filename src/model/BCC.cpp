/*
 * Chains each byte through the CRC table, so byte order matters.
 */
#include "BCC.h"

uint8_t CalcBCC(const uint8_t* Buf, int32_t Count)
{
    uint8_t crc = 0;
    for (int32_t i = 0; i < Count; ++i)
        crc = BCCTable[crc ^ Buf[i]];
    return crc;
}
