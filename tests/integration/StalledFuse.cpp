// A file system that never answers: a FUSE mount whose daemon never reads its device,
// in a mount namespace of its own (it goes when this process ends), or with --here in the
// one it was started in, with a descriptor on its root held open. Prints "stalled" once a stat of that descriptor is seen to
// wait, or the reason it cannot be set up, and then waits until it is ended.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const bool Here = argc == 3 && std::strcmp(argv[1], "--here") == 0;
    if (argc != 2 && !Here) {
        std::printf("usage: stalled-fuse [--here] DIR\n");
        return 2;
    }
    const char* Dir = argv[argc - 1];
    const auto Fail = [](const char* What) {
        std::printf("cannot %s: %s\n", What, std::strerror(errno));
        std::fflush(stdout);
        return 1;
    };
    if (!Here && unshare(CLONE_NEWNS) != 0)
        return Fail("unshare the mount namespace");
    if (!Here && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail("make the mounts private");
    const int Fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (Fuse < 0)
        return Fail("open /dev/fuse");
    const std::string Options = "fd=" + std::to_string(Fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (mount("fuse", Dir, "fuse", MS_NOSUID | MS_NODEV, Options.c_str()) != 0)
        return Fail("mount");
    // O_PATH asks nothing of the file system; a stat of it does.
    const int Root = open(Dir, O_PATH | O_CLOEXEC);
    if (Root < 0)
        return Fail("open the mount's root");
    std::atomic<bool> Answered{false};
    std::thread([&] {
        struct stat S {};
        fstat(Root, &S);
        Answered = true;
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (Answered) {
        std::printf("the mount answered a stat\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("stalled\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
