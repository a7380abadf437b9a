// The destination grid of the transmission page: list cells chosen in boxes placed over
// them, the phone/host cell typed through a key filter, rows moved by dragging their number.
#include "UnitMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <vector>

#include "GridCells.h"
#include "SetupUnit.h"
#include "SmsWindow.h"

namespace {

constexpr int colNum = 0, colPark = 1, colTries = 2, colSIM = 3, colProt = 4, colPhone = 5;
constexpr int MaxCellTyped = 30;    // a cell holding more takes no further character
constexpr int MaxColumnTyped = 135; // nor does the column once its cells hold more

QString Q(std::string_view S)
{
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

// The box's items as lines, for IndexOfLine.
QString ItemLines(const QComboBox* Box)
{
    QString text;
    for (int i = 0; i < Box->count(); ++i)
        text += Box->itemText(i) + QStringLiteral("\r\n");
    return text;
}

int ItemPos(const QComboBox* Box, const QString& S)
{
    return IndexOfLine(S, ItemLines(Box));
}

// Tab and Shift+Tab move the focus; they are no characters of a cell.
bool IsTabKey(const QKeyEvent* Key)
{
    return Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab;
}

// A row is on when its attempts cell holds one character ("1".."5").
bool RowIsOn(const QTableWidget* Grid, int Row)
{
    return Cell(Grid, Row, colTries).size() == 1;
}

// The grid's current cell changes only where the editor allows it; fixed cells never
// become current. Forced lets the editor itself place the selection.
class TGridSelection : public QItemSelectionModel {
public:
    TGridSelection(QAbstractItemModel* Model, QObject* Parent, std::function<bool(int, int)> CanSelect)
        : QItemSelectionModel(Model, Parent), FCanSelect(std::move(CanSelect))
    {
    }

    using QItemSelectionModel::select;

    void setCurrentIndex(const QModelIndex& Index, QItemSelectionModel::SelectionFlags Command) override
    {
        if (!Forced && Index.isValid() && Index != currentIndex()) {
            if (Index.row() == 0 || Index.column() == colNum)
                return;
            bool can = false;
            RunGuarded([&] { can = FCanSelect(Index.column(), Index.row()); });
            if (!can)
                return;
        }
        QItemSelectionModel::setCurrentIndex(Index, Command);
    }

    void select(const QItemSelection& Selection, QItemSelectionModel::SelectionFlags Command) override
    {
        // A selection other than the current cell is one the current cell refused.
        if (!Forced)
            for (const QModelIndex& i : Selection.indexes())
                if (i != currentIndex())
                    return;
        QItemSelectionModel::select(Selection, Command);
    }

    bool Forced = false;

private:
    std::function<bool(int, int)> FCanSelect;
};

// Drawing of the fixed cells, and the key filter on the cell editor of the phone/host column.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TForm1* Form, QTableWidget* Grid) : QStyledItemDelegate(Grid), FForm(Form) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        if (!FForm->grdG1DrawCell(Painter, Option, Index))
            QStyledItemDelegate::paint(Painter, Option, Index);
    }

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override
    {
        // Only the phone/host cells are typed; the others have their boxes.
        if (Index.row() == 0 || Index.column() != colPhone)
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        FEditor = editor;
        return editor;
    }

    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override
    {
        if (FEditor == Editor)
            FEditor = nullptr;
        QStyledItemDelegate::destroyEditor(Editor, Index);
    }

    // The text of the cell being typed goes into the grid and its editor closes.
    void CommitOpenEditor()
    {
        if (QWidget* editor = FEditor) {
            FEditor = nullptr;
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    bool eventFilter(QObject* Editor, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(Event);
            const auto* edit = qobject_cast<QLineEdit*>(Editor);
            // Tab and Shift+Tab leave the grid as from its other cells, the text taken.
            if (edit && IsTabKey(key)) {
                CommitOpenEditor();
                QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(FForm->grdG1, &tab);
                return true;
            }
            if (edit && !key->text().isEmpty() && key->key() != Qt::Key_Delete &&
                !FForm->grdG1KeyPress(key->text().at(0), edit->text()))
                return true;
        }
        return QStyledItemDelegate::eventFilter(Editor, Event);
    }

private:
    TForm1* FForm;
    mutable QPointer<QWidget> FEditor; // the cell editor open now
};

// Keys typed on the grid before its editor opens, the keys of the boxes, and the
// dragging of a row by its number.
class TGridEvents : public QObject {
public:
    // The controls are held here: events still come while the window is being destroyed.
    TGridEvents(TForm1* Form)
        : QObject(Form), FForm(Form), FGrid(Form->grdG1), FViewport(Form->grdG1->viewport()),
          FTryCnt(Form->bxGrTryCnt), FSIM(Form->bxGrSIM), FType(Form->bxGrType)
    {
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        QTableWidget* grid = FGrid;
        // While a cell is typed its editor has the keys; the grid gets those that open it.
        if (Watched == grid && Event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(Event);
            const int row = grid->currentRow(), col = grid->currentColumn();
            if (!key->text().isEmpty() && key->key() != Qt::Key_Delete && !IsTabKey(key) && row >= 0 && col >= 0 &&
                !FForm->grdG1KeyPress(key->text().at(0), Cell(grid, row, col)))
                return true;
        }
        if (Watched == FViewport)
            return DragFilter(grid, Event);
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            bool handled = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
            if (Watched == FTryCnt)
                RunGuarded([&] { FForm->bxGrTryCntKeyDown(key); });
            else if (Watched == FSIM)
                RunGuarded([&] { FForm->bxGrSIMKeyDown(key); });
            else if (Watched == FType)
                RunGuarded([&] { FForm->bxGrTypeKeyDown(key); });
            else
                handled = false;
            return handled;
        }
        return false;
    }

private:
    bool DragFilter(QTableWidget* Grid, QEvent* Event)
    {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* m = static_cast<QMouseEvent*>(Event);
            const QModelIndex at = Grid->indexAt(m->position().toPoint());
            if (m->button() != Qt::LeftButton || !at.isValid() || at.column() != colNum || at.row() < 1)
                return false;
            FDragFrom = at.row();
            Grid->viewport()->setCursor(Qt::SizeVerCursor);
            return true;
        }
        case QEvent::MouseMove:
            return FDragFrom > 0;
        case QEvent::MouseButtonRelease: {
            if (QPointer<TListBox> box = FForm->TakeGridPopupPending(); box && box->isVisible())
                box->showPopup();
            if (FDragFrom <= 0)
                return false;
            const int from = FDragFrom;
            FDragFrom = 0;
            Grid->viewport()->unsetCursor();
            const auto* m = static_cast<QMouseEvent*>(Event);
            const int to = Grid->rowAt(m->position().toPoint().y());
            if (to >= 1 && to != from)
                RunGuarded([&] { FForm->grdG1MoveRow(from, to); });
            return true;
        }
        default:
            return false;
        }
    }

    TForm1* FForm;
    QTableWidget* FGrid;
    QObject* FViewport;
    QObject* FTryCnt;
    QObject* FSIM;
    QObject* FType;
    int FDragFrom = 0;
};

} // namespace

void TForm1::GSM_GridSetup()
{
    grdG1->setSelectionMode(QAbstractItemView::SingleSelection);
    grdG1->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdG1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    grdG1->setTabKeyNavigation(false);
    QItemSelectionModel* old = grdG1->selectionModel();
    grdG1->setSelectionModel(
        new TGridSelection(grdG1->model(), grdG1, [this](int Col, int Row) { return grdG1SelectCell(Col, Row); }));
    delete old;
    grdG1->setItemDelegate(new TGridDelegate(this, grdG1));

    auto* events = new TGridEvents(this);
    grdG1->installEventFilter(events);
    grdG1->viewport()->installEventFilter(events);

    auto guard = [](auto Fn) { return [Fn] { RunGuarded(Fn); }; };
    // The choice is taken when the list closes and again when the box is left.
    auto bind = [this, guard, events](TListBox* Box, auto Fn) {
        Box->installEventFilter(events);
        connect(Box, &TListBox::closeUp, this, guard(Fn));
        // The focus going into the box's own list is no leaving.
        connect(Box, &TListBox::exited, this, [Box, Fn] {
            if (!Box->view()->isVisible())
                RunGuarded(Fn);
        });
        // Nor is a box left open under a message box: once that has gone, a choice in it would
        // be taken for whichever cell the user has gone on to.
        connect(Box, &TListBox::windowLeft, this, [Box, Fn] {
            if (Box->isVisible() && !Box->view()->isVisible())
                RunGuarded(Fn);
        });
    };
    bind(bxGrTryCnt, [this] { bxGrTryCntCloseUp(); });
    bind(bxGrSIM, [this] { bxGrSIMCloseUp(); });
    bind(bxGrType, [this] { bxGrTypeCloseUp(); });

    BindClick(chkSMS_On, [this] { chkSMS_OnClick(); });
    BindClick(chkUseGPRScfg, [this] { chkUseGPRScfgClick(); });
    connect(btnSMS_Show, &QPushButton::clicked, this, guard([this] { btnSMS_ShowClick(); }));
    connect(btnGPRS, &QPushButton::clicked, this, guard([this] { btnGPRSClick(); }));
}

int TForm1::GridBoxRow(const TListBox* Box) const
{
    const auto it = FGridBoxRows.find(Box);
    return it == FGridBoxRows.end() ? 0 : it->second;
}

void TForm1::OpenGridBox(TListBox* Box, int Col, int Row)
{
    // One box at a time: another one still shown lost the focus unseen, and its choice goes.
    for (TListBox* other : {bxGrTryCnt, bxGrSIM, bxGrType})
        if (other != Box && other->isVisible()) {
            const QSignalBlocker blocker(other);
            other->hide();
        }
    FGridBoxRows[Box] = Row;
    // The boxes live in the grid's viewport, so the cell's rectangle needs no moving.
    const QRect r = grdG1->visualRect(grdG1->model()->index(Row, Col));
    Box->setGeometry(r.left() + 1, r.top() + 1, r.width() + 1, r.height() + 1);
    const int pos = ItemPos(Box, Cell(grdG1, Row, Col));
    {
        const QSignalBlocker blocker(Box);
        Box->setCurrentIndex(pos < Box->count() ? pos : -1);
    }
    Box->show();
    Box->raise();
    Box->setFocus(Qt::OtherFocusReason);
    // A list dropped under a held button would take its release as a choice: it drops
    // when the button comes up.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        FGridPopupPending = Box;
    else
        Box->showPopup();
}

bool TForm1::grdG1SelectCell(int Col, int Row)
{
    grdG1->lower();
    if (Row == 0)
        return true;
    if (Col == colTries) {
        OpenGridBox(bxGrTryCnt, Col, Row);
        return true;
    }
    if (!RowIsOn(grdG1, Row))
        return false;
    if (Col == colSIM)
        OpenGridBox(bxGrSIM, Col, Row);
    else if (Col == colProt)
        OpenGridBox(bxGrType, Col, Row);
    return true;
}

// Each choice is taken into the row its box was opened over, whichever cell is current now.
void TForm1::bxGrTryCntCloseUp()
{
    const int row = GridBoxRow(bxGrTryCnt);
    if (row < 1)
        return;
    const bool wasOff = Cell(grdG1, row, colTries) == Q(TryCountNames[0]);
    if (bxGrTryCnt->currentIndex() == 0) {
        SetCell(grdG1, row, colSIM, QString());
        SetCell(grdG1, row, colProt, QString());
        SetCell(grdG1, row, colPhone, QString());
    } else if (wasOff) {
        SetCell(grdG1, row, colSIM, Q(SIMNames[0]));
        SetCell(grdG1, row, colProt, Q(ProtocolNames[protVoice]));
        SetCell(grdG1, row, colPhone, Q(SamplePhone));
    }
    SetCell(grdG1, row, colTries, bxGrTryCnt->currentText());
    bxGrTryCnt->hide();
    GSM_SelectCell(grdG1, row, colPark);
}

void TForm1::bxGrSIMCloseUp()
{
    const int row = GridBoxRow(bxGrSIM);
    if (row < 1)
        return;
    SetCell(grdG1, row, colSIM, bxGrSIM->currentText());
    bxGrSIM->hide();
    GSM_SelectCell(grdG1, row, colPark);
}

void TForm1::bxGrTypeCloseUp()
{
    const int row = GridBoxRow(bxGrType);
    if (row < 1)
        return;
    const int was = ItemPos(bxGrType, Cell(grdG1, row, colProt));
    const int now = bxGrType->currentIndex();
    const auto phone = [](int P) { return P == protVoice || P == protCSD; };
    const auto ip = [](int P) { return P == protVantlink || P == protSIAIP; };
    if (phone(was) && ip(now))
        SetCell(grdG1, row, colPhone, Q(SampleHostPort));
    else if (!phone(was) && phone(now))
        SetCell(grdG1, row, colPhone, Q(SamplePhone));
    SetCell(grdG1, row, colProt, bxGrType->currentText());
    bxGrType->hide();
    GSM_SelectCell(grdG1, row, colPark);
}

// Esc and Enter end the choice: the box, once left, takes the item it shows.
void TForm1::bxGrTryCntKeyDown(int Key)
{
    if (Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter)
        grdG1->setFocus(Qt::OtherFocusReason);
}

void TForm1::bxGrSIMKeyDown(int Key)
{
    bxGrTryCntKeyDown(Key);
}

void TForm1::bxGrTypeKeyDown(int Key)
{
    bxGrTryCntKeyDown(Key);
}

bool TForm1::grdG1KeyPress(QChar Key, const QString& CellText) const
{
    const char16_t k = Key.unicode();
    if (k == 13 || k == 27 || k == 8)
        return true;
    if (grdG1->currentColumn() != colPhone)
        return true;
    const bool allowed = (k >= u'0' && k <= u'9') || (k >= u'a' && k <= u'z') || k == u'(' || k == u')' ||
                         k == u'+' || k == u'-' || k == u'.' || k == u':';
    if (!allowed)
        return false;
    if (CellText.size() > MaxCellTyped)
        return false;
    qsizetype total = 0;
    const int current = grdG1->currentRow();
    for (int r = 1; r <= gsmRecordCount; ++r)
        total += r == current ? CellText.size() : Cell(grdG1, r, colPhone).size();
    return total <= MaxColumnTyped;
}

bool TForm1::grdG1DrawCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    if (Index.column() != colNum && Index.row() != 0)
        return false;
    Painter->fillRect(Option.rect, Option.palette.button());
    Painter->setPen(Option.palette.color(QPalette::ButtonText));
    Painter->drawText(Option.rect, Qt::AlignCenter, Index.data(Qt::DisplayRole).toString());
    return true;
}

void TForm1::grdG1CommitEdit()
{
    if (auto* delegate = dynamic_cast<TGridDelegate*>(grdG1->itemDelegate()))
        delegate->CommitOpenEditor();
}

void TForm1::GSM_SelectCell(QTableWidget* Grid, int Row, int Col)
{
    Grid->setFocus(Qt::OtherFocusReason);
    auto* selection = dynamic_cast<TGridSelection*>(Grid->selectionModel());
    if (selection)
        selection->Forced = true;
    Grid->setCurrentCell(Row, Col, QItemSelectionModel::ClearAndSelect);
    if (selection)
        selection->Forced = false;
}

void TForm1::grdG1MoveRow(int From, int To)
{
    if (From < 1 || From > gsmRecordCount || To < 1 || To > gsmRecordCount || From == To)
        return;
    // The whole row moves, its number included.
    const int cols = grdG1->columnCount();
    std::vector<QTableWidgetItem*> moved(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        moved[static_cast<size_t>(c)] = grdG1->takeItem(From, c);
    const int step = To > From ? 1 : -1;
    for (int r = From; r != To; r += step)
        for (int c = 0; c < cols; ++c)
            grdG1->setItem(r, c, grdG1->takeItem(r + step, c));
    for (int c = 0; c < cols; ++c)
        grdG1->setItem(To, c, moved[static_cast<size_t>(c)]);
}
