#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "GsmBuffers.h"

// Block 2: the GSM communicator's device number, its two switches and five destinations.
// The grid is modelled as rows of texts (UTF-8) so that this unit needs no widget.

// ---- Texts of the block: the panel stores one byte per character in Windows-1251 ----

// Windows-1251 bytes to UTF-8; every byte maps to one character (0x98 to U+0098), so the way back is exact.
std::string AnsiToUtf8(std::string_view Ansi);
// UTF-8 to Windows-1251 bytes, one byte per character; a character the set lacks, or a broken sequence, gives "?".
std::string Utf8ToAnsi(std::string_view Utf8);
// Number of characters of a UTF-8 text, counted as Utf8ToAnsi counts them.
size_t Utf8Length(std::string_view Utf8);
// The first Count characters of a UTF-8 text (the whole text when it is shorter).
std::string Utf8Left(std::string_view Utf8, size_t Count);

// ---- Layout ----
inline constexpr int gsmFirstRecord = 8;      // the five records start here
inline constexpr int gsmRecordCount = 5;
inline constexpr int gsmMaxText = 30;         // characters of a destination text
inline constexpr int gsmShortestFrame = 14;   // five absent records

// Fields of the flags byte trySIMProt.
inline constexpr int gsmTriesShift = 5;       // bits 7..5
inline constexpr int gsmSimShift = 3;         // bits 4..3
inline constexpr uint8_t gsmSimMask = 0x18;
inline constexpr uint8_t gsmProtMask = 0x07;  // bits 2..0

// ---- Lists of the grid; the index is the stored value ----
inline constexpr std::array<std::string_view, 6> TryCountNames = {"Выкл.", "1", "2", "3", "4", "5"};
inline constexpr std::array<std::string_view, 3> SIMNames = {"1,2", "1", "2"};
inline constexpr std::array<std::string_view, 4> ProtocolNames = {"Voice", "CSD", "Vantlink", "SIA-IP"};
inline constexpr int protVoice = 0, protCSD = 1, protVantlink = 2, protSIAIP = 3;

// Removes every "+", "(", ")", "-", "." and " " from a phone text.
std::string StripPhoneChars(std::string_view S);

// ---- One destination record as it lies in the block ----
struct TGsmRecord {
    bool Present = false;     // false: the single byte 0
    uint8_t trySIMProt = 0;   // flags byte: attempts << 5 | SIM << 3 | protocol
    std::string PhOrHst;      // the text as block bytes (Windows-1251), at most 30 when built (a damaged reply may read longer; it is cut on the next build); may be empty (L = 1)

    bool operator==(const TGsmRecord&) const = default;
};
using TGsmRecords = std::array<TGsmRecord, gsmRecordCount>;

// Bytes a record takes in the block: 1 when absent, text length + 2 when present (text cut to 30).
int GSM_RecordSize(const TGsmRecord& Rec);
// True when the five records, texts cut to 30, fit a frame of at most 150 bytes.
bool GSM_RecordsFit(const TGsmRecords& Recs);
// The five records from byte 8 of GsmTxBuffer; nothing past byte 149 is read (a record cut there keeps what lies before).
TGsmRecords GSM_ReadRecords();
// Writes the five records from byte 8 (texts cut to 30) and answers the position after the last one.
// A record that would leave no room for the rest and the check byte within 150 bytes is written absent,
// and so is every record after it; Stored, when given, receives how many records were written as asked.
int GSM_WriteRecords(const TGsmRecords& Recs, int* Stored = nullptr);

// ---- One grid row (columns 2..5), UTF-8 texts as the grid shows them ----
struct TGsmRow {
    std::string Tries;     // a text of TryCountNames
    std::string SIM;       // a text of SIMNames, empty in a row that is off
    std::string Protocol;  // a text of ProtocolNames, empty in a row that is off
    std::string PhOrHst;   // phone number or host:port as typed

    bool operator==(const TGsmRow&) const = default;
};
using TGsmRows = std::array<TGsmRow, gsmRecordCount>;

// A grid row as a record, by the builder's rules ("+" and stripping for phones, cut at 30, off or empty = absent).
TGsmRecord GSM_RowToRecord(const TGsmRow& Row);
// A record as a grid row, by the refresh's rules (attempts 6, 7 shown as 5; SIM 3 and protocols 4..7 as the first entry).
TGsmRow GSM_RecordToRow(const TGsmRecord& Rec);

// Builds block 2 from the rows (bytes 4..7 kept): header, records, length, check byte, GsmTxLength.
// Answers false when the destinations need more than 150 bytes; those that do not fit are then left out (absent).
bool GSM_UpdateTX_Buffer(const TGsmRows& Rows);
// The five rows shown for block 2 as it stands (a reply is read without any test).
TGsmRows GSM_RefreshGrid();
// True when the five rows' destinations fit block 2, so that a write or save can be refused before any is lost.
bool GSM_RowsFit(const TGsmRows& Rows);
// True when at least one row has an attempts cell other than "Выкл.".
bool GSM_DirectionsEnabled(const TGsmRows& Rows);
// Defaults: byte 0, byte 2, bytes 4..12 = 00 01 00 00 00 00 00 00 00; nothing else changes.
void GSM_SetDefaults();
