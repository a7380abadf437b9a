/*
 * Single-bit test, set and clear on a byte, each checking the bit number before shifting.
 */
#include "BitOps.h"

bool BitIsSet(uint8_t B, uint8_t Bit)
{
    return Bit < 8 && ((B >> Bit) & 1u) != 0;
}

void SetBit(uint8_t& B, uint8_t Bit)
{
    if (Bit < 8)
        B = static_cast<uint8_t>(B | (1u << Bit));
}

void ClearBit(uint8_t& B, uint8_t Bit)
{
    if (Bit < 8)
        B = static_cast<uint8_t>(B & ~(1u << Bit));
}
