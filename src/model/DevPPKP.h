/*
 * Pairs the eight-loop base with a layout that has no network number.
 */
#pragma once
#include "DevEightLoop.h"

class TPPKP : public TEightLoopDevice {
public:
    TPPKP();

protected:
    std::span<const uint8_t> Defaults() const override;
};
