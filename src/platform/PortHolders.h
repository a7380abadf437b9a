#pragma once
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// A look at many items, one after another on a helper thread, that the caller can always
// leave: a look whose steps stop moving for StallMs (a file system that does not answer)
// is left to its thread, which owns all it uses, and the items after it go on in a new
// thread. After MaxStalls such looks, or when no new thread can be started, the rest is not
// looked at, and the result is what was seen. Where not even the first helper can be
// started, the whole look is made by the constructor, on the caller's thread. An item left
// behind whose look comes back later still counts when it is found before the end.
class TStallProofLook {
public:
    // True when Item is the one looked for; bumps Steps as it goes. Runs on helper
    // threads, two at once after a stall, and may outlive this object.
    using TLook = std::function<bool(size_t Item, std::atomic<uint64_t>& Steps)>;

    TStallProofLook(size_t Count, TLook Look, std::chrono::milliseconds StallMs, int MaxStalls);
    // The helpers stop at their next item.
    ~TStallProofLook();
    TStallProofLook(const TStallProofLook&) = delete;
    TStallProofLook& operator=(const TStallProofLook&) = delete;

    // True once an item was found, every item was looked at, or the look was given up.
    // The caller asks again and again: a stall is noticed, and the look goes on past it, here.
    bool Ended();
    // Sleeps until the look has ended or Ms has passed.
    void Wait(std::chrono::milliseconds Ms);
    bool Found();
    // Looks left behind so far.
    int Stalls() const { return FStalls; }

private:
    struct TShared;
    bool Start();
    static void Helper(const std::shared_ptr<TShared>& S, unsigned Id);

    std::shared_ptr<TShared> FShared;
    const std::chrono::milliseconds FStallMs;
    const int FMaxStalls;
    int FStalls = 0;
    bool FGaveUp = false;
    uint64_t FSeenSteps = 0;
    std::chrono::steady_clock::time_point FMoved;
};

// Another process has Device open: a terminal program or a modem prober that takes
// neither the lock file nor exclusive mode would share the line unnoticed. Each open file
// of every other process is asked of the kernel through its own /proc link, whatever
// mount namespace or root that process has: its device, and for a pseudo-terminal the
// devpts instance. The process that holds a pseudo-terminal's master is the far end of
// that line, not a holder. Processes that cannot be inspected are skipped, and so is a
// process whose look does not come back (see TStallProofLook). Starts at once; Ended and
// Found say when and what. Linux only: elsewhere nothing is held.
class TPortHolderLook {
public:
    explicit TPortHolderLook(const QString& Device);
    ~TPortHolderLook();
    bool Ended();
    void Wait(std::chrono::milliseconds Ms);
    bool Held();

private:
    std::unique_ptr<TStallProofLook> FLook;
};
