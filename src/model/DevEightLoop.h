#pragma once
#include "Devices.h"

// Where one of the 8-loop models keeps its fields; -1 marks a field the model lacks.
struct TEightLoopLayout {
    uint8_t Code;
    uint8_t FrameSize;      // N
    uint8_t TypeBits;       // value mask of the type field, which starts at bit 3
    int RearmMask;          // byte of per-loop re-arm bits, or -1: bit 6 of the loop byte
    int NoGuardParts;
    int PartDeps;
    int DevTX;
    int OPsCheck;
    int Rele;
    int ReleCtrl;
    int SysCFG;
    int GuardSnd;           // byte of its own, or -1: bit 6 of prmSysCFG
    int SndWrkTime;
    int LampMode;
    int BusID;
};

inline constexpr int LoopCount8 = 8;
inline constexpr int LoopRecordSize = 4;
inline constexpr int lpByte = 0, lpEvent = 1, lpExitDelay = 2, lpEntryDelay = 3;
inline constexpr uint8_t lbPartMask = 0x07, lbRearmBit = 6, lbFireReCheckBit = 7;
inline constexpr uint8_t scfgGuardSndBit = 6, scfgBuzzerBit = 7;

constexpr bool LayoutFits(const TEightLoopLayout& l)
{
    const int fields[] = {l.RearmMask, l.NoGuardParts, l.PartDeps, l.DevTX, l.OPsCheck, l.Rele,
                          l.ReleCtrl, l.SysCFG, l.GuardSnd, l.SndWrkTime, l.LampMode, l.BusID};
    for (int f : fields)
        if (f != -1 && (f < 4 + LoopCount8 * LoopRecordSize || f > l.FrameSize - 2))
            return false;
    return true;
}

class TEightLoopDevice : public TDevice {
public:
    explicit TEightLoopDevice(const TEightLoopLayout& Layout);

    uint8_t GetShlfType(uint8_t Shlf) override;
    void SetShlfType(uint8_t Shlf, uint8_t Value) override;
    uint8_t GetShlfPart(uint8_t Shlf) override;
    void SetShlfPart(uint8_t Shlf, uint8_t Value) override;
    uint8_t GetShlfCID(uint8_t Shlf) override;
    void SetShlfCID(uint8_t Shlf, uint8_t Value) override;
    TFlag GetShlfRearm(uint8_t Shlf) override;
    void SetShlfRearm(uint8_t Shlf, TFlag Value) override;
    TFlag GetShlfFireReCheck(uint8_t Shlf) override;
    void SetShlfFireReCheck(uint8_t Shlf, TFlag Value) override;
    uint8_t GetShlfDelay(uint8_t Shlf, bool Exit) override;
    void SetShlfDelay(uint8_t Shlf, bool Exit, uint8_t Value) override;
    uint8_t GetPartDeps() override;
    void SetPartDeps(uint8_t Value) override;
    uint8_t GetNoGuardParts() override;
    void SetNoGuardParts(uint8_t Value) override;
    uint8_t GetParam(uint8_t Index) override;
    void SetParam(uint8_t Index, uint8_t Value) override;
    TFlag GetTxGSM() override;
    TFlag GetUseBuzzer() override;
    void SetUseBuzzer(TFlag Value) override;
    TFlag GetGuardSnd() override;
    void SetGuardSnd(TFlag Value) override;
    uint8_t GetBusID() override;
    void SetBusID(uint8_t Value) override;
    uint8_t GetTX_Size() override;

private:
    const TEightLoopLayout& FLayout;
    // Image offset of a loop's field, or -1 for a loop the model lacks.
    int LoopOffset(uint8_t Shlf, int Field) const;
    int ParamOffset(uint8_t Index) const;
};
