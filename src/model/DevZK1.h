/*
 * Adds the communicator's own flags to the shared small-loop plan. Partitions, delays and the
 * network number keep the inherited behaviour: they read as 0 and ignore writes.
 */
#pragma once
#include "DevSmallLoops.h"

// Fire communicator: two loops, two relays, 12 data bytes.
class TZK1 : public TSmallLoopDevice {
public:
    TZK1();

    // Byte 10 has no accessor here; a value read from the device stays in the image and is sent
    // back.
    static constexpr int zkOPsCheck = 8, zkRele = 9, zkReserved = 10, zkBuzzer = 11, zkTxVT = 12,
                         zkTxGSM = 13, zkGSM_Control = 14, zkGSM_CIDTX = 15;
    // Four header bytes, 12 data bytes and the checksum make 17.
    static constexpr uint8_t FrameSize = 17;
    static constexpr uint8_t LoopCount = 2;

    uint8_t GetParam(uint8_t Index) override;
    void SetParam(uint8_t Index, uint8_t Value) override;
    TFlag GetTxGSM() override;
    void SetTxGSM(TFlag Value) override;
    TFlag GetUseBuzzer() override;
    void SetUseBuzzer(TFlag Value) override;
    uint8_t GetTX_Size() override;

    TFlag GetTxVT();
    void SetTxVT(uint8_t Value);
    TFlag GetGSM_ControlEnbl();
    void SetGSM_ControlEnbl(uint8_t Value);
    TFlag GetGSM_CIDTX();
    void SetGSM_CIDTX(uint8_t Value);

protected:
    std::span<const uint8_t> Defaults() const override;

private:
    int ParamOffset(uint8_t Index) const;
};
