#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GsmBuffers.h"

// Block 4: the SMS list, up to eight entries of type, partition and packed-BCD phone.

inline constexpr std::array<std::string_view, 3> SMSTypeNames = {
    "Выключено", "Только тревоги", "Тревоги, взятия\\снятия"};

// ---- Layout ----
inline constexpr int smsFirstEntry = 4;   // entry 1 starts here
inline constexpr int smsEntrySize = 10;
inline constexpr int smsMaxEntries = 8;
inline constexpr int smsOfsType = 0;      // entry bytes
inline constexpr int smsOfsPartition = 1;
inline constexpr int smsOfsPhone = 2;
inline constexpr int smsPhoneSize = 8;
inline constexpr int smsMinDigits = 10;
inline constexpr int smsMaxDigits = 15;
static_assert(smsFirstEntry + smsMaxEntries * smsEntrySize + 2 <= static_cast<int>(SmsTxBufferSize));

// Whether the last build stored at least one entry; false at start.
extern bool SmsListValid;

using TSmsPhone = std::array<uint8_t, smsPhoneSize>;

// Codes a phone text (stripped of "+()-. ") into Field; false, Field untouched, unless 10..15 digits and nothing else remain.
bool PhoneToBCD(std::string_view Phone, std::span<uint8_t, smsPhoneSize> Field);
// The digits of a phone field, up to the end mark 0xF or 15 digits.
std::string BCDToPhone(std::span<const uint8_t, smsPhoneSize> Field);

// ---- Entries as they lie in the block ----
struct TSmsEntry {
    uint8_t Type = 0;       // 1 or 2 in a valid list; 0 ends the list
    uint8_t Partition = 0;
    TSmsPhone Phone{};

    bool operator==(const TSmsEntry&) const = default;
};

// Entries from byte 4 of SmsTxBuffer, stopping at the first type byte 0 or after 8.
std::vector<TSmsEntry> SMS_ReadEntries();
// Writes the entries from byte 4 (at most 8 are taken) and the type byte 0 after them; nothing else changes.
void SMS_WriteEntries(const std::vector<TSmsEntry>& Entries);
// Empties the list: byte 4 := 0, nothing else.
void SMS_SetDefaults();

// ---- Grid rows (columns 2..4), UTF-8 texts ----
struct TSmsRow {
    std::string Type;       // a text of SMSTypeNames
    std::string Partition;  // decimal partition number
    std::string Phone;      // the phone as typed

    bool operator==(const TSmsRow&) const = default;
};
using TSmsRows = std::array<TSmsRow, smsMaxEntries>;

// Type code of a row's type text as the type box finds it: 0 off (also empty), 1, 2, or 3 for a text not in the list.
int SMS_RowType(std::string_view TypeText);
// Builds block 4 from the rows and sets SmsListValid; rows that are off or whose phone or partition is refused are left out.
void SMS_UpdateTX_Buffer(const TSmsRows& Rows);
// The eight rows shown for block 4 as it stands; rows after the first type 0 are off with partition "1".
TSmsRows SMS_RefreshRows();
