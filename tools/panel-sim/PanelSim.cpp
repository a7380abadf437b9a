/*
 * Plays the panel's end of a serial line: it opens a pseudo-terminal, and a thread of its own
 * answers whatever is written to the slave side. Run polls the master and passes bytes to Take,
 * which cuts them into frames or, in loader mode, length-prefixed blocks; a handler then records
 * each one and picks the reply for Send. In frame mode the reply goes through Spoil first, which
 * applies the fault set for that block. Callers' threads change the image, blocks, faults and
 * pacing while the panel's thread reads them, so both sides go through FLock, which is never held
 * during the sleeps and writes of a reply.
 */
#include "PanelSim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include "BCC.h"
#include "DevEightLoop.h"
#include "Devices.h"
#include "GlobalVars.h"
#include "MyConst.h"

namespace panelsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t LoaderAck = 0x11;
// Measured from the first byte of the unfinished frame, not from the last one received.
constexpr auto StaleInput = std::chrono::seconds(1);

// The factory block of a model, read through the model's own table.
struct TDefaultsPeek : TDevice {
    // Naming Defaults through the derived class satisfies the access check for a protected member,
    // while the pointer keeps the base's type and so can be called on any TDevice.
    static std::span<const uint8_t> Of(const TDevice& Device)
    {
        auto Fn = &TDefaultsPeek::Defaults;
        return (Device.*Fn)();
    }
};

// The last byte is a slot for the check over all bytes before it, so call this after every other
// change to the frame. Frames under two bytes are left alone.
void SetCheck(TBytes& Frame)
{
    if (Frame.size() >= 2)
        Frame.back() = CalcBCC(Frame.data(), static_cast<int32_t>(Frame.size() - 1));
}

} // namespace

// The length byte counts the whole frame: one data byte gives 4 + 1 + 1 = 6. It is filled in
// before the check, which covers it. At most 250 data bytes fit in a length of 255.
TBytes BlockFrame(uint8_t Block, const TBytes& Data)
{
    TBytes Frame{FrameStart, 0, fkData, Block};
    Frame.insert(Frame.end(), Data.begin(), Data.end());
    Frame.push_back(0);
    Frame[frmLength] = static_cast<uint8_t>(Frame.size());
    SetCheck(Frame);
    return Frame;
}

TBytes DefaultBlock(uint8_t Block)
{
    switch (Block) {
    case blkGsmDestinations: return BlockFrame(Block, {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    case blkGprs: return BlockFrame(Block, {0x00, 0x00});
    case blkSms: return BlockFrame(Block, {0x00});
    default: return {};
    }
}

TBytes FactoryImage(uint8_t Code, bool Gsm)
{
    const std::shared_ptr<TDevice> Device = CreateDevice(Code);
    if (!Device)
        throw std::invalid_argument("no such model");
    // SetDefaults and the parameter setters work in the global ConfigTxBuffer, so the caller's
    // contents are put aside here and restored below. Nothing else may use the buffer meanwhile.
    uint8_t Saved[BufferSize];
    std::memcpy(Saved, ConfigTxBuffer, sizeof Saved);
    Device->SetDefaults();
    if (Gsm) {
        if (dynamic_cast<TEightLoopDevice*>(Device.get()))
            Device->SetParam(prmDevTX, 2);
        else
            Device->SetTxGSM(1);
    }
    // N counts the whole frame; the header in front and the check byte at the end are left out of
    // the image.
    const int N = Device->GetTX_Size();
    TBytes Image(ConfigTxBuffer + frmHeaderSize, ConfigTxBuffer + N - 1);
    std::memcpy(ConfigTxBuffer, Saved, sizeof Saved);
    return Image;
}

TPanelSim::TPanelSim(uint8_t Code) : FCode(Code)
{
    const std::shared_ptr<TDevice> Device = CreateDevice(Code);
    if (!Device)
        throw std::invalid_argument("model code must be 1..6");
    FFrameSize = Device->GetTX_Size();
    const auto Defaults = TDefaultsPeek::Of(*Device);
    FImage.assign(Defaults.begin(), Defaults.end());
    for (uint8_t B : {blkGsmDestinations, blkGprs, blkSms})
        FBlocks[B] = DefaultBlock(B);

    // Not handed down to child processes: a child holding the master would own the line.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt have succeeded.
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    char Name[128] = {};
    if (ptsname_r(FMaster, Name, sizeof Name) != 0)
        throw std::runtime_error("cannot name the pseudo-terminal");
    FSlavePath = Name;
    // Held open so that the line stays up between the programmer's connections, and
    // raw so that nothing is echoed before the programmer sets it up.
    FSlaveHold = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveHold >= 0) {
        termios T{};
        tcgetattr(FSlaveHold, &T);
        cfmakeraw(&T);
        tcsetattr(FSlaveHold, TCSANOW, &T);
    }
    termios M{};
    if (tcgetattr(FMaster, &M) == 0) {
        cfmakeraw(&M);
        tcsetattr(FMaster, TCSANOW, &M);
    }
    if (pipe2(FWake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    // Started last, because Run uses the descriptors and the blocks set up above.
    FThread = std::thread([this] { Run(); });
}

// Wakes the thread, joins it and only then closes the descriptors it was using. A reply being sent
// is finished first, since the pipe is looked at only between reads.
TPanelSim::~TPanelSim()
{
    const char Stop = 1;
    if (write(FWake[1], &Stop, 1) < 0) {
    }
    if (FThread.joinable())
        FThread.join();
    // After HangUp two of these are already -1.
    for (int Fd : {FWake[0], FWake[1], FSlaveHold, FMaster})
        if (Fd >= 0)
            close(Fd);
}

// Data is cut or padded with zeros to the model's size, because ConfigReply takes its length byte
// from FFrameSize, not from the image.
void TPanelSim::SetImage(const TBytes& Data)
{
    std::lock_guard Guard(FLock);
    FImage = Data;
    FImage.resize(static_cast<size_t>(FFrameSize - 5), 0);
}

TBytes TPanelSim::Image() const
{
    std::lock_guard Guard(FLock);
    return FImage;
}

void TPanelSim::SetVersion(uint8_t Version)
{
    std::lock_guard Guard(FLock);
    FVersion = Version;
}

// Only the data bytes and the size of Frame matter: the header and the check are written over, so
// a caller need not get them right.
void TPanelSim::SetBlock(uint8_t Block, TBytes Frame)
{
    if (Frame.size() < 5 || Frame.size() > 255)
        throw std::invalid_argument("a block frame has 5..255 bytes");
    Frame[frmStart] = FrameStart;
    Frame[frmLength] = static_cast<uint8_t>(Frame.size());
    Frame[frmKind] = fkData;
    Frame[frmBlock] = Block;
    SetCheck(Frame);
    std::lock_guard Guard(FLock);
    FBlocks[Block] = std::move(Frame);
}

TBytes TPanelSim::Block(uint8_t Block) const
{
    std::lock_guard Guard(FLock);
    const auto It = FBlocks.find(Block);
    return It == FBlocks.end() ? TBytes{} : It->second;
}

// The fault stays for every later reply about this block, to writes as well as reads, until
// replaced or cleared. Loader answers do not use it.
void TPanelSim::SetFault(uint8_t Block, const TFault& Fault)
{
    std::lock_guard Guard(FLock);
    FFaults[Block] = Fault;
}

void TPanelSim::ClearFaults()
{
    std::lock_guard Guard(FLock);
    FFaults.clear();
}

void TPanelSim::SetPacing(uint32_t Baud)
{
    std::lock_guard Guard(FLock);
    FBaud = Baud;
}

// Answers are used one per block, then the plain acknowledgement: with {{0x22}} the first block
// gets 0x22 and the next 0x11. An empty entry leaves its block unanswered. Pending input is
// dropped because the two modes cut it up differently.
void TPanelSim::SetLoaderMode(bool On, std::vector<TBytes> Answers)
{
    std::lock_guard Guard(FLock);
    FLoader = On;
    FAnswers = std::move(Answers);
    FNextAnswer = 0;
    FIn.clear();
}

void TPanelSim::SetLoaderAnswerGap(std::chrono::milliseconds Gap)
{
    std::lock_guard Guard(FLock);
    FAnswerGap = Gap;
}

Clock::time_point TPanelSim::LastLoaderBlockAt() const
{
    std::lock_guard Guard(FLock);
    return FLastBlockAt;
}

std::vector<TBytes> TPanelSim::LoaderBlocks() const
{
    std::lock_guard Guard(FLock);
    return FLoaderBlocks;
}

// Damaged frames and frames of unknown kind are included, as recording comes before any check.
std::vector<TBytes> TPanelSim::Requests() const
{
    std::lock_guard Guard(FLock);
    return FRequests;
}

void TPanelSim::ClearRequests()
{
    std::lock_guard Guard(FLock);
    FRequests.clear();
    FLoaderBlocks.clear();
}

// Counts frames and loader blocks together since the last ClearRequests, not since this call. It
// may return before the reply has gone out, since the notice is given on arrival.
bool TPanelSim::WaitRequests(size_t Count, std::chrono::milliseconds Timeout) const
{
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, Timeout, [&] { return FRequests.size() + FLoaderBlocks.size() >= Count; });
}

uint64_t TPanelSim::BytesSent() const
{
    std::lock_guard Guard(FLock);
    return FBytesSent;
}

// At 9600 baud this is 1,041,666 ns; 0 means no pacing. Call it with FLock held.
std::chrono::nanoseconds TPanelSim::ByteTime() const
{
    // Start bit, eight data bits, stop bit.
    return FBaud == 0 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(10'000'000'000LL / FBaud);
}

void TPanelSim::Run()
{
    uint8_t Buf[512];
    for (;;) {
        // Built anew each round because HangUp sets FMaster to -1. poll ignores a negative
        // descriptor, so the thread then just waits for the stop byte.
        pollfd Fds[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (poll(Fds, 2, -1) < 0)
            continue;
        if (Fds[1].revents != 0)
            return;
        if (Fds[0].revents & POLLIN) {
            const ssize_t N = read(FMaster, Buf, sizeof Buf);
            if (N > 0)
                Take(Buf, static_cast<size_t>(N), Clock::now());
        } else if (Fds[0].revents != 0) {
            // No one on the other side: wait for the programmer to open it again.
            poll(&Fds[1], 1, 10);
            // The 10 ms wait on the pipe keeps the loop from spinning, as poll reports a hang-up
            // at once every time.
            if (Fds[1].revents != 0)
                return;
        }
    }
}

// Input may arrive in any pieces: bytes gather in FIn, and every complete frame or block is taken
// off the front, the rest waiting for the next call.
void TPanelSim::Take(const uint8_t* Data, size_t Size, Clock::time_point At)
{
    std::unique_lock Guard(FLock);
    // What is left of a frame that never completed belongs to no later frame.
    if (!FIn.empty() && At - FInStart > StaleInput)
        FIn.clear();
    if (FIn.empty())
        FInStart = At;
    FIn.insert(FIn.end(), Data, Data + Size);
    for (;;) {
        if (FLoader) {
            if (FIn.size() < 2)
                break;
            // High byte first, not counting these two bytes: 0x01 0x02 means 258, so the block is
            // complete at 260.
            const size_t L = (static_cast<size_t>(FIn[0]) << 8) | FIn[1];
            if (FIn.size() < L + 2)
                break;
            TBytes Block(FIn.begin(), FIn.begin() + static_cast<long>(L + 2));
            FIn.erase(FIn.begin(), FIn.begin() + static_cast<long>(L + 2));
            const Clock::time_point Started = FInStart;
            FInStart = At;
            // The handler takes FLock itself and sleeps while sending. SetLoaderMode may run in
            // this gap, which is why FLoader is read again on each pass.
            Guard.unlock();
            HandleLoaderBlock(Block, Started);
            Guard.lock();
            continue;
        }
        // Bytes before a start byte are noise; with no start byte at all, everything is dropped.
        const auto Start = std::find(FIn.begin(), FIn.end(), FrameStart);
        FIn.erase(FIn.begin(), Start);
        if (FIn.size() < 2)
            break;
        const size_t L = FIn[frmLength];
        // No frame is shorter than header plus check, so this was a false start: drop that one
        // byte and search again.
        if (L < 5) {
            FIn.erase(FIn.begin());
            continue;
        }
        if (FIn.size() < L)
            break;
        TBytes Frame(FIn.begin(), FIn.begin() + static_cast<long>(L));
        FIn.erase(FIn.begin(), FIn.begin() + static_cast<long>(L));
        const Clock::time_point Started = FInStart;
        // Whatever is left came with the latest read, so its time starts there.
        FInStart = At;
        Guard.unlock();
        HandleFrame(Frame, Started);
        Guard.lock();
    }
}

// One byte longer than the model's own frame, because the version follows the model code: a
// 10-byte image gives 16 bytes here but 15 in a write. Call it with FLock held.
TBytes TPanelSim::ConfigReply() const
{
    TBytes Reply{FrameStart, static_cast<uint8_t>(FFrameSize + 1), fkData, FCode, FVersion};
    Reply.insert(Reply.end(), FImage.begin(), FImage.end());
    Reply.push_back(0);
    SetCheck(Reply);
    return Reply;
}

void TPanelSim::HandleFrame(const TBytes& Frame, Clock::time_point Arrived)
{
    TBytes Reply;
    TFault Fault;
    {
        std::lock_guard Guard(FLock);
        FRequests.push_back(Frame);
        FChanged.notify_all();
        // A damaged frame is not answered.
        if (CalcBCC(Frame.data(), static_cast<int32_t>(Frame.size() - 1)) != Frame.back())
            return;
        const uint8_t Block = Frame[frmBlock];
        if (Frame[frmKind] == fkWrite && Block == blkConfig) {
            // The 5 is the header and the check. A short write changes only the front of the
            // image; a long one is cut to fit.
            const size_t Data = std::min(Frame.size() - 5, FImage.size());
            std::copy_n(Frame.begin() + frmHeaderSize, Data, FImage.begin());
        } else if (Frame[frmKind] == fkWrite && Block >= blkGsmDestinations && Block <= blkSms) {
            // Kept as a data frame with a fresh check, so a later read can return it unchanged.
            TBytes Stored = Frame;
            Stored[frmKind] = fkData;
            SetCheck(Stored);
            FBlocks[Block] = std::move(Stored);
        } else if (Frame[frmKind] != fkRead) {
            return;
        }
        // Writes get here too: they are answered with what is now stored, just like a read.
        if (Block == blkConfig) {
            Reply = ConfigReply();
        } else {
            const auto It = FBlocks.find(Block);
            if (It == FBlocks.end())
                return;
            Reply = It->second;
        }
        if (const auto It = FFaults.find(Block); It != FFaults.end())
            Fault = It->second;
    }
    // The request has still been recorded, and a write has still been stored.
    if (Fault.Silent)
        return;
    Send(Spoil(std::move(Reply), Fault), Fault, Arrived, Frame.size());
}

void TPanelSim::HandleLoaderBlock(const TBytes& Block, Clock::time_point Arrived)
{
    TBytes Answer{LoaderAck};
    TFault Paced;
    {
        std::lock_guard Guard(FLock);
        FLoaderBlocks.push_back(Block);
        FLastBlockAt = Clock::now();
        FChanged.notify_all();
        if (FNextAnswer < FAnswers.size())
            Answer = FAnswers[FNextAnswer++];
        if (FAnswerGap.count() > 0) {
            // One byte per piece: a three-byte answer goes out with two gaps.
            Paced.Parts = static_cast<int>(Answer.size());
            Paced.Gap = FAnswerGap;
        }
    }
    if (!Answer.empty())
        Send(Answer, Paced, Arrived, Block.size());
}

// Order matters: changes made before SetCheck go out with a matching check, so only the field
// itself is wrong, while those after it damage the check or the length.
TBytes TPanelSim::Spoil(TBytes Reply, const TFault& Fault) const
{
    if (Fault.Resize > 0) {
        Reply.resize(static_cast<size_t>(Fault.Resize), 0);
        if (Reply.size() > frmLength)
            Reply[frmLength] = static_cast<uint8_t>(Fault.Resize);
    }
    if (Fault.Start && !Reply.empty())
        Reply[frmStart] = *Fault.Start;
    if (Fault.Kind && Reply.size() > frmKind)
        Reply[frmKind] = *Fault.Kind;
    if (Fault.Model && Reply.size() > frmBlock)
        Reply[frmBlock] = *Fault.Model;
    // Flipping the last byte has no effect, as SetCheck writes over it.
    if (Fault.Flip >= 0 && static_cast<size_t>(Fault.Flip) < Reply.size())
        Reply[static_cast<size_t>(Fault.Flip)] ^= 0x01;
    SetCheck(Reply);
    if (Fault.BadCheck && !Reply.empty())
        Reply.back() ^= 0xFF;
    // The length byte keeps the full size, so the receiver is left waiting for the rest.
    if (Fault.Cut > 0 && static_cast<size_t>(Fault.Cut) < Reply.size())
        Reply.resize(static_cast<size_t>(Fault.Cut));
    if (Fault.Trailing)
        Reply.push_back(0x00);
    return Reply;
}

void TPanelSim::Send(const TBytes& Bytes, const TFault& Fault, Clock::time_point Arrived, size_t InBytes)
{
    std::chrono::nanoseconds Bt;
    {
        std::lock_guard Guard(FLock);
        Bt = ByteTime();
    }
    // The request is still on the wire until its last byte would have arrived.
    auto Next = std::max(Clock::now(), Arrived + Bt * static_cast<long>(InBytes));
    std::this_thread::sleep_until(Next);
    const size_t Parts = static_cast<size_t>(std::max(1, Fault.Parts));
    // Rounded up: 14 bytes in 4 parts go as 4, 4, 4 and 2, while 5 bytes in 4 parts need only 2, 2
    // and 1, so the loop also stops when the bytes run out.
    const size_t PartSize = (Bytes.size() + Parts - 1) / Parts;
    size_t Pos = 0;
    for (size_t P = 0; P < Parts && Pos < Bytes.size(); ++P) {
        if (P > 0) {
            std::this_thread::sleep_for(Fault.Gap);
            // Reached only from the second part on, so a hang-up needs Parts of at least 2.
            if (Fault.HangUp) {
                HangUp();
                return;
            }
            // Without this, the bytes due during the gap would go out in a burst to catch up.
            Next = Clock::now();
        }
        const size_t End = std::min(Bytes.size(), Pos + PartSize);
        while (Pos < End) {
            // Paced: one byte a byte time; otherwise the piece at once.
            const size_t Chunk = Bt.count() == 0 ? End - Pos : 1;
            if (Bt.count() != 0)
                std::this_thread::sleep_until(Next);
            const ssize_t W = write(FMaster, Bytes.data() + Pos, Chunk);
            if (W < 0 && errno != EINTR && errno != EAGAIN)
                return;
            if (W <= 0)
                continue;
            Pos += static_cast<size_t>(W);
            // Advanced from the planned time, not from now, so small delays do not add up.
            Next += Bt * W;
            std::lock_guard Guard(FLock);
            FBytesSent += static_cast<uint64_t>(W);
        }
    }
}

// Final for this object: nothing opens the line again. The -1 tells Run and the destructor that
// the descriptors are gone.
void TPanelSim::HangUp()
{
    // Only the panel's own thread uses the master, so it may close it here.
    for (int* Fd : {&FSlaveHold, &FMaster}) {
        if (*Fd >= 0)
            close(*Fd);
        *Fd = -1;
    }
}

} // namespace panelsim
