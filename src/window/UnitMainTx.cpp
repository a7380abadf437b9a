// The transmission page's controls that the model pages show and hide, and the GSM
// part of it that they refresh.
#include "UnitMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "Devices.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "GprsWindow.h"
#include "GridCells.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "MyConst.h"
#include "QTMGSM.h"
#include "SetupUnit.h"
#include "SmsWindow.h"

namespace {

template <size_t N> QStringList ToList(const std::array<std::string_view, N>& Texts)
{
    // The length is passed explicitly because a string_view need not end with a zero.
    QStringList l;
    for (std::string_view t : Texts)
        l << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    return l;
}

bool IsEightLoop(const std::shared_ptr<TDevice>& D)
{
    return D && (D->DevType == devPPKP || D->DevType == devPPKN || D->DevType == devPPKNA);
}

// An operation of a window that may be destroyed before this one: skipped once it has gone.
template <class W, class R> std::function<void()> WindowOp(W* Window, R (W::*Op)())
{
    // With no window the result is an empty function, which callers must test before calling. Once
    // a window was attached the function stays non-empty even after the window is destroyed; it
    // then does nothing. Any result of Op is discarded.
    if (!Window)
        return {};
    return [Window = QPointer<W>(Window), Op] {
        if (Window)
            (Window.data()->*Op)();
    };
}

} // namespace

void TForm1::AttachGsmWindows(TfrmGPRS* Gprs, TFrmSMS* Sms)
{
    GsmWindows.SmsRefreshControls = WindowOp(Sms, &TFrmSMS::RefreshControls);
    GsmWindows.SmsShowModal = WindowOp(Sms, &TFrmSMS::ShowModal);
    GsmWindows.SmsUpdateTX_Buffer = WindowOp(Sms, &TFrmSMS::UpdateTX_Buffer);
    GsmWindows.GprsSetDefaults = WindowOp(Gprs, &TfrmGPRS::SetDefaults);
    GsmWindows.GprsRefreshControls = WindowOp(Gprs, &TfrmGPRS::RefreshControls);
    GsmWindows.GprsShowModal = WindowOp(Gprs, &TfrmGPRS::ShowModal);
    GsmWindows.GprsUpdateTX_Buffer = WindowOp(Gprs, &TfrmGPRS::UpdateTX_Buffer);
    // The callback is stored in the window it captures, and its message boxes get that window as
    // parent instead of the main one.
    if (Sms)
        Sms->ShowMessage = [Sms](const QString& Text, const QString& Caption, QMessageBox::Icon Icon) {
            MessageBox(Sms, Text, Caption, Icon);
        };
}

void TForm1::GSM_ControlsShow(bool Show)
{
    for (QWidget* w : std::initializer_list<QWidget*>{medtDevNumber, grdG1, btnGSMFileSave, btnGSMFileLoad, lbl7,
                                                      lbl11, chkSMS_On, chkUseGPRScfg})
        w->setVisible(Show);
    // Each button needs both the page part to be shown and its own check box to be on, so showing
    // the controls again does not bring back a button whose option is off.
    btnSMS_Show->setVisible(Show && chkSMS_On->isChecked());
    btnGPRS->setVisible(Show && chkUseGPRScfg->isChecked());
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    // The same two types whose classes chkGSM_ControlEnblClick and chkGSM_CIDTXClick can write to.
    const bool own = d && (d->DevType == devCNC1 || d->DevType == devPPK5);
    chkGSM_ControlEnbl->setVisible(Show && own);
    chkGSM_CIDTX->setVisible(Show && own);
}

void TForm1::TX_ControlsShow()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    bool net = false;
    if (IsEightLoop(d)) {
        // The position is looked up by text in TxTypeNames, not taken from the row of the box.
        // Position 2 brings up the GSM controls and 3 the network number; in the PPK5 list the
        // network entry is position 2. For other devices the network controls are hidden.
        const int index = IndexOfStr(ToList(TxTypeNames), bxRTX_Type->currentText());
        GSM_ControlsShow(index == 2);
        net = index == 3;
    } else if (d && d->DevType == devPPK5) {
        net = IndexOfStr(ToList(PPK5TxTypeNames), bxRTX_Type->currentText()) == 2;
    }
    lblNetID->setVisible(net);
    udBusID->setVisible(net);
}

// Switching GSM delivery on starts from the GSM defaults.
void TForm1::GsmReset()
{
    // Defaults are set before anything is displayed. The SMS window is refreshed explicitly,
    // because GSM_Refresh does so only while SMS use is on.
    GSM_SetDefaults();
    SMS_SetDefaults();
    if (GsmWindows.SmsRefreshControls)
        GsmWindows.SmsRefreshControls();
    GSM_Refresh();
    btnSMS_Show->setVisible(false);
}

void TForm1::bxRTX_TypeCloseUp()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    // Visibility comes first: it relies on the SMS and GPRS check boxes as they stand, and
    // GsmReset may change these and then sets the buttons anew.
    TX_ControlsShow();
    if (IsEightLoop(d)) {
        const int index = IndexOfStr(ToList(TxTypeNames), bxRTX_Type->currentText());
        // A text that is not in the names list has no number to store, so prmDevTX keeps its
        // value.
        if (index < 0)
            return;
        d->SetParam(prmDevTX, static_cast<uint8_t>(index));
        if (index == 2)
            GsmReset();
    } else if (d && d->DevType == devPPK5) {
        const int index = IndexOfStr(ToList(PPK5TxTypeNames), bxRTX_Type->currentText());
        if (index >= 0)
            d->SetParam(prmDevTX, static_cast<uint8_t>(index));
    }
}

void TForm1::chkCNC_TxGSMClick()
{
    const bool on = chkCNC_TxGSM->isChecked();
    // The device flag written here is the one UpdateAllTXBuffers later consults to decide whether
    // GSM blocks are built.
    if (CurrentDevice)
        CurrentDevice->SetTxGSM(on ? 1 : 0);
    GSM_ControlsShow(on);
    if (on)
        GsmReset();
}

void TForm1::chkCNC_TxVTClick()
{
    const uint8_t v = chkCNC_TxVT->isChecked() ? 1 : 0;
    // Each class has its own setter, so the casts are tried in turn; a device of neither class is
    // left alone.
    if (const auto c = CurrentDevice.as<TCNC1>())
        c->SetTxVT(v);
    else if (const auto z = CurrentDevice.as<TZK1>())
        z->SetTxVT(v);
}

void TForm1::chkGSM_ControlEnblClick()
{
    const uint8_t v = chkGSM_ControlEnbl->isChecked() ? 1 : 0;
    if (const auto c = CurrentDevice.as<TCNC1>())
        c->SetGSM_ControlEnbl(v);
    else if (const auto p = CurrentDevice.as<TPPK5>())
        p->SetGSM_ControlEnbl(v);
}

void TForm1::chkGSM_CIDTXClick()
{
    const uint8_t v = chkGSM_CIDTX->isChecked() ? 1 : 0;
    if (const auto c = CurrentDevice.as<TCNC1>())
        c->SetGSM_CIDTX(v);
    else if (const auto p = CurrentDevice.as<TPPK5>())
        p->SetGSM_CIDTX(v);
}

namespace {

// The control that a press on W gives the focus to, found as Qt finds it; null when the focus
// stays where it is.
QWidget* ClickFocusTaker(QWidget* W)
{
    const auto takes = [](const QWidget* X) { return (X->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus; };
    for (; W; W = W->parentWidget()) {
        QWidget* target = W;
        while (target->focusProxy())
            target = target->focusProxy();
        if (W->isEnabled() && takes(W) && takes(target))
            return target;
        if (W->isWindow() || target->hasFocus())
            break;
    }
    return nullptr;
}

// The device number field's keys, and the ways of leaving it that a short entry refuses: a
// press on another control of the window or Tab is refused before the focus moves, so the
// control never sees it and the refusal is the only thing that happens.
class TDevNumberGuard : public QObject {
public:
    TDevNumberGuard(QWidget* Window, QLineEdit* Field, std::function<void()> OnEscape, std::function<void()> OnRefuse)
        : QObject(Window), FWindow(Window), FField(Field), FOnEscape(std::move(OnEscape)),
          FOnRefuse(std::move(OnRefuse))
    {
        Field->installEventFilter(this);
        // Qt gives the focus to the control pressed before the control's own filters see the
        // press; the window's native window hears of it first.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type type = Event->type();
        if (type == QEvent::KeyPress && Watched == FField)
            return FieldKey(*static_cast<QKeyEvent*>(Event));
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && Watched->isWindowType() &&
            Watched == FWindow->windowHandle() && Short()) {
            const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
            QWidget* pressed = FWindow->childAt(at);
            QWidget* taker = ClickFocusTaker(pressed ? pressed : FWindow);
            if (!taker || taker == FField)
                return false;
            // The second press of a double click: its first was refused already.
            if (type == QEvent::MouseButtonPress)
                RunGuarded(FOnRefuse);
            return true;
        }
        return false;
    }

private:
    bool Short() const
    {
        return FWindow->focusWidget() == FField && FField->isVisible() && FField->isEnabled() &&
               !FField->hasAcceptableInput();
    }

    bool FieldKey(const QKeyEvent& Key)
    {
        if (Key.key() == Qt::Key_Escape) {
            RunGuarded(FOnEscape);
            return true;
        }
        // Tab moves to the next control, Ctrl+Tab to the next page: both leave the field.
        if ((Key.key() == Qt::Key_Tab || Key.key() == Qt::Key_Backtab) && Short()) {
            RunGuarded(FOnRefuse);
            return true;
        }
        return false;
    }

    QWidget* FWindow;
    QLineEdit* FField;
    std::function<void()> FOnEscape, FOnRefuse;
};

// A click that a refusal has undone: the box shows what it showed before.
void UndoClick(QCheckBox* Box)
{
    const QSignalBlocker blocker(Box);
    Box->setChecked(!Box->isChecked());
}

QString DevNumberText()
{
    // Padded with zeros to four digits, 57 becoming "0057", so that a stored number fills the
    // field's mask.
    return QStringLiteral("%1").arg(GsmBlock.DeviceNum(), 4, 10, QLatin1Char('0'));
}

} // namespace

void TForm1::DevNumberSetup()
{
    connect(medtDevNumber, &TExitEdit::exited, this, [this] { RunGuarded([this] { medtDevNumberExit(); }); });
    new TDevNumberGuard(
        this, medtDevNumber,
        // Escape gives up the entry: the number stored is shown again.
        [this] {
            medtDevNumber->setText(DevNumberText());
            medtDevNumber->selectAll();
        },
        [this] { DevNumberComplete(); });
}

bool TForm1::DevNumberComplete()
{
    if (medtDevNumber->isHidden())
        return true;
    // The number typed is the number stored, whether or not its field has been left. One
    // only shown is not: a panel's number above 9999 shows cut to four digits.
    if (medtDevNumber->hasAcceptableInput()) {
        if (medtDevNumber->isModified())
            StoreDevNumber();
        return true;
    }
    MessageBox(this,
               QStringLiteral("Номер прибора должен состоять из четырёх цифр.\n"
                              "Клавиша Esc возвращает прежний номер"),
               QStringLiteral("Программатор"), QMessageBox::Warning);
    PageMain->setCurrentWidget(PG_TX);
    // Without a window manager nothing gives the window the activation back once the box has
    // gone: its field would take the keys but never hear of the focus leaving it.
    activateWindow();
    medtDevNumber->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TForm1::EndEditing(bool Storing)
{
    // The cell being edited is committed in either case, so that GsmGridRows sees its text. The
    // number is checked only when Storing is true; otherwise the result is true.
    grdG1CommitEdit();
    return !Storing || DevNumberComplete();
}

void TForm1::StoreDevNumber()
{
    bool ok = false;
    const int n = medtDevNumber->text().toInt(&ok);
    if (ok && n >= 0 && n <= 9999)
        GsmBlock.SetDeviceNum(static_cast<uint16_t>(n));
}

void TForm1::medtDevNumberExit()
{
    // A click or Tab never leaves a short entry (see TDevNumberGuard); a page switched or the
    // focus moved by code may. Once the focus has settled the user is taken back to it.
    if (!medtDevNumber->hasAcceptableInput()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !medtDevNumber->hasFocus() && !QApplication::activeModalWidget())
                RunGuarded([this] { DevNumberComplete(); });
        });
        return;
    }
    DevNumberComplete();
}

void TForm1::GSM_Init()
{
    // Row 0 of the grid serves as the heading, so record r sits in row r + 1. Column 1 is hidden,
    // and columns 2 to 5 hold the fields.
    grdG1->setItem(0, 0, new QTableWidgetItem(QStringLiteral("№")));
    for (int r = 1; r <= gsmRecordCount; ++r)
        SetCell(grdG1, r, 0, QString::number(r));
    const int widths[] = {40, 0, 80, 60, 100, 280};
    for (int c = 0; c < 6; ++c)
        grdG1->setColumnWidth(c, widths[c]);
    grdG1->setColumnHidden(1, true);
    const QStringList headers = {QStringLiteral("Попытки"), QStringLiteral("SIM"), QStringLiteral("Протокол"),
                                 QStringLiteral("Телефон\\Хост")};
    for (int c = 2; c <= 5; ++c)
        SetCell(grdG1, 0, c, headers[c - 2]);
    grdG1->setFixedWidth(570);
    FillComboBox(bxGrTryCnt, ToList(TryCountNames));
    FillComboBox(bxGrSIM, ToList(SIMNames));
    FillComboBox(bxGrType, ToList(ProtocolNames));
    // The block gets its defaults before GSM_Refresh copies it to the screen.
    GSM_SetDefaults();
    GSM_Refresh();
}

TGsmRows TForm1::GsmGridRows() const
{
    TGsmRows rows;
    // Reverse of the copying in GSM_Refresh: the same four columns with the same shift by one row.
    // A change to the layout has to be made in both.
    for (int r = 0; r < gsmRecordCount; ++r) {
        rows[r].Tries = Cell(grdG1, r + 1, 2).toStdString();
        rows[r].SIM = Cell(grdG1, r + 1, 3).toStdString();
        rows[r].Protocol = Cell(grdG1, r + 1, 4).toStdString();
        rows[r].PhOrHst = Cell(grdG1, r + 1, 5).toStdString();
    }
    return rows;
}

void TForm1::GSM_Refresh()
{
    medtDevNumber->setText(DevNumberText());
    const TGsmRows rows = GSM_RefreshGrid();
    for (int r = 0; r < gsmRecordCount; ++r) {
        SetCell(grdG1, r + 1, 2, QString::fromStdString(rows[r].Tries));
        SetCell(grdG1, r + 1, 3, QString::fromStdString(rows[r].SIM));
        SetCell(grdG1, r + 1, 4, QString::fromStdString(rows[r].Protocol));
        SetCell(grdG1, r + 1, 5, QString::fromStdString(rows[r].PhOrHst));
    }
    {
        // Signals are held back while the stored state is shown. If chkSMS_OnClick ran in
        // response, it would reset the SMS list and open its window.
        const QSignalBlocker blocker(chkSMS_On);
        chkSMS_On->setChecked(GsmBlock.UseSMS() != 0);
    }
    btnSMS_Show->setVisible(chkSMS_On->isChecked());
    if (chkSMS_On->isChecked() && GsmWindows.SmsRefreshControls)
        GsmWindows.SmsRefreshControls();
    {
        const QSignalBlocker blocker(chkUseGPRScfg);
        chkUseGPRScfg->setChecked(GsmBlock.UseGPRS() != 0);
    }
    btnGPRS->setVisible(chkUseGPRScfg->isChecked());
    if (chkUseGPRScfg->isChecked() && GsmWindows.GprsRefreshControls)
        GsmWindows.GprsRefreshControls();
}

bool TForm1::UpdateAllTXBuffers()
{
    // PartsLogic goes first because it unchecks the dependency boxes that PartDepsLogic then turns
    // into a mask. These settings are written even when the GSM part is later refused.
    PartsLogic();
    PartDepsLogic();
    ShlfRearmWrite();
    // Without GSM delivery there is nothing more to build, which counts as success.
    if (!CurrentDevice || !CurrentDevice->GetTxGSM())
        return true;
    // Destinations that block 2 cannot hold would be lost from the panel or the file without
    // a word: then no GSM block is built, and the caller refuses.
    const TGsmRows rows = GsmGridRows();
    // The fit is tested first, and the || keeps GSM_UpdateTX_Buffer from running on rows that
    // failed it. SMS and GPRS data follow only after the main block has been built.
    if (!GSM_RowsFit(rows) || !GSM_UpdateTX_Buffer(rows))
        return false;
    if (chkSMS_On->isChecked() && GsmWindows.SmsUpdateTX_Buffer)
        GsmWindows.SmsUpdateTX_Buffer();
    if (chkUseGPRScfg->isChecked())
        GprsUpdateTX();
    return true;
}

// ---- SMS and GPRS switches ----

// A refused device number moves neither switch nor list: each handler refuses before it acts.

void TForm1::chkSMS_OnClick()
{
    if (!DevNumberComplete()) {
        UndoClick(chkSMS_On);
        return;
    }
    const bool on = chkSMS_On->isChecked();
    btnSMS_Show->setVisible(on);
    GsmBlock.UseSMS() = on ? 1 : 0;
    if (!on)
        return;
    // A list switched on starts empty.
    SMS_SetDefaults();
    if (GsmWindows.SmsRefreshControls)
        GsmWindows.SmsRefreshControls();
    btnSMS_ShowClick();
}

void TForm1::btnSMS_ShowClick()
{
    // The window would hide the refusal: it comes first.
    if (!DevNumberComplete())
        return;
    if (GsmWindows.SmsShowModal)
        GsmWindows.SmsShowModal();
    // A list without one valid entry is not sent.
    if (!SmsListValid) {
        SetCheckedSilently(chkSMS_On, false);
        btnSMS_Show->setVisible(false);
        GsmBlock.UseSMS() = 0;
    }
}

void TForm1::chkUseGPRScfgClick()
{
    if (!DevNumberComplete()) {
        UndoClick(chkUseGPRScfg);
        return;
    }
    const bool on = chkUseGPRScfg->isChecked();
    btnGPRS->setVisible(on);
    GsmBlock.UseGPRS() = on ? 1 : 0;
    if (!on)
        return;
    if (GsmWindows.GprsSetDefaults)
        GsmWindows.GprsSetDefaults();
    else
        GprsFields().SetGprsTexts(GPRS_DefaultTexts());
    btnGPRSClick();
}

void TForm1::btnGPRSClick()
{
    if (!DevNumberComplete())
        return;
    if (GsmWindows.GprsShowModal)
        GsmWindows.GprsShowModal();
}

void TForm1::GprsUpdateTX()
{
    // The window builds the buffer from its own state if one was attached; the else branch serves
    // a form that never had one.
    if (GsmWindows.GprsUpdateTX_Buffer)
        GsmWindows.GprsUpdateTX_Buffer();
    else
        GPRS_UpdateTX_Buffer(GprsFields().GprsTexts());
}
