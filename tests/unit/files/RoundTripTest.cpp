/*
 * Runs each device model through a save and a load and checks that its settings survive. A
 * parameterised case fills the configuration image with non-default bytes, sets the transmitter
 * and the GSM, SMS and GPRS data, saves, wipes the shared buffers, loads, and compares both the
 * device text and the buffers. The cases share global state such as ConfigTxBuffer, GsmTxBuffer
 * and CurrentDevice, so the order of fill, save, reset and load matters. Two further tests do the
 * same for the file of GSM destinations alone.
 */
#include "FilesFixture.h"

#include <random>

#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "MyConst.h"

namespace {

struct TRoundTrip {
    int Code;
    bool Gsm, Sms, Gprs;
};

// Code indexes the table directly, so entry 0 only fills the place below code 1. Example: {3,
// true, true, false} gives "CNC1_Gsm_Sms". The names must differ between cases, because googletest
// refuses duplicates.
std::string RoundTripName(const ::testing::TestParamInfo<TRoundTrip>& Info)
{
    static constexpr const char* Names[] = {"", "PPKP", "PPKN", "CNC1", "PPKNA", "PPK5", "ZK1"};
    std::string n = Names[Info.param.Code];
    n += Info.param.Gsm ? "_Gsm" : "_NoGsm";
    if (Info.param.Sms)
        n += "_Sms";
    if (Info.param.Gprs)
        n += "_Gprs";
    return n;
}

// Image offsets that no element carries, which a load returns to the defaults.
std::vector<int> UncarriedOffsets(int Code, bool Gsm)
{
    // For the last three models, the GSM control and CIDTX bytes join the list only when GSM is
    // off.
    switch (Code) {
    case devPPKP:
    case devPPKN: return {36};
    case devPPKNA: return {37};
    case devCNC1: return Gsm ? std::vector<int>{TCNC1::cncReleCtrl}
                             : std::vector<int>{TCNC1::cncReleCtrl, TCNC1::cncGSM_Control, TCNC1::cncGSM_CIDTX};
    case devPPK5: return Gsm ? std::vector<int>{TPPK5::ppkSndWrkTime}
                             : std::vector<int>{TPPK5::ppkSndWrkTime, TPPK5::ppkGSM_Control, TPPK5::ppkGSM_CIDTX};
    case devZK1: return Gsm ? std::vector<int>{TZK1::zkReserved}
                            : std::vector<int>{TZK1::zkReserved, TZK1::zkGSM_Control, TZK1::zkGSM_CIDTX};
    default: return {};
    }
}

class RoundTripTest : public FilesTest, public ::testing::WithParamInterface<TRoundTrip> {};

TEST_P(RoundTripTest, EveryCarriedValueComesBack)
{
    const TRoundTrip rt = GetParam();
    auto defaults = UseModel(rt.Code);
    const std::vector<uint8_t> defaultImage(ConfigTxBuffer, ConfigTxBuffer + BufferSize);
    const int n = defaults->GetTX_Size();

    // Every byte of the image away from its default.
    std::mt19937 gen(static_cast<unsigned>(rt.Code * 8 + rt.Gsm * 4 + rt.Sms * 2 + rt.Gprs));
    // The first four bytes and the byte at n - 1 keep their defaults.
    for (int i = 4; i <= n - 2; ++i)
        ConfigTxBuffer[i] = static_cast<uint8_t>(gen() | 2); // never 0 nor 1
    auto dev = CreateDevice(rt.Code);
    CurrentDevice = dev;
    // The transmitter is chosen in two ways: these three models take it as a parameter value, the
    // others through a setter. The assertion below checks that both end in the same GetTxGSM
    // answer.
    if (rt.Code == devPPKP || rt.Code == devPPKN || rt.Code == devPPKNA)
        dev->SetParam(prmDevTX, rt.Gsm ? 2 : 3);
    else
        dev->SetTxGSM(rt.Gsm ? 1 : 0);
    ASSERT_EQ(dev->GetTxGSM() != 0, rt.Gsm);
    const std::vector<uint8_t> original(ConfigTxBuffer, ConfigTxBuffer + BufferSize);

    TGsmRecords recs;
    std::vector<TSmsEntry> entries;
    // The third text holds the characters XML must escape and the fourth is empty, so both kinds
    // must survive the file.
    const TGprsTexts texts{"internet.mts.ru", "mts", "p&ss<1>\"'", "", "user2", "pass2"};
    if (rt.Gsm) {
        GSM_SetDefaults();
        recs[0] = {true, 0x71, "+12345"};
        recs[2] = {true, 0x4A, "host.example:5000"};
        recs[3] = {true, 0x21, "\xC4\xEE\xEC\x98\xFF&<>\"'"}; // Windows-1251 bytes of a panel
        GSM_WriteRecords(recs);
        // The two bytes of the number differ, so an exchange of high and low byte would show.
        GsmBlock.SetDeviceNum(0xBEEF);
        GsmBlock.UseSMS() = rt.Sms;
        GsmBlock.UseGPRS() = rt.Gprs;
        entries = {{1, 1, {0x10, 0x32, 0x54, 0x76, 0x98, 0xFF, 0xFF, 0xFF}},
                   {2, 255, {0x97, 0x00, 0x13, 0x25, 0x47, 0x69, 0xF8, 0xFF}},
                   {1, 0, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0xF5}}};
        SMS_WriteEntries(entries);
        GprsFields().SetGprsTexts(texts);
    }
    const std::string text = DeviceFileText();
    const auto p = SaveDevice();
    EXPECT_EQ(ReadAll(p), text);

    Reset();
    // The current model must differ from the saved one, or a load that failed to switch models
    // would go unnoticed.
    UseModel(rt.Code == devZK1 ? devPPKP : devZK1); // another model was current
    ASSERT_EQ(LoadDeviceFile(p), rt.Code);
    EXPECT_EQ(CurrentDevice->DevType, rt.Code);
    EXPECT_EQ(DeviceFileText(), text); // a second pass changes nothing

    // These offsets were filled with values other than their defaults before the save, unless a
    // setter changed them since.
    for (int o : UncarriedOffsets(rt.Code, rt.Gsm))
        EXPECT_EQ(ConfigTxBuffer[o], defaultImage[o]) << "offset " << o;
    // Flags written through a 0-or-1 getter come back as 1.
    if (rt.Code == devCNC1) {
        EXPECT_EQ(ConfigTxBuffer[TCNC1::cncTxVT], 1);
        EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBVIEnableReset], 1);
        EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBuzzer], original[TCNC1::cncBuzzer]); // the stored byte
    }

    if (!rt.Gsm) {
        EXPECT_EQ(Bytes(GsmTxBuffer, 0, GsmTxBufferSize), std::vector<uint8_t>(GsmTxBufferSize, 0));
        return;
    }
    EXPECT_EQ(GSM_ReadRecords(), recs);
    EXPECT_EQ(GsmBlock.DeviceNum(), 0xBEEF);
    EXPECT_EQ(GsmBlock.UseSMS(), rt.Sms);
    EXPECT_EQ(GsmBlock.UseGPRS(), rt.Gprs);
    if (rt.Sms) {
        EXPECT_EQ(SMS_ReadEntries(), entries);
    }
    // The texts were set whether or not GPRS is on. With it off they must come back empty. With it
    // on, the loaded buffer must equal the one GPRS_UpdateTX_Buffer builds from the same texts.
    if (rt.Gprs) {
        EXPECT_EQ(GprsFields().GprsTexts(), texts);
        const auto built = Bytes(GprsTxBuffer, 0, GprsTxBufferSize);
        GPRS_UpdateTX_Buffer(texts);
        EXPECT_EQ(built, Bytes(GprsTxBuffer, 0, GprsTxBufferSize));
    } else {
        EXPECT_EQ(GprsFields().GprsTexts(), TGprsTexts{});
    }
}

std::vector<TRoundTrip> AllRoundTrips()
{
    std::vector<TRoundTrip> v;
    // SMS and GPRS are combined only with GSM on, which gives five cases per code and 30 in all.
    for (int code = 1; code <= 6; ++code) {
        v.push_back({code, false, false, false});
        v.push_back({code, true, false, false});
        v.push_back({code, true, true, false});
        v.push_back({code, true, false, true});
        v.push_back({code, true, true, true});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllModels, RoundTripTest, ::testing::ValuesIn(AllRoundTrips()), RoundTripName);

class GsmRoundTripTest : public FilesTest {};

TEST_F(GsmRoundTripTest, DestinationFileGivesTheSameRecords)
{
    GSM_SetDefaults();
    const TGsmRecords recs{{{true, 0xFF, std::string(30, 'x')},
                            {false, 0, ""},
                            {true, 0x22, ""},
                            {true, 0x43, "\xC0\xDF\xE0\xFF\x80\x98"},
                            {true, 0x64, "a\"b&c'd<e>f"}}};
    GSM_WriteRecords(recs);
    const auto p = SaveGsm();
    // Clears everything after the first eight bytes, so the records compared below can only come
    // from the file.
    std::fill(GsmTxBuffer + 8, GsmTxBuffer + GsmTxBufferSize, 0);
    ASSERT_TRUE(LoadGsmDestinationsFile(p));
    EXPECT_EQ(GSM_ReadRecords(), recs);
}

TEST_F(GsmRoundTripTest, ControlCharactersAreNeverWrittenRaw)
{
    GSM_SetDefaults();
    // The length 7 is the count of characters in the literal. Tab, CR and LF are written as
    // character references and come back, while 0x01 and 0x1F become question marks for good.
    GSM_WriteRecords({{{true, 0x21, std::string("a\x01\tb\r\n\x1F", 7)}}});
    const auto p = SaveGsm();
    const std::string text = ReadAll(p);
    EXPECT_NE(text.find("PhOrHst=\"a?&#9;b&#13;&#10;?\""), std::string::npos) << text;
    ASSERT_TRUE(LoadGsmDestinationsFile(p));
    EXPECT_EQ(GSM_ReadRecords()[0].PhOrHst, "a?\tb\r\n?");
}

} // namespace
