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
    if (Job->Error)
        std::rethrow_exception(Job->Error);
}

void TBlockingCaller::Drain()
{
    std::unique_lock Guard(FLock);
    while (!FJobs.empty()) {
        const std::shared_ptr<TJob> Job = FJobs.front();
        FJobs.pop_front();
        Guard.unlock();
        // What a job throws belongs to its caller: left to the event loop, it would
        // leave the caller waiting for ever.
        std::exception_ptr Error;
        try {
            Job->Fn();
        } catch (...) {
            Error = std::current_exception();
        }
        Guard.lock();
        Job->Error = Error;
        Job->Done = true;
        FDone.notify_all();
    }
}
