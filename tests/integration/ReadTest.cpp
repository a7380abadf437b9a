// Panel reads over a pseudo-terminal: every road of the read, with its statuses.
#include "LinkFixture.h"

namespace {

// Runs whole reads against the panel simulator and checks the statuses they report, the requests
// the panel saw, and the buffers and model object left behind. A test sets up the panel first,
// adds a fault or fills the global buffers with marker bytes where it needs them, then calls
// Run(0), which returns the statuses up to the final one. The buffers and CurrentDevice are shared
// globals, so the markers show both what a read wrote and what it left alone. ReadRequest is
// indexed by block number, hence the empty entry 0.
const TBytes ReadRequest[5] = {
    {},
    {0x7E, 0x0A, 0x52, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3},
    {0x7E, 0x0A, 0x52, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEC},
    {0x7E, 0x0A, 0x52, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE9},
    {0x7E, 0x0A, 0x52, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF2},
};

// What a failed read must leave alone: model object, image and GSM blocks.
class ReadLeavesState : public LinkTest {
protected:
    // Kept for the whole test, so no new object can reuse its address; ExpectUnchanged compares
    // the object itself, and an equal replacement would fail.
    std::shared_ptr<TDevice> Before;

    // Gives each buffer a byte value of its own, so a block copied to the wrong place or a buffer
    // cleared to zero is noticed. Call it before Run.
    void HoldSentinels()
    {
        // None of the tests that call this simulates a devZK1 panel, so a model taken from the
        // reply cannot pass for this one.
        Before = CreateDevice(devZK1);
        CurrentDevice = Before;
        std::memset(ConfigTxBuffer, 0xA5, sizeof ConfigTxBuffer);
        std::memset(GsmTxBuffer, 0x22, sizeof GsmTxBuffer);
        std::memset(GprsTxBuffer, 0x33, sizeof GprsTxBuffer);
        std::memset(SmsTxBuffer, 0x44, sizeof SmsTxBuffer);
    }
    void ExpectUnchanged()
    {
        EXPECT_EQ(CurrentDevice.get(), Before);
        EXPECT_EQ(Bytes(ConfigTxBuffer, BufferSize), TBytes(BufferSize, 0xA5));
        EXPECT_EQ(Bytes(GsmTxBuffer, GsmTxBufferSize), TBytes(GsmTxBufferSize, 0x22));
        EXPECT_EQ(Bytes(GprsTxBuffer, GprsTxBufferSize), TBytes(GprsTxBufferSize, 0x33));
        EXPECT_EQ(Bytes(SmsTxBuffer, SmsTxBufferSize), TBytes(SmsTxBufferSize, 0x44));
    }
};

// ---- read without GSM, each model ----

class ReadModel : public LinkTest, public ::testing::WithParamInterface<int> {};

// The first lsReplyReceived comes when bytes arrive, the second once the frame has proved whole,
// and the final status carries the model code. With GSM off in the panel's image the read ends
// after block 1, as the single request confirms.
TEST_P(ReadModel, IdentifiesTheModelAndLoadsItsConfiguration)
{
    const uint8_t Code = static_cast<uint8_t>(GetParam());
    auto& P = Panel(Code);
    // Model 1 is refused below version 3, so 4 lets all six models through.
    P.SetVersion(4);
    std::memset(ConfigTxBuffer, 0xA5, sizeof ConfigTxBuffer);

    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
    EXPECT_EQ(Statuses.back().Value, Code);
    ASSERT_TRUE(CurrentDevice);
    EXPECT_EQ(CurrentDevice->DevType, Code);
    EXPECT_EQ(CurrentDevice->GetVersion(), 4);
    // The image fills offsets 4 to N - 2 of the buffer, which is N - 5 bytes: 43 for model 2,
    // whose N is 48. Offset N - 1 must stay untouched.
    const int N = P.FrameSize();
    EXPECT_EQ(Image(N), P.Image());
    // Header and the bytes behind the frame are not the read's.
    EXPECT_EQ(Bytes(ConfigTxBuffer, 4), TBytes(4, 0xA5));
    EXPECT_EQ(Bytes(ConfigTxBuffer + N - 1, BufferSize - N + 1), TBytes(BufferSize - N + 1, 0xA5));
    EXPECT_EQ(P.Requests(), std::vector<TBytes>{ReadRequest[blkConfig]});
}

INSTANTIATE_TEST_SUITE_P(Models, ReadModel, ::testing::Values(1, 2, 3, 4, 5, 6),
                         [](const auto& I) { return "Model" + std::to_string(I.param); });

// ---- read with GSM: blocks 3 and 4 as block 2's flags ask ----

struct TGsmRead {
    const char* Name;
    uint8_t Code;
    bool Gprs;
    bool Sms;
};
void PrintTo(const TGsmRead& C, std::ostream* Os) { *Os << C.Name; }

class ReadGsm : public LinkTest, public ::testing::WithParamInterface<TGsmRead> {};

// FactoryImage with true turns GSM on, which sends the read on to block 2; two flag bytes in that
// block then decide on blocks 3 and 4. A GSM reply adds one lsReplyReceived, not two as the
// configuration does.
TEST_P(ReadGsm, ReadsTheBlocksTheFlagsAskFor)
{
    const TGsmRead C = GetParam();
    auto& P = Panel(C.Code);
    P.SetImage(panelsim::FactoryImage(C.Code, true));
    P.SetVersion(7);
    P.SetBlock(blkGsmDestinations, panelsim::BlockFrame(blkGsmDestinations,
        {0x01, 0x02, uint8_t(C.Gprs), uint8_t(C.Sms), 0x03, 0x71, '1', '2', 0x00, 0x00, 0x00, 0x00}));
    // Both blocks are loaded whatever the flags say, so a needless request would get a real answer
    // and show in the request list.
    P.SetBlock(blkGprs, panelsim::BlockFrame(blkGprs, {8, 'i', 'n', 't', 0, 'u', 0, 'p', 0, 0}));
    P.SetBlock(blkSms, panelsim::BlockFrame(blkSms, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::memset(GprsTxBuffer, 0x33, sizeof GprsTxBuffer);
    std::memset(SmsTxBuffer, 0x44, sizeof SmsTxBuffer);
    GsmTxLength = 77;

    std::vector<int32_t> Expected{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm, lsReplyReceived};
    std::vector<TBytes> Requests{ReadRequest[blkConfig], ReadRequest[blkGsmDestinations]};
    if (C.Gprs) {
        Expected.push_back(lsReplyReceived);
        Requests.push_back(ReadRequest[blkGprs]);
    }
    if (C.Sms) {
        Expected.push_back(lsReplyReceived);
        Requests.push_back(ReadRequest[blkSms]);
    }
    Expected.push_back(lsReadDone);
    EXPECT_EQ(Run(0), Expected);
    EXPECT_EQ(Statuses.back().Value, C.Code);
    EXPECT_EQ(P.Requests(), Requests);

    const TBytes B2 = P.Block(blkGsmDestinations);
    EXPECT_EQ(Bytes(GsmTxBuffer, B2.size()), B2);
    EXPECT_EQ(GsmBlock.DeviceNum(), 0x0102);
    EXPECT_EQ(GsmTxLength, 77) << "a copied reply leaves the built length alone";
    const TBytes B3 = P.Block(blkGprs), B4 = P.Block(blkSms);
    EXPECT_EQ(Bytes(GprsTxBuffer, B3.size()), C.Gprs ? B3 : TBytes(B3.size(), 0x33));
    EXPECT_EQ(Bytes(SmsTxBuffer, B4.size()), C.Sms ? B4 : TBytes(B4.size(), 0x44));
    // The version is still the configuration reply's, after the GSM replies.
    EXPECT_EQ(CurrentDevice->GetVersion(), 7);
    EXPECT_EQ(Image(P.FrameSize()), P.Image());
}

INSTANTIATE_TEST_SUITE_P(Flags, ReadGsm,
    ::testing::Values(TGsmRead{"EightLoopNoBlocks", devPPKP, false, false},
                      TGsmRead{"NetworkSmsOnly", devPPKNA, false, true},
                      TGsmRead{"FiveLoopGprsOnly", devPPK5, true, false},
                      TGsmRead{"CommunicatorBoth", devZK1, true, true},
                      TGsmRead{"ConcentratorBoth", devCNC1, true, true}),
    [](const auto& I) { return std::string(I.param.Name); });

// ---- replies that fail: status order, nothing changed ----

struct TBadReply {
    const char* Name;
    uint8_t Code;
    uint8_t Version;
    panelsim::TFault Fault;
    std::vector<int32_t> Expected;
};
void PrintTo(const TBadReply& C, std::ostream* Os) { *Os << C.Name; }

class ReadBadReply : public ReadLeavesState, public ::testing::WithParamInterface<TBadReply> {};

TEST_P(ReadBadReply, EndsWithItsStatusAndChangesNothing)
{
    const TBadReply& C = GetParam();
    auto& P = Panel(C.Code);
    P.SetVersion(C.Version);
    P.SetFault(blkConfig, C.Fault);
    HoldSentinels();
    EXPECT_EQ(Run(0), C.Expected);
    ExpectUnchanged();
    EXPECT_EQ(P.Requests().size(), 1u) << "no exchange is repeated";
}

// Starts from a default TFault and lets the lambda set just the fields a case needs, so a fault
// fits inside a table entry.
panelsim::TFault F(std::function<void(panelsim::TFault&)> Set)
{
    panelsim::TFault Fault;
    Set(Fault);
    return Fault;
}

const std::vector<int32_t> NoReply{lsPortOpen, lsNoLink};
// Bytes arrived, but no whole frame with a matching length and check byte came of them in time.
const std::vector<int32_t> BadReply{lsPortOpen, lsReplyReceived, lsNoLink};
// The frame passed its length and check byte, hence the second lsReplyReceived, and was then
// refused for its start byte, kind, model code or a size that does not fit the model.
const std::vector<int32_t> Unknown{lsPortOpen, lsReplyReceived, lsReplyReceived, lsUnknownDevice};

INSTANTIATE_TEST_SUITE_P(Faults, ReadBadReply, ::testing::Values(
    TBadReply{"Silent", devPPKN, 3, F([](auto& f) { f.Silent = true; }), NoReply},
    TBadReply{"WrongCheckByte", devPPKN, 3, F([](auto& f) { f.BadCheck = true; }), BadReply},
    TBadReply{"SingleByte", devPPKN, 3, F([](auto& f) { f.Cut = 1; }), BadReply},
    TBadReply{"ShortOfItsLength", devPPKN, 3, F([](auto& f) { f.Cut = 30; }), BadReply},
    TBadReply{"TrailingByte", devPPKN, 3, F([](auto& f) { f.Trailing = true; }), BadReply},
    TBadReply{"Oversize250", devPPKN, 3, F([](auto& f) { f.Resize = 250; }), BadReply},
    TBadReply{"PiecesTooLate", devPPKN, 3, F([](auto& f) { f.Parts = 3; f.Gap = std::chrono::milliseconds(1500); }), BadReply},
    TBadReply{"ModelByte0", devPPKN, 3, F([](auto& f) { f.Model = 0; }), Unknown},
    TBadReply{"ModelByte7", devPPKN, 3, F([](auto& f) { f.Model = 7; }), Unknown},
    TBadReply{"ModelByte200", devPPKN, 3, F([](auto& f) { f.Model = 200; }), Unknown},
    TBadReply{"StartByte7F", devPPKN, 3, F([](auto& f) { f.Start = 0x7F; }), Unknown},
    TBadReply{"KindNotData", devPPKN, 3, F([](auto& f) { f.Kind = fkWrite; }), Unknown},
    // Model 2 frames are 48 bytes: a 48-byte reply lacks a data byte.
    TBadReply{"ShorterThanTheModelsFrame", devPPKN, 3, F([](auto& f) { f.Resize = 48; }), Unknown},
    TBadReply{"Model1Version2", devPPKP, 2, {}, {lsPortOpen, lsReplyReceived, lsReplyReceived, lsVersionMismatch}}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(LinkTest, SilentPanelFailsAfterTheFirstWait)
{
    Panel(devPPKN).SetFault(blkConfig, F([](auto& f) { f.Silent = true; }));
    EXPECT_EQ(Run(0), NoReply);
    const qint64 Waited = Statuses[1].AtMs - Statuses[0].AtMs;
    EXPECT_GE(Waited, 1000);
    EXPECT_LE(Waited, 4000);
}

// One byte is enough to end the first wait and raise lsReplyReceived, and the second wait is
// measured from there. RxCount still holds 1 afterwards, so a failed read does not clear the
// receive buffer.
TEST_F(LinkTest, SingleByteIsShownThenFailsAfterTheSecondWait)
{
    Panel(devPPKN).SetFault(blkConfig, F([](auto& f) { f.Cut = 1; }));
    EXPECT_EQ(Run(0), BadReply);
    const qint64 Waited = Statuses[2].AtMs - Statuses[1].AtMs;
    EXPECT_GE(Waited, 750);
    EXPECT_LE(Waited, 3500);
    EXPECT_EQ(RxCount.load(), 1);
}

// Of the 250 bytes sent, 201 are kept and 49 dropped. The length byte still reads 250, so it
// cannot agree with the stored count and the reply is refused.
TEST_F(LinkTest, OversizeReplyStoresOnly201Bytes)
{
    Panel(devPPKN).SetFault(blkConfig, F([](auto& f) { f.Resize = 250; }));
    EXPECT_EQ(Run(0), BadReply);
    EXPECT_EQ(RxCount.load(), 201);
    EXPECT_EQ(RxBuffer[frmLength], 250);
}

TEST_F(LinkTest, ReplyInPiecesIsAcceptedWhileTheWaitLasts)
{
    // With a tick of 500 ms, three parts 200 ms apart are complete after 400 ms, while a second
    // part 600 or 900 ms behind the first has to make the tick at about 1000. PiecesTooLate, with
    // two gaps of 1500 ms, needs 3000 ms and fails.
    struct TCase {
        int Parts;
        int GapMs;
    };
    // Within one polling period, and across two receive events (the second piece still
    // in time for the tick after the first when the ticks keep their period).
    for (const TCase C : {TCase{3, 200}, TCase{2, 600}, TCase{2, 900}}) {
        SCOPED_TRACE(C.GapMs);
        Panel(devPPK5).SetFault(blkConfig, F([&](auto& f) { f.Parts = C.Parts; f.Gap = std::chrono::milliseconds(C.GapMs); }));
        EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
        EXPECT_EQ(CurrentDevice->DevType, devPPK5);
        EXPECT_EQ(Image(Sim->FrameSize()), Sim->Image());
    }
}

struct TVersionGate {
    const char* Name;
    uint8_t Code;
    uint8_t Version;
    int32_t Final;
};
void PrintTo(const TVersionGate& C, std::ostream* Os) { *Os << C.Name; }

class ReadVersionGate : public LinkTest, public ::testing::WithParamInterface<TVersionGate> {};

// For model 1 the limit lies between 2, which fails, and 3, which passes. Model 2 must still pass
// with version 1.
TEST_P(ReadVersionGate, OnlyTheStandAlonePanelNeedsVersion3)
{
    const TVersionGate& C = GetParam();
    Panel(C.Code).SetVersion(C.Version);
    EXPECT_EQ(Run(0).back(), C.Final);
}

INSTANTIATE_TEST_SUITE_P(Versions, ReadVersionGate,
    ::testing::Values(TVersionGate{"Model1Version2", devPPKP, 2, lsVersionMismatch},
                      TVersionGate{"Model1Version0", devPPKP, 0, lsVersionMismatch},
                      TVersionGate{"Model1Version3", devPPKP, 3, lsReadDone},
                      TVersionGate{"Model2Version1", devPPKN, 1, lsReadDone}),
    [](const auto& I) { return std::string(I.param.Name); });

// ---- GSM blocks on read ----

class ReadGsmFault : public ReadLeavesState {
protected:
    // Turns GSM on and sets the two flags in the panel's own block 2, leaving the rest of its data
    // as it was.
    panelsim::TPanelSim& GsmPanel(bool Gprs, bool Sms)
    {
        auto& P = Panel(devPPK5);
        P.SetImage(panelsim::FactoryImage(devPPK5, true));
        TBytes B2 = P.Block(blkGsmDestinations);
        B2[TGsmBlock::ofsUseGPRS] = Gprs;
        B2[TGsmBlock::ofsUseSMS] = Sms;
        P.SetBlock(blkGsmDestinations, B2);
        P.SetBlock(blkGprs, panelsim::BlockFrame(blkGprs, {8, 'i', 'n', 't', 0, 'u', 0, 'p', 0, 0}));
        return P;
    }
};

// A read with GSM stores all or nothing: when block 3 or 4 fails, the configuration and block 2
// have already arrived intact, yet even those must not show in the model object or the buffers.
TEST_F(ReadGsmFault, GsmFailureLeavesModelImageAndBlocksAsTheyWere)
{
    struct TCase {
        const char* Name;
        uint8_t Block;
        panelsim::TFault Fault;
        std::vector<int32_t> Expected;
    };
    // In the GSM part lsReplyReceived marks arrival, before the check. A bad block 3 and a silent
    // block 4 therefore give the same list, with block 3's arrival as the last status before the
    // error.
    const std::vector<TCase> Cases{
        {"block 2 silent", blkGsmDestinations, F([](auto& f) { f.Silent = true; }),
         {lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm, lsGsmError}},
        {"block 3 wrong check byte", blkGprs, F([](auto& f) { f.BadCheck = true; }),
         {lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm, lsReplyReceived, lsReplyReceived, lsGsmError}},
        {"block 4 silent", blkSms, F([](auto& f) { f.Silent = true; }),
         {lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm, lsReplyReceived, lsReplyReceived, lsGsmError}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto& P = GsmPanel(true, true);
        P.SetFault(C.Block, C.Fault);
        HoldSentinels();
        EXPECT_EQ(Run(0), C.Expected);
        ExpectUnchanged();
    }
}

// The receiver keeps up to 201 bytes, so a reply of 160 is accepted whole; the copy to GsmTxBuffer
// then stops at 150 and drops the last 10.
TEST_F(ReadGsmFault, Block2Of160BytesKeepsItsFirst150)
{
    auto& P = GsmPanel(false, false);
    TBytes Long(160);
    for (size_t i = 0; i < Long.size(); ++i)
        Long[i] = static_cast<uint8_t>(i);
    // Left at their index values the flags would read as set, and the read would go on to blocks 3
    // and 4.
    Long[TGsmBlock::ofsUseGPRS] = 0;
    Long[TGsmBlock::ofsUseSMS] = 0;
    P.SetBlock(blkGsmDestinations, Long);
    HoldSentinels();
    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm,
                                            lsReplyReceived, lsReadDone}));
    const TBytes Sent = P.Block(blkGsmDestinations);
    EXPECT_EQ(Bytes(GsmTxBuffer, GsmTxBufferSize), TBytes(Sent.begin(), Sent.begin() + 150));
}

// A block 3 of the wrong kind is skipped, not treated as an error: its buffer keeps 0x33 while
// block 2 and the new model are stored. The same fault on block 1 ends in lsUnknownDevice.
TEST_F(ReadGsmFault, Block3ThatIsNoDataFrameIsIgnored)
{
    auto& P = GsmPanel(true, false);
    P.SetFault(blkGprs, F([](auto& f) { f.Kind = fkWrite; }));
    HoldSentinels();
    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadingGsm,
                                            lsReplyReceived, lsReplyReceived, lsReadDone}));
    EXPECT_EQ(Bytes(GprsTxBuffer, GprsTxBufferSize), TBytes(GprsTxBufferSize, 0x33));
    const TBytes B2 = P.Block(blkGsmDestinations);
    EXPECT_EQ(Bytes(GsmTxBuffer, B2.size()), B2);
    EXPECT_EQ(CurrentDevice->DevType, devPPK5);
}

} // namespace
