#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

#include "GlobalVars.h"
#include "MyConst.h"

class TCommPortDriver;

// Bytes stored in RxBuffer since the last ClearRxBuffer, 0..201. The receive handler
// stores the bytes, then releases the count; the worker acquires it.
extern std::atomic<int32_t> RxCount;
// The read request last built: 7E 0A 52 <block> 00 00 00 00 00 <check byte>.
extern uint8_t CmdFrame[ReadRequestSize];

// Zero-fills RxBuffer and sets RxCount to 0; any thread.
void ClearRxBuffer();
// Builds the read request for Block in CmdFrame.
void BuildCmdFrame(uint8_t Block);

// Owner of the link's serial port. One instance, created on the main thread at
// start-up before the window, alive for the whole run.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* Parent = nullptr);
    ~TDataModule1() override;

    // 9600 8N1, no flow control, DTR/RTS off, buffers 1024/1024, polling 500 ms,
    // output time-out 200 ms; port "\\.\COM1" (Windows) or /dev/ttyS0 until the
    // window applies its port list.
    TCommPortDriver* cmprtdrvr1;

    // Receive handler of cmprtdrvr1 (main thread): appends to RxBuffer at RxCount,
    // dropping what does not fit.
    void cmprtdrvr1ReceiveData(TCommPortDriver* Sender, const uint8_t* DataPtr, uint32_t DataSize);

    // The window's port-name rule: a text of the port list that names a port becomes
    // cmprtdrvr1's port name; any other text leaves it as it was.
    void ApplyPortName(const QString& Text);
};

// Set to the one instance by whoever creates it (the program's main, or a test).
extern TDataModule1* DataModule1;
