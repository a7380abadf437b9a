/*
 * Routes a link status through the blocking caller into the virtual WMLinkStatus, so an override
 * replaces the handler call unless it calls the base.
 */
#include "LinkStatusReceiver.h"

#include "BlockingCall.h"

TQtLinkStatusReceiver::TQtLinkStatusReceiver(THandler Handler, QObject* Parent)
    : QObject(Parent), FHandler(std::move(Handler)), FCaller(new TBlockingCaller(this))
{
}

void TQtLinkStatusReceiver::SendLinkStatus(int32_t Status, int32_t Value)
{
    FCaller->Call([this, Status, Value] { WMLinkStatus(Status, Value); });
}

void TQtLinkStatusReceiver::WMLinkStatus(int32_t Status, int32_t Value)
{
    if (FHandler)
        FHandler(Status, Value);
}
