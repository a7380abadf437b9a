#include "SmsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include <charconv>

#include "DevPPKP.h"
#include "Devices.h"
#include "DialogFrame.h"
#include "WheelFocus.h"

namespace {

constexpr int colCount = 5, rowCount = 9;
// Indexed by the column constants of TFrmSMS. The widths add up to 480, which has to stay within
// GridWidth (490) because the horizontal scroll bar is switched off.
constexpr int colWidths[colCount] = {50, 0, 200, 80, 150};
constexpr int Margin = 5;
constexpr int MaxPartition = 64;
constexpr int MaxPhoneCell = 21;   // a phone cell takes no key once it holds more than this

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString Q(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// The characters a key event would type; Delete types none, and Tab moves the focus.
QString TypedText(const QKeyEvent* Event)
{
    // Delete and Tab can carry a control character as their text. The digit filter of
    // grdSMSKeyPress would refuse it, so these keys report no text and pass.
    const int k = Event->key();
    if (k == Qt::Key_Delete || k == Qt::Key_Tab || k == Qt::Key_Backtab)
        return {};
    return Event->text();
}

// Decimal number within 32 bits, optional sign, nothing else.
bool ParseInt32(const QString& S, int32_t& Value)
{
    const std::string t = S.toStdString();
    std::string_view v = t;
    // from_chars takes a leading minus but no plus, so the plus is removed first: "+12" gives 12.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), Value);
    // Both tests are needed: "12a" parses as 12 but stops before the end, and "99999999999" is
    // read to the end but reports out of range.
    return ec == std::errc{} && end == v.data() + v.size();
}

// Position of Text among the box's items; empty text 0, a text not among them the number of items.
int ItemPosition(const QComboBox* Box, const QString& Text)
{
    if (Text.isEmpty())
        return 0;
    const int i = Box->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With the items "1" to "8", "3" gives 2 and "12" gives 8. OpenBox turns that 8 into "nothing
    // selected".
    return i >= 0 ? i : Box->count();
}

void FillBox(QComboBox* Box, const QStringList& Items)
{
    const QSignalBlocker blocker(Box);
    Box->clear();
    Box->addItems(Items);
    // Adding items to an empty box selects the first one, so the selection is cleared again. A
    // fresh box then has no choice.
    Box->setCurrentIndex(-1);
}

// A drop-down list laid over a grid cell: its list closing and the focus leaving it run one handler.
class TCellBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs when the user is done with the box, by the list closing or by the focus leaving. One
    // use can trigger it along both ways, so the handler has to bear a second call.
    std::function<void()> CloseUp;
    // Gets Escape, Return and Enter only; other keys go to the combo box itself.
    std::function<void(int)> KeyDown;

    void showPopup() override
    {
        ++FOpened;
        QComboBox::showPopup();
    }
    // The list takes its choice only after it has closed, so the handler runs once that is done;
    // not when the focus leaving the box has run it already, nor for a box opened again since.
    void hidePopup() override
    {
        // Read before the base call, which hides the list. hidePopup can also be called with no
        // list open, and then nothing is to be reported.
        const bool open = view()->isVisible();
        QComboBox::hidePopup();
        if (open)
            QTimer::singleShot(0, this, [this, opened = FOpened] {
                // The count captured at closing is compared with the present one. If the box was
                // opened again before the timer ran, the numbers differ and the new opening is
                // left alone.
                if (CloseUp && isVisible() && opened == FOpened)
                    CloseUp();
            });
    }

protected:
    void focusOutEvent(QFocusEvent* Event) override
    {
        QComboBox::focusOutEvent(Event);
        // The focus going to the open list, or to another program, is no exit.
        const Qt::FocusReason why = Event->reason();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && !view()->isVisible() && CloseUp)
            CloseUp();
    }
    void keyPressEvent(QKeyEvent* Event) override
    {
        const int k = Event->key();
        // Accepting these keys here keeps them from the dialog.
        if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (KeyDown)
                KeyDown(k);
            Event->accept();
            return;
        }
        QComboBox::keyPressEvent(Event);
    }

private:
    // Number of openings so far; it tells a delayed close of one opening from a later opening.
    int FOpened = 0;
};

// The grid asks the window before a cell becomes current, and before a key reaches a cell.
class TSmsGrid : public QTableWidget {
public:
    TSmsGrid(TFrmSMS* Form, int Rows, int Cols) : QTableWidget(Rows, Cols, Form), FForm(Form) {}

    bool KeyPasses(const QString& Typed, const QString& CellText) const
    {
        // Keys without text, such as the arrows, have no character to refuse and pass.
        for (QChar c : Typed)
            if (!FForm->grdSMSKeyPress(c, CellText))
                return false;
        return true;
    }

protected:
    void mousePressEvent(QMouseEvent* Event) override
    {
        const QModelIndex i = indexAt(Event->position().toPoint());
        if (i.isValid() && i != currentIndex() && !MaySelect(i)) {
            Event->accept();
            return;
        }
        // The current cell rests on a type cell only in a row that is off; a click opens its box
        // there as on any other type cell.
        if (i.isValid() && i == currentIndex() && i.column() == TFrmSMS::colType && Event->button() == Qt::LeftButton) {
            FForm->grdSMSSelectCell(i.column(), i.row());
            Event->accept();
            return;
        }
        QTableWidget::mousePressEvent(Event);
    }
    // Dragging would move the current cell past the selection check.
    void mouseMoveEvent(QMouseEvent* Event) override
    {
        if (Event->buttons() != Qt::NoButton) {
            Event->accept();
            return;
        }
        QTableWidget::mouseMoveEvent(Event);
    }
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override
    {
        const QModelIndex to = QTableWidget::moveCursor(Action, Modifiers);
        if (to.isValid() && to != currentIndex() && !MaySelect(to))
            return currentIndex();
        return to;
    }
    void keyPressEvent(QKeyEvent* Event) override
    {
        const QTableWidgetItem* it = currentItem();
        if (!KeyPasses(TypedText(Event), it ? it->text() : QString())) {
            Event->accept();
            return;
        }
        QTableWidget::keyPressEvent(Event);
    }

private:
    // The header row and the number column are fixed: they never become current.
    bool MaySelect(const QModelIndex& I) const
    {
        if (I.row() == 0 || I.column() == TFrmSMS::colNum)
            return false;
        return FForm->grdSMSSelectCell(I.column(), I.row());
    }

    TFrmSMS* FForm;
};

// Typed cells (phone, and partition unless it has its box) get a line editor that keeps the cell
// up to date key by key and passes the grid's key filter.
class TSmsDelegate : public QStyledItemDelegate {
public:
    // The grid is the parent and so deletes the delegate; the form and grid pointers are borrowed.
    TSmsDelegate(TFrmSMS* Form, TSmsGrid* Grid) : QStyledItemDelegate(Grid), FForm(Form), FGrid(Grid) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const bool typed = Index.column() == TFrmSMS::colPhone ||
                           (Index.column() == TFrmSMS::colPart && !CurrentDevice.as<TPPKP>());
        // Without an editor the cell cannot be typed into. For a TPPKP device the partition comes
        // from bxPartNum instead.
        if (!typed)
            return nullptr;
        QWidget* w = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // createEditor is const, but emitting commitData is not. Committing on each edit
            // matters because Rows and CheckGridOK read the cell items, not the open editor.
            auto* self = const_cast<TSmsDelegate*>(this);
            connect(edit, &QLineEdit::textEdited, self, [self, edit] { emit self->commitData(edit); });
        }
        return w;
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        if (!FForm->grdSMSDrawCell(Painter, Option, Index))
            QStyledItemDelegate::paint(Painter, Option, Index);
    }

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override
    {
        // While an editor is open the keys go to it and not to the grid, so the same filter is
        // applied again, this time with the editor's text. Returning true swallows the key.
        if (Event->type() == QEvent::KeyPress) {
            const auto* edit = qobject_cast<QLineEdit*>(Object);
            if (edit && !FGrid->KeyPasses(TypedText(static_cast<QKeyEvent*>(Event)), edit->text()))
                return true;
        }
        return QStyledItemDelegate::eventFilter(Object, Event);
    }

private:
    TFrmSMS* FForm;
    TSmsGrid* FGrid;
};

} // namespace

TFrmSMS::TFrmSMS(QWidget* Parent) : QDialog(Parent)
{
    // A default that callers can replace after construction. The box blocks until it is closed, so
    // CheckGridOK returns only after the user has seen the message.
    ShowMessage = [this](const QString& Text, const QString& Caption, QMessageBox::Icon Icon) {
        QMessageBox box(Icon, Caption, Text, QMessageBox::Ok, this);
        box.exec();
    };
    FormCreate();
    KeepWheelWithFocus(this);
}

void TFrmSMS::FormCreate()
{
    setObjectName(QStringLiteral("FrmSMS"));
    setWindowTitle(QStringLiteral("SMS"));
    UseDialogFrame(this);

    btnSaveExit = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSaveExit->setObjectName(QStringLiteral("btnSaveExit"));
    btnSaveExit->setAutoDefault(false);
    QFont bold = btnSaveExit->font();
    bold.setBold(true);
    btnSaveExit->setFont(bold);
    connect(btnSaveExit, &QPushButton::clicked, this, &TFrmSMS::btnSaveExitClick);

    auto* grid = new TSmsGrid(this, rowCount, colCount);
    grdSMS = grid;
    grdSMS->setObjectName(QStringLiteral("grdSMS"));
    grdSMS->horizontalHeader()->hide();
    grdSMS->verticalHeader()->hide();
    grdSMS->verticalHeader()->setMinimumSectionSize(1);
    grdSMS->verticalHeader()->setDefaultSectionSize(RowHeight);
    grdSMS->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdSMS->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdSMS->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdSMS->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdSMS->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSMS->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdSMS->setTabKeyNavigation(false);
    grdSMS->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    grdSMS->setItemDelegate(new TSmsDelegate(this, grid));
    for (int c = 0; c < colCount; ++c)
        grdSMS->setColumnWidth(c, colWidths[c]);
    grdSMS->setColumnHidden(colPark, true);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < colCount; ++c) {
            auto* it = new QTableWidgetItem;
            if (r == 0 || c == colNum)
                it->setFlags(Qt::ItemIsEnabled);
            else if (c == colPart || c == colPhone)
                it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            else
                it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grdSMS->setItem(r, c, it);
        }
    SetCell(0, colNum, QStringLiteral("№"));
    SetCell(0, colType, QStringLiteral("Передача SMS"));
    SetCell(0, colPart, QStringLiteral("Раздел"));
    SetCell(0, colPhone, QStringLiteral("Телефон"));
    for (int r = 1; r < rowCount; ++r)
        SetCell(r, colNum, QString::number(r));
    // The current cell starts on the hidden column of the first row.
    grdSMS->setCurrentCell(1, colPark, QItemSelectionModel::ClearAndSelect);

    auto* typeBox = new TCellBox(this);
    bxSMSType = typeBox;
    bxSMSType->setObjectName(QStringLiteral("bxSMSType"));
    QStringList types;
    for (std::string_view t : SMSTypeNames)
        types << Q(t);
    FillBox(bxSMSType, types);
    typeBox->CloseUp = [this] { bxSMSTypeCloseUp(); };
    typeBox->KeyDown = [this](int Key) { bxSMSTypeKeyDown(Key); };

    auto* partBox = new TCellBox(this);
    bxPartNum = partBox;
    bxPartNum->setObjectName(QStringLiteral("bxPartNum"));
    QStringList parts;
    for (int p = 1; p <= 8; ++p)
        parts << QString::number(p);
    FillBox(bxPartNum, parts);
    partBox->CloseUp = [this] { bxPartNumCloseUp(); };
    partBox->KeyDown = [this](int Key) { bxSMSTypeKeyDown(Key); };
    bxSMSType->hide();
    bxPartNum->hide();

    // Button at the top right, the grid below it; the window is the grid's width + 10.
    const int windowWidth = GridWidth + 2 * Margin;
    const QSize button = btnSaveExit->sizeHint();
    btnSaveExit->setGeometry(windowWidth - Margin - button.width(), Margin, button.width(), button.height());
    const int gridTop = Margin + button.height() + Margin;
    const int gridHeight = rowCount * RowHeight + 2 * grdSMS->frameWidth();
    grdSMS->setGeometry(Margin, gridTop, GridWidth, gridHeight);
    setFixedSize(windowWidth, gridTop + gridHeight + Margin);
    setTabOrder(grdSMS, btnSaveExit);

    SetDefaults();
}

QString TFrmSMS::Cell(int Row, int Col) const
{
    const QTableWidgetItem* it = grdSMS->item(Row, Col);
    return it ? it->text() : QString();
}

void TFrmSMS::SetCell(int Row, int Col, const QString& Text)
{
    if (QTableWidgetItem* it = grdSMS->item(Row, Col))
        it->setText(Text);
}

void TFrmSMS::SetDefaults()
{
    SMS_SetDefaults();
}

void TFrmSMS::RefreshControls()
{
    const TSmsRows rows = SMS_RefreshRows();
    for (int r = 1; r < rowCount; ++r) {
        const TSmsRow& row = rows[static_cast<size_t>(r - 1)];
        SetCell(r, colNum, QString::number(r));
        SetCell(r, colType, QString::fromStdString(row.Type));
        SetCell(r, colPart, QString::fromStdString(row.Partition));
        SetCell(r, colPhone, QString::fromStdString(row.Phone));
    }
    KeepCurrentCellSelectable();
}

// A current cell in a row that is off, other than its type cell, takes no key: the arrows and
// Home would have to select a cell of that row, and every cell of the other rows in its column is
// refused as well. The type cell can always be selected, and from it the arrows reach the others.
void TFrmSMS::KeepCurrentCellSelectable()
{
    const int row = grdSMS->currentRow();
    if (row < 1 || grdSMS->currentColumn() == colType || SMS_RowType(Cell(row, colType).toStdString()) != 0)
        return;
    grdSMS->setCurrentCell(row, colType, QItemSelectionModel::ClearAndSelect);
}

void TFrmSMS::showEvent(QShowEvent* Event)
{
    KeepCurrentCellSelectable();
    QDialog::showEvent(Event);
}

TSmsRows TFrmSMS::Rows() const
{
    TSmsRows rows;
    for (int r = 1; r < rowCount; ++r)
        rows[static_cast<size_t>(r - 1)] = {Cell(r, colType).toStdString(), Cell(r, colPart).toStdString(),
                                            Cell(r, colPhone).toStdString()};
    return rows;
}

void TFrmSMS::UpdateTX_Buffer()
{
    SMS_UpdateTX_Buffer(Rows());
}

bool TFrmSMS::CheckGridOK()
{
    bool ok = true;
    for (int r = 1; r < rowCount; ++r) {
        const QString text = Cell(r, colPart);
        // The row's type is not looked at, so a row that is switched off needs a partition number
        // as well.
        if (text.isEmpty()) {
            ok = false;
            continue;
        }
        int32_t n = 0;
        // Unreadable text ends the check at once with its own message, while empty or out-of-range
        // numbers are gathered into one warning after the loop: 64 passes, 65 does not.
        if (!ParseInt32(text, n)) {
            // The number cannot even be read: say which text, store nothing.
            ShowMessage(QStringLiteral("'%1' не является допустимым целым числом").arg(text),
                        QApplication::applicationName(), QMessageBox::Critical);
            return false;
        }
        // The message names the range 0-64, so a pasted negative number fails as well.
        if (n < 0 || n > MaxPartition)
            ok = false;
    }
    if (!ok)
        ShowMessage(QStringLiteral("Номера разделов должны быть в пределах\n0-64\nИсправьте ошибки."),
                    QStringLiteral("SMS"), QMessageBox::Warning);
    return ok;
}

void TFrmSMS::btnSaveExitClick()
{
    // A failed check leaves the window open and the block untouched, so the user can correct the
    // cells.
    if (!CheckGridOK())
        return;
    UpdateTX_Buffer();
    accept();
}

int TFrmSMS::ShowModal()
{
    return exec();
}

void TFrmSMS::SMS_SelectCell(int Row, int Col)
{
    // Takes the focus from a box that was laid over the grid, so that cursor keys work in the grid
    // again.
    grdSMS->setFocus();
    grdSMS->setCurrentCell(Row, Col, QItemSelectionModel::ClearAndSelect);
}

void TFrmSMS::OpenBox(QComboBox* Box, int Col, int Row, int Item)
{
    QRect r = grdSMS->visualRect(grdSMS->model()->index(Row, Col));
    // visualRect counts from the grid's viewport, but the boxes are children of the dialog, so the
    // rectangle is moved into the dialog's coordinates.
    r.translate(grdSMS->viewport()->mapTo(this, QPoint(0, 0)));
    Box->setGeometry(r.left() + 1, r.top() + 1, r.width() + 1, r.height() + 1);
    {
        const QSignalBlocker blocker(Box);
        Box->setCurrentIndex(Item < Box->count() ? Item : -1);
    }
    // The box must be visible before it can take the focus, and it must have the focus for its
    // leaving to run CloseUp.
    Box->show();
    Box->raise();
    Box->setFocus();
    Box->showPopup();
}

bool TFrmSMS::grdSMSSelectCell(int Col, int Row)
{
    // Keeps the grid beneath the boxes, which are its siblings in the dialog.
    grdSMS->lower();
    if (Row == 0)
        return true;
    const int type = SMS_RowType(Cell(Row, colType).toStdString());
    if (Col == colType) {
        OpenBox(bxSMSType, Col, Row, type);
        return true;
    }
    // In a row that is switched off only the type cell can be entered; partition and phone open up
    // once a type is chosen.
    if (type == 0)
        return false;
    if (Col == colPart && CurrentDevice.as<TPPKP>())
        OpenBox(bxPartNum, Col, Row, ItemPosition(bxPartNum, Cell(Row, colPart)));
    return true;
}

bool TFrmSMS::grdSMSDrawCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // Header row and number column are drawn like buttons, the partition column like an ordinary
    // cell but centred. Returning false leaves the others to the delegate's standard painting.
    const bool fixed = Index.row() == 0 || Index.column() == colNum;
    if (!fixed && Index.column() != colPart)
        return false;
    const bool selected = !fixed && (Option.state & QStyle::State_Selected);
    const QPalette& pal = Option.palette;
    Painter->save();
    Painter->fillRect(Option.rect, pal.brush(fixed ? QPalette::Button : selected ? QPalette::Highlight : QPalette::Base));
    Painter->setPen(pal.color(fixed ? QPalette::ButtonText : selected ? QPalette::HighlightedText : QPalette::Text));
    Painter->setFont(Option.font);
    Painter->drawText(Option.rect, Qt::AlignCenter, Index.data(Qt::DisplayRole).toString());
    Painter->restore();
    return true;
}

bool TFrmSMS::grdSMSKeyPress(QChar Key, const QString& CellText) const
{
    const char16_t k = Key.unicode();
    // Enter, Escape and Backspace pass in every column, even when the phone cell is full.
    if (k == 13 || k == 27 || k == 8)
        return true;
    const bool digit = k >= '0' && k <= '9';
    switch (grdSMS->currentColumn()) {
    case colPart:
        return digit;
    case colPhone:
        if (!digit && k != '(' && k != ')' && k != '+' && k != '-')
            return false;
        // CellText is the text before the key: at 21 characters one more is taken, at 22 none, so
        // typing ends at 22.
        return CellText.size() <= MaxPhoneCell;
    default:
        return true;
    }
}

void TFrmSMS::bxSMSTypeCloseUp()
{
    // Hiding the box moves the focus, which would run this again halfway.
    if (FInCloseUp)
        return;
    FInCloseUp = true;
    const int row = grdSMS->currentRow();
    if (row >= 1) {
        const int chosen = bxSMSType->currentIndex();
        const bool wasOff = SMS_RowType(Cell(row, colType).toStdString()) == 0;
        if (chosen == 0)
            SetCell(row, colPhone, QString());
        else if (chosen > 0 && wasOff)
            SetCell(row, colPhone, Q(SamplePhone));
        SetCell(row, colType, bxSMSType->currentText());
    }
    bxSMSType->hide();
    if (row >= 1) {
        SMS_SelectCell(row, colPark);
        KeepCurrentCellSelectable();
    }
    FInCloseUp = false;
}

void TFrmSMS::bxPartNumCloseUp()
{
    // The flag is shared with the type box: hiding this box or moving the focus must not start
    // either handler a second time.
    if (FInCloseUp)
        return;
    FInCloseUp = true;
    const int row = grdSMS->currentRow();
    // Item 0 stands for partition 1. With nothing selected the index is -1 and the cell gets "0",
    // which CheckGridOK accepts.
    if (row >= 1)
        SetCell(row, colPart, QString::number(bxPartNum->currentIndex() + 1));
    bxPartNum->hide();
    if (row >= 1)
        SMS_SelectCell(row, colPark);
    FInCloseUp = false;
}

void TFrmSMS::bxSMSTypeKeyDown(int Key)
{
    // Moving the focus makes the box's focusOutEvent run CloseUp, so Escape also stores the item
    // the box shows at that moment.
    if (Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter)
        grdSMS->setFocus();
}

// No title-bar buttons: only "Сохранить" closes the window.
void TFrmSMS::keyPressEvent(QKeyEvent* Event)
{
    // QDialog would reject the dialog on Escape, closing it without the partition check.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFrmSMS::closeEvent(QCloseEvent* Event)
{
    // Spontaneous events come from the window system, such as Alt+F4, and are refused; a close
    // called by the program goes through.
    if (Event->spontaneous())
        Event->ignore();
    else
        QDialog::closeEvent(Event);
}
