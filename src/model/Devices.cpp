/*
 * Moves configurations between the reply buffer and the write frame for any model, using the size
 * and defaults each model supplies. A reply is copied into the image, edited through the
 * accessors, then framed by UpdateTX_Buffer before sending. Since the image is global, creating
 * another model object through this base does not reset it.
 */
#include "Devices.h"

#include <algorithm>

#include "BCC.h"
#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevPPKN.h"
#include "DevPPKN_A.h"
#include "DevPPKP.h"
#include "DevZK1.h"
#include "GlobalVars.h"
#include "MyConst.h"

TCurrentDevice CurrentDevice;

// RX_Buf stays null until ReadRX_Buffer or CheckWriteOK sets it.
TDevice::TDevice(uint8_t Code) : DevType(Code), TX_Buf(ConfigTxBuffer) {}

uint8_t TDevice::GetVersion() { return FVersion; }
// The defaults below let a model omit a feature: reads give 0 and writes are dropped.
uint8_t TDevice::GetShlfPart(uint8_t) { return 0; }
TFlag TDevice::GetShlfRearm(uint8_t) { return 0; }
void TDevice::SetShlfRearm(uint8_t, TFlag) {}
TFlag TDevice::GetShlfFireReCheck(uint8_t) { return 0; }
void TDevice::SetShlfFireReCheck(uint8_t, TFlag) {}
uint8_t TDevice::GetPartDeps() { return 0; }
void TDevice::SetPartDeps(uint8_t) {}
uint8_t TDevice::GetNoGuardParts() { return 0; }
void TDevice::SetNoGuardParts(uint8_t) {}
void TDevice::SetTxGSM(TFlag) {}
TFlag TDevice::GetUseBuzzer() { return 0; }
void TDevice::SetUseBuzzer(TFlag) {}
TFlag TDevice::GetGuardSnd() { return 0; }
void TDevice::SetGuardSnd(TFlag) {}
uint8_t TDevice::GetBusID() { return 0; }
void TDevice::SetBusID(uint8_t) {}

// Every model's frame: the reply carries image byte k as reply byte k+1.
void TDevice::ReadRX_Buffer()
{
    RX_Buf = RxBuffer;
    FVersion = RX_Buf[frmVersion];
    const int n = GetTX_Size();
    // For n = 21, reply bytes 5..20 land in image bytes 4..19.
    std::copy(RX_Buf + frmHeaderSize + 1, RX_Buf + n, TX_Buf + frmHeaderSize);
}

void TDevice::UpdateTX_Buffer()
{
    TX_Buf = ConfigTxBuffer;
    const uint8_t n = GetTX_Size();
    TX_Buf[frmStart] = FrameStart;
    TX_Buf[frmLength] = n;
    TX_Buf[frmKind] = fkWrite;
    TX_Buf[frmBlock] = blkConfig;
    // Comes last because the checksum covers the header and image, bytes 0..n-2.
    TX_Buf[n - 1] = CalcBCC(TX_Buf, n - 1);
}

bool TDevice::CheckWriteOK()
{
    RX_Buf = RxBuffer;
    TX_Buf = ConfigTxBuffer;
    const int n = GetTX_Size();
    // Needs the read-back reply in RxBuffer before ReadRX_Buffer runs; that copy would make both
    // sides equal.
    return std::equal(TX_Buf + frmHeaderSize, TX_Buf + n - 1, RX_Buf + frmHeaderSize + 1);
}

void TDevice::SetDefaults()
{
    const auto d = Defaults();
    // Header and checksum stay stale until UpdateTX_Buffer.
    std::copy(d.begin(), d.end(), TX_Buf + frmHeaderSize);
}

std::shared_ptr<TDevice> CreateDevice(int Code)
{
    switch (Code) {
    case devPPKP: return std::make_shared<TPPKP>();
    case devPPKN: return std::make_shared<TPPKN>();
    case devCNC1: return std::make_shared<TCNC1>();
    case devPPKNA: return std::make_shared<TPPKNA>();
    case devPPK5: return std::make_shared<TPPK5>();
    case devZK1: return std::make_shared<TZK1>();
    // Catalogue row 0 also ends here.
    default: return nullptr;
    }
}
