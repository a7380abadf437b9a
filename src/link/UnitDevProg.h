#pragma once
#include <cstdint>

#include "GlobalVars.h"
#include "MyConst.h"
#include "GsmBuffers.h"

// Status codes of WM_LINKSTATUS, sent to MainWindowHandle by a blocking send.
// Value is the model code for lsReadDone, 0 otherwise.
enum : int32_t {
    lsReadDone = 0,        // final
    lsWriteDone = 1,       // final
    lsPortOpen = 2,
    lsReplyReceived = 3,
    lsReadingGsm = 4,
    lsWritingGsm = 5,
    lsPortError = 6,       // final
    lsNoLink = 7,          // final
    lsWriteError = 8,      // final
    lsUnknownDevice = 9,   // final
    lsGsmError = 10,       // final
    lsVersionMismatch = 11 // final
};

// True for the statuses that end a transfer.
constexpr bool IsFinalLinkStatus(int32_t Status)
{
    return Status == lsReadDone || Status == lsWriteDone || Status >= lsPortError;
}

// How the window runs a transfer (TForm1.SendData):
//   DisableLinkControls();
//   if (Mode == 1) UpdateAllTXBuffers();
//   StartTransfer(Mode);          // returns at once
// DataModule1 must exist and hold the port name, and MainWindowHandle must name the
// window's receiver (a TQtLinkStatusReceiver on the main thread). The worker sends
// 2, 3, 4, 5 as progress and then exactly one final status (IsFinalLinkStatus). The
// port is already closed when the final status arrives, so the window may enable its
// controls and start the next transfer from its handler of that status.
// The worker waits on the main thread's receive events: the main thread must keep
// its event loop running and must never wait for the worker.

// One panel read (Mode 0) or write (Mode 1). StartTransfer runs it on a thread of
// its own, which frees it when Execute returns.
class TThreadBuff {
public:
    TThreadBuff();

    void SetMode(uint8_t Value) { Mode = Value; }

    // The thread's body: connect, report, read or write, disconnect, then the one
    // final status.
    void Execute();

    // One exchange's wait: True when a complete reply with a correct check byte
    // stands in the first RxCount bytes of RxBuffer.
    bool WaitReply();

    // Model code 1..6, or 255 after a failure whose final status is already chosen
    // (Execute sends it once the port is closed).
    uint8_t ReadConfig();
    // The GSM reads fill the read's own copies of the blocks; ReadConfig puts them
    // in place when the whole read succeeds.
    bool ReadGsm();
    bool ReadGprs();
    bool ReadSms();
    // True when written; on False the final status is already chosen.
    bool WriteConfig();
    bool WriteGsm();
    bool WriteGprs();
    bool WriteSms();

private:
    uint8_t Mode = 0;
    // The final status, sent by Execute once the port is closed.
    int32_t FFinal = -1;
    int32_t FFinalValue = 0;

    // The GSM replies of a read, put in place only when the whole read succeeds.
    uint8_t FGsm[GsmTxBufferSize];
    uint8_t FGprs[GprsTxBufferSize];
    uint8_t FSms[SmsTxBufferSize];

    void Finish(int32_t Status, int32_t Value = 0);
    bool Exchange(const uint8_t* Frame, int32_t Count);
    bool ReadBlock(uint8_t Block);
    bool ReadOptionalBlock(uint8_t Block, uint8_t* Buffer);
    bool WriteOptionalBlock(const uint8_t* Buffer, int32_t BufferSize);
};

// Model code of the configuration reply in RxBuffer, or 255 when it is no
// configuration reply (start byte, kind, model byte 1..6, length at least the model's
// frame plus one). Changes nothing.
uint8_t ReplyModelCode();
// The same test; on success a new object of that model becomes CurrentDevice and
// loads the reply into the configuration image.
uint8_t IdentifyDevice();

// Creates a worker for Mode (0 read, 1 write) and starts it on a thread of its own with
// priority one step below normal. Returns at once; nobody waits for the worker.
void StartTransfer(uint8_t Mode);
// True from StartTransfer until the worker's thread has freed the worker, a little
// after its final status.
bool TransferRunning();
