#pragma once
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

// What became of a child process.
struct TChildResult {
    bool Exited = false;
    int Code = -1;   // the exit status, when Exited
    int Signal = 0;  // the signal that ended it otherwise (SIGALRM: out of time)
    std::string Describe() const
    {
        return Exited ? "exit status " + std::to_string(Code) : "signal " + std::to_string(Signal);
    }
};

// Exit status of a child whose memory grew by more than the limit.
inline constexpr int childMemoryExceeded = 97;

inline long ResidentKb()
{
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs Body in a forked child and returns what became of it; Body's result is the exit
// status. The child is ended after TimeoutSec, and as soon as its resident memory grows by
// more than GrowthLimitMb, so that a fault under test cannot hang or exhaust the machine.
inline TChildResult RunInChild(const std::function<int()>& Body, unsigned TimeoutSec = 20, long GrowthLimitMb = 64)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        alarm(TimeoutSec);
        const long start = ResidentKb();
        std::thread([start, GrowthLimitMb] {
            for (;;) {
                if (ResidentKb() - start > GrowthLimitMb * 1024)
                    _exit(childMemoryExceeded);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }).detach();
        int rc = 98;
        try {
            rc = Body();
        } catch (...) {
        }
        _exit(rc);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    TChildResult r;
    if (WIFEXITED(status)) {
        r.Exited = true;
        r.Code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.Signal = WTERMSIG(status);
    }
    return r;
}

// Runs a program with its arguments (Args[0] is its path) and the given environment variables set
// in a child process: what became of it. Its output goes where the test's goes. The time bound is
// one that only a hang reaches.
inline TChildResult RunProgram(const std::vector<std::string>& Args,
                               const std::vector<std::pair<std::string, std::string>>& Env = {},
                               unsigned TimeoutSec = 600)
{
    return RunInChild(
        [&] {
            for (const auto& [name, value] : Env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : Args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 99;
        },
        TimeoutSec);
}
