#pragma once
#include <QObject>

#include <cstdint>
#include <functional>

#include "GlobalVars.h"

class TBlockingCaller;

// A receiver of link statuses on the thread it lives on (normally the main thread).
// SendLinkStatus from another thread is a blocking queued call: it returns once
// WMLinkStatus has run on the receiver's thread; from that thread it is a direct call.
// The main window derives from it and overrides WMLinkStatus, or owns one with a handler.
class TQtLinkStatusReceiver : public QObject, public TLinkStatusReceiver {
    Q_OBJECT
public:
    using THandler = std::function<void(int32_t Status, int32_t Value)>;

    explicit TQtLinkStatusReceiver(THandler Handler = {}, QObject* Parent = nullptr);

    void SendLinkStatus(int32_t Status, int32_t Value) override;

protected:
    // Runs on the receiver's thread; the default calls the handler.
    virtual void WMLinkStatus(int32_t Status, int32_t Value);

private:
    THandler FHandler;
    TBlockingCaller* FCaller;
};
