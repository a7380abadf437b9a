#include "DevPPKN_A.h"

#include <array>

namespace {
// Networked panel with two-threshold fire loops: a 4-bit type field (bit 6 included),
// so the re-arm flags move to a mask byte of their own.
constexpr TEightLoopLayout Layout{
    .Code = devPPKNA, .FrameSize = 49, .TypeBits = 0x0F, .RearmMask = 36,
    .NoGuardParts = 37, .PartDeps = 38, .DevTX = 39, .OPsCheck = 40, .Rele = 41, .ReleCtrl = 42,
    .SysCFG = 43, .GuardSnd = 44, .SndWrkTime = 45, .LampMode = 46, .BusID = 47};
static_assert(LayoutFits(Layout));

constexpr std::array<uint8_t, 44> FactoryImage = {
    // loop byte, event, exit delay, entry delay
    0x38, 0x17, 0x1E, 0x1E,  // 1 "Дверной"
    0x28, 0x14, 0x00, 0x00,  // 2 "Охранный"
    0x28, 0x14, 0x00, 0x00,  // 3
    0x28, 0x14, 0x00, 0x00,  // 4
    0x08, 0x10, 0x00, 0x00,  // 5 "Тревожный"
    0x10, 0x0F, 0x00, 0x00,  // 6 "Тихий тревожный"
    0x18, 0x04, 0x00, 0x00,  // 7 "Пожарный"
    0x18, 0x04, 0x00, 0x00,  // 8
    0xFF,                    // re-arm mask: every loop
    0x00,                    // partitions without a guard loop
    0x00,                    // arming dependencies of partition 1
    0x00,                    // prmDevTX
    0x00,                    // prmOPsCheck
    0x33,                    // prmRele
    0x10,                    // prmReleCtrl
    0x80,                    // prmSysCFG
    0x01,                    // siren signals of arming
    0x02,                    // prmSndWrkTime
    0x10,                    // prmLampMode
    0x01,                    // network number
};
static_assert(FactoryImage.size() == Layout.FrameSize - 5);
} // namespace

TPPKNA::TPPKNA() : TEightLoopDevice(Layout) {}
std::span<const uint8_t> TPPKNA::Defaults() const { return FactoryImage; }
