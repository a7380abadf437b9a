/*
 * Checks what the six panel models have in common: creation by code, factory settings, loading a
 * reply and comparing a write echo. The settings live in the global ConfigTxBuffer, not in the
 * device object, so a test fills that buffer, lets the object work on it and then looks at the raw
 * bytes. SetDefaults fills in the data, and UpdateTX_Buffer must follow to complete the header and
 * the check byte. Replies arrive in RxBuffer with the same data one position later.
 */
#include <string>
#include <thread>

#include "BCC.h"
#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevPPKN.h"
#include "DevPPKN_A.h"
#include "DevPPKP.h"
#include "DevZK1.h"
#include "ModelFixture.h"
#include "MyConst.h"

namespace {
struct FactoryCase {
    int code;
    std::vector<uint8_t> frame;
    friend void PrintTo(const FactoryCase& c, std::ostream* os) { *os << "model " << c.code; }
};

// Each frame has its header in bytes 0 to 3, data from byte 4 and the check byte last. Byte 1 is
// the whole length, 0x15 = 21 for model 5. Byte 3 is 1 for all six, so the header does not tell
// the models apart by code.
const std::vector<FactoryCase>& FactoryFrames()
{
    static const std::vector<FactoryCase> cases = {
        {1, {0x7E, 0x2E, 0x57, 0x01, 0x78, 0x17, 0x1E, 0x1E, 0x68, 0x14, 0x00, 0x00, 0x68, 0x14, 0x00, 0x00,
             0x68, 0x14, 0x00, 0x00, 0x48, 0x10, 0x00, 0x00, 0x50, 0x0F, 0x00, 0x00, 0x58, 0x04, 0x00, 0x00,
             0x58, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x10, 0xC0, 0x02, 0x10, 0xEB}},
        {2, {0x7E, 0x30, 0x57, 0x01, 0x78, 0x17, 0x1E, 0x1E, 0x68, 0x14, 0x00, 0x00, 0x68, 0x14, 0x00, 0x00,
             0x68, 0x14, 0x00, 0x00, 0x48, 0x10, 0x00, 0x00, 0x50, 0x0F, 0x00, 0x00, 0x58, 0x04, 0x00, 0x00,
             0x58, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x10, 0x80, 0x01, 0x02, 0x10, 0x01, 0x52}},
        {3, {0x7E, 0x10, 0x57, 0x01, 0x00, 0x33, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xCB}},
        {4, {0x7E, 0x31, 0x57, 0x01, 0x38, 0x17, 0x1E, 0x1E, 0x28, 0x14, 0x00, 0x00, 0x28, 0x14, 0x00, 0x00,
             0x28, 0x14, 0x00, 0x00, 0x08, 0x10, 0x00, 0x00, 0x10, 0x0F, 0x00, 0x00, 0x18, 0x04, 0x00, 0x00,
             0x18, 0x04, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x33, 0x10, 0x80, 0x01, 0x02, 0x10, 0x01,
             0x8D}},
        {5, {0x7E, 0x15, 0x57, 0x01, 0x07, 0x17, 0x05, 0x14, 0x06, 0x15, 0x02, 0x0F, 0x03, 0x04, 0x00, 0x00,
             0x01, 0x02, 0x00, 0x00, 0x86}},
        {6, {0x7E, 0x11, 0x57, 0x01, 0x01, 0x04, 0x01, 0x65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,
             0xCA}},
    };
    return cases;
}
} // namespace

class FactoryFrameTest : public ModelTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryFrameTest, DefaultsThenUpdateGiveTheFactoryFrame)
{
    const auto& c = GetParam();
    // Bytes beyond the frame must survive: fill the buffer first.
    std::memset(ConfigTxBuffer, 0xA5, sizeof ConfigTxBuffer);
    auto dev = CreateDevice(c.code);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->DevType, c.code);
    EXPECT_EQ(dev->GetTX_Size(), c.frame.size());
    dev->SetDefaults();
    // The header is not the defaults' business.
    EXPECT_EQ(ConfigTxBuffer[0], 0xA5);
    // The check byte stays filler until UpdateTX_Buffer computes it over the finished header and
    // data.
    EXPECT_EQ(ConfigTxBuffer[c.frame.size() - 1], 0xA5);
    dev->UpdateTX_Buffer();
    EXPECT_EQ(Frame(c.frame.size()), c.frame);
    EXPECT_EQ(CalcBCC(ConfigTxBuffer, static_cast<int32_t>(c.frame.size() - 1)), c.frame.back());
    for (size_t i = c.frame.size(); i < BufferSize; ++i)
        ASSERT_EQ(ConfigTxBuffer[i], 0xA5) << "byte " << i;
}

TEST_P(FactoryFrameTest, ReplyLoadsOneBytePastTheImageAndKeepsItsVersion)
{
    const auto& c = GetParam();
    const size_t n = c.frame.size();
    std::vector<uint8_t> data(n - 5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x10 + i);
    PutReply(static_cast<uint8_t>(c.code), 7, data);
    RxBuffer[n] = 0xEE; // beyond the model's data: must not be loaded
    std::memset(ConfigTxBuffer, 0xA5, sizeof ConfigTxBuffer);

    auto dev = CreateDevice(c.code);
    dev->ReadRX_Buffer();
    EXPECT_EQ(std::vector<uint8_t>(ConfigTxBuffer + 4, ConfigTxBuffer + n - 1), data);
    EXPECT_EQ(ConfigTxBuffer[3], 0xA5);
    // A copy one byte too long would put the 0xEE here, where the check byte belongs.
    EXPECT_EQ(ConfigTxBuffer[n - 1], 0xA5);
    EXPECT_EQ(dev->GetVersion(), 7);

    // Later replies (the GSM blocks, a write echo) fill the reply buffer; the version stays.
    std::memset(RxBuffer, 0x33, sizeof RxBuffer);
    EXPECT_EQ(dev->GetVersion(), 7);
    dev->UpdateTX_Buffer();
    // This echo carries version 9, yet 7 must remain: the version is taken when a reply is loaded,
    // and comparing an echo must not replace it.
    PutReply(static_cast<uint8_t>(c.code), 9, std::vector<uint8_t>(ConfigTxBuffer + 4, ConfigTxBuffer + n - 1));
    EXPECT_TRUE(dev->CheckWriteOK());
    EXPECT_EQ(dev->GetVersion(), 7);
}

TEST_P(FactoryFrameTest, EchoIsComparedOnDataBytesOnly)
{
    const auto& c = GetParam();
    const size_t n = c.frame.size();
    auto dev = CreateDevice(c.code);
    dev->SetDefaults();
    dev->UpdateTX_Buffer();
    const std::vector<uint8_t> data(ConfigTxBuffer + 4, ConfigTxBuffer + n - 1);

    PutReply(static_cast<uint8_t>(c.code), 1, data);
    EXPECT_TRUE(dev->CheckWriteOK());

    // Model byte, version, length and check byte of the echo are not compared.
    RxBuffer[1] = 0x99;
    RxBuffer[3] = 0x42;
    RxBuffer[4] = 0x77;
    RxBuffer[n] = 0x55;
    EXPECT_TRUE(dev->CheckWriteOK());

    // Reply byte k answers image byte k-1. PutReply restores the data in each round, so exactly
    // one flipped bit differs and every data byte is shown to take part in the comparison.
    for (size_t k = 5; k < n; ++k) {
        PutReply(static_cast<uint8_t>(c.code), 1, data);
        RxBuffer[k] ^= 0x01;
        EXPECT_FALSE(dev->CheckWriteOK()) << "reply byte " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(SixModels, FactoryFrameTest, ::testing::ValuesIn(FactoryFrames()),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// The step of 7 gives neighbouring bytes different values, so a constructor that cleared a run of
// bytes would show.
TEST_F(ModelTest, CreationTouchesNoByteOfTheImage)
{
    for (int i = 0; i < static_cast<int>(BufferSize); ++i)
        ConfigTxBuffer[i] = static_cast<uint8_t>(i * 7);
    const auto before = Image();
    for (int code = 1; code <= 6; ++code) {
        CurrentDevice = CreateDevice(code);
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, code);
        EXPECT_EQ(Image(), before) << code;
    }
}

TEST_F(ModelTest, OnlyCodesOneToSixMakeAModel)
{
    // Code 0 has a row in the catalogue but makes no model, so a caller must be ready for a null
    // result.
    for (int code : {0, 7, 200, -1, 256})
        EXPECT_EQ(CreateDevice(code), nullptr) << code;
    const struct { int code; uint8_t size; } sizes[] = {{1, 46}, {2, 48}, {3, 16}, {4, 49}, {5, 21}, {6, 17}};
    for (const auto& s : sizes)
        EXPECT_EQ(CreateDevice(s.code)->GetTX_Size(), s.size);
    EXPECT_NE(std::dynamic_pointer_cast<TPPKP>(CreateDevice(1)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TPPKN>(CreateDevice(2)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TCNC1>(CreateDevice(3)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TPPKNA>(CreateDevice(4)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TPPK5>(CreateDevice(5)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TZK1>(CreateDevice(6)), nullptr);
}

TEST_F(ModelTest, ReplacementKeepsTheImage)
{
    CurrentDevice = CreateDevice(1);
    CurrentDevice->SetDefaults();
    CurrentDevice->SetShlfCID(3, 99);
    const auto before = Image();
    // The second object starts without settings of its own and reads the 99 from byte 13, 4 * 3 +
    // 1, of the global image.
    CurrentDevice = CreateDevice(1);
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(CurrentDevice->GetShlfCID(3), 99);
}

TEST_F(ModelTest, AnObjectInUseOutlivesItsReplacement)
{
    CurrentDevice = CreateDevice(2);
    CurrentDevice->SetDefaults();
    // The test needs get() to hand out a share in ownership: another thread replaces the model,
    // and inUse must still be usable afterwards. The join comes before the checks so that they see
    // the finished replacement.
    auto inUse = CurrentDevice.get();
    std::thread other([] { CurrentDevice = CreateDevice(6); });
    other.join();
    EXPECT_EQ(CurrentDevice->DevType, 6);
    EXPECT_EQ(inUse->DevType, 2);
    EXPECT_EQ(inUse->GetTX_Size(), 48);
    EXPECT_EQ(CurrentDevice.as<TZK1>()->DevType, 6);
    EXPECT_EQ(CurrentDevice.as<TPPKN>(), nullptr);
}

TEST_F(ModelTest, ModelCatalogue)
{
    ASSERT_EQ(DeviceList.size(), 7u);
    // The row number equals the code, so the list can be indexed by code directly. Rows 2 and 4
    // carry the same name, and the description is what tells them apart.
    for (size_t row = 0; row < DeviceList.size(); ++row)
        EXPECT_EQ(DeviceList[row].Code, static_cast<int32_t>(row));
    const struct { std::string_view name, description; } rows[7] = {
        {"Кирн-ЗТ-4М", " Прибор 8 шлейфов"},
        {"Кирн-ЗТ-4Б", " ППК 8 шлейфов автономный, версия >= 3"},
        {"Кирн-ЗТ-4Н", " ППК 8 шлейфов сетевой"},
        {"Кирн-ЗТ-Ц", "  Концентратор сети"},
        {"Кирн-ЗТ-4Н", " ППК 8 шлейфов сетевой с двухпороговым шлейфом"},
        {"Кирн-ЗТ-3", " ППК 5 шлейфов"},
        {"Кирн-ЗК-1", " Коммуникатор пожарный ЗК-1"},
    };
    for (size_t row = 0; row < 7; ++row) {
        EXPECT_EQ(DeviceList[row].Name, rows[row].name) << row;
        EXPECT_EQ(DeviceList[row].Description, rows[row].description) << row;
    }
    const std::string_view tx[4] = {"Отключено", "LX-710(720)VT", "GSM-KELO", "RS-485"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(TxTypeNames[i], tx[i]) << i;
    // Index 2 is RS-485 in this shorter list but a GSM type in the four-entry one, so an index
    // must not be carried from one list to the other.
    const std::string_view ppk5[3] = {"Отключено", "LX-710(720)VT", "RS-485"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(PPK5TxTypeNames[i], ppk5[i]) << i;
}

TEST_F(ModelTest, ParameterIndexesAModelLacks)
{
    // index -> models that keep it
    const struct { int code; std::vector<uint8_t> kept; } cases[] = {
        {1, {0, 1, 2, 3, 4, 5, 6}}, {2, {0, 1, 2, 3, 4, 5, 6}}, {4, {0, 1, 2, 3, 4, 5, 6}},
        {3, {1, 5, 6}},             {5, {0, 3}},                {6, {1, 5}},
    };
    for (const auto& c : cases) {
        // The filler differs from both 0 and 0x21, so a 0 for a missing index cannot have come
        // from the image, and a stray write can be seen.
        std::memset(ConfigTxBuffer, 0x5C, sizeof ConfigTxBuffer);
        auto dev = CreateDevice(c.code);
        for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 129, 255}) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), index) != c.kept.end();
            const auto before = Image();
            dev->SetParam(static_cast<uint8_t>(index), 0x21);
            if (kept) {
                EXPECT_EQ(dev->GetParam(static_cast<uint8_t>(index)), 0x21) << c.code << " index " << index;
                // Each kept index needs a byte of its own: earlier rounds left 0x21 in theirs, so
                // a shared byte would already hold the value and the image would not change.
                EXPECT_NE(Image(), before);
            } else {
                EXPECT_EQ(dev->GetParam(static_cast<uint8_t>(index)), 0) << c.code << " index " << index;
                EXPECT_EQ(Image(), before) << c.code << " index " << index;
            }
        }
    }
}
