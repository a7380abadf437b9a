#pragma once
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// Runs functions on the thread it lives on for callers on other threads, each caller
// waiting until its function has run, as a blocking window message would. On its own
// thread a call is direct. That thread must keep its event loop running and must
// never wait for a caller. The hand-over goes through a mutex and condition variable
// of our own; Qt only rings the bell, so thread checkers see every hand-over.
// What the function throws is thrown again to its caller.
class TBlockingCaller : public QObject {
    Q_OBJECT
public:
    explicit TBlockingCaller(QObject* Parent = nullptr) : QObject(Parent) {}

    template <class F> auto Call(F&& Fn) -> decltype(Fn())
    {
        using R = decltype(Fn());
        if (OnOwnThread())
            return Fn();
        if constexpr (std::is_void_v<R>) {
            Run([&Fn] { Fn(); });
        } else {
            std::optional<R> Result;
            Run([&Fn, &Result] { Result.emplace(Fn()); });
            return std::move(*Result);
        }
    }

    Q_INVOKABLE void Drain();

private:
    struct TJob {
        std::function<void()> Fn;
        bool Done = false;
        std::exception_ptr Error;
    };
    bool OnOwnThread() const;
    void Run(std::function<void()> Fn);

    std::mutex FLock;
    std::condition_variable FDone;
    std::deque<std::shared_ptr<TJob>> FJobs;
};
