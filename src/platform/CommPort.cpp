#include "CommPort.h"

#include "BlockingCall.h"
#include "PortHolders.h"

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

// How often a wait for the look at other holders asks whether it is over, ms.
constexpr int HolderLookTickMs = 5;

} // namespace

TCommPortDriver::TCommPortDriver(QObject* Parent)
    : QObject(Parent), FPort(new QSerialPort(this)), FPollTimer(new QTimer(this)), FCaller(new TBlockingCaller(this))
{
    // A coarse timer may fire 5 % early (475 ms for 500), and a reply paused inside a
    // frame would then be judged on less time than the ticks promise.
    FPollTimer->setTimerType(Qt::PreciseTimer);
    connect(FPollTimer, &QTimer::timeout, this, &TCommPortDriver::Poll);
    connect(FPort, &QSerialPort::errorOccurred, this, &TCommPortDriver::PortError);
    // The port reads as bytes come in, between the ticks as well.
    connect(FPort, &QIODevice::readyRead, this, [this] { FLastArrival.start(); });
}

TCommPortDriver::~TCommPortDriver() { DoDisconnect(); }

bool TCommPortDriver::Connect()
{
    // The name as the owner thread holds it; none when the port is open already.
    const std::optional<QString> Name = FCaller->Call([this]() -> std::optional<QString> {
        if (FPort->isOpen())
            return std::nullopt;
        return PortName;
    });
    if (!Name)
        return true;
    // The lock file and exclusive mode keep out only programs that honour them. The
    // look at every process's descriptors takes a while on a busy machine: the thread
    // that asks for the port waits for it, and the owner's (the window's) keeps its
    // events going meanwhile.
    TPortHolderLook Look(*Name);
    if (QThread::currentThread() == thread()) {
        const QPointer<TCommPortDriver> Self(this);
        QEventLoop Loop;
        QTimer Tick;
        Tick.setTimerType(Qt::PreciseTimer);
        connect(&Tick, &QTimer::timeout, &Loop, [&Look, &Loop] {
            if (Look.Ended())
                Loop.quit();
        });
        Tick.start(HolderLookTickMs);
        Loop.exec();
        // Gone meanwhile (its owner destroyed): nothing of it is touched again.
        if (!Self)
            return false;
    }
    // Also what is left of a loop that the application's quitting ended.
    while (!Look.Ended())
        Look.Wait(std::chrono::milliseconds(HolderLookTickMs));
    const bool Held = Look.Held();
    return FCaller->Call([this, &Name, Held] { return DoConnect(*Name, Held); });
}
void TCommPortDriver::Disconnect() { FCaller->Call([this] { DoDisconnect(); }); }
bool TCommPortDriver::Connected() const { return FPort->isOpen(); }

void TCommPortDriver::FlushBuffers(bool InBuf, bool OutBuf)
{
    FCaller->Call([this, InBuf, OutBuf] { DoFlush(InBuf, OutBuf); });
}

uint32_t TCommPortDriver::SendData(const uint8_t* DataPtr, uint32_t Count)
{
    return FCaller->Call([this, DataPtr, Count] { return DoSend(DataPtr, Count); });
}

bool TCommPortDriver::DoConnect(const QString& Name, bool Held)
{
    if (FPort->isOpen())
        return true;
    ++FSession;
    FPending.clear();
    if (Held)
        return false;
    FPort->setPortName(Name);
    FPort->setReadBufferSize(InBufSize);
    if (!FPort->open(QIODevice::ReadWrite))
        return false;
    const bool SetUp = FPort->setBaudRate(static_cast<qint32>(BaudRate)) && FPort->setDataBits(QSerialPort::Data8)
                       && FPort->setParity(QSerialPort::NoParity) && FPort->setStopBits(QSerialPort::OneStop)
                       && FPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!SetUp) {
        FPort->close();
        return false;
    }
    // A pseudo-terminal has no modem lines and refuses these; the port still works.
    FPort->setDataTerminalReady(false);
    FPort->setRequestToSend(false);
    FPort->clearError();
    FPollTimer->start(static_cast<int>(PollingDelay));
    return true;
}

void TCommPortDriver::DoDisconnect()
{
    ++FSession;
    FPending.clear();
    FPollTimer->stop();
    if (FPort->isOpen())
        FPort->close();
}

void TCommPortDriver::DoFlush(bool InBuf, bool OutBuf)
{
    if (InBuf)
        FPending.clear();
    if (!FPort->isOpen())
        return;
    if (InBuf) {
        // Take in what the system holds so that clear() drops it as well.
        FPort->waitForReadyRead(0);
        FPort->clear(QSerialPort::Input);
        FPort->readAll();
    }
    if (OutBuf)
        FPort->clear(QSerialPort::Output);
}

uint32_t TCommPortDriver::DoSend(const uint8_t* DataPtr, uint32_t Count)
{
    if (!FPort->isOpen() || Count == 0)
        return 0;
    if (FPort->write(reinterpret_cast<const char*>(DataPtr), Count) < 0)
        return 0;
    // The system takes the bytes as its output queue has room; give up when none
    // could be written for OutputTimeout ms.
    while (FPort->bytesToWrite() > 0) {
        const qint64 Before = FPort->bytesToWrite();
        if (!FPort->waitForBytesWritten(static_cast<int>(OutputTimeout)) && FPort->bytesToWrite() >= Before) {
            FPort->clear(QSerialPort::Output);
            return Count - static_cast<uint32_t>(std::min<qint64>(Before, Count));
        }
    }
    return Count;
}

void TCommPortDriver::WaitQuiet(uint32_t QuietMs, uint32_t MaxMs)
{
    FCaller->Call([this, QuietMs, MaxMs] { DoWaitQuiet(QuietMs, MaxMs); });
}

void TCommPortDriver::DoWaitQuiet(uint32_t QuietMs, uint32_t MaxMs)
{
    QElapsedTimer Clock;
    Clock.start();
    while (FPort->isOpen()) {
        const qint64 Quiet = FLastArrival.isValid() ? FLastArrival.elapsed() : QuietMs;
        const qint64 Left = static_cast<qint64>(MaxMs) - Clock.elapsed();
        if (Quiet >= QuietMs || Left <= 0)
            return;
        // Reads what comes, which restarts the quiet time.
        const int Wait = static_cast<int>(std::min<qint64>(static_cast<qint64>(QuietMs) - Quiet, Left));
        QElapsedTimer Waited;
        Waited.start();
        if (!FPort->waitForReadyRead(Wait) && Waited.elapsed() < Wait)
            return; // not a time-out: the line failed, and the send will tell
    }
}

void TCommPortDriver::Poll()
{
    QByteArray Data;
    if (FPort->isOpen()) {
        FPort->waitForReadyRead(0);
        Data = FPort->readAll();
    } else {
        Data.swap(FPending);
    }
    if (!Data.isEmpty() && OnReceiveData)
        OnReceiveData(this, reinterpret_cast<const uint8_t*>(Data.constData()), static_cast<uint32_t>(Data.size()));
}

bool TCommPortDriver::LineHungUp() const
{
#ifdef Q_OS_UNIX
    pollfd Fd{static_cast<int>(FPort->handle()), POLLIN, 0};
    return Fd.fd >= 0 && ::poll(&Fd, 1, 0) > 0 && (Fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

void TCommPortDriver::PortError(QSerialPort::SerialPortError Error)
{
    // The device is gone: a USB adapter pulled out fails its reads (a resource error),
    // a terminal whose far side has closed reads as ended (a read error on a hung-up
    // line). Its read notifier would fire without end and spin this thread. Close it
    // once the port's own handling has returned; what it read before stays for the tick.
    if (!FPort->isOpen())
        return;
    if (Error != QSerialPort::ResourceError && !(Error == QSerialPort::ReadError && LineHungUp()))
        return;
    const uint64_t Session = FSession;
    QMetaObject::invokeMethod(this, [this, Session] {
        if (Session != FSession || !FPort->isOpen())
            return;
        FPending = FPort->readAll();
        FPort->close();
    }, Qt::QueuedConnection);
}

QString PortNameFromText(const QString& Text)
{
#ifdef Q_OS_WIN
    if (Text.startsWith(QLatin1String("COM")))
        return QStringLiteral("\\\\.\\") + Text;
    return {};
#else
    static const QRegularExpression ComN(QStringLiteral("^COM([1-9][0-9]*)$"));
    const auto M = ComN.match(Text);
    if (M.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(M.captured(1).toInt() - 1);
    if (Text.startsWith(QLatin1String("/dev/")) && Text.size() > 5)
        return Text;
    if (Text.startsWith(QLatin1String("tty")) && Text.size() > 3 && !Text.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + Text;
    return {};
#endif
}
