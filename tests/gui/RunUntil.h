#pragma once
// Waiting in window tests: the event loop runs meanwhile, so the window does what it would for a user.
#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Runs the event loop until Done holds or TimeoutMs has passed.
inline bool RunUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > TimeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}
