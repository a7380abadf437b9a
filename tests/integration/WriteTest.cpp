// Panel writes over a pseudo-terminal: frames sent, echoes compared, statuses.
#include "LinkFixture.h"

namespace {

// Runs whole writes against the panel simulator and checks the frames it received and the statuses
// reported. A test holds a model and, for GSM, finished frames in the global block buffers, and
// may set a fault for one block. Run(1) then sends the configuration and, with GSM on, block 2 and
// whichever of blocks 3 and 4 the flags ask for, in that order. The write waits for the panel's
// echo after a frame and stops at the first one it refuses. F builds a fault from a default one,
// with the lambda setting only the fields a case names.
panelsim::TFault F(std::function<void(panelsim::TFault&)> Set)
{
    panelsim::TFault Fault;
    Set(Fault);
    return Fault;
}

class WriteModel : public LinkTest, public ::testing::WithParamInterface<int> {};

TEST_P(WriteModel, SendsTheConfigurationFrameAndChecksTheEcho)
{
    const uint8_t Code = static_cast<uint8_t>(GetParam());
    auto& P = Panel(Code);
    const int N = P.FrameSize();
    // The panel starts with a zeroed image instead of the one to be written. N - 5 leaves out the
    // four header bytes and the check byte: 43 of model 2's 48.
    P.SetImage(TBytes(static_cast<size_t>(N - 5), 0));
    HoldModel(Code, false);

    EXPECT_EQ(Run(1), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsWriteDone}));
    EXPECT_EQ(Statuses.back().Value, 0);
    const auto Requests = P.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    const TBytes& Sent = Requests[0];
    ASSERT_EQ(Sent.size(), static_cast<size_t>(N));
    EXPECT_EQ(TBytes(Sent.begin(), Sent.begin() + 4), (TBytes{0x7E, uint8_t(N), 0x57, 0x01}));
    EXPECT_EQ(Sent.back(), CalcBCC(Sent.data(), N - 1));
    // The write completes the header and check byte in ConfigTxBuffer itself, so the buffer is
    // compared after Run, not before.
    EXPECT_EQ(Sent, Bytes(ConfigTxBuffer, static_cast<size_t>(N)));
    EXPECT_EQ(P.Image(), Image(N)) << "the panel holds what was written";
    EXPECT_EQ(CurrentDevice->DevType, Code);
}

INSTANTIATE_TEST_SUITE_P(Models, WriteModel, ::testing::Values(1, 2, 3, 4, 5, 6),
                         [](const auto& I) { return "Model" + std::to_string(I.param); });

// The window's blocks before a write: block 2 with one destination, block 3 with
// one SIM record, block 4 with one SMS entry.
class WriteGsmTest : public LinkTest {
protected:
    // Block 2's length is held apart in GsmTxLength, while blocks 3 and 4 carry theirs in the
    // frame's own length byte. A frame is its data plus 5 bytes, so 12 data bytes make 17.
    void HoldBlocks(bool Gprs, bool Sms)
    {
        const TBytes B2 = WriteFrame(blkGsmDestinations,
            {0x00, 0x01, uint8_t(Gprs), uint8_t(Sms), 0x03, 0x71, '1', '2', 0x00, 0x00, 0x00, 0x00});
        std::copy(B2.begin(), B2.end(), GsmTxBuffer);
        GsmTxLength = static_cast<uint8_t>(B2.size());
        const TBytes B3 = WriteFrame(blkGprs, {8, 'i', 'n', 't', 0, 'u', 0, 'p', 0, 0});
        std::copy(B3.begin(), B3.end(), GprsTxBuffer);
        const TBytes B4 = WriteFrame(blkSms, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        std::copy(B4.begin(), B4.end(), SmsTxBuffer);
    }
    // Adds Tail to the statuses shared by GSM writes whose configuration echo was good;
    // Gsm({lsGsmError}) describes a write that stops before any GSM echo arrives.
    static std::vector<int32_t> Gsm(std::initializer_list<int32_t> Tail)
    {
        std::vector<int32_t> S{lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm};
        S.insert(S.end(), Tail);
        return S;
    }
};

struct TGsmWrite {
    const char* Name;
    uint8_t Code;
    bool Gprs;
    bool Sms;
};
void PrintTo(const TGsmWrite& C, std::ostream* Os) { *Os << C.Name; }

class WriteGsm : public WriteGsmTest, public ::testing::WithParamInterface<TGsmWrite> {};

TEST_P(WriteGsm, SendsTheBlocksTheFlagsAskFor)
{
    const TGsmWrite C = GetParam();
    auto& P = Panel(C.Code);
    HoldModel(C.Code, true);
    HoldBlocks(C.Gprs, C.Sms);

    std::vector<int32_t> Expected = Gsm({lsReplyReceived});
    // The GSM frames are copied before Run, so the comparison also proves that the write sends
    // them as built.
    std::vector<TBytes> Requests{Bytes(ConfigTxBuffer, static_cast<size_t>(P.FrameSize())),
                                 Bytes(GsmTxBuffer, GsmTxLength)};
    if (C.Gprs) {
        Expected.push_back(lsReplyReceived);
        Requests.push_back(Bytes(GprsTxBuffer, GprsTxBuffer[frmLength]));
    }
    if (C.Sms) {
        Expected.push_back(lsReplyReceived);
        Requests.push_back(Bytes(SmsTxBuffer, SmsTxBuffer[frmLength]));
    }
    Expected.push_back(lsWriteDone);
    EXPECT_EQ(Run(1), Expected);
    // Requests holds the config frame as completed by the write itself.
    Requests[0] = Bytes(ConfigTxBuffer, static_cast<size_t>(P.FrameSize()));
    EXPECT_EQ(P.Requests(), Requests);
}

INSTANTIATE_TEST_SUITE_P(Flags, WriteGsm,
    ::testing::Values(TGsmWrite{"EightLoopNoBlocks", devPPKN, false, false},
                      TGsmWrite{"FiveLoopSmsOnly", devPPK5, false, true},
                      TGsmWrite{"CommunicatorGprsOnly", devZK1, true, false},
                      TGsmWrite{"ConcentratorBoth", devCNC1, true, true},
                      TGsmWrite{"TwoThresholdBoth", devPPKNA, true, true}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TEcho {
    const char* Name;
    uint8_t Block;
    panelsim::TFault Fault;
    std::vector<int32_t> Expected;
};
void PrintTo(const TEcho& C, std::ostream* Os) { *Os << C.Name; }

class WriteEcho : public WriteGsmTest, public ::testing::WithParamInterface<TEcho> {};

// Block 2 frame is 17 bytes, block 3 15, block 4 15: the last data byte is N - 2.
TEST_P(WriteEcho, ComparesWhatThePanelEchoes)
{
    const TEcho& C = GetParam();
    auto& P = Panel(devZK1);
    HoldModel(devZK1, true);
    HoldBlocks(true, true);
    P.SetFault(C.Block, C.Fault);
    EXPECT_EQ(Run(1), C.Expected);
}

// Flipping byte 15 of the 17-byte block 2 still ends in lsWriteDone, so its last data byte is not
// compared, while byte 4 is. In the 15-byte blocks 3 and 4 the last data byte, 13, does count. A
// configuration echo that is whole but differs gives lsWriteError, one with a bad check byte
// lsNoLink.
INSTANTIATE_TEST_SUITE_P(Echoes, WriteEcho, ::testing::Values(
    TEcho{"ConfigDataByte", blkConfig, F([](auto& f) { f.Flip = 6; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWriteError}},
    TEcho{"ConfigSilent", blkConfig, F([](auto& f) { f.Silent = true; }), {lsPortOpen, lsNoLink}},
    TEcho{"ConfigWrongCheck", blkConfig, F([](auto& f) { f.BadCheck = true; }), {lsPortOpen, lsReplyReceived, lsNoLink}},
    TEcho{"Block2LastDataByte", blkGsmDestinations, F([](auto& f) { f.Flip = 15; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsReplyReceived, lsReplyReceived,
           lsReplyReceived, lsWriteDone}},
    TEcho{"Block2FirstDataByte", blkGsmDestinations, F([](auto& f) { f.Flip = 4; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsReplyReceived, lsGsmError}},
    TEcho{"Block2KindNotData", blkGsmDestinations, F([](auto& f) { f.Kind = fkWrite; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsReplyReceived, lsGsmError}},
    TEcho{"Block2Silent", blkGsmDestinations, F([](auto& f) { f.Silent = true; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsGsmError}},
    TEcho{"Block3LastDataByte", blkGprs, F([](auto& f) { f.Flip = 13; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsReplyReceived, lsReplyReceived, lsGsmError}},
    TEcho{"Block4LastDataByte", blkSms, F([](auto& f) { f.Flip = 13; }),
          {lsPortOpen, lsReplyReceived, lsReplyReceived, lsWritingGsm, lsReplyReceived, lsReplyReceived,
           lsReplyReceived, lsGsmError}}),
    [](const auto& I) { return std::string(I.param.Name); });

// An all-zero block 3 is passed over even with its flag set, and the write goes on to block 4. An
// all-zero block 4 ends in lsGsmError instead, as the next test shows.
TEST_F(WriteGsmTest, EmptyGprsBlockIsLeftOut)
{
    auto& P = Panel(devPPK5);
    HoldModel(devPPK5, true);
    HoldBlocks(true, true);
    std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
    EXPECT_EQ(Run(1), Gsm({lsReplyReceived, lsReplyReceived, lsWriteDone}));
    const auto Requests = P.Requests();
    ASSERT_EQ(Requests.size(), 3u);
    EXPECT_EQ(Requests[1][frmBlock], blkGsmDestinations);
    EXPECT_EQ(Requests[2][frmBlock], blkSms);
}

TEST_F(WriteGsmTest, BlockWithoutAFrameLengthIsNeverSent)
{
    struct TCase {
        const char* Name;
        std::function<void()> Spoil;
        size_t Sent; // frames the panel receives
        std::vector<int32_t> Expected;
    };
    // A frame needs at least 5 bytes, header plus check byte, so lengths 0, 3 and 4 are refused,
    // and 200 exceeds the 150 bytes of GsmTxBuffer. Block 2 has to pass on both GsmTxLength and
    // its length byte. A count of 1 means only the configuration went out; 3 means blocks 2 and 3
    // followed it.
    const std::vector<TCase> Cases{
        {"block 2 never built", [] { GsmTxLength = 0; }, 1, Gsm({lsGsmError})},
        {"block 2 longer than its buffer", [] { GsmTxLength = 200; }, 1, Gsm({lsGsmError})},
        {"block 2 length byte 3", [] { GsmTxBuffer[frmLength] = 3; }, 1, Gsm({lsGsmError})},
        {"block 4 length byte 4", [] { SmsTxBuffer[frmLength] = 4; }, 3,
         Gsm({lsReplyReceived, lsReplyReceived, lsGsmError})},
        {"block 4 empty", [] { std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer); }, 3,
         Gsm({lsReplyReceived, lsReplyReceived, lsGsmError})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto& P = Panel(devZK1);
        HoldModel(devZK1, true);
        HoldBlocks(true, true);
        // Has to come after HoldBlocks, which rebuilds the frames and would undo the damage; that
        // refill also keeps one case from affecting the next.
        C.Spoil();
        EXPECT_EQ(Run(1), C.Expected);
        EXPECT_EQ(P.Requests().size(), C.Sent);
    }
}

} // namespace
