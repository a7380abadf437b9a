#include "DevPPKP.h"

#include <array>

namespace {
// Stand-alone panel: re-arm in bit 6 of the loop byte, siren signals in bit 6 of prmSysCFG.
constexpr TEightLoopLayout Layout{
    .Code = devPPKP, .FrameSize = 46, .TypeBits = 0x07, .RearmMask = -1,
    .NoGuardParts = 36, .PartDeps = 37, .DevTX = 38, .OPsCheck = 39, .Rele = 40, .ReleCtrl = 41,
    .SysCFG = 42, .GuardSnd = -1, .SndWrkTime = 43, .LampMode = 44, .BusID = -1};
static_assert(LayoutFits(Layout));

constexpr std::array<uint8_t, 41> FactoryImage = {
    // loop byte, event, exit delay, entry delay
    0x78, 0x17, 0x1E, 0x1E,  // 1 "Дверной"
    0x68, 0x14, 0x00, 0x00,  // 2 "Охранный"
    0x68, 0x14, 0x00, 0x00,  // 3
    0x68, 0x14, 0x00, 0x00,  // 4
    0x48, 0x10, 0x00, 0x00,  // 5 "Тревожный"
    0x50, 0x0F, 0x00, 0x00,  // 6 "Тихий тревожный"
    0x58, 0x04, 0x00, 0x00,  // 7 "Пожарный"
    0x58, 0x04, 0x00, 0x00,  // 8
    0x00,                    // partitions without a guard loop
    0x00,                    // arming dependencies of partition 1
    0x00,                    // prmDevTX
    0x00,                    // prmOPsCheck
    0x33,                    // prmRele
    0x10,                    // prmReleCtrl
    0xC0,                    // prmSysCFG
    0x02,                    // prmSndWrkTime
    0x10,                    // prmLampMode
};
static_assert(FactoryImage.size() == Layout.FrameSize - 5);
} // namespace

TPPKP::TPPKP() : TEightLoopDevice(Layout) {}
std::span<const uint8_t> TPPKP::Defaults() const { return FactoryImage; }
