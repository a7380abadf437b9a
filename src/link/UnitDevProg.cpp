#include "UnitDevProg.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#if defined(_WIN32)
#define NOMINMAX
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "BCC.h"
#include "CommPort.h"
#include "Devices.h"
#include "UnitData.h"

namespace {

constexpr auto WaitStep = std::chrono::milliseconds(50);
constexpr int FirstByteSteps = 20;  // up to 1050 ms for the first two bytes
constexpr int CompleteSteps = 16;   // up to 800 ms more for the rest
constexpr int MinFrameSize = frmHeaderSize + 1; // header and check byte
constexpr uint8_t NoModel = 255;

void SendStatus(int32_t Status, int32_t Value = 0)
{
    if (TLinkStatusReceiver* Receiver = MainWindowHandle.load())
        Receiver->SendLinkStatus(Status, Value);
}

std::atomic<int> Running{0};

// A port call or a status that threw on the window's thread still ends the transfer: the port
// closed and a port error, the final status that gives the window its controls back.
void EndAfterFailure()
{
    try {
        DataModule1->cmprtdrvr1->Disconnect();
    } catch (...) {
    }
    try {
        SendStatus(lsPortError);
    } catch (...) {
    }
}

void LowerThreadPriority()
{
#if defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // A Linux thread has a nice value of its own.
    const int Tid = static_cast<int>(gettid());
    errno = 0;
    const int Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
    if (errno == 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice + 1);
#endif
}

// The reply stands complete: its length byte equals the count received.
bool ReplyComplete()
{
    const int32_t Count = RxCount.load(std::memory_order_acquire);
    return Count >= 2 && RxBuffer[frmLength] == Count;
}

} // namespace

TThreadBuff::TThreadBuff()
{
    std::memset(FGsm, 0, sizeof FGsm);
    std::memset(FGprs, 0, sizeof FGprs);
    std::memset(FSms, 0, sizeof FSms);
}

void TThreadBuff::Execute()
{
    TCommPortDriver* Port = DataModule1->cmprtdrvr1;
    if (!Port->Connect()) {
        SendStatus(lsPortError);
        return;
    }
    SendStatus(lsPortOpen);
    FFinal = -1;
    FFinalValue = 0;
    if (Mode == 1) {
        if (WriteConfig())
            Finish(lsWriteDone);
    } else {
        const uint8_t Code = ReadConfig();
        if (Code != NoModel)
            Finish(lsReadDone, Code);
    }
    // The port is free before the window learns that the transfer has ended, so
    // that the next transfer, started from that status, can open it.
    Port->Disconnect();
    SendStatus(FFinal, FFinalValue);
}

void TThreadBuff::Finish(int32_t Status, int32_t Value)
{
    FFinal = Status;
    FFinalValue = Value;
}

bool TThreadBuff::WaitReply()
{
    std::this_thread::sleep_for(WaitStep);
    for (int i = 0; i < FirstByteSteps && RxCount.load(std::memory_order_acquire) < 2; ++i)
        std::this_thread::sleep_for(WaitStep);
    if (RxCount.load(std::memory_order_acquire) == 0)
        return false;
    SendStatus(lsReplyReceived);
    for (int i = 0; i < CompleteSteps && !ReplyComplete(); ++i)
        std::this_thread::sleep_for(WaitStep);
    if (!ReplyComplete())
        return false;
    const int L = RxBuffer[frmLength];
    return CalcBCC(RxBuffer, L - 1) == RxBuffer[L - 1];
}

bool TThreadBuff::Exchange(const uint8_t* Frame, int32_t Count)
{
    TCommPortDriver* Port = DataModule1->cmprtdrvr1;
    ClearRxBuffer();
    Port->FlushBuffers(true, true);
    Port->SendData(Frame, static_cast<uint32_t>(Count));
    return WaitReply();
}

bool TThreadBuff::ReadBlock(uint8_t Block)
{
    BuildCmdFrame(Block);
    return Exchange(CmdFrame, ReadRequestSize);
}

uint8_t TThreadBuff::ReadConfig()
{
    if (!ReadBlock(blkConfig)) {
        Finish(lsNoLink);
        return NoModel;
    }
    SendStatus(lsReplyReceived);
    const uint8_t Code = ReplyModelCode();
    if (Code == NoModel) {
        Finish(lsUnknownDevice);
        return NoModel;
    }
    // Refused before anything is loaded, so a refused panel changes nothing.
    if (Code == devPPKP && RxBuffer[frmVersion] < 3) {
        Finish(lsVersionMismatch);
        return NoModel;
    }
    uint8_t OldImage[BufferSize];
    std::memcpy(OldImage, ConfigTxBuffer, sizeof OldImage);
    const std::shared_ptr<TDevice> OldDevice = CurrentDevice.get();
    IdentifyDevice();
    if (!CurrentDevice->GetTxGSM())
        return Code;

    SendStatus(lsReadingGsm);
    std::memcpy(FGsm, GsmTxBuffer, sizeof FGsm);
    std::memcpy(FGprs, GprsTxBuffer, sizeof FGprs);
    std::memcpy(FSms, SmsTxBuffer, sizeof FSms);
    if (!ReadGsm()) {
        // A read that fails leaves the model, the image and the GSM blocks as they were.
        std::memcpy(ConfigTxBuffer, OldImage, sizeof OldImage);
        CurrentDevice = OldDevice;
        Finish(lsGsmError);
        return NoModel;
    }
    std::memcpy(GsmTxBuffer, FGsm, sizeof FGsm);
    std::memcpy(GprsTxBuffer, FGprs, sizeof FGprs);
    std::memcpy(SmsTxBuffer, FSms, sizeof FSms);
    return Code;
}

// Block 2 and, as its flags ask, blocks 3 and 4, into the read's own copies; the
// caller puts them in place when the whole read has succeeded.
bool TThreadBuff::ReadGsm()
{
    if (!ReadBlock(blkGsmDestinations))
        return false;
    const int32_t Count = std::min<int32_t>(RxCount.load(std::memory_order_acquire), GsmTxBufferSize);
    std::memcpy(FGsm, RxBuffer, static_cast<size_t>(Count));
    if (FGsm[TGsmBlock::ofsUseGPRS] != 0 && !ReadGprs())
        return false;
    if (FGsm[TGsmBlock::ofsUseSMS] != 0 && !ReadSms())
        return false;
    return true;
}

bool TThreadBuff::ReadGprs() { return ReadOptionalBlock(blkGprs, FGprs); }
bool TThreadBuff::ReadSms() { return ReadOptionalBlock(blkSms, FSms); }

// Blocks 3 and 4 (buffers of BufferSize bytes): a reply that is no data frame is ignored.
bool TThreadBuff::ReadOptionalBlock(uint8_t Block, uint8_t* Buffer)
{
    if (!ReadBlock(Block))
        return false;
    if (RxBuffer[frmStart] == FrameStart && RxBuffer[frmLength] > 5 && RxBuffer[frmKind] == fkData) {
        const int32_t Count = std::min<int32_t>(RxCount.load(std::memory_order_acquire), BufferSize);
        std::memcpy(Buffer, RxBuffer, static_cast<size_t>(Count));
    }
    return true;
}

bool TThreadBuff::WriteConfig()
{
    if (!CurrentDevice) {
        Finish(lsNoLink);
        return false;
    }
    CurrentDevice->UpdateTX_Buffer();
    if (!Exchange(ConfigTxBuffer, CurrentDevice->GetTX_Size())) {
        Finish(lsNoLink);
        return false;
    }
    SendStatus(lsReplyReceived);
    if (!CurrentDevice->CheckWriteOK()) {
        Finish(lsWriteError);
        return false;
    }
    if (!CurrentDevice->GetTxGSM())
        return true;
    SendStatus(lsWritingGsm);
    if (!WriteGsm()) {
        Finish(lsGsmError);
        return false;
    }
    return true;
}

bool TThreadBuff::WriteGsm()
{
    // A block-2 frame that is no frame, or longer than its buffer, is not sent.
    const int32_t Count = GsmTxLength;
    const int32_t N = GsmTxBuffer[frmLength];
    for (const int32_t Length : {Count, N})
        if (Length < MinFrameSize || Length > static_cast<int32_t>(GsmTxBufferSize))
            return false;
    if (!Exchange(GsmTxBuffer, Count))
        return false;
    if (RxBuffer[frmStart] != FrameStart || RxBuffer[frmBlock] != blkGsmDestinations || RxBuffer[frmKind] != fkData)
        return false;
    // The last data byte before the check byte is not compared.
    const int32_t Compared = std::max(N - 6, 0);
    if (!std::equal(GsmTxBuffer + frmHeaderSize, GsmTxBuffer + frmHeaderSize + Compared, RxBuffer + frmHeaderSize))
        return false;
    if (GsmTxBuffer[TGsmBlock::ofsUseGPRS] != 0 && !WriteGprs())
        return false;
    if (GsmTxBuffer[TGsmBlock::ofsUseSMS] != 0 && !WriteSms())
        return false;
    return true;
}

bool TThreadBuff::WriteGprs()
{
    // Byte 0 = 0: both access points are empty and there is no block 3 to send.
    if (GprsTxBuffer[frmStart] == 0)
        return true;
    return WriteOptionalBlock(GprsTxBuffer, GprsTxBufferSize);
}

bool TThreadBuff::WriteSms() { return WriteOptionalBlock(SmsTxBuffer, SmsTxBufferSize); }

bool TThreadBuff::WriteOptionalBlock(const uint8_t* Buffer, int32_t Size)
{
    const int32_t N = Buffer[frmLength];
    if (N < MinFrameSize || N > Size)
        return false;
    if (!Exchange(Buffer, N))
        return false;
    return std::equal(Buffer + frmHeaderSize, Buffer + N - 1, RxBuffer + frmHeaderSize);
}

uint8_t ReplyModelCode()
{
    if (RxBuffer[frmStart] != FrameStart || RxBuffer[frmKind] != fkData)
        return NoModel;
    const std::shared_ptr<TDevice> Device = CreateDevice(RxBuffer[frmBlock]);
    if (!Device)
        return NoModel;
    // Shorter than the model's frame plus the version byte: not a configuration reply.
    if (RxBuffer[frmLength] < Device->GetTX_Size() + 1)
        return NoModel;
    return RxBuffer[frmBlock];
}

uint8_t IdentifyDevice()
{
    const uint8_t Code = ReplyModelCode();
    if (Code == NoModel)
        return NoModel;
    std::shared_ptr<TDevice> Device = CreateDevice(Code);
    CurrentDevice = Device;
    Device->ReadRX_Buffer();
    return Code;
}

void StartTransfer(uint8_t Mode)
{
    auto Worker = std::make_unique<TThreadBuff>();
    Worker->SetMode(Mode);
    Running.fetch_add(1, std::memory_order_relaxed);
    std::thread([Worker = std::move(Worker)]() mutable {
        LowerThreadPriority();
        try {
            Worker->Execute();
        } catch (...) {
            EndAfterFailure();
        }
        Worker.reset();
        Running.fetch_sub(1, std::memory_order_release);
    }).detach();
}

bool TransferRunning() { return Running.load(std::memory_order_acquire) != 0; }
