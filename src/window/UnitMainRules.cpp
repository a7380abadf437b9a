// Handlers of the model pages: loop rules, periphery and concentrator settings.
#include "UnitMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "BitOps.h"
#include "ComboboxEvent.h"
#include "DevCNC1.h"
#include "Devices.h"
#include "SetupUnit.h"

namespace {

// Controls carry their loop or bit number in the dynamic property Tag. A null sender gives -1, and
// a control without the property gives 0, since an invalid QVariant converts to 0. The loop
// handlers reject both with n < 1, but PKK_OPsCntrlToggle and ExpToggle accept 0 as bit 0, so
// their check boxes need the Tag set.
int TagOf(const QObject* Sender)
{
    return Sender ? Sender->property("Tag").toInt() : -1;
}

// Also false when no device is selected, so callers that have passed this test use CurrentDevice
// without a null check of their own. The local shared_ptr makes the comparisons look at one and
// the same object.
bool IsEightLoopDevice()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    return d && (d->DevType == devPPKP || d->DevType == devPPKN || d->DevType == devPPKNA);
}

// The concentrator's and fire communicator's relay controls.
bool IsCncOrZk1Device()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    return d && (d->DevType == devCNC1 || d->DevType == devZK1);
}

// Writes the control's bits of a parameter byte, keeping the others.
void SetParamBits(uint8_t Index, uint8_t Mask, uint8_t Value)
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    if (!d)
        return;
    // Value must already be shifted to the mask's position. With a stored byte of 0x53, mask 0xF0
    // and value 0x20 the result is (0x53 & 0x0F) | 0x20 = 0x23. Value bits outside the mask are
    // dropped, so they cannot spill into a neighbouring setting.
    const uint8_t b = d->GetParam(Index);
    d->SetParam(Index, static_cast<uint8_t>((b & ~Mask) | (Value & Mask)));
}

// Bit counts from 0 at the low end and has to be 7 or less: for 8 the cast leaves a mask of 0, and
// the byte is stored unchanged.
void SetParamBit(uint8_t Index, uint8_t Bit, bool On)
{
    SetParamBits(Index, static_cast<uint8_t>(1u << Bit), On ? static_cast<uint8_t>(1u << Bit) : 0);
}

} // namespace

// ---- Loop pages ----

void TForm1::TypeChange(QComboBox* Sender)
{
    // The chosen type resets the rest of the row (event, re-arm box, delays, recheck box) before
    // PartsLogic derives the part masks from it. ShlfTypeOf turns the list text into the type
    // number; when it gives a negative one, neither the row nor the device is touched.
    const int n = TagOf(Sender);
    if (n < 1 || n > 8 || !CurrentDevice)
        return;
    const int t = ShlfTypeOf(Sender->currentText());
    if (t < 0)
        return;
    if (t == 0) {
        cbbEvZT4Ev[n]->setEnabled(false);
    } else {
        cbbEvZT4Ev[n]->setEnabled(true);
        // The default code has to be selected first, because cbbEventChange takes the code from
        // the list's current text. It is called by hand since QComboBox::activated is emitted only
        // for a choice made by the user.
        cbbEvZT4Ev[n]->SetCIDByte(DefShlfCID(static_cast<uint8_t>(t)));
        cbbEventChange(cbbEvZT4Ev[n]);
    }
    // The box starts checked for every type except 0. For type 4 it is checked and locked, so the
    // user cannot clear it; ShlfRearmWrite reads the check mark even of a disabled or hidden box.
    chkShlfRearm[n]->setEnabled(t != 4);
    chkShlfRearm[n]->setVisible(t != 0);
    chkShlfRearm[n]->setChecked(t != 0);
    // Type 7 alone shows the delay fields, both starting at 30. Their handlers are bound to
    // leaving the field, so they are called directly here to get the new text stored.
    if (t == 7) {
        edtDelayIn[n]->setVisible(true);
        edtDelayIn[n]->setText(QStringLiteral("30"));
        fldDelayInChange(edtDelayIn[n]);
        edtDelayOut[n]->setVisible(true);
        edtDelayOut[n]->setText(QStringLiteral("30"));
        fldDelayOutChange(edtDelayOut[n]);
    } else {
        edtDelayIn[n]->setVisible(false);
        edtDelayIn[n]->setText(QStringLiteral("0"));
        edtDelayOut[n]->setVisible(false);
        edtDelayOut[n]->setText(QStringLiteral("0"));
    }
    CurrentDevice->SetShlfType(static_cast<uint8_t>(n), static_cast<uint8_t>(t));
    // Cleared on every type change, so that a tick made for type 3 neither carries over to type 8
    // nor stays behind in a hidden box, where ShlfRearmWrite would still pick it up.
    chkF_Req[n]->setChecked(false);
    chkF_Req[n]->setVisible(t == 3 || t == 8);
    PartsLogic();
}

void TForm1::ShlfPartChange(QComboBox* Sender)
{
    const int n = TagOf(Sender);
    const int p = Sender->currentIndex();
    if (n < 1 || n > 8 || p < 0 || !CurrentDevice)
        return;
    // The list index is stored as it stands, counting parts from 0. PartsLogic has to follow,
    // because moving a loop can take the last guard loop from its old part and give the new part
    // its first.
    CurrentDevice->SetShlfPart(static_cast<uint8_t>(n), static_cast<uint8_t>(p));
    PartsLogic();
}

void TForm1::cbbEventChange(TComboboxEvent* Sender)
{
    // Shared by the event lists of the eight-loop, five-loop and fire communicator pages, hence
    // the upper limit of 8 for all of them. The type handlers call it too, after selecting a
    // default code.
    const int n = TagOf(Sender);
    if (n < 1 || n > 8 || !CurrentDevice)
        return;
    CurrentDevice->SetShlfCID(static_cast<uint8_t>(n), Sender->GetCIDByte(Sender->currentText()));
}

void TForm1::fldDelayInChange(QLineEdit* Sender)
{
    // The loop number is the digit after "edtDelayIn".
    const int n = Sender->objectName().mid(10, 1).toInt();
    // The field is corrected before the device is tested, so the text ends up within 0 to 99 even
    // if nothing is stored. The false passed to SetShlfDelay marks the In delay; fldDelayOutChange
    // passes true.
    const int v = CheckEditMinMax(Sender, 0, 99, 30);
    if (n >= 1 && n <= 8 && IsEightLoopDevice())
        CurrentDevice->SetShlfDelay(static_cast<uint8_t>(n), false, static_cast<uint8_t>(v));
}

void TForm1::fldDelayOutChange(QLineEdit* Sender)
{
    // The loop number is the digit after "edtDelayOut".
    const int n = Sender->objectName().mid(11, 1).toInt();
    const int v = CheckEditMinMax(Sender, 0, 99, 30);
    if (n >= 1 && n <= 8 && IsEightLoopDevice())
        CurrentDevice->SetShlfDelay(static_cast<uint8_t>(n), true, static_cast<uint8_t>(v));
}

// Rewrites the field as well as returning the value, so that the number shown and the number
// stored agree. With limits 0 and 99 and a default of 30, an empty field gives 30, "150" gives 99
// and "-5" gives 0. Default is not held against the limits, so the caller must choose one inside
// them.
int TForm1::CheckEditMinMax(QLineEdit* Edit, int Min, int Max, int Default)
{
    bool ok = false;
    const int v = Edit->text().toInt(&ok, 10);
    if (!ok) {
        Edit->setText(QString::number(Default));
        return Default;
    }
    if (v < Min) {
        Edit->setText(QString::number(Min));
        return Min;
    }
    if (v > Max) {
        Edit->setText(QString::number(Max));
        return Max;
    }
    return v;
}

void TForm1::PageShlfExit()
{
    PartsLogic();
}

// Collects part masks from the eight rows, bit 0 standing for part 1: parts that have a loop,
// parts with a loop switched on, and parts with a loop of row 5, 6 or 7 in the type list. The row
// index is compared here, not the result of ShlfTypeOf, so reordering that list changes which
// loops count.
void TForm1::PartsLogic()
{
    if (!IsEightLoopDevice())
        return;
    uint8_t any = 0, enabled = 0, guard = 0;
    for (int n = 1; n <= 8; ++n) {
        // currentIndex is -1 when nothing is selected. Such a row is left out, as shifting by a
        // negative count is undefined.
        const int p = bxShlfPart[n]->currentIndex();
        if (p < 0 || p > 7)
            continue;
        const uint8_t bit = static_cast<uint8_t>(1u << p);
        any |= bit;
        const int i = FShlfType[n]->currentIndex();
        if (i == 5 || i == 6 || i == 7)
            guard |= bit;
        if (i != 0)
            enabled |= bit;
    }
    // Part 1 has no dependency box, so the loop starts at 2. A box that becomes disabled is
    // unchecked as well, because PartDepsLogic looks only at the check marks.
    for (int k = 2; k <= 8; ++k) {
        const uint8_t bit = static_cast<uint8_t>(1u << (k - 1));
        const bool on = (any & enabled & guard & bit) != 0;
        chkPartDep[k]->setEnabled(on);
        if (!on)
            chkPartDep[k]->setChecked(false);
    }
    // Parts in use without a guard loop. If loop 1 has type row 5 in part 2 and loop 2 has row 1
    // in part 3, with no other loops on, enabled is 0x06 and guard 0x02: the value stored is 0x04,
    // and only the box of part 2 is enabled.
    CurrentDevice->SetNoGuardParts(static_cast<uint8_t>(any & enabled & ~guard));
}

void TForm1::PartDepsLogic()
{
    if (!CurrentDevice)
        return;
    // Boxes 2 and 5 checked give 0x02 | 0x10 = 0x12; bit 0 stays clear. PartsLogic should have run
    // before, as in UpdateAllTXBuffers, so that boxes of parts which no longer qualify are already
    // unchecked.
    uint8_t mask = 0;
    for (int k = 2; k <= 8; ++k)
        if (chkPartDep[k]->isChecked())
            mask |= static_cast<uint8_t>(1u << (k - 1));
    CurrentDevice->SetPartDeps(mask);
}

void TForm1::ShlfRearmWrite()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    if (!d)
        return;
    // ConnectHandlers binds nothing to these two sets of boxes, so their state is gathered here,
    // when UpdateAllTXBuffers prepares the device for output.
    for (uint8_t n = 1; n <= 8; ++n) {
        d->SetShlfRearm(n, chkShlfRearm[n]->isChecked() ? 1 : 0);
        d->SetShlfFireReCheck(n, chkF_Req[n]->isChecked() ? 1 : 0);
    }
}

// Type change of the five-loop and fire-communicator pages.
static void SmallTypeChange(TForm1* Form, QComboBox* Sender, TComboboxEvent* Event)
{
    // Shorter counterpart of TypeChange, without delays, re-arm or parts. The callers have already
    // checked the tag against their own loop count, 5 or 2, as they index their event list with
    // it, so it is not checked again.
    const int n = TagOf(Sender);
    const int t = ShlfTypeOf(Sender->currentText());
    if (t < 0 || !CurrentDevice)
        return;
    if (t != 0) {
        Event->setEnabled(true);
        Event->SetCIDByte(DefShlfCID(static_cast<uint8_t>(t)));
        Form->cbbEventChange(Event);
    } else {
        Event->setEnabled(false);
    }
    CurrentDevice->SetShlfType(static_cast<uint8_t>(n), static_cast<uint8_t>(t));
}

void TForm1::ZT3TypeChange(QComboBox* Sender)
{
    const int n = TagOf(Sender);
    if (n >= 1 && n <= 5)
        SmallTypeChange(this, Sender, cbbEvZT3Ev[n]);
}

void TForm1::ZK1TypeChange(QComboBox* Sender)
{
    const int n = TagOf(Sender);
    if (n >= 1 && n <= 2)
        SmallTypeChange(this, Sender, cbbEvZK1_[n]);
}

// ---- Periphery and concentrator ----

void TForm1::PKK_OPsCntrlToggle(QCheckBox* Sender)
{
    const int k = TagOf(Sender);
    if (k < 0 || k > 7)
        return;
    // The tag is the bit number itself: a box tagged 6 changes only 0x40 of the byte.
    SetParamBit(prmOPsCheck, static_cast<uint8_t>(k), Sender->isChecked());
}

void TForm1::chkCncFireReleCntrClick(QCheckBox* Sender)
{
    // Bit 1 of the byte that PKK_OPsCntrlToggle also writes. The concentrator's box and the fire
    // communicator's box both end here.
    SetParamBit(prmOPsCheck, 1, Sender->isChecked());
}

// A list showing no selection stands for no value: it writes nothing.
void TForm1::bxSysPartIDCloseUp()
{
    if (!IsEightLoopDevice())
        return;
    const int p = bxSysPartID->currentIndex();
    // The index fills bits 0 to 2, so only rows 0 to 7 can be told apart. Bits 5 and 6 of the same
    // byte belong to chkTXCID118Click and chkAttSirenONClick and must survive.
    if (p >= 0)
        SetParamBits(prmSysCFG, 0x07, static_cast<uint8_t>(p));
}

void TForm1::chkGuardSndClick()
{
    if (CurrentDevice)
        CurrentDevice->SetGuardSnd(chkGuardSnd->isChecked() ? 1 : 0);
}

void TForm1::chkUseBuzzerClick(QCheckBox* Sender)
{
    if (CurrentDevice)
        CurrentDevice->SetUseBuzzer(Sender->isChecked() ? 1 : 0);
}

void TForm1::bxReleAlarmCloseUp(QComboBox* Sender)
{
    if (!IsEightLoopDevice())
        return;
    const int p = Sender->currentIndex();
    // One byte holds both relay choices, alarm in the upper four bits and fire in the lower: alarm
    // row 3 with fire row 5 is 0x35. Each list must keep to rows 0 to 15, since higher index bits
    // are lost.
    if (p >= 0)
        SetParamBits(prmRele, 0xF0, static_cast<uint8_t>(p << 4));
}

void TForm1::bxReleFireCloseUp(QComboBox* Sender)
{
    if (!IsEightLoopDevice())
        return;
    const int p = Sender->currentIndex();
    if (p >= 0)
        SetParamBits(prmRele, 0x0F, static_cast<uint8_t>(p));
}

void TForm1::bxReleControlCloseUp()
{
    if (!IsEightLoopDevice())
        return;
    const int p = bxReleControl->currentIndex();
    if (p >= 0)
        SetParamBits(prmReleCtrl, 0xF0, static_cast<uint8_t>(p << 4));
}

void TForm1::bxCNCReleAlarmCloseUp(QComboBox* Sender)
{
    const int p = Sender->currentIndex();
    // Same bits as in bxReleAlarmCloseUp, but accepted only for the concentrator and the fire
    // communicator. The two pages have separate lists, which is why the list comes in as Sender.
    if (p >= 0 && IsCncOrZk1Device())
        SetParamBits(prmRele, 0xF0, static_cast<uint8_t>(p << 4));
}

void TForm1::bxCNCReleFireCloseUp(QComboBox* Sender)
{
    const int p = Sender->currentIndex();
    if (p >= 0 && IsCncOrZk1Device())
        SetParamBits(prmRele, 0x0F, static_cast<uint8_t>(p));
}

void TForm1::bxLampModeExit()
{
    if (!IsEightLoopDevice())
        return;
    const int p = bxLampMode->currentIndex();
    // Shares its byte with bxTMLedModeCloseUp, which owns the upper four bits: row 2 here and row
    // 1 there make 0x12.
    if (p >= 0)
        SetParamBits(prmLampMode, 0x0F, static_cast<uint8_t>(p));
}

void TForm1::bxTMLedModeCloseUp()
{
    if (!IsEightLoopDevice())
        return;
    const int p = bxTMLedMode->currentIndex();
    if (p >= 0)
        SetParamBits(prmLampMode, 0xF0, static_cast<uint8_t>(p << 4));
}

void TForm1::edtSndWrkTimeChange()
{
    // QSpinBox emits valueChanged for changes made by the program too, so setting a new value
    // while a page is filled also writes it to the device selected at that moment.
    if (CurrentDevice)
        CurrentDevice->SetParam(prmSndWrkTime, static_cast<uint8_t>(udSndWrkTime->value()));
}

void TForm1::edtBusIDChange()
{
    if (CurrentDevice)
        CurrentDevice->SetBusID(static_cast<uint8_t>(udBusID->value()));
}

void TForm1::chkTXCID118Click()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    if (!d)
        return;
    uint8_t b = d->GetParam(prmSysCFG);
    // The bit is changed for devPPKNA only; for another type the byte goes back just as it was
    // read.
    if (d->DevType == devPPKNA)
        chkTXCID118->isChecked() ? SetBit(b, 5) : ClearBit(b, 5);
    d->SetParam(prmSysCFG, b);
}

void TForm1::chkAttSirenONClick()
{
    const std::shared_ptr<TDevice> d = CurrentDevice.get();
    if (!d)
        return;
    uint8_t b = d->GetParam(prmSysCFG);
    if (d->DevType == devPPKNA)
        chkAttSirenON->isChecked() ? SetBit(b, 6) : ClearBit(b, 6);
    d->SetParam(prmSysCFG, b);
}

void TForm1::ExpToggle(QCheckBox* Sender)
{
    const int k = TagOf(Sender);
    const std::shared_ptr<TCNC1> d = CurrentDevice.as<TCNC1>();
    if (k < 0 || k > 7 || !d)
        return;
    uint8_t m = d->GetExpMask();
    Sender->isChecked() ? SetBit(m, static_cast<uint8_t>(k)) : ClearBit(m, static_cast<uint8_t>(k));
    d->SetExpMask(m);
    // The BVI settings are shown only while the bit of that expander is on, so the group follows
    // this one box and ignores the other seven.
    if (k == TCNC1::BVIBit)
        grpBVI->setVisible(Sender->isChecked());
}

static void SetBVIAlarmBit(uint8_t Bit, bool On)
{
    // as<TCNC1>() yields null when the selected device is of another class, and then nothing is
    // written. Bits 0, 1 and 7 of the byte are set from here, each without disturbing the rest.
    const std::shared_ptr<TCNC1> d = CurrentDevice.as<TCNC1>();
    if (!d)
        return;
    uint8_t b = d->GetBVIAlarm();
    On ? SetBit(b, Bit) : ClearBit(b, Bit);
    d->SetBVIAlarm(b);
}

void TForm1::chkBVIAlarmSilentClick()
{
    SetBVIAlarmBit(0, chkBVIAlarmSilent->isChecked());
}

void TForm1::chkBVIAlarmDuressClick()
{
    SetBVIAlarmBit(1, chkBVIAlarmDuress->isChecked());
}

void TForm1::chkResetSNSByBVIClick()
{
    SetBVIAlarmBit(7, chkResetSNSByBVI->isChecked());
}

void TForm1::chkBVIEnableResetClick()
{
    if (const std::shared_ptr<TCNC1> d = CurrentDevice.as<TCNC1>())
        d->SetBVIEnableReset(chkBVIEnableReset->isChecked() ? 1 : 0);
}

// ---- Bindings ----

void TForm1::OnFocusChanged(QWidget* Old, QWidget* Now)
{
    // Qt passes null for Old or Now when the application gains or loses focus; that does not count
    // as leaving the page. Moving between two controls of the page does not either.
    if (Old && Now && PageShlf->isAncestorOf(Old) && !PageShlf->isAncestorOf(Now))
        PageShlfExit();
}

void TForm1::ConnectHandlers()
{
    // Wraps a handler so that it runs inside RunGuarded. Fn is captured by value because the
    // connection outlives this method.
    auto guard = [](auto Fn) { return [Fn] { RunGuarded(Fn); }; };
    // These lists report both closing and losing focus, so one choice may be written twice. That
    // does no harm, as the handlers only replace their own bits with the current selection.
    auto list = [this, guard](TListBox* Box, auto Fn) {
        connect(Box, &TListBox::closeUp, this, guard(Fn));
        connect(Box, &TListBox::exited, this, guard(Fn));
    };

    connect(ButtonRead, &QPushButton::clicked, this, guard([this] { ButtonReadClick(); }));
    connect(ButtonWrite, &QPushButton::clicked, this, guard([this] { ButtonWriteClick(); }));
    connect(BtnClose, &QPushButton::clicked, this, guard([this] { BtnCloseClick(); }));
    connect(MenuClose, &QAction::triggered, this, guard([this] { MenuCloseClick(); }));
    connect(MenuHelpAbout, &QAction::triggered, this, guard([this] { MenuHelpAboutClick(); }));
    connect(PortNameBox, &QComboBox::editTextChanged, this, guard([this] { PortNameBoxChange(); }));
    connect(PortNameBox, &TListBox::dropDown, this, guard([this] { PortNameBoxDropDown(); }));
    connect(bxDeviceTypeList, &QComboBox::activated, this, guard([this] { bxDeviceTypeListChange(); }));
    connect(IndTimer, &QTimer::timeout, this, guard([this] { IndTimerTimer(); }));
    // Bound without guard, whose lambdas take no arguments, because both widgets are needed. With
    // this as context the connection ends with the window, although qApp lives on.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* Old, QWidget* Now) { RunGuarded([&] { OnFocusChanged(Old, Now); }); });

    for (int n = 1; n <= 8; ++n) {
        // The pointer is copied into a local so that the lambda keeps the control itself; n is
        // gone by the time a signal arrives.
        QComboBox* type = FShlfType[n];
        connect(type, &QComboBox::activated, this, guard([this, type] { TypeChange(type); }));
        QComboBox* part = bxShlfPart[n];
        connect(part, &QComboBox::activated, this, guard([this, part] { ShlfPartChange(part); }));
        TComboboxEvent* ev = cbbEvZT4Ev[n];
        connect(ev, &QComboBox::activated, this, guard([this, ev] { cbbEventChange(ev); }));
        TExitEdit* in = edtDelayIn[n];
        connect(in, &TExitEdit::exited, this, guard([this, in] { fldDelayInChange(in); }));
        TExitEdit* out = edtDelayOut[n];
        connect(out, &TExitEdit::exited, this, guard([this, out] { fldDelayOutChange(out); }));
    }
    for (int n = 1; n <= 5; ++n) {
        QComboBox* type = bxFShlfType[n];
        connect(type, &QComboBox::activated, this, guard([this, type] { ZT3TypeChange(type); }));
        TComboboxEvent* ev = cbbEvZT3Ev[n];
        connect(ev, &QComboBox::activated, this, guard([this, ev] { cbbEventChange(ev); }));
    }
    for (int n = 1; n <= 2; ++n) {
        QComboBox* type = cbbZK1Tactic[n];
        connect(type, &QComboBox::activated, this, guard([this, type] { ZK1TypeChange(type); }));
        TComboboxEvent* ev = cbbEvZK1_[n];
        connect(ev, &QComboBox::activated, this, guard([this, ev] { cbbEventChange(ev); }));
    }

    for (int k : {1, 2, 6, 7}) {
        QCheckBox* b = chkExpBox[k];
        BindClick(b, [this, b] { PKK_OPsCntrlToggle(b); });
    }
    BindClick(chkCncFireReleCntr, [this] { chkCncFireReleCntrClick(chkCncFireReleCntr); });
    BindClick(chkZK1ReleContr, [this] { chkCncFireReleCntrClick(chkZK1ReleContr); });
    list(bxSysPartID, [this] { bxSysPartIDCloseUp(); });
    BindClick(chkGuardSnd, [this] { chkGuardSndClick(); });
    BindClick(chkUseBuzzer, [this] { chkUseBuzzerClick(chkUseBuzzer); });
    BindClick(chkCncBuzzOn, [this] { chkUseBuzzerClick(chkCncBuzzOn); });
    BindClick(chkZK1BuzzerOn, [this] { chkUseBuzzerClick(chkZK1BuzzerOn); });
    list(bxReleAlarm, [this] { bxReleAlarmCloseUp(bxReleAlarm); });
    list(bxReleFire, [this] { bxReleFireCloseUp(bxReleFire); });
    list(bxReleControl, [this] { bxReleControlCloseUp(); });
    list(bxCNCReleAlarm, [this] { bxCNCReleAlarmCloseUp(bxCNCReleAlarm); });
    list(bxZK1ReleAlarm, [this] { bxCNCReleAlarmCloseUp(bxZK1ReleAlarm); });
    list(bxCNCReleFire, [this] { bxCNCReleFireCloseUp(bxCNCReleFire); });
    list(bxZK1ReleFire, [this] { bxCNCReleFireCloseUp(bxZK1ReleFire); });
    list(bxLampMode, [this] { bxLampModeExit(); });
    list(bxTMLedMode, [this] { bxTMLedModeCloseUp(); });
    connect(udSndWrkTime, &QSpinBox::valueChanged, this, guard([this] { edtSndWrkTimeChange(); }));
    connect(udBusID, &QSpinBox::valueChanged, this, guard([this] { edtBusIDChange(); }));
    BindClick(chkTXCID118, [this] { chkTXCID118Click(); });
    BindClick(chkAttSirenON, [this] { chkAttSirenONClick(); });
    for (int k = 0; k <= 7; ++k) {
        QCheckBox* b = chkExp[k];
        BindClick(b, [this, b] { ExpToggle(b); });
    }
    BindClick(chkBVIAlarmSilent, [this] { chkBVIAlarmSilentClick(); });
    BindClick(chkBVIAlarmDuress, [this] { chkBVIAlarmDuressClick(); });
    BindClick(chkResetSNSByBVI, [this] { chkResetSNSByBVIClick(); });
    BindClick(chkBVIEnableReset, [this] { chkBVIEnableResetClick(); });

    connect(bxRTX_Type, &QComboBox::activated, this, guard([this] { bxRTX_TypeCloseUp(); }));
    BindClick(chkCNC_TxVT, [this] { chkCNC_TxVTClick(); });
    BindClick(chkCNC_TxGSM, [this] { chkCNC_TxGSMClick(); });
    BindClick(chkGSM_ControlEnbl, [this] { chkGSM_ControlEnblClick(); });
    BindClick(chkGSM_CIDTX, [this] { chkGSM_CIDTXClick(); });
    DevNumberSetup();
}
