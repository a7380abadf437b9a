// The look at many items that its caller can always leave: a look that stops moving, as on
// a file system that does not answer, is left behind and the rest go on.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "PortHolders.h"

namespace {

using namespace std::chrono_literals;

constexpr auto StallMs = 100ms;

// What the looks did, shared with helpers that may outlive the test case.
struct TLooks {
    std::mutex Lock;
    std::condition_variable Opened;
    bool Open = false;  // the looks that wait may go on
    std::vector<size_t> Done;

    void Let()
    {
        std::lock_guard Guard(Lock);
        Open = true;
        Opened.notify_all();
    }
};

struct TCase {
    const char* What;
    size_t Count;
    std::set<size_t> Waiting; // looks that wait as on a file system that does not answer
    std::set<size_t> Slow;    // looks that move on for three stall times
    size_t Wanted;            // the item looked for; Count for none
    int MaxStalls;
    bool Found;
    int Stalls;
    std::vector<size_t> Done; // the looks that ended, in order
};

TEST(StallProofLook, GoesOnPastLooksThatDoNotComeBack)
{
    const TCase Cases[] = {
        {"the item after a look that waits", 10, {3}, {}, 7, 4, true, 1, {0, 1, 2, 4, 5, 6, 7}},
        {"none found past two such looks", 8, {2, 5}, {}, 8, 4, false, 2, {0, 1, 3, 4, 6, 7}},
        {"more such looks than allowed", 8, {1, 2, 3}, {}, 8, 2, false, 2, {0}},
        {"a long look that keeps moving", 4, {}, {1}, 2, 4, true, 0, {0, 1, 2}},
        {"nothing to look at", 0, {}, {}, 0, 4, false, 0, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const auto Looks = std::make_shared<TLooks>();
        const auto Start = std::chrono::steady_clock::now();
        bool Ended = false;
        {
            TStallProofLook Look(
                C.Count,
                [Looks, C](size_t Item, std::atomic<uint64_t>& Steps) {
                    if (C.Waiting.count(Item)) {
                        std::unique_lock Guard(Looks->Lock);
                        Looks->Opened.wait(Guard, [&] { return Looks->Open; });
                        return false;
                    }
                    if (C.Slow.count(Item)) {
                        for (auto Until = std::chrono::steady_clock::now() + 3 * StallMs;
                             std::chrono::steady_clock::now() < Until;) {
                            std::this_thread::sleep_for(StallMs / 10);
                            Steps.fetch_add(1);
                        }
                    }
                    std::lock_guard Guard(Looks->Lock);
                    Looks->Done.push_back(Item);
                    return Item == C.Wanted;
                },
                StallMs, C.MaxStalls);
            while (!(Ended = Look.Ended()) && std::chrono::steady_clock::now() - Start < 20s)
                Look.Wait(5ms);
            EXPECT_TRUE(Ended) << "the look never ended";
            EXPECT_EQ(Look.Found(), C.Found);
            EXPECT_EQ(Look.Stalls(), C.Stalls);
        }
        {
            std::lock_guard Guard(Looks->Lock);
            EXPECT_EQ(Looks->Done, C.Done);
        }
        // The looks left behind go on after the look has gone, and touch nothing of it.
        Looks->Let();
    }
}

// A look left behind that comes back before the end still counts.
TEST(StallProofLook, ALookLeftBehindThatComesBackStillCounts)
{
    const auto Looks = std::make_shared<TLooks>();
    TStallProofLook Look(
        3,
        [Looks](size_t Item, std::atomic<uint64_t>&) {
            std::unique_lock Guard(Looks->Lock);
            if (Item == 0)
                Looks->Opened.wait(Guard, [&] { return Looks->Open; });
            else if (Item == 2)
                // Keeps the look from ending until item 0 has come back.
                Looks->Opened.wait(Guard, [&] {
                    return std::find(Looks->Done.begin(), Looks->Done.end(), 0) != Looks->Done.end();
                });
            Looks->Done.push_back(Item);
            Looks->Opened.notify_all();
            return Item == 0;
        },
        StallMs, 4);
    const auto Start = std::chrono::steady_clock::now();
    while (Look.Stalls() == 0 && std::chrono::steady_clock::now() - Start < 20s) {
        EXPECT_FALSE(Look.Ended());
        Look.Wait(5ms);
    }
    ASSERT_EQ(Look.Stalls(), 1);
    Looks->Let();
    while (!Look.Ended() && std::chrono::steady_clock::now() - Start < 20s)
        Look.Wait(5ms);
    EXPECT_TRUE(Look.Found());
}

// Where no helper thread can be had (a limit of processes reached), the items are still
// looked at, on the caller's thread. The look is made by this test program started again,
// with no thread but its main one, dropped to nobody (root is not held by the limit).
constexpr const char* WithoutThreads = "QUILLMAR_LOOK_WITHOUT_THREADS";

int LookWithoutThreads()
{
    const rlimit None{0, 0};
    if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &None) != 0)
        return 77;
    try {
        std::thread([] {}).join();
        return 77;
    } catch (const std::system_error&) {
    }
    std::vector<size_t> Done;
    TStallProofLook Look(
        3,
        [&Done](size_t Item, std::atomic<uint64_t>&) {
            Done.push_back(Item);
            return Item == 2;
        },
        StallMs, 4);
    return Look.Ended() && Look.Found() && Done == std::vector<size_t>{0, 1, 2} ? 0 : 1;
}

TEST(StallProofLook, LooksOnTheCallersThreadWithoutAHelper)
{
    if (std::getenv(WithoutThreads))
        _exit(LookWithoutThreads());
    if (geteuid() != 0)
        GTEST_SKIP() << "a limit of processes that holds needs a user to switch to, as root";
    const std::string Self = "/proc/self/exe";
    std::string Filter = "--gtest_filter=";
    Filter += ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    Filter += ".";
    Filter += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> Env = {std::string(WithoutThreads) + "=1"};
    for (char** E = environ; *E; ++E)
        Env.emplace_back(*E);
    std::vector<char*> Argv = {const_cast<char*>(Self.c_str()), Filter.data(), nullptr};
    std::vector<char*> Envp;
    for (std::string& E : Env)
        Envp.push_back(E.data());
    Envp.push_back(nullptr);
    pid_t Child = -1;
    ASSERT_EQ(posix_spawn(&Child, Self.c_str(), nullptr, nullptr, Argv.data(), Envp.data()), 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77)
        GTEST_SKIP() << "no limit of processes that keeps a thread from starting";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "the items were not looked at, or the one looked for not found";
}

} // namespace
