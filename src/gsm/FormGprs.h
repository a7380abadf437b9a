#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "GsmBuffers.h"

// Block 3: GPRS access (APN, user name, password) of the two SIM cards.

// One carrier preset.
struct TOperators {
    std::string_view Name;
    std::string_view APN;
    std::string_view User;
    std::string_view Password;
};

// The presets, in the order of the preset boxes.
inline constexpr std::array<TOperators, 4> Operators = {{
    {"Билайн", "internet.beeline.ru", "beeline", "beeline"},
    {"МТС", "internet.mts.ru", "mts", "mts"},
    {"Tele2", "internet.tele2.ru", "", ""},
    {"Megafon", "internet", "", ""},
}};

inline constexpr int gprsMaxText = 31;    // characters of each of the six texts
inline constexpr int gprsFirstRecord = 4;

// The six texts of the GPRS window, UTF-8.
struct TGprsTexts {
    std::string APN1, User1, Pass1;
    std::string APN2, User2, Pass2;

    bool operator==(const TGprsTexts&) const = default;
};

// The six texts cut to 31 characters each.
TGprsTexts GPRS_Limit(const TGprsTexts& Texts);
// Both SIM cards on preset 0, as the window's defaults give them.
TGprsTexts GPRS_DefaultTexts();

// Who holds the six texts: the GPRS window once it exists, a plain store before.
class IGprsFields {
public:
    virtual ~IGprsFields() = default;
    virtual TGprsTexts GprsTexts() const = 0;                 // the six texts as they stand
    virtual void SetGprsTexts(const TGprsTexts& Texts) = 0;   // replaces them (held to 31 characters)
};

// A holder of the six texts without a window.
class TGprsTextStore : public IGprsFields {
public:
    TGprsTexts GprsTexts() const override { return Texts_; }
    void SetGprsTexts(const TGprsTexts& Texts) override { Texts_ = GPRS_Limit(Texts); }

private:
    TGprsTexts Texts_;
};

// The current holder of the six texts (the one registered, else a built-in store).
IGprsFields& GprsFields();
// Registers the window as the holder; nullptr returns to the built-in store.
void SetGprsFields(IGprsFields* Fields);

// True for Backspace, "-", ".", "0".."9", "A".."Z", "a".."z" and "_".
bool IsGPRSChar(char32_t C);
// Writes the bytes of Text and a byte 0 from Pos on and moves Pos past the 0; never writes past Buf's end.
void PutZString(std::string_view Text, std::span<uint8_t> Buf, int& Pos);
// Collects bytes from Pos up to a byte 0 or 31 bytes, moves Pos past them and one more byte; never reads past Buf's end.
std::string GetZString(std::span<const uint8_t> Buf, int& Pos);

// Builds block 3 from the six texts; both APNs empty: byte 0 := 0 and nothing else changes.
void GPRS_UpdateTX_Buffer(const TGprsTexts& Texts);
// The six texts held in block 3; nullopt when the buffer holds no GPRS block (byte 0 is 0 or byte 3 is not 3).
std::optional<TGprsTexts> GPRS_ReadBlock();
