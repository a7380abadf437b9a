// The serial port's own costs: the time a connect takes on a quiet machine and on a busy
// one (3000 more processes holding 64 descriptors each), asked for from a worker thread
// as a read or write does, with the longest pause of the main thread's event loop meanwhile,
// and on the busy machine asked for by the upload on the window's thread, with the longest
// pause of that thread's event loop during it; then a firmware upload against the simulator's loader paced at 115200 baud, its wall time
// next to the wire time of its bytes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CommPort.h"
#include "FirmwareUpload.h"
#include "PanelSim.h"

namespace {

constexpr int Connects = 15;
constexpr int UploadConnects = 5;
constexpr int BusyProcesses = 3000;
constexpr int DescriptorsEach = 64;
constexpr double FirmwareBound = 1.2; // times the wire time

struct TConnectTimes {
    double MedianMs = 0, MaxMs = 0, MainStallMs = 0;
    bool AllOpened = true;
};

// Connects and disconnects Port from a thread of its own, as the worker does, while the
// main thread's event loop ticks every millisecond and notes its longest pause.
TConnectTimes TimeConnects(TCommPortDriver& Port)
{
    TConnectTimes R;
    std::vector<double> Ms;
    std::atomic<bool> Done{false};
    bool Opened = true;
    std::thread Worker([&] {
        for (int i = 0; i < Connects; ++i) {
            QElapsedTimer T;
            T.start();
            Opened = Port.Connect() && Opened;
            Ms.push_back(static_cast<double>(T.nsecsElapsed()) / 1e6);
            Port.Disconnect();
        }
        Done = true;
    });
    QEventLoop Loop;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer Since;
    Since.start();
    QObject::connect(&Tick, &QTimer::timeout, &Loop, [&] {
        R.MainStallMs = std::max(R.MainStallMs, static_cast<double>(Since.nsecsElapsed()) / 1e6);
        Since.restart();
        if (Done)
            Loop.quit();
    });
    Tick.start(1);
    Loop.exec();
    Worker.join();
    std::sort(Ms.begin(), Ms.end());
    R.MedianMs = Ms[Ms.size() / 2];
    R.MaxMs = Ms.back();
    R.AllOpened = Opened;
    return R;
}

// Uploads of an empty image from the window's thread, as the firmware page starts one: the
// upload's connect, while a tick of that thread's event loop every millisecond notes its
// longest pause.
TConnectTimes TimeUploadConnects(const QString& PortText, const QString& EmptyImage)
{
    TConnectTimes R;
    std::vector<double> Ms;
    TFirmwareUpload Up;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer Since;
    Since.start();
    const auto Pause = [&] {
        R.MainStallMs = std::max(R.MainStallMs, static_cast<double>(Since.nsecsElapsed()) / 1e6);
        Since.restart();
    };
    QObject::connect(&Tick, &QTimer::timeout, Pause);
    Tick.start(1);
    for (int i = 0; i < UploadConnects; ++i) {
        QElapsedTimer T;
        T.start();
        Since.restart();
        R.AllOpened = Up.Run(EmptyImage, PortText) == TUpdateResult::Updated && R.AllOpened;
        Pause();
        Ms.push_back(static_cast<double>(T.nsecsElapsed()) / 1e6);
    }
    std::sort(Ms.begin(), Ms.end());
    R.MedianMs = Ms[Ms.size() / 2];
    R.MaxMs = Ms.back();
    return R;
}

// Processes that only hold descriptors: each inherits DescriptorsEach of them (files,
// pipes, /dev/null) and sleeps.
class TBusyMachine {
public:
    TBusyMachine()
    {
        std::vector<int> Held;
        const std::string File = QDir::tempPath().toStdString() + "/port-bench-XXXXXX";
        std::string Name = File;
        const int Regular = mkstemp(Name.data());
        if (Regular >= 0) {
            unlink(Name.c_str());
            Held.push_back(Regular);
        }
        while (static_cast<int>(Held.size()) < DescriptorsEach - 3) {
            int Pipe[2];
            if (Held.size() % 3 == 0 && pipe(Pipe) == 0) {
                Held.push_back(Pipe[0]);
                Held.push_back(Pipe[1]);
            } else {
                Held.push_back(open(Held.size() % 2 ? "/dev/null" : "/dev/zero", O_RDONLY));
            }
        }
        char Sleep[] = "sleep", Long[] = "3600";
        char* Argv[] = {Sleep, Long, nullptr};
        for (int i = 0; i < BusyProcesses; ++i) {
            pid_t Pid = -1;
            if (posix_spawnp(&Pid, "sleep", nullptr, nullptr, Argv, environ) == 0)
                FPids.push_back(Pid);
        }
        for (int Fd : Held)
            close(Fd);
    }
    ~TBusyMachine()
    {
        for (pid_t Pid : FPids)
            kill(Pid, SIGTERM);
        for (pid_t Pid : FPids)
            waitpid(Pid, nullptr, 0);
    }
    size_t Count() const { return FPids.size(); }

private:
    std::vector<pid_t> FPids;
};

panelsim::TBytes Blocks(int Count, size_t Length)
{
    panelsim::TBytes All;
    for (int b = 0; b < Count; ++b) {
        All.push_back(static_cast<uint8_t>(Length >> 8));
        All.push_back(static_cast<uint8_t>(Length & 0xFF));
        for (size_t i = 0; i < Length; ++i)
            All.push_back(static_cast<uint8_t>(b * 31 + i * 7));
    }
    return All;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);

    // ---- Connect, quiet and busy ----
    panelsim::TPanelSim Sim(1);
    TCommPortDriver Port;
    Port.PortName = QString::fromStdString(Sim.SlavePath());
    std::printf("%-28s %10s %10s %16s %7s\n", "connect from a worker", "median ms", "max ms", "main stall ms", "opened");
    const auto Show = [](const char* What, const TConnectTimes& T) {
        std::printf("%-28s %10.2f %10.2f %16.2f %7s\n", What, T.MedianMs, T.MaxMs, T.MainStallMs,
                    T.AllOpened ? "yes" : "NO");
    };
    const TConnectTimes Quiet = TimeConnects(Port);
    Show("quiet machine", Quiet);
    QTemporaryDir Dir;
    const QString Empty = Dir.filePath(QStringLiteral("empty.enc"));
    {
        QFile F(Empty);
        if (!F.open(QIODevice::WriteOnly))
            return 2;
    }
    TConnectTimes Busy, BusyUpload;
    size_t Extra = 0;
    {
        TBusyMachine Machine;
        Extra = Machine.Count();
        Busy = TimeConnects(Port);
        BusyUpload = TimeUploadConnects(Port.PortName, Empty);
    }
    char BusyName[64];
    std::snprintf(BusyName, sizeof BusyName, "busy (+%zu x %d descriptors)", Extra, DescriptorsEach);
    Show(BusyName, Busy);
    std::printf("\n%-28s %10s %10s %16s %7s\n", "upload's connect", "median ms", "max ms", "window pause ms",
                "opened");
    Show("busy, on the window's thread", BusyUpload);

    // ---- Firmware upload ----
    // A whole image of 1000-byte blocks, each answered 11 22 33 a byte time apart.
    constexpr int BlockCount = 39;
    const panelsim::TBytes Image = Blocks(BlockCount, 1000);
    const QString File = Dir.filePath(QStringLiteral("fw.enc"));
    {
        QFile F(File);
        if (!F.open(QIODevice::WriteOnly))
            return 2;
        static const char Digits[] = "0123456789ABCDEF";
        std::string Hex;
        for (uint8_t B : Image) {
            Hex.push_back(Digits[B >> 4]);
            Hex.push_back(Digits[B & 0x0F]);
        }
        F.write(Hex.data(), static_cast<qint64>(Hex.size()));
    }
    panelsim::TPanelSim Loader(1);
    Loader.SetPacing(UpdateBaudRate);
    const panelsim::TBytes Answer = {0x11, 0x22, 0x33};
    Loader.SetLoaderMode(true, std::vector<panelsim::TBytes>(BlockCount, Answer));
    TFirmwareUpload Up;
    QElapsedTimer Wall;
    Wall.start();
    const TUpdateResult R = Up.Run(File, QString::fromStdString(Loader.SlavePath()));
    const double WallMs = static_cast<double>(Wall.nsecsElapsed()) / 1e6;
    const double WireMs =
        static_cast<double>(Image.size() + Loader.BytesSent()) * 10.0 * 1000.0 / static_cast<double>(UpdateBaudRate);
    const bool Updated = R == TUpdateResult::Updated && Loader.LoaderBlocks().size() == BlockCount;
    const double Ratio = WallMs / WireMs;
    std::printf("\n%-28s %10s %10s %8s %8s\n", "firmware upload", "wall ms", "wire ms", "ratio", "updated");
    std::printf("%-28s %10.0f %10.1f %8.3f %8s\n", "39 blocks of 1000 bytes", WallMs, WireMs, Ratio,
                Updated ? "yes" : "NO");
    std::printf("wall time %s %.1f x the wire time\n", Ratio <= FirmwareBound ? "within" : "NOT within", FirmwareBound);
    return Updated && Ratio <= FirmwareBound && Quiet.AllOpened && Busy.AllOpened && BusyUpload.AllOpened ? 0 : 1;
}
