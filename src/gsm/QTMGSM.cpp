/*
 * Translates the five destinations of block 2 between grid texts and the bytes of GsmTxBuffer. A
 * build turns each row into a record, writes the records one after another and completes the frame
 * with length and check byte; a refresh reads the records back and turns them into rows. Records
 * vary in length, so the position of each depends on all those before it, and they can only be
 * walked from the first. The grid uses UTF-8 and the block one byte per character, hence the
 * converters at the top.
 */
#include "QTMGSM.h"

#include <algorithm>

#include "BCC.h"
#include "MyConst.h"

namespace {

// Windows-1251, bytes 0x80..0xFF. 0x98 has no character in the set and stands for U+0098,
// so that any byte from a panel survives the way to the grid and back.
constexpr char16_t AnsiHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Lies above the last Unicode code point, so no decoded character can equal it.
constexpr char32_t BadChar = 0xFFFFFFFF;

// Decodes one UTF-8 character at S[i]; a broken sequence counts as one bad byte.
char32_t DecodeOne(std::string_view S, size_t& i)
{
    // The caller guarantees i < S.size(). Each path moves i on by at least one byte, which is what
    // ends the callers' loops.
    const auto b0 = static_cast<unsigned char>(S[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int more = 0;
    // The smallest code point that needs this many bytes; anything below it is an overlong form
    // and is refused later.
    char32_t cp = 0, least = 0;
    if ((b0 & 0xE0) == 0xC0) { more = 1; cp = b0 & 0x1F; least = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { more = 2; cp = b0 & 0x0F; least = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { more = 3; cp = b0 & 0x07; least = 0x10000; }
    else { ++i; return BadChar; }
    // Here i + more is the last byte of the sequence; a text cut off before it counts as broken.
    if (i + static_cast<size_t>(more) >= S.size()) {
        ++i;
        return BadChar;
    }
    for (int k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(S[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is skipped, so a valid character right after a broken sequence
            // is still decoded.
            ++i;
            return BadChar;
        }
        // Each following byte adds six bits: 0xD0 0x90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Besides overlong forms this refuses values past the Unicode range and the surrogates, which
    // are no characters.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return BadChar;
    }
    i += static_cast<size_t>(more) + 1;
    return cp;
}

void AppendUtf8(std::string& Out, char32_t C)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        // Three bytes are enough, as the table that feeds this function holds 16-bit values only.
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

char AnsiOf(char32_t C)
{
    if (C < 0x80)
        return static_cast<char>(C);
    // The position in the table gives the byte: 0x410 stands at index 64 and becomes 0xC0.
    for (int k = 0; k < 128; ++k)
        if (AnsiHigh[k] == C)
            return static_cast<char>(0x80 + k);
    return '?';
}

template <size_t N>
int IndexOfStr(const std::array<std::string_view, N>& Items, std::string_view S)
{
    for (size_t k = 0; k < N; ++k)
        if (Items[k] == S)
            return static_cast<int>(k);
    return -1;
}

} // namespace

std::string AnsiToUtf8(std::string_view Ansi)
{
    std::string out;
    out.reserve(Ansi.size() * 2);
    for (char c : Ansi) {
        // Plain char may be signed; without the cast a high byte would give a negative table
        // index.
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{AnsiHigh[b - 0x80]});
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view Utf8)
{
    std::string out;
    out.reserve(Utf8.size());
    for (size_t i = 0; i < Utf8.size();) {
        const char32_t c = DecodeOne(Utf8, i);
        out += c == BadChar ? '?' : AnsiOf(c);
    }
    return out;
}

size_t Utf8Length(std::string_view Utf8)
{
    size_t n = 0;
    for (size_t i = 0; i < Utf8.size(); ++n)
        DecodeOne(Utf8, i);
    return n;
}

std::string Utf8Left(std::string_view Utf8, size_t Count)
{
    // i moves by whole characters, so the cut never splits a multi-byte sequence.
    size_t i = 0;
    for (size_t n = 0; n < Count && i < Utf8.size(); ++n)
        DecodeOne(Utf8, i);
    return std::string(Utf8.substr(0, i));
}

std::string StripPhoneChars(std::string_view S)
{
    std::string out(S);
    for (char c : {'+', '(', ')', '-', '.', ' '})
        out.erase(std::remove(out.begin(), out.end(), c), out.end());
    return out;
}

int GSM_RecordSize(const TGsmRecord& Rec)
{
    if (!Rec.Present)
        return 1;
    // The 2 covers the length byte and the flags byte; a full text of 30 makes 32 bytes.
    return static_cast<int>(std::min<size_t>(Rec.PhOrHst.size(), gsmMaxText)) + 2;
}

bool GSM_RecordsFit(const TGsmRecords& Recs)
{
    // Five full records would need 9 + 5 * 32 = 169 bytes. With all five present, the texts may
    // total 131 characters.
    int size = gsmFirstRecord + 1; // header and check byte
    for (const auto& r : Recs)
        size += GSM_RecordSize(r);
    return size <= static_cast<int>(GsmTxBufferSize);
}

TGsmRecords GSM_ReadRecords()
{
    TGsmRecords recs;
    int p = gsmFirstRecord;
    const int last = static_cast<int>(GsmTxBufferSize) - 1;
    for (auto& r : recs) {
        if (p > last)
            break; // a damaged reply ran off the block: the rest stay absent
        // The length byte counts the flags byte and the text, but not itself. A 4 at byte 8 means
        // flags at 9, text at 10 to 12 and the next record at 13.
        const int len = GsmTxBuffer[p];
        if (len == 0) {
            ++p;
            continue;
        }
        r.Present = true;
        r.trySIMProt = p + 1 <= last ? GsmTxBuffer[p + 1] : 0;
        const int end = std::min(p + len, last); // last text byte
        // With length 1 there is only the flags byte, and the text stays empty.
        if (end >= p + 2)
            r.PhOrHst.assign(reinterpret_cast<const char*>(GsmTxBuffer + p + 2), static_cast<size_t>(end - p - 1));
        // Advances by the stored length even when the text was cut at the end of the block; the
        // test at the loop's start then stops the reading.
        p += len + 1;
    }
    return recs;
}

int GSM_WriteRecords(const TGsmRecords& Recs, int* Stored)
{
    int p = gsmFirstRecord;
    int stored = 0;
    bool full = false;
    for (int k = 0; k < gsmRecordCount; ++k) {
        const TGsmRecord& r = Recs[static_cast<size_t>(k)];
        const int after = gsmRecordCount - 1 - k; // the absent bytes still to come
        // A record is taken only if the later ones still fit as single zero bytes along with the
        // check byte. With five texts of 30, the fourth ends at 104 + 32 = 136 and fits; the fifth
        // would need 136 + 32 + 1 = 169 bytes, so it is written absent and Stored becomes 4.
        if (r.Present && !full && p + GSM_RecordSize(r) + after + 1 <= static_cast<int>(GsmTxBufferSize)) {
            const size_t len = std::min<size_t>(r.PhOrHst.size(), gsmMaxText);
            GsmTxBuffer[p] = static_cast<uint8_t>(len + 1);
            GsmTxBuffer[p + 1] = r.trySIMProt;
            std::copy_n(r.PhOrHst.begin(), len, GsmTxBuffer + p + 2);
            p += static_cast<int>(len) + 2;
            ++stored;
            continue;
        }
        if (r.Present)
            full = true; // this one and the later ones are left out, not reordered
        else
            ++stored;
        GsmTxBuffer[p++] = 0;
    }
    if (Stored)
        *Stored = stored;
    return p;
}

TGsmRecord GSM_RowToRecord(const TGsmRow& Row)
{
    TGsmRecord rec;
    const int tries = IndexOfStr(TryCountNames, Row.Tries);
    // An attempts text outside the list is a row that is off, like "Выкл."
    if (tries <= 0 || Row.PhOrHst.empty())
        return rec;
    const int sim = IndexOfStr(SIMNames, Row.SIM);
    const int prot = IndexOfStr(ProtocolNames, Row.Protocol);
    std::string text = Row.PhOrHst;
    // Stripping first removes any plus the user typed, so exactly one remains: "+1 (23) 4" becomes
    // "+1234". It is added before the cut and so counts among the 30 characters.
    if (prot == protVoice || prot == protCSD)
        text = "+" + StripPhoneChars(text);
    rec.Present = true;
    rec.PhOrHst = Utf8ToAnsi(Utf8Left(text, gsmMaxText));
    // Attempts "3", SIM "2" and "SIA-IP" give 96 + 16 + 3 = 0x73. The masks keep each value inside
    // its own bits, also when a text was not found and its index is -1.
    rec.trySIMProt = static_cast<uint8_t>((tries << gsmTriesShift) + ((sim * 8) & gsmSimMask) + (prot & gsmProtMask));
    return rec;
}

TGsmRow GSM_RecordToRow(const TGsmRecord& Rec)
{
    TGsmRow row;
    row.PhOrHst = AnsiToUtf8(Rec.PhOrHst);
    // An absent record counts as flags 0 and so becomes a row that is off.
    const uint8_t flags = Rec.Present ? Rec.trySIMProt : 0;
    // Three bits can hold up to 7, but the list ends at 5; without the limit the index would run
    // past it.
    const int tries = std::min(flags >> gsmTriesShift, 5);
    row.Tries = TryCountNames[static_cast<size_t>(tries)];
    if (tries == 0)
        return row;
    // Taking 0x73 apart: attempts 0x73 >> 5 = 3, SIM 0x10 >> 3 = 2, protocol 3.
    int sim = (flags & gsmSimMask) >> gsmSimShift;
    if (sim >= static_cast<int>(SIMNames.size()))
        sim = 0;
    int prot = flags & gsmProtMask;
    if (prot >= static_cast<int>(ProtocolNames.size()))
        prot = 0;
    row.SIM = SIMNames[static_cast<size_t>(sim)];
    row.Protocol = ProtocolNames[static_cast<size_t>(prot)];
    return row;
}

namespace {
// Used by both the build and GSM_RowsFit, so the fit test measures the same records that would be
// written.
TGsmRecords RecordsOf(const TGsmRows& Rows)
{
    TGsmRecords recs;
    for (size_t k = 0; k < recs.size(); ++k)
        recs[k] = GSM_RowToRecord(Rows[k]);
    return recs;
}
} // namespace

bool GSM_UpdateTX_Buffer(const TGsmRows& Rows)
{
    GsmTxBuffer[frmStart] = FrameStart;
    GsmTxBuffer[frmKind] = fkWrite;
    GsmTxBuffer[frmBlock] = blkGsmDestinations;
    int stored = 0;
    const int p = GSM_WriteRecords(RecordsOf(Rows), &stored);
    // The check byte follows the last record. Five absent records end at position 13, which gives
    // the shortest frame of 14 bytes; the writer's limit keeps n within 150, so it fits one byte.
    const int n = p + 1;
    GsmTxBuffer[frmLength] = static_cast<uint8_t>(n);
    // Bytes 4 to 7 are within the range handed to CalcBCC, so the device number and the switches
    // have to be set before the build.
    GsmTxBuffer[n - 1] = CalcBCC(GsmTxBuffer, n - 1);
    GsmTxLength = static_cast<uint8_t>(n);
    // Even when the answer is false the frame is complete; it just lacks the destinations that
    // were left out.
    return stored == gsmRecordCount;
}

TGsmRows GSM_RefreshGrid()
{
    const TGsmRecords recs = GSM_ReadRecords();
    TGsmRows rows;
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k] = GSM_RecordToRow(recs[k]);
    return rows;
}

bool GSM_RowsFit(const TGsmRows& Rows)
{
    return GSM_RecordsFit(RecordsOf(Rows));
}

bool GSM_DirectionsEnabled(const TGsmRows& Rows)
{
    // Only the attempts text is looked at: a row with an empty destination still counts here,
    // although the build stores it as absent.
    return std::any_of(Rows.begin(), Rows.end(), [](const TGsmRow& r) { return r.Tries != TryCountNames[0]; });
}

void GSM_SetDefaults()
{
    // Device number 1 with the high byte first, both switches 0, then five absent records. The
    // length and check byte match this content only after GSM_UpdateTX_Buffer has run.
    static constexpr uint8_t Defaults[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    GsmTxBuffer[frmStart] = FrameStart;
    GsmTxBuffer[frmKind] = fkWrite;
    std::copy(std::begin(Defaults), std::end(Defaults), GsmTxBuffer + TGsmBlock::ofsDeviceNum);
}
