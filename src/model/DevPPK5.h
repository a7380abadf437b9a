/*
 * Extends the two-bytes-per-loop plan with single-byte fields for communication and the sounder.
 * Callers holding a plain TDevice reach the overrides, while the GSM control and event flags need
 * a pointer to this type.
 */
#pragma once
#include <array>
#include <string_view>

#include "DevSmallLoops.h"

// Transmission kinds of the five-loop panel, index = its prmDevTX.
inline constexpr std::array<std::string_view, 3> PPK5TxTypeNames = {"Отключено", "LX-710(720)VT", "RS-485"};

class TPPK5 : public TSmallLoopDevice {
public:
    TPPK5();

    // Offsets count from the start of the write frame, header included: byte 14 is element 10 of
    // the factory image.
    static constexpr int ppkTxGSM = 14, ppkDevTX = 15, ppkBusID = 16, ppkSndWrkTime = 17,
                         ppkGSM_Control = 18, ppkGSM_CIDTX = 19;
    static constexpr uint8_t FrameSize = 21;
    static constexpr uint8_t LoopCount = 5;

    uint8_t GetShlfPart(uint8_t Shlf) override;
    // Reports 1 for both delays of any loop; the inherited setter stores nothing.
    uint8_t GetShlfDelay(uint8_t Shlf, bool Exit) override;
    uint8_t GetParam(uint8_t Index) override;
    void SetParam(uint8_t Index, uint8_t Value) override;
    TFlag GetTxGSM() override;
    void SetTxGSM(TFlag Value) override;
    uint8_t GetBusID() override;
    void SetBusID(uint8_t Value) override;
    uint8_t GetTX_Size() override;

    TFlag GetGSM_ControlEnbl();
    void SetGSM_ControlEnbl(uint8_t Value);
    TFlag GetGSM_CIDTX();
    void SetGSM_CIDTX(uint8_t Value);

protected:
    std::span<const uint8_t> Defaults() const override;

private:
    int ParamOffset(uint8_t Index) const;
};
