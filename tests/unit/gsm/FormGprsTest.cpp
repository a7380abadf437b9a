/*
 * Checks that two sets of APN, user and password become a byte block in GprsTxBuffer and come back
 * from it. Most block tests build with GPRS_UpdateTX_Buffer, look at the raw bytes and read again
 * with GPRS_ReadBlock, so the global buffer is their shared state and GsmTest clears it around
 * them. The block is a four-byte header with the total length in byte 1, two sections that start
 * with a length byte, and a closing CalcBCC byte. Separate tests cover the string helpers, the key
 * filter, the presets and the holder of the texts.
 */
#include <algorithm>
#include <string>

#include "BCC.h"
#include "GsmFixture.h"

namespace {

// The size comes from the block's own byte 1, so a wrong length shows up as a mismatch as well.
std::vector<uint8_t> Block()
{
    return {GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1]};
}

std::vector<uint8_t> Of(std::string_view S)
{
    return {S.begin(), S.end()};
}

} // namespace

using GprsBlock = GsmTest;

TEST_F(GprsBlock, OneApnOnSimOneBuildsTheEighteenByteBlock)
{
    GPRS_UpdateTX_Buffer({"internet", "", "", "", "user", "pass"});
    // The length 0x12 is 4 header bytes, a section of 1 + 11, an empty section of 1 and the
    // checksum, 18 in all. 0x0B counts 8 letters and three terminators, because an empty user and
    // password still take a zero byte apiece. The second section is a lone 0: its APN is empty, so
    // "user" and "pass" are dropped with it.
    std::vector<uint8_t> want = {0x7E, 0x12, 0x57, 0x03, 0x0B};
    const auto apn = Of("internet");
    want.insert(want.end(), apn.begin(), apn.end());
    want.insert(want.end(), {0x00, 0x00, 0x00, 0x00, 0x11});
    EXPECT_EQ(Block(), want);
}

TEST_F(GprsBlock, AnEmptyApnStoresNeitherUserNorPassword)
{
    GPRS_UpdateTX_Buffer({"", "user1", "pass1", "inet.ru", "u", "p"});
    EXPECT_EQ(GprsTxBuffer[4], 0);
    // The first section has shrunk to the 0 in byte 4, so the second starts at byte 5 and its
    // texts fill bytes 6 to 17. That puts the checksum at 18 and makes the length 19.
    EXPECT_EQ(GprsTxBuffer[5], 7 + 1 + 1 + 3);
    EXPECT_EQ(Bytes(GprsTxBuffer, 6, 12), Of(std::string_view("inet.ru\0u\0p\0", 12)));
    EXPECT_EQ(GprsTxBuffer[1], 19);
    EXPECT_EQ(GprsTxBuffer[18], CalcBCC(GprsTxBuffer, 18));
    EXPECT_EQ(GPRS_ReadBlock(), (TGprsTexts{"", "", "", "inet.ru", "u", "p"}));
}

TEST_F(GprsBlock, BothApnsEmptyClearOnlyByteZero)
{
    // The 0x3C fill makes a write beyond byte 0 visible; on zeroed memory a stray zero would go
    // unnoticed.
    std::memset(GprsTxBuffer, 0x3C, sizeof GprsTxBuffer);
    GPRS_UpdateTX_Buffer({"", "user", "pass", "", "user", "pass"});
    EXPECT_EQ(GprsTxBuffer[0], 0);
    EXPECT_EQ(Bytes(GprsTxBuffer, 1, 200), std::vector<uint8_t>(200, 0x3C));
    EXPECT_EQ(GPRS_ReadBlock(), std::nullopt);
}

TEST_F(GprsBlock, TextsAreHeldToThirtyOneCharactersAndTheBlockToItsBuffer)
{
    const std::string t31(31, 'a');
    GPRS_UpdateTX_Buffer({t31, t31, t31, t31, t31, t31});
    // A text of 31 characters takes 32 bytes with its terminator, so a section holds 3 * 32 = 96
    // and the block is 4 + 2 * (1 + 96) + 1 = 199.
    EXPECT_EQ(GprsTxBuffer[1], 199);
    EXPECT_EQ(GprsTxBuffer[4], 96);
    EXPECT_EQ(GprsTxBuffer[198], CalcBCC(GprsTxBuffer, 198));
    const std::vector<uint8_t> before(GprsTxBuffer, GprsTxBuffer + 199);

    const std::string t40(40, 'a');
    // Refilling the buffer proves that the second build writes the whole block itself, and the
    // 0x77 left at 199 and 200 proves that it stops there.
    std::memset(GprsTxBuffer, 0x77, sizeof GprsTxBuffer);
    GPRS_UpdateTX_Buffer({t40, t40, t40, t40, t40, t40});
    EXPECT_EQ(std::vector<uint8_t>(GprsTxBuffer, GprsTxBuffer + 199), before);
    EXPECT_EQ(Bytes(GprsTxBuffer, 199, 2), (std::vector<uint8_t>{0x77, 0x77}));
    EXPECT_EQ(GPRS_ReadBlock(), (TGprsTexts{t31, t31, t31, t31, t31, t31}));

    // Cyrillic texts from a file count characters, not UTF-8 bytes.
    const std::string cyr = "пароль-пароль-пароль-пароль-пароль";
    EXPECT_EQ(GPRS_Limit({cyr, "", "", "", "", ""}).APN1, "пароль-пароль-пароль-пароль-пар");
}

TEST_F(GprsBlock, ABuiltBlockReadsBackExactly)
{
    const TGprsTexts cases[] = {
        {"internet.mts.ru", "mts", "mts", "internet", "", ""},
        {"a", "", "b", "", "", ""},
        {"apn.one", "Пользователь", "пароль", "apn.two", "User_2", "P-2.x"},
    };
    // The round trip is exact because no case puts a user or password under an empty APN, which
    // the build would drop. In the second case the empty user needs its terminator, or "b" would
    // be read as the user.
    for (const auto& t : cases) {
        GPRS_UpdateTX_Buffer(t);
        EXPECT_EQ(GprsTxBuffer[GprsTxBuffer[1] - 1], CalcBCC(GprsTxBuffer, GprsTxBuffer[1] - 1));
        EXPECT_EQ(GPRS_ReadBlock(), t) << t.APN1;
    }
    // Cyrillic takes one byte a character in the block.
    GPRS_UpdateTX_Buffer({"apn", "", "пароль", "", "", ""});
    // The section length is (3 + 1) + (0 + 1) + (6 + 1) = 12; counted in UTF-8 bytes it would be
    // 18.
    EXPECT_EQ(Bytes(GprsTxBuffer, 4, 13), (std::vector<uint8_t>{12, 'a', 'p', 'n', 0, 0, 0xEF, 0xE0, 0xF0, 0xEE, 0xEB,
                                                                0xFC, 0}));
}

TEST_F(GprsBlock, NoBlockOrAnotherBlockGivesNoTexts)
{
    GPRS_UpdateTX_Buffer({"internet", "", "", "", "", ""});
    // The SMS list carries 4 in this byte, so the reader has to check byte 3 as well as the 0x7E
    // in byte 0.
    GprsTxBuffer[3] = 4;
    EXPECT_EQ(GPRS_ReadBlock(), std::nullopt);
    GprsTxBuffer[3] = 3;
    GprsTxBuffer[0] = 0;
    EXPECT_EQ(GPRS_ReadBlock(), std::nullopt);

    const TGprsTexts d = GPRS_DefaultTexts();
    EXPECT_EQ(d.APN1, Operators[0].APN);
    EXPECT_EQ(d.User2, Operators[0].User);
    EXPECT_EQ(d.Pass2, Operators[0].Password);
    EXPECT_EQ(d.APN1, d.APN2);
}

TEST_F(GprsBlock, AReplyWithoutTerminatorsIsNotReadPastTheBuffer)
{
    std::memset(GprsTxBuffer, 'z', sizeof GprsTxBuffer);
    // Bytes 0 and 3 make the reader accept the block; the rest, length bytes included, stays 'z',
    // so the 31-character limit has to end the texts.
    GprsTxBuffer[0] = 0x7E;
    GprsTxBuffer[3] = 3;
    const auto t = GPRS_ReadBlock();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->APN1, std::string(31, 'z'));
    EXPECT_EQ(t->Pass2, std::string(31, 'z'));
}

TEST(GprsStrings, PutAndGetStayInsideTheirBuffer)
{
    std::array<uint8_t, 8> buf;
    buf.fill(0xAA);
    int pos = 2;
    PutZString("abc", buf, pos);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(buf, (std::array<uint8_t, 8>{0xAA, 0xAA, 'a', 'b', 'c', 0, 0xAA, 0xAA}));
    // From position 6 there is room for 'x' and 'y'. The 'z' and the terminator are dropped and
    // the position stops at 8, which leaves an unterminated text for the reads below.
    PutZString("xyz", buf, pos);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(buf[7], 'y');

    pos = 2;
    EXPECT_EQ(GetZString(buf, pos), "abc");
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(GetZString(buf, pos), "xy");
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(GetZString(buf, pos), "");
    EXPECT_EQ(pos, 8);

    std::array<uint8_t, 40> longer;
    longer.fill('k');
    pos = 0;
    // The text ends at 31 characters, but the position also steps over the byte where the
    // terminator would stand, from 0 to 32.
    EXPECT_EQ(GetZString(longer, pos), std::string(31, 'k'));
    EXPECT_EQ(pos, 32);
}

TEST(GprsStrings, KeyFilterAdmitsLatinDigitsAndThreeMarks)
{
    // Code 8 is backspace, so it passes along with the printable characters. Cyrillic letters are
    // refused here although the block itself can carry them.
    for (char32_t c : {char32_t{8}, U'-', U'.', U'_', U'0', U'9', U'A', U'Z', U'a', U'z'})
        EXPECT_TRUE(IsGPRSChar(c)) << static_cast<int>(c);
    for (char32_t c : {U',', U' ', U'/', U'@', U'Ж', U'ё', U'\u00E9', char32_t{0}, char32_t{127}, U':'})
        EXPECT_FALSE(IsGPRSChar(c)) << static_cast<int>(c);
}

TEST(GprsPresets, FourCarriersInTheirForms)
{
    ASSERT_EQ(Operators.size(), 4u);
    EXPECT_EQ(Operators[0].Name, "Билайн");
    EXPECT_EQ(Operators[1].Name, "МТС");
    EXPECT_EQ(Operators[2].Name, "Tele2");
    EXPECT_EQ(Operators[3].Name, "Megafon");
    EXPECT_EQ(Operators[3].APN, "internet");
    auto lowerLatin = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    EXPECT_EQ(Operators[0].User.size(), 7u);
    EXPECT_EQ(Operators[1].User.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(lowerLatin(Operators[static_cast<size_t>(k)].User));
        EXPECT_EQ(Operators[static_cast<size_t>(k)].User, Operators[static_cast<size_t>(k)].Password);
    }
    for (int k = 2; k < 4; ++k) {
        EXPECT_TRUE(Operators[static_cast<size_t>(k)].User.empty());
        EXPECT_TRUE(Operators[static_cast<size_t>(k)].Password.empty());
    }
    for (const auto& op : Operators) {
        EXPECT_FALSE(op.APN.empty());
        for (std::string_view t : {op.APN, op.User, op.Password}) {
            EXPECT_LE(t.size(), 31u);
            // The cast keeps a byte above 127 from turning negative and widening to a huge
            // char32_t.
            EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char c) { return IsGPRSChar(static_cast<unsigned char>(c)); }))
                << t;
        }
    }
}

namespace {
class TRecordingFields : public IGprsFields {
public:
    TGprsTexts GprsTexts() const override { return Texts; }
    void SetGprsTexts(const TGprsTexts& T) override
    {
        Texts = T;
        ++Sets;
    }
    TGprsTexts Texts;
    int Sets = 0;
};
} // namespace

TEST_F(GprsBlock, TheTextsLiveWithTheRegisteredHolder)
{
    const std::string t35(35, 'q');
    GprsFields().SetGprsTexts({t35, "u", "p", "", "", ""});
    EXPECT_EQ(GprsFields().GprsTexts().APN1, std::string(31, 'q')); // the built-in store holds the limit

    TRecordingFields window;
    SetGprsFields(&window);
    GprsFields().SetGprsTexts({"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(window.Sets, 1);
    EXPECT_EQ(window.Texts.Pass2, "f");
    // Null brings the built-in store back before the local window goes out of scope. Its "u" from
    // the first call is still there, so the second call reached the window alone.
    SetGprsFields(nullptr);
    EXPECT_EQ(GprsFields().GprsTexts().User1, "u");
}
