#include "FirmwareUpload.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "CommPort.h"
#include "GlobalVars.h"
#include "HexDigit.h"
#include "UnitDevProg.h"

uint8_t FirmwareImage[FirmwareImageSize] = {};
uint8_t UpdateReply = UpdateWaiting;

namespace {

const QString UpdateCaption = QStringLiteral("Прошивка прибора");

// Every block lies inside the data, so no byte past the file is ever sent.
bool BlocksFit(int32_t Count)
{
    int32_t P = 0;
    while (P < Count) {
        // Both length bytes must be there before they are read.
        if (Count - P < 2)
            return false;
        // The length excludes its own two bytes: 01 02 means 1 * 256 + 2 = 258 bytes of data, so
        // the block takes 260. D is at least 2, so the loop always advances.
        const int32_t D = FirmwareImage[P] * 256 + FirmwareImage[P + 1] + 2;
        if (D > Count - P)
            return false;
        P += D;
    }
    // No data at all also counts as fitting, so an empty file decodes as Ok.
    return true;
}

} // namespace

TFirmwareDecode DecodeFirmwareFile(const QString& FileName, int32_t& Count)
{
    Count = 0;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return TFirmwareDecode::CannotOpen;
    char Chunk[4096];
    // Lives outside the read loop because a pair may be split between two chunks.
    int High = -1; // first digit of a pair still waiting for its second
    for (;;) {
        const qint64 N = File.read(Chunk, sizeof Chunk);
        if (N < 0)
            return TFirmwareDecode::ReadError;
        if (N == 0)
            break;
        for (qint64 i = 0; i < N; ++i) {
            const int Digit = HexDigit(Chunk[i]);
            if (Digit < 0)
                return TFirmwareDecode::NotHex;
            if (High < 0) {
                High = Digit;
                continue;
            }
            // Tested before the store, when a further pair is complete: exactly 40001 bytes still
            // fit.
            if (Count == FirmwareImageSize)
                return TFirmwareDecode::TooLarge;
            // "A3" becomes 10 * 16 + 3 = 163. Bytes are stored as they are decoded, so after a
            // failure the image and Count hold a partial result; only Ok makes them usable.
            FirmwareImage[Count++] = static_cast<uint8_t>(High * 16 + Digit);
            High = -1;
        }
    }
    if (High >= 0)
        return TFirmwareDecode::OddLength;
    return BlocksFit(Count) ? TFirmwareDecode::Ok : TFirmwareDecode::BlockPastEnd;
}

QString UpdatePortName(const QString& PortText)
{
#ifdef Q_OS_WIN
    // The device prefix is needed to open COM10 and above: "COM12" becomes "\\.\COM12".
    return QStringLiteral("\\\\.\\") + PortText;
#else
    const QString Mapped = PortNameFromText(PortText);
    return Mapped.isEmpty() ? PortText : Mapped;
#endif
}

std::optional<TUpdateMessage> UpdateResultMessage(TUpdateResult Result)
{
    switch (Result) {
    case TUpdateResult::Updated:
        return TUpdateMessage{QStringLiteral("Прошивка прибора обновлена"), UpdateCaption, TUpdateIcon::None};
    case TUpdateResult::NoFileName:
        return TUpdateMessage{QStringLiteral("Выберите файл"), UpdateCaption, TUpdateIcon::Information};
    case TUpdateResult::BadFile:
        return TUpdateMessage{QStringLiteral("Файл не найден"), QStringLiteral("Ошибка"), TUpdateIcon::None};
    case TUpdateResult::NoLink:
        return TUpdateMessage{QStringLiteral("Нет связи с устройством"), UpdateCaption, TUpdateIcon::Error};
    case TUpdateResult::ChecksumError:
        return TUpdateMessage{QStringLiteral("Ошибка контрольной суммы"), UpdateCaption, TUpdateIcon::Error};
    case TUpdateResult::PortError:
    case TUpdateResult::FileNotOpened:
    case TUpdateResult::Aborted:
        break;
    }
    return std::nullopt;
}

// Both helpers are children of this object, so they still exist while the destructor body runs.
// The port name set here is only a start value; Run sets name and speed anew each time.
TFirmwareUpload::TFirmwareUpload(QObject* Parent)
    : QObject(Parent), cmprtdrvrUpdate(new TCommPortDriver(this)), tmrUpdOff(new QTimer(this))
{
#ifdef Q_OS_WIN
    cmprtdrvrUpdate->PortName = QStringLiteral("\\\\.\\COM1");
#else
    cmprtdrvrUpdate->PortName = QStringLiteral("/dev/ttyS0");
#endif
    cmprtdrvrUpdate->BaudRate = UpdateBaudRate;
    cmprtdrvrUpdate->InBufSize = 256;
    cmprtdrvrUpdate->OutBufSize = 256;
    cmprtdrvrUpdate->PollingDelay = UpdatePollingDelay;
    cmprtdrvrUpdate->OutputTimeout = 200;
    cmprtdrvrUpdate->OnReceiveData = [this](TCommPortDriver* Sender, const uint8_t* DataPtr, uint32_t DataSize) {
        cmprtdrvrUpdateReceiveData(Sender, DataPtr, DataSize);
    };
    tmrUpdOff->setInterval(UpdateReplyTimeout);
    // A coarse timer may fire up to 5 % early: the panel gets its whole 4000 ms.
    tmrUpdOff->setTimerType(Qt::PreciseTimer);
    connect(tmrUpdOff, &QTimer::timeout, this, &TFirmwareUpload::tmrUpdOffTimer);
}

TFirmwareUpload::~TFirmwareUpload()
{
    // A wait still under way returns to a Run that must not touch this object again.
    FAborted = true;
    // FLoop points to a loop on the stack of WaitForReply. Quitting it lets that call return and
    // find the object gone.
    if (FLoop)
        FLoop->quit();
    cmprtdrvrUpdate->Disconnect();
}

void TFirmwareUpload::Do(const std::function<void()>& Event)
{
    if (Event)
        Event();
}

void TFirmwareUpload::Show(TUpdateResult Result)
{
    // Silent for results that have no message, and when no handler is set.
    if (const auto Message = UpdateResultMessage(Result); Message && Events.ShowMessage)
        Events.ShowMessage(*Message);
}

TUpdateResult TFirmwareUpload::Run(const QString& FileName, const QString& PortText)
{
    if (FileName.isEmpty()) {
        Show(TUpdateResult::NoFileName);
        return TUpdateResult::NoFileName;
    }
    FRunning = true;
    FAborted = false;
    const auto End = [this](TUpdateResult Result) {
        FRunning = false;
        return Result;
    };

    // The window's events go on from the connect to the end, so no read or write may start and
    // no model be picked meanwhile: both would use the same port.
    Do(Events.DisableLinkControls);
    cmprtdrvrUpdate->BaudRate = UpdateBaudRate;
    cmprtdrvrUpdate->PortName = UpdatePortName(PortText);
    // The window may close during the connect.
    const QPointer<TFirmwareUpload> Self(this);
    const bool Connected = cmprtdrvrUpdate->Connect();
    if (!Self)
        return TUpdateResult::Aborted;
    if (FAborted) {
        cmprtdrvrUpdate->Disconnect();
        Do(Events.EnableLinkControls);
        return End(TUpdateResult::Aborted);
    }
    if (!Connected) {
        if (TLinkStatusReceiver* Receiver = MainWindowHandle.load())
            Receiver->SendLinkStatus(lsPortError, 0);
        Do(Events.EnableLinkControls);
        return End(TUpdateResult::PortError);
    }

    int32_t Count = 0;
    const TFirmwareDecode Decoded = DecodeFirmwareFile(FileName, Count);
    if (Decoded == TFirmwareDecode::CannotOpen) {
        cmprtdrvrUpdate->Disconnect();
        Do(Events.EnableLinkControls);
        return End(TUpdateResult::FileNotOpened);
    }
    if (Decoded != TFirmwareDecode::Ok) {
        Show(TUpdateResult::BadFile);
        cmprtdrvrUpdate->Disconnect();
        Do(Events.EnableLinkControls);
        return End(TUpdateResult::BadFile);
    }

    if (Events.ShowProgress)
        Events.ShowProgress(true);
    const auto HideProgress = [this] {
        if (Events.ShowProgress)
            Events.ShowProgress(false);
    };
    int32_t Sent = 0;
    int32_t P = 0;
    while (P < Count) {
        const int32_t D = FirmwareImage[P] * 256 + FirmwareImage[P + 1] + 2;
        // The tick may have handed over the first byte of an answer alone.
        if (P > 0)
            cmprtdrvrUpdate->WaitQuiet(UpdateQuietMs, UpdateQuietMaxMs);
        cmprtdrvrUpdate->FlushBuffers(true, true);
        cmprtdrvrUpdate->SendData(FirmwareImage + P, static_cast<uint32_t>(D));
        UpdateReply = UpdateWaiting;
        tmrUpdOff->start();

        if (!WaitForReply())
            return TUpdateResult::Aborted;
        tmrUpdOff->stop();

        if (UpdateReply == UpdateWaiting) {
            cmprtdrvrUpdate->Disconnect();
            HideProgress();
            Do(Events.EnableLinkControls);
            return End(TUpdateResult::Aborted);
        }
        if (UpdateReply == UpdateTimedOut) {
            cmprtdrvrUpdate->Disconnect();
            Show(TUpdateResult::NoLink);
            HideProgress();
            Do(Events.EnableLinkControls);
            return End(TUpdateResult::NoLink);
        }
        if (UpdateReply != UpdateAck) {
            cmprtdrvrUpdate->Disconnect();
            HideProgress();
            Show(TUpdateResult::ChecksumError);
            Do(Events.EnableLinkControls);
            return End(TUpdateResult::ChecksumError);
        }
        if (Events.SetProgress)
            Events.SetProgress(static_cast<int>(static_cast<int64_t>(Sent) * 100 / Count));
        Sent += D;
        P += D;
    }

    Show(TUpdateResult::Updated);
    Do(Events.EnableLinkControls);
    cmprtdrvrUpdate->Disconnect();
    HideProgress();
    return End(TUpdateResult::Updated);
}

bool TFirmwareUpload::WaitForReply()
{
    // If an abort came before the wait began, there is no sleep; UpdateReply is still
    // UpdateWaiting, and Run ends as Aborted.
    if (UpdateReply != UpdateWaiting || FAborted)
        return true;
    // Becomes null when the object is destroyed inside the loop, which is the only way to know
    // whether FLoop may still be written.
    const QPointer<TFirmwareUpload> Self(this);
    QEventLoop Loop;
    FLoop = &Loop;
    // Returns on an answer, the time-out, an abort, or the application quitting;
    // whatever ended it, the wait is over (a second exec would not sleep).
    Loop.exec();
    if (!Self)
        return false;
    FLoop = nullptr;
    return true;
}

void TFirmwareUpload::ReplyChanged()
{
    // Outside a wait FLoop is null, so a late byte changes UpdateReply but wakes nothing.
    if (FLoop && UpdateReply != UpdateWaiting)
        FLoop->quit();
}

void TFirmwareUpload::Abort()
{
    // Without a running upload there is nothing to end. The flag set below stays until the next
    // Run clears it.
    if (!FRunning)
        return;
    FAborted = true;
    if (FLoop)
        FLoop->quit();
}

void TFirmwareUpload::cmprtdrvrUpdateReceiveData(TCommPortDriver*, const uint8_t* DataPtr, uint32_t DataSize)
{
    if (DataSize == 0)
        return;
    // The raw byte is never stored: a received 0 or 1 would otherwise read as UpdateWaiting or
    // UpdateTimedOut. Bytes after the first are ignored.
    UpdateReply = DataPtr[0] == UpdateAck ? UpdateAck : UpdateChecksumError;
    ReplyChanged();
}

void TFirmwareUpload::tmrUpdOffTimer()
{
    UpdateReply = UpdateTimedOut;
    // A QTimer repeats by default, so it is stopped here. The reply is set before ReplyChanged,
    // which wakes the loop only when the value is no longer UpdateWaiting.
    tmrUpdOff->stop();
    ReplyChanged();
}
