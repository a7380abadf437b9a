#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// CRC-8, polynomial 0x1D processed bit-reflected (constant 0xB8), initial 0, no final XOR.
namespace bcc_detail {
constexpr std::array<uint8_t, 256> MakeTable()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? static_cast<uint8_t>((c >> 1) ^ 0xB8u) : static_cast<uint8_t>(c >> 1);
        t[static_cast<std::size_t>(i)] = c;
    }
    return t;
}
} // namespace bcc_detail

inline constexpr std::array<uint8_t, 256> BCCTable = bcc_detail::MakeTable();
static_assert(BCCTable[1] == 0x64 && BCCTable[2] == 0xC8 && BCCTable[3] == 0xAC && BCCTable[0x80] == 0xB8);

// Check byte over the first Count bytes of Buf; Count of 0 or less gives 0.
uint8_t CalcBCC(const uint8_t* Buf, int32_t Count);
