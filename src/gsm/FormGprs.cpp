/*
 * Converts the GPRS texts of two SIM cards to and from the block in the shared GprsTxBuffer, and
 * keeps track of which object currently holds those texts. Writing cuts and converts the texts,
 * lays down one record per card and closes the frame with its length and check byte. Reading walks
 * the same records in the same order, with a position that each helper moves on. Both directions
 * use the one buffer, so a read returns whatever was last put there.
 */
#include "FormGprs.h"

#include <algorithm>

#include "BCC.h"
#include "MyConst.h"
#include "QTMGSM.h"

namespace {

TGprsTextStore BuiltInStore;
// Not owned: a holder must be deregistered with SetGprsFields(nullptr) before it is destroyed, or
// GprsFields would return a dangling reference.
IGprsFields* Registered = nullptr;

// One SIM card's three texts as block bytes, each held to 31.
struct TSimAnsi {
    std::string APN, User, Pass;
};

TSimAnsi AnsiOf(const std::string& APN, const std::string& User, const std::string& Pass)
{
    auto cut = [](const std::string& s) { return Utf8ToAnsi(Utf8Left(s, gprsMaxText)); };
    return {cut(APN), cut(User), cut(Pass)};
}

// Without an APN the record is a single 0 byte, and the user name and password are not stored.
void PutRecord(const TSimAnsi& Sim, int& Pos)
{
    const std::span<uint8_t> buf(GprsTxBuffer);
    if (Sim.APN.empty()) {
        buf[static_cast<size_t>(Pos++)] = 0;
        return;
    }
    // Counts the three texts and their closing zeros, but not itself. Texts of 19, 7 and 7 bytes
    // give 36, and Pos moves on by 37.
    buf[static_cast<size_t>(Pos++)] = static_cast<uint8_t>(Sim.APN.size() + Sim.User.size() + Sim.Pass.size() + 3);
    PutZString(Sim.APN, buf, Pos);
    PutZString(Sim.User, buf, Pos);
    PutZString(Sim.Pass, buf, Pos);
}

void GetRecord(std::string& APN, std::string& User, std::string& Pass, int& Pos)
{
    const std::span<const uint8_t> buf(GprsTxBuffer);
    // The length byte is only tested for 0; the texts are separated by their closing zeros. A
    // position past the buffer reads as an empty record.
    if (Pos >= static_cast<int>(buf.size()) || buf[static_cast<size_t>(Pos)] == 0) {
        APN.clear();
        User.clear();
        Pass.clear();
        ++Pos;
        return;
    }
    ++Pos;
    APN = AnsiToUtf8(GetZString(buf, Pos));
    User = AnsiToUtf8(GetZString(buf, Pos));
    Pass = AnsiToUtf8(GetZString(buf, Pos));
}

} // namespace

TGprsTexts GPRS_Limit(const TGprsTexts& T)
{
    auto cut = [](const std::string& s) { return Utf8Left(s, gprsMaxText); };
    return {cut(T.APN1), cut(T.User1), cut(T.Pass1), cut(T.APN2), cut(T.User2), cut(T.Pass2)};
}

TGprsTexts GPRS_DefaultTexts()
{
    const TOperators& op = Operators[0];
    return {std::string(op.APN), std::string(op.User), std::string(op.Password),
            std::string(op.APN), std::string(op.User), std::string(op.Password)};
}

IGprsFields& GprsFields()
{
    return Registered ? *Registered : BuiltInStore;
}

void SetGprsFields(IGprsFields* Fields)
{
    Registered = Fields;
}

bool IsGPRSChar(char32_t C)
{
    return C == 8 || C == '-' || C == '.' || C == '_' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
           (C >= 'a' && C <= 'z');
}

void PutZString(std::string_view Text, std::span<uint8_t> Buf, int& Pos)
{
    const int size = static_cast<int>(Buf.size());
    for (char c : Text) {
        // A full buffer cuts the text and leaves no closing 0.
        if (Pos >= size)
            return;
        Buf[static_cast<size_t>(Pos++)] = static_cast<uint8_t>(c);
    }
    if (Pos < size)
        Buf[static_cast<size_t>(Pos++)] = 0;
}

std::string GetZString(std::span<const uint8_t> Buf, int& Pos)
{
    const int size = static_cast<int>(Buf.size());
    std::string out;
    while (Pos + static_cast<int>(out.size()) < size && out.size() < static_cast<size_t>(gprsMaxText)) {
        const uint8_t b = Buf[static_cast<size_t>(Pos) + out.size()];
        if (b == 0)
            break;
        out += static_cast<char>(b);
    }
    // The extra step skips the closing 0, also after a text of exactly 31 bytes, where the loop
    // stops before seeing it. "mts" at position 10 leaves Pos at 14.
    Pos = std::min(Pos + static_cast<int>(out.size()) + 1, size);
    return out;
}

void GPRS_UpdateTX_Buffer(const TGprsTexts& Texts)
{
    const TSimAnsi sim1 = AnsiOf(Texts.APN1, Texts.User1, Texts.Pass1);
    const TSimAnsi sim2 = AnsiOf(Texts.APN2, Texts.User2, Texts.Pass2);
    if (sim1.APN.empty() && sim2.APN.empty()) {
        // Marks the buffer as holding no block, so GPRS_ReadBlock then gives nullopt rather than
        // six empty texts.
        GprsTxBuffer[frmStart] = 0;
        return;
    }
    GprsTxBuffer[frmStart] = FrameStart;
    GprsTxBuffer[frmKind] = fkWrite;
    GprsTxBuffer[frmBlock] = blkGprs;
    int p = gprsFirstRecord;
    PutRecord(sim1, p);
    PutRecord(sim2, p);
    // The length includes the check byte at index p. A first record of 37 bytes and an empty
    // second one take p from 4 to 42, giving length 43. It is stored before CalcBCC is handed the
    // buffer.
    GprsTxBuffer[frmLength] = static_cast<uint8_t>(p + 1);
    GprsTxBuffer[p] = CalcBCC(GprsTxBuffer, p);
}

std::optional<TGprsTexts> GPRS_ReadBlock()
{
    if (GprsTxBuffer[frmStart] == 0 || GprsTxBuffer[frmBlock] != blkGprs)
        return std::nullopt;
    TGprsTexts t;
    int p = gprsFirstRecord;
    // The second record has no fixed place; it starts where reading the first left p, so the order
    // of these calls matters.
    GetRecord(t.APN1, t.User1, t.Pass1, p);
    GetRecord(t.APN2, t.User2, t.Pass2, p);
    return t;
}
