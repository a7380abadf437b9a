// The main window: start-up, shell, model switch and refresh.
#include "UnitMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <exception>
#include <utility>

#include "AboutUnit.h"
#include "BitOps.h"
#include "CommPort.h"
#include "ComboboxEvent.h"
#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "Devices.h"
#include "FirmwareUpload.h"
#include "LinkStatusReceiver.h"
#include "MsgBox.h"
#include "MyConst.h"
#include "SetupUnit.h"
#include "UnitData.h"
#include "UnitDevProg.h"
#include "WheelFocus.h"

// Runs the main window: start-up, closing, the switch between device models, and the showing of a
// device's settings in the controls. Picking a model goes through bxDeviceTypeListChange, which
// has SetDevice create the device and fit pages and lists to it, loads the defaults, and lets
// RefreshControls call the refresh of that model family. Lists must be filled before a refresh,
// because a refresh selects entries by position or event byte. Refreshes largely keep signals
// blocked while they set controls, so that showing a value does not store it again, and call the
// needed change handlers by hand. Closing is put off while a transfer or an upload still runs.
TForm1* Form1 = nullptr;

namespace {

// Blink state: colour, the bar's own colour, ticks left.
int32_t BlinkColor = 0;
// Taken from the status bar when a blink starts from rest, and painted again on the odd ticks.
int32_t OwnColor = 0;
// Counts down to 0 in IndTimerTimer; its parity picks the colour of the tick.
int32_t BlinkTicks = 0;

// Handler of each box bound by BindClick, kept here so that SetCheckedSilently can run it without
// a click.
QHash<QCheckBox*, std::function<void()>>& ClickHandlers()
{
    static QHash<QCheckBox*, std::function<void()>> h;
    return h;
}

// Red is in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue. ToBGR is the inverse and
// drops the alpha.
QColor FromBGR(int32_t C)
{
    return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

int32_t ToBGR(const QColor& C)
{
    return C.red() | (C.green() << 8) | (C.blue() << 16);
}

// Selects a list entry from code; a position outside the list leaves no selection.
void SetListPos(QComboBox* Box, int Pos)
{
    // Without the blocker, showing a stored value would run the box's change handler as if the
    // user had picked it.
    const QSignalBlocker blocker(Box);
    Box->setCurrentIndex(Pos >= 0 && Pos < Box->count() ? Pos : -1);
}

// The models that share the pages PageShlf and PGPeriph and are shown by RefreshPPK.
bool IsEightLoop(uint8_t Code)
{
    return Code == devPPKP || Code == devPPKN || Code == devPPKNA;
}

QStringList ToList(std::initializer_list<std::string_view> Texts)
{
    QStringList l;
    // The size is passed along because a string_view need not end with a zero byte.
    for (std::string_view t : Texts)
        l << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    return l;
}

} // namespace

// ---- Small widgets ----

void TListBox::showPopup()
{
    // Sent before the list opens, so that a handler can still refill the entries about to be
    // shown.
    emit dropDown();
    QComboBox::showPopup();
    FDropped = true;
}

void TListBox::hidePopup()
{
    // Qt calls this also when the box is hidden, open or not: only an open list closes up.
    const bool open = FDropped && view()->isVisible();
    QComboBox::hidePopup();
    // Qt makes the picked entry current only after closing the list.
    if (open)
        QMetaObject::invokeMethod(this, [this] { emit closeUp(); }, Qt::QueuedConnection);
}

// The focus going to another control of the window; not a popup opening, nor the
// window losing the activation.
static bool FocusMovedOn(const QFocusEvent* Event)
{
    return Event->reason() != Qt::PopupFocusReason && Event->reason() != Qt::ActiveWindowFocusReason;
}

// A move to another control reports exited, the loss of the window's activation reports
// windowLeft, and a popup opening reports neither.
void TListBox::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    if (FocusMovedOn(Event))
        emit exited();
    else if (Event->reason() == Qt::ActiveWindowFocusReason)
        emit windowLeft();
}

void TExitEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    if (FocusMovedOn(Event))
        emit exited();
}

void RunGuarded(const std::function<void()>& Handler)
{
    // Qt does not support exceptions passing through its signal delivery, so a handler's exception
    // has to end here, as a message. Form1 may be null, in which case the message has no parent.
    try {
        Handler();
    } catch (const std::exception& E) {
        MessageBox(Form1, QString::fromLocal8Bit(E.what()), QStringLiteral("Программатор"),
                   QMessageBox::Critical);
    } catch (...) {
        MessageBox(Form1, QStringLiteral("Неизвестная ошибка"), QStringLiteral("Программатор"),
                   QMessageBox::Critical);
    }
}

// Meant to be called once per box: a second call would replace the stored handler but add another
// connection, and one click would then run the new handler twice.
void BindClick(QCheckBox* Box, std::function<void()> Handler)
{
    ClickHandlers().insert(Box, Handler);
    QObject::connect(Box, &QCheckBox::clicked, Box, [Box] {
        const auto it = ClickHandlers().constFind(Box);
        if (it != ClickHandlers().constEnd())
            RunGuarded(it.value());
    });
    // Drops the entry with the box, or a later box at the same address would find a handler that
    // is not its own.
    QObject::connect(Box, &QObject::destroyed, [Box] { ClickHandlers().remove(Box); });
}

// Shows Value without a click. Only a change from ticked to unticked runs the bound handler, so
// that whatever depends on the box is switched off too; ticking it, or leaving it as it was, runs
// nothing. The handler is called after the blocker has gone and sees the box already unticked. It
// is not run under RunGuarded, so its exception reaches the caller.
void SetCheckedSilently(QCheckBox* Box, bool Value)
{
    const bool was = Box->isChecked();
    {
        const QSignalBlocker blocker(Box);
        Box->setChecked(Value);
    }
    if (!Value && was) {
        const auto it = ClickHandlers().constFind(Box);
        if (it != ClickHandlers().constEnd())
            it.value()();
    }
}

void StatusBlink(int32_t Color, int32_t Count)
{
    if (Form1)
        Form1->StatusBlink(Color, Count);
}

// ---- Window ----

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent)
{
    // Set first, as RunGuarded and the free StatusBlink reach the window through it during
    // start-up.
    Form1 = this;
    CreateShell();
    ConnectHandlers();
    GSM_GridSetup();
    CreateFileCommands();
    CreateUpdateCommands();
    KeepWheelWithFocus(this);
    // Must exist before FormCreate, which publishes its address in MainWindowHandle.
    FReceiver = std::make_unique<TQtLinkStatusReceiver>(
        [this](int32_t Status, int32_t Value) { LinkStatus(Status, Value); });
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A store that cannot be written is told once a run, not at every key typed into the port list.
    SettingsFailureHook = [this, told = false](const QString& SystemText) mutable {
        if (std::exchange(told, true))
            return;
        MessageBox(this, QStringLiteral("Настройки программы не сохраняются:\n") + SystemText,
                   QStringLiteral("Программатор"), QMessageBox::Warning);
    };
    RunGuarded([this] { FormCreate(); });

    // Client area 752 x 521 (menu excluded), larger only where the fonts need it.
    centralWidget()->setMinimumSize(752, 521 - StatusBar->sizeHint().height());
    // With a status bar 21 high the central widget asks for at least 752 x 500. The window is
    // fitted to that first and then frozen at the size reached; centring it needs the final size.
    adjustSize();
    setFixedSize(size());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    // The children die after this body: none of their signals may reach the handlers then.
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // Cleared only while it still points to this window's receiver, which is destroyed with the
    // window.
    if (MainWindowHandle.load() == FReceiver.get())
        MainWindowHandle = nullptr;
    // The hook captures this window, so it must not outlive it. If a newer window has taken over
    // Form1, the hook is that window's and stays.
    if (Form1 == this) {
        Form1 = nullptr;
        SettingsFailureHook = nullptr;
    }
}

void TForm1::FormCreate()
{
    // ShowAbout's box takes its title from the application name, since the display name is left
    // empty.
    QApplication::setApplicationName(QStringLiteral("Квиллмар"));
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(QStringLiteral("Квиллмар"));
    CurrentFileName.clear();
    MainWindowHandle = FReceiver.get();

    {
        // Blocked, for the change handler would write the setting just read back to the store; the
        // port is passed to the data module below instead.
        const QSignalBlocker blocker(PortNameBox);
        PortNameBox->setEditText(ReadSetting(QStringLiteral("comportname"), QStringLiteral("COM1")));
    }
    if (DataModule1)
        DataModule1->ApplyPortName(PortNameBox->currentText());

    {
        const QSignalBlocker blocker(bxDeviceTypeList);
        bxDeviceTypeList->clear();
        // Row 0 is left out, so entry 0 is row 1, and an entry's index plus 1 is the device code.
        for (size_t row = 1; row < DeviceList.size(); ++row) {
            const std::string text = std::string(DeviceList[row].Name) + std::string(DeviceList[row].Description);
            bxDeviceTypeList->addItem(QString::fromStdString(text));
        }
        bool ok = false;
        int i = ReadSetting(QStringLiteral("devicetype"), QStringLiteral("0")).toInt(&ok);
        // A stored text that is no number, or a number outside 0..5, selects entry 1; a missing
        // setting gives "0" and so entry 0.
        if (!ok || i < 0 || i > 5)
            i = 1;
        bxDeviceTypeList->setCurrentIndex(i);
    }
    // Called by hand, since the blocked signals did not announce the selection: this creates the
    // first device and fills the pages.
    bxDeviceTypeListChange();
    GSM_Init();
}

void TForm1::FormClose()
{
    if (DataModule1)
        DataModule1->cmprtdrvr1->Disconnect();
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    // An upload waiting for the panel's answer ends at once; the window closes once its
    // handler has returned.
    if (UpdateRunning()) {
        FirmwareUpload->Abort();
        CloseWhenIdle();
        Event->ignore();
        return;
    }
    // The worker uses the port and the image until it has gone: close once it has.
    if (TransferRunning()) {
        CloseWhenIdle();
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

// Asks every 50 ms whether the work has ended, then calls close(), which goes through closeEvent
// again. A timer is used rather than a wait, because the running handler needs the event loop to
// return. Further requests to close while one is pending change nothing.
void TForm1::CloseWhenIdle()
{
    if (FCloseWhenIdle)
        return;
    FCloseWhenIdle = true;
    FCloseTimer = new QTimer(this);
    FCloseTimer->setInterval(50);
    connect(FCloseTimer, &QTimer::timeout, this, [this] {
        if (TransferRunning() || UpdateRunning())
            return;
        FCloseTimer->stop();
        // Reset before close(), so that closeEvent can start a new wait if it has to put the
        // closing off again.
        FCloseWhenIdle = false;
        close();
    });
    FCloseTimer->start();
}

void TForm1::ButtonReadClick()
{
    // A short device number is refused before the read starts, never over it.
    if (!DevNumberComplete())
        return;
    SendData(0);
}

void TForm1::ButtonWriteClick()
{
    // The field being edited is dealt with first; nothing is sent when EndEditing returns false.
    if (!EndEditing(true))
        return;
    // The blocks are built once, by SendData; destinations that do not fit are refused there,
    // and they never come with none enabled.
    if (CurrentDevice && CurrentDevice->GetTxGSM()) {
        // The question comes up only for a device with GetTxGSM set and no direction enabled. Any
        // answer but Yes, closing the box included, cancels the write.
        const bool enabled = GSM_DirectionsEnabled(GsmGridRows());
        if (!enabled &&
            MessageBox(this, QStringLiteral("Ни одно направление не включено,\nсохранять настройки?"),
                       QStringLiteral("Программатор"), QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    SendData(1);
}

void TForm1::BtnCloseClick()
{
    // When idle, FormClose runs here and again from closeEvent, so what it does has to bear
    // repeating.
    if (!TransferRunning())
        FormClose();
    close();
}

void TForm1::MenuCloseClick()
{
    BtnCloseClick();
}

void TForm1::MenuHelpAboutClick()
{
    ShowAbout();
}

void TForm1::PortNameBoxChange()
{
    const QString text = PortNameBox->currentText();
    if (DataModule1)
        DataModule1->ApplyPortName(text);
    WriteSetting(QStringLiteral("comportname"), text);
}

void TForm1::PortNameBoxDropDown()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.portName();
    // Saved before the list is cleared, as clearing an editable box empties its text too. The
    // blocker below keeps that passing empty text from being applied and stored as the port name.
    const QString text = PortNameBox->currentText();
    const QSignalBlocker blocker(PortNameBox);
    PortNameBox->clear();
    PortNameBox->addItems(ports);
    PortNameBox->setCurrentIndex(-1);
    PortNameBox->setEditText(text);
}

void TForm1::bxDeviceTypeListChange()
{
    const int index = bxDeviceTypeList->currentIndex();
    if (index < 0)
        return;
    // Entry 0 stands for device code 1, entry 5 for code 6. The defaults go into the new device
    // before RefreshControls shows it.
    SetDevice(static_cast<uint8_t>(index + 1));
    if (CurrentDevice)
        CurrentDevice->SetDefaults();
    RefreshControls();
    WriteSetting(QStringLiteral("devicetype"), QString::number(index));
}

// Paints the bar at once and lets IndTimer do the rest. A Count of 0 or less does not start the
// timer, so from rest the bar simply keeps Color.
void TForm1::StatusBlink(int32_t Color, int32_t Count)
{
    BlinkColor = Color;
    // A blink already running keeps the own colour it took: the bar must end in it.
    if (!IndTimer->isActive())
        OwnColor = StatusColor();
    QPalette p = StatusBar->palette();
    p.setColor(QPalette::Window, FromBGR(Color));
    StatusBar->setPalette(p);
    BlinkTicks = Count;
    if (BlinkTicks > 0)
        IndTimer->start();
}

// Even ticks paint the blink colour, odd ones the bar's own. A Count of 4 runs 4 blink, 3 own, 2
// blink, 1 own and then stops, so the last tick, number 1, leaves the bar in its own colour.
void TForm1::IndTimerTimer()
{
    QPalette p = StatusBar->palette();
    p.setColor(QPalette::Window, FromBGR((BlinkTicks % 2) ? OwnColor : BlinkColor));
    StatusBar->setPalette(p);
    --BlinkTicks;
    if (BlinkTicks <= 0)
        IndTimer->stop();
}

QString TForm1::StatusText() const
{
    return StatusLabel->text();
}

// The colour shown at this moment, which during a blink may be the blink colour; that is why
// StatusBlink asks for it only while the timer rests.
int32_t TForm1::StatusColor() const
{
    return ToBGR(StatusBar->palette().color(QPalette::Window));
}

// ---- Model switch ----

void TForm1::SetShowPage(QWidget* Page, bool Show)
{
    // A hidden tab stays in the tab widget with its index and controls, so a page can be shown
    // again for another model.
    PageMain->setTabVisible(PageMain->indexOf(Page), Show);
}

// Makes Code the current model and fits pages and lists to it, but puts no settings into the
// controls: the caller follows with RefreshControls. An unknown code is reported before anything
// has changed, so the former device stays.
void TForm1::SetDevice(uint8_t Code)
{
    std::shared_ptr<TDevice> device = (Code >= 1 && Code <= 6) ? CreateDevice(Code) : nullptr;
    if (!device) {
        MessageBox(this, QStringLiteral("Ошибка. Прибор в списке не найден:newDevice)\nОбратитесь к разработчику"),
                   QStringLiteral("Внутренняя ошибка 2"), QMessageBox::Critical);
        return;
    }
    // The pages show the configuration being replaced: a read or an opened file is already in
    // the image, a picked model gets its defaults next. The control being edited gives up the
    // focus without storing its value.
    if (QWidget* edited = focusWidget(); edited && PageMain->isAncestorOf(edited)) {
        const QSignalBlocker blocker(edited);
        edited->clearFocus();
    }
    CurrentDevice = device;

    // Each family gets its own boxes filled. The lists come first because SetListPos and
    // SetCIDByte can select only entries that are there. FillItems(true), used for devZK1, also
    // offers the events flagged 1.
    switch (Code) {
    case devPPKP:
    case devPPKN:
    case devPPKNA:
        for (int n = 1; n <= 8; ++n) {
            FillShlfTypes(FShlfType[n], Code == devPPKNA ? 2 : 0);
            cbbEvZT4Ev[n]->FillItems(false);
        }
        break;
    case devPPK5:
        for (int n = 1; n <= 5; ++n) {
            FillShlfTypes(bxFShlfType[n], 0);
            cbbEvZT3Ev[n]->FillItems(false);
        }
        break;
    case devZK1:
        for (int n = 1; n <= 2; ++n) {
            FillShlfTypes(cbbZK1Tactic[n], 3);
            cbbEvZK1_[n]->FillItems(true);
        }
        break;
    default:
        break;
    }

    const bool eight = IsEightLoop(Code);
    SetShowPage(PageShlf, eight);
    SetShowPage(PGPeriph, eight);
    SetShowPage(PGZT3, Code == devPPK5);
    SetShowPage(PG_ZK1, Code == devZK1);
    SetShowPage(PG_TX, true);
    SetShowPage(PGCNC, Code == devCNC1);
    SetShowPage(PGUpdate, true);
    // Chosen after the visibility is settled, so that the page brought to the front is one this
    // model shows.
    PageMain->setCurrentWidget(eight ? PageShlf : Code == devCNC1 ? PGCNC : Code == devPPK5 ? PGZT3 : PG_ZK1);

    // Models without this list get the check boxes chkCNC_TxVT and chkCNC_TxGSM instead; devPPK5
    // has the list and chkCNC_TxGSM.
    const bool txList = eight || Code == devPPK5;
    bxRTX_Type->setVisible(txList);
    lbl1->setVisible(txList);
    // The refreshes select by position, not by name. For devPPK5 position 2 holds TxTypeNames[3],
    // while for the eight-loop models it holds TxTypeNames[2].
    if (Code == devPPKP)
        FillComboBox(bxRTX_Type, ToList({TxTypeNames[0], TxTypeNames[1], TxTypeNames[2]}));
    else if (Code == devPPKN || Code == devPPKNA)
        FillComboBox(bxRTX_Type, ToList({TxTypeNames[0], TxTypeNames[1], TxTypeNames[2], TxTypeNames[3]}));
    else if (Code == devPPK5)
        FillComboBox(bxRTX_Type, ToList({TxTypeNames[0], TxTypeNames[1], TxTypeNames[3]}));

    const bool vt = Code == devCNC1 || Code == devZK1;
    chkCNC_TxVT->setVisible(vt);
    chkCNC_TxGSM->setVisible(vt || Code == devPPK5);
    if (Code == devPPKP || vt) {
        lblNetID->setVisible(false);
        udBusID->setVisible(false);
    }
    if (eight) {
        bxTMLedMode->setVisible(true);
        lblbxTMLedMode->setVisible(true);
    }
    if (eight)
        grpFire2->setVisible(Code == devPPKNA);
}

void TForm1::RefreshControls()
{
    // The local shared pointer keeps the device alive for the whole choice, even if CurrentDevice
    // is replaced meanwhile.
    const std::shared_ptr<TDevice> device = CurrentDevice.get();
    if (!device)
        return;
    if (IsEightLoop(device->DevType))
        RefreshPPK();
    else if (device->DevType == devCNC1)
        RefreshCNC();
    else if (device->DevType == devPPK5)
        RefreshZT3();
    else if (device->DevType == devZK1)
        RefreshZK1();
}

void TForm1::RefreshPPK()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    for (uint8_t n = 1; n <= 8; ++n) {
        // The type decides which of the loop's controls can be used: 0 disables the event box and
        // hides the rearm box, 7 shows both delays, 4 locks the rearm box, and 3 or 8 shows
        // chkF_Req. Values are set in hidden controls too, so they are right once shown.
        const uint8_t t = d->GetShlfType(n);
        SetListPos(bxShlfPart[n], d->GetShlfPart(n));
        SetListPos(FShlfType[n], t);
        cbbEvZT4Ev[n]->setEnabled(t != 0);
        cbbEvZT4Ev[n]->SetCIDByte(d->GetShlfCID(n));
        // Text first: hiding a focused field runs its exit handler, which stores the text.
        edtDelayIn[n]->setText(QString::number(d->GetShlfDelay(n, false)));
        edtDelayIn[n]->setVisible(t == 7);
        edtDelayOut[n]->setText(QString::number(d->GetShlfDelay(n, true)));
        edtDelayOut[n]->setVisible(t == 7);
        chkShlfRearm[n]->setEnabled(t != 4);
        chkShlfRearm[n]->setVisible(t != 0);
        chkShlfRearm[n]->setChecked(d->GetShlfRearm(n) != 0);
        chkF_Req[n]->setVisible(t == 3 || t == 8);
        chkF_Req[n]->setChecked(d->GetShlfFireReCheck(n) != 0);
    }
    // Box k stands for bit k - 1: box 2 shows bit 1 and box 8 shows bit 7. Bit 0 has no box here.
    const uint8_t deps = d->GetPartDeps();
    for (int k = 2; k <= 8; ++k)
        chkPartDep[k]->setChecked(BitIsSet(deps, static_cast<uint8_t>(k - 1)));
    PartsLogic();

    const uint8_t ops = d->GetParam(prmOPsCheck);
    // Here the box's index is the bit number itself; the other bits of the byte are not shown by
    // this loop.
    for (int k : {1, 2, 6, 7}) {
        const QSignalBlocker blocker(chkExpBox[k]);
        chkExpBox[k]->setChecked(BitIsSet(ops, static_cast<uint8_t>(k)));
    }
    // Two positions in one byte, alarm in the high half and fire in the low: 0x25 selects entry 2
    // and entry 5.
    const uint8_t rele = d->GetParam(prmRele);
    SetListPos(bxReleAlarm, rele >> 4);
    SetListPos(bxReleFire, rele & 0x0F);
    SetListPos(bxReleControl, d->GetParam(prmReleCtrl) >> 4);
    SetCheckedSilently(chkUseBuzzer, d->GetUseBuzzer() != 0);
    // The low three bits give 0..7; for devPPKNA bits 5 and 6 of the same byte are shown
    // separately at the end.
    SetListPos(bxSysPartID, d->GetParam(prmSysCFG) & 0x07);
    SetCheckedSilently(chkGuardSnd, d->GetGuardSnd() != 0);

    SetListPos(bxRTX_Type, d->GetParam(prmDevTX));
    TX_ControlsShow();
    if (d->GetParam(prmDevTX) == 2) {
        GSM_ControlsShow(true);
        GSM_Refresh();
    }

    {
        const QSignalBlocker blocker(udSndWrkTime);
        udSndWrkTime->setValue(d->GetParam(prmSndWrkTime));
    }
    // The blocked spin box has not called its change handler, so it is run here for what depends
    // on the value. The bus number below is treated the same way.
    edtSndWrkTimeChange();
    // Packed the other way round by name: the low half is bxLampMode and the high half
    // bxTMLedMode, so 0x31 selects 1 and 3.
    const uint8_t lamp = d->GetParam(prmLampMode);
    SetListPos(bxLampMode, lamp & 0x0F);
    SetListPos(bxTMLedMode, lamp >> 4);
    {
        const QSignalBlocker blocker(udBusID);
        udBusID->setValue(d->GetBusID());
    }
    edtBusIDChange();

    if (d->DevType == devPPKNA) {
        const uint8_t cfg = d->GetParam(prmSysCFG);
        SetCheckedSilently(chkTXCID118, BitIsSet(cfg, 5));
        SetCheckedSilently(chkAttSirenON, BitIsSet(cfg, 6));
    }
}

// The GSM step shared by the concentrator, five-loop and fire-communicator refreshes.
void TForm1::GsmStep(bool Gsm, bool ControlEnbl, bool CIDTX)
{
    // The three flags are read from the device before the call, so a handler run by a box being
    // unticked cannot change them midway. GSM_Refresh comes last, after the boxes have their
    // state. Without GSM the two sub-options keep whatever they showed.
    if (Gsm) {
        GSM_ControlsShow(true);
        SetCheckedSilently(chkCNC_TxGSM, true);
        SetCheckedSilently(chkGSM_ControlEnbl, ControlEnbl);
        SetCheckedSilently(chkGSM_CIDTX, CIDTX);
        GSM_Refresh();
    } else {
        GSM_ControlsShow(false);
        SetCheckedSilently(chkCNC_TxGSM, false);
    }
}

void TForm1::RefreshCNC()
{
    // Null when the current device is not of this class; the page is then left as it is.
    const std::shared_ptr<TCNC1> d = CurrentDevice.as<TCNC1>();
    if (!d)
        return;
    // Read once, before the loop: unticking a box runs its handler, and all eight boxes are to
    // show the same mask. Bit k belongs to chkExp[k].
    const uint8_t m = d->GetExpMask();
    for (int k = 0; k <= 7; ++k)
        SetCheckedSilently(chkExp[k], BitIsSet(m, static_cast<uint8_t>(k)));
    grpBVI->setVisible(BitIsSet(m, TCNC1::BVIBit));
    SetCheckedSilently(chkCNC_TxVT, d->GetTxVT() != 0);
    GsmStep(d->GetTxGSM() != 0, d->GetGSM_ControlEnbl() != 0, d->GetGSM_CIDTX() != 0);
    SetCheckedSilently(chkBVIEnableReset, d->GetBVIEnableReset() != 0);
    // Bits 0, 1 and 7 of one byte, each with its own box.
    const uint8_t b = d->GetBVIAlarm();
    SetCheckedSilently(chkBVIAlarmSilent, BitIsSet(b, 0));
    SetCheckedSilently(chkBVIAlarmDuress, BitIsSet(b, 1));
    SetCheckedSilently(chkResetSNSByBVI, BitIsSet(b, 7));
    const uint8_t rele = d->GetParam(prmRele);
    SetListPos(bxCNCReleAlarm, rele >> 4);
    SetListPos(bxCNCReleFire, rele & 0x0F);
    SetCheckedSilently(chkCncFireReleCntr, BitIsSet(d->GetParam(prmOPsCheck), 1));
    SetCheckedSilently(chkCncBuzzOn, d->GetUseBuzzer() != 0);
}

void TForm1::RefreshZT3()
{
    const std::shared_ptr<TPPK5> d = CurrentDevice.as<TPPK5>();
    if (!d)
        return;
    for (uint8_t n = 1; n <= 5; ++n) {
        const uint8_t t = d->GetShlfType(n);
        // The type is selected in the list filled by SetDevice; a loop of type 0 keeps its event
        // visible but disabled.
        SetListPos(bxFShlfType[n], t);
        cbbEvZT3Ev[n]->setEnabled(t != 0);
        cbbEvZT3Ev[n]->SetCIDByte(d->GetShlfCID(n));
    }
    GsmStep(d->GetTxGSM() != 0, d->GetGSM_ControlEnbl() != 0, d->GetGSM_CIDTX() != 0);
    // Comes after GsmStep, so TX_ControlsShow runs last over the controls both deal with, with the
    // list already at its stored position.
    SetListPos(bxRTX_Type, d->GetParam(prmDevTX));
    TX_ControlsShow();
    {
        const QSignalBlocker blocker(udBusID);
        udBusID->setValue(d->GetBusID());
    }
    edtBusIDChange();
}

void TForm1::RefreshZK1()
{
    const std::shared_ptr<TZK1> d = CurrentDevice.as<TZK1>();
    if (!d)
        return;
    // Two loops, handled like those of the five-loop model, but with lists that hold the whole
    // event table.
    for (uint8_t n = 1; n <= 2; ++n) {
        const uint8_t t = d->GetShlfType(n);
        SetListPos(cbbZK1Tactic[n], t);
        cbbEvZK1_[n]->setEnabled(t != 0);
        cbbEvZK1_[n]->SetCIDByte(d->GetShlfCID(n));
    }
    SetCheckedSilently(chkCNC_TxVT, d->GetTxVT() != 0);
    GsmStep(d->GetTxGSM() != 0, d->GetGSM_ControlEnbl() != 0, d->GetGSM_CIDTX() != 0);
    // Split like the other models' relay byte, high half for alarm and low half for fire: 0x10
    // selects entry 1 and entry 0.
    const uint8_t rele = d->GetParam(prmRele);
    SetListPos(bxZK1ReleAlarm, rele >> 4);
    SetListPos(bxZK1ReleFire, rele & 0x0F);
    SetCheckedSilently(chkZK1ReleContr, BitIsSet(d->GetParam(prmOPsCheck), 1));
    SetCheckedSilently(chkZK1BuzzerOn, d->GetUseBuzzer() != 0);
}
