/*
 * Checks the frame of five call destinations in GsmTxBuffer, and the conversion between CP1251 and
 * UTF-8 that its texts go through. GSM_UpdateTX_Buffer turns rows into records, writes them from
 * byte 8 and closes the frame with its length and checksum; GSM_ReadRecords and GSM_RefreshGrid go
 * the other way. A record is a length byte, a flags byte and the text, where the length counts the
 * flags too; an absent record is a single 0. Bytes 4 to 7 pass through a build unchanged, so tests
 * call GSM_SetDefaults or copy a reply in first.
 */
#include <iconv.h>

#include <algorithm>
#include <string>

#include "BCC.h"
#include "GsmFixture.h"
#include "QTMGSM.h"

namespace {

// A destination is off by its attempts text, and an absent record is shown as this row.
const TGsmRow Off{"Выкл.", "", "", ""};

TGsmRows AllOff()
{
    return {Off, Off, Off, Off, Off};
}

std::vector<uint8_t> Frame()
{
    return {GsmTxBuffer, GsmTxBuffer + GsmTxBuffer[1]};
}

// The two ASSERTs guard the index n - 1. They leave this function but not the calling test, which
// goes on with its next line.
void ExpectClosed()
{
    const int n = GsmTxBuffer[1];
    ASSERT_GE(n, gsmShortestFrame);
    ASSERT_LE(n, static_cast<int>(GsmTxBufferSize));
    EXPECT_EQ(GsmTxBuffer[n - 1], CalcBCC(GsmTxBuffer, n - 1));
    EXPECT_EQ(GsmTxLength, n);
}

} // namespace

using GsmDestinations = GsmTest;

TEST_F(GsmDestinations, FiveSwitchedOffRowsBuildTheShortestFrame)
{
    GSM_SetDefaults();
    EXPECT_TRUE(GSM_UpdateTX_Buffer(AllOff()));
    // 8 header bytes, five absent records of one byte and the checksum make 14, or 0x0E.
    EXPECT_EQ(Frame(), (std::vector<uint8_t>{0x7E, 0x0E, 0x57, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x8A}));
    EXPECT_EQ(GsmTxLength, 14);
}

TEST_F(GsmDestinations, OneCsdRowBuildsTheFrameWithItsFlagsAndStrippedPhone)
{
    GSM_SetDefaults();
    TGsmRows rows = AllOff();
    rows[0] = {"3", "2", "CSD", "(12) 3-4.5"};
    EXPECT_TRUE(GSM_UpdateTX_Buffer(rows));
    // The flags are attempts * 32 + SIM * 8 + protocol, here 3 * 32 + 2 * 8 + 1 = 0x71. The phone
    // is stripped to "12345" and given a "+", so the record length is 1 + 6 = 7 and the frame is 8
    // + 8 + 4 + 1 = 21 bytes.
    EXPECT_EQ(Frame(), (std::vector<uint8_t>{0x7E, 0x15, 0x57, 0x02, 0x00, 0x01, 0x00, 0x00, 0x07, 0x71, 0x2B,
                                             0x31, 0x32, 0x33, 0x34, 0x35, 0x00, 0x00, 0x00, 0x00, 0xE3}));
    EXPECT_EQ(GsmTxLength, 21);
}

TEST_F(GsmDestinations, RowTextsBecomeRecordTexts)
{
    const std::string digits31(31, '7');
    const std::string host40 = "very.long-host.name.example:24333:padding";
    // Voice and CSD phones are stripped and get one "+", which counts towards the limit of 30
    // characters, so 29 digits remain of 31. Host texts are cut to 30 but otherwise kept as typed.
    // SIM "1,2" is stored as 0 and Voice is protocol 0, hence 0x20 for one attempt. The "()" row
    // is not empty before stripping, so it stays present with a bare "+".
    const struct {
        TGsmRow row;
        bool present;
        uint8_t flags;
        std::string text;
    } cases[] = {
        {{"1", "1,2", "Voice", "+7(912)345-67-89"}, true, 0x20, "+79123456789"}, // one "+" only
        {{"5", "1", "Voice", digits31}, true, 0xA8, "+" + digits31.substr(0, 29)},
        {{"2", "2", "SIA-IP", "host.example.ru:24333"}, true, 0x53, "host.example.ru:24333"},
        {{"4", "1,2", "Vantlink", host40}, true, 0x82, host40.substr(0, 30)},
        {{"2", "1,2", "Voice", ""}, false, 0, ""},           // on, empty phone: absent
        {{"Выкл.", "1", "CSD", "+712345"}, false, 0, ""},    // off keeps nothing
        {{"", "1", "CSD", "+712345"}, false, 0, ""},         // an empty attempts cell is off too
        {{"3", "1,2", "Voice", "()"}, true, 0x60, "+"},
    };
    for (const auto& c : cases) {
        const TGsmRecord rec = GSM_RowToRecord(c.row);
        EXPECT_EQ(rec.Present, c.present) << c.row.PhOrHst;
        EXPECT_EQ(rec.trySIMProt, c.flags) << c.row.PhOrHst;
        EXPECT_EQ(rec.PhOrHst, c.text) << c.row.PhOrHst;
    }
}

TEST_F(GsmDestinations, RowThatIsOnWithEmptyPhoneIsStillCountedAsEnabled)
{
    TGsmRows rows = AllOff();
    EXPECT_FALSE(GSM_DirectionsEnabled(rows));
    rows[3] = {"2", "1,2", "Voice", ""};
    // This check goes by the attempts cell alone, while the build also needs a phone; the same row
    // therefore counts as enabled here and comes back as off below.
    EXPECT_TRUE(GSM_DirectionsEnabled(rows));
    GSM_SetDefaults();
    GSM_UpdateTX_Buffer(rows);
    EXPECT_EQ(GSM_RefreshGrid()[3], Off);
}

TEST_F(GsmDestinations, RefreshShowsOutOfRangeAndOddRecords)
{
    GSM_SetDefaults();
    // flags 0xFF; attempts bits 0 with a text; L = 1; one absent; flags 0x7C (SIM 3, protocol 4)
    const uint8_t recs[] = {3, 0xFF, 'a', 'b', 3, 0x1B, '1', '2', 1, 0x49, 0, 4, 0x7C, 'x', 'y', 'z'};
    std::memcpy(GsmTxBuffer + 8, recs, sizeof recs);
    const TGsmRows rows = GSM_RefreshGrid();
    // 0xFF holds attempts 7, SIM 3 and protocol 7. Attempts are held to 5, and the unknown SIM and
    // protocol fall back to "1,2" and "Voice".
    EXPECT_EQ(rows[0], (TGsmRow{"5", "1,2", "Voice", "ab"}));
    // Attempts 0 means off, yet the text is still shown; 0x1B keeps neither its SIM nor its
    // protocol.
    EXPECT_EQ(rows[1], (TGsmRow{"Выкл.", "", "", "12"}));
    EXPECT_EQ(rows[2], (TGsmRow{"2", "1", "CSD", ""}));
    EXPECT_EQ(rows[3], Off);
    EXPECT_EQ(rows[4], (TGsmRow{"3", "1,2", "Voice", "xyz"}));

    // The next build drops the switched-off record and the one with no text.
    EXPECT_TRUE(GSM_UpdateTX_Buffer(rows));
    const TGsmRecords back = GSM_ReadRecords();
    EXPECT_TRUE(back[0].Present);
    // The row was shown as Voice, so the build adds the "+" that the stored text lacked.
    EXPECT_EQ(back[0].PhOrHst, "+ab");
    EXPECT_FALSE(back[1].Present);
    EXPECT_FALSE(back[2].Present);
    EXPECT_FALSE(back[3].Present);
    EXPECT_EQ(back[4].trySIMProt, 0x60);
    EXPECT_EQ(back[4].PhOrHst, "+xyz");
    ExpectClosed();
}

TEST_F(GsmDestinations, EveryFlagsByteShowsAsARowThatBuildsItBackOrItsNearestValue)
{
    for (int f = 0; f < 256; ++f) {
        const TGsmRecord rec{true, static_cast<uint8_t>(f), "+1"};
        const TGsmRow row = GSM_RecordToRow(rec);
        // These lines work out the expected value apart from the code under test. For f = 0xFF
        // they give 5 attempts, SIM 0 and protocol 0, so the rebuilt flags are 160.
        const int tries = std::min(f >> 5, 5);
        int sim = (f >> 3) & 3, prot = f & 7;
        if (sim == 3)
            sim = 0;
        if (prot > 3)
            prot = 0;
        const TGsmRecord back = GSM_RowToRecord(row);
        // With no attempts the row is off, so nothing is left to rebuild, whatever the other five
        // bits say.
        if (tries == 0) {
            EXPECT_FALSE(back.Present) << f;
            continue;
        }
        EXPECT_EQ(back.trySIMProt, tries * 32 + sim * 8 + prot) << f;
        EXPECT_EQ(back.PhOrHst, "+1") << f;
    }
}

TEST_F(GsmDestinations, AReplyKeepsItsKindAndLengthUntilTheNextBuild)
{
    // One record, 0x48 for two attempts, SIM 1 and Voice with the text "+1", is followed by four
    // absent ones.
    const uint8_t reply[] = {0x7E, 0x20, 0x44, 0x02, 0x00, 0x2A, 0x01, 0x00, 0x03, 0x48, '+', '1', 0, 0, 0, 0, 0x99};
    std::memcpy(GsmTxBuffer, reply, sizeof reply);
    GsmTxLength = 33;
    TGsmRows rows = GSM_RefreshGrid();
    EXPECT_EQ(rows[0], (TGsmRow{"2", "1", "Voice", "+1"}));
    // Showing a reply must not change it: the kind byte 0x44 and the received length stay until a
    // build writes 0x57 and its own length.
    EXPECT_EQ(GsmTxBuffer[2], 0x44);
    EXPECT_EQ(GsmTxLength, 33);

    EXPECT_TRUE(GSM_UpdateTX_Buffer(rows));
    EXPECT_EQ(GsmTxBuffer[2], 0x57);
    EXPECT_EQ(GsmTxBuffer[3], 2);
    // 8 header bytes, a record of 4, four absent records and the checksum make 17.
    EXPECT_EQ(GsmTxBuffer[1], 17);
    EXPECT_EQ(Bytes(GsmTxBuffer, 4, 4), (std::vector<uint8_t>{0x00, 0x2A, 0x01, 0x00})); // header kept
    ExpectClosed();
}

TEST_F(GsmDestinations, SetDefaultsWritesOnlyTheHeaderAndFiveAbsentRecords)
{
    // The fill shows which bytes the defaults leave alone: 1 and 3, which a build fills in, and
    // everything from 13 up to the end of the 150-byte buffer.
    std::memset(GsmTxBuffer, 0xA5, sizeof GsmTxBuffer);
    GsmTxLength = 77;
    GSM_SetDefaults();
    EXPECT_EQ(GsmTxBuffer[0], 0x7E);
    EXPECT_EQ(GsmTxBuffer[1], 0xA5);
    EXPECT_EQ(GsmTxBuffer[2], 0x57);
    EXPECT_EQ(GsmTxBuffer[3], 0xA5);
    EXPECT_EQ(Bytes(GsmTxBuffer, 4, 9), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(GsmTxBuffer, 13, 137), std::vector<uint8_t>(137, 0xA5));
    EXPECT_EQ(GsmTxLength, 77);
    EXPECT_EQ(GsmBlock.DeviceNum(), 1);
    EXPECT_EQ(GsmBlock.UseGPRS(), 0);
    EXPECT_EQ(GsmBlock.UseSMS(), 0);
}

TEST_F(GsmDestinations, DestinationsThatDoNotFitAreLeftOutFromTheFirstThatOverflows)
{
    const std::string host30 = std::string(24, 'h') + ":24333"; // 30 characters: a 32-byte record
    GSM_SetDefaults();
    TGsmRows rows;
    rows.fill({"1", "1,2", "SIA-IP", host30});
    EXPECT_FALSE(GSM_RowsFit(rows));
    EXPECT_FALSE(GSM_UpdateTX_Buffer(rows));
    ExpectClosed();
    // Records may take 150 - 8 - 1 = 141 bytes. Four of 32 make 128 and a fifth would make 160, so
    // it is stored as a single absent byte and the frame ends at 138.
    EXPECT_EQ(GsmTxBuffer[1], 8 + 4 * 32 + 1 + 1);
    const TGsmRecords recs = GSM_ReadRecords();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(recs[static_cast<size_t>(k)].PhOrHst, host30) << k;
    EXPECT_FALSE(recs[4].Present);

    // 141 bytes of records fill the frame to exactly 150.
    rows[4].PhOrHst = "10.0.0.1:24"; // 11 characters: 13 bytes
    EXPECT_TRUE(GSM_RowsFit(rows));
    EXPECT_TRUE(GSM_UpdateTX_Buffer(rows));
    ExpectClosed();
    EXPECT_EQ(GsmTxBuffer[1], 150);
    EXPECT_EQ(GSM_RefreshGrid()[4].PhOrHst, "10.0.0.1:24");

    // One byte more and the fifth is left out; a later short one is not moved up.
    rows[4].PhOrHst = "10.0.0.1:243";
    // 12 characters make a record of 14 bytes, and 128 + 14 = 142 is one over the limit. The false
    // result tells the caller that a destination was left out, although the frame is still closed
    // properly.
    EXPECT_FALSE(GSM_UpdateTX_Buffer(rows));
    ExpectClosed();
    EXPECT_FALSE(GSM_ReadRecords()[4].Present);
    rows[3].PhOrHst += "+more"; // cut to 30 all the same
    rows[2].PhOrHst = host30 + "x";
    EXPECT_FALSE(GSM_UpdateTX_Buffer(rows));
    ExpectClosed();
}

TEST_F(GsmDestinations, WriteRecordsNeverPassesTheBlockAndSaysHowManyWereStored)
{
    TGsmRecords recs;
    recs.fill({true, 0x20, std::string(40, '5')});
    int stored = -1;
    EXPECT_FALSE(GSM_RecordsFit(recs));
    const int end = GSM_WriteRecords(recs, &stored);
    EXPECT_EQ(stored, 4); // the fifth would need bytes 137..168
    // The result is the index just past the last record, which is where the checksum goes.
    EXPECT_EQ(end, 8 + 4 * 32 + 1);
    const TGsmRecords back = GSM_ReadRecords();
    EXPECT_EQ(back[0].PhOrHst, std::string(30, '5'));
    EXPECT_TRUE(back[3].Present);
    EXPECT_FALSE(back[4].Present);

    recs[1] = {};            // absent
    recs[2] = {true, 0x21, ""}; // L = 1
    EXPECT_TRUE(GSM_RecordsFit(recs));
    // An absent record takes one byte and an empty text two, so the end is 107. The stored count
    // of 5 includes the absent record, since nothing was left out for lack of room.
    EXPECT_EQ(GSM_WriteRecords(recs, &stored), 8 + 32 + 1 + 2 + 32 + 32);
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(GSM_ReadRecords()[2], (TGsmRecord{true, 0x21, ""}));
}

TEST_F(GsmDestinations, ADamagedReplyIsNotReadPastTheBlock)
{
    GsmTxBuffer[8] = 250; // a record that claims more than the block holds
    GsmTxBuffer[9] = 0x21;
    std::memset(GsmTxBuffer + 10, 'q', 140);
    const TGsmRecords recs = GSM_ReadRecords();
    EXPECT_TRUE(recs[0].Present);
    // The length byte claims 249 characters, but the text stops at the end of the block: bytes 10
    // to 149 are 140 characters. The records after it have no bytes left and read as absent.
    EXPECT_EQ(recs[0].PhOrHst, std::string(140, 'q'));
    for (int k = 1; k < 5; ++k)
        EXPECT_FALSE(recs[static_cast<size_t>(k)].Present);

    std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
    const uint8_t lastByte[] = {140, 0x20}; // flags at byte 9, text to byte 148, then a record at byte 149
    std::memcpy(GsmTxBuffer + 8, lastByte, 2);
    GsmTxBuffer[149] = 9;
    const TGsmRecords tail = GSM_ReadRecords();
    // The text is 140 - 1 = 139 characters although its bytes are zeros, because the length byte
    // and not a terminator ends it.
    EXPECT_EQ(tail[0].PhOrHst.size(), 139u);
    // The second record's length byte is the last byte of the block, so it counts as present, with
    // flags 0 and no text in place of bytes from beyond the end.
    EXPECT_TRUE(tail[1].Present);
    EXPECT_EQ(tail[1].trySIMProt, 0);
    EXPECT_EQ(tail[1].PhOrHst, "");
    EXPECT_FALSE(tail[2].Present);
}

TEST_F(GsmDestinations, BytesFromAPanelThatAreNotAsciiComeBackUnchanged)
{
    GSM_SetDefaults();
    // 0x42 is two attempts on protocol 2, whose text is neither stripped nor given a "+". With a
    // Voice record the bytes would not come back unchanged.
    const uint8_t rec[] = {7, 0x42, 0xC0, 0xFF, 0x98, 0xB9, 0x01, 0x7F};
    std::memcpy(GsmTxBuffer + 8, rec, sizeof rec);
    const TGsmRows rows = GSM_RefreshGrid();
    EXPECT_EQ(rows[0].PhOrHst, "Ая\u0098№\x01\x7F");
    EXPECT_EQ(rows[0].Protocol, "Vantlink");
    GSM_UpdateTX_Buffer(rows);
    EXPECT_EQ(Bytes(GsmTxBuffer, 8, sizeof rec), std::vector<uint8_t>(rec, rec + sizeof rec));
}

TEST(StripPhoneChars, RemovesTheSixCharactersOnly)
{
    EXPECT_EQ(StripPhoneChars("+7 (912) 345-67.89"), "79123456789");
    // Each occurrence goes, not just the first. Letters, ':' and '/' stay, which is how PhoneToBCD
    // still sees and refuses them.
    EXPECT_EQ(StripPhoneChars("++a(b)c-d.e f:g/"), "abcdef:g/");
    EXPECT_EQ(StripPhoneChars(""), "");
}

TEST(AnsiText, EveryByteMapsToOneCharacterAndBack)
{
    // The string is built byte by byte because it contains a zero, which would end a literal
    // passed as a C string.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_EQ(Utf8Length(utf8), 256u);
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
    EXPECT_EQ(AnsiToUtf8("\xCF\xE0\xF0\xEE\xEB\xFC"), "Пароль");
}

TEST(AnsiText, AgreesWithTheSystemConverter)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Bytes below 0x80 are plain ASCII in CP1251, so the upper half is where the tables could
    // differ.
    for (int b = 0x80; b < 256; ++b) {
        if (b == 0x98)
            continue; // no character in the set; we keep it as U+0098
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        // iconv moves op past what it wrote, so the text from out to op is the converted
        // character.
        EXPECT_EQ(AnsiToUtf8(std::string(1, static_cast<char>(b))), std::string(out, op)) << b;
    }
    iconv_close(cd);
}

TEST(AnsiText, CharactersOutsideTheSetAndBrokenSequencesBecomeQuestionMarks)
{
    // A valid character outside the set costs one question mark however many bytes it has, while a
    // broken sequence costs one for each of its bytes. Utf8Length counts the same way, so the
    // length agrees with the number of bytes after conversion.
    const struct {
        std::string utf8;
        std::string ansi;
        size_t length;
    } cases[] = {
        {"abc", "abc", 3},
        {"\u4E2D\U0001F600x", "??x", 3},
        {"\xC3", "?", 1},                 // cut short
        {"\xC0\x80", "??", 2},            // overlong
        {"\xED\xA0\x80", "???", 3},       // surrogate
        {"\xFF\xFEz", "??z", 3},
        {"\xE2\x82", "??", 2},
        {"€", "\x88", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(Utf8Length(c.utf8), c.length) << c.utf8;
    }
    EXPECT_EQ(Utf8Left("Пароль", 3), "Пар");
    EXPECT_EQ(Utf8Left("ab", 5), "ab");
    // A stray byte counts as one character and is copied as it stands; the question mark appears
    // on conversion, not on cutting.
    EXPECT_EQ(Utf8Left("a\xC3", 2), "a\xC3");
}
