/*
 * Leaves field access to the eight-loop base and supplies factory settings.
 */
#pragma once
#include "DevEightLoop.h"

class TPPKN : public TEightLoopDevice {
public:
    TPPKN();

protected:
    std::span<const uint8_t> Defaults() const override;
};
