/*
 * Pins the layouts and fixed answers of the three smaller models, codes 3, 5 and 6. Where a model
 * lacks a setting or has it fixed, the shared interface must still answer: the getter gives a
 * constant and the setter leaves the image alone. Flags differ in how they treat odd values, some
 * being stored as 0 or 1 and others kept raw, so the tests use values such as 2, 3 and 5 to tell
 * these apart.
 */
#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "ModelFixture.h"

// The 0x6B filler shows that the answers are constants and are not read from the image.
TEST_F(ModelTest, ConcentratorFixedAnswers)
{
    auto c = CreateDevice(3);
    std::memset(ConfigTxBuffer, 0x6B, sizeof ConfigTxBuffer);
    const auto before = Image();
    EXPECT_EQ(c->GetShlfType(1), 3);
    EXPECT_EQ(c->GetShlfType(2), 1);
    EXPECT_EQ(c->GetShlfCID(1), 4);
    EXPECT_EQ(c->GetShlfCID(8), 29);
    EXPECT_EQ(c->GetNoGuardParts(), 255);
    EXPECT_EQ(c->GetShlfPart(1), 0);
    EXPECT_EQ(c->GetShlfDelay(1, true), 0);
    EXPECT_EQ(c->GetShlfRearm(1), 0);
    EXPECT_EQ(c->GetPartDeps(), 0);
    EXPECT_EQ(c->GetGuardSnd(), 0);
    EXPECT_EQ(c->GetBusID(), 0);
    c->SetShlfType(1, 5);
    c->SetShlfPart(1, 5);
    c->SetShlfCID(1, 5);
    c->SetShlfDelay(1, false, 5);
    c->SetNoGuardParts(5);
    c->SetPartDeps(5);
    c->SetShlfRearm(1, 1);
    c->SetShlfFireReCheck(1, 1);
    c->SetGuardSnd(1);
    c->SetBusID(3);
    EXPECT_EQ(Image(), before);
}

TEST_F(ModelTest, ConcentratorFlagsAndMasks)
{
    auto dev = CreateDevice(3);
    auto c = std::dynamic_pointer_cast<TCNC1>(dev);
    c->SetDefaults();
    ConfigTxBuffer[10] = 2; // as read from a panel
    // A 2 in the image reads as 1, but the setter stores 0 or 1 alone, so 5 is written as 1.
    EXPECT_EQ(c->GetTxGSM(), 1);
    c->SetTxGSM(1);
    EXPECT_EQ(ConfigTxBuffer[10], 1);
    c->SetTxGSM(5);
    EXPECT_EQ(ConfigTxBuffer[10], 1);
    c->SetTxGSM(0);
    EXPECT_EQ(ConfigTxBuffer[10], 0);

    ConfigTxBuffer[7] = 2;
    // The buzzer getter hands back the raw byte, so a switched-on buzzer need not read as 1.
    EXPECT_EQ(c->GetUseBuzzer(), 2);
    c->SetUseBuzzer(0);
    EXPECT_EQ(ConfigTxBuffer[7], 0);

    c->SetBVIEnableReset(5);
    EXPECT_EQ(ConfigTxBuffer[12], 5);
    EXPECT_EQ(c->GetBVIEnableReset(), 1);

    c->SetBVIAlarm(0x83);
    c->SetExpMask(0xFF);
    c->SetExpMask(0x7F); // the indication unit removed: its options stay
    EXPECT_EQ(ConfigTxBuffer[11], 0x83);
    EXPECT_EQ(c->GetBVIAlarm(), 0x83);
    EXPECT_EQ(c->GetExpMask(), 0x7F);

    // These three setters store the value as given, so 3 stays 3 in the image, and it is the
    // getter that reduces it to 1.
    const struct { void (TCNC1::*set)(uint8_t); TFlag (TCNC1::*get)(); int offset; } flags[] = {
        {&TCNC1::SetTxVT, &TCNC1::GetTxVT, 9},
        {&TCNC1::SetGSM_ControlEnbl, &TCNC1::GetGSM_ControlEnbl, 13},
        {&TCNC1::SetGSM_CIDTX, &TCNC1::GetGSM_CIDTX, 14},
    };
    for (const auto& f : flags) {
        ((*c).*f.set)(3);
        EXPECT_EQ(ConfigTxBuffer[f.offset], 3);
        EXPECT_EQ(((*c).*f.get)(), 1);
        ((*c).*f.set)(0);
        EXPECT_EQ(((*c).*f.get)(), 0);
    }
    c->SetParam(prmOPsCheck, 0x42);
    c->SetParam(prmRele, 0x15);
    c->SetParam(prmReleCtrl, 0x20);
    EXPECT_EQ(ConfigTxBuffer[4], 0x42);
    EXPECT_EQ(ConfigTxBuffer[5], 0x15);
    EXPECT_EQ(ConfigTxBuffer[6], 0x20);
}

// A loop record is two bytes here, the type at 2 * loop + 2 and the event right after it, so loop
// 5 occupies bytes 12 and 13.
TEST_F(ModelTest, FiveLoopPanel)
{
    auto dev = CreateDevice(5);
    auto p = std::dynamic_pointer_cast<TPPK5>(dev);
    p->SetDefaults();
    const uint8_t types[5] = {7, 5, 6, 2, 3}, events[5] = {23, 20, 21, 15, 4};
    for (uint8_t loop = 1; loop <= 5; ++loop) {
        EXPECT_EQ(p->GetShlfType(loop), types[loop - 1]) << int(loop);
        EXPECT_EQ(p->GetShlfCID(loop), events[loop - 1]) << int(loop);
    }
    for (uint8_t loop = 1; loop <= 5; ++loop) {
        ConfigTxBuffer[2 * loop + 2] = static_cast<uint8_t>(loop | 0x70); // whatever the image holds
        EXPECT_EQ(p->GetShlfPart(loop), 1);
        EXPECT_EQ(p->GetShlfDelay(loop, false), 1);
        EXPECT_EQ(p->GetShlfDelay(loop, true), 1);
    }
    p->SetDefaults();
    auto before = Image();
    p->SetShlfType(3, 4);
    before[8] = 4;
    EXPECT_EQ(Image(), before);
    p->SetShlfCID(5, 0x64);
    EXPECT_EQ(ConfigTxBuffer[13], 0x64);

    ConfigTxBuffer[14] = 2;
    EXPECT_EQ(p->GetTxGSM(), 1);
    p->SetTxGSM(1);
    EXPECT_EQ(ConfigTxBuffer[14], 1);
    p->SetTxGSM(5);
    EXPECT_EQ(ConfigTxBuffer[14], 1);
    // Unlike in the eight-loop models, the GSM flag and prmDevTX have separate bytes, 14 and 15,
    // and are set independently.
    p->SetParam(prmDevTX, 2);
    p->SetParam(prmSndWrkTime, 9);
    EXPECT_EQ(ConfigTxBuffer[15], 2);
    EXPECT_EQ(ConfigTxBuffer[17], 9);
    p->SetBusID(6);
    EXPECT_EQ(ConfigTxBuffer[16], 6);
    EXPECT_EQ(p->GetBusID(), 6);
    p->SetGSM_ControlEnbl(1);
    p->SetGSM_CIDTX(7);
    EXPECT_EQ(ConfigTxBuffer[18], 1);
    EXPECT_EQ(ConfigTxBuffer[19], 7);
    EXPECT_EQ(p->GetGSM_CIDTX(), 1);
    EXPECT_EQ(p->GetUseBuzzer(), 0);
    before = Image();
    // None of these has anything to write: the model has no buzzer setting, its delays are fixed
    // and its loops end at 5.
    p->SetUseBuzzer(1);
    p->SetShlfDelay(1, true, 9);
    p->SetShlfType(6, 1);
    EXPECT_EQ(Image(), before);
}

// The two loops take bytes 4 to 7, type before event, which puts the event of loop 2 at byte 7.
TEST_F(ModelTest, FireCommunicator)
{
    auto dev = CreateDevice(6);
    auto z = std::dynamic_pointer_cast<TZK1>(dev);
    z->SetDefaults();
    EXPECT_EQ(z->GetShlfType(1), 1);
    EXPECT_EQ(z->GetShlfCID(1), 4);
    EXPECT_EQ(z->GetShlfType(2), 1);
    EXPECT_EQ(z->GetShlfCID(2), 101);
    auto before = Image();
    z->SetShlfCID(2, 0x30);
    before[7] = 0x30;
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(z->GetShlfPart(1), 0);
    EXPECT_EQ(z->GetShlfPart(2), 0);

    // Byte 10 is the panel's: read, it goes back unchanged; defaults clear it.
    std::vector<uint8_t> data(ConfigTxBuffer + 4, ConfigTxBuffer + 16);
    // The vector starts at image byte 4, so byte 10 is element 6, and the reply carries it at
    // position 11.
    data[10 - 4] = 0xD3;
    PutReply(6, 1, data);
    z->ReadRX_Buffer();
    z->UpdateTX_Buffer();
    EXPECT_EQ(ConfigTxBuffer[10], 0xD3);
    z->SetDefaults();
    EXPECT_EQ(ConfigTxBuffer[10], 0);

    ConfigTxBuffer[13] = 2;
    EXPECT_EQ(z->GetTxGSM(), 1);
    z->SetTxGSM(1);
    EXPECT_EQ(ConfigTxBuffer[13], 1);
    z->SetTxGSM(5);
    EXPECT_EQ(ConfigTxBuffer[13], 1);

    // The two GSM options have no control: GSM switches and writes keep them.
    ConfigTxBuffer[14] = 0x07;
    // 7 and 9 are neither 0 nor 1, so they would be lost if the GSM switch or UpdateTX_Buffer
    // reduced these bytes to plain flags or cleared them.
    ConfigTxBuffer[15] = 0x09;
    z->SetTxGSM(1);
    z->SetTxGSM(0);
    z->UpdateTX_Buffer();
    EXPECT_EQ(ConfigTxBuffer[14], 0x07);
    EXPECT_EQ(ConfigTxBuffer[15], 0x09);
    ConfigTxBuffer[11] = 4;
    EXPECT_EQ(z->GetUseBuzzer(), 4);
    z->SetTxVT(1);
    z->SetGSM_ControlEnbl(0);
    z->SetGSM_CIDTX(1);
    EXPECT_EQ(ConfigTxBuffer[12], 1);
    EXPECT_EQ(ConfigTxBuffer[14], 0);
    EXPECT_EQ(ConfigTxBuffer[15], 1);
    z->SetParam(prmOPsCheck, 2);
    z->SetParam(prmRele, 0x45);
    EXPECT_EQ(ConfigTxBuffer[8], 2);
    EXPECT_EQ(ConfigTxBuffer[9], 0x45);
    EXPECT_EQ(z->GetParam(prmDevTX), 0);
    EXPECT_EQ(z->GetBusID(), 0);
}
