// The serial port itself: opening, refusing, the port-name rule, back-to-back transfers.
#include <QSerialPort>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "LinkFixture.h"

namespace {

TEST_F(LinkTest, PortThatDoesNotExistGivesOnlyPortError)
{
    Module->ApplyPortName(QStringLiteral("/dev/quillmar-no-such-port"));
    EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
    EXPECT_EQ(Run(1), std::vector<int32_t>{lsPortError});
}

TEST_F(LinkTest, PortHeldByAnotherProgramGivesOnlyPortError)
{
    auto& P = Panel(devPPKN);
    QSerialPort Holder(QString::fromStdString(P.SlavePath()));
    ASSERT_TRUE(Holder.open(QIODevice::ReadWrite));
    EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
    EXPECT_TRUE(P.Requests().empty());
    Holder.close();
    EXPECT_EQ(Run(0).back(), lsReadDone) << "free again once the other program lets go";
}

// CPU time of the whole process, ms.
double ProcessCpuMs()
{
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_nsec) / 1e6;
}

TEST_F(LinkTest, PortThatGoesAwayMidReplyEndsAsABadReplyWithoutSpinning)
{
    for (uint8_t Mode : {0, 1}) {
        SCOPED_TRACE(Mode);
        HoldModel(devPPKN, false);
        panelsim::TFault Unplugged;
        // The first piece is handed over at a tick; the line goes during the wait for the rest.
        Unplugged.Parts = 2;
        Unplugged.Gap = std::chrono::milliseconds(600);
        Unplugged.HangUp = true;
        Panel(devPPKN).SetFault(blkConfig, Unplugged);
        QElapsedTimer Wall;
        Wall.start();
        const double Cpu0 = ProcessCpuMs();
        EXPECT_EQ(Run(Mode), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsNoLink}));
        const double Cpu = ProcessCpuMs() - Cpu0;
        const auto Ms = static_cast<double>(Wall.elapsed());
        // The worker sleeps through its wait and the main thread only ticks.
        EXPECT_LT(Cpu, 0.25 * Ms) << Cpu << " ms of CPU in " << Ms << " ms";
        EXPECT_GT(RxCount.load(), 0) << "the piece before the loss is handed over";
    }
}

// A child process, started by posix_spawn: its child runs no code of ours before exec.
// (QProcess starts children that share this process's memory until exec, and what they
// run meanwhile ThreadSanitizer books to the thread that started them; that thread then
// seems to take no lock, and every later hand-over reads as a data race.)
class TChild {
public:
    // Standard input is Device opened for reading and writing, when given; standard
    // output comes to ReadLine.
    explicit TChild(std::vector<std::string> Args, const std::string& Device = {})
    {
        int Out[2] = {-1, -1};
        if (pipe2(Out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        if (!Device.empty())
            posix_spawn_file_actions_addopen(&Actions, 0, Device.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        std::vector<char*> Argv;
        for (std::string& A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        if (posix_spawnp(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        close(Out[1]);
        FOut = Out[0];
    }
    ~TChild()
    {
        Stop();
        if (FOut >= 0)
            close(FOut);
    }
    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    // Ends the child and waits for it.
    void Stop()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    // The next line of its output, without the line break; empty after TimeoutMs.
    std::string ReadLine(int TimeoutMs)
    {
        std::string Line;
        QElapsedTimer Clock;
        Clock.start();
        for (;;) {
            pollfd Fd{FOut, POLLIN, 0};
            const int Left = TimeoutMs - static_cast<int>(Clock.elapsed());
            char C = 0;
            if (Left <= 0 || poll(&Fd, 1, Left) <= 0 || read(FOut, &C, 1) != 1)
                return {};
            if (C == '\n')
                return Line;
            Line += C;
        }
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
};

// Another program with the device open and no lock file or exclusive mode of its own (a
// terminal program, a modem prober): here a child whose standard input is the device.
TEST_F(LinkTest, PortThatAnotherProcessHoldsOpenGivesOnlyPortError)
{
    auto& P = Panel(devPPKN);
    HoldModel(devPPKN, false);
    TChild Holder({"sleep", "600"}, P.SlavePath());
    ASSERT_TRUE(Holder.Started());
    EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
    EXPECT_EQ(Run(1), std::vector<int32_t>{lsPortError});
    EXPECT_TRUE(P.Requests().empty()) << "nothing reaches the panel";
    Holder.Stop();
    EXPECT_EQ(Run(0).back(), lsReadDone) << "free again once the other program lets go";
}

// The panel simulator as a program of its own holds the master and a copy of the slave:
// it is the far end of the line, not another holder.
TEST_F(LinkTest, PanelInAnotherProcessIsNoOtherHolder)
{
    TChild Sim({PANEL_SIM_PROGRAM, "--model", "5"});
    ASSERT_TRUE(Sim.Started());
    const std::string Slave = Sim.ReadLine(10000);
    ASSERT_FALSE(Slave.empty());
    Module->ApplyPortName(QString::fromStdString(Slave));
    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
    EXPECT_EQ(CurrentDevice->DevType, devPPK5);
    EXPECT_EQ(Run(1), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsWriteDone}));
    TChild Holder({"sleep", "600"}, Slave);
    ASSERT_TRUE(Holder.Started());
    EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError}) << "a third process still counts";
}

// Kills Victim if it is still running after Ms, so that a wait on it cannot last.
class TWatchdog {
public:
    TWatchdog(pid_t Victim, int Ms)
        : FThread([this, Victim, Ms] {
              std::unique_lock Guard(FLock);
              if (!FStop.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return FStopped; })) {
                  FFired = true;
                  kill(Victim, SIGKILL);
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard Guard(FLock);
            FStopped = true;
        }
        FStop.notify_all();
        FThread.join();
    }
    bool Fired()
    {
        std::lock_guard Guard(FLock);
        return FFired;
    }

private:
    std::mutex FLock;
    std::condition_variable FStop;
    bool FStopped = false;
    bool FFired = false;
    std::thread FThread;
};

// A process with a descriptor on a file system whose daemon never answers: a stat of it
// would wait until that process is ended. The look for other holders of the port must
// not, neither beside a free port nor when that process holds the port as well.
TEST_F(LinkTest, AFileSystemThatDoesNotAnswerNeverHoldsUpTheConnect)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a FUSE mount needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/fuse to mount a file system that does not answer";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    for (bool Holds : {false, true}) {
        SCOPED_TRACE(Holds ? "that process holds the port" : "the port is free");
        auto& P = Panel(devPPKN);
        HoldModel(devPPKN, false);
        TChild Stalled({STALLED_FUSE_PROGRAM, Dir.path().toStdString()}, Holds ? P.SlavePath() : std::string());
        ASSERT_TRUE(Stalled.Started());
        const std::string Ready = Stalled.ReadLine(20000);
        if (Ready != "stalled")
            GTEST_SKIP() << "no file system that does not answer: " << (Ready.empty() ? "no word from it" : Ready);
        std::vector<int32_t> Codes;
        bool Fired = false;
        {
            // Far beyond any connect; what ends the wait of a connect that waits on it.
            TWatchdog Dog(Stalled.Pid(), 30000);
            Codes = Run(0, 60000);
            Fired = Dog.Fired();
        }
        EXPECT_FALSE(Fired) << "the connect waited until the process on the stalled file system was ended";
        if (Holds)
            EXPECT_EQ(Codes, std::vector<int32_t>{lsPortError});
        else
            EXPECT_EQ(Codes, (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
    }
}

// A holder in a mount namespace of its own, as in a container with a device mapped into it:
// its /dev is its own, and Target is open there under NameThere.
std::vector<std::string> HolderInItsOwnNamespace(const std::string& NameThere, const std::string& Target)
{
    const std::string Spare = "/tmp/quillmar-hold-" + std::to_string(getpid());
    const std::string Script = "set -e; touch " + Spare + "; mount --bind " + Target + " " + Spare +
                               "; mount -t tmpfs none /dev; mkdir -p /dev/pts; touch " + NameThere +
                               "; mount --bind " + Spare + " " + NameThere + "; umount " + Spare + "; rm -f " +
                               Spare + "; exec 3<>" + NameThere + "; echo ready; exec sleep 600";
    return {"unshare", "-m", "--propagation", "private", "sh", "-c", Script};
}

// Its link texts are paths of its namespace: the port held there under another name is
// held, and another device there under the port's name is not the port.
TEST_F(LinkTest, AHolderInAnotherMountNamespaceIsJudgedByItsOwnDevices)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a mount namespace of its own needs root";
    auto& P = Panel(devPPKN);
    HoldModel(devPPKN, false);
    const struct {
        const char* Name;
        std::string NameThere, Target;
        bool Held;
    } Cases[] = {
        {"the port under another name", "/dev/ttyUSB9", P.SlavePath(), true},
        {"another device under the port's name", P.SlavePath(), "/dev/null", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TChild Holder(HolderInItsOwnNamespace(C.NameThere, C.Target));
        ASSERT_TRUE(Holder.Started());
        const std::string Ready = Holder.ReadLine(10000);
        if (Ready != "ready")
            GTEST_SKIP() << "no mount namespace of its own could be made here";
        P.ClearRequests();
        if (C.Held) {
            EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
            EXPECT_TRUE(P.Requests().empty()) << "nothing reaches the panel";
        } else {
            EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
        }
    }
}

// From here on this test process has a mount namespace of its own, a private copy of the
// machine's: what a test mounts is seen by it and its children only, and goes with them.
bool OwnMountNamespace()
{
    static const bool Own = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return Own;
}

// A FUSE mount under /dev whose daemon has stopped, with a descriptor on it held by another
// process (any user may mount one under /dev/shm): the free port opens as if it were not there.
TEST_F(LinkTest, AStalledMountUnderDevNeverHoldsUpTheConnect)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a FUSE mount needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/fuse to mount a file system that does not answer";
    if (!OwnMountNamespace())
        GTEST_SKIP() << "no mount namespace of its own for this test";
    for (bool Here : {false, true}) {
        SCOPED_TRACE(Here ? "mounted where we are" : "mounted in a namespace of its own");
        QTemporaryDir Dir(QStringLiteral("/dev/shm/quillmar-fuse-XXXXXX"));
        ASSERT_TRUE(Dir.isValid());
        const std::string Mount = Dir.path().toStdString();
        Panel(devPPKN);
        HoldModel(devPPKN, false);
        std::vector<std::string> Args = {STALLED_FUSE_PROGRAM};
        if (Here)
            Args.push_back("--here");
        Args.push_back(Mount);
        {
            TChild Stalled(Args);
            ASSERT_TRUE(Stalled.Started());
            const std::string Ready = Stalled.ReadLine(20000);
            if (Ready != "stalled")
                GTEST_SKIP() << "no file system that does not answer: " << (Ready.empty() ? "no word from it" : Ready);
            std::vector<int32_t> Codes;
            bool Fired = false;
            {
                TWatchdog Dog(Stalled.Pid(), 30000);
                Codes = Run(0, 60000);
                Fired = Dog.Fired();
            }
            EXPECT_FALSE(Fired) << "the connect waited until the process on the stalled file system was ended";
            EXPECT_EQ(Codes, (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
            const TStatus* Open = Find(lsPortOpen);
            ASSERT_NE(Open, nullptr);
            EXPECT_LT(Open->AtMs, 1000) << "the port opened only after the look had waited";
        }
        if (Here)
            umount2(Mount.c_str(), MNT_DETACH);
    }
}

// A container's terminal of the same number as the port: its devpts instance is its own, so
// its pts N is not ours. Ours held by another process still is.
TEST_F(LinkTest, ATerminalOfAnotherDevptsInstanceIsNotThePort)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a devpts instance of its own needs root";
    auto& P = Panel(devPPKN);
    HoldModel(devPPKN, false);
    const std::string Slave = P.SlavePath();
    ASSERT_EQ(Slave.rfind("/dev/pts/", 0), 0u) << Slave;
    {
        TChild Container({PORT_HOLDER_PROGRAM, "devpts", Slave.substr(9)});
        ASSERT_TRUE(Container.Started());
        const std::string Ready = Container.ReadLine(10000);
        if (Ready != "ready")
            GTEST_SKIP() << "no devpts instance of its own: " << (Ready.empty() ? "no word from it" : Ready);
        EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
        TChild Holder({"sleep", "600"}, Slave);
        ASSERT_TRUE(Holder.Started());
        EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
    }
}

// The port held by a process that reached it through another path or root, or whose main
// thread has ended while another thread holds it.
TEST_F(LinkTest, HoldersThroughOtherPathsRootsAndThreadsAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "bind mounts and a root of its own need root";
    if (!OwnMountNamespace())
        GTEST_SKIP() << "no mount namespace of its own for this test";
    auto& P = Panel(devPPKN);
    HoldModel(devPPKN, false);
    const std::string Slave = P.SlavePath();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::string FileBind = Dir.filePath(QStringLiteral("port")).toStdString();
    const std::string DevBind = Dir.filePath(QStringLiteral("dev")).toStdString();
    ASSERT_EQ(close(open(FileBind.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    ASSERT_EQ(mkdir(DevBind.c_str(), 0700), 0);
    ASSERT_EQ(mount(Slave.c_str(), FileBind.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("/dev", DevBind.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0) << std::strerror(errno);
    struct TUnmount {
        std::vector<std::string> Points;
        ~TUnmount()
        {
            for (const std::string& M : Points)
                umount2(M.c_str(), MNT_DETACH);
        }
    } Unmount{{FileBind, DevBind}};
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Device; // opened as its standard input
        bool SaysReady;
    } Cases[] = {
        {"a file bind mount of the port", {"sleep", "600"}, FileBind, false},
        {"/dev bound again elsewhere", {"sleep", "600"}, DevBind + Slave.substr(4), false},
        {"a root of its own in a namespace of its own", {PORT_HOLDER_PROGRAM, "chroot", Slave}, {}, true},
        {"its main thread ended", {PORT_HOLDER_PROGRAM, "thread", Slave}, {}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TChild Holder(C.Args, C.Device);
        ASSERT_TRUE(Holder.Started());
        if (C.SaysReady) {
            const std::string Ready = Holder.ReadLine(10000);
            ASSERT_EQ(Ready, "ready");
        }
        P.ClearRequests();
        EXPECT_EQ(Run(0), std::vector<int32_t>{lsPortError});
        EXPECT_TRUE(P.Requests().empty()) << "nothing reaches the panel";
    }
    EXPECT_EQ(Run(0).back(), lsReadDone) << "free again once the holders have gone";
}

TEST_F(LinkTest, NextTransferStartedFromTheFinalStatusFindsThePortFree)
{
    auto& P = Panel(devPPK5);
    int Started = 0;
    OnStatus = [&](int32_t Code, int32_t) {
        // As the window does: controls back on the final status, and the user clicks at once.
        if (IsFinalLinkStatus(Code) && Started++ < 2)
            Start(Started == 1 ? 1 : 0);
    };
    Statuses.clear();
    Clock.start();
    Start(0);
    ASSERT_TRUE(RunUntil([&] {
        size_t Finals = 0;
        for (const TStatus& S : Statuses)
            Finals += IsFinalLinkStatus(S.Code);
        return Finals == 3 && !TransferRunning();
    }, 30000));
    std::vector<int32_t> Codes;
    for (const TStatus& S : Statuses)
        Codes.push_back(S.Code);
    EXPECT_EQ(Codes, (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone,
                                           lsPortOpen, lsReplyReceived, lsReplyReceived, lsWriteDone,
                                           lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
    EXPECT_EQ(P.Requests().size(), 3u);
    OnStatus = nullptr;
}

TEST_F(LinkTest, SixteenTransfersBackToBackEachStartedFromTheLastFinalStatus)
{
    auto& P = Panel(devPPKN);
    constexpr int Transfers = 16;
    int Started = 1;
    OnStatus = [&](int32_t Code, int32_t) {
        if (IsFinalLinkStatus(Code) && Started < Transfers) {
            ++Started;
            Start(Started % 2 == 0 ? 1 : 0);
        }
    };
    HoldModel(devPPKN, false);
    Statuses.clear();
    Clock.start();
    Start(0);
    std::vector<int32_t> Finals;
    ASSERT_TRUE(RunUntil([&] {
        Finals.clear();
        for (const TStatus& S : Statuses)
            if (IsFinalLinkStatus(S.Code))
                Finals.push_back(S.Code);
        return Finals.size() == Transfers && !TransferRunning();
    }, 60000)) << Finals.size() << " transfers ended";
    OnStatus = nullptr;
    for (int i = 0; i < Transfers; ++i)
        EXPECT_EQ(Finals[static_cast<size_t>(i)], i % 2 == 0 ? lsReadDone : lsWriteDone) << "transfer " << i + 1;
    EXPECT_EQ(Statuses.size(), 4u * Transfers);
    EXPECT_EQ(P.Requests().size(), static_cast<size_t>(Transfers));
}

// What throws on the window's thread during a transfer comes back to the worker, which still
// ends the transfer with the port closed and a final status.
TEST_F(LinkTest, AFailureOnTheWindowsThreadStillEndsTheTransfer)
{
    Panel(devPPKN);
    bool Thrown = false;
    OnStatus = [&](int32_t Code, int32_t) {
        if (Code == lsPortOpen && !Thrown) {
            Thrown = true;
            throw std::runtime_error("the window failed");
        }
    };
    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsPortError}));
    EXPECT_FALSE(DataModule1->cmprtdrvr1->Connected());
    EXPECT_EQ(Run(0).back(), lsReadDone) << "the next transfer finds the port free";
}

TEST_F(LinkTest, PortIsClosedWhenTheFinalStatusArrives)
{
    Panel(devCNC1);
    std::vector<bool> OpenAt;
    OnStatus = [&](int32_t, int32_t) { OpenAt.push_back(Module->cmprtdrvr1->Connected()); };
    EXPECT_EQ(Run(0), (std::vector<int32_t>{lsPortOpen, lsReplyReceived, lsReplyReceived, lsReadDone}));
    EXPECT_EQ(OpenAt, (std::vector<bool>{true, true, true, false}));
    OnStatus = nullptr;
}

TEST(ReceiveTick, KeepsItsPeriod)
{
    struct TCase {
        uint32_t PollingDelay; // ms
        int Intervals;
    };
    // The link's tick and the upload's.
    for (const TCase C : {TCase{500, 6}, TCase{10, 20}}) {
        SCOPED_TRACE(C.PollingDelay);
        // Bytes keep arriving, a few at a time, so that every tick has some to hand over.
        panelsim::TPanelSim Sim(devPPKN);
        panelsim::TFault Trickle;
        Trickle.Resize = 250;
        if (C.PollingDelay >= 100) {
            Trickle.Parts = 125;
            Trickle.Gap = std::chrono::milliseconds(40);
        } else {
            Sim.SetPacing(9600);
        }
        Sim.SetFault(blkConfig, Trickle);

        TCommPortDriver Port;
        Port.PortName = QString::fromStdString(Sim.SlavePath());
        Port.PollingDelay = C.PollingDelay;
        QElapsedTimer Clock;
        std::vector<qint64> At; // ns
        Port.OnReceiveData = [&](TCommPortDriver*, const uint8_t*, uint32_t) { At.push_back(Clock.nsecsElapsed()); };
        // From before the open: the first tick, counted from when the polling started, cannot
        // come before a whole period has passed on this clock either.
        Clock.start();
        ASSERT_TRUE(Port.Connect());
        BuildCmdFrame(blkConfig);
        Port.SendData(CmdFrame, ReadRequestSize);
        ASSERT_TRUE(RunUntil([&] { return At.size() > static_cast<size_t>(C.Intervals); }, 10000)) << At.size() << " receive events, " << Sim.BytesSent() << " bytes sent";
        Port.Disconnect();

        // A coarse timer fires up to 5 % early: 475 ms instead of 500.
        const double Period = C.PollingDelay;
        const double Early = std::min(3.0, Period / 10);
        EXPECT_GE(static_cast<double>(At.front()) / 1e6, Period - Early) << "the first tick came early";
        for (size_t i = 1; i < At.size(); ++i) {
            const double Ms = static_cast<double>(At[i] - At[i - 1]) / 1e6;
            EXPECT_NEAR(Ms, Period, 15.0) << "interval " << i;
        }
        const double Mean = static_cast<double>(At.back() - At.front()) / 1e6 / static_cast<double>(At.size() - 1);
        EXPECT_GE(Mean, Period - Early) << "the tick runs early";
        EXPECT_LE(Mean, Period + 5.0) << "the tick runs late";
    }
}

TEST(PortName, TextsOfThePortList)
{
    struct TCase {
        const char* Text;
        const char* Name;
    };
    const TCase Cases[] = {
#ifdef Q_OS_WIN
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"COMX", "\\\\.\\COMX"},
        {"com1", ""},
        {" COM1", ""},
#else
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"com1", ""},
        {"COM0", ""},
        {"Serial", ""},
        {"", ""},
#endif
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(PortNameFromText(QString::fromUtf8(C.Text)).toStdString(), C.Name) << C.Text;
}

TEST(PortName, TextThatNamesNoPortKeepsTheName)
{
    TDataModule1 Module;
    const QString Before = Module.cmprtdrvr1->PortName;
    Module.ApplyPortName(QStringLiteral("com3"));
    EXPECT_EQ(Module.cmprtdrvr1->PortName, Before);
    Module.ApplyPortName(QStringLiteral("COM3"));
#ifndef Q_OS_WIN
    EXPECT_EQ(Module.cmprtdrvr1->PortName, QStringLiteral("/dev/ttyS2"));
#endif
}

TEST(ReceiveHandler, AppendsAndDropsWhatDoesNotFit)
{
    TDataModule1 Module;
    ClearRxBuffer();
    const TBytes First(150, 0x11), Second(100, 0x22);
    Module.cmprtdrvr1ReceiveData(Module.cmprtdrvr1, First.data(), 150);
    EXPECT_EQ(RxCount.load(), 150);
    Module.cmprtdrvr1ReceiveData(Module.cmprtdrvr1, Second.data(), 100);
    EXPECT_EQ(RxCount.load(), 201);
    EXPECT_EQ(RxBuffer[149], 0x11);
    EXPECT_EQ(RxBuffer[150], 0x22);
    EXPECT_EQ(RxBuffer[200], 0x22);
    Module.cmprtdrvr1ReceiveData(Module.cmprtdrvr1, Second.data(), 1);
    EXPECT_EQ(RxCount.load(), 201);
    ClearRxBuffer();
    EXPECT_EQ(RxCount.load(), 0);
    EXPECT_EQ(RxBuffer[150], 0);
}

TEST(ReadRequest, FourBlocks)
{
    const uint8_t Check[] = {0xE3, 0xEC, 0xE9, 0xF2};
    for (uint8_t Block = 1; Block <= 4; ++Block) {
        BuildCmdFrame(Block);
        EXPECT_EQ(TBytes(CmdFrame, CmdFrame + 10),
                  (TBytes{0x7E, 0x0A, 0x52, Block, 0, 0, 0, 0, 0, Check[Block - 1]}));
    }
}

} // namespace
