/*
 * Checks the helpers behind the settings and the drop-down lists: storing and reading texts,
 * finding a text in a list or in CR LF lines, filling combo boxes, and turning loop types into
 * texts, icons and event codes. The settings tests call ReadSetting and WriteSetting, then look at
 * the store through a QSettings object of their own, so they see what was stored and not just what
 * a helper returned. They share one persistent store, which the fixture empties before each test.
 * The other tests run tables of inputs and expected results and keep no state between them.
 */
#include "ComboboxEvent.h"
#include "SetupUnit.h"
#include "UnwritableSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace {

// QSettings cannot be copied, so the new object has to be returned directly, without a named
// local. A value set on the temporary is written out when it is destroyed at the end of the
// statement.
QSettings Stored()
{
    return QSettings(QStringLiteral("Korvenal"), QStringLiteral("Tessvan"));
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings s = Stored();
        // The store outlives the process, so values from an earlier test or run would otherwise
        // hide the "missing value" cases.
        s.clear();
        s.sync();
    }
};

} // namespace

TEST_F(SettingsTest, MissingOrEmptyValueStoresAndReturnsTheDefault)
{
    EXPECT_EQ(ReadSetting("comportname", "COM1"), "COM1");
    EXPECT_EQ(Stored().value("comportname").toString(), "COM1");

    // The key exists here but holds an empty text. That counts as missing, so the default "0" is
    // both returned and stored over it.
    Stored().setValue("devicetype", "");
    EXPECT_EQ(ReadSetting("devicetype", "0"), "0");
    EXPECT_EQ(Stored().value("devicetype").toString(), "0");
}

TEST_F(SettingsTest, StoredTextIsReturnedAndKept)
{
    ASSERT_TRUE(WriteSetting("comportname", "/dev/ttyUSB0"));
    EXPECT_EQ(ReadSetting("comportname", "COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(Stored().value("comportname").toString(), "/dev/ttyUSB0");

    const QString folder = QStringLiteral("/home/техник/конфигурации/");
    ASSERT_TRUE(WriteSetting("filepath", folder));
    EXPECT_EQ(ReadSetting("filepath", "/tmp/"), folder);

    // Overwriting replaces, and values are plain strings.
    ASSERT_TRUE(WriteSetting("devicetype", "5"));
    ASSERT_TRUE(WriteSetting("devicetype", "3"));
    EXPECT_EQ(ReadSetting("devicetype", "0"), "3");
    // A stored number 3 would pass the text comparison as well; only the type shows that a string
    // was stored.
    EXPECT_EQ(Stored().value("devicetype").typeId(), QMetaType::QString);
}

TEST_F(SettingsTest, SettingsLiveUnderTheProgramsKey)
{
    ASSERT_TRUE(WriteSetting("comportname", "COM7"));
    const QString file = Stored().fileName();
    EXPECT_TRUE(file.contains("Korvenal")) << file.toStdString();
    EXPECT_TRUE(file.contains("Tessvan")) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(SettingsTest, FailedWriteIsReported)
{
    // Makes sure that the settings file exists, as removing it below would fail otherwise.
    ASSERT_TRUE(WriteSetting("comportname", "COM1"));
    // A folder in the place of the settings file cannot be written, not even by root.
    const QString file = Stored().fileName();
    ASSERT_TRUE(QFile::remove(file));
    // The file has to be gone before this step, because a folder cannot be created under the name
    // of an existing file.
    ASSERT_TRUE(QDir().mkpath(file));
    const bool written = WriteSetting("comportname", "COM2");
    // Later tests need this path for the settings file again, so the folder goes before the result
    // is checked.
    QDir(file).removeRecursively();
    EXPECT_FALSE(written);
}

TEST_F(SettingsTest, StoreThatCannotBeWrittenTellsTheSystemsText)
{
    struct TCase {
        const char* What;
        std::function<void()> Store;
    };
    const std::vector<TCase> cases = {
        {"a written value", [] { EXPECT_FALSE(WriteSetting("comportname", "COM2")); }},
        {"the default of a missing value", [] { EXPECT_EQ(ReadSetting("devicetype", "0"), "0"); }},
    };
    for (const TCase& c : cases) {
        std::vector<QString> told;
        // The hook refers to told, which lives for one round of the loop, so the end of the round
        // clears the hook.
        SettingsFailureHook = [&](const QString& Text) { told.push_back(Text); };
        {
            // The inner block limits the life of this object: the write after the block expects
            // success, so the store must be usable again by then.
            const TUnwritableSettings store;
            c.Store();
            ASSERT_EQ(told.size(), 1u) << c.What;
            EXPECT_TRUE(told[0].contains(qt_error_string(ENOTDIR))) << told[0].toStdString();
            EXPECT_TRUE(told[0].startsWith(QDir::toNativeSeparators(store.File))) << told[0].toStdString();
        }
        // A store that can be written again tells nothing.
        EXPECT_TRUE(WriteSetting("comportname", "COM3")) << c.What;
        EXPECT_EQ(told.size(), 1u) << c.What;
        SettingsFailureHook = nullptr;
    }
}

TEST_F(SettingsTest, ValueStoredAsAListIsReadAsItsText)
{
    // The INI store reads "3, 4" as a list of two texts.
    Stored().setValue("devicetype", QStringList{"3", "4"});
    ASSERT_EQ(Stored().value("devicetype").toStringList(), (QStringList{"3", "4"}));
    // QVariant::toString gives an empty text for a list of two, which would look like a missing
    // value and bring in the default "0". The parts have to be joined with ", " instead.
    EXPECT_EQ(ReadSetting("devicetype", "0"), "3, 4");
    EXPECT_EQ(Stored().value("devicetype").toStringList(), (QStringList{"3", "4"})) << "no default stored over it";
}

TEST(ListFunctions, IndexOfStrIsExactAndFirst)
{
    const QStringList items = {"Нет", "GSM", "gsm", "Сеть", "GSM"};
    struct Case { QStringList items; QString s; int expected; };
    // "GSM" stands at 1 and 4, and the first place wins. An empty text is found only where the
    // list holds an empty item, hence -1 for items and 0 for the list of one empty text.
    const Case cases[] = {
        {items, "GSM", 1}, {items, "gsm", 2}, {items, "Сеть", 3}, {items, "нет", -1},
        {items, "GSM ", -1}, {items, "", -1}, {{}, "GSM", -1}, {{""}, "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexOfStr(c.items, c.s), c.expected) << c.s.toStdString();
}

TEST(ListFunctions, IndexOfLineCountsCrLfEndedLines)
{
    struct Case { QString s; QString text; int expected; };
    const Case cases[] = {
        {"", "a\r\nb\r\n", 0},
        {"", "", 0},
        {"a", "a\r\nb\r\n", 0},
        {"b", "a\r\nb\r\n", 1},
        {"x", "a\r\nb\r\n", 2},          // no match: the number of lines
        {"c", "a\r\nb\r\nc", 2},         // a last piece without CR LF is never compared
        {"A", "a\r\nA\r\n", 1},          // letter case counts
        {"b", "a\nb\r\n", 1},            // a bare LF does not end a line
        {"x", "", 0},
        {"a", "ab\r\na\r\n", 1},       // whole lines only
        {"ab", "a\r\nab\r\n", 1},
        {"1", "1\r\n2\r\n3\r\n", 0},
        {"Да", "Нет\r\nДа\r\n", 1},
        {"Нет", "\r\nНет\r\n", 1},       // an empty line counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexOfLine(c.s, c.text), c.expected) << c.s.toStdString() << " in " << c.text.toStdString();
}

TEST(ListFunctions, FillComboBoxReplacesItemsSilently)
{
    for (bool editable : {false, true}) {
        QComboBox box;
        box.setEditable(editable);
        box.addItems({"старое", "ещё"});
        box.setCurrentIndex(1);
        // The spies are attached after the box is prepared, so they count only the signals that
        // FillComboBox lets through. Entry 1 is current at that point, and clearing an unblocked
        // box would report a change.
        QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
        QSignalSpy activated(&box, &QComboBox::activated);
        FillComboBox(&box, {"1", "2", "3"});
        ASSERT_EQ(box.count(), 3);
        EXPECT_EQ(box.itemText(0), "1");
        EXPECT_EQ(box.itemText(2), "3");
        // Qt makes the first item current when items are added to an empty box, so the selection
        // has to be taken back explicitly.
        EXPECT_EQ(box.currentIndex(), -1);
        EXPECT_TRUE(box.currentText().isEmpty());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(activated.count(), 0);
        FillComboBox(&box, {});
        EXPECT_EQ(box.count(), 0);
    }
}

TEST(LoopTypes, TextsInCodeOrder)
{
    const QStringList expected = {"Отключен", "Тревожный", "Тихий тревожный", "Пожарный", "Технологический",
                                  "Охранный", "Внутренний", "Дверной", "Пожарн.2-х порог."};
    EXPECT_EQ(ShlfTypeList(), expected);
    EXPECT_EQ(ShlfTypeList().size(), ShlfTypeCount);
}

TEST(LoopTypes, FillShlfTypesByVariant)
{
    struct Case { uint8_t variant; std::vector<int> types; };
    // Each list gives the type codes in row order. Variant 1 leaves out 6, so its row 6 shows type
    // 7; a row number is therefore not a type code in every variant.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, {0, 1, 2, 3, 4, 5, 7}},
        {2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {3, {0, 1, 2, 3, 4}},
    };
    const QStringList texts = ShlfTypeList();
    for (const auto& c : cases) {
        QComboBox box;
        box.addItem("прежний");
        box.setCurrentIndex(0);
        QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
        FillShlfTypes(&box, c.variant);
        ASSERT_EQ(box.count(), int(c.types.size())) << int(c.variant);
        for (int i = 0; i < box.count(); ++i) {
            EXPECT_EQ(box.itemText(i), texts[c.types[i]]);
            EXPECT_FALSE(box.itemIcon(i).isNull());
            // The rows carry no code of their own, so the type of a chosen row has to come from
            // its text, as ShlfTypeOf does.
            EXPECT_FALSE(box.itemData(i, Qt::UserRole).isValid());
        }
        EXPECT_EQ(box.currentIndex(), -1);
        EXPECT_EQ(changed.count(), 0);
    }
    // The door image follows its type in the variant that leaves out "Внутренний".
    QComboBox five, seven;
    FillShlfTypes(&five, 0);
    FillShlfTypes(&seven, 1);
    EXPECT_EQ(seven.itemIcon(6).pixmap(16).toImage(), five.itemIcon(7).pixmap(16).toImage());
}

TEST(LoopTypes, UnknownVariantLeavesTheBoxAlone)
{
    // 4 is the first value after the known variants 0 to 3, and 255 is the largest a uint8_t can
    // hold.
    for (int variant : {4, 9, 255}) {
        QComboBox box;
        box.addItems({"a", "b"});
        box.setCurrentIndex(1);
        FillShlfTypes(&box, uint8_t(variant));
        ASSERT_EQ(box.count(), 2);
        EXPECT_EQ(box.itemText(0), "a");
        EXPECT_EQ(box.currentIndex(), 1);
    }
}

TEST(LoopTypes, ShlfTypeOfIgnoresLetterCase)
{
    const QStringList texts = ShlfTypeList();
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(ShlfTypeOf(texts[i]), i);
        EXPECT_EQ(ShlfTypeOf(texts[i].toUpper()), i);
        EXPECT_EQ(ShlfTypeOf(texts[i].toLower()), i);
    }
    // Only the whole text matches: a trailing space or a shortened name gives -1, as does an empty
    // text.
    for (const QString& s : {QString(), QString("Дверной "), QString("Пожарн."), QString("Door")})
        EXPECT_EQ(ShlfTypeOf(s), -1) << s.toStdString();
}

TEST(LoopTypes, DefaultEventOfEachType)
{
    struct Case { int type; uint8_t event; const char* name; int code; };
    const Case cases[] = {
        {0, 1, "МЕД.ТРЕВОГА", 100}, {1, 16, "Т.К.ГРОМКАЯ", 123}, {2, 15, "Т.К.ТИХАЯ", 122},
        {3, 4, "ПОЖАР", 110},       {4, 37, "НЕ ОХР.ЗОНА", 150}, {5, 20, "ПЕРИМЕТР", 131},
        {6, 21, "ВНУТРЕННЯЯ", 132}, {7, 23, "ВХОД/ВЫХОД", 134},   {8, 4, "ПОЖАР", 110},
        {9, 222, "РЕЗЕРВ", 651},    {200, 222, "РЕЗЕРВ", 651},   {255, 222, "РЕЗЕРВ", 651},
    };
    for (const auto& c : cases) {
        const uint8_t b = DefShlfCID(uint8_t(c.type));
        EXPECT_EQ(b, c.event) << c.type;
        // The event is a row of CIDTable counted from 1, so 0 would read before the table. Type 3
        // gives event 4, and CIDTable[3] is "ПОЖАР" with code 110.
        ASSERT_GE(b, 1);
        EXPECT_STREQ(CIDTable[b - 1].Name, c.name);
        EXPECT_EQ(CIDTable[b - 1].Code, c.code);
    }
}
