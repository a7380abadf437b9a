#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace panelsim {

using TBytes = std::vector<uint8_t>;

// How the panel spoils its reply to one block (read answer or write echo alike).
// Applied in this order: Resize, the byte overrides, Flip, check byte, BadCheck, Cut,
// Trailing; then sent in Parts with Gap between them.
struct TFault {
    bool Silent = false;                 // answers nothing
    int Resize = 0;                      // rebuilt to this many bytes (length byte and check follow)
    std::optional<uint8_t> Start;        // byte 0
    std::optional<uint8_t> Kind;         // byte 2
    std::optional<uint8_t> Model;        // byte 3 (model byte of a configuration reply)
    int Flip = -1;                       // this byte index is changed (xor 0x01)
    bool BadCheck = false;               // check byte wrong
    int Cut = 0;                         // only the first Cut bytes are sent
    bool Trailing = false;               // one extra byte after the frame
    int Parts = 1;                       // sent in this many pieces
    std::chrono::milliseconds Gap{0};    // pause between the pieces
    bool HangUp = false;                 // the line goes away where the second piece would
                                         // follow, as an adapter pulled out mid-reply; for good
};

// A panel on a pseudo-terminal. The programmer opens SlavePath(); the panel answers
// read requests from what it holds, stores and echoes writes. In loader mode it takes
// firmware blocks (two length bytes, high first, then the bytes) and answers each.
class TPanelSim {
public:
    // A panel of model Code (1..6) holding the model's factory image, version 3.
    explicit TPanelSim(uint8_t Code);
    ~TPanelSim();
    TPanelSim(const TPanelSim&) = delete;
    TPanelSim& operator=(const TPanelSim&) = delete;

    const std::string& SlavePath() const { return FSlavePath; }
    uint8_t Code() const { return FCode; }
    // The model's frame length N; the image holds N - 5 data bytes.
    int FrameSize() const { return FFrameSize; }

    // Configuration data: image bytes 4 .. N-2 (N - 5 bytes).
    void SetImage(const TBytes& Data);
    TBytes Image() const;
    void SetVersion(uint8_t Version);
    // Block 2, 3 or 4 as the panel answers it, a whole frame; Kind becomes "D" and
    // length and check byte are set from its size.
    void SetBlock(uint8_t Block, TBytes Frame);
    TBytes Block(uint8_t Block) const;

    void SetFault(uint8_t Block, const TFault& Fault);
    void ClearFaults();

    // Sends its bytes at the line rate of Baud (10 bits a byte) and answers a frame
    // only after its own bytes would have arrived; 0 sends at once.
    void SetPacing(uint32_t Baud);

    // Loader mode: each block is answered with the next entry of Answers (an empty
    // entry: nothing), then with 0x11 once they run out.
    void SetLoaderMode(bool On, std::vector<TBytes> Answers = {});
    std::vector<TBytes> LoaderBlocks() const;
    // Sends each loader answer a byte at a time, Gap between its bytes, as a slow
    // loader or an adapter's packets deliver it; 0: as paced above.
    void SetLoaderAnswerGap(std::chrono::milliseconds Gap);
    // When the last loader block was received whole.
    std::chrono::steady_clock::time_point LastLoaderBlockAt() const;

    // Every frame received, in order.
    std::vector<TBytes> Requests() const;
    void ClearRequests();
    // Waits until Count frames (or loader blocks) have been received.
    bool WaitRequests(size_t Count, std::chrono::milliseconds Timeout) const;

    // Number of bytes the panel has sent so far.
    uint64_t BytesSent() const;

private:
    void Run();
    void Take(const uint8_t* Data, size_t Size, std::chrono::steady_clock::time_point At);
    void HandleFrame(const TBytes& Frame, std::chrono::steady_clock::time_point Arrived);
    void HandleLoaderBlock(const TBytes& Block, std::chrono::steady_clock::time_point Arrived);
    TBytes ConfigReply() const;
    TBytes Spoil(TBytes Reply, const TFault& Fault) const;
    void Send(const TBytes& Bytes, const TFault& Fault, std::chrono::steady_clock::time_point Arrived, size_t InBytes);
    std::chrono::nanoseconds ByteTime() const;
    void HangUp();

    uint8_t FCode;
    int FFrameSize;
    std::string FSlavePath;
    int FMaster = -1;
    int FSlaveHold = -1;
    int FWake[2] = {-1, -1};

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    TBytes FImage;
    uint8_t FVersion = 3;
    std::map<uint8_t, TBytes> FBlocks;
    std::map<uint8_t, TFault> FFaults;
    uint32_t FBaud = 0;
    bool FLoader = false;
    std::vector<TBytes> FAnswers;
    size_t FNextAnswer = 0;
    std::chrono::milliseconds FAnswerGap{0};
    std::chrono::steady_clock::time_point FLastBlockAt{};
    std::vector<TBytes> FRequests;
    std::vector<TBytes> FLoaderBlocks;
    uint64_t FBytesSent = 0;

    TBytes FIn;
    std::chrono::steady_clock::time_point FInStart{};
    std::thread FThread;
};

// The model's factory image (N - 5 bytes), with the GSM communicator switched on when
// Gsm is set. Uses the shared configuration image as scratch and restores it: call it
// only while no transfer runs.
TBytes FactoryImage(uint8_t Code, bool Gsm = false);
// A block frame of kind "D": 7E, length, 44, Block, Data..., check byte.
TBytes BlockFrame(uint8_t Block, const TBytes& Data);
// The blocks a panel answers by default: block 2 with device number 1 and no SMS or
// GPRS, block 3 with two empty SIM records, block 4 with no SMS.
TBytes DefaultBlock(uint8_t Block);

} // namespace panelsim
