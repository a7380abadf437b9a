/*
 * Converts the SMS list between grid rows of text, typed entries and the packed bytes of block 4
 * in SmsTxBuffer. A build takes each row through SMS_RowType and PhoneToBCD into a ten-byte entry,
 * closes the list with a zero type byte, then sets the length and the check byte. A refresh walks
 * the same bytes back through BCDToPhone. The block stores no entry count: readers stop at the
 * zero type byte, so whoever writes entries must also put it after the last one.
 */
#include "FormSMS.h"

#include <algorithm>
#include <charconv>

#include "BCC.h"
#include "MyConst.h"
#include "QTMGSM.h"

bool SmsListValid = false;

namespace {

// Decimal number within 32 bits, optional sign, nothing else.
bool ParseInt32(std::string_view S, int32_t& Value)
{
    // std::from_chars accepts a minus but no plus, so the plus has to go first.
    if (!S.empty() && S.front() == '+')
        S.remove_prefix(1);
    if (S.empty())
        return false;
    const auto [end, ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
    // The parse must use up the whole text: "12a" stops at the letter and is refused, and a number
    // beyond 32 bits is reported through ec.
    return ec == std::errc{} && end == S.data() + S.size();
}

// Index may equal smsMaxEntries: that is byte 84, the place of the end mark after a full list.
uint8_t* EntryAt(int Index) { return SmsTxBuffer + smsFirstEntry + smsEntrySize * Index; }

} // namespace

bool PhoneToBCD(std::string_view Phone, std::span<uint8_t, smsPhoneSize> Field)
{
    const std::string digits = StripPhoneChars(Phone);
    // Pasted text may hold letters: such a phone is refused like a short one.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = static_cast<int>(digits.size());
    // The upper limit also protects Field: 15 digits and the end mark fill its 16 nibbles exactly.
    if (n < smsMinDigits || n > smsMaxDigits)
        return false;
    std::fill(Field.begin(), Field.end(), 0xFF);
    for (int k = 0; k < n; ++k) {
        const auto d = static_cast<uint8_t>(digits[static_cast<size_t>(k)] - '0');
        uint8_t& b = Field[static_cast<size_t>(k / 2)];
        // The earlier digit of each pair goes into the low nibble, so "12" becomes 0x21. An even k
        // assigns the whole byte, which clears the 0xFF fill before the odd k adds its digit
        // above.
        b = (k % 2 == 0) ? d : static_cast<uint8_t>(b + (d << 4));
    }
    // The end mark 0xF follows the last digit. With 11 digits it is the high nibble of byte 5,
    // with 10 digits the low nibble of byte 5, and the bytes after it stay 0xFF.
    if (n % 2 != 0)
        Field[static_cast<size_t>(n / 2)] = static_cast<uint8_t>(Field[static_cast<size_t>(n / 2)] + 0xF0);
    else
        Field[static_cast<size_t>(n / 2)] = 0x0F;
    return true;
}

std::string BCDToPhone(std::span<const uint8_t, smsPhoneSize> Field)
{
    std::string out;
    int digits = 0;
    for (uint8_t b : Field) {
        // Low nibble first, mirroring PhoneToBCD: 0x21 reads as "12".
        for (int nib : {b & 0x0F, b >> 4}) {
            if (nib == 0x0F || digits == smsMaxDigits)
                return out;
            out += std::to_string(nib);
            ++digits;
        }
    }
    return out;
}

std::vector<TSmsEntry> SMS_ReadEntries()
{
    std::vector<TSmsEntry> list;
    for (int j = 0; j < smsMaxEntries; ++j) {
        const uint8_t* e = EntryAt(j);
        if (e[smsOfsType] == 0)
            break;
        TSmsEntry entry;
        entry.Type = e[smsOfsType];
        entry.Partition = e[smsOfsPartition];
        std::copy_n(e + smsOfsPhone, smsPhoneSize, entry.Phone.begin());
        list.push_back(entry);
    }
    return list;
}

void SMS_WriteEntries(const std::vector<TSmsEntry>& Entries)
{
    const int m = std::min(static_cast<int>(Entries.size()), smsMaxEntries);
    for (int j = 0; j < m; ++j) {
        uint8_t* e = EntryAt(j);
        const TSmsEntry& entry = Entries[static_cast<size_t>(j)];
        e[smsOfsType] = entry.Type;
        e[smsOfsPartition] = entry.Partition;
        std::copy(entry.Phone.begin(), entry.Phone.end(), e + smsOfsPhone);
    }
    // With eight entries this lands on byte 84, still inside the buffer.
    EntryAt(m)[smsOfsType] = 0;
}

void SMS_SetDefaults()
{
    SmsTxBuffer[smsFirstEntry] = 0;
}

int SMS_RowType(std::string_view TypeText)
{
    if (TypeText.empty())
        return 0;
    for (size_t k = 0; k < SMSTypeNames.size(); ++k)
        if (SMSTypeNames[k] == TypeText)
            return static_cast<int>(k);
    // The result 3 is not 0, so SMS_UpdateTX_Buffer stores such a row if its phone and partition
    // pass.
    return static_cast<int>(SMSTypeNames.size());
}

void SMS_UpdateTX_Buffer(const TSmsRows& Rows)
{
    SmsListValid = false;
    SmsTxBuffer[frmStart] = FrameStart;
    SmsTxBuffer[frmKind] = fkWrite;
    SmsTxBuffer[frmBlock] = blkSms;
    // Counts the stored entries, not the rows, so skipped rows leave no gap: if only rows 1 and 3
    // are accepted they become entries 0 and 1, and a refresh shows them as the first two rows.
    int m = 0;
    for (const TSmsRow& row : Rows) {
        const int t = SMS_RowType(row.Type);
        if (t == 0)
            continue;
        TSmsPhone phone{};
        if (!PhoneToBCD(row.Phone, phone))
            continue;
        // A partition that is no number (pasted) leaves the row out, as a refused phone does.
        int32_t part = 0;
        if (!ParseInt32(row.Partition, part))
            continue;
        SmsListValid = true;
        uint8_t* e = EntryAt(m);
        e[smsOfsType] = static_cast<uint8_t>(t);
        // Only the low byte is kept: 300 is stored as 44.
        e[smsOfsPartition] = static_cast<uint8_t>(part & 0xFF);
        std::copy(phone.begin(), phone.end(), e + smsOfsPhone);
        ++m;
    }
    const int end = smsFirstEntry + smsEntrySize * m; // type byte of the missing entry
    SmsTxBuffer[end] = 0;
    // Four header bytes, the entries, the end mark and the check byte: two entries give a length
    // of 26, with the end mark at byte 24 and the check byte at 25.
    SmsTxBuffer[frmLength] = static_cast<uint8_t>(smsEntrySize * m + 6);
    SmsTxBuffer[end + 1] = CalcBCC(SmsTxBuffer, end + 1);
}

TSmsRows SMS_RefreshRows()
{
    TSmsRows rows;
    bool ended = false;
    for (int r = 0; r < smsMaxEntries; ++r) {
        const uint8_t* e = EntryAt(r);
        const uint8_t t = e[smsOfsType];
        // Stays set for the rest of the loop, because bytes after the end mark may be left over
        // from a longer list.
        if (t == 0)
            ended = true;
        // A type above 2 has no text: the row is shown off, and the next build leaves it out.
        if (ended || t >= SMSTypeNames.size()) {
            rows[static_cast<size_t>(r)] = {std::string(SMSTypeNames[0]), "1", ""};
            continue;
        }
        rows[static_cast<size_t>(r)] = {std::string(SMSTypeNames[t]), std::to_string(e[smsOfsPartition]),
                                        BCDToPhone(std::span<const uint8_t, smsPhoneSize>(e + smsOfsPhone, smsPhoneSize))};
    }
    return rows;
}
