/*
 * Implements the eight-loop panels once, with a layout supplying what differs between models:
 * image offsets, the width of the loop type field and the frame size. Each accessor turns a loop
 * or parameter number into an image offset and then reads or changes the byte, or just some of its
 * bits. An offset below zero means the item does not exist, so reads give 0 and writes are
 * dropped.
 */
#include "DevEightLoop.h"

#include "BitOps.h"

TEightLoopDevice::TEightLoopDevice(const TEightLoopLayout& Layout) : TDevice(Layout.Code), FLayout(Layout) {}

int TEightLoopDevice::LoopOffset(uint8_t Shlf, int Field) const
{
    if (Shlf < 1 || Shlf > LoopCount8)
        return -1;
    // Loops count from 1 and Shlf is not reduced, so loop 1's record starts one record size into
    // the image.
    return LoopRecordSize * Shlf + Field;
}

uint8_t TEightLoopDevice::GetShlfType(uint8_t Shlf)
{
    const int o = LoopOffset(Shlf, lpByte);
    // TypeBits is the mask before shifting, so the byte is moved down first and masked afterwards.
    return o < 0 ? 0 : static_cast<uint8_t>((B(o) >> 3) & FLayout.TypeBits);
}

void TEightLoopDevice::SetShlfType(uint8_t Shlf, uint8_t Value)
{
    const int o = LoopOffset(Shlf, lpByte);
    if (o < 0)
        return;
    const uint8_t field = static_cast<uint8_t>(FLayout.TypeBits << 3);
    // Only the type bits change, and excess bits of Value are cut off. With TypeBits 7 the field
    // is 0x38, so writing type 5 into 0x02 gives 0x2A and the low bits survive.
    B(o) = static_cast<uint8_t>((B(o) & ~field) | ((Value << 3) & field));
}

uint8_t TEightLoopDevice::GetShlfPart(uint8_t Shlf)
{
    const int o = LoopOffset(Shlf, lpByte);
    return o < 0 ? 0 : static_cast<uint8_t>(B(o) & lbPartMask);
}

void TEightLoopDevice::SetShlfPart(uint8_t Shlf, uint8_t Value)
{
    const int o = LoopOffset(Shlf, lpByte);
    // The loop's type and flags share this byte, so only the partition bits are replaced.
    if (o >= 0)
        B(o) = static_cast<uint8_t>((B(o) & ~lbPartMask) | (Value & lbPartMask));
}

uint8_t TEightLoopDevice::GetShlfCID(uint8_t Shlf)
{
    const int o = LoopOffset(Shlf, lpEvent);
    return o < 0 ? 0 : B(o);
}

void TEightLoopDevice::SetShlfCID(uint8_t Shlf, uint8_t Value)
{
    const int o = LoopOffset(Shlf, lpEvent);
    if (o >= 0)
        B(o) = Value;
}

TFlag TEightLoopDevice::GetShlfRearm(uint8_t Shlf)
{
    const int o = LoopOffset(Shlf, lpByte);
    if (o < 0)
        return 0;
    // One mask byte holds all eight loops, loop 1 in bit 0. The result is the bit itself, not 1:
    // loop 3 gives 4, so test it for nonzero.
    if (FLayout.RearmMask >= 0)
        return static_cast<uint8_t>(B(FLayout.RearmMask) & (1u << (Shlf - 1)));
    return static_cast<uint8_t>(B(o) & (1u << lbRearmBit));
}

void TEightLoopDevice::SetShlfRearm(uint8_t Shlf, TFlag Value)
{
    // Checked even when the mask byte is used, because Shlf - 1 is a valid bit number only for
    // loops 1 to 8.
    const int o = LoopOffset(Shlf, lpByte);
    if (o < 0)
        return;
    // Byte and bit must be chosen by the same test: either the shared mask with a bit per loop, or
    // the loop's own byte with a fixed bit.
    uint8_t& b = FLayout.RearmMask >= 0 ? B(FLayout.RearmMask) : B(o);
    const uint8_t bit = FLayout.RearmMask >= 0 ? static_cast<uint8_t>(Shlf - 1) : lbRearmBit;
    if (Value)
        SetBit(b, bit);
    else
        ClearBit(b, bit);
}

TFlag TEightLoopDevice::GetShlfFireReCheck(uint8_t Shlf)
{
    const int o = LoopOffset(Shlf, lpByte);
    // Returns the masked bit, so a set flag is nonzero but not necessarily 1.
    return o < 0 ? 0 : static_cast<uint8_t>(B(o) & (1u << lbFireReCheckBit));
}

void TEightLoopDevice::SetShlfFireReCheck(uint8_t Shlf, TFlag Value)
{
    const int o = LoopOffset(Shlf, lpByte);
    if (o < 0)
        return;
    if (Value)
        SetBit(B(o), lbFireReCheckBit);
    else
        ClearBit(B(o), lbFireReCheckBit);
}

uint8_t TEightLoopDevice::GetShlfDelay(uint8_t Shlf, bool Exit)
{
    // Exit true picks the exit delay and false the entry delay; both lie in the same loop record.
    const int o = LoopOffset(Shlf, Exit ? lpExitDelay : lpEntryDelay);
    return o < 0 ? 0 : B(o);
}

void TEightLoopDevice::SetShlfDelay(uint8_t Shlf, bool Exit, uint8_t Value)
{
    const int o = LoopOffset(Shlf, Exit ? lpExitDelay : lpEntryDelay);
    if (o >= 0)
        B(o) = Value;
}

uint8_t TEightLoopDevice::GetPartDeps() { return B(FLayout.PartDeps); }
void TEightLoopDevice::SetPartDeps(uint8_t Value) { B(FLayout.PartDeps) = Value; }
uint8_t TEightLoopDevice::GetNoGuardParts() { return B(FLayout.NoGuardParts); }
void TEightLoopDevice::SetNoGuardParts(uint8_t Value) { B(FLayout.NoGuardParts) = Value; }

// An index outside the list gives -1, and a negative layout entry has the same effect in GetParam
// and SetParam.
int TEightLoopDevice::ParamOffset(uint8_t Index) const
{
    switch (Index) {
    case prmDevTX: return FLayout.DevTX;
    case prmOPsCheck: return FLayout.OPsCheck;
    case prmSysCFG: return FLayout.SysCFG;
    case prmSndWrkTime: return FLayout.SndWrkTime;
    case prmLampMode: return FLayout.LampMode;
    case prmRele: return FLayout.Rele;
    case prmReleCtrl: return FLayout.ReleCtrl;
    default: return -1;
    }
}

uint8_t TEightLoopDevice::GetParam(uint8_t Index)
{
    const int o = ParamOffset(Index);
    return o < 0 ? 0 : B(o);
}

void TEightLoopDevice::SetParam(uint8_t Index, uint8_t Value)
{
    const int o = ParamOffset(Index);
    if (o >= 0)
        B(o) = Value;
}

// Derived from the DevTX parameter: only the value 2 counts as GSM, so writing prmDevTX also
// decides whether transfers include the GSM blocks.
TFlag TEightLoopDevice::GetTxGSM() { return B(FLayout.DevTX) == 2 ? 1 : 0; }

TFlag TEightLoopDevice::GetUseBuzzer() { return BitIsSet(B(FLayout.SysCFG), scfgBuzzerBit) ? 1 : 0; }

void TEightLoopDevice::SetUseBuzzer(TFlag Value)
{
    // Changes one bit, since the SysCFG byte also holds other settings.
    if (Value)
        SetBit(B(FLayout.SysCFG), scfgBuzzerBit);
    else
        ClearBit(B(FLayout.SysCFG), scfgBuzzerBit);
}

TFlag TEightLoopDevice::GetGuardSnd()
{
    // A layout with a byte of its own for this setting uses it; otherwise the setting is a bit of
    // SysCFG.
    if (FLayout.GuardSnd >= 0)
        return B(FLayout.GuardSnd) != 0 ? 1 : 0;
    return BitIsSet(B(FLayout.SysCFG), scfgGuardSndBit) ? 1 : 0;
}

void TEightLoopDevice::SetGuardSnd(TFlag Value)
{
    // The separate byte takes Value as given, and the getter reduces it to 0 or 1.
    if (FLayout.GuardSnd >= 0)
        B(FLayout.GuardSnd) = Value;
    else if (Value)
        SetBit(B(FLayout.SysCFG), scfgGuardSndBit);
    else
        ClearBit(B(FLayout.SysCFG), scfgGuardSndBit);
}

// Without a bus address in the layout the answer is 0, which a caller cannot tell from a stored 0.
uint8_t TEightLoopDevice::GetBusID() { return FLayout.BusID >= 0 ? B(FLayout.BusID) : 0; }

void TEightLoopDevice::SetBusID(uint8_t Value)
{
    if (FLayout.BusID >= 0)
        B(FLayout.BusID) = Value;
}

// Used both as the number of configuration bytes to send and in the length test of a reply.
uint8_t TEightLoopDevice::GetTX_Size() { return FLayout.FrameSize; }
