// The firmware upload over a pseudo-terminal against the simulator's loader.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CommPort.h"
#include "FirmwareUpload.h"
#include "LinkStatusReceiver.h"
#include "PanelSim.h"
#include "UnitDevProg.h"

using panelsim::TBytes;

namespace {

// One block as the file holds it: two length bytes, high first, then the data.
TBytes Block(size_t L, uint8_t Seed)
{
    // The length takes two bytes, so L must stay at or below 65535. Block(100, 0x01) starts with
    // 00 64, and an empty block is just 00 00. The length counts the data alone, not these two
    // bytes.
    TBytes B{static_cast<uint8_t>(L >> 8), static_cast<uint8_t>(L & 0xFF)};
    // The cast keeps the low eight bits, so the pattern wraps: with seed 0xF0 the data runs F0,
    // F7, FE, 05. Neighbouring bytes differ by 7, so a lost or doubled byte shows up in a
    // comparison.
    for (size_t i = 0; i < L; ++i)
        B.push_back(static_cast<uint8_t>(Seed + i * 7));
    return B;
}

// Nothing is put between the blocks. Their length bytes alone mark where one ends and the next
// begins.
TBytes Join(const std::vector<TBytes>& Blocks)
{
    TBytes All;
    for (const TBytes& B : Blocks)
        All.insert(All.end(), B.begin(), B.end());
    return All;
}

// Gives two digits per byte, high half first, with no separator and no line end: 0xA7 becomes "A7"
// or "a7". Callers append line breaks or stray digits themselves to build faulty files.
std::string Hex(const TBytes& Bytes, bool Lower = false)
{
    static const char Upper[] = "0123456789ABCDEF";
    static const char Small[] = "0123456789abcdef";
    const char* Digits = Lower ? Small : Upper;
    std::string S;
    for (uint8_t B : Bytes) {
        S.push_back(Digits[B >> 4]);
        S.push_back(Digits[B & 0x0F]);
    }
    return S;
}

// Turns a result into text so that a failed comparison prints a word rather than a number. A value
// outside the enumeration gives "?".
const char* Name(TFirmwareDecode D)
{
    switch (D) {
    case TFirmwareDecode::Ok: return "Ok";
    case TFirmwareDecode::CannotOpen: return "CannotOpen";
    case TFirmwareDecode::NotHex: return "NotHex";
    case TFirmwareDecode::OddLength: return "OddLength";
    case TFirmwareDecode::ReadError: return "ReadError";
    case TFirmwareDecode::TooLarge: return "TooLarge";
    case TFirmwareDecode::BlockPastEnd: return "BlockPastEnd";
    }
    return "?";
}

// The folder lives as long as the fixture object, so a test's files vanish with it and no other
// test sees them.
class FirmwareFiles : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    // F closes when the function returns, so the text is on disk before the caller opens the path.
    // An existing file of that name is truncated, which lets Upload reuse "fw.enc" within a test.
    QString Write(const std::string& Name, const std::string& Text)
    {
        const QString Path = Dir.filePath(QString::fromStdString(Name));
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        // The size is passed explicitly because one decoding case holds a NUL byte, where a C
        // string would end. The file is not opened in text mode, so "\r\n" is written unchanged.
        F.write(Text.data(), static_cast<qint64>(Text.size()));
        return Path;
    }
};

// ---- Decoding -------------------------------------------------------------------

struct TDecodeCase {
    const char* What;
    std::string Text;
    TFirmwareDecode Expected;
    TBytes Bytes; // for Ok
};

TEST_F(FirmwareFiles, DecodesOnlyWholeRunsOfHexBlocks)
{
    // Two blocks in eight bytes: 00 03 A0 A7 AE, then 00 01 10.
    const TBytes Two = Join({Block(3, 0xA0), Block(1, 0x10)});
    // The data length is 39999, or 0x9C3F, and the two length bytes fill the image to its last
    // byte. Its top bit is set, so a decoder reading the length as a signed 16-bit number would
    // get a negative one.
    const TBytes Full = Block(FirmwareImageSize - 2, 0x01); // exactly 40001 bytes
    const TBytes Over = Block(FirmwareImageSize - 1, 0x01); // 40002 bytes
    // A character that is not a hex digit wins over an odd count: "0001 AA" has seven characters,
    // yet NotHex is expected. The block checks cover a length with too little data (0005 followed
    // by two bytes) and a lone length byte. The too-large image is otherwise a well-formed block,
    // so its size is the sole reason to refuse it.
    const std::vector<TDecodeCase> Cases = {
        {"empty file", "", TFirmwareDecode::Ok, {}},
        {"upper-case digits", Hex(Two), TFirmwareDecode::Ok, Two},
        {"lower-case digits", Hex(Two, true), TFirmwareDecode::Ok, Two},
        {"a block of no data", "0000", TFirmwareDecode::Ok, {0x00, 0x00}},
        {"the largest image", Hex(Full), TFirmwareDecode::Ok, Full},
        {"odd number of digits", Hex(Two) + "A", TFirmwareDecode::OddLength, {}},
        {"a single digit", "0", TFirmwareDecode::OddLength, {}},
        {"ends with a line break", Hex(Two) + "\r\n", TFirmwareDecode::NotHex, {}},
        {"ends with LF", Hex(Two) + "\n", TFirmwareDecode::NotHex, {}},
        {"a blank between pairs", "0001 AA", TFirmwareDecode::NotHex, {}},
        {"a letter past F", "0001AG", TFirmwareDecode::NotHex, {}},
        {"a hex prefix", "0x0001AA", TFirmwareDecode::NotHex, {}},
        {"a NUL byte", std::string("0001AA\0", 7) + "0", TFirmwareDecode::NotHex, {}},
        {"a length past the end", "0005AABB", TFirmwareDecode::BlockPastEnd, {}},
        {"one length byte left over", Hex(Two) + "00", TFirmwareDecode::BlockPastEnd, {}},
        {"a last block one byte short", Hex(Two) + "0002AA", TFirmwareDecode::BlockPastEnd, {}},
        {"more than the image holds", Hex(Over), TFirmwareDecode::TooLarge, {}},
    };
    int i = 0;
    for (const TDecodeCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Starts at a value no decode may leave behind on success, so a count that was never set
        // fails the comparison.
        int32_t Count = -1;
        // Each case gets a file name of its own from the running number, so no case can read the
        // text of another.
        const TFirmwareDecode Got = DecodeFirmwareFile(Write("case" + std::to_string(i++) + ".enc", C.Text), Count);
        EXPECT_STREQ(Name(Got), Name(C.Expected));
        if (C.Expected == TFirmwareDecode::Ok) {
            // Asserted, because the next line builds its range from Count. A wrong count must end
            // the test before that many bytes are read from the buffer.
            ASSERT_EQ(Count, static_cast<int32_t>(C.Bytes.size()));
            // FirmwareImage is shared by the decodes, so it has to be compared before the next
            // case overwrites it.
            EXPECT_EQ(TBytes(FirmwareImage, FirmwareImage + Count), C.Bytes);
        }
    }
}

TEST_F(FirmwareFiles, FilesThatCannotBeReadAreTold)
{
    int32_t Count = -1;
    EXPECT_STREQ(Name(DecodeFirmwareFile(Dir.filePath("missing.enc"), Count)), "CannotOpen");
    // A failed open sets the count to zero rather than leaving the caller's old value.
    EXPECT_EQ(Count, 0);
    // Opens, but the first read fails.
    if (QFile::exists(QStringLiteral("/proc/self/mem"))) {
        // On Linux this file gives the process's own memory, and a read from offset 0 fails
        // because nothing is mapped there. Where the path does not exist the check is skipped.
        EXPECT_STREQ(Name(DecodeFirmwareFile(QStringLiteral("/proc/self/mem"), Count)), "ReadError");
    }
}

TEST(FirmwareTexts, EveryResultShowsItsOwnBox)
{
    using R = TUpdateResult;
    using I = TUpdateIcon;
    const QString Caption = QStringLiteral("Прошивка прибора");
    // The function returns an optional, and an empty one compares unequal to a message. A missing
    // box therefore fails here instead of being dereferenced.
    EXPECT_EQ(UpdateResultMessage(R::Updated), (TUpdateMessage{QStringLiteral("Прошивка прибора обновлена"), Caption, I::None}));
    EXPECT_EQ(UpdateResultMessage(R::NoFileName), (TUpdateMessage{QStringLiteral("Выберите файл"), Caption, I::Information}));
    EXPECT_EQ(UpdateResultMessage(R::BadFile),
              (TUpdateMessage{QStringLiteral("Файл не найден"), QStringLiteral("Ошибка"), I::None}));
    EXPECT_EQ(UpdateResultMessage(R::NoLink), (TUpdateMessage{QStringLiteral("Нет связи с устройством"), Caption, I::Error}));
    EXPECT_EQ(UpdateResultMessage(R::ChecksumError),
              (TUpdateMessage{QStringLiteral("Ошибка контрольной суммы"), Caption, I::Error}));
    // These three endings give no box. A port error is told through the link status instead, as
    // the upload tests below expect.
    for (R Silent : {R::PortError, R::FileNotOpened, R::Aborted})
        EXPECT_FALSE(UpdateResultMessage(Silent).has_value());
}

TEST(FirmwareTexts, TheUploadOpensWhateverThePortListSays)
{
#ifndef Q_OS_WIN
    // COM numbers start at 1 and ttyS numbers at 0, so COM3 is ttyS2.
    EXPECT_EQ(UpdatePortName(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(UpdatePortName(QStringLiteral("/dev/pts/7")), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(UpdatePortName(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    // Texts the link would not take are still opened as they stand.
    EXPECT_EQ(UpdatePortName(QStringLiteral("pts/7")), QStringLiteral("pts/7"));
    // The COM match minds the case: lower-case "com3" is not turned into a ttyS name.
    EXPECT_EQ(UpdatePortName(QStringLiteral("com3")), QStringLiteral("com3"));
#else
    EXPECT_EQ(UpdatePortName(QStringLiteral("COM3")), QStringLiteral("\\\\.\\COM3"));
    EXPECT_EQ(UpdatePortName(QStringLiteral("abc")), QStringLiteral("\\\\.\\abc"));
#endif
}

// ---- The upload -----------------------------------------------------------------

// The upload with a loader on a fresh pseudo-terminal; what the window would be asked
// to do is logged in order.
class FirmwareUpload : public FirmwareFiles {
protected:
    std::unique_ptr<panelsim::TPanelSim> Sim;
    std::unique_ptr<TQtLinkStatusReceiver> Receiver;
    std::unique_ptr<TFirmwareUpload> Up;
    // One list for the events, statuses and messages, so that a test can compare their order
    // relative to each other as well as their content.
    std::vector<std::string> Log;
    std::vector<int32_t> Statuses;
    std::vector<TUpdateMessage> Messages;

    void SetUp() override
    {
        Sim = std::make_unique<panelsim::TPanelSim>(1);
        Receiver = std::make_unique<TQtLinkStatusReceiver>([this](int32_t Code, int32_t) {
            Statuses.push_back(Code);
            Log.push_back("status " + std::to_string(Code));
        });
        // Status codes reach the receiver through this global pointer, so it is set before an
        // upload can report anything.
        MainWindowHandle = Receiver.get();
        Up = std::make_unique<TFirmwareUpload>();
        Up->Events.DisableLinkControls = [this] { Log.push_back("disable"); };
        Up->Events.EnableLinkControls = [this] { Log.push_back("enable"); };
        Up->Events.ShowProgress = [this](bool On) { Log.push_back(On ? "bar shown" : "bar hidden"); };
        Up->Events.SetProgress = [this](int P) { Log.push_back("bar " + std::to_string(P)); };
        // Whether the port is open is asked at the moment the message is shown, since the endings
        // differ in this: success and bad files show it before the port closes, refusals and
        // silence after.
        Up->Events.ShowMessage = [this](const TUpdateMessage& M) {
            Messages.push_back(M);
            Log.push_back(std::string("message, port ") + (Up->cmprtdrvrUpdate->Connected() ? "open" : "closed"));
        };
    }

    void TearDown() override
    {
        // The upload goes first, because its events write to this fixture. The global pointer is
        // cleared before the receiver it points to is destroyed. The tests that destroy the upload
        // themselves leave Up null, and resetting it again does nothing.
        Up.reset();
        MainWindowHandle = nullptr;
        Receiver.reset();
        Sim.reset();
    }

    QString Port() const { return QString::fromStdString(Sim->SlavePath()); }

    // The loader is prepared before Run, since Run does not return until the upload has ended.
    // Answers holds one entry per block in order, and an empty entry means silence. With no list
    // at all the loader acknowledges the blocks.
    TUpdateResult Upload(const TBytes& Image, std::vector<TBytes> Answers = {})
    {
        Sim->SetLoaderMode(true, std::move(Answers));
        return Up->Run(Write("fw.enc", Hex(Image)), Port());
    }

    // R must be a result that has a message, as the optional is dereferenced unchecked. The assert
    // leaves this helper alone; the calling test goes on.
    void ExpectMessage(TUpdateResult R)
    {
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], *UpdateResultMessage(R));
    }
};

using Log_t = std::vector<std::string>;

TEST_F(FirmwareUpload, ThreeAcknowledgedBlocksGoOutExactlyAndTheBarShowsTheirShare)
{
    const std::vector<TBytes> Blocks = {Block(100, 0x01), Block(100, 0x55), Block(100, 0xF0)};
    EXPECT_EQ(Upload(Join(Blocks)), TUpdateResult::Updated);
    EXPECT_EQ(Sim->LoaderBlocks(), Blocks);
    EXPECT_TRUE(Sim->Requests().empty());
    ExpectMessage(TUpdateResult::Updated);
    // A bar value comes with a block's acknowledgement and tells the share that lay before that
    // block. With three blocks of 102 bytes the starts are 0, 102 and 204 of 306, hence 0, 33 and
    // 66. The bar is hidden without reaching 100.
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown", "bar 0", "bar 33", "bar 66", "message, port open", "enable",
                          "bar hidden"}));
    EXPECT_FALSE(Up->cmprtdrvrUpdate->Connected());
    EXPECT_FALSE(Up->Running());
    EXPECT_TRUE(Statuses.empty());

    // The port opens again for the next upload.
    Log.clear();
    Messages.clear();
    Sim->ClearRequests();
    EXPECT_EQ(Upload(Blocks[1]), TUpdateResult::Updated);
    // The second upload's block must stand alone here, with nothing left from the first three.
    EXPECT_EQ(Sim->LoaderBlocks(), (std::vector<TBytes>{Blocks[1]}));
}

TEST_F(FirmwareUpload, BlocksOfEverySizeAreSentWhole)
{
    // An empty block, a one-byte block and the largest block the image holds.
    const std::vector<TBytes> Blocks = {Block(0, 0), Block(1, 0x7E), Block(FirmwareImageSize - 2 - 5, 0x33)};
    EXPECT_EQ(Upload(Join(Blocks)), TUpdateResult::Updated);
    EXPECT_EQ(Sim->LoaderBlocks(), Blocks);
    // The share is counted in bytes, not blocks. The blocks start at 0, 2 and 5 of 40001 bytes,
    // which all round down to 0 percent; counted in blocks it would be 0, 33 and 66.
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown", "bar 0", "bar 0", "bar 0", "message, port open", "enable",
                          "bar hidden"}));
}

TEST_F(FirmwareUpload, AnEmptyFileIsDoneAtOnce)
{
    // An empty file decodes to zero bytes, which is a success with no block to send. The bar is
    // shown but never given a value.
    EXPECT_EQ(Upload({}), TUpdateResult::Updated);
    EXPECT_TRUE(Sim->LoaderBlocks().empty());
    ExpectMessage(TUpdateResult::Updated);
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown", "message, port open", "enable", "bar hidden"}));
}

TEST_F(FirmwareUpload, AnAnswerOtherThanAckEndsTheUploadAtThatBlock)
{
    struct TCase {
        const char* What;
        std::vector<TBytes> Answers;
        TUpdateResult Expected;
        size_t BlocksSent;
        Log_t Log;
    };
    // The log when the second block is refused: "bar 0" belongs to the first block's
    // acknowledgement. Unlike after a success, the bar is hidden and the port closed before the
    // message.
    const Log_t Refused = {"disable", "bar shown", "bar 0", "bar hidden", "message, port closed", "enable"};
    // The first byte of an answer decides: 0x11 acknowledges, anything else ends the upload. An
    // 0x11 in second place does not count, and bytes after a leading 0x11 are dropped rather than
    // taken as the next block's answer.
    const std::vector<TCase> Cases = {
        {"checksum error", {{0x11}, {0x22}}, TUpdateResult::ChecksumError, 2, Refused},
        {"any other byte", {{0x11}, {0x55}}, TUpdateResult::ChecksumError, 2, Refused},
        {"ack not first", {{0x00, 0x11}}, TUpdateResult::ChecksumError, 1,
         {"disable", "bar shown", "bar hidden", "message, port closed", "enable"}},
        {"several bytes after an ack", {{0x11, 0x22, 0x33}, {0x11}, {0x11}}, TUpdateResult::Updated, 3,
         {"disable", "bar shown", "bar 0", "bar 33", "bar 66", "message, port open", "enable", "bar hidden"}},
    };
    const std::vector<TBytes> Blocks = {Block(100, 0x01), Block(100, 0x02), Block(100, 0x03)};
    // The cases share one upload object, so they also show that a refused upload leaves it fit for
    // the next.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Log.clear();
        Messages.clear();
        Sim->ClearRequests();
        EXPECT_EQ(Upload(Join(Blocks), C.Answers), C.Expected);
        // The refused block itself counts as sent; the blocks after it must not appear.
        EXPECT_EQ(Sim->LoaderBlocks(), std::vector<TBytes>(Blocks.begin(), Blocks.begin() + C.BlocksSent));
        ExpectMessage(C.Expected);
        EXPECT_EQ(Log, C.Log);
        EXPECT_FALSE(Up->cmprtdrvrUpdate->Connected());
    }
}

// The loader's answer of several bytes comes a byte at a time, so a receive tick may take
// its first byte alone. What follows belongs to that answer, never to the next block's.
// On a pseudo-terminal bytes a byte time apart (87 us) seldom straddle the discard that
// follows the tick; 2 ms apart, as a slow loader or an adapter's packets deliver them,
// they do in most uploads.
TEST_F(FirmwareUpload, TheRestOfAnAnswerPacedByteByByteNeverAnswersTheNextBlock)
{
    Sim->SetPacing(UpdateBaudRate);
    Sim->SetLoaderAnswerGap(std::chrono::milliseconds(2));
    const std::vector<TBytes> Blocks = {Block(100, 0x01), Block(100, 0x02), Block(100, 0x03)};
    const TBytes Answer = {0x11, 0x22, 0x33};
    // The fault would depend on timing, so one upload that passes proves little.
    constexpr int Uploads = 30;
    int Updated = 0;
    for (int i = 0; i < Uploads; ++i) {
        // The tail of the last answer of the upload before has long gone, as between two clicks.
        QEventLoop Pause;
        // The two bytes that follow the last acknowledgement need about 4 ms at a 2 ms gap, so 100
        // ms leaves ample room.
        QTimer::singleShot(100, &Pause, &QEventLoop::quit);
        Pause.exec();
        Sim->ClearRequests();
        Messages.clear();
        // If the 0x22 of one answer were taken for the next block, the upload would end with a
        // checksum error and not be counted.
        const TUpdateResult R = Upload(Join(Blocks), {Answer, Answer, Answer});
        if (R == TUpdateResult::Updated && Sim->LoaderBlocks() == Blocks)
            ++Updated;
    }
    EXPECT_EQ(Updated, Uploads) << "uploads that ended before their last block";
}

TEST_F(FirmwareUpload, SilenceEndsTheUploadAfterFourSeconds)
{
    const std::vector<TBytes> Blocks = {Block(10, 0x01), Block(10, 0x02), Block(10, 0x03)};
    QElapsedTimer Clock;
    Clock.start();
    // The first block is acknowledged and the second is met with silence.
    EXPECT_EQ(Upload(Join(Blocks), {{0x11}, {}}), TUpdateResult::NoLink);
    const auto Ended = std::chrono::steady_clock::now();
    // The clock started before the upload did, so the total can never be shorter than the wait it
    // contains. This bound therefore holds however slow the machine is.
    EXPECT_GE(Clock.elapsed(), UpdateReplyTimeout);
    // From the loader's receipt of the block, with room that no load reaches.
    const auto Waited = std::chrono::duration_cast<std::chrono::milliseconds>(Ended - Sim->LastLoaderBlockAt());
    EXPECT_LT(Waited.count(), 2 * UpdateReplyTimeout);
    // The block before it stays sent; none after it goes out.
    EXPECT_EQ(Sim->LoaderBlocks(), (std::vector<TBytes>{Blocks[0], Blocks[1]}));
    ExpectMessage(TUpdateResult::NoLink);
    // Here the message comes before the bar is hidden, the reverse of the order after a refused
    // block. The port is closed first in both.
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown", "bar 0", "message, port closed", "bar hidden", "enable"}));
    // The reply timer must not stay armed, or it could run out during a later upload.
    EXPECT_FALSE(Up->tmrUpdOff->isActive());
}

TEST_F(FirmwareUpload, AnAbortEndsTheWaitAtOnceAndShowsNothing)
{
    const std::vector<TBytes> Blocks = {Block(10, 0x01), Block(10, 0x02)};
    QElapsedTimer SinceAbort;
    // This fires inside Run, which keeps events going while it waits for the answer.
    QTimer::singleShot(300, [&] {
        SinceAbort.start();
        Up->Abort();
    });
    EXPECT_EQ(Upload(Join(Blocks), {{}}), TUpdateResult::Aborted);
    const auto Ended = std::chrono::steady_clock::now();
    // The clock is valid only if the abort really ran. Otherwise the upload ended for some other
    // reason and the checks below would mean little.
    ASSERT_TRUE(SinceAbort.isValid());
    // Not waited out: counted from the loader's receipt of the block, an end by the time-out
    // comes no sooner than the time-out, and the abort long before it, whatever the load.
    const auto Waited = std::chrono::duration_cast<std::chrono::milliseconds>(Ended - Sim->LastLoaderBlockAt());
    EXPECT_LT(Waited.count(), UpdateReplyTimeout - 100);
    EXPECT_EQ(Sim->LoaderBlocks(), (std::vector<TBytes>{Blocks[0]}));
    EXPECT_TRUE(Messages.empty());
    // No bar value appears, because the first block was never acknowledged.
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown", "bar hidden", "enable"}));
    EXPECT_FALSE(Up->cmprtdrvrUpdate->Connected());
    EXPECT_FALSE(Up->tmrUpdOff->isActive());
    EXPECT_FALSE(Up->Running());
    // Outside an upload an abort does nothing to the next one.
    Up->Abort();
    Log.clear();
    Sim->ClearRequests();
    EXPECT_EQ(Upload(Join(Blocks)), TUpdateResult::Updated);
    EXPECT_EQ(Sim->LoaderBlocks(), Blocks);
}

TEST_F(FirmwareUpload, DestroyedWhileWaitingTheUploadReturnsUntouched)
{
    const QString File = Write("fw.enc", Hex(Block(10, 0x01)));
    Sim->SetLoaderMode(true, {{}});
    // Up is null once the timer has run, so the call goes through a plain pointer. After Run
    // returns, that pointer refers to a destroyed object and must not be used again.
    TFirmwareUpload* Raw = Up.get();
    QTimer::singleShot(300, [this] { Up.reset(); });
    EXPECT_EQ(Raw->Run(File, Port()), TUpdateResult::Aborted);
    // Shows that the destruction happened while Run was still on the stack.
    EXPECT_EQ(Up, nullptr);
    // Neither "bar hidden" nor "enable" follows: once its object is gone, Run calls no more
    // events.
    EXPECT_EQ(Log, (Log_t{"disable", "bar shown"}));
}

// The connect looks at every other process first, a while on a busy machine: the window's
// events go on meanwhile, and the window may close or go.
TEST_F(FirmwareUpload, TheWindowsEventsGoOnDuringTheConnect)
{
    const TBytes Image = Block(10, 0x01);
    // A zero timer fires as soon as events are processed. Its entry between "disable" and "bar
    // shown" places that moment within the connect.
    QTimer::singleShot(0, [this] { Log.push_back("event"); });
    EXPECT_EQ(Upload(Image), TUpdateResult::Updated);
    EXPECT_EQ(Log, (Log_t{"disable", "event", "bar shown", "bar 0", "message, port open", "enable", "bar hidden"}));
}

TEST_F(FirmwareUpload, AnAbortDuringTheConnectSendsNothingAndShowsNothing)
{
    QTimer::singleShot(0, [this] { Up->Abort(); });
    EXPECT_EQ(Upload(Block(10, 0x01)), TUpdateResult::Aborted);
    EXPECT_TRUE(Sim->LoaderBlocks().empty());
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Statuses.empty());
    // The bar is not shown until the connect is over, so there is none to hide. The link controls
    // are still given back.
    EXPECT_EQ(Log, (Log_t{"disable", "enable"}));
    EXPECT_FALSE(Up->cmprtdrvrUpdate->Connected());
    EXPECT_FALSE(Up->Running());
    // The next upload goes.
    Log.clear();
    EXPECT_EQ(Upload(Block(10, 0x02)), TUpdateResult::Updated);
    EXPECT_EQ(Sim->LoaderBlocks(), (std::vector<TBytes>{Block(10, 0x02)}));
}

TEST_F(FirmwareUpload, DestroyedDuringTheConnectTheUploadReturnsUntouched)
{
    const QString File = Write("fw.enc", Hex(Block(10, 0x01)));
    Sim->SetLoaderMode(true, {{}});
    TFirmwareUpload* Raw = Up.get();
    QTimer::singleShot(0, [this] { Up.reset(); });
    EXPECT_EQ(Raw->Run(File, Port()), TUpdateResult::Aborted);
    EXPECT_EQ(Up, nullptr);
    // The log stops one entry earlier than when the upload is destroyed during the wait, since the
    // bar had not been shown yet.
    EXPECT_EQ(Log, (Log_t{"disable"}));
    EXPECT_TRUE(Sim->LoaderBlocks().empty());
}

TEST_F(FirmwareUpload, APortThatCannotBeOpenedSendsThePortError)
{
    const QString File = Write("fw.enc", Hex(Block(10, 0x01)));
    Sim->SetLoaderMode(true);
    EXPECT_EQ(Up->Run(File, QStringLiteral("/dev/no-such-port")), TUpdateResult::PortError);
    // The failure is reported once, as a link status; lsPortError is the "status 6" in the log.
    EXPECT_EQ(Statuses, (std::vector<int32_t>{lsPortError}));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Log, (Log_t{"disable", "status 6", "enable"}));
    EXPECT_FALSE(Up->Running());
    // The port fails before the file is looked at.
    Log.clear();
    // "zz" would give BadFile if it were decoded, so PortError shows which check comes first. An
    // empty port text fails in the same way as a device that does not exist.
    EXPECT_EQ(Up->Run(Write("bad.enc", "zz"), QString()), TUpdateResult::PortError);
    EXPECT_EQ(Log, (Log_t{"disable", "status 6", "enable"}));
    EXPECT_TRUE(Sim->LoaderBlocks().empty());
}

TEST_F(FirmwareUpload, FileFaultsSendNothing)
{
    Sim->SetLoaderMode(true);
    struct TCase {
        const char* What;
        QString File;
        TUpdateResult Expected;
        Log_t Log;
    };
    // The logs show the order of the checks. A missing file name is told before the controls are
    // disabled; the other faults come after the port is open and before the bar is shown. The last
    // file decodes to 40003 bytes, two more than the image holds in data and length together.
    const std::vector<TCase> Cases = {
        {"no file name", QString(), TUpdateResult::NoFileName, {"message, port closed"}},
        {"a file that cannot be opened", Dir.filePath("missing.enc"), TUpdateResult::FileNotOpened, {"disable", "enable"}},
        {"a line break at the end", Write("crlf.enc", Hex(Block(4, 1)) + "\r\n"), TUpdateResult::BadFile,
         {"disable", "message, port open", "enable"}},
        {"an odd digit count", Write("odd.enc", Hex(Block(4, 1)) + "0"), TUpdateResult::BadFile,
         {"disable", "message, port open", "enable"}},
        {"a block past the end", Write("short.enc", Hex(Block(4, 1)) + "0010AA"), TUpdateResult::BadFile,
         {"disable", "message, port open", "enable"}},
        {"too large", Write("big.enc", Hex(Block(FirmwareImageSize, 1))), TUpdateResult::BadFile,
         {"disable", "message, port open", "enable"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Log.clear();
        // ExpectMessage wants exactly one message, so those of earlier cases have to go.
        Messages.clear();
        EXPECT_EQ(Up->Run(C.File, Port()), C.Expected);
        EXPECT_EQ(Log, C.Log);
        if (const auto M = UpdateResultMessage(C.Expected))
            ExpectMessage(C.Expected);
        else
            EXPECT_TRUE(Messages.empty());
        EXPECT_FALSE(Up->cmprtdrvrUpdate->Connected());
    }
    EXPECT_TRUE(Sim->LoaderBlocks().empty());
    EXPECT_TRUE(Statuses.empty());
}

TEST_F(FirmwareUpload, APortTextTheLinkWouldRefuseIsStillOpened)
{
#ifndef Q_OS_WIN
    const std::string Path = Sim->SlavePath();
    ASSERT_EQ(Path.rfind("/dev/", 0), 0u);
    // Drops the five characters of "/dev/", which the assert above has made certain are there.
    const QString Text = QString::fromStdString(Path.substr(5)); // "pts/N"
    // The test means something only if the link's own name check rejects this text, which it tells
    // by an empty result.
    ASSERT_TRUE(PortNameFromText(Text).isEmpty());
    Sim->SetLoaderMode(true);
    const TBytes Image = Block(20, 0x42);
    EXPECT_EQ(Up->Run(Write("fw.enc", Hex(Image)), Text), TUpdateResult::Updated);
    // The block arriving at the simulator proves that the shortened text opened the same
    // pseudo-terminal and not merely some port.
    EXPECT_EQ(Sim->LoaderBlocks(), (std::vector<TBytes>{Image}));
#endif
}

} // namespace
