#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

// Parameter indexes of GetParam/SetParam.
enum : uint8_t {
    prmDevTX = 0,
    prmOPsCheck = 1,
    prmSysCFG = 2,
    prmSndWrkTime = 3,
    prmLampMode = 4,
    prmRele = 5,
    prmReleCtrl = 6,
};

// Model codes: catalogue row, model byte of a configuration reply, ID in a file.
enum : uint8_t {
    devPPKP = 1,
    devPPKN = 2,
    devCNC1 = 3,
    devPPKNA = 4,
    devPPK5 = 5,
    devZK1 = 6,
};

// Flags travel as bytes: any non-zero value is true, and some getters return the
// stored byte or the tested bit itself rather than 1.
using TFlag = uint8_t;

// A panel model: knows where its fields lie in the shared image, holds no configuration.
class TDevice {
public:
    explicit TDevice(uint8_t Code);
    virtual ~TDevice() = default;
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    uint8_t DevType;

    virtual uint8_t GetVersion();
    virtual uint8_t GetShlfType(uint8_t Shlf) = 0;
    virtual void SetShlfType(uint8_t Shlf, uint8_t Value) = 0;
    virtual uint8_t GetShlfPart(uint8_t Shlf);
    virtual void SetShlfPart(uint8_t Shlf, uint8_t Value) = 0;
    virtual uint8_t GetShlfCID(uint8_t Shlf) = 0;
    virtual void SetShlfCID(uint8_t Shlf, uint8_t Value) = 0;
    virtual TFlag GetShlfRearm(uint8_t Shlf);
    virtual void SetShlfRearm(uint8_t Shlf, TFlag Value);
    virtual TFlag GetShlfFireReCheck(uint8_t Shlf);
    virtual void SetShlfFireReCheck(uint8_t Shlf, TFlag Value);
    virtual uint8_t GetShlfDelay(uint8_t Shlf, bool Exit) = 0;
    virtual void SetShlfDelay(uint8_t Shlf, bool Exit, uint8_t Value) = 0;
    virtual uint8_t GetPartDeps();
    virtual void SetPartDeps(uint8_t Value);
    virtual uint8_t GetNoGuardParts();
    virtual void SetNoGuardParts(uint8_t Value);
    virtual uint8_t GetParam(uint8_t Index) = 0;
    virtual void SetParam(uint8_t Index, uint8_t Value) = 0;
    virtual TFlag GetTxGSM() = 0;
    virtual void SetTxGSM(TFlag Value);
    virtual TFlag GetUseBuzzer();
    virtual void SetUseBuzzer(TFlag Value);
    virtual TFlag GetGuardSnd();
    virtual void SetGuardSnd(TFlag Value);
    virtual uint8_t GetBusID();
    virtual void SetBusID(uint8_t Value);
    virtual void ReadRX_Buffer();
    virtual void UpdateTX_Buffer();
    virtual uint8_t GetTX_Size() = 0;
    virtual bool CheckWriteOK();
    virtual void SetDefaults();

protected:
    uint8_t* TX_Buf;
    uint8_t* RX_Buf = nullptr;

    // Image byte at offset Offset of ConfigTxBuffer.
    uint8_t& B(int Offset) { return TX_Buf[Offset]; }
    // The factory image, bytes 4 .. N-2.
    virtual std::span<const uint8_t> Defaults() const = 0;

private:
    uint8_t FVersion = 0;
};

// Creates the model object of a code, or nothing for a code outside 1..6.
std::shared_ptr<TDevice> CreateDevice(int Code);

// The one current model object. Both threads reach it; every use takes its own
// reference, so a replacement never releases an object that is still in use.
class TCurrentDevice {
public:
    std::shared_ptr<TDevice> get() const { return FDevice.load(); }
    std::shared_ptr<TDevice> operator->() const { return FDevice.load(); }
    explicit operator bool() const { return FDevice.load() != nullptr; }
    TCurrentDevice& operator=(std::shared_ptr<TDevice> Device)
    {
        FDevice.store(std::move(Device));
        return *this;
    }
    template <class T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(FDevice.load()); }

private:
    std::atomic<std::shared_ptr<TDevice>> FDevice;
};

extern TCurrentDevice CurrentDevice;
