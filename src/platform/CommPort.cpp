#include "CommPort.h"

#include "BlockingCall.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>

#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif
#ifdef Q_OS_LINUX
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#endif

namespace {

#ifdef Q_OS_LINUX
constexpr unsigned PtySlaveMajor = 136; // 136..143 (Documentation/admin-guide/devices.txt)
constexpr unsigned PtySlaveMajors = 8;
const dev_t PtyMultiplexer = makedev(5, 2); // /dev/ptmx, also devpts' own ptmx

// The index of a pseudo-terminal's slave device, or -1 for any other device.
long PtyIndex(dev_t Device)
{
    const unsigned Major = major(Device);
    if (Major < PtySlaveMajor || Major >= PtySlaveMajor + PtySlaveMajors)
        return -1;
    return static_cast<long>((Major - PtySlaveMajor) * 256 + minor(Device));
}

// The pty index that the multiplexer descriptor Fd of a process stands for ("tty-index:"
// of its fdinfo), or -1.
long MasterIndex(int ProcDir, const char* Fd)
{
    const std::string Path = std::string("fdinfo/") + Fd;
    const int Info = openat(ProcDir, Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Info < 0)
        return -1;
    char Text[1024];
    const ssize_t N = read(Info, Text, sizeof Text - 1);
    close(Info);
    if (N <= 0)
        return -1;
    Text[N] = '\0';
    const char* Field = std::strstr(Text, "tty-index:");
    if (!Field)
        return -1;
    char* End = nullptr;
    const long Index = std::strtol(Field + std::strlen("tty-index:"), &End, 10);
    return End == Field + std::strlen("tty-index:") ? -1 : Index;
}

// What the descriptor Fd of a process stands for, as the kernel keeps its path: the
// text of its link under /proc. Reading the link never reaches the file system the file
// lies on (a stat would, and a stalled FUSE daemon or a hard NFS mount whose server is
// gone would hold it for good). Empty for a descriptor that has just gone.
std::string LinkText(int FdDir, const char* Fd)
{
    char Text[PATH_MAX];
    const ssize_t N = readlinkat(FdDir, Fd, Text, sizeof Text);
    return N <= 0 || static_cast<size_t>(N) >= sizeof Text ? std::string() : std::string(Text, static_cast<size_t>(N));
}

// The character device a link text names, or 0. Only device nodes under /dev are looked
// at, and never through a symbolic link, so no other file system is ever asked. The text is
// a path in the holder's own mount namespace: one of another namespace (a container, a
// sandbox) is looked up under that process's root. Each text of ours is looked at once per scan.
dev_t DeviceOfLink(const std::string& Text, int ProcDir, bool OwnNamespace, std::unordered_map<std::string, dev_t>& Known)
{
    if (Text.rfind("/dev/", 0) != 0)
        return 0;
    struct stat Node {};
    if (!OwnNamespace)
        return fstatat(ProcDir, ("root" + Text).c_str(), &Node, AT_SYMLINK_NOFOLLOW) == 0 && S_ISCHR(Node.st_mode)
                   ? Node.st_rdev
                   : 0;
    const auto It = Known.find(Text);
    if (It != Known.end())
        return It->second;
    const dev_t Device = fstatat(AT_FDCWD, Text.c_str(), &Node, AT_SYMLINK_NOFOLLOW) == 0 && S_ISCHR(Node.st_mode)
                             ? Node.st_rdev
                             : 0;
    Known.emplace(Text, Device);
    return Device;
}

// Another process has Device open: a terminal program or a modem prober that takes
// neither the lock file nor exclusive mode would share the line unnoticed. Processes
// that cannot be inspected are skipped, and so is this one (its own opens meet the
// lock file). The process that holds a pseudo-terminal's master owns that terminal,
// whatever copies of the slave it holds: it is the far end of the line, not a holder.
bool HeldByAnotherProcess(const QString& Device)
{
    const QByteArray Name = QFile::encodeName(Device);
    struct stat Dev {};
    if (stat(Name.constData(), &Dev) != 0 || !S_ISCHR(Dev.st_mode))
        return false;
    // The path a holder's link shows when it opened this very node, or one of its names.
    char Real[PATH_MAX];
    const std::string Path = realpath(Name.constData(), Real) ? std::string(Real) : std::string();
    const long Pty = PtyIndex(Dev.st_rdev);
    DIR* Proc = opendir("/proc");
    if (!Proc)
        return false;
    const std::string Self = std::to_string(getpid());
    const std::string OwnMounts = LinkText(AT_FDCWD, "/proc/self/ns/mnt");
    std::unordered_map<std::string, dev_t> Known;
    bool Held = false;
    while (!Held) {
        const dirent* P = readdir(Proc);
        if (!P)
            break;
        if (P->d_name[0] < '1' || P->d_name[0] > '9' || Self == P->d_name)
            continue;
        const int ProcDir = openat(dirfd(Proc), P->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (ProcDir < 0)
            continue;
        const int FdDir = openat(ProcDir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* Fds = FdDir < 0 ? nullptr : fdopendir(FdDir);
        if (!Fds) {
            if (FdDir >= 0)
                close(FdDir);
            close(ProcDir);
            continue;
        }
        bool Holds = false, OwnsPty = false;
        const bool OwnNamespace = !OwnMounts.empty() && LinkText(ProcDir, "ns/mnt") == OwnMounts;
        while (const dirent* F = readdir(Fds)) {
            if (F->d_name[0] == '.')
                continue;
            const std::string Text = LinkText(dirfd(Fds), F->d_name);
            // Our path names the port only in our own namespace.
            if (OwnNamespace && !Path.empty() && Text == Path) {
                Holds = true;
                continue;
            }
            const dev_t Open = DeviceOfLink(Text, ProcDir, OwnNamespace, Known);
            if (Open == 0)
                continue;
            if (Open == Dev.st_rdev)
                Holds = true;
            else if (Pty >= 0 && Open == PtyMultiplexer && MasterIndex(ProcDir, F->d_name) == Pty)
                OwnsPty = true;
        }
        closedir(Fds);
        close(ProcDir);
        Held = Holds && !OwnsPty;
    }
    closedir(Proc);
    return Held;
}
#endif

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
    bool Held = false;
#ifdef Q_OS_LINUX
    // The lock file and exclusive mode keep out only programs that honour them. The
    // look at every process's descriptors takes a while on a busy machine: the thread
    // that asks for the port waits for it, not the owner's (the window's).
    Held = HeldByAnotherProcess(*Name);
#endif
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
