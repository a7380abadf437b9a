#include "PortHolders.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

struct TStallProofLook::TShared {
    TShared(size_t N, TLook L) : Count(N), Look(std::move(L)) {}
    const size_t Count;
    const TLook Look;
    std::atomic<uint64_t> Steps{0};
    std::mutex Lock;
    std::condition_variable Changed;
    size_t Next = 0;      // the next item to look at
    unsigned Current = 0; // the helper that goes on with the items
    bool Finished = false;
    bool Found = false;
    bool Stop = false;
};

namespace {

// A look that has not moved on for this long waits on a file system that does not answer.
constexpr std::chrono::milliseconds HolderStallMs{500};
constexpr int HolderMaxStalls = 4;

} // namespace

TStallProofLook::TStallProofLook(size_t Count, TLook Look, std::chrono::milliseconds StallMs, int MaxStalls)
    : FShared(std::make_shared<TShared>(Count, std::move(Look))), FStallMs(StallMs), FMaxStalls(MaxStalls),
      FMoved(std::chrono::steady_clock::now())
{
    // With no helper to be had, the look is still made, here: a holder left unseen would share
    // the line, and a file system that will not answer a stat even from its cache is rare.
    if (!Start())
        Helper(FShared, FShared->Current);
}

TStallProofLook::~TStallProofLook()
{
    std::lock_guard Guard(FShared->Lock);
    FShared->Stop = true;
}

bool TStallProofLook::Start()
{
    // Detached: a helper held by a file system may never come back, and owns its share.
    try {
        std::thread([S = FShared, Id = FShared->Current] { Helper(S, Id); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool TStallProofLook::Ended()
{
    const auto Now = std::chrono::steady_clock::now();
    std::lock_guard Guard(FShared->Lock);
    if (FShared->Found || FShared->Finished || FGaveUp)
        return true;
    const uint64_t Steps = FShared->Steps.load(std::memory_order_relaxed);
    if (Steps != FSeenSteps) {
        FSeenSteps = Steps;
        FMoved = Now;
        return false;
    }
    if (Now - FMoved < FStallMs)
        return false;
    // The current helper waits on something that does not answer: its item stays with it.
    ++FShared->Current;
    FMoved = Now;
    if (FStalls == FMaxStalls || !Start()) {
        FShared->Stop = true;
        FGaveUp = true;
        return true;
    }
    ++FStalls;
    return false;
}

void TStallProofLook::Wait(std::chrono::milliseconds Ms)
{
    std::unique_lock Guard(FShared->Lock);
    FShared->Changed.wait_for(Guard, Ms, [this] { return FShared->Found || FShared->Finished || FGaveUp; });
}

bool TStallProofLook::Found()
{
    std::lock_guard Guard(FShared->Lock);
    return FShared->Found;
}

void TStallProofLook::Helper(const std::shared_ptr<TShared>& S, unsigned Id)
{
    for (;;) {
        size_t Item = 0;
        {
            std::lock_guard Guard(S->Lock);
            if (S->Stop || S->Found || S->Current != Id)
                return;
            if (S->Next == S->Count) {
                S->Finished = true;
                S->Changed.notify_all();
                return;
            }
            Item = S->Next++;
        }
        S->Steps.fetch_add(1, std::memory_order_relaxed);
        if (S->Look(Item, S->Steps)) {
            std::lock_guard Guard(S->Lock);
            S->Found = true;
            S->Changed.notify_all();
            return;
        }
    }
}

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

struct TPortDevice {
    dev_t Rdev = 0;
    dev_t Instance = 0; // the file system of the node: a pseudo-terminal's devpts instance
    long Pty = -1;
};

// The pty index that the multiplexer descriptor at Info (a path under ProcDir) stands
// for ("tty-index:" of its fdinfo), or -1.
long MasterIndex(int ProcDir, const std::string& Info)
{
    const int Fd = openat(ProcDir, Info.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    char Text[1024];
    const ssize_t N = read(Fd, Text, sizeof Text - 1);
    close(Fd);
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

struct TFdsSeen {
    bool Any = false; // the folder listed a descriptor
    bool Holds = false;
    bool OwnsPty = false;
};

// The descriptors listed in the folder Fds under ProcDir ("fd", or a task's), their
// fdinfo in Infos. Each is asked through its own link, which the kernel follows to the
// open file without walking a path; a file system that honours AT_STATX_DONT_SYNC
// answers from what it has.
TFdsSeen LookAtFds(int ProcDir, const std::string& Fds, const std::string& Infos, const TPortDevice& Port,
                   std::atomic<uint64_t>& Steps)
{
    TFdsSeen Seen;
    const int FdDir = openat(ProcDir, Fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* Dir = FdDir < 0 ? nullptr : fdopendir(FdDir);
    if (!Dir) {
        if (FdDir >= 0)
            close(FdDir);
        return Seen;
    }
    while (const dirent* F = readdir(Dir)) {
        if (F->d_name[0] == '.')
            continue;
        Seen.Any = true;
        Steps.fetch_add(1, std::memory_order_relaxed);
        struct statx X {};
        if (statx(dirfd(Dir), F->d_name, AT_STATX_DONT_SYNC, STATX_TYPE, &X) != 0 || !S_ISCHR(X.stx_mode))
            continue;
        const dev_t Rdev = makedev(X.stx_rdev_major, X.stx_rdev_minor);
        if (Rdev == Port.Rdev && (Port.Pty < 0 || makedev(X.stx_dev_major, X.stx_dev_minor) == Port.Instance))
            Seen.Holds = true;
        else if (Port.Pty >= 0 && Rdev == PtyMultiplexer && MasterIndex(ProcDir, Infos + "/" + F->d_name) == Port.Pty)
            Seen.OwnsPty = true;
    }
    closedir(Dir);
    return Seen;
}

bool ProcessHolds(const std::string& Pid, const TPortDevice& Port, std::atomic<uint64_t>& Steps)
{
    const int ProcDir = open(("/proc/" + Pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ProcDir < 0)
        return false;
    TFdsSeen Seen = LookAtFds(ProcDir, "fd", "fdinfo", Port, Steps);
    if (!Seen.Any) {
        // A process whose main thread has ended lists nothing there, while its other
        // threads may hold descriptors: the first task that lists any speaks for it.
        const int TaskDir = openat(ProcDir, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* Tasks = TaskDir < 0 ? nullptr : fdopendir(TaskDir);
        if (!Tasks && TaskDir >= 0)
            close(TaskDir);
        while (Tasks && !Seen.Any) {
            const dirent* T = readdir(Tasks);
            if (!T)
                break;
            if (T->d_name[0] == '.')
                continue;
            const std::string Task = std::string("task/") + T->d_name;
            Seen = LookAtFds(ProcDir, Task + "/fd", Task + "/fdinfo", Port, Steps);
        }
        if (Tasks)
            closedir(Tasks);
    }
    close(ProcDir);
    return Seen.Holds && !Seen.OwnsPty;
}

// The other processes now running.
std::vector<std::string> OtherProcesses()
{
    std::vector<std::string> Pids;
    DIR* Proc = opendir("/proc");
    if (!Proc)
        return Pids;
    const std::string Self = std::to_string(getpid());
    while (const dirent* P = readdir(Proc)) {
        if (P->d_name[0] >= '1' && P->d_name[0] <= '9' && Self != P->d_name)
            Pids.emplace_back(P->d_name);
    }
    closedir(Proc);
    return Pids;
}
#endif

} // namespace

TPortHolderLook::TPortHolderLook(const QString& Device)
{
    size_t Count = 0;
    TStallProofLook::TLook Look = [](size_t, std::atomic<uint64_t>&) { return false; };
#ifdef Q_OS_LINUX
    struct stat Node {};
    if (stat(QFile::encodeName(Device).constData(), &Node) == 0 && S_ISCHR(Node.st_mode)) {
        const TPortDevice Port{Node.st_rdev, Node.st_dev, PtyIndex(Node.st_rdev)};
        const auto Pids = std::make_shared<const std::vector<std::string>>(OtherProcesses());
        Count = Pids->size();
        Look = [Port, Pids](size_t Item, std::atomic<uint64_t>& Steps) {
            return ProcessHolds((*Pids)[Item], Port, Steps);
        };
    }
#else
    (void)Device;
#endif
    FLook = std::make_unique<TStallProofLook>(Count, std::move(Look), HolderStallMs, HolderMaxStalls);
}

TPortHolderLook::~TPortHolderLook() = default;
bool TPortHolderLook::Ended() { return FLook->Ended(); }
void TPortHolderLook::Wait(std::chrono::milliseconds Ms) { FLook->Wait(Ms); }
bool TPortHolderLook::Held() { return FLook->Found(); }
