// The destination grid and the GSM switches of the transmission page, driven as a user.
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <string>

#include "BCC.h"
#include "FileDialogInput.h"
#include "KeyInput.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "MyConst.h"
#include "QTMGSM.h"
#include "SmsWindow.h"

namespace {

// The grid's columns. colPark is a hidden column where the selection rests between choices, so
// that no cell with a box stays current.
constexpr int colNum = 0, colPark = 1, colTries = 2, colSIM = 3, colProt = 4, colPhone = 5;

// A string_view need not end in a null character, so its length is passed along.
QString Q(std::string_view S)
{
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

} // namespace

// Drives the destination grid with real clicks and keys. OpenGsm comes first in every test: it
// sets G, which the other helpers use without a check.
class GridTest : public WindowTest {
protected:
    QTableWidget* G = nullptr;
    std::unique_ptr<panelsim::TPanelSim> Sim;

    void TearDown() override
    {
        // The window goes first, while the simulated panel at the other end of its port still
        // exists.
        WindowTest::TearDown();
        Sim.reset();
    }

    // The eight-loop panel with the GSM module chosen, its transmission page in front.
    TForm1& OpenGsm()
    {
        TForm1& f = Open();
        PickModel(2);
        Choose(f.bxRTX_Type, 2);
        f.PageMain->setCurrentWidget(f.PG_TX);
        G = f.grdG1;
        // Lets the layout settle. The clicks are aimed by cell rectangles, which are right only
        // after the page has been laid out.
        QApplication::processEvents();
        return f;
    }

    QString Cell(int Row, int Col) const
    {
        const QTableWidgetItem* it = G->item(Row, Col);
        return it ? it->text() : QString();
    }
    QStringList RowTexts(int Row) const
    {
        return {Cell(Row, colTries), Cell(Row, colSIM), Cell(Row, colProt), Cell(Row, colPhone)};
    }
    // Puts texts into a row's cells, as a file or a panel read leaves them.
    void PutRow(int Row, const QStringList& Texts)
    {
        // Writes straight into the items, past the boxes and the key filter. The items must exist
        // already, which is why PutRow creates none.
        for (int c = 0; c < 4; ++c)
            G->item(Row, colTries + c)->setText(Texts[c]);
    }

    void ClickCell(int Row, int Col)
    {
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // grid widget.
        const QRect r = G->visualRect(G->model()->index(Row, Col));
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    // Tells whether the drop-down list is open. The box can be visible over its cell with the list
    // closed, so this is a separate question from OpenBox.
    bool PopupOpen(const QComboBox* Box) const { return Box->view()->isVisible(); }
    TListBox* OpenBox() const
    {
        // Returns the one box that lies over a cell, or null when none does. It looks at the box
        // and not at its list.
        for (TListBox* b : {Form->bxGrTryCnt, Form->bxGrSIM, Form->bxGrType})
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // Picks an item in the open list of a box: highlight, then Enter.
    void Pick(TListBox* Box, const QString& Text)
    {
        // The ASSERTs below end this helper only. A test whose choice failed goes on and fails in
        // its later checks.
        ASSERT_TRUE(PopupOpen(Box)) << Box->objectName().toStdString();
        const int i = Box->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        // Setting the index in the view only highlights the item. It is Enter, sent to the view,
        // that takes it as the user would.
        Box->view()->setCurrentIndex(Box->model()->index(i, 0));
        QTest::keyClick(Box->view(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Opens the cell's box by clicking the cell and picks Text in it.
    void Choose(int Row, int Col, const QString& Text)
    {
        ClickCell(Row, Col);
        TListBox* box = OpenBox();
        ASSERT_NE(box, nullptr) << "no box over cell " << Row << "," << Col;
        Pick(box, Text);
        // After a choice every box must be hidden again. A box left over the grid would catch the
        // next click.
        EXPECT_EQ(OpenBox(), nullptr);
    }
    using WindowTest::Choose;

    // Sends one typed character to the control that has the focus.
    static void TypeChar(QChar C, int Key = 0)
    {
        // The focus is looked up for each character, because the first one may open a cell editor
        // and the next must go to that editor.
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        // The event is built by hand so that any QChar can be sent, such as the Cyrillic letter in
        // the filter test. Without an explicit Key the code is that of the upper-case character.
        QKeyEvent press(QEvent::KeyPress, Key ? Key : C.toUpper().unicode(), Qt::NoModifier, QString(C));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Key ? Key : C.toUpper().unicode(), Qt::NoModifier, QString(C));
        QApplication::sendEvent(w, &release);
    }
    static void Type(const QString& S)
    {
        for (QChar c : S)
            TypeChar(c);
    }
    static void PressKey(int Key)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Key));
        QApplication::processEvents();
    }
    // Selects a phone/host cell and opens its editor on the text it holds, cursor at the end.
    void EditPhone(int Row)
    {
        ClickCell(Row, colPhone);
        ASSERT_EQ(G->currentRow(), Row);
        ASSERT_EQ(G->currentColumn(), colPhone);
        // F2 opens the editor on the text the cell holds. Typing a character to open it would
        // replace that text.
        PressKey(Qt::Key_F2);
        // A click on the cell already selected opens its editor after a moment, and F2 waits for it.
        RunUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }, 3000);
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr) << "no cell editor";
        // Moves the cursor to the end and drops the selection, so typed characters are added to
        // the text and do not replace it.
        edit->end(false);
    }
    // Enter closes the cell editor and stores its text in the cell. Until then the cell still has
    // the old text.
    void Commit() { PressKey(Qt::Key_Return); }

    panelsim::TPanelSim& Panel(uint8_t Code)
    {
        // The port name has to be set again for each simulated panel, since each has its own path.
        // The reference stays good until the next call or the teardown.
        Sim = std::make_unique<panelsim::TPanelSim>(Code);
        Form->PortNameBox->setEditText(QString::fromStdString(Sim->SlavePath()));
        return *Sim;
    }
    void Transfer(QPushButton* Button)
    {
        Button->click();
        EXPECT_TRUE(RunUntil([&] { return !TransferRunning(); }, 20000)) << "the transfer did not end";
        // The transfer has ended, but what it queued for the window may still be waiting. A short
        // wait lets that be handled.
        QTest::qWait(20);
    }
};

// Goes through all five rows, which start switched off: only the attempts cell gives way to a
// click, and the other three send the selection to the hidden column.
TEST_F(GridTest, AttemptsCellOfEveryRowOpensItsBoxAndAnOffRowKeepsItsOtherCellsLocked)
{
    TForm1& f = OpenGsm();
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        ClickCell(row, colTries);
        ASSERT_EQ(OpenBox(), f.bxGrTryCnt);
        EXPECT_TRUE(PopupOpen(f.bxGrTryCnt));
        EXPECT_TRUE(f.bxGrTryCnt->hasFocus() || PopupOpen(f.bxGrTryCnt));
        EXPECT_EQ(f.bxGrTryCnt->currentText(), QStringLiteral("Выкл."));
        const QRect cell = G->visualRect(G->model()->index(row, colTries));
        // The box covers its cell shifted by one pixel to the right and down, and is one pixel
        // larger each way.
        EXPECT_EQ(f.bxGrTryCnt->geometry(),
                  QRect(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1));
        // "Выкл." and the counts 1 to 5. "Выкл." is item 0, so an item's index equals its number
        // of attempts.
        EXPECT_EQ(f.bxGrTryCnt->count(), 6);
        QTest::keyClick(f.bxGrTryCnt->view(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(OpenBox(), nullptr);
        EXPECT_EQ(G->currentRow(), row);
        // If the selection stayed on the attempts cell, it would still be current after the box
        // had gone.
        EXPECT_EQ(G->currentColumn(), colPark) << "the selection rests on the hidden column";
        EXPECT_EQ(RowTexts(row), (QStringList{"Выкл.", "", "", ""}));

        for (int col : {colSIM, colProt, colPhone}) {
            ClickCell(row, col);
            EXPECT_EQ(OpenBox(), nullptr) << col;
            EXPECT_EQ(G->currentColumn(), colPark) << col << ": a switched-off row refuses the cell";
        }
        // Nor does a key open the phone/host editor from there.
        ClickCell(row, colPhone);
        EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }
    // Fixed cells never become current.
    for (auto [row, col] : {std::pair{0, colTries}, std::pair{3, colNum}}) {
        ClickCell(row, col);
        // Row and column are folded into one number, so that the check fails only if both match.
        // Columns stay below 10, so no two cells share a number.
        EXPECT_NE(G->currentRow() * 10 + G->currentColumn(), row * 10 + col);
        EXPECT_EQ(OpenBox(), nullptr);
    }
}

TEST_F(GridTest, SwitchingARowOnChangingItsCountAndSwitchingItOff)
{
    TForm1& f = OpenGsm();
    const QString phone = Q(SamplePhone);
    // The steps build on each other. 2 to 4 changes a row that is on and keeps its texts, "Выкл."
    // empties them, and the last step fills in the defaults again.
    struct Step {
        const char* Pick;
        QStringList Row;
    } const steps[] = {
        {"2", {"2", "1,2", "Voice", phone}},
        {"4", {"4", "1,2", "Voice", phone}},
        {"Выкл.", {"Выкл.", "", "", ""}},
        {"1", {"1", "1,2", "Voice", phone}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Pick);
        Choose(2, colTries, QString::fromUtf8(s.Pick));
        EXPECT_EQ(RowTexts(2), s.Row);
        EXPECT_EQ(G->currentRow(), 2);
        EXPECT_EQ(G->currentColumn(), colPark);
        EXPECT_EQ(RowTexts(1), (QStringList{"Выкл.", "", "", ""})) << "other rows untouched";
    }
    // A count changed keeps an edited row's texts.
    PutRow(2, {"1", "2", "CSD", "+70001112233"});
    Choose(2, colTries, "5");
    // Only the first text changes. The defaults are for a row that was off, not for one whose
    // count is changed.
    EXPECT_EQ(RowTexts(2), (QStringList{"5", "2", "CSD", "+70001112233"}));
    EXPECT_EQ(f.bxGrTryCnt->isVisible(), false);

    // The sample phone: "+7", a code in parentheses, seven digits grouped 3-2-2.
    EXPECT_EQ(phone.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\+7\\(\\d{3}\\)\\d{3}-\\d{2}-\\d{2}$")).match(phone).hasMatch());
    EXPECT_TRUE(Q(SampleHostPort).endsWith(QStringLiteral(":24333")));
}

TEST_F(GridTest, ClickingAnItemOfTheListTakesIt)
{
    TForm1& f = OpenGsm();
    ClickCell(3, colTries);
    ASSERT_TRUE(PopupOpen(f.bxGrTryCnt));
    // The click that opened the list has to be longer ago than the double-click interval, or Qt
    // may take this one as belonging to it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* list = f.bxGrTryCnt->view();
    // Item 4 is the count 4, as the row shows afterwards.
    const QPoint at = list->visualRect(list->model()->index(4, 0)).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_FALSE(PopupOpen(f.bxGrTryCnt));
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(RowTexts(3), (QStringList{"4", "1,2", "Voice", Q(SamplePhone)}));
    EXPECT_EQ(G->currentColumn(), colPark);
}

TEST_F(GridTest, AChoiceGoesToTheRowTheBoxWasOpenedOverNotToTheCurrentOne)
{
    TForm1& f = OpenGsm();
    Choose(3, colTries, "2");
    Choose(5, colTries, "4");
    // Two rows with different texts in every cell, so a choice that lands in the wrong row cannot
    // go unnoticed.
    const QStringList row3 = {"2", "1", "CSD", "+333"}, row5 = {"4", "2", "Vantlink", "h5:5"};
    struct Step {
        int Col;
        TListBox* Box;
        const char* Pick;
        QStringList Row3; // row 3 after the choice
    } const steps[] = {
        {colTries, f.bxGrTryCnt, "Выкл.", {"Выкл.", "", "", ""}},
        {colSIM, f.bxGrSIM, "1,2", {"2", "1,2", "CSD", "+333"}},
        {colProt, f.bxGrType, "SIA-IP", {"2", "1", "SIA-IP", Q(SampleHostPort)}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Box->objectName().toStdString());
        // Both rows are put back before each step, because the step before has changed row 3.
        PutRow(3, row3);
        PutRow(5, row5);
        f.UpdateAllTXBuffers();
        // The records as built from the rows before the choice. Index 2 is row 3 and index 4 is
        // row 5.
        const TGsmRecords before = GSM_ReadRecords();

        ClickCell(3, s.Col);
        ASSERT_EQ(OpenBox(), s.Box);
        ASSERT_TRUE(PopupOpen(s.Box));
        // The current cell moves away while the list is still open (hidden column: no box of its own).
        G->setCurrentCell(5, colPark);
        QApplication::processEvents();
        // Makes sure that the situation is real: the current row is 5 while the box still lies
        // over row 3.
        ASSERT_EQ(G->currentRow(), 5);
        ASSERT_EQ(OpenBox(), s.Box);
        Pick(s.Box, QString::fromUtf8(s.Pick));

        EXPECT_EQ(RowTexts(3), s.Row3);
        EXPECT_EQ(RowTexts(5), row5) << "the current row is not the box's";
        // Taking the choice brings the selection back to the row it was made for.
        EXPECT_EQ(G->currentRow(), 3);
        f.UpdateAllTXBuffers();
        const TGsmRecords after = GSM_ReadRecords();
        // The block is rebuilt from the grid, so the choice is checked in the data for the panel
        // as well as in the cells.
        EXPECT_NE(after[2], before[2]);
        EXPECT_EQ(after[4], before[4]);
    }
}

TEST_F(GridTest, SimChoiceAndProtocolChangesBetweenPhoneAndIpKinds)
{
    TForm1& f = OpenGsm();
    Choose(1, colTries, "3");
    ClickCell(1, colSIM);
    ASSERT_EQ(OpenBox(), f.bxGrSIM);
    // A row just switched on has "1,2", and the box opens on the text of its cell.
    EXPECT_EQ(f.bxGrSIM->currentText(), QStringLiteral("1,2"));
    Pick(f.bxGrSIM, "2");
    EXPECT_EQ(Cell(1, colSIM), QStringLiteral("2"));
    EXPECT_EQ(G->currentColumn(), colPark);

    PutRow(1, {"3", "2", "Voice", "8123"});
    const QString phone = Q(SamplePhone), host = Q(SampleHostPort);
    // Voice and CSD take a phone, SIA-IP and Vantlink a host. A change within a kind keeps the
    // text, and a change between kinds puts in the sample of the new kind.
    struct Step {
        const char* To;
        const char* Before; // the text put in before the change; null: keep
        QString After;
    } const steps[] = {
        {"CSD", nullptr, "8123"},           // phone kinds between each other
        {"SIA-IP", nullptr, host},           // phone to IP
        {"Vantlink", "my.host:1", "my.host:1"},
        {"SIA-IP", nullptr, "my.host:1"},    // IP kinds between each other
        {"SIA-IP", nullptr, "my.host:1"},    // the same again
        {"Voice", nullptr, phone},           // IP to phone
        {"Voice", "8123", "8123"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.To) + " after " + Cell(1, colProt).toStdString());
        // With null the text left by the previous step is used, so the steps must stay in this
        // order.
        if (s.Before)
            G->item(1, colPhone)->setText(QString::fromUtf8(s.Before));
        ClickCell(1, colProt);
        ASSERT_EQ(OpenBox(), f.bxGrType);
        EXPECT_EQ(f.bxGrType->currentText(), Cell(1, colProt)) << "the box opens on the cell's text";
        Pick(f.bxGrType, QString::fromUtf8(s.To));
        EXPECT_EQ(Cell(1, colProt), QString::fromUtf8(s.To));
        // In the third step "my.host:1" is put in while SIA-IP is still chosen. Vantlink is of the
        // same kind, so the text stays.
        EXPECT_EQ(Cell(1, colPhone), s.After);
        EXPECT_EQ(G->currentColumn(), colPark);
    }
}

TEST_F(GridTest, EscapeAndEnterInABoxEndTheChoiceWithTheItemShown)
{
    TForm1& f = OpenGsm();
    // Esc in the open list keeps what the box showed.
    ClickCell(4, colTries);
    ASSERT_TRUE(PopupOpen(f.bxGrTryCnt));
    // Highlights another item than the one the box shows. Esc must drop the highlight and leave
    // the row off.
    f.bxGrTryCnt->view()->setCurrentIndex(f.bxGrTryCnt->model()->index(3, 0));
    QTest::keyClick(f.bxGrTryCnt->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(RowTexts(4), (QStringList{"Выкл.", "", "", ""}));
    EXPECT_EQ(OpenBox(), nullptr);

    // The box itself (its list closed): Esc and Enter hand the focus back to the grid,
    // and leaving the box takes its item.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        // The key before has switched the row on, so it is set back for the second key.
        PutRow(4, {"Выкл.", "", "", ""});
        ClickCell(4, colTries);
        ASSERT_EQ(OpenBox(), f.bxGrTryCnt);
        // Hides the list window itself, which leaves the box over the cell with no choice made.
        // That is the state in which the box gets the keys.
        f.bxGrTryCnt->view()->window()->hide(); // the list closed without a choice
        f.bxGrTryCnt->setFocus();
        ASSERT_TRUE(RunUntil([&] { return f.bxGrTryCnt->hasFocus(); }, 2000));
        {
            // With its signals blocked the box changes its item without telling the form. The row
            // can then get "2" only when the box is left.
            const QSignalBlocker blocker(f.bxGrTryCnt);
            f.bxGrTryCnt->setCurrentIndex(2);
        }
        QTest::keyClick(f.bxGrTryCnt, static_cast<Qt::Key>(key));
        QApplication::processEvents();
        EXPECT_TRUE(G->hasFocus());
        EXPECT_EQ(OpenBox(), nullptr);
        // The same result for both keys: Esc in the box itself does not undo, unlike Esc in the
        // open list.
        EXPECT_EQ(RowTexts(4), (QStringList{"2", "1,2", "Voice", Q(SamplePhone)}));
        EXPECT_EQ(G->currentRow(), 4);
        EXPECT_EQ(G->currentColumn(), colPark);
    }
}

TEST_F(GridTest, PhoneHostKeyFilter)
{
    OpenGsm();
    Choose(1, colTries, "1");
    // The filter takes lower-case Latin letters, digits and the marks used in hosts and phones.
    // Upper case, spaces and letters outside a to z are dropped.
    struct Case {
        QChar Key;
        bool Taken;
    } const cases[] = {
        {u'a', true}, {u'z', true}, {u':', true}, {u'.', true}, {u'0', true}, {u'9', true},
        {u'(', true}, {u')', true}, {u'+', true}, {u'-', true},
        {u'A', false}, {u' ', false}, {u'/', false}, {u'_', false}, {u'ж', false}, {u'é', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.Key).toStdString());
        G->item(1, colPhone)->setText(QStringLiteral("12"));
        EditPhone(1);
        TypeChar(c.Key);
        Commit();
        // A dropped key leaves "12" as it was, and a taken one is added at the end, where
        // EditPhone puts the cursor.
        EXPECT_EQ(Cell(1, colPhone), c.Taken ? QStringLiteral("12") + c.Key : QStringLiteral("12"));
    }
    // The key that opens the editor passes the same filter.
    G->item(1, colPhone)->setText(QStringLiteral("12"));
    ClickCell(1, colPhone);
    TypeChar(u'A');
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "a dropped key opens no editor";
    // Typed on the selected cell, the key opens an editor that starts with it. The old "12" is
    // replaced, so the cell ends up as "7" and not "127".
    TypeChar(u'7');
    Commit();
    EXPECT_EQ(Cell(1, colPhone), QStringLiteral("7"));
    // Backspace works.
    G->item(1, colPhone)->setText(QStringLiteral("123"));
    EditPhone(1);
    // Backspace is not one of the characters the filter takes, so this shows that it is let
    // through as an editing key.
    PressKey(Qt::Key_Backspace);
    Commit();
    EXPECT_EQ(Cell(1, colPhone), QStringLiteral("12"));
}

TEST_F(GridTest, TypingStopsAt31CharactersInACellAnd136InTheColumn)
{
    OpenGsm();
    for (int row = 1; row <= 5; ++row)
        PutRow(row, {"1", "1,2", "Vantlink", QString()});
    G->item(1, colPhone)->setText(QString(30, u'1'));
    EditPhone(1);
    // The cell holds 30 characters. "2" is the 31st and fits, while "3" would be the 32nd and is
    // dropped.
    Type(QStringLiteral("23"));
    Commit();
    EXPECT_EQ(Cell(1, colPhone), QString(30, u'1') + u'2') << "the 31st is taken, the 32nd is not";

    // Four cells of 31 and one of 12: 136 in the column, nothing more anywhere.
    for (int row = 1; row <= 4; ++row)
        G->item(row, colPhone)->setText(QString(31, u'1'));
    // 4 * 31 + 11 = 135 in the column. "6" brings it to 136, and "7" no longer fits.
    G->item(5, colPhone)->setText(QString(11, u'5'));
    EditPhone(5);
    Type(QStringLiteral("67"));
    Commit();
    EXPECT_EQ(Cell(5, colPhone), QString(11, u'5') + u'6') << "135 take one more";
    // Row 5 has just 12 characters, so only the limit of the column can stop it. Row 2 is full by
    // both limits.
    for (int row : {5, 2}) {
        SCOPED_TRACE(row);
        EditPhone(row);
        TypeChar(u'8');
        Commit();
        EXPECT_FALSE(Cell(row, colPhone).endsWith(u'8'));
    }
    EditPhone(5);
    // One character fewer in the column makes room for exactly one more, which the "9" below then
    // takes.
    PressKey(Qt::Key_Backspace);
    Commit();
    EXPECT_EQ(Cell(5, colPhone), QString(11, u'5')) << "Backspace still works";
    EditPhone(5);
    TypeChar(u'9');
    Commit();
    EXPECT_EQ(Cell(5, colPhone), QString(11, u'5') + u'9');
}

TEST_F(GridTest, DraggingARowNumberReordersTheDestinations)
{
    TForm1& f = OpenGsm();
    const TGsmRows rows = {{
        {"1", "1,2", "Voice", "+111"},
        {"2", "1", "CSD", "+222"},
        {"3", "2", "Vantlink", "h3:3"},
        {"Выкл.", "", "", ""},
        {"5", "1,2", "SIA-IP", "h5:5"},
    }};
    // Fills the block first and lets the page read its rows from it, the way data from outside
    // arrives in the grid.
    GSM_UpdateTX_Buffer(rows);
    f.GSM_Refresh();
    // Presses on one row number, moves and lets go on another. The move is built by hand so that
    // it carries the left button as held down.
    auto drag = [&](int From, int To) {
        const QPoint a = G->visualRect(G->model()->index(From, colNum)).center();
        const QPoint b = G->visualRect(G->model()->index(To, colNum)).center();
        QTest::mousePress(G->viewport(), Qt::LeftButton, {}, a);
        QMouseEvent move(QEvent::MouseMove, b, G->viewport()->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(G->viewport(), &move);
        QTest::mouseRelease(G->viewport(), Qt::LeftButton, {}, b);
        QApplication::processEvents();
    };
    // The dragged row is taken out and put in at the target. The rows between move up by one; they
    // do not swap places.
    drag(1, 3);
    EXPECT_EQ(RowTexts(1), (QStringList{"2", "1", "CSD", "+222"}));
    EXPECT_EQ(RowTexts(2), (QStringList{"3", "2", "Vantlink", "h3:3"}));
    EXPECT_EQ(RowTexts(3), (QStringList{"1", "1,2", "Voice", "+111"}));
    EXPECT_EQ((QStringList{Cell(1, 0), Cell(2, 0), Cell(3, 0), Cell(4, 0), Cell(5, 0)}),
              (QStringList{"2", "3", "1", "4", "5"}))
        << "a row keeps its number";
    EXPECT_EQ(OpenBox(), nullptr) << "dragging opens no box";
    // Rows are counted as they stand now, in the order 2, 3, 1, 4, 5. Taking the fifth to the
    // front gives 5, 2, 3, 1, 4.
    drag(5, 1);
    EXPECT_EQ(RowTexts(1), (QStringList{"5", "1,2", "SIA-IP", "h5:5"}));
    EXPECT_EQ(RowTexts(2), (QStringList{"2", "1", "CSD", "+222"}));

    // The block is built in the order shown.
    f.UpdateAllTXBuffers();
    const TGsmRecords recs = GSM_ReadRecords();
    EXPECT_EQ(recs[0].PhOrHst, "h5:5");
    EXPECT_EQ(recs[1].PhOrHst, "+222");
    EXPECT_EQ(recs[2].PhOrHst, "h3:3");
    EXPECT_EQ(recs[3].PhOrHst, "+111");
    // The last place now has row number 4, the one that is off, so its record is not present.
    EXPECT_FALSE(recs[4].Present);
}

TEST_F(GridTest, SmsSwitchOpensTheWindowOnAnEmptyListAndStaysOnOnlyWithAValidEntry)
{
    TForm1& f = OpenGsm();
    // The log of calls to the window's hooks, in order. The hooks stand in for the real SMS
    // window, so nothing modal opens.
    std::vector<std::string> calls;
    bool valid = false;
    f.GsmWindows.SmsRefreshControls = [&] {
        // Logs the first entry byte as it is at the moment of the call. "refresh:0" therefore
        // proves that the old list was emptied before the window was told to show it.
        calls.push_back("refresh:" + std::to_string(SmsTxBuffer[smsFirstEntry]));
    };
    f.GsmWindows.SmsShowModal = [&] {
        calls.push_back("show");
        // The form reads this flag after the window has closed, to decide whether SMS stays on.
        SmsListValid = valid;
    };
    // False comes first: it leaves the box unticked, so the click of the second turn switches it
    // on again and does not switch it off.
    for (bool v : {false, true}) {
        SCOPED_TRACE(v);
        valid = v;
        calls.clear();
        SmsTxBuffer[smsFirstEntry] = 2; // a list held before
        QTest::mouseClick(f.chkSMS_On, Qt::LeftButton);
        EXPECT_EQ(calls, (std::vector<std::string>{"refresh:0", "show"}));
        EXPECT_EQ(f.chkSMS_On->isChecked(), v);
        EXPECT_EQ(Shown(f.btnSMS_Show), v);
        EXPECT_EQ(GsmBlock.UseSMS(), v ? 1 : 0);
    }
    // "Изменить..." opens it again; closed without a valid entry, SMS goes off.
    calls.clear();
    valid = false;
    QTest::mouseClick(f.btnSMS_Show, Qt::LeftButton);
    // No refresh this time. The button opens the list as it is, and only switching SMS on starts
    // with an empty one.
    EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
    EXPECT_FALSE(f.chkSMS_On->isChecked());
    EXPECT_FALSE(Shown(f.btnSMS_Show));
    EXPECT_EQ(GsmBlock.UseSMS(), 0);
    // The flag is shared by the whole program, so it is set back for the tests that follow.
    SmsListValid = false;
}

TEST_F(GridTest, GprsSwitchLoadsThePresetsThenOpensTheWindow)
{
    TForm1& f = OpenGsm();
    std::vector<std::string> calls;
    f.GsmWindows.GprsSetDefaults = [&] { calls.push_back("defaults"); };
    f.GsmWindows.GprsShowModal = [&] { calls.push_back("show"); };
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    // The presets go in before the window opens. In the other order the user would see the old
    // texts, or lose what was typed.
    EXPECT_EQ(calls, (std::vector<std::string>{"defaults", "show"}));
    EXPECT_TRUE(Shown(f.btnGPRS));
    EXPECT_EQ(GsmBlock.UseGPRS(), 1);
    calls.clear();
    QTest::mouseClick(f.btnGPRS, Qt::LeftButton);
    // The button opens the window on the texts it has. The presets belong to switching on.
    EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
    calls.clear();
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    EXPECT_TRUE(calls.empty()) << "unticking opens nothing and keeps the window's data";
    EXPECT_FALSE(Shown(f.btnGPRS));
    EXPECT_EQ(GsmBlock.UseGPRS(), 0);

    // Without the window the texts' holder takes the first preset for both SIM cards.
    f.GsmWindows = {};
    // A text unlike the presets, so that the replacement by switching on can be seen.
    TGprsTexts typed;
    typed.APN1 = "typed";
    GprsFields().SetGprsTexts(typed);
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    EXPECT_EQ(GprsFields().GprsTexts(), GPRS_DefaultTexts());
}

TEST_F(GridTest, RefreshMirrorsTheSwitchesWithoutOpeningWindowsAndBuildsFollowThem)
{
    TForm1& f = OpenGsm();
    std::vector<std::string> calls;
    f.GsmWindows.SmsRefreshControls = [&] { calls.push_back("sms refresh"); };
    f.GsmWindows.SmsShowModal = [&] { calls.push_back("sms show"); };
    f.GsmWindows.SmsUpdateTX_Buffer = [&] { calls.push_back("sms build"); };
    f.GsmWindows.GprsSetDefaults = [&] { calls.push_back("gprs defaults"); };
    f.GsmWindows.GprsRefreshControls = [&] { calls.push_back("gprs refresh"); };
    f.GsmWindows.GprsShowModal = [&] { calls.push_back("gprs show"); };
    f.GsmWindows.GprsUpdateTX_Buffer = [&] { calls.push_back("gprs build"); };

    GsmBlock.UseSMS() = 1;
    // Another value than the 1 a click stores. It must count as on and, after the refresh, still
    // be 5, which shows that ticking the box from code stores nothing.
    GsmBlock.UseGPRS() = 5; // set when not 0
    f.GSM_Refresh();
    // Both lists are shown again, yet neither window opens and no presets are loaded, although
    // both boxes went from off to on.
    EXPECT_EQ(calls, (std::vector<std::string>{"sms refresh", "gprs refresh"}));
    EXPECT_TRUE(f.chkSMS_On->isChecked());
    EXPECT_TRUE(f.chkUseGPRScfg->isChecked());
    EXPECT_TRUE(Shown(f.btnSMS_Show));
    EXPECT_TRUE(Shown(f.btnGPRS));
    EXPECT_EQ(GsmBlock.UseGPRS(), 5) << "a refresh stores nothing";

    calls.clear();
    f.UpdateAllTXBuffers();
    // Building the blocks goes on to the SMS and GPRS lists only while their switches in the block
    // are on.
    EXPECT_EQ(calls, (std::vector<std::string>{"sms build", "gprs build"}));
    EXPECT_EQ(GsmTxBuffer[2], fkWrite);

    calls.clear();
    GsmBlock.UseSMS() = 0;
    GsmBlock.UseGPRS() = 0;
    f.GSM_Refresh();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(Shown(f.btnSMS_Show));
    EXPECT_FALSE(Shown(f.btnGPRS));
    f.UpdateAllTXBuffers();
    EXPECT_TRUE(calls.empty()) << "switched-off lists are not built";

    // GSM not in use: no block is built.
    GsmBlock.UseSMS() = 1;
    f.GSM_Refresh();
    Choose(f.bxRTX_Type, 0);
    // A copy of the block while SMS is still switched on in it. With the module set aside, neither
    // the SMS list nor this block may be built.
    const TBytes gsm(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize);
    calls.clear();
    f.UpdateAllTXBuffers();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize), gsm);

    // Choosing the GSM module again resets everything; no window opens.
    calls.clear();
    // Leaves an entry in the list, to show that choosing the module empties it.
    SmsTxBuffer[smsFirstEntry] = 1;
    Choose(f.bxRTX_Type, 2);
    EXPECT_FALSE(f.chkSMS_On->isChecked());
    EXPECT_FALSE(f.chkUseGPRScfg->isChecked());
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0001"));
    EXPECT_EQ(SmsTxBuffer[smsFirstEntry], 0);
    // Both boxes go off by code and not by a click, so no window opens and no presets are loaded.
    EXPECT_EQ(calls, (std::vector<std::string>{"sms refresh"})) << "the SMS window shows the emptied list";
}

TEST_F(GridTest, WriteCarriesTheEditedDestinations)
{
    TForm1& f = OpenGsm();
    panelsim::TPanelSim& sim = Panel(2);
    Choose(1, colTries, "3");
    Choose(1, colSIM, "2");
    Choose(1, colProt, "CSD");
    // Removes the sample phone that switching the row on has put in, so that the cell holds only
    // what is typed next.
    G->item(1, colPhone)->setText(QString());
    EditPhone(1);
    Type(QStringLiteral("(12)3-4.5"));
    Commit();
    EXPECT_EQ(Cell(1, colPhone), QStringLiteral("(12)3-4.5"));
    Choose(2, colTries, "1");
    // From the default Voice to an IP kind, so the row gets the sample host. Its SIM cell keeps
    // the default "1,2".
    Choose(2, colProt, "SIA-IP");
    f.medtDevNumber->setFocus();
    ASSERT_TRUE(RunUntil([&] { return f.medtDevNumber->hasFocus(); }, 2000));
    f.medtDevNumber->selectAll();
    QTest::keyClicks(f.medtDevNumber, QStringLiteral("0042"));
    // The number goes into the block when the field loses the focus. Without this the test would
    // depend on the write button to do it.
    G->setFocus(); // leaving the field stores the number
    QApplication::processEvents();

    Transfer(f.ButtonWrite);
    EXPECT_TRUE(Messages.empty());
    const std::string host(SampleHostPort);
    // 0x00 0x2A is the number 42, high byte first. A record is a length that counts the flags
    // byte, the flags, then the text. 0x07 stands for 6 characters and the flags, and 0x71 is 3 *
    // 32 + 2 * 8 + 1. The punctuation typed is gone and a plus stands in front.
    TBytes expected = {0x7E, 0, 0x57, 0x02, 0x00, 0x2A, 0x00, 0x00, 0x07, 0x71, '+', '1', '2', '3', '4', '5'};
    expected.push_back(static_cast<uint8_t>(host.size() + 1));
    // One attempt, 0 for "1,2" meaning both SIM cards, and 3 for SIA-IP.
    expected.push_back(1 * 32 + 0 * 8 + 3);
    expected.insert(expected.end(), host.begin(), host.end());
    // A row that is off takes a single zero byte, and three rows are off.
    expected.insert(expected.end(), {0, 0, 0});
    // The length counts the whole frame, so 1 is added for the check byte that is not there yet.
    // It has to be set before the check byte is computed, which covers it.
    expected[1] = static_cast<uint8_t>(expected.size() + 1);
    expected.push_back(CalcBCC(expected.data(), static_cast<int>(expected.size())));
    bool found = false;
    // A write sends other blocks too. The right frame is picked by its function and block number,
    // and the flag makes sure that there was one.
    for (const TBytes& frame : sim.Requests())
        if (frame.size() > 3 && frame[2] == fkWrite && frame[3] == blkGsmDestinations) {
            found = true;
            EXPECT_EQ(frame, expected);
        }
    EXPECT_TRUE(found) << "no block 2 was written";
}

TEST_F(GridTest, ScreenshotWithAnOpenBox)
{
    TForm1& f = OpenGsm();
    Choose(1, colTries, "2");
    Choose(2, colTries, "1");
    Choose(2, colProt, "Vantlink");
    ClickCell(1, colProt);
    ASSERT_EQ(OpenBox(), f.bxGrType);
    const QPixmap shot = f.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral("/tmp/grid-open-box.png")));
    // The open list is a window of its own and does not appear in the picture of the form, so it
    // is grabbed separately.
    const QPixmap list = f.bxGrType->view()->window()->grab();
    EXPECT_TRUE(list.save(QStringLiteral("/tmp/grid-open-list.png")));
    QTest::keyClick(f.bxGrType->view(), Qt::Key_Escape);
}

// ---- The page as typed with the keyboard: the cell being typed, Tab, the device number ----

namespace {

// The commands that store the page, given as a user gives them.
// The commands that use the device number; loading destinations keeps it.
enum TStoreCommand { GsmSaveButton, SaveShortcut, SaveAsItem, WriteButton, GsmLoadButton };

// Each command reaches the form by its usual way, which decides whether the focus moves. A
// shortcut goes to the control that has the focus, and trigger() moves no focus at all.
void GiveCommand(TForm1& F, TStoreCommand Command)
{
    switch (Command) {
    case GsmSaveButton:
        QTest::mouseClick(F.btnGSMFileSave, Qt::LeftButton);
        break;
    case SaveShortcut:
        Key(Qt::Key_S, Qt::ControlModifier);
        break;
    case SaveAsItem:
        F.MenuFileSaveAs->trigger();
        break;
    case WriteButton:
        QTest::mouseClick(F.ButtonWrite, Qt::LeftButton);
        // The write runs on after the click. When it was refused there is no transfer, and the
        // wait ends at once.
        RunUntil([] { return !TransferRunning(); }, 20000);
        break;
    case GsmLoadButton:
        QTest::mouseClick(F.btnGSMFileLoad, Qt::LeftButton);
        break;
    }
}

const QString DoesNotFit = QStringLiteral("Направления GSM не помещаются в блок настроек.\n"
                                          "Сократите телефоны или адреса и попробуйте снова");

} // namespace

TEST_F(GridTest, TabAndShiftTabLeaveThePhoneColumnAsFromTheOtherCells)
{
    OpenGsm();
    Choose(1, colTries, "1");
    ASSERT_TRUE(G->hasFocus());
    ASSERT_EQ(G->currentColumn(), colPark);
    // Where the two keys lead from a cell of another column.
    QWidget* next[2] = {};
    // The targets are found by trying and not by name, so the test holds even if the controls
    // around the grid change. Index 0 is for Tab and 1 for Shift+Tab.
    for (int back : {0, 1}) {
        FocusOn(G);
        Key(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        next[back] = QApplication::focusWidget();
        ASSERT_NE(next[back], nullptr);
        ASSERT_FALSE(next[back] == G || G->isAncestorOf(next[back])) << "Tab leaves the grid";
    }

    // Both keys, from an open editor and from the cell after Enter. Without special care Tab in an
    // item view would go on to the next cell and not leave the grid.
    struct TCase {
        const char* Name;
        bool Back;
        bool EnterFirst; // the cell taken with Enter, the grid keeping the focus
    } const cases[] = {
        {"Tab from the editor", false, false},
        {"Shift+Tab from the editor", true, false},
        {"Enter, then Tab", false, true},
        {"Enter, then Shift+Tab", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        G->item(1, colPhone)->setText(QStringLiteral("12"));
        FocusOn(G); // the user comes back to the grid
        EditPhone(1);
        Type(QStringLiteral("34"));
        if (c.EnterFirst) {
            Commit();
            ASSERT_TRUE(G->hasFocus());
        }
        Key(Qt::Key_Tab, c.Back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* to = next[c.Back ? 1 : 0];
        EXPECT_TRUE(RunUntil([to] { return QApplication::focusWidget() == to; }, 2000))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
        EXPECT_EQ(Cell(1, colPhone), QStringLiteral("1234")) << "the typed text is taken";
        // If the grid had kept the focus, this key would open an editor and put "5" into the cell.
        Type(QStringLiteral("5")); // goes to the control now in focus, not to the cell
        QApplication::processEvents();
        EXPECT_EQ(Cell(1, colPhone), QStringLiteral("1234"));
        // Looks for editors left in the viewport. A hidden one waiting to be deleted does no harm,
        // so only visible ones count.
        for (const QLineEdit* e : G->viewport()->findChildren<QLineEdit*>())
            EXPECT_FALSE(e->isVisible()) << "no cell editor open";
    }
}

TEST_F(GridTest, EveryCommandTakesTheCellBeingTypedAndRefusesWhatDoesNotFit)
{
    TForm1& f = OpenGsm();
    panelsim::TPanelSim& sim = Panel(2);
    const QString host(30, u'h');
    for (int row = 1; row <= 4; ++row)
        PutRow(row, {"1", "1", "Vantlink", host});
    // The row is switched on through its boxes and so gets a sample text. Each case below clears
    // it before typing.
    Choose(5, colTries, "1");
    Choose(5, colProt, "Vantlink");

    struct TCase {
        const char* Name;
        TStoreCommand Command;
        QString Typed; // into the empty cell of row 5
        bool Fits;
    };
    // The frame takes 9 bytes and the four hosts 4 * 32 = 128. This text needs 5 + 2 more, which
    // makes 144 of the 150.
    const QString fits = QStringLiteral("ab:12");               // 144 bytes with the other four
    // 14 characters need 16 bytes: 9 + 128 + 16 = 153, three too many. The column then has 134
    // characters, so the key filter still lets them all in.
    const QString big = QStringLiteral("abcdefghijkl:1");       // 153
    const std::vector<TCase> cases = {
        {"GSM save button", GsmSaveButton, fits, true},    {"GSM save button, too long", GsmSaveButton, big, false},
        {"Ctrl+S", SaveShortcut, fits, true},              {"Ctrl+S, too long", SaveShortcut, big, false},
        {"Save as", SaveAsItem, fits, true},               {"Save as, too long", SaveAsItem, big, false},
        {"Write", WriteButton, fits, true},                {"Write, too long", WriteButton, big, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WriteSetting(QStringLiteral("filepath"), dir.path() + QLatin1Char('/'));
        const QString file = dir.filePath(QStringLiteral("saved.cf8"));
        // Ctrl+S needs a current name to save without a dialog. The others start without one, and
        // their dialog gets the name "saved", to which the extension is added.
        CurrentFileName = c.Command == SaveShortcut ? file : QString();
        TFileDialogTyper dialogs;
        dialogs.Names.push_back(QStringLiteral("saved"));
        Messages.clear();
        sim.ClearRequests();

        G->item(5, colPhone)->setText(QString());
        FocusOn(G);
        EditPhone(5);
        Type(c.Typed);
        // The point of the test: the command comes while the text is still only in the editor and
        // not in the cell.
        ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "the cell is still being typed";
        GiveCommand(f, c.Command);
        QTest::qWait(20);
        EXPECT_TRUE(RunUntil([&] { return f.isActiveWindow(); }, 2000));
        // The typed text must reach the cell even when the command is refused, so the user can
        // shorten it.
        EXPECT_EQ(Cell(5, colPhone), c.Typed);
        const QByteArray saved = ReadAll(file);
        std::string written;
        for (const TBytes& frame : sim.Requests())
            if (frame.size() > 3 && frame[2] == fkWrite && frame[3] == blkGsmDestinations)
                written.assign(frame.begin(), frame.end());
        if (c.Fits) {
            // Google Test evaluates what is streamed only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(Messages.empty()) << Messages.front().Text.toStdString();
            if (c.Command == WriteButton)
                EXPECT_NE(written.find(c.Typed.toStdString()), std::string::npos) << "block 2 sent without it";
            else
                EXPECT_TRUE(saved.contains("PhOrHst=\"" + c.Typed.toLatin1() + "\"")) << saved.toStdString();
        } else {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].Text, DoesNotFit);
            EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
            // The size is checked before the dialog, so the user is not asked for the name of a
            // file that cannot be written.
            EXPECT_TRUE(dialogs.Seen.empty()) << "no dialog for what cannot be saved";
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(written.empty()) << "nothing written to the panel";
        }
    }
    // The name is global and still points into a temporary folder that is gone.
    CurrentFileName.clear();
}

TEST_F(GridTest, ADeviceNumberOfFewerThanFourDigitsIsRefusedAndEscapeGivesItBack)
{
    TForm1& f = OpenGsm();
    panelsim::TPanelSim& sim = Panel(2);
    Choose(1, colTries, "2");
    // Set in the block and shown by the refresh. 42 is the value that has to survive every refused
    // edit below.
    GsmBlock.SetDeviceNum(42);
    f.GSM_Refresh();
    ASSERT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteSetting(QStringLiteral("filepath"), dir.path() + QLatin1Char('/'));
    const QString current = dir.filePath(QStringLiteral("current.cf8"));
    // No names are queued, so a dialog would be cancelled, but it would still be listed in Seen.
    TFileDialogTyper dialogs; // a dialog that comes up is cancelled

    // Two ways to leave the field and five commands. For the Tab cases the Command field is not
    // used.
    struct TCase {
        const char* Name;
        bool ByTab;                      // Tab leaves the field; otherwise the command
        Qt::KeyboardModifiers TabMods;
        TStoreCommand Command;
    } const cases[] = {
        {"Tab", true, Qt::NoModifier, {}},       {"Shift+Tab", true, Qt::ShiftModifier, {}},
        {"Ctrl+S", false, {}, SaveShortcut},     {"Save as", false, {}, SaveAsItem},
        {"GSM save button", false, {}, GsmSaveButton}, {"Write", false, {}, WriteButton},
        {"GSM load button", false, {}, GsmLoadButton},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        sim.ClearRequests();
        CurrentFileName = current;
        FocusOn(f.medtDevNumber);
        Key(Qt::Key_A, Qt::ControlModifier);
        TypeKeys(QStringLiteral("12"));
        // The input mask shows an underscore for each digit still missing, so the field holds two
        // digits of four.
        ASSERT_EQ(f.medtDevNumber->displayText(), QStringLiteral("12__"));
        if (c.ByTab)
            Key(Qt::Key_Tab, c.TabMods);
        else
            GiveCommand(f, c.Command);
        EXPECT_TRUE(RunUntil([&] { return !Messages.empty() && f.medtDevNumber->hasFocus(); }, 2000))
            << "the focus stays in the field";
        QTest::qWait(20);
        // Exactly one message, even where a command and the loss of focus could each have found
        // the short number.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Номер прибора должен состоять из четырёх цифр.\n"
                                                   "Клавиша Esc возвращает прежний номер"));
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
        // The unfinished entry stays as typed, so the user can go on with it.
        EXPECT_EQ(f.medtDevNumber->displayText(), QStringLiteral("12__"));
        EXPECT_EQ(GsmBlock.DeviceNum(), 42) << "nothing stored";
        EXPECT_TRUE(dialogs.Seen.empty());
        EXPECT_FALSE(QFile::exists(current));
        EXPECT_TRUE(sim.Requests().empty()) << "nothing written to the panel";

        // Escape puts the stored number back; the field can then be left.
        Key(Qt::Key_Escape);
        EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
        EXPECT_TRUE(f.medtDevNumber->hasFocus());
        // Shows that the refusal is over: with the stored number back, Tab leaves the field and
        // brings no second message.
        Key(Qt::Key_Tab);
        QTest::qWait(20);
        EXPECT_FALSE(f.medtDevNumber->hasFocus());
        EXPECT_EQ(Messages.size(), 1u);
        EXPECT_EQ(GsmBlock.DeviceNum(), 42);
    }

    // Four digits are taken on leaving, and a save goes ahead with them.
    Messages.clear();
    FocusOn(f.medtDevNumber);
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeKeys(QStringLiteral("0077"));
    // The field still has the focus. The save must take the number from it, and both the block and
    // the file get 77.
    Key(Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(GsmBlock.DeviceNum(), 77);
    EXPECT_TRUE(ReadAll(current).contains("DeviceNum=\"77\""));

    // The load button takes no focus, so the field is not left: the load keeps the number
    // typed, which its refresh shows again.
    FocusOn(f.medtDevNumber);
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeKeys(QStringLiteral("0123"));
    // The file has the number 77 and the field has 0123. The load must end with 123, so the typed
    // number is stored before the page is refreshed and the one in the file is ignored.
    dialogs.Names.push_back(current);
    GiveCommand(f, GsmLoadButton);
    QTest::qWait(20);
    ASSERT_EQ(dialogs.Seen.size(), 1u);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл GSM направлений открыт"));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(GsmBlock.DeviceNum(), 123);
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0123"));
    CurrentFileName.clear();
}
