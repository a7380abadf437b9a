// The model switch and the refreshes of the model pages.
#include "WindowFixture.h"

#include <QGroupBox>
#include <QLabel>

#include "BitOps.h"
#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"

namespace {

// One row of the model-switch table: the code goes to SetDevice, and the other fields say what the
// window must then look like. LedMode is checked for each row, but Fire2 only for codes 1, 2 and
// 4, so its value in the other rows has no effect.
struct TSwitchCase {
    uint8_t Code;
    std::vector<QString> Tabs;
    QString Active;
    bool TxList;
    // The entries must match in order as well as in text, because the stored transmission byte is
    // used as a position in this list.
    QStringList TxEntries; // empty: unchanged
    bool TxVT, TxGSM, LedMode, Fire2;
};

// The table is built once, on the first call, and returned by reference. Rows 3 and 6 have an
// empty TxEntries: those models show check boxes instead of the list, so the list must keep what
// the previous model left in it.
const std::vector<TSwitchCase>& SwitchCases()
{
    static const QStringList three = {"Отключено", "LX-710(720)VT", "GSM-KELO"};
    static const QStringList four = {"Отключено", "LX-710(720)VT", "GSM-KELO", "RS-485"};
    // The list for model 5, with three entries despite the four of its neighbour. RS-485 is at
    // position 2 here but at position 3 in the list above, so the same stored byte means different
    // things on different models.
    static const QStringList five = {"Отключено", "LX-710(720)VT", "RS-485"};
    static const std::vector<TSwitchCase> cases = {
        {1, {"PageShlf", "PGPeriph", "PG_TX", "PGUpdate"}, "PageShlf", true, three, false, false, true, false},
        {2, {"PageShlf", "PGPeriph", "PG_TX", "PGUpdate"}, "PageShlf", true, four, false, false, true, false},
        {3, {"PG_TX", "PGCNC", "PGUpdate"}, "PGCNC", false, {}, true, true, true, false},
        {4, {"PageShlf", "PGPeriph", "PG_TX", "PGUpdate"}, "PageShlf", true, four, false, false, true, true},
        {5, {"PGZT3", "PG_TX", "PGUpdate"}, "PGZT3", true, five, false, true, true, false},
        {6, {"PG_ZK1", "PG_TX", "PGUpdate"}, "PG_ZK1", false, {}, true, true, true, false},
    };
    return cases;
}

// Copies the texts of a box in order, so that two states of a list can be compared as values. A
// box with no items gives an empty list.
QStringList Items(const QComboBox* Box)
{
    QStringList l;
    for (int i = 0; i < Box->count(); ++i)
        l << Box->itemText(i);
    return l;
}

} // namespace

TEST_F(WindowTest, SetDeviceSwitchesPagesListsAndSharedControls)
{
    TForm1& f = Open();
    for (const TSwitchCase& c : SwitchCases()) {
        SCOPED_TRACE(int(c.Code));
        // Model 2 fills the transmission list with four entries. For rows 3 and 6 these same four
        // entries must still be there after the switch, which would prove little if the list had
        // started empty.
        PickModel(2); // a model with a transmission list before each switch
        const QStringList before = Items(f.bxRTX_Type);
        const int beforeIndex = f.bxRTX_Type->currentIndex();
        ASSERT_EQ(beforeIndex, 0) << "the factory transmission is shown";
        // Every byte of the buffer gets the same filler, so any store made by SetDevice shows up
        // in the comparison below. The switch may only rearrange the window; values reach the
        // controls later, through RefreshControls.
        std::memset(ConfigTxBuffer, 0x5A, sizeof ConfigTxBuffer);
        const TBytes image(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer);
        f.SetDevice(c.Code);
        EXPECT_EQ(TBytes(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer), image) << "image touched";
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, c.Code);
        EXPECT_EQ(VisibleTabs(), c.Tabs);
        EXPECT_EQ(f.PageMain->currentWidget()->objectName(), c.Active);
        EXPECT_EQ(Shown(f.bxRTX_Type), c.TxList);
        EXPECT_EQ(Shown(f.lbl1), c.TxList);
        // With an empty TxEntries the expectation falls back to the snapshot taken before the
        // switch, so rows 3 and 6 are checked for an untouched list rather than skipped.
        EXPECT_EQ(Items(f.bxRTX_Type), c.TxEntries.isEmpty() ? before : c.TxEntries);
        // Refilled: no selection until the refresh; left alone: the selection stays too.
        EXPECT_EQ(f.bxRTX_Type->currentIndex(), c.TxEntries.isEmpty() ? beforeIndex : -1);
        EXPECT_EQ(Shown(f.chkCNC_TxVT), c.TxVT);
        EXPECT_EQ(Shown(f.chkCNC_TxGSM), c.TxGSM);
        EXPECT_EQ(Shown(f.bxTMLedMode), c.LedMode);
        // The network number is expected hidden only for these three models. For the others it
        // depends on the transmission chosen, which the switch alone doesn't settle.
        if (c.Code == 1 || c.Code == 3 || c.Code == 6) {
            EXPECT_FALSE(Shown(f.lblNetID));
            EXPECT_FALSE(Shown(f.udBusID));
        }
        if (c.Code == 1 || c.Code == 2 || c.Code == 4) {
            EXPECT_EQ(Shown(f.grpFire2), c.Fire2);
        }
        // The refilled lists have no selection until the refresh.
        switch (c.Code) {
        case 1: case 2: case 4:
            for (int n = 1; n <= 8; ++n) {
                EXPECT_EQ(f.FShlfType[n]->currentIndex(), -1);
                // Model 4 has one type more than the other two, the two-threshold fire type at
                // index 8, so its list runs from 0 to 8 and theirs from 0 to 7.
                EXPECT_EQ(f.FShlfType[n]->count(), c.Code == 4 ? 9 : 8);
                EXPECT_EQ(f.cbbEvZT4Ev[n]->currentIndex(), -1);
                EXPECT_EQ(f.cbbEvZT4Ev[n]->count(), 178);
            }
            break;
        case 5:
            for (int n = 1; n <= 5; ++n) {
                EXPECT_EQ(f.bxFShlfType[n]->currentIndex(), -1);
                EXPECT_EQ(f.bxFShlfType[n]->count(), 8);
                EXPECT_EQ(f.cbbEvZT3Ev[n]->count(), 178);
                EXPECT_EQ(f.cbbEvZT3Ev[n]->currentIndex(), -1);
            }
            break;
        case 6:
            for (int n = 1; n <= 2; ++n) {
                EXPECT_EQ(f.cbbZK1Tactic[n]->currentIndex(), -1);
                EXPECT_EQ(f.cbbZK1Tactic[n]->count(), 5);
                EXPECT_EQ(f.cbbEvZK1_[n]->count(), 225);
                EXPECT_EQ(f.cbbEvZK1_[n]->currentIndex(), -1);
            }
            break;
        default:
            break;
        }
    }
}

TEST_F(WindowTest, SetDeviceOfAnUnknownCodeChangesNothing)
{
    TForm1& f = Open();
    PickModel(5);
    // Holding a shared_ptr keeps the old device alive during the calls. Were it freed, a new
    // object could get the same address and the identity check below could pass by accident.
    const std::shared_ptr<TDevice> before = CurrentDevice.get();
    const auto tabs = VisibleTabs();
    // The table of known models runs from 1 to 6, so 0 and 7 are the nearest codes outside it on
    // either side, and 255 is the largest value a uint8_t can hold.
    for (uint8_t code : {0, 7, 255}) {
        // Clearing the log inside the loop makes the size check count the messages of this one
        // call, so a doubled message can't hide behind an earlier code.
        Messages.clear();
        f.SetDevice(code);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Ошибка. Прибор в списке не найден:newDevice)\nОбратитесь к разработчику"));
        EXPECT_EQ(Messages[0].Caption, QStringLiteral("Внутренняя ошибка 2"));
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(CurrentDevice.get(), before);
        EXPECT_EQ(VisibleTabs(), tabs);
    }
}

TEST_F(WindowTest, FactoryEightLoopPageShowsTheLoops)
{
    TForm1& f = Open();
    PickModel(1);
    // Loop 1 door with both delays, loops 7 and 8 fire with the re-request box.
    EXPECT_EQ(f.FShlfType[1]->currentText(), QStringLiteral("Дверной"));
    EXPECT_EQ(f.cbbEvZT4Ev[1]->currentText(), QStringLiteral("ВХОД/ВЫХОД - 134"));
    EXPECT_TRUE(Shown(f.edtDelayIn[1]));
    EXPECT_EQ(f.edtDelayIn[1]->text(), QStringLiteral("30"));
    EXPECT_EQ(f.edtDelayOut[1]->text(), QStringLiteral("30"));
    EXPECT_FALSE(Shown(f.edtDelayIn[2]));
    EXPECT_EQ(f.edtDelayIn[2]->text(), QStringLiteral("0"));
    EXPECT_TRUE(Shown(f.chkF_Req[7]));
    EXPECT_FALSE(Shown(f.chkF_Req[1]));
    // Index 0 stands for partition 1: the partition boxes count from 0 while loops and partitions
    // count from 1.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(f.bxShlfPart[n]->currentIndex(), 0);
        EXPECT_TRUE(f.chkShlfRearm[n]->isChecked());
    }
    EXPECT_EQ(f.bxReleAlarm->currentText(), QStringLiteral("До сброса"));
    EXPECT_EQ(f.bxReleControl->currentText(), QStringLiteral("3 секунды"));
    EXPECT_EQ(f.edtSndWrkTime->text(), QStringLiteral("2"));
    EXPECT_EQ(f.bxTMLedMode->currentText(), QStringLiteral("Горит если взят раздел 1"));
    EXPECT_TRUE(f.chkUseBuzzer->isChecked());
    EXPECT_TRUE(f.chkGuardSnd->isChecked());
    EXPECT_EQ(f.bxRTX_Type->currentText(), QStringLiteral("Отключено"));
    // The GSM destinations follow the transmission setting, which is off at the factory, so their
    // grid has to be hidden from the start.
    EXPECT_FALSE(Shown(f.grdG1));
    // chkExpBox2 and the control relay are filled but never shown.
    EXPECT_FALSE(Shown(f.chkExpBox[2]));
    EXPECT_FALSE(Shown(f.bxReleControl));
    EXPECT_FALSE(Shown(f.chkBVIEnableReset));
}

TEST_F(WindowTest, RefreshLeavesValuesBeyondTheListsUnselectedAndClampsUpDowns)
{
    TForm1& f = Open();
    PickModel(1); // TPPKP: prmDevTX 38, OPs 39, Rele 40, ReleCtrl 41, SysCFG 42, Snd 43, Lamp 44
    // The mask 0xC7 clears bits 3 to 5, the type field, and keeps the partition in bits 0 to 2 and
    // the flags in bits 6 and 7. Type 7 then goes in as 0x38.
    ConfigTxBuffer[4] = (ConfigTxBuffer[4] & 0xC7) | (7 << 3);
    ConfigTxBuffer[38] = 3;    // RS-485 is not in the stand-alone panel's list
    // The alarm relay is the high nibble and the fire relay the low one, so 0x76 asks for entry 7
    // and entry 6. Both must end up as no selection, not as the nearest valid entry.
    ConfigTxBuffer[40] = 0x76; // relay nibbles beyond the list
    ConfigTxBuffer[41] = 0x90;
    ConfigTxBuffer[43] = 0;    // sounder minutes below the range
    ConfigTxBuffer[44] = 0x9A; // lamp 10, LED 9: beyond
    f.RefreshControls();
    EXPECT_EQ(f.bxRTX_Type->currentIndex(), -1);
    EXPECT_FALSE(Shown(f.grdG1));
    EXPECT_FALSE(Shown(f.udBusID));
    EXPECT_EQ(f.bxReleAlarm->currentIndex(), -1);
    EXPECT_EQ(f.bxReleFire->currentIndex(), -1);
    EXPECT_EQ(f.bxReleControl->currentIndex(), -1);
    EXPECT_EQ(f.bxLampMode->currentIndex(), -1);
    EXPECT_EQ(f.bxTMLedMode->currentIndex(), -1);
    EXPECT_EQ(f.edtSndWrkTime->text(), QStringLiteral("1"));
    // Lists and up-downs treat a bad value differently. A list shows no selection and leaves the
    // byte alone, while an up-down clamps and writes back, so 0 becomes 1 here and 11 becomes 10
    // below.
    EXPECT_EQ(ConfigTxBuffer[43], 1) << "the shown minutes are stored";
    const TBytes first = Image();
    // The first refresh may correct bytes, but it must reach a stable state. If a second one still
    // changed the image, just redrawing the page would alter the configuration.
    f.RefreshControls();
    EXPECT_EQ(Image(), first) << "a second refresh stores nothing";

    ConfigTxBuffer[43] = 11;
    f.RefreshControls();
    EXPECT_EQ(f.edtSndWrkTime->text(), QStringLiteral("10"));
    EXPECT_EQ(ConfigTxBuffer[43], 10);

    // The networked panel's type field is bits 3..5 (no type beyond its list fits there);
    // bit 6 is re-arm, not part of the type.
    PickModel(2);
    // In binary this is 0 1 111 000: partition bits 0, type 7 and bit 6 set. Reading four type
    // bits, as the two-threshold panel does, would give 15 and leave the box without a selection.
    ConfigTxBuffer[8] = 0x78; // loop 2: type 7, re-arm, partition 1
    ConfigTxBuffer[46] = 0; // network number below the range
    ConfigTxBuffer[38] = 3;
    f.RefreshControls();
    EXPECT_EQ(f.FShlfType[2]->currentText(), QStringLiteral("Дверной"));
    EXPECT_TRUE(f.chkShlfRearm[2]->isChecked());
    EXPECT_EQ(f.bxRTX_Type->currentText(), QStringLiteral("RS-485"));
    EXPECT_TRUE(Shown(f.udBusID));
    EXPECT_EQ(f.edtBusID->text(), QStringLiteral("1"));
    EXPECT_EQ(ConfigTxBuffer[46], 1);
    // One above the upper end: the network number runs from 1 to 7, so 8 is pulled down to 7 and
    // stored, just as 0 was raised to 1.
    ConfigTxBuffer[46] = 8;
    f.RefreshControls();
    EXPECT_EQ(f.edtBusID->text(), QStringLiteral("7"));
    EXPECT_EQ(ConfigTxBuffer[46], 7);
    const TBytes second = Image();
    f.RefreshControls();
    EXPECT_EQ(Image(), second);
}

TEST_F(WindowTest, RefreshOfTheTwoThresholdPanelShowsUnlistedTypesAndEvents)
{
    TForm1& f = Open();
    PickModel(4);
    // In this panel the type takes four bits, 3 to 6. 0x7A is 0 1111 010, so the type is 15 and
    // the partition bits are 2, which means partition 3.
    ConfigTxBuffer[4] = 0x7A;  // loop 1: type 15, beyond the list, alone in partition 3
    for (int n = 2; n <= 8; ++n)
        ConfigTxBuffer[4 * n] = 0x00; // the others "Отключен" in partition 1
    // A loop's event is the byte after its type byte, at 4 * n + 1: loop 2 has 9, loop 3 has 13
    // and loop 4 has 17.
    ConfigTxBuffer[9] = 9;     // loop 2: an event reserved for the fire communicator
    ConfigTxBuffer[13] = 0;    // loop 3: no event at all
    ConfigTxBuffer[17] = 4;    // loop 4: its stored event shown disabled
    ConfigTxBuffer[43] = 0xE0; // both two-threshold options
    // Taken before SetDevice and RefreshControls, so the comparison at the end covers what either
    // of them writes.
    const TBytes before = Image();
    f.SetDevice(4);
    f.RefreshControls();
    EXPECT_EQ(f.FShlfType[1]->currentIndex(), -1);
    EXPECT_EQ(f.cbbEvZT4Ev[2]->currentIndex(), -1);
    EXPECT_EQ(f.cbbEvZT4Ev[3]->currentIndex(), -1);
    EXPECT_FALSE(f.cbbEvZT4Ev[4]->isEnabled());
    EXPECT_EQ(f.cbbEvZT4Ev[4]->currentText(), QStringLiteral("ПОЖАР - 110"));
    EXPECT_FALSE(Shown(f.chkShlfRearm[4]));
    EXPECT_TRUE(f.chkTXCID118->isChecked());
    EXPECT_TRUE(f.chkAttSirenON->isChecked());
    // Only the no-guard mask may change: loop 1 (unlisted) counts as enabled, not guard.
    TBytes after = Image();
    // Bit k - 1 stands for partition k, so partition 3 is 0x04. Partition 1 holds only
    // switched-off loops, which don't count as enabled, and its bit stays clear. Image() starts at
    // buffer offset 4, hence the subtraction.
    EXPECT_EQ(after[37 - 4], 0x04) << "partition 3: an enabled loop and no guard loop";
    // The mask has been checked on its own, so its old value is put back and one comparison can
    // cover all the other bytes, among them the unlisted type and the two events that no list
    // entry matches.
    after[37 - 4] = before[37 - 4];
    EXPECT_EQ(after, before);
}

TEST_F(WindowTest, RefreshUntickingRunsTheHandlersWhichStoreWhatTheModelHolds)
{
    TForm1& f = Open();
    PickModel(3);
    // Tick everything from the page, then load an image with everything off.
    for (QCheckBox* b : f.chkExp)
        if (!b->isChecked())
            b->click();
    for (QCheckBox* b : {f.chkBVIAlarmSilent, f.chkBVIAlarmDuress, f.chkResetSNSByBVI, f.chkCncFireReleCntr,
                         f.chkCNC_TxVT})
        if (!b->isChecked())
            b->click();
    EXPECT_TRUE(Shown(f.grpBVI));
    // The image is all zeros but for buffer offset 5, so each box ticked above has to be unticked
    // by the load. The one nonzero byte shows that the load doesn't simply leave a cleared image.
    TBytes off(Image().size(), 0);
    off[5 - 4] = 0x33;
    LoadImage(off);
    // Unticking during the refresh may run the handlers that store a box's state. They must write
    // what the loaded image already holds; a handler that stored the old tick would show up here.
    EXPECT_EQ(Image(), off);
    EXPECT_FALSE(Shown(f.grpBVI));
    for (QCheckBox* b : f.chkExp)
        EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(f.chkCNC_TxGSM->isChecked());
    EXPECT_FALSE(Shown(f.grdG1));
}

TEST_F(WindowTest, RefreshThatFindsGsmTicksWithoutResettingTheBlocks)
{
    TForm1& f = Open();
    PickModel(3);
    // These values differ from the ones a GSM reset leaves, number 1 and SMS off. If the refresh
    // ran the same reset as a user's click on the GSM box, the number and the SMS flag would be
    // lost.
    GsmBlock.SetDeviceNum(42);
    GsmBlock.UseSMS() = 1;
    const TBytes gsm(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize);
    // A nonzero flag other than 1 counts as ticked. The check further down expects the 2 to
    // survive, so showing the tick must not rewrite the byte as 1.
    ConfigTxBuffer[TCNC1::cncTxGSM] = 2;
    ConfigTxBuffer[TCNC1::cncGSM_Control] = 1;
    // Bit 7 is the box chkExp[7], the indication unit, and its tick is what makes grpBVI appear.
    ConfigTxBuffer[TCNC1::cncExpMask] = 0x80;
    f.RefreshControls();
    EXPECT_TRUE(f.chkCNC_TxGSM->isChecked());
    EXPECT_TRUE(f.chkGSM_ControlEnbl->isChecked());
    EXPECT_FALSE(f.chkGSM_CIDTX->isChecked());
    EXPECT_TRUE(Shown(f.chkGSM_ControlEnbl));
    EXPECT_TRUE(Shown(f.grdG1));
    EXPECT_TRUE(Shown(f.grpBVI));
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
    EXPECT_TRUE(f.chkSMS_On->isChecked());
    EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize), gsm);
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncTxGSM], 2) << "the flag byte stays as read";

    // The fire communicator's two GSM options are loaded but stay hidden.
    PickModel(6);
    ConfigTxBuffer[TZK1::zkTxGSM] = 1;
    ConfigTxBuffer[TZK1::zkGSM_Control] = 1;
    ConfigTxBuffer[TZK1::zkGSM_CIDTX] = 1;
    f.RefreshControls();
    EXPECT_TRUE(f.chkGSM_ControlEnbl->isChecked());
    EXPECT_TRUE(f.chkGSM_CIDTX->isChecked());
    EXPECT_FALSE(Shown(f.chkGSM_ControlEnbl));
    EXPECT_FALSE(Shown(f.chkGSM_CIDTX));
    EXPECT_TRUE(Shown(f.grdG1));
}

TEST_F(WindowTest, TransmissionListPositionsPerModel)
{
    TForm1& f = Open();
    PickModel(5);
    // The same stored value 2 is used for both models in this test. Here it is RS-485 and shows
    // the network number; for model 2 it is GSM-KELO and shows the GSM grid instead.
    ConfigTxBuffer[TPPK5::ppkDevTX] = 2;
    // 9 lies above the range, so the refresh must store 7 here too, at this model's own offset.
    ConfigTxBuffer[TPPK5::ppkBusID] = 9;
    f.RefreshControls();
    EXPECT_EQ(f.bxRTX_Type->currentText(), QStringLiteral("RS-485"));
    EXPECT_TRUE(Shown(f.udBusID));
    EXPECT_EQ(ConfigTxBuffer[TPPK5::ppkBusID], 7);
    EXPECT_FALSE(Shown(f.grdG1));

    PickModel(2);
    ConfigTxBuffer[38] = 2;
    f.RefreshControls();
    EXPECT_EQ(f.bxRTX_Type->currentText(), QStringLiteral("GSM-KELO"));
    EXPECT_TRUE(Shown(f.grdG1));
    EXPECT_FALSE(Shown(f.udBusID));
    EXPECT_FALSE(Shown(f.chkGSM_ControlEnbl));
}

TEST_F(WindowTest, SecondRefreshStoresNothingForAnyModel)
{
    TForm1& f = Open();
    for (uint8_t code = 1; code <= 6; ++code) {
        PickModel(code);
        // Arbitrary bytes, as a panel could send them.
        for (int i = 4; i < CurrentDevice->GetTX_Size() - 1; ++i)
            ConfigTxBuffer[i] = static_cast<uint8_t>(i * 37 + code);
        f.RefreshControls();
        // Whatever the first refresh corrected is already in this snapshot. Only the second
        // refresh is held to storing nothing.
        const TBytes first = Image();
        f.RefreshControls();
        EXPECT_EQ(Image(), first) << int(code);
    }
}

TEST_F(WindowTest, EveryNamedControlExistsUnderItsName)
{
    TForm1& f = Open();
    QStringList names = {"bxDeviceTypeList", "BtnClose", "PortNameBox", "ButtonRead", "ButtonWrite", "StatusBar",
                         "PageMain", "PageShlf", "PGPeriph", "PGZT3", "PG_ZK1", "PG_TX", "PGCNC", "PGUpdate",
                         "grpPartDep", "grpOpControl", "grpRele1", "bxReleAlarm", "bxReleFire", "bxReleControl",
                         "chkUseBuzzer", "chkGuardSnd", "bxSysPartID", "udSndWrkTime", "edtSndWrkTime", "bxLampMode",
                         "lblbxTMLedMode", "bxTMLedMode", "grpFire2", "chkTXCID118", "chkAttSirenON", "grpZK1_rele",
                         "bxZK1ReleAlarm", "bxZK1ReleFire", "chkZK1ReleContr", "chkZK1BuzzerOn", "lbl1", "bxRTX_Type",
                         "lblNetID", "udBusID", "edtBusID", "chkCNC_TxVT", "chkCNC_TxGSM", "chkGSM_CIDTX",
                         "chkGSM_ControlEnbl", "lbl7", "medtDevNumber", "lbl11", "grdG1", "bxGrTryCnt", "bxGrSIM",
                         "bxGrType", "btnGSMFileSave", "btnGSMFileLoad", "chkSMS_On", "btnSMS_Show", "chkUseGPRScfg",
                         "btnGPRS", "grp2", "grpBVI", "chkBVIAlarmSilent", "chkBVIAlarmDuress", "chkResetSNSByBVI",
                         "chkBVIEnableReset", "grpCNCRele", "bxCNCReleAlarm", "bxCNCReleFire", "chkCncFireReleCntr",
                         "chkCncBuzzOn", "lbl16", "edtUpdFileName", "btnUpdFile", "btnUpdate", "pbUpdate",
                         "chkExpBox1", "chkExpBox2", "chkExpBox6", "chkExpBox7"};
    for (int n = 1; n <= 8; ++n)
        for (const char* p : {"FShlfType", "bxShlfPart", "cbbEvZT4Ev", "edtDelayIn", "edtDelayOut", "chkShlfRearm",
                              "chkF_Req"})
            names << QString::fromLatin1(p) + QString::number(n);
    // Dependencies start at partition 2; there is no chkPartDep1. The chkExp boxes below count
    // from 0 because their numbers are bit positions.
    for (int k = 2; k <= 8; ++k)
        names << QStringLiteral("chkPartDep%1").arg(k);
    for (int k = 0; k <= 7; ++k)
        names << QStringLiteral("chkExp%1").arg(k);
    for (int n = 1; n <= 5; ++n)
        names << QStringLiteral("bxFShlfType%1").arg(n) << QStringLiteral("cbbEvZT3Ev%1").arg(n);
    for (int n = 1; n <= 2; ++n)
        names << QStringLiteral("cbbZK1Tactic%1").arg(n) << QStringLiteral("cbbEvZK1_%1").arg(n);
    // findChildren searches the whole widget tree for an exact name. A size of 0 means a control
    // was renamed or never created, and 2 means that a name was used twice, which would make a
    // lookup by name ambiguous.
    for (const QString& n : names)
        EXPECT_EQ(f.findChildren<QWidget*>(n).size(), 1) << n.toStdString();
    // Loop controls carry their loop number.
    EXPECT_EQ(f.findChild<QWidget*>("chkF_Req6")->property("Tag").toInt(), 6);
    EXPECT_EQ(f.findChild<QWidget*>("cbbEvZK1_2")->property("Tag").toInt(), 2);
    EXPECT_EQ(f.findChild<QWidget*>("chkExp7")->property("Tag").toInt(), 7);
    EXPECT_EQ(f.PageMain->tabText(f.PageMain->indexOf(f.PGCNC)), QStringLiteral("Концентратор"));
    EXPECT_EQ(f.chkShlfRearm[1]->toolTip(), QStringLiteral("Автоматическое восстановление шлейфа"));
}

TEST_F(WindowTest, NoTextOfAShownPageIsCutOff)
{
    TForm1& f = Open();
    for (uint8_t code = 1; code <= 6; ++code) {
        PickModel(code);
        // This box governs whether grpBVI is shown, so the click changes which controls of the
        // concentrator page the width check can reach.
        if (code == 3)
            f.chkExp[7]->click();
        // Models 1, 2 and 4 turn GSM on through entry 2 of the list. Model 5 has a list as well,
        // but its entry 2 is RS-485 and its GSM is a check box, so it goes with models 3 and 6.
        if (code != 6 && code != 3 && code != 5)
            Choose(f.bxRTX_Type, 2);
        else
            f.chkCNC_TxGSM->click();
        for (int i = 0; i < f.PageMain->count(); ++i) {
            if (!f.PageMain->isTabVisible(i))
                continue;
            // Widgets on a page that isn't current are not visible and may not have been laid out.
            // The page is brought to the front and the pending events are run before any width is
            // read.
            f.PageMain->setCurrentIndex(i);
            QApplication::processEvents();
            for (QWidget* w : f.PageMain->widget(i)->findChildren<QWidget*>()) {
                if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                         qobject_cast<QComboBox*>(w)))
                    continue;
                // A box is held only to its minimum size hint, while labels and buttons must have
                // their full size hint. Only widths are compared, so text cut off in height is not
                // noticed here.
                const QSize need = qobject_cast<QComboBox*>(w) ? w->minimumSizeHint() : w->sizeHint();
                EXPECT_GE(w->width(), need.width()) << int(code) << " " << w->objectName().toStdString() << " "
                                                    << f.PageMain->widget(i)->objectName().toStdString();
            }
        }
    }
}

namespace {

// A configuration loaded as a file open or a panel read leaves it: the file's or panel's model
// object in CurrentDevice, its bytes in the image, the window still showing the last model.
struct TLoadCase {
    const char* Name;
    uint8_t From;                                   // model shown before
    // Runs while the From model is still current, so it may change the image freely. When it
    // returns null, the test puts the focus on the device type list, so no edited control is
    // involved.
    std::function<QWidget*(TForm1&)> Prepare;      // shows values, gives the control to edit or null
    const char* Typed;                              // typed into it, not yet left; null: none
    uint8_t To;                                     // model loaded
    std::function<void(TDevice&)> Values;           // the loaded configuration
    std::function<void(TForm1&)> Check;             // the pages show the loaded values
};

} // namespace

// Leaving a control can store its value. Each case leaves a control with an old value while
// CurrentDevice already points to a newly loaded model, and the image must come out of the switch
// and refresh unchanged.
TEST_F(WindowTest, ControlBeingEditedDoesNotOverwriteALoadedConfiguration)
{
    TForm1& f = Open();
    const TLoadCase cases[] = {
        {"relay lists of the concentrator, not focused, fire communicator loaded", 3,
         [](TForm1& F) {
             // 0x44 puts both relay lists on entry 4. The loaded value 0x21 means alarm 2 and fire
             // 1, so neither nibble matches the old one and a late store from either list would be
             // seen.
             ConfigTxBuffer[TCNC1::cncRele] = 0x44;
             F.RefreshControls();
             return static_cast<QWidget*>(nullptr);
         },
         nullptr, 6, [](TDevice& D) { D.SetParam(prmRele, 0x21); },
         [](TForm1& F) {
             EXPECT_EQ(F.bxZK1ReleAlarm->currentIndex(), 2);
             EXPECT_EQ(F.bxZK1ReleFire->currentIndex(), 1);
         }},
        {"relay list of the concentrator, fire communicator loaded", 3,
         [](TForm1& F) {
             ConfigTxBuffer[TCNC1::cncRele] = 0x44;
             F.RefreshControls();
             return static_cast<QWidget*>(F.bxCNCReleAlarm);
         },
         nullptr, 6, [](TDevice& D) { D.SetParam(prmRele, 0x21); },
         [](TForm1& F) {
             EXPECT_EQ(F.bxZK1ReleAlarm->currentIndex(), 2);
             EXPECT_EQ(F.bxZK1ReleFire->currentIndex(), 1);
         }},
        {"relay list of the concentrator, concentrator loaded", 3,
         [](TForm1& F) {
             ConfigTxBuffer[TCNC1::cncRele] = 0x44;
             F.RefreshControls();
             // The same model is loaded here, so this list stays in use and its byte offset is the
             // same. Only the order of refresh and store keeps the old 4 from replacing the loaded
             // 1.
             return static_cast<QWidget*>(F.bxCNCReleFire);
         },
         nullptr, 3, [](TDevice& D) { D.SetParam(prmRele, 0x21); },
         [](TForm1& F) { EXPECT_EQ(F.bxCNCReleFire->currentIndex(), 1); }},
        {"entry delay, loop 1 no longer a door loop", 2,
         [](TForm1& F) {
             // Type 7 is the door type, the one that shows the delay fields. Without it the field
             // would be hidden and couldn't take the focus.
             Choose(F.FShlfType[1], 7);
             return static_cast<QWidget*>(F.edtDelayIn[1]);
         },
         "45", 2,
         [](TDevice& D) {
             // Type 5 hides the delay fields, so the refresh hides the very field being edited.
             // The typed 45 must give way to the model's 12, in the field's text as well as in the
             // image.
             D.SetShlfType(1, 5);
             D.SetShlfDelay(1, false, 12);
         },
         [](TForm1& F) { EXPECT_EQ(F.edtDelayIn[1]->text(), QStringLiteral("12")); }},
        {"entry delay, concentrator loaded", 2,
         [](TForm1& F) {
             Choose(F.FShlfType[1], 7);
             return static_cast<QWidget*>(F.edtDelayIn[1]);
         },
         "45", 3, [](TDevice&) {}, [](TForm1&) {}},
        {"device number, configuration without GSM loaded", 2,
         [](TForm1& F) {
             // Entry 2 is GSM-KELO, which shows the number field. Its page must also be current
             // before the field can take the focus.
             Choose(F.bxRTX_Type, 2);
             F.PageMain->setCurrentWidget(F.PG_TX);
             return static_cast<QWidget*>(F.medtDevNumber);
         },
         "0042", 3, [](TDevice&) {}, [](TForm1& F) { EXPECT_FALSE(Shown(F.medtDevNumber)); }},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PickModel(c.From);
        QWidget* edited = c.Prepare(f);
        if (!edited)
            edited = f.bxDeviceTypeList;
        edited->setFocus();
        // Focus arrives through the event loop, so the test waits for it. Typing before that could
        // miss the field, and the case would pass without testing anything.
        ASSERT_TRUE(RunUntil([&] { return edited->hasFocus(); }, 2000));
        if (auto* edit = qobject_cast<QLineEdit*>(edited); edit && c.Typed) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            // Typing starts at the first position, so the number is entered from its first digit
            // wherever deleting left the cursor.
            edit->setCursorPosition(0);
            QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
        }

        const std::shared_ptr<TDevice> loaded = CreateDevice(c.To);
        // The defaults come first because they would overwrite the case's own values if they were
        // set afterwards.
        loaded->SetDefaults();
        c.Values(*loaded);
        // The new model becomes current before the window knows about it, the order a file open or
        // panel read leaves behind. From here on, an old control that stores its value writes into
        // the loaded configuration.
        CurrentDevice = loaded;
        const TBytes image = Image();
        const TBytes gsm(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize);
        f.SetDevice(c.To);
        f.RefreshControls();
        // Focus changes caused by hidden controls may still be queued. They are run before the
        // comparison so that a late store is caught as well.
        QApplication::processEvents();
        EXPECT_EQ(Image(), image);
        EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize), gsm);
        c.Check(f);
    }
}

TEST_F(WindowTest, RefreshHidingAFocusedDelayFieldStoresTheModelsDelay)
{
    TForm1& f = Open();
    PickModel(2);
    Choose(f.FShlfType[1], 7);
    f.edtDelayIn[1]->setFocus();
    ASSERT_TRUE(RunUntil([&] { return f.edtDelayIn[1]->hasFocus(); }, 2000));
    f.edtDelayIn[1]->selectAll();
    QTest::keyClicks(f.edtDelayIn[1], QStringLiteral("45"));
    // The model changes under the page, then the page is refreshed: the field is hidden.
    CurrentDevice->SetShlfType(1, 5);
    CurrentDevice->SetShlfDelay(1, false, 12);
    // The model now holds 12 while the field still shows 45. Hiding a focused field makes it lose
    // the focus, and leaving it stores its text, so the refresh must have put 12 into the field by
    // then.
    const TBytes image = Image();
    f.RefreshControls();
    EXPECT_FALSE(Shown(f.edtDelayIn[1]));
    EXPECT_EQ(f.edtDelayIn[1]->text(), QStringLiteral("12"));
    EXPECT_EQ(CurrentDevice->GetShlfDelay(1, false), 12);
    EXPECT_EQ(Image(), image);
}

TEST_F(WindowTest, LoopTypeImagesAreDrawnOnceAndReusedAcrossBoxesAndSwitches)
{
    TForm1& f = Open();
    // The images an item shows: the icon and its 16-pixel pixmap, by cache key.
    auto keys = [](const QComboBox* Box, int Item) {
        const QIcon icon = Box->itemIcon(Item);
        // Qt gives copies that share their data the same cache key, and separately made images
        // different ones. Equal keys therefore prove reuse, which comparing pixels would not.
        return std::pair(icon.cacheKey(), icon.pixmap(QSize(16, 16)).cacheKey());
    };
    PickModel(1);
    std::vector<std::pair<qint64, qint64>> first;
    for (int t = 0; t < 8; ++t) {
        ASSERT_FALSE(f.FShlfType[1]->itemIcon(t).isNull()) << t;
        first.push_back(keys(f.FShlfType[1], t));
    }
    // Each type is compared with the next one, and type 7 with type 0 through the modulo. This
    // would reveal one picture handed out for every type.
    for (int t = 0; t < 8; ++t)
        EXPECT_NE(first[t].second, first[(t + 1) % 8].second) << "types " << t << " share an image";
    // Other boxes, and the same boxes after switches to other models and back, show those very images.
    for (uint8_t code : {4, 5, 6, 1}) {
        SCOPED_TRACE(int(code));
        PickModel(code);
        std::vector<QComboBox*> boxes;
        // Element 0 of these arrays is skipped because the loop numbers start at 1; begin() + 1 to
        // begin() + 6 covers loops 1 to 5.
        if (code == 5)
            boxes.assign(f.bxFShlfType.begin() + 1, f.bxFShlfType.begin() + 6);
        else if (code == 6)
            boxes.assign(f.cbbZK1Tactic.begin() + 1, f.cbbZK1Tactic.begin() + 3);
        else
            boxes.assign(f.FShlfType.begin() + 1, f.FShlfType.begin() + 9);
        for (QComboBox* box : boxes)
            for (int t = 0; t < std::min(box->count(), 8); ++t)
                EXPECT_EQ(keys(box, t), first[t]) << box->objectName().toStdString() << " type " << t;
    }
}

TEST_F(WindowTest, EventBoxesOfAKindListFromOneSharedList)
{
    TForm1& f = Open();
    PickModel(1);
    // Comparing model pointers shows that the boxes share one list object; equal texts alone would
    // also fit separate copies.
    const QAbstractItemModel* common = f.cbbEvZT4Ev[1]->model();
    for (int n = 2; n <= 8; ++n)
        EXPECT_EQ(f.cbbEvZT4Ev[n]->model(), common) << n;
    PickModel(5);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(f.cbbEvZT3Ev[n]->model(), common) << n;
    PickModel(6);
    EXPECT_EQ(f.cbbEvZK1_[1]->model(), f.cbbEvZK1_[2]->model());
    // The fire communicator lists 225 events instead of 178, so its boxes share a list of their
    // own.
    EXPECT_NE(f.cbbEvZK1_[1]->model(), common);
    // A choice in one box is that box's own.
    PickModel(1);
    // The type is chosen before the event, since a type change sets the loop's default event and
    // would replace the choice.
    Choose(f.FShlfType[1], 3);
    Choose(f.cbbEvZT4Ev[1], 10);
    EXPECT_EQ(f.cbbEvZT4Ev[1]->currentIndex(), 10);
    for (int n = 2; n <= 8; ++n) {
        EXPECT_EQ(f.cbbEvZT4Ev[n]->count(), 178) << n;
        EXPECT_NE(f.cbbEvZT4Ev[n]->currentIndex(), 10) << n;
    }
    EXPECT_EQ(CurrentDevice->GetShlfCID(1), f.cbbEvZT4Ev[1]->GetCIDByte(f.cbbEvZT4Ev[1]->currentText()));
}

TEST_F(WindowTest, StartUpBuildsNoPopupListAndEveryListIsCompleteWhenOpened)
{
    TForm1& f = Open();
    // The lists Qt builds only when a user first opens them; what they list is there from the start.
    std::vector<QComboBox*> boxes = {f.bxDeviceTypeList, f.bxRTX_Type, f.bxReleAlarm, f.bxLampMode};
    for (int n = 1; n <= 8; ++n) {
        boxes.push_back(f.FShlfType[n]);
        boxes.push_back(f.cbbEvZT4Ev[n]);
    }
    for (QComboBox* box : boxes)
        EXPECT_TRUE(box->findChildren<QAbstractItemView*>().isEmpty()) << box->objectName().toStdString();
    const std::pair<QComboBox*, int> opened[] = {{f.FShlfType[1], 8}, {f.cbbEvZT4Ev[8], 178}, {f.bxLampMode, 10}};
    for (const auto& [box, rows] : opened) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(RunUntil([&] { return view->isVisible(); }, 2000));
        EXPECT_EQ(view->model()->rowCount(), rows);
        QTest::keyClick(view, Qt::Key_Escape);
        // Waiting for the popup to close keeps it from taking the keys or the focus meant for the
        // next box.
        ASSERT_TRUE(RunUntil([&] { return !view->isVisible(); }, 2000));
    }
}
