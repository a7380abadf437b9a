/*
 * Maps the fire communicator's relay, buzzer and transmitter settings onto single bytes of the
 * shared configuration image. Generic parameters are resolved by ParamOffset, and the remaining
 * fields have accessors with fixed offsets. Defaults feeds the inherited SetDefaults, which
 * overwrites the whole image from byte 4 on.
 */
#include "DevZK1.h"

#include <array>

namespace {
constexpr std::array<uint8_t, TZK1::FrameSize - 5> FactoryImage = {
    0x01, 0x04, // loop 1 "Тревожный", "ПОЖАР"
    0x01, 0x65, // loop 2 "Тревожный", "ШЛЕЙФ НЕИСПР"
    0x00,       // notification-circuit monitoring
    0x00,       // relays off
    0x00,       // reserved
    0x01,       // internal buzzer used
    0x00,       // radio transmitter
    0x00,       // GSM communicator
    0x01,       // control by SMS
    0x00,       // events over GSM
};
static_assert(TZK1::zkGSM_CIDTX == TZK1::FrameSize - 2);
// Loop 2 ends at byte 2*2+3 = 7, so the first other field can take byte 8.
static_assert(2 * TZK1::LoopCount + 3 < TZK1::zkOPsCheck);
} // namespace

TZK1::TZK1() : TSmallLoopDevice(devZK1, LoopCount) {}

std::span<const uint8_t> TZK1::Defaults() const { return FactoryImage; }

int TZK1::ParamOffset(uint8_t Index) const
{
    switch (Index) {
    case prmOPsCheck: return zkOPsCheck;
    case prmRele: return zkRele;
    // Any other index gives -1, which GetParam turns into 0 and SetParam into no write.
    default: return -1;
    }
}

uint8_t TZK1::GetParam(uint8_t Index)
{
    const int o = ParamOffset(Index);
    return o < 0 ? 0 : B(o);
}

void TZK1::SetParam(uint8_t Index, uint8_t Value)
{
    const int o = ParamOffset(Index);
    if (o >= 0)
        B(o) = Value;
}

TFlag TZK1::GetTxGSM() { return B(zkTxGSM) != 0 ? 1 : 0; }
void TZK1::SetTxGSM(TFlag Value) { B(zkTxGSM) = Value ? 1 : 0; }
// Returns the stored byte unchanged, so test it for non-zero rather than comparing it with 1.
TFlag TZK1::GetUseBuzzer() { return B(zkBuzzer); }
void TZK1::SetUseBuzzer(TFlag Value) { B(zkBuzzer) = Value; }
uint8_t TZK1::GetTX_Size() { return FrameSize; }

TFlag TZK1::GetTxVT() { return B(zkTxVT) != 0 ? 1 : 0; }
void TZK1::SetTxVT(uint8_t Value) { B(zkTxVT) = Value; }
TFlag TZK1::GetGSM_ControlEnbl() { return B(zkGSM_Control) != 0 ? 1 : 0; }
void TZK1::SetGSM_ControlEnbl(uint8_t Value) { B(zkGSM_Control) = Value; }
TFlag TZK1::GetGSM_CIDTX() { return B(zkGSM_CIDTX) != 0 ? 1 : 0; }
void TZK1::SetGSM_CIDTX(uint8_t Value) { B(zkGSM_CIDTX) = Value; }
