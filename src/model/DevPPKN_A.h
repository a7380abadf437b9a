/*
 * Pairs the eight-loop base with a layout that has a re-arm mask byte.
 */
#pragma once
#include "DevEightLoop.h"

class TPPKNA : public TEightLoopDevice {
public:
    TPPKNA();

protected:
    std::span<const uint8_t> Defaults() const override;
};
