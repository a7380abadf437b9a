/*
 * Hands functions to the object's thread through a locked queue: Run adds a job and sleeps until
 * Drain marks it done.
 */
#include "BlockingCall.h"

#include <QMetaObject>
#include <QThread>

bool TBlockingCaller::OnOwnThread() const { return QThread::currentThread() == thread(); }

void TBlockingCaller::Run(std::function<void()> Fn)
{
    auto Job = std::make_shared<TJob>();
    Job->Fn = std::move(Fn);
    std::unique_lock Guard(FLock);
    FJobs.push_back(Job);
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
    FDone.wait(Guard, [&] { return Job->Done; });
}

void TBlockingCaller::Drain()
{
    std::unique_lock Guard(FLock);
    // One pass may empty the queue for several callers; later wake-ups then find nothing.
    while (!FJobs.empty()) {
        const std::shared_ptr<TJob> Job = FJobs.front();
        FJobs.pop_front();
        // Unlocked so others can queue jobs meanwhile.
        Guard.unlock();
        Job->Fn();
        Guard.lock();
        Job->Done = true;
        FDone.notify_all();
    }
}
