/*
 * Builds read requests for the panel and gathers its reply bytes in the shared RxBuffer. The
 * receive handler appends under a mutex and then publishes the new count with a release store, so
 * a thread that acquires RxCount sees the bytes it covers. Counting resumes from the last total,
 * so the buffer has to be cleared before each request goes out.
 */
#include "UnitData.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "BCC.h"
#include "CommPort.h"

std::atomic<int32_t> RxCount{0};
uint8_t CmdFrame[ReadRequestSize] = {};
TDataModule1* DataModule1 = nullptr;

namespace {
// A late byte of an earlier reply may arrive while the worker clears the buffer.
std::mutex RxLock;
} // namespace

void ClearRxBuffer()
{
    std::lock_guard Guard(RxLock);
    std::memset(RxBuffer, 0, sizeof RxBuffer);
    RxCount.store(0, std::memory_order_release);
}

void BuildCmdFrame(uint8_t Block)
{
    std::memset(CmdFrame, 0, sizeof CmdFrame);
    CmdFrame[frmStart] = FrameStart;
    CmdFrame[frmLength] = ReadRequestSize;
    CmdFrame[frmKind] = fkRead;
    CmdFrame[frmBlock] = Block;
    // Computed last, because it covers the nine bytes filled in above.
    CmdFrame[ReadRequestSize - 1] = CalcBCC(CmdFrame, ReadRequestSize - 1);
}

TDataModule1::TDataModule1(QObject* Parent) : QObject(Parent), cmprtdrvr1(new TCommPortDriver(this))
{
#ifdef Q_OS_WIN
    cmprtdrvr1->PortName = QStringLiteral("\\\\.\\COM1");
#else
    cmprtdrvr1->PortName = QStringLiteral("/dev/ttyS0");
#endif
    cmprtdrvr1->BaudRate = 9600;
    cmprtdrvr1->InBufSize = 1024;
    cmprtdrvr1->OutBufSize = 1024;
    cmprtdrvr1->PollingDelay = 500;
    cmprtdrvr1->OutputTimeout = 200;
    cmprtdrvr1->OnReceiveData = [this](TCommPortDriver* Sender, const uint8_t* DataPtr, uint32_t DataSize) {
        cmprtdrvr1ReceiveData(Sender, DataPtr, DataSize);
    };
}

TDataModule1::~TDataModule1()
{
    // The receive callback captures this, so the port is disconnected while the object still
    // exists.
    cmprtdrvr1->Disconnect();
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

void TDataModule1::cmprtdrvr1ReceiveData(TCommPortDriver*, const uint8_t* DataPtr, uint32_t DataSize)
{
    std::lock_guard Guard(RxLock);
    // A relaxed load is enough here, since the count changes only under RxLock.
    const int32_t Count = RxCount.load(std::memory_order_relaxed);
    // Bytes beyond the buffer's end are dropped and not counted.
    const int32_t Stored = std::min<int32_t>(static_cast<int32_t>(DataSize), static_cast<int32_t>(BufferSize) - Count);
    // With 198 of 201 bytes held, a chunk of 5 stores 3; once the buffer is full, nothing is
    // stored.
    if (Stored <= 0)
        return;
    std::memcpy(RxBuffer + Count, DataPtr, static_cast<size_t>(Stored));
    RxCount.store(Count + Stored, std::memory_order_release);
}

void TDataModule1::ApplyPortName(const QString& Text)
{
    const QString Name = PortNameFromText(Text);
    if (!Name.isEmpty())
        cmprtdrvr1->PortName = Name;
}
