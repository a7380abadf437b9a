/*
 * Maps the concentrator's settings onto single bytes of the configuration image. It has no loops,
 * so the loop getters answer with constants and the loop setters do nothing, which lets callers
 * treat it like a model with loops. General parameters go through an index-to-offset lookup, while
 * the other settings read and write their byte directly.
 */
#include "DevCNC1.h"

#include <array>

namespace {
// Data bytes only: entry 0 belongs to image offset 4 and entry 10 to offset 14, so the order must
// follow the cnc offsets.
constexpr std::array<uint8_t, TCNC1::FrameSize - 5> FactoryImage = {
    0x00, // notification-circuit monitoring
    0x33, // relays: both "До сброса"
    0x10, // control-relay parameter
    0x01, // internal buzzer used
    0x00, // expanders mask
    0x00, // radio transmitter
    0x00, // GSM communicator
    0x00, // indication-unit options
    0x00, // expander reset from the indication unit
    0x01, // control by SMS
    0x00, // events over GSM
};
// Ties the last data offset, 14, to the place just before the check byte at 15.
static_assert(TCNC1::cncGSM_CIDTX == TCNC1::FrameSize - 2);

// The concentrator's answers for loops it does not have.
constexpr uint8_t FixedLoop1Type = 3, FixedOtherType = 1;
constexpr uint8_t FixedLoop1CID = 4, FixedOtherCID = 29;
constexpr uint8_t FixedNoGuardParts = 255;
} // namespace

TCNC1::TCNC1() : TDevice(devCNC1) {}

std::span<const uint8_t> TCNC1::Defaults() const { return FactoryImage; }

uint8_t TCNC1::GetShlfType(uint8_t Shlf) { return Shlf == 1 ? FixedLoop1Type : FixedOtherType; }
// Empty on purpose: a loop write must not reach the image, where those bytes hold other settings.
void TCNC1::SetShlfType(uint8_t, uint8_t) {}
void TCNC1::SetShlfPart(uint8_t, uint8_t) {}
uint8_t TCNC1::GetShlfCID(uint8_t Shlf) { return Shlf == 1 ? FixedLoop1CID : FixedOtherCID; }
void TCNC1::SetShlfCID(uint8_t, uint8_t) {}
uint8_t TCNC1::GetShlfDelay(uint8_t, bool) { return 0; }
void TCNC1::SetShlfDelay(uint8_t, bool, uint8_t) {}
uint8_t TCNC1::GetNoGuardParts() { return FixedNoGuardParts; }

// Gives -1 for a parameter this model lacks; the getter then answers 0 and the setter leaves the
// image alone.
int TCNC1::ParamOffset(uint8_t Index) const
{
    switch (Index) {
    case prmOPsCheck: return cncOPsCheck;
    case prmRele: return cncRele;
    case prmReleCtrl: return cncReleCtrl;
    default: return -1;
    }
}

uint8_t TCNC1::GetParam(uint8_t Index)
{
    const int o = ParamOffset(Index);
    return o < 0 ? 0 : B(o);
}

void TCNC1::SetParam(uint8_t Index, uint8_t Value)
{
    const int o = ParamOffset(Index);
    if (o >= 0)
        B(o) = Value;
}

TFlag TCNC1::GetTxGSM() { return B(cncTxGSM) != 0 ? 1 : 0; }
// Any nonzero value is stored as 1, whereas the buzzer byte below passes through unchanged both
// ways.
void TCNC1::SetTxGSM(TFlag Value) { B(cncTxGSM) = Value ? 1 : 0; }
TFlag TCNC1::GetUseBuzzer() { return B(cncBuzzer); }
void TCNC1::SetUseBuzzer(TFlag Value) { B(cncBuzzer) = Value; }
uint8_t TCNC1::GetTX_Size() { return FrameSize; }

TFlag TCNC1::GetTxVT() { return B(cncTxVT) != 0 ? 1 : 0; }
// Stores the value as given, and the getter reduces it: after writing 5 the image holds 5 but
// GetTxVT answers 1. The GSM control, GSM_CIDTX and reset flags below work the same way.
void TCNC1::SetTxVT(uint8_t Value) { B(cncTxVT) = Value; }
uint8_t TCNC1::GetExpMask() { return B(cncExpMask); }
void TCNC1::SetExpMask(uint8_t Value) { B(cncExpMask) = Value; }
TFlag TCNC1::GetGSM_ControlEnbl() { return B(cncGSM_Control) != 0 ? 1 : 0; }
void TCNC1::SetGSM_ControlEnbl(uint8_t Value) { B(cncGSM_Control) = Value; }
TFlag TCNC1::GetGSM_CIDTX() { return B(cncGSM_CIDTX) != 0 ? 1 : 0; }
void TCNC1::SetGSM_CIDTX(uint8_t Value) { B(cncGSM_CIDTX) = Value; }
TFlag TCNC1::GetBVIEnableReset() { return B(cncBVIEnableReset) != 0 ? 1 : 0; }
void TCNC1::SetBVIEnableReset(uint8_t Value) { B(cncBVIEnableReset) = Value; }
uint8_t TCNC1::GetBVIAlarm() { return B(cncBVIAlarm); }
void TCNC1::SetBVIAlarm(uint8_t Value) { B(cncBVIAlarm) = Value; }
