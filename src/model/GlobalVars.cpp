/*
 * Holds the single shared instances of both zero-filled frame buffers.
 */
#include "GlobalVars.h"

uint8_t ConfigTxBuffer[BufferSize] = {};
uint8_t RxBuffer[BufferSize] = {};
std::atomic<TLinkStatusReceiver*> MainWindowHandle{nullptr};
