/*
 * Checks how the rows of an SMS phone list become a byte block in SmsTxBuffer and how such a block
 * is shown as rows again. SMS_UpdateTX_Buffer codes the rows and closes the block, while
 * SMS_WriteEntries puts entries straight into the buffer, which lets tests store types that no row
 * text gives. SMS_ReadEntries and SMS_RefreshRows read the same buffer back. An entry is ten bytes
 * from byte 4 on: type, partition and an eight-byte phone. A type of 0 ends the list and the
 * checksum follows it, so n entries make 6 + 10 * n bytes.
 */
#include <string>

#include "BCC.h"
#include "GsmFixture.h"
#include "QTMGSM.h"

namespace {

// The refresh shows an unused or unknown entry as exactly this row, partition "1" included, so
// comparisons with it depend on all three texts.
const TSmsRow OffRow{"Выключено", "1", ""};

TSmsRows AllOff()
{
    TSmsRows rows;
    rows.fill(OffRow);
    return rows;
}

std::vector<uint8_t> Block()
{
    return {SmsTxBuffer, SmsTxBuffer + SmsTxBuffer[1]};
}

// Meant for phones that must code; a refusal fails the test but still returns the field, which
// starts as zeros.
TSmsPhone Coded(std::string_view Phone)
{
    TSmsPhone f{};
    EXPECT_TRUE(PhoneToBCD(Phone, f)) << Phone;
    return f;
}

} // namespace

using SmsList = GsmTest;

TEST_F(SmsList, AllRowsOffBuildTheEmptyBlock)
{
    // Set to true first, so that the false below proves the build cleared the flag.
    SmsListValid = true;
    SMS_UpdateTX_Buffer(AllOff());
    EXPECT_EQ(Block(), (std::vector<uint8_t>{0x7E, 0x06, 0x57, 0x04, 0x00, 0x49}));
    EXPECT_FALSE(SmsListValid);

    // A row that is on but refused leaves the list as empty as no row at all.
    TSmsRows refused = AllOff();
    refused[0] = {"Только тревоги", "1", "123456789"};
    SmsListValid = true;
    SMS_UpdateTX_Buffer(refused);
    EXPECT_EQ(Block(), (std::vector<uint8_t>{0x7E, 0x06, 0x57, 0x04, 0x00, 0x49}));
    EXPECT_FALSE(SmsListValid);
}

TEST_F(SmsList, OneRowBuildsTheSixteenByteBlock)
{
    TSmsRows rows = AllOff();
    rows[0] = {"Только тревоги", "2", "0123456789"};
    SMS_UpdateTX_Buffer(rows);
    // 0x10 is 6 + 10 = 16 bytes. Type 1 and partition 2 come first, then the phone with its digits
    // swapped in pairs, then the 0 that ends the list.
    EXPECT_EQ(Block(), (std::vector<uint8_t>{0x7E, 0x10, 0x57, 0x04, 0x01, 0x02, 0x10, 0x32, 0x54, 0x76, 0x98,
                                             0x0F, 0xFF, 0xFF, 0x00, 0x51}));
    EXPECT_TRUE(SmsListValid);
}

TEST_F(SmsList, PhoneCoding)
{
    // The earlier digit of a pair goes into the low half of the byte, so "01" becomes 0x10. An F
    // half marks the end: after ten digits it is the low half of 0x0F, after eleven the high half
    // of 0xF0, and the bytes left over are 0xFF.
    const struct {
        std::string phone;
        TSmsPhone field;
    } cases[] = {
        {"0123456789", {0x10, 0x32, 0x54, 0x76, 0x98, 0x0F, 0xFF, 0xFF}},
        {"01234567890", {0x10, 0x32, 0x54, 0x76, 0x98, 0xF0, 0xFF, 0xFF}},
        {"+7(912)345-67-89", {0x97, 0x21, 0x43, 0x65, 0x87, 0xF9, 0xFF, 0xFF}}, // the sample's form: 11 digits
        {"123456789012345", {0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0xF5}},  // 15: no filler byte
        {"12 34.56-78(90)12", {0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x0F, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Coded(c.phone), c.field) << c.phone;
        EXPECT_EQ(BCDToPhone(c.field), StripPhoneChars(c.phone)) << c.phone;
    }
}

TEST_F(SmsList, PhonesOutsideTenToFifteenDigitsOrWithOtherCharactersAreRefused)
{
    // The cases sit at the edges: 9 and 16 digits, a letter, '/' which is the code just before
    // '0', and full-width digits that are several bytes long in UTF-8.
    for (std::string_view bad : {"123456789", "1234567890123456", "", "+7(912)345-67-8a", "12345678901/", "１２３４５６７８９０"}) {
        TSmsPhone f;
        f.fill(0x5A);
        EXPECT_FALSE(PhoneToBCD(bad, f)) << bad;
        // A refused phone must leave the caller's field as it was, with no half-coded digits.
        EXPECT_EQ(f, (TSmsPhone{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A})) << bad;
    }
}

TEST_F(SmsList, DigitsAreReadUpToTheEndMarkOrFifteen)
{
    // Eight bytes hold sixteen halves, but reading stops at fifteen, so the last 6 of the first
    // case is not shown. In the last case the halves A, 1 and C print as "10", "1" and "12" before
    // F ends the text.
    const struct {
        TSmsPhone field;
        std::string phone;
    } cases[] = {
        {{0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65}, "123456789012345"}, // no end mark
        {{0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "1"},
        {{0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, ""},
        {{0x1A, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "10112"}, // nibbles above 9 as their value
    };
    for (const auto& c : cases)
        EXPECT_EQ(BCDToPhone(c.field), c.phone);
}

TEST_F(SmsList, RowsThatAreRefusedAreLeftOutAndLaterRowsMoveUp)
{
    TSmsRows rows = AllOff();
    rows[0] = {"Только тревоги", "1", "+7(912)345-67-89"};
    rows[1] = {"Только тревоги", "2", "123456789"};   // 9 digits
    rows[2] = {"Тревоги, взятия\\снятия", "64", "0123456789"};
    rows[4] = {"Только тревоги", "", "0123456789"};    // partition that is no number
    rows[5] = {"Только тревоги", "x1", "0123456789"};
    rows[6] = {"Только тревоги", "258", "0123456789"}; // low 8 bits
    SMS_UpdateTX_Buffer(rows);
    // Rows 0, 2 and 6 survive, so the length is 6 + 3 * 10 = 36. The partition 258 is stored as
    // 258 - 256 = 2.
    EXPECT_EQ(SmsTxBuffer[1], 36);
    EXPECT_EQ(SmsTxBuffer[35], CalcBCC(SmsTxBuffer, 35));
    const std::vector<TSmsEntry> list = SMS_ReadEntries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (TSmsEntry{1, 1, Coded("79123456789")}));
    EXPECT_EQ(list[1], (TSmsEntry{2, 64, Coded("0123456789")}));
    EXPECT_EQ(list[2], (TSmsEntry{1, 2, Coded("0123456789")}));

    rows[6] = OffRow;
    SMS_UpdateTX_Buffer(rows);
    EXPECT_EQ(SmsTxBuffer[1], 26);
    // Byte 24 held the type of the third entry in the previous build, so the end mark has to
    // overwrite it or the old entry would still be listed.
    EXPECT_EQ(SmsTxBuffer[24], 0);
}

TEST_F(SmsList, TypeTextsFindTheirCodes)
{
    EXPECT_EQ(SMS_RowType("Выключено"), 0);
    EXPECT_EQ(SMS_RowType(""), 0);
    EXPECT_EQ(SMS_RowType("Только тревоги"), 1);
    EXPECT_EQ(SMS_RowType("Тревоги, взятия\\снятия"), 2);
    // The match is case-sensitive, and a text that is not empty yet matches no known type gives 3,
    // one past the last real type.
    EXPECT_EQ(SMS_RowType("только тревоги"), 3);
}

TEST_F(SmsList, RefreshEndsAtTheFirstTypeZero)
{
    SMS_WriteEntries({{1, 3, Coded("0123456789")}, {2, 200, Coded("123456789012345")}});
    // entry 3 has type 0, entry 4 holds data all the same
    const TSmsEntry later{1, 7, Coded("5555555555")};
    // Two entries fill bytes 4 to 23 and the end mark is byte 24, so a fourth entry would start at
    // 34.
    SmsTxBuffer[34] = later.Type;
    SmsTxBuffer[35] = later.Partition;
    std::copy(later.Phone.begin(), later.Phone.end(), SmsTxBuffer + 36);
    const TSmsRows rows = SMS_RefreshRows();
    EXPECT_EQ(rows[0], (TSmsRow{"Только тревоги", "3", "0123456789"}));
    EXPECT_EQ(rows[1], (TSmsRow{"Тревоги, взятия\\снятия", "200", "123456789012345"}));
    for (size_t r = 2; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], OffRow) << r;
}

TEST_F(SmsList, ATypeAboveTwoIsShownOffAndLaterEntriesStillShow)
{
    SMS_WriteEntries({{1, 3, Coded("0123456789")}, {7, 4, Coded("0123456789")}, {255, 4, Coded("0123456789")},
                      {2, 5, Coded("01234567890")}});
    const TSmsRows rows = SMS_RefreshRows();
    EXPECT_EQ(rows[1], OffRow);
    EXPECT_EQ(rows[2], OffRow);
    EXPECT_EQ(rows[3], (TSmsRow{"Тревоги, взятия\\снятия", "5", "01234567890"}));
    // The two rows shown as off are not built again, so a refresh followed by a build drops such
    // entries from the list.
    SMS_UpdateTX_Buffer(rows);
    EXPECT_EQ(SMS_ReadEntries().size(), 2u);
}

TEST_F(SmsList, ABuildReadBackGivesTheSameRows)
{
    TSmsRows rows = AllOff();
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r] = {std::string(SMSTypeNames[1 + r % 2]), std::to_string(r * 9), std::to_string(1000000000ULL + r * 77)};
    SMS_UpdateTX_Buffer(rows);
    EXPECT_EQ(SmsTxBuffer[1], 86);
    EXPECT_EQ(SmsTxBuffer[84], 0);
    EXPECT_EQ(SMS_RefreshRows(), rows);
}

TEST_F(SmsList, EntriesWriteAtMostEightAndEndTheList)
{
    std::memset(SmsTxBuffer, 0xEE, sizeof SmsTxBuffer);
    std::vector<TSmsEntry> nine(9, TSmsEntry{2, 9, Coded("0123456789")});
    SMS_WriteEntries(nine);
    EXPECT_EQ(SmsTxBuffer[84], 0);
    // The ninth entry is ignored and writing stops at the end mark, 4 + 8 * 10 = 84. Byte 85, the
    // checksum's place in a full list, is left to SMS_UpdateTX_Buffer, as is the header.
    EXPECT_EQ(SmsTxBuffer[85], 0xEE);
    EXPECT_EQ(Bytes(SmsTxBuffer, 0, 4), std::vector<uint8_t>(4, 0xEE)); // header untouched
    EXPECT_EQ(SMS_ReadEntries().size(), 8u);

    SMS_WriteEntries({});
    EXPECT_EQ(SmsTxBuffer[4], 0);
    EXPECT_TRUE(SMS_ReadEntries().empty());

    std::memset(SmsTxBuffer, 0xEE, sizeof SmsTxBuffer);
    SMS_SetDefaults();
    EXPECT_EQ(SmsTxBuffer[4], 0);
    EXPECT_EQ(SmsTxBuffer[3], 0xEE);
    EXPECT_EQ(SmsTxBuffer[5], 0xEE);
}
