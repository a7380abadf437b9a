// The blocking caller that carries the port's operations from the worker to the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "BlockingCall.h"

namespace {

// Runs the main thread's event loop until Done holds or TimeoutMs has passed.
bool RunEvents(const std::function<bool()>& Done, int TimeoutMs)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < TimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

TEST(BlockingCall, WhatTheJobThrowsReachesTheCallerAndTheNextCallStillRuns)
{
    // Leaked on a failure, when a caller may still wait on it.
    auto Caller = std::make_unique<TBlockingCaller>();
    std::atomic<int> Stage{0};
    std::string Caught;
    int Next = 0;
    std::thread Worker([&] {
        try {
            Caller->Call([]() -> int { throw std::runtime_error("port gone"); });
        } catch (const std::runtime_error& E) {
            Caught = E.what();
        }
        Stage = 1;
        try {
            Caller->Call([] { throw std::logic_error("void job"); });
        } catch (const std::logic_error& E) {
            Caught += std::string(", ") + E.what();
        }
        Stage = 2;
        Next = Caller->Call([] { return 7; });
        Stage = 3;
    });
    bool Escaped = false;
    try {
        RunEvents([&] { return Stage == 3; }, 20000);
    } catch (...) {
        Escaped = true; // the old road: out through the event loop
    }
    if (Stage != 3) {
        Worker.detach();
        (void)Caller.release();
        FAIL() << "the caller still waits after stage " << Stage << (Escaped ? "; the exception left the event loop" : "");
    }
    Worker.join();
    EXPECT_FALSE(Escaped);
    EXPECT_EQ(Caught, "port gone, void job");
    EXPECT_EQ(Next, 7);
}

TEST(BlockingCall, OnItsOwnThreadTheExceptionIsThrownDirectly)
{
    TBlockingCaller Caller;
    EXPECT_THROW(Caller.Call([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(Caller.Call([] { return 3; }), 3);
}

} // namespace
