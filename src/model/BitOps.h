#pragma once
#include <cstdint>

// Bit numbers above 7 arrive from lists with no selection (index -1 seen as 255):
// they test False and change nothing.
bool BitIsSet(uint8_t B, uint8_t Bit);
void SetBit(uint8_t& B, uint8_t Bit);
void ClearBit(uint8_t& B, uint8_t Bit);
