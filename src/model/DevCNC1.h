/*
 * Declares the concentrator's version of the common device interface, with its settings held in
 * the configuration image at the offsets listed here. Overrides serve code that handles every
 * model alike, and the accessors after them cover settings particular to this panel.
 */
#pragma once
#include "Devices.h"

// Network concentrator: no loops, 11 data bytes.
class TCNC1 : public TDevice {
public:
    TCNC1();

    // Image offsets.
    static constexpr int cncOPsCheck = 4, cncRele = 5, cncReleCtrl = 6, cncBuzzer = 7, cncExpMask = 8,
                         cncTxVT = 9, cncTxGSM = 10, cncBVIAlarm = 11, cncBVIEnableReset = 12,
                         cncGSM_Control = 13, cncGSM_CIDTX = 14;
    // Four header bytes, 11 data bytes and the check byte.
    static constexpr uint8_t FrameSize = 16;
    // Bit 7 is the value 0x80 in the mask.
    static constexpr uint8_t BVIBit = 7; // bit of the expanders mask: indication unit fitted

    uint8_t GetShlfType(uint8_t Shlf) override;
    void SetShlfType(uint8_t Shlf, uint8_t Value) override;
    void SetShlfPart(uint8_t Shlf, uint8_t Value) override;
    uint8_t GetShlfCID(uint8_t Shlf) override;
    void SetShlfCID(uint8_t Shlf, uint8_t Value) override;
    uint8_t GetShlfDelay(uint8_t Shlf, bool Exit) override;
    void SetShlfDelay(uint8_t Shlf, bool Exit, uint8_t Value) override;
    uint8_t GetNoGuardParts() override;
    uint8_t GetParam(uint8_t Index) override;
    void SetParam(uint8_t Index, uint8_t Value) override;
    // Decides whether a transfer goes on to the GSM blocks after the configuration.
    TFlag GetTxGSM() override;
    void SetTxGSM(TFlag Value) override;
    TFlag GetUseBuzzer() override;
    void SetUseBuzzer(TFlag Value) override;
    // Also sets the shortest reply accepted as this model's configuration: 16 + 1 = 17 bytes.
    uint8_t GetTX_Size() override;

    TFlag GetTxVT();
    void SetTxVT(uint8_t Value);
    uint8_t GetExpMask();
    void SetExpMask(uint8_t Value);
    TFlag GetGSM_ControlEnbl();
    void SetGSM_ControlEnbl(uint8_t Value);
    TFlag GetGSM_CIDTX();
    void SetGSM_CIDTX(uint8_t Value);
    TFlag GetBVIEnableReset();
    void SetBVIEnableReset(uint8_t Value);
    uint8_t GetBVIAlarm();
    void SetBVIAlarm(uint8_t Value);

protected:
    std::span<const uint8_t> Defaults() const override;

private:
    // Image offset of a general parameter, or -1 when the model has none.
    int ParamOffset(uint8_t Index) const;
};
