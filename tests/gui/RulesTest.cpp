// The rules of the loop pages and the handlers of the periphery and concentrator pages.
#include "WindowFixture.h"

#include "DevCNC1.h"
#include "DevZK1.h"

namespace {

// The first byte of a loop in the eight-loop models, so loop 2 is at 8. It holds the partition in
// the low three bits, the type from bit 3 up, and in model 1 the re-arm flag in bit 6.
constexpr int LoopByte(int N) { return 4 * N; }

// What the controls of one loop must look like after its type is chosen. Ticked and enabled are
// checked even where the control is hidden, and DelayText is the text of both delay fields whether
// or not they are shown.
struct TTypeCase {
    int Type;
    bool EventEnabled;
    bool RearmShown, RearmTicked, RearmEnabled;
    bool DelaysShown;
    const char* DelayText;
    bool FireShown;
};

// The resulting state of a loop's controls by type.
const TTypeCase TypeCases[] = {
    {0, false, false, false, true, false, "0", false},
    {1, true, true, true, true, false, "0", false},
    {2, true, true, true, true, false, "0", false},
    {3, true, true, true, true, false, "0", true},
    {4, true, true, true, false, false, "0", false},
    {5, true, true, true, true, false, "0", false},
    {6, true, true, true, true, false, "0", false},
    {7, true, true, true, true, true, "30", false},
    {8, true, true, true, true, false, "0", true},
};

} // namespace

TEST_F(WindowTest, TypeChangeSetsTheLoopsControls)
{
    TForm1& f = Open();
    PickModel(4); // the list with all nine types
    // Loop 3 stands for all eight loops here; the others keep what the model gives them.
    const int n = 3;
    for (const TTypeCase& c : TypeCases) {
        SCOPED_TRACE(c.Type);
        // Start from a loop with a non-default event, delays, re-request ticked.
        PickModel(4);
        // 50, 12 and 13 differ from what choosing a type sets, so the checks can tell a value that
        // was kept from one that was written.
        CurrentDevice->SetShlfCID(n, 50);
        CurrentDevice->SetShlfDelay(n, false, 12);
        CurrentDevice->SetShlfDelay(n, true, 13);
        f.RefreshControls();
        f.chkF_Req[n]->setChecked(true); // after the refresh, which sets it from the model
        Choose(f.FShlfType[n], c.Type);
        EXPECT_EQ(CurrentDevice->GetShlfType(n), c.Type);
        EXPECT_EQ(f.cbbEvZT4Ev[n]->isEnabled(), c.EventEnabled);
        // Switching a loop off disables the event box but keeps the event in the model. The other
        // types replace it with the default for the type, and the box must show that same event.
        if (c.Type == 0) {
            EXPECT_EQ(CurrentDevice->GetShlfCID(n), 50) << "the stored event stays";
        } else {
            EXPECT_EQ(CurrentDevice->GetShlfCID(n), DefShlfCID(static_cast<uint8_t>(c.Type)));
            EXPECT_EQ(f.cbbEvZT4Ev[n]->GetCIDByte(f.cbbEvZT4Ev[n]->currentText()),
                      DefShlfCID(static_cast<uint8_t>(c.Type)));
        }
        EXPECT_EQ(Shown(f.chkShlfRearm[n]), c.RearmShown);
        EXPECT_EQ(f.chkShlfRearm[n]->isChecked(), c.RearmTicked);
        EXPECT_EQ(f.chkShlfRearm[n]->isEnabled(), c.RearmEnabled);
        EXPECT_EQ(Shown(f.edtDelayIn[n]), c.DelaysShown);
        EXPECT_EQ(Shown(f.edtDelayOut[n]), c.DelaysShown);
        EXPECT_EQ(f.edtDelayIn[n]->text(), QString::fromLatin1(c.DelayText));
        EXPECT_EQ(f.edtDelayOut[n]->text(), QString::fromLatin1(c.DelayText));
        // Only the door type writes delays, 30 for both. For the others the fields show 0 while
        // the model still holds 12 and 13, so the shown text is not what is stored.
        EXPECT_EQ(CurrentDevice->GetShlfDelay(n, false), c.DelaysShown ? 30 : 12);
        EXPECT_EQ(CurrentDevice->GetShlfDelay(n, true), c.DelaysShown ? 30 : 13);
        EXPECT_EQ(Shown(f.chkF_Req[n]), c.FireShown);
        EXPECT_FALSE(f.chkF_Req[n]->isChecked());
    }
}

TEST_F(WindowTest, ReArmAndReRequestReachTheModelOnlyBeforeAWrite)
{
    TForm1& f = Open();
    PickModel(1);
    // Clears bit 6 of byte 8 only, so the loop's type and partition stay as they were.
    ConfigTxBuffer[LoopByte(2)] &= ~0x40; // loop 2: re-arm off in the model
    f.RefreshControls();
    Choose(f.FShlfType[2], 4); // technological: re-arm shown ticked and disabled
    EXPECT_EQ(CurrentDevice->GetShlfRearm(2), 0) << "nothing written at the type change";
    Choose(f.FShlfType[5], 0);
    // Copies the page's boxes into the model, as happens before a write. Until then the page and
    // the model may disagree: loop 2 shows re-arm ticked while its bit is still 0.
    f.UpdateAllTXBuffers();
    EXPECT_NE(CurrentDevice->GetShlfRearm(2), 0);
    EXPECT_EQ(CurrentDevice->GetShlfRearm(5), 0);

    // Fire to two-threshold fire (and back) unticks the box, which stays visible.
    PickModel(4);
    f.chkF_Req[7]->setChecked(true);
    Choose(f.FShlfType[7], 8);
    EXPECT_TRUE(Shown(f.chkF_Req[7]));
    EXPECT_FALSE(f.chkF_Req[7]->isChecked());
    f.chkF_Req[7]->setChecked(true);
    f.UpdateAllTXBuffers();
    EXPECT_NE(CurrentDevice->GetShlfFireReCheck(7), 0);
    // The neighbouring loop was not ticked, so its bit must stay 0; this catches a flag stored
    // under the wrong loop number.
    EXPECT_EQ(CurrentDevice->GetShlfFireReCheck(8), 0);
}

TEST_F(WindowTest, DoorDelaysStayInTheModelWhenTheTypeChanges)
{
    TForm1& f = Open();
    PickModel(2);
    Choose(f.FShlfType[3], 7);
    EXPECT_EQ(CurrentDevice->GetShlfDelay(3, false), 30);
    EXPECT_EQ(CurrentDevice->GetShlfDelay(3, true), 30);
    // Type 5 has no delays, so the fields vanish, but the 30 and 30 written by the door type
    // remain stored. Code that reads the delays must look at the type first.
    Choose(f.FShlfType[3], 5);
    EXPECT_FALSE(Shown(f.edtDelayIn[3]));
    EXPECT_EQ(CurrentDevice->GetShlfDelay(3, false), 30);
    EXPECT_EQ(CurrentDevice->GetShlfDelay(3, true), 30);
}

TEST_F(WindowTest, DelaysTypedAndLeftAreBounded)
{
    TForm1& f = Open();
    PickModel(1); // loop 1 is a door loop
    // Numbers are clamped to 0..99, and text that isn't a number gives the default 30. The text 07
    // stays as typed although 7 is stored, so a valid entry is not reformatted.
    struct {
        const char* Typed;
        const char* Shown;
        int Stored;
    } cases[] = {{"150", "99", 99}, {"-3", "0", 0}, {"", "30", 30}, {"abc", "30", 30}, {"07", "07", 7}, {"45", "45", 45}};
    for (bool exit : {false, true}) {
        TExitEdit* e = exit ? f.edtDelayOut[1] : f.edtDelayIn[1];
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Typed) + (exit ? " exit" : " entry"));
            // 200 is outside the range the field can store, so it marks the model as untouched
            // until the field is left, and every case must replace it.
            CurrentDevice->SetShlfDelay(1, exit, 200);
            e->setFocus();
            ASSERT_TRUE(RunUntil([&] { return e->hasFocus(); }, 2000));
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, QString::fromLatin1(c.Typed));
            EXPECT_EQ(CurrentDevice->GetShlfDelay(1, exit), 200) << "nothing before leaving";
            f.bxShlfPart[1]->setFocus(); // leave the field
            ASSERT_TRUE(RunUntil([&] { return !e->hasFocus(); }, 2000));
            EXPECT_EQ(e->text(), QString::fromLatin1(c.Shown));
            EXPECT_EQ(CurrentDevice->GetShlfDelay(1, exit), c.Stored);
        }
    }
}

TEST_F(WindowTest, PartsLogicEnablesDependenciesOfGuardPartitions)
{
    TForm1& f = Open();
    PickModel(2);
    // The partition is set before the type, so when an enabled type arrives the loop is already in
    // its target partition. Switching off the remaining loops keeps earlier settings from adding
    // guard partitions.
    auto setLoops = [&](std::initializer_list<std::pair<int, int>> TypePart) {
        // loop n gets TypePart[n-1] (type, partition 1..8); the rest off in partition 1
        int n = 1;
        for (auto [t, p] : TypePart) {
            Choose(f.bxShlfPart[n], p - 1);
            Choose(f.FShlfType[n], t);
            ++n;
        }
        for (; n <= 8; ++n) {
            Choose(f.bxShlfPart[n], 0);
            Choose(f.FShlfType[n], 0);
        }
    };
    auto enabled = [&] {
        std::vector<int> on;
        for (int k = 2; k <= 8; ++k)
            if (f.chkPartDep[k]->isEnabled())
                on.push_back(k);
        return on;
    };

    // Type 5 is a guard type. Partition 2 now has a guard loop, so its dependency box is enabled
    // and its bit in the no-guard mask stays clear.
    setLoops({{5, 2}});
    EXPECT_EQ(enabled(), std::vector<int>{2});
    EXPECT_EQ(CurrentDevice->GetNoGuardParts(), 0x00);

    // Type 1 is enabled but is not a guard type, so partition 3 can't have a dependency and is
    // marked in the mask: bit 3 - 1 gives 0x04.
    setLoops({{1, 3}});
    EXPECT_EQ(enabled(), std::vector<int>{});
    EXPECT_EQ(CurrentDevice->GetNoGuardParts(), 0x04);

    // Moving the only guard loop of partition 5 to 6.
    setLoops({{6, 5}});
    f.chkPartDep[5]->setChecked(true);
    // Index 5 is partition 6. Partition 5 loses its only guard loop, so its box is disabled and
    // its tick removed; the tick must not move along to partition 6.
    Choose(f.bxShlfPart[1], 5);
    EXPECT_FALSE(f.chkPartDep[5]->isEnabled());
    EXPECT_FALSE(f.chkPartDep[5]->isChecked());
    EXPECT_TRUE(f.chkPartDep[6]->isEnabled());
    EXPECT_FALSE(f.chkPartDep[6]->isChecked());

    // A ticked dependency reaches the model before a write; an unticked one is cleared.
    f.chkPartDep[6]->setChecked(true);
    f.UpdateAllTXBuffers();
    // Partition 6 is bit 5, so 0x20. Bit 4 is clear because the tick for partition 5 was dropped
    // with its guard loop.
    EXPECT_EQ(CurrentDevice->GetPartDeps(), 0x20);
}

TEST_F(WindowTest, DependencyOfAPartitionWithoutGuardLoopShowsUntickedAndIsDroppedAtWrite)
{
    TForm1& f = Open();
    PickModel(1);
    // Bit 4 stands for partition 5. The refresh shows the box unticked without correcting the
    // byte, and the update before a write then stores what the boxes show.
    ConfigTxBuffer[37] = 0x10; // partition 5 depends, but holds no loop
    f.RefreshControls();
    EXPECT_FALSE(f.chkPartDep[5]->isChecked());
    EXPECT_FALSE(f.chkPartDep[5]->isEnabled());
    EXPECT_EQ(ConfigTxBuffer[37], 0x10) << "kept until the next write";
    f.UpdateAllTXBuffers();
    EXPECT_EQ(ConfigTxBuffer[37], 0x00);
}

TEST_F(WindowTest, SmallModelTypeChanges)
{
    TForm1& f = Open();
    PickModel(6);
    const TBytes before = Image();
    Choose(f.cbbZK1Tactic[2], 4);
    EXPECT_EQ(f.cbbEvZK1_[2]->GetCIDByte(f.cbbEvZK1_[2]->currentText()), 37);
    TBytes expected = before;
    // In the two small models loop n has its type at offset 2n + 2 and its event right after it.
    // Loop 2 is therefore at 6 and 7, and loop 3 below at 8 and 9. The image starts at offset 4.
    expected[6 - 4] = 4;
    expected[7 - 4] = 37;
    EXPECT_EQ(Image(), expected);
    Choose(f.cbbZK1Tactic[2], 0);
    EXPECT_FALSE(f.cbbEvZK1_[2]->isEnabled());
    EXPECT_EQ(ConfigTxBuffer[7], 37);
    EXPECT_EQ(ConfigTxBuffer[6], 0);

    PickModel(5);
    Choose(f.bxFShlfType[3], 7);
    EXPECT_EQ(ConfigTxBuffer[8], 7);
    EXPECT_EQ(ConfigTxBuffer[9], 23);
    // The first list entry stores event 1, not 0: the byte comes from the event the entry names,
    // not from its position.
    Choose(f.cbbEvZT3Ev[3], 0);
    EXPECT_EQ(ConfigTxBuffer[9], 1);
}

TEST_F(WindowTest, RelayListsChangeOnlyTheirNibble)
{
    TForm1& f = Open();
    struct {
        uint8_t Code;
        TListBox* Alarm;
        TListBox* Fire;
        // The byte that holds both relay nibbles sits at a different place in each model, so a
        // handler with a fixed offset would fail on one of these rows.
        int Offset;
    } pages[] = {{1, f.bxReleAlarm, f.bxReleFire, 40},
                 {4, f.bxReleAlarm, f.bxReleFire, 41},
                 {3, f.bxCNCReleAlarm, f.bxCNCReleFire, TCNC1::cncRele},
                 {6, f.bxZK1ReleAlarm, f.bxZK1ReleFire, TZK1::zkRele}};
    for (const auto& p : pages) {
        SCOPED_TRACE(int(p.Code));
        PickModel(p.Code);
        ConfigTxBuffer[p.Offset] = 0x21;
        f.RefreshControls();
        // From 0x21, fire entry 3 replaces the low nibble and gives 0x23; alarm entry 5 then
        // replaces the high nibble and gives 0x53.
        ChooseAndClose(p.Fire, 3);
        EXPECT_EQ(ConfigTxBuffer[p.Offset], 0x23);
        ChooseAndClose(p.Alarm, 5);
        EXPECT_EQ(ConfigTxBuffer[p.Offset], 0x53);
        OpenAndClose(p.Alarm); // opened and closed without a new choice
        EXPECT_EQ(ConfigTxBuffer[p.Offset], 0x53);
    }
}

TEST_F(WindowTest, ListWithoutSelectionWritesNothing)
{
    TForm1& f = Open();
    PickModel(1);
    ConfigTxBuffer[40] = 0x7F; // both relay nibbles beyond the list
    ConfigTxBuffer[44] = 0xAB; // lamp and LED beyond
    f.RefreshControls();
    const TBytes before = Image();
    for (TListBox* b : {f.bxReleAlarm, f.bxReleFire, f.bxLampMode, f.bxTMLedMode}) {
        ASSERT_EQ(b->currentIndex(), -1);
        OpenAndClose(b);
        ASSERT_EQ(b->currentIndex(), -1);
        // The signal is also emitted directly, so the handler runs with an index of -1. Stored as
        // it stands, -1 would fill a nibble with ones and change the byte.
        emit b->exited();
    }
    EXPECT_EQ(Image(), before);
}

TEST_F(WindowTest, LampSysPartAndTwoThresholdBits)
{
    TForm1& f = Open();
    PickModel(1);
    // The lamp mode is the low nibble and the LED mode the high one: 0x10 becomes 0x19 with lamp
    // 9, then 0x89 with LED 8. Each choice must keep the other's nibble.
    ConfigTxBuffer[44] = 0x10;
    ConfigTxBuffer[42] = 0xC0;
    f.RefreshControls();
    ChooseAndClose(f.bxLampMode, 9);
    EXPECT_EQ(ConfigTxBuffer[44], 0x19);
    ChooseAndClose(f.bxTMLedMode, 8);
    EXPECT_EQ(ConfigTxBuffer[44], 0x89);
    ChooseAndClose(f.bxSysPartID, 4);
    EXPECT_EQ(ConfigTxBuffer[42], 0xC4);

    PickModel(4);
    // Bit 5 is the first option and bit 6 the second. Bit 7 belongs to neither box and has to
    // survive all three clicks.
    ConfigTxBuffer[43] = 0x80;
    f.RefreshControls();
    f.chkTXCID118->click();
    EXPECT_EQ(ConfigTxBuffer[43], 0xA0);
    f.chkAttSirenON->click();
    EXPECT_EQ(ConfigTxBuffer[43], 0xE0);
    f.chkTXCID118->click();
    EXPECT_EQ(ConfigTxBuffer[43], 0xC0);
}

TEST_F(WindowTest, CircuitBuzzerAndSirenBoxes)
{
    TForm1& f = Open();
    PickModel(1);
    // 0xC6 has bits 1, 2, 6 and 7 set. The box number is the bit number, so box 6 takes away 0x40
    // and leaves 0x86, and box 1 takes away 0x02 and leaves 0x84.
    ConfigTxBuffer[39] = 0xC6;
    f.RefreshControls();
    f.chkExpBox[6]->click();
    EXPECT_EQ(ConfigTxBuffer[39], 0x86);
    f.chkExpBox[1]->click();
    EXPECT_EQ(ConfigTxBuffer[39], 0x84);
    f.chkGuardSnd->click(); // TPPKP: bit 6 of prmSysCFG; buzzer and partition bits stay
    EXPECT_EQ(ConfigTxBuffer[42], 0x80);
    f.chkUseBuzzer->click();
    EXPECT_EQ(ConfigTxBuffer[42], 0x00);

    PickModel(3);
    f.chkCncFireReleCntr->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncOPsCheck], 0x02);
    f.chkCncBuzzOn->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBuzzer], 0);

    PickModel(6);
    f.chkZK1ReleContr->click();
    EXPECT_EQ(ConfigTxBuffer[TZK1::zkOPsCheck], 0x02);
    f.chkZK1BuzzerOn->click();
    EXPECT_EQ(ConfigTxBuffer[TZK1::zkBuzzer], 0);
}

TEST_F(WindowTest, UpDownFieldsStoreTheirPositionWithinTheRange)
{
    TForm1& f = Open();
    PickModel(2);
    // The networked panel keeps the sounder minutes at 44, one byte further than model 1, where 44
    // holds the lamp and LED modes.
    ConfigTxBuffer[44] = 10;
    f.RefreshControls();
    f.udSndWrkTime->stepUp();
    EXPECT_EQ(ConfigTxBuffer[44], 10) << "at the bound nothing changes";
    f.udSndWrkTime->stepDown();
    EXPECT_EQ(ConfigTxBuffer[44], 9);
    EXPECT_EQ(f.edtSndWrkTime->text(), QStringLiteral("9"));
    ConfigTxBuffer[38] = 3;
    f.RefreshControls();
    f.udBusID->stepUp();
    EXPECT_EQ(ConfigTxBuffer[46], 2);
}

TEST_F(WindowTest, ConcentratorBytes)
{
    TForm1& f = Open();
    PickModel(3);
    // Bit 1 starts set and must survive the two clicks: the reset box adds 0x80, giving 0x82, and
    // the silent box adds 0x01, giving 0x83.
    ConfigTxBuffer[TCNC1::cncBVIAlarm] = 0x02;
    ConfigTxBuffer[TCNC1::cncExpMask] = 0x81;
    f.RefreshControls();
    EXPECT_TRUE(Shown(f.grpBVI));
    f.chkResetSNSByBVI->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBVIAlarm], 0x82);
    f.chkBVIAlarmSilent->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBVIAlarm], 0x83);
    f.chkExp[7]->click(); // remove the indication unit
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncExpMask], 0x01);
    EXPECT_FALSE(Shown(f.grpBVI));
    // Removing the indication unit hides its group but keeps its flags in the image, so the ticks
    // are right again when the unit is put back.
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncBVIAlarm], 0x83);
    f.chkExp[7]->click();
    EXPECT_TRUE(Shown(f.grpBVI));
    EXPECT_TRUE(f.chkResetSNSByBVI->isChecked());
    f.chkExp[3]->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncExpMask], 0x89);
    f.chkCNC_TxVT->click();
    EXPECT_EQ(ConfigTxBuffer[TCNC1::cncTxVT], 1);
}

TEST_F(WindowTest, SwitchingGsmOnResetsTheDestinations)
{
    TForm1& f = Open();
    PickModel(2);
    // 77 and the SMS flag are there to be lost. Choosing GSM on the page resets the GSM block to
    // number 1 with SMS off, whereas a refresh that finds GSM on keeps the block.
    GsmBlock.SetDeviceNum(77);
    GsmBlock.UseSMS() = 1;
    Choose(f.bxRTX_Type, 2);
    EXPECT_EQ(ConfigTxBuffer[38], 2);
    EXPECT_TRUE(Shown(f.grdG1));
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0001"));
    EXPECT_EQ(GsmBlock.DeviceNum(), 1);
    EXPECT_EQ(GsmBlock.UseSMS(), 0);
    EXPECT_FALSE(f.chkSMS_On->isChecked());
    Choose(f.bxRTX_Type, 3);
    EXPECT_FALSE(Shown(f.grdG1));
    EXPECT_TRUE(Shown(f.udBusID));

    PickModel(5);
    f.chkCNC_TxGSM->click();
    // Model 5 stores its GSM switch in a byte of its own, apart from the transmission list, so the
    // box writes 1 and 0 there.
    EXPECT_EQ(ConfigTxBuffer[14], 1);
    EXPECT_TRUE(Shown(f.grdG1));
    EXPECT_TRUE(Shown(f.chkGSM_ControlEnbl));
    f.chkGSM_CIDTX->click();
    EXPECT_EQ(ConfigTxBuffer[19], 1);
    f.chkCNC_TxGSM->click();
    EXPECT_EQ(ConfigTxBuffer[14], 0);
    EXPECT_FALSE(Shown(f.grdG1));
}

TEST_F(WindowTest, LeavingTheLoopPageRecomputesTheNoGuardMask)
{
    TForm1& f = Open();
    PickModel(2);
    f.FShlfType[1]->setFocus();
    ASSERT_TRUE(RunUntil([&] { return f.FShlfType[1]->hasFocus(); }, 2000));
    // The filler stays while the focus moves between controls of the loop page. Only leaving the
    // page, here for the port box, computes the mask anew from the loops shown.
    ConfigTxBuffer[36] = 0x5A; // not what the page shows
    f.bxShlfPart[2]->setFocus(); // still on the page
    ASSERT_TRUE(RunUntil([&] { return f.bxShlfPart[2]->hasFocus(); }, 2000));
    EXPECT_EQ(ConfigTxBuffer[36], 0x5A);
    f.PortNameBox->setFocus();
    ASSERT_TRUE(RunUntil([&] { return f.PortNameBox->hasFocus(); }, 2000));
    EXPECT_EQ(ConfigTxBuffer[36], 0x00);
}

TEST_F(WindowTest, DeviceNumberIsStoredWhenTheFieldIsLeftWithFourDigits)
{
    TForm1& f = Open();
    PickModel(2);
    Choose(f.bxRTX_Type, 2);
    f.PageMain->setCurrentWidget(f.PG_TX);
    // The cases depend on their order: 12 has too few digits to be stored, so the 9999 of the case
    // before it must remain.
    for (auto [typed, stored] : {std::pair<const char*, int>{"0042", 42}, {"9999", 9999}, {"12", 9999}}) {
        f.medtDevNumber->setFocus();
        ASSERT_TRUE(RunUntil([&] { return f.medtDevNumber->hasFocus(); }, 2000));
        f.medtDevNumber->selectAll();
        QTest::keyClick(f.medtDevNumber, Qt::Key_Delete);
        f.medtDevNumber->setCursorPosition(0);
        QTest::keyClicks(f.medtDevNumber, QString::fromLatin1(typed));
        f.bxRTX_Type->setFocus();
        ASSERT_TRUE(RunUntil([&] { return !f.medtDevNumber->hasFocus(); }, 2000));
        EXPECT_EQ(GsmBlock.DeviceNum(), stored) << typed;
    }
    // The number is stored high byte first: 9999 is 0x270F, so 0x27 is at offset 4 and 0x0F at
    // offset 5.
    EXPECT_EQ(GsmTxBuffer[4], 0x27);
    EXPECT_EQ(GsmTxBuffer[5], 0x0F);
}
