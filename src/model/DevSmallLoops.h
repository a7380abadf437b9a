#pragma once
#include "Devices.h"

// The five-loop panel and the fire communicator share one plan: loop n is a type byte
// at 2n+2 and an event byte at 2n+3.
class TSmallLoopDevice : public TDevice {
public:
    TSmallLoopDevice(uint8_t Code, uint8_t Loops) : TDevice(Code), FLoops(Loops) {}

    uint8_t GetShlfType(uint8_t Shlf) override { return Has(Shlf) ? B(2 * Shlf + 2) : 0; }
    void SetShlfType(uint8_t Shlf, uint8_t Value) override
    {
        if (Has(Shlf))
            B(2 * Shlf + 2) = Value;
    }
    uint8_t GetShlfCID(uint8_t Shlf) override { return Has(Shlf) ? B(2 * Shlf + 3) : 0; }
    void SetShlfCID(uint8_t Shlf, uint8_t Value) override
    {
        if (Has(Shlf))
            B(2 * Shlf + 3) = Value;
    }
    // No caller asks these of the small models; they keep nothing.
    void SetShlfPart(uint8_t, uint8_t) override {}
    uint8_t GetShlfDelay(uint8_t, bool) override { return 0; }
    void SetShlfDelay(uint8_t, bool, uint8_t) override {}

private:
    uint8_t FLoops;
    bool Has(uint8_t Shlf) const { return Shlf >= 1 && Shlf <= FLoops; }
};
