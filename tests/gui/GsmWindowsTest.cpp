// The SMS list and GPRS settings windows on the offscreen platform, driven with keys and clicks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeyInput.h"
#include "BCC.h"
#include "Devices.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "GprsWindow.h"
#include "GsmBuffers.h"
#include "SmsWindow.h"

namespace {

// The size is passed along because a string_view need not end in a NUL.
QString Q(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// These three texts are the type box's items 0, 1 and 2 in that order, so the item numbers passed
// to ChooseType and ChooseInList match them.
const QString Off = QStringLiteral("Выключено");
const QString AlarmsOnly = QStringLiteral("Только тревоги");
const QString AlarmsArming = QStringLiteral("Тревоги, взятия\\снятия");

template <class T> T* Child(const QWidget* Parent, const char* Name)
{
    // Searches all descendants, not just direct children, so a widget inside a group box is found
    // too.
    T* w = Parent->findChild<T*>(QString::fromLatin1(Name));
    // A function that returns a value cannot use ASSERT_NE, so a missing child is reported here
    // and the null pointer still goes back to the caller.
    EXPECT_NE(w, nullptr) << Name;
    return w;
}

// Makes Window the active window. The offscreen platform does not give the activation back to a
// window shown again, nor after a list that opened under a mouse press has closed; a desktop does.
void Activate(QWidget* Window)
{
    // The ordinary request comes first and gets up to 200 ms to take effect; the window is made
    // active directly only if that did not work.
    Window->activateWindow();
    if (!QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window; }, 200))
        QApplication::setActiveWindow(Window);
    EXPECT_EQ(QApplication::activeWindow(), Window);
}

// Lets the event loop run the handlers that follow a closed list.
void Settle(QWidget* Window)
{
    // The wait is there to spin the event loop, not for the time: work queued when the list closed
    // runs inside it. Checking the activation before that would look at a state that is still
    // changing.
    QTest::qWait(1);
    if (QApplication::activeWindow() != Window)
        Activate(Window);
}

// Picks Item in a box whose list is open, with the keys a user would press.
void ChooseInList(QComboBox* Box, int Item)
{
    // A failed ASSERT returns from this helper only. The calling test goes on and usually fails at
    // its next check, so read the first failure in the log.
    ASSERT_TRUE(Box->view()->isVisible()) << Box->objectName().toStdString();
    QAbstractItemView* list = Box->view();
    // Home gives a known start whatever item was current, so the number of Down presses equals the
    // index. For Item 2: Home selects 0, two Downs reach 2, and Return takes it.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < Item; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    Settle(Box->window());
}

// The windows work on global state: the two transmit buffers, SmsListValid, the GPRS text store
// and CurrentDevice. This base fixture puts all of it into a known state before a test and the
// derived fixtures build their window on top.
class GsmWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
        SmsListValid = false;
        // Detaching any window comes first: GprsFields() then stands for the built-in store, and
        // the empty texts on the next line go there. A GPRS window created later starts from that
        // store, so leftovers would show in its edits.
        SetGprsFields(nullptr);
        GprsFields().SetGprsTexts({});
        // On this model the partition is typed into the cell. Tests that need the partition box
        // replace the device themselves.
        CurrentDevice = CreateDevice(devPPKN);
    }
    void TearDown() override { CurrentDevice = nullptr; }

    static void ShowAndActivate(QWidget* W)
    {
        W->show();
        // An ASSERT here leaves only this helper, so Activate is skipped for a window that never
        // got exposed, while the test itself continues.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
        Activate(W);
    }
};

// ---------------------------------------------------------------- SMS list window

struct TMessage {
    // One recorded call of the form's ShowMessage hook.
    QString Text, Caption;
    QMessageBox::Icon Icon;
};

// Builds the SMS window with its message hook redirected and keeps pointers to the children the
// tests drive. The helpers below reach the form through clicks and keys where a user would, and
// through SmsTxBuffer where a panel would.
class SmsWindowTest : public GsmWindowTest {
protected:
    void SetUp() override
    {
        // The base part must run before the form is built: the form's constructor writes to
        // SmsTxBuffer, and the base clears that buffer and sets the device.
        GsmWindowTest::SetUp();
        Form = std::make_unique<TFrmSMS>();
        // Messages are collected instead of shown, so a test can check text, caption and icon, and
        // a warning cannot hold up the run waiting for an answer. The lambda captures this, which
        // is fine because TearDown destroys the form before the fixture goes.
        Form->ShowMessage = [this](const QString& Text, const QString& Caption, QMessageBox::Icon Icon) {
            Messages.push_back({Text, Caption, Icon});
        };
        Grid = Child<QTableWidget>(Form.get(), "grdSMS");
        TypeBox = Child<QComboBox>(Form.get(), "bxSMSType");
        PartBox = Child<QComboBox>(Form.get(), "bxPartNum");
        Save = Child<QPushButton>(Form.get(), "btnSaveExit");
    }
    void TearDown() override
    {
        // The window goes first, while CurrentDevice is still set; the base then drops the device.
        Form.reset();
        GsmWindowTest::TearDown();
    }

    // Shows the window on the list as the block holds it.
    void Open()
    {
        // Creating the form leaves the grid cells blank, so the block has to be read into them
        // explicitly before showing.
        Form->RefreshControls();
        ShowAndActivate(Form.get());
    }

    // Row 0 is the drawn header, so entry n of the list (counted from 1) is in row n. The cell
    // must have an item, since the pointer is not checked.
    QString Cell(int Row, int Col) const { return Grid->item(Row, Col)->text(); }

    // A cell editor of the grid has the focus.
    bool Editing() const
    {
        // With no focus at all, qobject_cast of a null pointer gives null and the answer is false.
        // The ancestor check rules out a line edit that lies outside the grid.
        QWidget* w = QApplication::focusWidget();
        return qobject_cast<QLineEdit*>(w) && Grid->isAncestorOf(w);
    }

    void ClickCell(int Row, int Col)
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport. Sent to the
        // grid itself, it would be off by the grid's frame.
        const QRect r = Grid->visualRect(Grid->model()->index(Row, Col));
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // Switches a row's type through its box, as the user picks it from the list.
    void ChooseType(int Row, int Item)
    {
        // The click alone opens the list; ChooseInList asserts that it did before sending keys to
        // it.
        ClickCell(Row, TFrmSMS::colType);
        ChooseInList(TypeBox, Item);
    }

    // Replaces a typed cell's text by keys: open the editor, rub out, type, Enter.
    void TypeInto(int Row, int Col, const QString& Text)
    {
        ClickCell(Row, Col);
        // The click must really have made the cell current. In a row that is off it does not, and
        // the keys that follow would then edit some other cell.
        ASSERT_EQ(Grid->currentIndex(), Grid->model()->index(Row, Col));
        QTest::keyClick(Grid, Qt::Key_F2);
        ASSERT_TRUE(Editing());
        // Backspace removes what is left of the cursor, so the cursor goes to the end first. Forty
        // presses are more than the 22 characters a phone cell admits; extra ones on an empty
        // editor do nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        for (int i = 0; i < 40; ++i)
            Key(Qt::Key_Backspace);
        TypeKeys(Text);
        Key(Qt::Key_Return);
        QTest::qWait(1);   // the editor closes from the event loop
    }

    // Byte 1 holds the length of the whole block, its first and last bytes included: the empty
    // list has 6 there and is six bytes long. Valid only after a save has built a block.
    std::vector<uint8_t> Block() const { return {SmsTxBuffer, SmsTxBuffer + SmsTxBuffer[1]}; }

    // Puts entry Index (0-based) into the block as a panel reply would hold it.
    static void PutEntry(int Index, uint8_t Type, uint8_t Partition, std::array<uint8_t, 8> Phone)
    {
        // Entries start after four head bytes and take ten each: type, partition, eight phone
        // bytes. Index 0 is at byte 4, index 1 at 14, index 2 at 24. The head and the closing byte
        // are not written, and RefreshControls shows the entries without them.
        uint8_t* e = SmsTxBuffer + 4 + 10 * Index;
        e[0] = Type;
        e[1] = Partition;
        std::memcpy(e + 2, Phone.data(), Phone.size());
    }

    // The form owns the widgets below, so those pointers dangle once it is reset. A test that
    // builds a new form must fetch the children it uses again.
    std::unique_ptr<TFrmSMS> Form;
    QTableWidget* Grid = nullptr;
    QComboBox* TypeBox = nullptr;
    QComboBox* PartBox = nullptr;
    QPushButton* Save = nullptr;
    std::vector<TMessage> Messages;
};

// Two digits per byte, the low half first: 0x10 is 0 then 1, 0x98 is 8 then 9. A low half of F
// ends the number, as in 0x0F here. With an odd count of digits the end falls in the high half, as
// in 0xF9 for a last 9.
constexpr std::array<uint8_t, 8> Phone0123456789 = {0x10, 0x32, 0x54, 0x76, 0x98, 0x0F, 0xFF, 0xFF};

TEST_F(SmsWindowTest, IsLaidOutAsTheListWindow)
{
    // Shown without RefreshControls, so the test sees the grid just as the constructor leaves it.
    ShowAndActivate(Form.get());
    EXPECT_EQ(Form->objectName(), "FrmSMS");
    EXPECT_EQ(Form->windowTitle(), "SMS");
    EXPECT_FALSE(Form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form->width(), 500);
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());   // fixed border

    EXPECT_EQ(Grid->columnCount(), 5);
    EXPECT_EQ(Grid->rowCount(), 9);
    EXPECT_EQ(Grid->width(), 490);
    // The zero for column 1 is a placeholder, never compared, because that column is hidden. The
    // visible widths add up to 480, which leaves 10 of the grid's 490 pixels for frame and lines.
    const int widths[] = {50, 0, 200, 80, 150};
    for (int c = 0; c < 5; ++c)
        if (c == 1)
            EXPECT_TRUE(Grid->isColumnHidden(1));
        else
            EXPECT_EQ(Grid->columnWidth(c), widths[c]) << c;
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(Grid->rowHeight(r), 24) << r;
    EXPECT_EQ(Cell(0, 0), "№");
    EXPECT_EQ(Cell(0, 2), "Передача SMS");
    EXPECT_EQ(Cell(0, 3), "Раздел");
    EXPECT_EQ(Cell(0, 4), "Телефон");
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(Cell(r, 0), QString::number(r));
        for (int c = 2; c <= 4; ++c)
            EXPECT_TRUE(Cell(r, c).isEmpty()) << "creation does not fill the grid from the block";
    }
    // Every cell of the grid is visible without scrolling.
    EXPECT_GE(Grid->viewport()->height(), 9 * 24);

    EXPECT_EQ(Save->text(), "Сохранить");
    EXPECT_TRUE(Save->font().bold());
    EXPECT_LE(Form->width() - Save->geometry().right(), 10);
    EXPECT_LE(Save->geometry().bottom(), Grid->geometry().top());

    // Both boxes exist from the start but stay hidden until a cell that needs one is entered.
    EXPECT_TRUE(TypeBox->isHidden());
    EXPECT_TRUE(PartBox->isHidden());
    ASSERT_EQ(TypeBox->count(), 3);
    EXPECT_EQ(TypeBox->itemText(0), Off);
    EXPECT_EQ(TypeBox->itemText(1), AlarmsOnly);
    EXPECT_EQ(TypeBox->itemText(2), AlarmsArming);
    ASSERT_EQ(PartBox->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PartBox->itemText(i), QString::number(i + 1));
}

// Horizontal extent of the pixels in Rect that differ from its corner pixel (the cell's ground).
std::pair<int, int> InkSpan(const QImage& Image, const QRect& Rect)
{
    // Sampling two pixels in from the edge stays clear of the grid lines, which would otherwise
    // count as ink or be taken for the ground colour.
    const QRgb ground = Image.pixel(Rect.left() + 2, Rect.top() + 2);
    // The limits start swapped, so a cell without any ink comes back with left greater than right.
    // The caller's ASSERT_LT then reports it instead of computing a meaningless centre.
    int left = Rect.right(), right = Rect.left();
    for (int y = Rect.top() + 2; y < Rect.bottom() - 1; ++y)
        for (int x = Rect.left() + 2; x < Rect.right() - 1; ++x)
            if (Image.pixel(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

TEST_F(SmsWindowTest, HeaderNumberAndPartitionCellsAreDrawnCentredOnTheirGround)
{
    PutEntry(0, 1, 7, Phone0123456789);
    Open();
    // Only the viewport is grabbed, so the rectangles from visualRect can be used on the image
    // without an offset.
    const QImage image = Grid->viewport()->grab().toImage();
    auto rect = [this](int r, int c) { return Grid->visualRect(Grid->model()->index(r, c)); };
    const QColor button = Grid->palette().color(QPalette::Button);
    const QColor base = Grid->palette().color(QPalette::Base);
    EXPECT_EQ(QColor(image.pixel(rect(0, 4).topLeft() + QPoint(2, 2))), button);
    EXPECT_EQ(QColor(image.pixel(rect(3, 0).topLeft() + QPoint(2, 2))), button);
    EXPECT_EQ(QColor(image.pixel(rect(3, 2).topLeft() + QPoint(2, 2))), base);
    // One cell of each kind that is drawn centred: the header, a row number and a partition.
    for (const auto& [r, c] : {std::pair{0, 4}, std::pair{1, 0}, std::pair{1, 3}}) {
        const auto [left, right] = InkSpan(image, rect(r, c));
        ASSERT_LT(left, right) << r << "," << c;
        // Two pixels of slack cover the rounding of the halves and glyphs whose ink is not
        // symmetrical.
        EXPECT_LE(std::abs((left + right) / 2 - rect(r, c).center().x()), 2) << r << "," << c;
    }
    // The type column keeps the grid's own drawing: its text starts at the left.
    EXPECT_LT(InkSpan(image, rect(1, 2)).first - rect(1, 2).left(), 12);
}

TEST_F(SmsWindowTest, CreationAndDefaultsEmptyTheListAndTouchNothingElse)
{
    // The form from SetUp is destroyed before the buffer is filled with a pattern, so any byte
    // that differs afterwards was written by the new form's constructor.
    Form.reset();
    std::memset(SmsTxBuffer, 0xAA, sizeof SmsTxBuffer);
    Form = std::make_unique<TFrmSMS>();
    // Byte 4 is the type of the first entry. A 0 there ends the list at once, so one byte is
    // enough to empty it and the rest keeps the pattern.
    for (size_t i = 0; i < sizeof SmsTxBuffer; ++i)
        EXPECT_EQ(SmsTxBuffer[i], i == 4 ? 0 : 0xAA) << i;

    SmsTxBuffer[4] = 1;
    Form->SetDefaults();
    EXPECT_EQ(SmsTxBuffer[4], 0);
    EXPECT_EQ(SmsTxBuffer[5], 0xAA);
}

TEST_F(SmsWindowTest, RefreshShowsTheListUpToItsFirstEnd)
{
    PutEntry(0, 1, 2, Phone0123456789);
    // An eleven-digit number: 0x97 gives 7 and 9, and the last 0xF9 gives 9 and then the end mark.
    // Partition 64 is the highest one the save check admits.
    PutEntry(1, 2, 64, {0x97, 0x21, 0x43, 0x65, 0x87, 0xF9, 0xFF, 0xFF});
    PutEntry(2, 0, 9, Phone0123456789);   // the end, though data follows
    PutEntry(3, 1, 5, Phone0123456789);
    Form->RefreshControls();

    EXPECT_EQ(Cell(1, 2), AlarmsOnly);
    EXPECT_EQ(Cell(1, 3), "2");
    EXPECT_EQ(Cell(1, 4), "0123456789");
    EXPECT_EQ(Cell(2, 2), AlarmsArming);
    EXPECT_EQ(Cell(2, 3), "64");
    EXPECT_EQ(Cell(2, 4), "79123456789");
    // Rows from the end mark on get the text for off, partition 1 and no phone. Row 4 is among
    // them although its entry has type 1, because reading stopped at entry 3.
    for (int r = 3; r <= 8; ++r) {
        EXPECT_EQ(Cell(r, 2), Off) << r;
        EXPECT_EQ(Cell(r, 3), "1") << r;
        EXPECT_TRUE(Cell(r, 4).isEmpty()) << r;
    }
}

TEST_F(SmsWindowTest, SavingAllRowsOffStoresTheEmptyListAndCloses)
{
    // Set to true beforehand, so that the false checked below must come from the save. An empty
    // list does not count as a valid one.
    SmsListValid = true;
    Open();
    QTest::mouseClick(Save, Qt::LeftButton);
    // Length 6 is four head bytes, the type 0 that ends the list and the closing byte.
    EXPECT_EQ(Block(), (std::vector<uint8_t>{0x7E, 0x06, 0x57, 0x04, 0x00, 0x49}));
    EXPECT_FALSE(SmsListValid);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SmsWindowTest, ARowSwitchedOnAndTypedIsStoredOnSave)
{
    Open();
    ClickCell(1, 2);
    // The type box lies one pixel inside the cell and is one pixel larger, its list open on the cell's type.
    ASSERT_TRUE(TypeBox->isVisible());
    // The cell's rectangle is in viewport coordinates and the box's geometry in those of the form,
    // so the rectangle is moved over before the two are compared.
    QRect cell = Grid->visualRect(Grid->model()->index(1, 2));
    cell.translate(Grid->viewport()->mapTo(Form.get(), QPoint(0, 0)));
    EXPECT_EQ(TypeBox->geometry(), QRect(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1));
    EXPECT_TRUE(TypeBox->view()->isVisible());
    // With the list open the focus may be on the box or on its list, and either one is accepted.
    EXPECT_TRUE(TypeBox->hasFocus() || TypeBox->view()->hasFocus());
    EXPECT_EQ(TypeBox->currentIndex(), 0);

    ChooseInList(TypeBox, 1);
    EXPECT_EQ(Cell(1, 2), AlarmsOnly);
    // Switching a row on from off puts the sample number into the empty phone cell.
    EXPECT_EQ(Cell(1, 4), Q(SamplePhone));
    EXPECT_EQ(Cell(1, 3), "1") << "the partition is not changed";
    EXPECT_TRUE(TypeBox->isHidden());
    // The selection is parked on the hidden column of the same row.
    EXPECT_EQ(Grid->currentRow(), 1);
    EXPECT_EQ(Grid->currentColumn(), TFrmSMS::colPark);
    EXPECT_TRUE(Grid->hasFocus());

    TypeInto(1, 3, "2");
    TypeInto(1, 4, "0123456789");
    EXPECT_EQ(Cell(1, 3), "2");
    EXPECT_EQ(Cell(1, 4), "0123456789");

    QTest::mouseClick(Save, Qt::LeftButton);
    EXPECT_TRUE(Messages.empty());
    // The length 0x10 is 4 head bytes, 10 for the entry, 1 for the type 0 that ends the list and 1
    // closing byte: 16. The entry reads type 1, partition 2, then the phone packed as in
    // Phone0123456789.
    EXPECT_EQ(Block(), (std::vector<uint8_t>{0x7E, 0x10, 0x57, 0x04, 0x01, 0x02, 0x10, 0x32, 0x54, 0x76, 0x98, 0x0F,
                                             0xFF, 0xFF, 0x00, 0x51}));
    EXPECT_TRUE(SmsListValid);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(SmsWindowTest, TypeChangesKeepClearOrBringBackThePhone)
{
    Open();
    ChooseType(3, 1);
    ASSERT_EQ(Cell(3, 4), Q(SamplePhone));
    // A number with its punctuation differs clearly from the sample, so the next step can tell a
    // phone that was kept from one that was filled in anew.
    TypeInto(3, 4, "+7(495)123-45-67");
    TypeInto(3, 3, "7");

    ChooseType(3, 2);   // between the two types that switch a row on
    EXPECT_EQ(Cell(3, 2), AlarmsArming);
    EXPECT_EQ(Cell(3, 4), "+7(495)123-45-67");

    // Off clears the phone but leaves the partition. The typed number is lost for good: switching
    // on again brings the sample, not the old text.
    ChooseType(3, 0);   // off
    EXPECT_EQ(Cell(3, 2), Off);
    EXPECT_TRUE(Cell(3, 4).isEmpty());
    EXPECT_EQ(Cell(3, 3), "7");

    ChooseType(3, 1);   // on again
    EXPECT_EQ(Cell(3, 4), Q(SamplePhone));
    EXPECT_EQ(Cell(3, 3), "7");

    // Esc in the open list ends the choice with the item the box shows: no cancel, nothing changes.
    ClickCell(3, 2);
    ASSERT_TRUE(TypeBox->view()->isVisible());
    QTest::keyClick(TypeBox->view(), Qt::Key_Escape);
    Settle(Form.get());
    EXPECT_TRUE(TypeBox->isHidden());
    EXPECT_EQ(Cell(3, 2), AlarmsOnly);
    EXPECT_EQ(Cell(3, 4), Q(SamplePhone));
    EXPECT_EQ(Grid->currentColumn(), TFrmSMS::colPark);
}

TEST_F(SmsWindowTest, ARowThatIsOffCanBeSelectedOnlyInItsTypeCell)
{
    Open();
    // Row 1 is on and row 2 stays off. The selection parked in row 1 is the reference that the
    // refused clicks must not move.
    ChooseType(1, 1);
    const QModelIndex parked = Grid->currentIndex();
    ASSERT_EQ(parked, Grid->model()->index(1, TFrmSMS::colPark));

    for (int col : {TFrmSMS::colPart, TFrmSMS::colPhone}) {
        ClickCell(2, col);
        EXPECT_EQ(Grid->currentIndex(), parked) << col;
        EXPECT_FALSE(Editing()) << col;
        // A double click is tried separately because it could start an editor even where a single
        // click is refused.
        QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                           Grid->visualRect(Grid->model()->index(2, col)).center());
        EXPECT_FALSE(Editing()) << col;
    }
    // Nor can the keys move there: from row 1's phone cell, Down stays put.
    ClickCell(1, TFrmSMS::colPhone);
    ASSERT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPhone));
    // Row 2 is off, so its phone cell refuses to become current and the key has no effect.
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPhone));
    // The header row and the number column never become current.
    QTest::keyClick(Grid, Qt::Key_Up);
    EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPhone));
    ClickCell(0, TFrmSMS::colPhone);
    ClickCell(4, TFrmSMS::colNum);
    EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPhone));

    // Its type cell opens the box.
    ClickCell(2, TFrmSMS::colType);
    EXPECT_TRUE(TypeBox->isVisible());
    ChooseInList(TypeBox, 0);
    EXPECT_EQ(Cell(2, 2), Off);
    // After choosing off the selection stays on the type cell and is not parked on the hidden
    // column, as it is for a row that is on.
    EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(2, TFrmSMS::colType)) << "the row stays off";
}

// Whatever switched the rows off, the current cell is one the keys can leave: the type cell of its
// row, from which Up and Down open the type box of the next row.
TEST_F(SmsWindowTest, TheKeysReachTheTypeColumnWhenRowsGoOff)
{
    // Each case names a way to end up with rows off, the row whose type cell must then be current,
    // and the key to leave it with. All three keys lead to row 2.
    const struct {
        const char* what;
        std::function<void()> switchOff;
        int row, key;
    } cases[] = {
        {"the window shown first", [] {}, 1, Qt::Key_Down},
        {"the list emptied while the phone cell of an on row was current",
         [this] {
             PutEntry(0, 1, 2, Phone0123456789);
             Open();
             ClickCell(1, TFrmSMS::colPhone);
             ASSERT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPhone));
             Form->hide();
             // As a model change resets the GSM settings.
             SMS_SetDefaults();
             Form->RefreshControls();
         },
         1, Qt::Key_Down},
        {"a row switched off in its box",
         [this] {
             Open();
             ChooseType(3, 1);
             ChooseType(3, 0);
             Form->hide();
         },
         3, Qt::Key_Up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        // Every case starts from a new window, so the selection left by the one before cannot help
        // it pass. Grid and TypeBox are fetched again because the old ones die with the old form.
        // The case lambdas read these members when called and so act on the new window.
        Form = std::make_unique<TFrmSMS>();
        Form->ShowMessage = [](const QString&, const QString&, QMessageBox::Icon) {};
        Grid = Child<QTableWidget>(Form.get(), "grdSMS");
        TypeBox = Child<QComboBox>(Form.get(), "bxSMSType");
        c.switchOff();
        ShowAndActivate(Form.get());
        FocusOn(Grid);
        EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(c.row, TFrmSMS::colType));

        Key(c.key);
        // Down from row 1 and Up from row 3 both give row 2.
        const int next = c.key == Qt::Key_Down ? c.row + 1 : c.row - 1;
        ASSERT_TRUE(TypeBox->isVisible()) << "the keys did not reach the type column";
        EXPECT_EQ(Grid->currentRow(), next);
        ChooseInList(TypeBox, 1);
        EXPECT_EQ(Cell(next, 2), AlarmsOnly);
        EXPECT_EQ(Cell(next, 4), Q(SamplePhone));
    }
}

// A click on the type cell that is current opens its box too.
TEST_F(SmsWindowTest, AClickOnTheCurrentTypeCellOpensItsBox)
{
    Open();
    // Choosing off leaves the type cell current. The click that follows changes no selection, so
    // the box must open from the click itself.
    ChooseType(2, 0);
    ASSERT_EQ(Grid->currentIndex(), Grid->model()->index(2, TFrmSMS::colType));
    ClickCell(2, TFrmSMS::colType);
    ASSERT_TRUE(TypeBox->isVisible());
    ChooseInList(TypeBox, 2);
    EXPECT_EQ(Cell(2, 2), AlarmsArming);
}

TEST_F(SmsWindowTest, KeyFilterOfPartitionAndPhoneCells)
{
    Open();
    ChooseType(1, 1);

    // Partition cells keep digits only. Phone cells also keep plus, brackets and minus, and drop
    // letters, dots and spaces. Refused characters vanish one by one without ending the edit, and
    // what is typed after them still counts.
    const struct {
        int col;
        QString typed, kept;
    } cases[] = {
        {TFrmSMS::colPart, "1a-2 Я", "12"},
        {TFrmSMS::colPhone, "+7(9a)1.2 3-Ж4", "+7(9)123-4"},
        {TFrmSMS::colPhone, "1234567890123456789012345", "1234567890123456789012"},   // 22 at most
    };
    for (const auto& c : cases) {
        TypeInto(1, c.col, c.typed);
        EXPECT_EQ(Cell(1, c.col), c.kept) << c.typed.toStdString();
    }
    // Backspace still works on a full phone cell.
    ClickCell(1, TFrmSMS::colPhone);
    QTest::keyClick(Grid, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    Key(Qt::Key_Backspace);
    TypeKeys("9");
    Key(Qt::Key_Return);
    // The last 2 was rubbed out and the 9 took its place, so the text is back at 22 characters.
    EXPECT_EQ(Cell(1, 4), "1234567890123456789019");
    // A letter typed on the selected cell does not even start editing it.
    ClickCell(1, TFrmSMS::colPart);
    TypeKeys("x");
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Cell(1, 3), "12");
}

TEST_F(SmsWindowTest, PartitionCheckOnSave)
{
    const struct {
        QString partition;
        // Both ends of the range, 0 and 64, pass. An empty cell fails, and "0064" passes because
        // the value is judged, not the number of digits.
        bool passes;
    } cases[] = {{"0", true}, {"64", true}, {"65", false}, {"", false}, {"0064", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partition.toStdString());
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        PutEntry(0, 2, 1, Phone0123456789);
        Messages.clear();
        Open();
        TypeInto(1, 3, c.partition);
        ASSERT_EQ(Cell(1, 3), c.partition);
        // The whole buffer is copied, not just the entry, to show that a refused save writes
        // nothing anywhere.
        std::vector<uint8_t> before(SmsTxBuffer, SmsTxBuffer + sizeof SmsTxBuffer);
        QTest::mouseClick(Save, Qt::LeftButton);
        if (c.passes) {
            EXPECT_TRUE(Messages.empty());
            EXPECT_FALSE(Form->isVisible());
            // The buffer was cleared for this case and PutEntry writes no head, so this byte shows
            // that a block was really built.
            EXPECT_EQ(SmsTxBuffer[2], 0x57);
            EXPECT_EQ(SmsTxBuffer[5], static_cast<uint8_t>(c.partition.toInt()));
        } else {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_EQ(Messages[0].Text, "Номера разделов должны быть в пределах\n0-64\nИсправьте ошибки.");
            EXPECT_EQ(Messages[0].Caption, "SMS");
            EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
            EXPECT_TRUE(Form->isVisible());
            EXPECT_EQ(std::vector<uint8_t>(SmsTxBuffer, SmsTxBuffer + sizeof SmsTxBuffer), before);
        }
        // After a refused save the window is still open. Hiding it lets the next case start from
        // Open like the others.
        Form->hide();
    }
}

TEST_F(SmsWindowTest, AllRowsAreCheckedAndOneWarningIsShown)
{
    PutEntry(0, 1, 70, Phone0123456789);
    PutEntry(1, 1, 80, Phone0123456789);
    PutEntry(2, 1, 3, Phone0123456789);
    Open();
    // Rows 1 and 2 are both out of range, yet one message appears for the pair. The check is
    // called directly, so no save follows.
    EXPECT_FALSE(Form->CheckGridOK());
    EXPECT_EQ(Messages.size(), 1u);
    TypeInto(1, 3, "60");
    Messages.clear();
    EXPECT_FALSE(Form->CheckGridOK()) << "row 2 still fails";
    TypeInto(2, 3, "64");
    Messages.clear();
    EXPECT_TRUE(Form->CheckGridOK());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SmsWindowTest, APartitionTooLongForANumberStopsTheSaveWithItsMessage)
{
    PutEntry(0, 1, 1, Phone0123456789);
    Open();
    // Eleven nines do not fit a 32-bit integer. This takes another path than a number merely above
    // 64: the message is critical and quotes the text, where the range check only warns.
    TypeInto(1, 3, "99999999999");
    const std::vector<uint8_t> before(SmsTxBuffer, SmsTxBuffer + sizeof SmsTxBuffer);
    // Set to true so that a save that touched the flag before failing would be noticed.
    SmsListValid = true;
    QTest::mouseClick(Save, Qt::LeftButton);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains("99999999999"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(SmsListValid);
    EXPECT_EQ(std::vector<uint8_t>(SmsTxBuffer, SmsTxBuffer + sizeof SmsTxBuffer), before);
}

TEST_F(SmsWindowTest, RefusedPhonesAreLeftOutAndLaterRowsMoveUp)
{
    PutEntry(0, 1, 1, Phone0123456789);
    // The digits 1 to 9, one short of the ten-digit numbers in the neighbouring rows, which are
    // accepted.
    PutEntry(1, 2, 2, {0x21, 0x43, 0x65, 0x87, 0xF9, 0xFF, 0xFF, 0xFF});   // 9 digits
    PutEntry(2, 2, 3, Phone0123456789);
    Open();
    ASSERT_EQ(Cell(2, 4), "123456789");
    QTest::mouseClick(Save, Qt::LeftButton);
    // Two entries remain: 4 + 2 * 10 + 1 + 1 = 26. The second starts at byte 14 and carries
    // partition 3, so row 3 moved up, and the end mark is at byte 24.
    EXPECT_EQ(SmsTxBuffer[1], 26);
    EXPECT_EQ(SmsTxBuffer[4], 1);
    EXPECT_EQ(SmsTxBuffer[14], 2);
    EXPECT_EQ(SmsTxBuffer[15], 3) << "entry 2 is row 3";
    EXPECT_EQ(SmsTxBuffer[24], 0);
    EXPECT_TRUE(SmsListValid);
}

TEST_F(SmsWindowTest, StandAloneEightLoopPanelPicksThePartitionFromItsBox)
{
    // The form was built under another model in SetUp. That the box still appears shows the model
    // is asked for when a cell is entered, not fixed at creation.
    CurrentDevice = CreateDevice(devPPKP);
    PutEntry(0, 1, 12, Phone0123456789);
    PutEntry(1, 1, 3, Phone0123456789);
    Open();

    // "12" is not an item: the box opens with nothing selected, and leaving it writes "0".
    ClickCell(1, 3);
    ASSERT_TRUE(PartBox->isVisible());
    // The box offers 1 to 8, and 12 matches none of them. The cell then gets index + 1, which is 0
    // for an index of -1.
    EXPECT_EQ(PartBox->currentIndex(), -1);
    EXPECT_FALSE(Editing());
    QTest::keyClick(PartBox->view(), Qt::Key_Escape);
    Settle(Form.get());
    EXPECT_EQ(Cell(1, 3), "0");
    EXPECT_TRUE(PartBox->isHidden());
    EXPECT_EQ(Grid->currentIndex(), Grid->model()->index(1, TFrmSMS::colPark));

    ClickCell(2, 3);
    // Partition 3 is item 2, and item 4 chosen next is partition 5.
    EXPECT_EQ(PartBox->currentIndex(), 2);
    ChooseInList(PartBox, 4);
    EXPECT_EQ(Cell(2, 3), "5");

    QTest::mouseClick(Save, Qt::LeftButton);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(SmsTxBuffer[5], 0);
    EXPECT_EQ(SmsTxBuffer[15], 5);
}

TEST_F(SmsWindowTest, OtherModelsTypeThePartition)
{
    // One window serves all the models, with the device exchanged under it. The entry is written
    // again in each round and nothing is saved, so each starts with partition 4.
    for (int code : {devPPKN, devPPKNA, devCNC1, devPPK5, devZK1}) {
        SCOPED_TRACE(code);
        CurrentDevice = CreateDevice(code);
        PutEntry(0, 1, 4, Phone0123456789);
        Open();
        ClickCell(1, 3);
        EXPECT_TRUE(PartBox->isHidden());
        TypeInto(1, 3, "33");
        EXPECT_EQ(Cell(1, 3), "33");
        Form->hide();
    }
}

TEST_F(SmsWindowTest, OnlySaveClosesTheWindow)
{
    Open();
    // A QDialog closes on Esc by default, so the form has to keep this key from doing so. Return
    // in the grid must not press the save button either.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    ClickCell(1, 2);
    ChooseInList(TypeBox, 1);
    QTest::keyClick(Grid, Qt::Key_Return);
    QTest::keyClick(Grid, Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(SmsTxBuffer[0], 0) << "nothing was stored";
    Form->hide();

    // Shown modally, it returns once saved.
    bool modal = false;
    // Scheduled before ShowModal because that call blocks in an event loop of its own. The timer
    // fires inside that loop, notes whether the window is modal and clicks save, which lets
    // ShowModal return.
    QTimer::singleShot(0, Form.get(), [this, &modal] {
        modal = QApplication::activeModalWidget() == Form.get();
        Save->click();
    });
    EXPECT_EQ(Form->ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(modal);
    // Row 1 is still on from before the window was hidden, with the sample phone, so the block
    // holds one entry: 4 + 10 + 1 + 1 = 16.
    EXPECT_EQ(SmsTxBuffer[1], 16);
    EXPECT_TRUE(SmsListValid);
}

TEST_F(SmsWindowTest, ListsTakeNoFocusFromTheWheel)
{
    Open();
    // With WheelFocus, turning the wheel over a box would move the focus to it.
    for (QComboBox* box : Form->findChildren<QComboBox*>())
        EXPECT_NE(box->focusPolicy(), Qt::WheelFocus) << box->objectName().toStdString();
}

// ---------------------------------------------------------------- GPRS settings window

class GprsWindowTest : public GsmWindowTest {
protected:
    void SetUp() override
    {
        GsmWindowTest::SetUp();
        Form = std::make_unique<TfrmGPRS>();
        // The order matters: indices 0 to 2 are APN, user name and password of the first card, 3
        // to 5 those of the second. Texts() and the tests count on it.
        for (const char* n : {"edtAPN1", "edtUser1", "edtPass1", "edtAPN2", "edtUser2", "edtPass2"})
            Edits.push_back(Child<QLineEdit>(Form.get(), n));
        Oper1 = Child<QComboBox>(Form.get(), "bxOper1");
        Oper2 = Child<QComboBox>(Form.get(), "bxOper2");
        Save = Child<QPushButton>(Form.get(), "btnSaveExit");
    }
    void TearDown() override
    {
        // Destroying the window also hands GprsFields() back to the built-in store, before the
        // base part ends the test.
        Form.reset();
        GsmWindowTest::TearDown();
    }

    std::vector<QString> Texts() const
    {
        std::vector<QString> t;
        for (const QLineEdit* e : Edits)
            t.push_back(e->text());
        return t;
    }

    // Replaces an edit's text by keys.
    static void TypeInto(QLineEdit* Edit, const QString& Text)
    {
        FocusOn(Edit);
        QTest::keyClick(Edit, Qt::Key_End);
        // More presses than the 31 characters an edit can hold, so it is empty before the new text
        // is typed.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(Edit, Qt::Key_Backspace);
        TypeKeys(Text);
    }

    void ChoosePreset(QComboBox* Box, int Item)
    {
        QTest::mouseClick(Box, Qt::LeftButton);
        ChooseInList(Box, Item);
    }

    // The form owns the edits, boxes and button, so the pointers below are valid only as long as
    // it lives.
    std::unique_ptr<TfrmGPRS> Form;
    std::vector<QLineEdit*> Edits;
    QComboBox* Oper1 = nullptr;
    QComboBox* Oper2 = nullptr;
    QPushButton* Save = nullptr;
};

TEST_F(GprsWindowTest, IsLaidOutAsTheSettingsWindow)
{
    EXPECT_EQ(Form->objectName(), "frmGPRS");
    EXPECT_EQ(Form->windowTitle(), "Параметры GPRS");
    EXPECT_FALSE(Form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    ShowAndActivate(Form.get());

    auto* g1 = Child<QGroupBox>(Form.get(), "gbSIM1");
    auto* g2 = Child<QGroupBox>(Form.get(), "gbSIM2");
    ASSERT_TRUE(g1 && g2);
    EXPECT_EQ(g1->title(), "SIM-карта №1");
    EXPECT_EQ(g2->title(), "SIM-карта №2");
    EXPECT_LT(g1->geometry().right(), g2->geometry().left());
    EXPECT_EQ(Save->text(), "Сохранить");
    EXPECT_GT(Save->geometry().left(), g2->geometry().left());
    EXPECT_LE(Save->geometry().bottom(), g1->geometry().top());

    const std::array<std::vector<QWidget*>, 2> groups = {
        std::vector<QWidget*>{Edits[0], Edits[1], Edits[2], Oper1}, std::vector<QWidget*>{Edits[3], Edits[4], Edits[5], Oper2}};
    const QString labels[] = {"APN", "Пользователь", "Пароль", "Шаблон"};
    for (size_t g = 0; g < 2; ++g) {
        QGroupBox* box = g == 0 ? g1 : g2;
        int lastTop = -1;
        for (size_t i = 0; i < 4; ++i) {
            QWidget* w = groups[g][i];
            EXPECT_EQ(w->parentWidget(), box);
            EXPECT_GT(w->geometry().top(), lastTop) << "top to bottom";
            lastTop = w->geometry().top();
            // The label is found through its buddy link, not by position, so the checks also prove
            // that each label belongs to its field.
            QLabel* label = nullptr;
            for (QLabel* l : box->findChildren<QLabel*>())
                if (l->buddy() == w)
                    label = l;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), labels[i]);
            if (i < 3)
                EXPECT_LT(label->geometry().bottom(), w->geometry().top()) << "label above its edit";
            else
                EXPECT_LT(label->geometry().right(), w->geometry().left()) << "label beside the box";
        }
    }
    for (size_t i = 0; i < Edits.size(); ++i) {
        EXPECT_TRUE(Edits[i]->text().isEmpty());
        // Indices 2 and 5 are the password edits.
        EXPECT_EQ(Edits[i]->echoMode(), i % 3 == 2 ? QLineEdit::Password : QLineEdit::Normal) << i;
    }
    for (QComboBox* b : {Oper1, Oper2}) {
        ASSERT_EQ(b->count(), 4);
        EXPECT_EQ(b->itemText(0), "Билайн");
        EXPECT_EQ(b->itemText(1), "МТС");
        EXPECT_EQ(b->itemText(2), "Tele2");
        EXPECT_EQ(b->itemText(3), "Megafon");
        // A new window selects no preset, so its texts come from the store and not from a
        // template.
        EXPECT_EQ(b->currentIndex(), -1);
    }

    // Tab order within each group: APN, user name, password, preset box.
    Edits[0]->setFocus();
    // Tab leaves the first group from its preset box straight into the second card's APN.
    const std::vector<QWidget*> order = {Edits[1], Edits[2], Oper1, Edits[3], Edits[4], Edits[5], Oper2};
    for (QWidget* next : order) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(GprsWindowTest, APresetFillsOnlyItsOwnSimCard)
{
    ShowAndActivate(Form.get());
    // Each edit gets a different text, x0 to x5, so a preset that reached a wrong edit or swapped
    // two would show.
    for (size_t i = 0; i < Edits.size(); ++i)
        TypeInto(Edits[i], QStringLiteral("x%1").arg(i));

    ChoosePreset(Oper2, 3);   // Megafon
    // The preset's empty user name and password overwrite x4 and x5; an empty value is written,
    // not skipped. The first card keeps its texts.
    EXPECT_EQ(Texts(), (std::vector<QString>{"x0", "x1", "x2", "internet", "", ""}));
    EXPECT_TRUE(Oper2->isVisible());

    // The box's items follow the order of the Operators table, so the item number is also the
    // index into it.
    for (int p = 0; p < 4; ++p) {
        ChoosePreset(Oper1, p);
        const TOperators& op = Operators[static_cast<size_t>(p)];
        EXPECT_EQ(Texts(), (std::vector<QString>{Q(op.APN), Q(op.User), Q(op.Password), "internet", "", ""})) << p;
    }
}

TEST_F(GprsWindowTest, WheelChangesAPresetListOnlyWithTheFocus)
{
    ShowAndActivate(Form.get());
    for (size_t i = 0; i < Edits.size(); ++i)
        TypeInto(Edits[i], QStringLiteral("x%1").arg(i));
    const std::vector<QString> typed = Texts();
    const int preset = Oper1->currentIndex();
    // There must be an item to move to; otherwise the last check would fail with the wheel working
    // properly.
    ASSERT_LT(preset + 1, Oper1->count());

    FocusOn(Edits[0]);
    Wheel(Oper1, -1);
    EXPECT_EQ(Oper1->currentIndex(), preset);
    EXPECT_EQ(Texts(), typed) << "no preset filled in";
    EXPECT_TRUE(Edits[0]->hasFocus()) << "the wheel takes no focus";

    FocusOn(Oper1);
    Wheel(Oper1, -1);
    EXPECT_EQ(Oper1->currentIndex(), preset + 1);
}

TEST_F(GprsWindowTest, DefaultsPutPresetZeroOnBothCards)
{
    ShowAndActivate(Form.get());
    // A user name typed on the second card shows that the defaults replace existing texts and not
    // just fill empty edits.
    TypeInto(Edits[4], "someone");
    Form->SetDefaults();
    const TOperators& op = Operators[0];
    EXPECT_EQ(Texts(), (std::vector<QString>{Q(op.APN), Q(op.User), Q(op.Password), Q(op.APN), Q(op.User), Q(op.Password)}));
    EXPECT_EQ(Oper1->currentIndex(), 0);
    EXPECT_EQ(Oper2->currentIndex(), 0);
}

TEST_F(GprsWindowTest, KeyFilterAdmitsOnlyApnCharacters)
{
    ShowAndActivate(Form.get());
    for (QLineEdit* e : Edits) {
        SCOPED_TRACE(e->objectName().toStdString());
        // Latin letters, digits, minus, dot and underscore remain. Comma, space, slash, Cyrillic
        // letters, colon and at sign are dropped one by one.
        TypeInto(e, "a,b c/дЖ:A-Z.0_9@");
        EXPECT_EQ(e->text(), "abcA-Z.0_9");
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), "abcA-Z.0_");
        // Held to 31 characters.
        TypeKeys("0123456789012345678901234567890123456789");
        EXPECT_EQ(e->text().size(), 31);
    }
}

TEST_F(GprsWindowTest, SaveBuildsTheBlockFromTheEditsAndCloses)
{
    // An empty APN stores neither user name nor password; two empty APNs store no block at all.
    std::vector<uint8_t> second = {0x7E, 0x0D, 0x57, 0x03, 0x00, 0x06, 'a', 'p', 0, 'u', 0, 0};
    second.push_back(CalcBCC(second.data(), static_cast<int32_t>(second.size())));
    const struct {
        std::array<QString, 6> texts;
        std::vector<uint8_t> block;   // empty: no GPRS block
    } cases[] = {
        {{"internet", "", "", "", "", ""},
         {0x7E, 0x12, 0x57, 0x03, 0x0B, 'i', 'n', 't', 'e', 'r', 'n', 'e', 't', 0, 0, 0, 0, 0x11}},
        {{"", "user", "pw", "ap", "u", ""}, second},
        {{"", "user", "pw", "", "u", "p"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts[0].toStdString() + "/" + c.texts[3].toStdString());
        // The filler makes untouched bytes visible. With two empty APNs only byte 0 is cleared,
        // and the rest must still be 0x55.
        std::memset(GprsTxBuffer, 0x55, sizeof GprsTxBuffer);
        ShowAndActivate(Form.get());
        for (size_t i = 0; i < 6; ++i)
            TypeInto(Edits[i], c.texts[i]);
        QTest::mouseClick(Save, Qt::LeftButton);
        EXPECT_FALSE(Form->isVisible());
        if (c.block.empty()) {
            EXPECT_EQ(GprsTxBuffer[0], 0);
            for (size_t i = 1; i < sizeof GprsTxBuffer; ++i)
                ASSERT_EQ(GprsTxBuffer[i], 0x55) << i;
        } else {
            EXPECT_EQ(std::vector<uint8_t>(GprsTxBuffer, GprsTxBuffer + c.block.size()), c.block);
        }
    }
}

TEST_F(GprsWindowTest, RefreshGivesBackWhatWasBuilt)
{
    // The largest block possible: three texts of 31 characters and a NUL make 96 bytes per card,
    // and one for the record length gives 97. So 4 + 2 * 97 + 1 = 199.
    const TGprsTexts longest{QString(31, 'a').toStdString(), QString(31, 'b').toStdString(), QString(31, 'c').toStdString(),
                             QString(31, 'd').toStdString(), QString(31, 'e').toStdString(), QString(31, 'f').toStdString()};
    Form->SetGprsTexts(longest);
    Form->UpdateTX_Buffer();
    EXPECT_EQ(GprsTxBuffer[1], 199);
    // The edits are emptied first, so that the texts compared below can come only from the block.
    Form->SetGprsTexts({});
    Form->RefreshControls();
    EXPECT_EQ(Form->GprsTexts(), longest);

    // A SIM card whose record is 0 shows three empty edits.
    Form->SetGprsTexts({"apn.one", "u1", "p1", "", "u2", "p2"});
    Form->UpdateTX_Buffer();
    Form->SetGprsTexts(longest);
    Form->RefreshControls();
    // Without an APN the second card was stored as a bare 0, so u2 and p2 cannot come back.
    EXPECT_EQ(Form->GprsTexts(), (TGprsTexts{"apn.one", "u1", "p1", "", "", ""}));
    EXPECT_EQ(Oper1->currentIndex(), -1) << "the preset boxes keep their selection";
}

TEST_F(GprsWindowTest, RefreshWithoutAGprsBlockShowsPresetZero)
{
    const TGprsTexts preset0 = GPRS_DefaultTexts();
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        Form->SetGprsTexts({"a", "b", "c", "d", "e", "f"});
        {
            // Signals are blocked so that moving the boxes does not fill in presets. The texts
            // stay a to f and the boxes stand away from 0, so the refresh has to set both.
            const QSignalBlocker b1(Oper1), b2(Oper2);
            Oper1->setCurrentIndex(2);
            Oper2->setCurrentIndex(3);
        }
        // Variant 0 has the right byte 3 but no 0x7E at the start. Variant 1 starts properly but
        // has the 4 of an SMS block in byte 3. Either mismatch counts as no GPRS block.
        GprsTxBuffer[0] = variant == 0 ? 0 : 0x7E;
        GprsTxBuffer[3] = variant == 0 ? 3 : 4;
        Form->RefreshControls();
        EXPECT_EQ(Form->GprsTexts(), preset0);
        EXPECT_EQ(Oper1->currentIndex(), 0);
        EXPECT_EQ(Oper2->currentIndex(), 0);
    }
}

TEST_F(GprsWindowTest, TheWindowHoldsTheTextsWhileItLives)
{
    EXPECT_EQ(&GprsFields(), static_cast<IGprsFields*>(Form.get()));
    // Texts set through the interface are held to 31 characters too, not just typed ones.
    GprsFields().SetGprsTexts({std::string(40, 'q'), "u", "p", "", "", ""});
    EXPECT_EQ(Edits[0]->text(), QString(31, 'q'));
    EXPECT_EQ(Edits[1]->text(), "u");
    Form.reset();
    // Back to the built-in store, which a new window takes its texts from.
    GprsFields().SetGprsTexts({"carried", "", "", "", "", ""});
    Form = std::make_unique<TfrmGPRS>();
    // Looked up anew because the pointers in Edits belong to the destroyed window.
    EXPECT_EQ(Form->findChild<QLineEdit*>("edtAPN1")->text(), "carried");
    EXPECT_EQ(&GprsFields(), static_cast<IGprsFields*>(Form.get()));
}

TEST_F(GprsWindowTest, OnlySaveClosesTheWindow)
{
    ShowAndActivate(Form.get());
    Edits[0]->setFocus();
    Key(Qt::Key_Escape);
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    Key(Qt::Key_Return);
    EXPECT_TRUE(Form->isVisible());
    Form->hide();

    bool modal = false;
    QTimer::singleShot(0, Form.get(), [this, &modal] {
        modal = QApplication::activeModalWidget() == Form.get();
        Save->click();
    });
    // The timer is already set but cannot fire before ShowModal runs the event loop, so the texts
    // are in place when save is clicked.
    Form->SetGprsTexts({"internet", "", "", "", "", ""});
    EXPECT_EQ(Form->ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(modal);
    // The same block as the "internet" case of the save test, 18 bytes long.
    EXPECT_EQ(GprsTxBuffer[1], 18);
}

} // namespace
