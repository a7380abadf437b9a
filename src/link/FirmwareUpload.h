#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QEventLoop;
class QTimer;
class TCommPortDriver;

// The decoded firmware file: a run of blocks, each two length bytes (high first) and
// that many bytes, sent to the panel's loader one block at a time.
inline constexpr int32_t FirmwareImageSize = 40001;
extern uint8_t FirmwareImage[FirmwareImageSize];

// The loader's answer to the block last sent.
inline constexpr uint8_t UpdateWaiting = 0;
inline constexpr uint8_t UpdateTimedOut = 1;
inline constexpr uint8_t UpdateAck = 0x11;
inline constexpr uint8_t UpdateChecksumError = 0x22;
extern uint8_t UpdateReply;

inline constexpr uint32_t UpdateBaudRate = 115200;
inline constexpr uint32_t UpdatePollingDelay = 10; // ms
inline constexpr int UpdateReplyTimeout = 4000;    // ms, interval of tmrUpdOff
// Before the next block goes out, the line must have been quiet this long, so that
// the rest of an answer of several bytes is discarded with it and never taken for the
// next block's answer; a line that never goes quiet is waited for no longer than the
// bound. A receive period: the bytes of one answer come within it, well past the
// 87 us byte time.
inline constexpr uint32_t UpdateQuietMs = 10;
inline constexpr uint32_t UpdateQuietMaxMs = 100;

enum class TFirmwareDecode {
    Ok,
    CannotOpen,   // the file could not be opened
    NotHex,       // a character that is no hexadecimal digit (a line break included)
    OddLength,    // a digit without its pair at the end
    ReadError,
    TooLarge,     // more than FirmwareImageSize bytes
    BlockPastEnd  // a block's length runs past the end of the data
};

// Decodes the file into FirmwareImage from index 0; Count is the number of bytes.
// Only Ok leaves a whole run of blocks there: a file that does not fit or whose last
// block is cut short is refused before anything could be sent from it.
TFirmwareDecode DecodeFirmwareFile(const QString& FileName, int32_t& Count);

// The device name the upload opens for a text of the port list: the text whatever it
// begins with. Windows: "\\.\" followed by the text. Elsewhere the port list's own
// names map as for the link; any other text is handed to the port as it stands.
QString UpdatePortName(const QString& PortText);

enum class TUpdateResult {
    Updated,       // every block accepted (also an empty file)
    NoFileName,
    PortError,     // lsPortError was sent
    FileNotOpened, // nothing shown
    BadFile,
    NoLink,        // no answer to a block in time
    ChecksumError, // an answer other than 0x11
    Aborted        // Abort() while waiting for an answer; nothing shown
};

enum class TUpdateIcon { None, Information, Error };

// A message box as the window shows it, OK button only.
struct TUpdateMessage {
    QString Text;
    QString Caption;
    TUpdateIcon Icon;
    bool operator==(const TUpdateMessage&) const = default;
};

// The box a result shows; none for PortError (the window's handling of lsPortError
// shows its own), FileNotOpened and Aborted.
std::optional<TUpdateMessage> UpdateResultMessage(TUpdateResult Result);

// What the upload asks of the window, each at its moment of the upload. Any may be
// left empty.
struct TUpdateEvents {
    std::function<void()> DisableLinkControls;
    std::function<void()> EnableLinkControls;
    std::function<void(bool Visible)> ShowProgress; // pbUpdate shown or hidden
    std::function<void(int Position)> SetProgress;  // pbUpdate position, 0..100
    // A modal box: returns once it is closed.
    std::function<void(const TUpdateMessage& Message)> ShowMessage;
};

// The firmware upload below the window (the whole of its click handler). Lives on the
// main thread and runs there: Run returns when the upload has ended, and while it
// waits for an answer the thread's event loop keeps running.
class TFirmwareUpload : public QObject {
    Q_OBJECT
public:
    explicit TFirmwareUpload(QObject* Parent = nullptr);
    ~TFirmwareUpload() override;

    // 115200 8N1, no flow control, DTR/RTS off, buffers 256/256, polling 10 ms,
    // output time-out 200 ms. Open only during Run.
    TCommPortDriver* cmprtdrvrUpdate;
    // 4000 ms, stopped except while waiting for an answer.
    QTimer* tmrUpdOff;

    TUpdateEvents Events;

    // Uploads FileName through the port that PortText names. lsPortError goes to
    // MainWindowHandle when the port cannot be opened.
    TUpdateResult Run(const QString& FileName, const QString& PortText);
    // Ends a wait for an answer at once (the window closing); the upload then closes
    // the port and ends as Aborted. An abort during the connect ends the upload as
    // Aborted once the connect has returned, with nothing sent and no port error shown.
    // Nothing outside these waits. Destroying the object during either aborts as well,
    // and Run then returns without touching it.
    void Abort();
    bool Running() const { return FRunning; }

    // Receive handler of cmprtdrvrUpdate: the first byte decides.
    void cmprtdrvrUpdateReceiveData(TCommPortDriver* Sender, const uint8_t* DataPtr, uint32_t DataSize);
    // Timer handler of tmrUpdOff.
    void tmrUpdOffTimer();

private:
    // Sleeps in the event loop until an answer, the time-out or an abort. False when
    // the object was destroyed meanwhile.
    bool WaitForReply();
    void ReplyChanged();
    void Show(TUpdateResult Result);
    void Do(const std::function<void()>& Event);

    bool FRunning = false;
    bool FAborted = false;
    QEventLoop* FLoop = nullptr; // the wait under way
};
