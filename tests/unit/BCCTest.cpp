/*
 * Checks three small helpers against fixed numbers: the check byte over a frame, the single-bit
 * operations and the reading of a hex digit. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BCC.h"
#include "BitOps.h"
#include "HexDigit.h"
#include "MyConst.h"

TEST(CalcBCC, CheckValueAndEmptyCounts)
{
    const char* text = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    EXPECT_EQ(CalcBCC(p, 9), 0x56);
    EXPECT_EQ(CalcBCC(p, 0), 0);
    EXPECT_EQ(CalcBCC(p, -1), 0);
}

TEST(CalcBCC, TableBeginsAsTheRuleGives)
{
    // Entries 3, 5, 6 and 7 are XORs of entries 1, 2 and 4: 0x64 ^ 0xC8 = 0xAC.
    const uint8_t first[8] = {0x00, 0x64, 0xC8, 0xAC, 0xE1, 0x85, 0x29, 0x4D};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BCCTable[static_cast<size_t>(i)], first[i]) << i;
    EXPECT_EQ(BCCTable[0x80], 0xB8);
}

TEST(CalcBCC, ReadRequestsOfTheFourBlocks)
{
    const struct { uint8_t block, check; } cases[] = {
        {blkConfig, 0xE3}, {blkGsmDestinations, 0xEC}, {blkGprs, 0xE9}, {blkSms, 0xF2}};
    for (const auto& c : cases) {
        // The check byte covers the nine bytes before it and is sent as the tenth.
        const uint8_t frame[9] = {FrameStart, ReadRequestSize, fkRead, c.block, 0, 0, 0, 0, 0};
        EXPECT_EQ(CalcBCC(frame, 9), c.check) << int(c.block);
    }
}

TEST(CalcBCC, DoesNotReadPastCount)
{
    uint8_t buf[4] = {0x7E, 0x04, 0x57, 0xFF};
    const uint8_t before = CalcBCC(buf, 3);
    // Only the byte just past the count changes, so a differing result means it was read.
    buf[3] = 0x00;
    EXPECT_EQ(CalcBCC(buf, 3), before);
}

TEST(BitOps, TestSetClearTable)
{
    EXPECT_TRUE(BitIsSet(0x40, 6));
    EXPECT_FALSE(BitIsSet(0x40, 7));
    EXPECT_TRUE(BitIsSet(0x01, 0));
    EXPECT_FALSE(BitIsSet(0xFF, 8));
    EXPECT_FALSE(BitIsSet(0xFF, 255));

    // Bits above 7 leave the byte as it was, and clearing bit 6 of 0xC0 gives 0x80.
    const struct { uint8_t in; uint8_t bit; bool set; uint8_t out; } cases[] = {
        {0x00, 7, true, 0x80},  {0xC0, 6, false, 0x80}, {0x80, 7, true, 0x80},
        {0x01, 0, false, 0x00}, {0x5A, 255, true, 0x5A}, {0x5A, 255, false, 0x5A},
        {0x5A, 8, true, 0x5A},  {0xFF, 8, false, 0xFF},
    };
    for (const auto& c : cases) {
        uint8_t b = c.in;
        if (c.set)
            SetBit(b, c.bit);
        else
            ClearBit(b, c.bit);
        EXPECT_EQ(b, c.out) << int(c.in) << " bit " << int(c.bit);
    }
}

TEST(HexDigit, BothCasesAndTheirNeighbours)
{
    // The characters just outside each range are listed, and 0xB0, which is '0' with its top bit
    // set.
    const struct { char c; int value; } cases[] = {
        {'0', 0},   {'9', 9},   {'A', 10},  {'F', 15},  {'a', 10}, {'f', 15}, {'7', 7}, {'c', 12},
        {'/', -1},  {':', -1},  {'@', -1},  {'G', -1},  {'`', -1}, {'g', -1}, {' ', -1},
        {'\0', -1}, {'\xB0', -1}, {'\xFF', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDigit(c.c), c.value) << int(static_cast<unsigned char>(c.c));
}
