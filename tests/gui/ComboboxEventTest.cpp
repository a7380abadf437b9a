/*
 * Checks the event table and the combo box that lists it. A row's number counted from 1 is also
 * its CIDByte, and the box turns it into an entry text and back, so the entry texts have to be
 * unique. FillItems decides whether rows with Flag 1 are listed and clears the selection,
 * SetCIDByte selects a row, and GetCIDByte turns a text into a byte while something is selected.
 */
#include "ComboboxEvent.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>

namespace {

// Takes the row counted from 1, as CIDByte does, while the array index starts at 0.
QString Entry(int row)
{
    return CIDEntryText(CIDTable[row - 1]);
}

} // namespace

TEST(CIDTable, RowsAsListed)
{
    struct Case { int row; const char* name; int code; int flag; };
    const Case cases[] = {
        {1, "МЕД.ТРЕВОГА", 100, 0},  {9, "ПОЖАР.КНОПКА", 115, 1}, {10, "ТРУБОПРОВОД", 116, 0},
        {14, "ПРИНУЖДЕНИЕ", 121, 1}, {70, "ИНЖ.СБРОС", 313, 1},    {75, "РЕЛЕ НЕИСПР ", 324, 0},
        {76, "РЕЛЕ РЕВЕРС ", 325, 0}, {122, "ТЕХ.ОБСЛУЖ.", 393, 0}, {123, "СНЯТ", 400, 1},
        {139, "НЕ ВЗЯТ ВОВР", 454, 0}, {150, "СЕРВИС СНЯЛ", 466, 1}, {151, "ЗАПРОС С ПЦН", 411, 1},
        {156, "ВЫГР. НА ПЦН", 416, 0}, {222, "РЕЗЕРВ", 651, 0},      {223, "РЕЗЕРВ", 652, 1},
        {224, "РЕЗЕРВ", 653, 1},      {225, "СИСТ.НЕАКТИВ", 654, 0},
    };
    for (const auto& c : cases) {
        const TCIDTable& r = CIDTable[c.row - 1];
        EXPECT_STREQ(r.Name, c.name) << c.row;
        EXPECT_EQ(r.Code, c.code) << c.row;
        EXPECT_EQ(r.Flag, c.flag) << c.row;
        // The byte equals the row number, so a row inserted or moved in the table would change the
        // meaning of bytes already stored.
        EXPECT_EQ(r.CIDByte, c.row);
    }
}

TEST(CIDTable, EntriesUniqueNamesShortCodesAscendingButTheMovedRows)
{
    std::set<QString> entries;
    int flagged = 0;
    for (int row = 1; row <= CIDTableSize; ++row) {
        const TCIDTable& r = CIDTable[row - 1];
        // GetCIDByte finds a row by its text, so two equal entries would make one of them
        // unreachable. Names may repeat, as the three reserve rows do, as long as the code
        // differs.
        EXPECT_TRUE(entries.insert(Entry(row)).second) << row;
        // The length is counted in characters after decoding; in UTF-8 a Cyrillic letter takes two
        // bytes.
        EXPECT_LE(QString::fromUtf8(r.Name).size(), 12) << row;
        EXPECT_GE(r.Code, 100);
        EXPECT_LE(r.Code, 654);
        flagged += r.Flag;
        if (row > 1 && row != 151 && row != 157) {
            EXPECT_GT(r.Code, CIDTable[row - 2].Code) << row;
        }
    }
    EXPECT_EQ(flagged, 47);
    // Rows 151..156 (411..416) follow row 150 (466); row 157 goes on from 421.
    EXPECT_LT(CIDTable[150].Code, CIDTable[149].Code);
    EXPECT_EQ(CIDTable[156].Code, 421);
}

TEST(EventPicker, FillItemsWithoutAndWithAll)
{
    TComboboxEvent box;
    box.setEditable(false);
    box.addItem("прежний");
    box.setCurrentIndex(0);
    // Set up after the first selection, so the count at the end covers just the two fills, which
    // must change the selection silently.
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);

    box.FillItems(false);
    // 225 rows less the 47 with Flag 1 leave 178, and the item added before is gone.
    ASSERT_EQ(box.count(), 178);
    EXPECT_EQ(box.itemText(0), "МЕД.ТРЕВОГА - 100");
    // Index 8 holds row 10, because row 9 has Flag 1 and is skipped; with all rows listed the same
    // index holds row 9.
    EXPECT_EQ(box.itemText(8), "ТРУБОПРОВОД - 116");
    EXPECT_EQ(box.itemText(177), "СИСТ.НЕАКТИВ - 654");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_TRUE(box.currentText().isEmpty());
    // The name itself ends in a blank, which gives two blanks before the dash; the entry must keep
    // both.
    EXPECT_NE(box.findText("РЕЛЕ НЕИСПР  - 324"), -1);
    EXPECT_NE(box.findText("РЕЛЕ РЕВЕРС  - 325"), -1);
    // In row order, every row with Flag 0 and no other.
    int item = 0;
    for (int row = 1; row <= CIDTableSize; ++row)
        if (CIDTable[row - 1].Flag == 0) {
            EXPECT_EQ(box.itemText(item++), Entry(row)) << row;
        }

    box.FillItems(true);
    ASSERT_EQ(box.count(), 225);
    EXPECT_EQ(box.itemText(8), "ПОЖАР.КНОПКА - 115");
    EXPECT_EQ(box.itemText(224), "СИСТ.НЕАКТИВ - 654");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(changed.count(), 0);
}

TEST(EventPicker, GetCIDByteNeedsASelectionAndAnExactEntry)
{
    TComboboxEvent box;
    box.FillItems(true);
    EXPECT_EQ(box.GetCIDByte("ПОЖАР - 110"), 0);  // nothing selected
    // Any selection will do: the first item is selected, yet the other texts are looked up as
    // well.
    box.setCurrentIndex(0);
    struct Case { QString text; uint8_t expected; };
    // The whole text is compared, case and blanks included, so one blank too few gives 0. Where
    // two rows share a name, the code tells them apart: 331 gives 80 and 141 gives 30.
    const Case cases[] = {
        {"ПОЖАР - 110", 4}, {"МЕД.ТРЕВОГА - 100", 1}, {"СИСТ.НЕАКТИВ - 654", 225},
        {"РЕЗЕРВ - 651", 222}, {"РЕЗЕРВ - 652", 223}, {"РЕЗЕРВ - 653", 224},
        {"РЕЛЕ НЕИСПР  - 324", 75}, {"РЕЛЕ НЕИСПР - 324", 0}, {"пожар - 110", 0},
        {"ПОЖАР", 0}, {"", 0}, {"ШИНА ОБРЫВ - 331", 80}, {"ШИНА ОБРЫВ - 141", 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.GetCIDByte(c.text), c.expected) << c.text.toStdString();
}

TEST(EventPicker, SetCIDByteSelectsTheRowsEntry)
{
    TComboboxEvent box;
    box.FillItems(false);
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    QSignalSpy activated(&box, &QComboBox::activated);

    box.SetCIDByte(23);
    EXPECT_EQ(box.currentText(), "ВХОД/ВЫХОД - 134");
    EXPECT_EQ(box.GetCIDByte(box.currentText()), 23);
    box.SetCIDByte(225);
    EXPECT_EQ(box.currentText(), "СИСТ.НЕАКТИВ - 654");
    box.SetCIDByte(76);
    EXPECT_EQ(box.currentText(), "РЕЛЕ РЕВЕРС  - 325");

    // Out of range: the selection stays.
    box.SetCIDByte(0);
    EXPECT_EQ(box.currentText(), "РЕЛЕ РЕВЕРС  - 325");
    box.SetCIDByte(226);
    EXPECT_EQ(box.currentText(), "РЕЛЕ РЕВЕРС  - 325");
    box.SetCIDByte(255);
    EXPECT_EQ(box.currentText(), "РЕЛЕ РЕВЕРС  - 325");

    // A row this box does not list leaves no selection.
    box.SetCIDByte(9);
    // Row 9 has Flag 1 and this box was filled without such rows, so the earlier selection is
    // dropped instead of being kept as for a byte out of range.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.GetCIDByte(box.currentText()), 0);
    EXPECT_EQ(box.GetCIDByte("ПОЖАР.КНОПКА - 115"), 0);

    // Every listed row round-trips.
    for (int row = 1; row <= CIDTableSize; ++row) {
        box.SetCIDByte(uint8_t(row));
        // A row that is not listed clears the selection, and without one the byte read back is 0.
        const uint8_t expected = CIDTable[row - 1].Flag == 1 ? 0 : uint8_t(row);
        EXPECT_EQ(box.GetCIDByte(box.currentText()), expected) << row;
    }
    // The spies have watched every call above, so selecting by byte must stay silent throughout.
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    TComboboxEvent all;
    all.FillItems(true);
    all.SetCIDByte(9);
    EXPECT_EQ(all.currentText(), "ПОЖАР.КНОПКА - 115");
    for (uint8_t b : {222, 223, 224}) {
        all.SetCIDByte(b);
        EXPECT_EQ(all.GetCIDByte(all.currentText()), b);
    }
}

TEST(EventPicker, RefillDropsTheSelection)
{
    TComboboxEvent box;
    box.FillItems(true);
    box.SetCIDByte(4);
    ASSERT_EQ(box.currentIndex(), 3);
    box.FillItems(false);
    EXPECT_EQ(box.currentIndex(), -1);
    // The entry is still listed after the refill; the answer is 0 because nothing is selected.
    EXPECT_EQ(box.GetCIDByte("ПОЖАР - 110"), 0);
}
