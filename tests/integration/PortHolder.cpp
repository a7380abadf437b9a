// Another process that holds a terminal in one of the ways Linux allows, for the look at
// other holders of the port. Prints "ready" once it holds it, or the reason it cannot,
// and then waits until it is ended.
//   port-holder chroot DEVICE   DEVICE open, then a mount namespace and a root of its own
//   port-holder thread DEVICE   DEVICE open by a second thread after the main one has ended
//   port-holder devpts N        in a namespace with a devpts instance of its own at /dev/pts,
//                               its pts N open; its master is held by a child
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const char* What)
{
    std::printf("cannot %s: %s\n", What, std::strerror(errno));
    std::fflush(stdout);
    return 1;
}

[[noreturn]] void Ready()
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

bool OwnMounts()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int Chroot(const char* Device)
{
    if (open(Device, O_RDWR | O_NOCTTY) < 0)
        return Fail("open the device");
    // An empty root that goes with the namespace.
    if (!OwnMounts())
        return Fail("have mounts of its own");
    if (mount("none", "/tmp", "tmpfs", 0, nullptr) != 0)
        return Fail("mount a root");
    if (chroot("/tmp") != 0 || chdir("/") != 0)
        return Fail("chroot");
    Ready();
}

// Descriptors the process lists in /proc/PID/fd; none once its main thread has ended.
int Listed(const std::string& Folder)
{
    DIR* D = opendir(Folder.c_str());
    if (!D)
        return 0;
    int N = 0;
    while (const dirent* E = readdir(D))
        N += E->d_name[0] != '.';
    closedir(D);
    return N;
}

const char* ThreadDevice = nullptr;

void* Holder(void*)
{
    if (open(ThreadDevice, O_RDWR | O_NOCTTY) < 0) {
        Fail("open the device");
        exit(1);
    }
    const std::string Fds = "/proc/" + std::to_string(getpid()) + "/fd";
    while (Listed(Fds) > 0)
        usleep(10000);
    Ready();
}

int Thread(const char* Device)
{
    ThreadDevice = Device;
    pthread_t T;
    if (pthread_create(&T, nullptr, Holder, nullptr) != 0)
        return Fail("start a thread");
    pthread_exit(nullptr);
}

int Devpts(const char* Index)
{
    const int N = std::atoi(Index);
    if (!OwnMounts())
        return Fail("have mounts of its own");
    if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620") != 0)
        return Fail("mount a devpts instance");
    // Its numbers start at 0: masters up to N.
    std::vector<int> Masters;
    int Got = -1;
    while (Got < N) {
        const int M = open("/dev/pts/ptmx", O_RDWR | O_NOCTTY);
        if (M < 0 || ioctl(M, TIOCGPTN, &Got) != 0)
            return Fail("open a master");
        Masters.push_back(M);
    }
    if (Got != N)
        return Fail("get that number");
    if (unlockpt(Masters.back()) != 0)
        return Fail("unlock it");
    const int Slave = open(("/dev/pts/" + std::to_string(N)).c_str(), O_RDWR | O_NOCTTY);
    if (Slave < 0)
        return Fail("open its pts");
    // The masters go to a child, as a container's terminals are served by another process.
    const pid_t Parent = getpid();
    const pid_t Child = fork();
    if (Child < 0)
        return Fail("fork");
    if (Child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent)
            _exit(0);
        close(Slave);
        for (;;)
            pause();
    }
    for (int M : Masters)
        close(M);
    Ready();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::printf("usage: port-holder chroot|thread DEVICE, port-holder devpts N\n");
        return 2;
    }
    const std::string Mode = argv[1];
    if (Mode == "chroot")
        return Chroot(argv[2]);
    if (Mode == "thread")
        return Thread(argv[2]);
    if (Mode == "devpts")
        return Devpts(argv[2]);
    std::printf("no such way: %s\n", argv[1]);
    return 2;
}
