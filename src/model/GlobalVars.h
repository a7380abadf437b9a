#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr size_t BufferSize = 201;

// Configuration write frame; from byte 4 on the configuration image of the current model.
extern uint8_t ConfigTxBuffer[BufferSize];
// The reply being received, reply byte k at index k.
extern uint8_t RxBuffer[BufferSize];

inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_LINKSTATUS = WM_USER + 1;

// Whoever shows the link statuses. A send returns only once the receiver has handled
// the status on its own thread, as a window message sent to a window would.
class TLinkStatusReceiver {
public:
    virtual ~TLinkStatusReceiver() = default;
    virtual void SendLinkStatus(int32_t Status, int32_t Value) = 0;
};

// Set once by the main window before any transfer starts.
extern std::atomic<TLinkStatusReceiver*> MainWindowHandle;
