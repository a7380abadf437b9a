/*
 * Keeps the five-loop panel's settings directly in the shared configuration image, so a setter
 * changes the bytes that the next write frame carries. Loop types and events go through the base
 * class, the other fields through fixed offsets or ParamOffset. SetDefaults copies the factory
 * image in as one block, so its byte order must match those offsets.
 */
#include "DevPPK5.h"

namespace {
constexpr std::array<uint8_t, TPPK5::FrameSize - 5> FactoryImage = {
    0x07, 0x17, // loop 1 "Дверной", "ВХОД/ВЫХОД"
    0x05, 0x14, // loop 2 "Охранный", "ПЕРИМЕТР"
    0x06, 0x15, // loop 3 "Внутренний", "ВНУТРЕННЯЯ"
    0x02, 0x0F, // loop 4 "Тихий тревожный", "Т.К.ТИХАЯ"
    0x03, 0x04, // loop 5 "Пожарный", "ПОЖАР"
    0x00,       // GSM communicator
    0x00,       // transmission type
    0x01,       // network number
    0x02,       // sounder minutes
    0x00,       // control by SMS
    0x00,       // events over GSM
};
// The last field sits at byte 19, right before the checksum at byte 20.
static_assert(TPPK5::ppkGSM_CIDTX == TPPK5::FrameSize - 2);
// Loop 5 keeps its event at 2*5+3 = 13, so other fields may start at 14.
static_assert(2 * TPPK5::LoopCount + 3 < TPPK5::ppkTxGSM);
} // namespace

TPPK5::TPPK5() : TSmallLoopDevice(devPPK5, LoopCount) {}

std::span<const uint8_t> TPPK5::Defaults() const { return FactoryImage; }

uint8_t TPPK5::GetShlfPart(uint8_t) { return 1; }
uint8_t TPPK5::GetShlfDelay(uint8_t, bool) { return 1; }

int TPPK5::ParamOffset(uint8_t Index) const
{
    switch (Index) {
    case prmDevTX: return ppkDevTX;
    case prmSndWrkTime: return ppkSndWrkTime;
    default: return -1;
    }
}

uint8_t TPPK5::GetParam(uint8_t Index)
{
    // An index without a field reads as 0, just like a stored 0.
    const int o = ParamOffset(Index);
    return o < 0 ? 0 : B(o);
}

void TPPK5::SetParam(uint8_t Index, uint8_t Value)
{
    const int o = ParamOffset(Index);
    if (o >= 0)
        B(o) = Value;
}

TFlag TPPK5::GetTxGSM() { return B(ppkTxGSM) != 0 ? 1 : 0; }
void TPPK5::SetTxGSM(TFlag Value) { B(ppkTxGSM) = Value ? 1 : 0; }
uint8_t TPPK5::GetBusID() { return B(ppkBusID); }
void TPPK5::SetBusID(uint8_t Value) { B(ppkBusID) = Value; }
uint8_t TPPK5::GetTX_Size() { return FrameSize; }

TFlag TPPK5::GetGSM_ControlEnbl() { return B(ppkGSM_Control) != 0 ? 1 : 0; }
// Stores the byte as given: 5 goes out as 5, though the getter reports 1.
void TPPK5::SetGSM_ControlEnbl(uint8_t Value) { B(ppkGSM_Control) = Value; }
TFlag TPPK5::GetGSM_CIDTX() { return B(ppkGSM_CIDTX) != 0 ? 1 : 0; }
void TPPK5::SetGSM_CIDTX(uint8_t Value) { B(ppkGSM_CIDTX) = Value; }
