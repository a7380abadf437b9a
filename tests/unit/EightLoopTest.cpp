/*
 * Pins the byte layout of the three models with eight loops, codes 1, 2 and 4. A loop's record
 * takes four bytes from 4 * loop: the loop byte with its bit fields, the CID, then the two delays.
 * Model 4 puts a re-arm mask at byte 36, which moves the settings behind the loops one byte on
 * from their place in model 2. The tests go through the device methods and compare ConfigTxBuffer.
 * All objects work on that one image, so preparing a second model overwrites what the first one
 * set up.
 */
#include "DevPPKN.h"
#include "DevPPKN_A.h"
#include "DevPPKP.h"
#include "ModelFixture.h"

namespace {
std::shared_ptr<TDevice> Fresh(int code)
{
    auto dev = CreateDevice(code);
    dev->SetDefaults();
    return dev;
}
} // namespace

// 0x78 is 0111 1000. Models 1 and 2 read bits 3 to 5 as the type, 7, and bit 6 as re-arm. Model 4
// reads bits 3 to 6 as the type, 15, and takes re-arm from byte 36. Bits 0 to 2 are the part and
// bit 7 is the fire re-check.
TEST_F(ModelTest, LoopByte0x78OnEachEightLoopModel)
{
    const struct { int code; uint8_t type; bool rearm; } cases[] = {{1, 7, true}, {2, 7, true}, {4, 15, false}};
    for (const auto& c : cases) {
        auto dev = CreateDevice(c.code);
        ConfigTxBuffer[4] = 0x78;
        ConfigTxBuffer[36] = 0; // the two-threshold model's re-arm mask
        EXPECT_EQ(dev->GetShlfType(1), c.type) << c.code;
        EXPECT_EQ(dev->GetShlfPart(1), 0) << c.code;
        EXPECT_EQ(dev->GetShlfRearm(1) != 0, c.rearm) << c.code;
        EXPECT_EQ(dev->GetShlfFireReCheck(1), 0) << c.code;
    }
}

// Callers must test these flags for non-zero and not compare them with 1: the re-check of loop 4
// comes back as 0x80.
TEST_F(ModelTest, LoopFlagGettersReturnTheTestedBit)
{
    auto n = Fresh(2);
    for (uint8_t loop = 1; loop <= 8; ++loop)
        EXPECT_EQ(n->GetShlfRearm(loop), 0x40) << int(loop);
    n->SetShlfFireReCheck(4, 1);
    EXPECT_EQ(n->GetShlfFireReCheck(4), 0x80);

    auto na = Fresh(4);
    ASSERT_EQ(ConfigTxBuffer[36], 0xFF);
    for (uint8_t loop = 1; loop <= 8; ++loop)
        EXPECT_EQ(na->GetShlfRearm(loop), 1 << (loop - 1)) << int(loop);
    // Loop 3 owns bit 2 of the mask, and 0xFF without 0x04 is 0xFB.
    na->SetShlfRearm(3, 0);
    EXPECT_EQ(ConfigTxBuffer[36], 0xFB);
    EXPECT_EQ(ConfigTxBuffer[4 * 3], 0x28); // the loop byte is not the two-threshold model's re-arm
    na->SetShlfRearm(3, 64);                // any non-zero value sets
    EXPECT_EQ(ConfigTxBuffer[36], 0xFF);
}

TEST_F(ModelTest, TwoThresholdTypeFieldIsFourBitsAndLeavesTheMask)
{
    auto na = Fresh(4);
    for (uint8_t loop = 1; loop <= 8; ++loop) {
        ConfigTxBuffer[4 * loop] = 0x38;
        // Type 8 is stored as 8 << 3 = 0x40, the bit that models 1 and 2 use for re-arm. A
        // three-bit field would lose it.
        na->SetShlfType(loop, 8);
        EXPECT_EQ(ConfigTxBuffer[4 * loop], 0x40) << int(loop);
        EXPECT_EQ(na->GetShlfType(loop), 8);
    }
    EXPECT_EQ(ConfigTxBuffer[36], 0xFF);
}

// A value is cut to the width of its field before it is shifted in, and the other bits stay. Type
// 15 on model 1 becomes 7, so 0xC0 turns into 0xC0 | 0x38 = 0xF8, and type 5 on 0x07 gives 0x2F.
TEST_F(ModelTest, SettersFitTheirValueIntoTheirField)
{
    // loop byte before, model, what is set, loop byte after
    const struct { int code; uint8_t before; char what; uint8_t value; uint8_t after; } cases[] = {
        {1, 0xC0, 't', 8, 0xC0},  {1, 0xC0, 't', 16, 0xC0}, {1, 0xC0, 't', 15, 0xF8},
        {2, 0x80, 't', 9, 0x88},  {4, 0x80, 't', 16, 0x80}, {4, 0x80, 't', 0x1F, 0xF8},
        {1, 0x78, 'p', 8, 0x78},  {2, 0x78, 'p', 9, 0x79},  {4, 0x38, 'p', 0xFF, 0x3F},
        {1, 0x07, 't', 5, 0x2F},  {4, 0x87, 't', 0, 0x87},
        // From an empty byte, so that a value spilling out of its field shows.
        {1, 0x00, 't', 8, 0x00},  {1, 0x00, 't', 16, 0x00}, {2, 0x00, 't', 16, 0x00},
        {4, 0x00, 't', 16, 0x00}, {1, 0x00, 'p', 8, 0x00},  {4, 0x00, 'p', 8, 0x00},
    };
    for (const auto& c : cases) {
        auto dev = CreateDevice(c.code);
        ConfigTxBuffer[4 * 2] = c.before;
        if (c.what == 't')
            dev->SetShlfType(2, c.value);
        else
            dev->SetShlfPart(2, c.value);
        EXPECT_EQ(ConfigTxBuffer[4 * 2], c.after)
            << "model " << c.code << " " << c.what << " " << int(c.value) << " on " << int(c.before);
    }
}

TEST_F(ModelTest, LoopRecordOffsets)
{
    for (int code : {1, 2, 4}) {
        auto dev = CreateDevice(code);
        for (uint8_t loop = 1; loop <= 8; ++loop) {
            std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
            dev->SetShlfCID(loop, 0xA1);
            dev->SetShlfDelay(loop, true, 0xA2);
            dev->SetShlfDelay(loop, false, 0xA3);
            EXPECT_EQ(ConfigTxBuffer[4 * loop + 1], 0xA1);
            EXPECT_EQ(ConfigTxBuffer[4 * loop + 2], 0xA2);
            EXPECT_EQ(ConfigTxBuffer[4 * loop + 3], 0xA3);
            EXPECT_EQ(dev->GetShlfDelay(loop, true), 0xA2);
            EXPECT_EQ(dev->GetShlfDelay(loop, false), 0xA3);
        }
        // A loop the model lacks reads 0 and writes nothing.
        std::memset(ConfigTxBuffer, 0x11, sizeof ConfigTxBuffer);
        const auto before = Image();
        // Without a range check, 4 * loop would reach the header for loop 0, the masks from byte
        // 36 for loop 9, and byte 1020 for loop 255.
        for (uint8_t loop : {0, 9, 255}) {
            dev->SetShlfType(loop, 1);
            dev->SetShlfPart(loop, 1);
            dev->SetShlfCID(loop, 1);
            dev->SetShlfRearm(loop, 0);
            dev->SetShlfFireReCheck(loop, 0);
            dev->SetShlfDelay(loop, true, 1);
            EXPECT_EQ(dev->GetShlfCID(loop), 0);
            EXPECT_EQ(dev->GetShlfRearm(loop), 0);
        }
        EXPECT_EQ(Image(), before);
    }
}

// Model 1 keeps two switches in byte 42, the buzzer in bit 7 and the guard sound in bit 6. Each
// setter must preserve the rest: 0x85 becomes 0x05, then 0x45.
TEST_F(ModelTest, SharedSystemByte)
{
    auto p = Fresh(1);
    ASSERT_EQ(p->GetParam(prmSysCFG), 0xC0);
    p->SetGuardSnd(0);
    EXPECT_EQ(ConfigTxBuffer[42], 0x80);
    EXPECT_EQ(p->GetGuardSnd(), 0);
    EXPECT_EQ(p->GetUseBuzzer(), 1);
    p->SetParam(prmSysCFG, 0x85);
    p->SetUseBuzzer(0);
    EXPECT_EQ(ConfigTxBuffer[42], 0x05);
    p->SetGuardSnd(1);
    EXPECT_EQ(ConfigTxBuffer[42], 0x45);
    EXPECT_EQ(p->GetGuardSnd(), 1);

    // The networked models keep the siren signals in a byte of their own.
    const struct { int code; int guard; int sys; } nets[] = {{2, 43, 42}, {4, 44, 43}};
    for (const auto& c : nets) {
        auto d = Fresh(c.code);
        EXPECT_EQ(d->GetGuardSnd(), 1);
        ConfigTxBuffer[c.guard] = 5;
        EXPECT_EQ(d->GetGuardSnd(), 1);
        d->SetGuardSnd(0);
        EXPECT_EQ(ConfigTxBuffer[c.guard], 0);
        EXPECT_EQ(ConfigTxBuffer[c.sys], 0x80) << "prmSysCFG untouched";
    }
}

// These models store no separate GSM flag: GetTxGSM gives 1 when prmDevTX is 2 and 0 for the other
// values tried, so SetTxGSM has nothing to write.
TEST_F(ModelTest, TransmissionAndBusNumber)
{
    for (int code : {1, 2, 4}) {
        auto d = Fresh(code);
        for (uint8_t v : {0, 1, 3, 4, 255}) {
            d->SetParam(prmDevTX, v);
            EXPECT_EQ(d->GetTxGSM(), 0) << code << " " << int(v);
        }
        d->SetParam(prmDevTX, 2);
        EXPECT_EQ(d->GetTxGSM(), 1);
        const auto before = Image();
        d->SetTxGSM(0); // chosen through prmDevTX only
        EXPECT_EQ(Image(), before);
    }
    auto p = Fresh(1);
    const auto before = Image();
    // Model 1 has no bus number: setting one is ignored and reading it gives 0.
    p->SetBusID(5);
    EXPECT_EQ(p->GetBusID(), 0);
    EXPECT_EQ(Image(), before);

    const struct { int code; int offset; } nets[] = {{2, 46}, {4, 47}};
    for (const auto& c : nets) {
        auto d = Fresh(c.code);
        EXPECT_EQ(d->GetBusID(), 1);
        d->SetBusID(7);
        EXPECT_EQ(ConfigTxBuffer[c.offset], 7);
    }
}

// Index order is not byte order: in model 1, indexes 5 and 6 lie at 40 and 41, ahead of index 2 at
// 42. Model 2 has its guard sound in byte 43, which pushes indexes 3 and 4 one byte further than
// in model 1.
TEST_F(ModelTest, ParameterOffsets)
{
    // index: TPPKP / TPPKN / TPPKNA offsets
    const int offsets[7][3] = {{38, 38, 39}, {39, 39, 40}, {42, 42, 43}, {43, 44, 45},
                               {44, 45, 46}, {40, 40, 41}, {41, 41, 42}};
    const int codes[3] = {1, 2, 4};
    for (int m = 0; m < 3; ++m) {
        auto d = CreateDevice(codes[m]);
        for (uint8_t index = 0; index < 7; ++index) {
            std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
            d->SetParam(index, 0xB7);
            EXPECT_EQ(ConfigTxBuffer[offsets[index][m]], 0xB7) << codes[m] << " index " << int(index);
        }
    }
    const struct { int code; int noGuard; int deps; } masks[] = {{1, 36, 37}, {2, 36, 37}, {4, 37, 38}};
    for (const auto& c : masks) {
        auto d = CreateDevice(c.code);
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        d->SetNoGuardParts(0x81);
        d->SetPartDeps(0x42);
        EXPECT_EQ(ConfigTxBuffer[c.noGuard], 0x81);
        EXPECT_EQ(ConfigTxBuffer[c.deps], 0x42);
        EXPECT_EQ(d->GetNoGuardParts(), 0x81);
        EXPECT_EQ(d->GetPartDeps(), 0x42);
    }
}
