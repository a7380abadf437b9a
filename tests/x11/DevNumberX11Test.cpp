// The device number field and the destination grid on a real X server, driven through it with
// xdotool as a user drives them: the window system activates the windows and moves the focus,
// keys and clicks come from the server, message boxes are really shown and answered with keys.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "Devices.h"
#include "FormGprs.h"
#include "GlobalVars.h"
#include "GprsWindow.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "MyConst.h"
#include "PanelSim.h"
#include "RunUntil.h"
#include "SmsWindow.h"
#include "UnitData.h"
#include "UnitDevProg.h"
#include "UnitMain.h"
#include "X11Window.h"

using panelsim::TBytes;

namespace {

constexpr int colTries = 2, colSIM = 3, colPhone = 5;

const QString Refusal = QStringLiteral("Номер прибора должен состоять из четырёх цифр.\n"
                                       "Клавиша Esc возвращает прежний номер");

// Block 2 with device number 1 and the rows Rows switched on: one attempt, both SIM cards,
// Voice, the phone "+700" and the row's number.
TBytes Destinations(std::initializer_list<int> Rows)
{
    TBytes data = {0x00, 0x01, 0x00, 0x00};
    for (int r = 1; r <= 5; ++r) {
        if (std::find(Rows.begin(), Rows.end(), r) == Rows.end()) {
            data.push_back(0x00);
            continue;
        }
        const TBytes record = {0x06, 0x20, '+', '7', '0', '0', static_cast<uint8_t>('0' + r)};
        data.insert(data.end(), record.begin(), record.end());
    }
    return panelsim::BlockFrame(blkGsmDestinations, data);
}

} // namespace

class DevNumberX11 : public X11Window {
protected:
    // A panel of model Code with the GSM communicator, destinations Block2 (a block-2 frame).
    void Panel(uint8_t Code, const TBytes& Block2)
    {
        if (!Sim) {
            Sim = std::make_unique<panelsim::TPanelSim>(Code);
            Sim->SetImage(panelsim::FactoryImage(Code, true));
            Form->PortNameBox->setEditText(QString::fromStdString(Sim->SlavePath()));
        }
        Sim->SetBlock(blkGsmDestinations, Block2);
    }

    void Transfer(QPushButton* Button)
    {
        Click(Button);
        ASSERT_TRUE(RunUntil([&] { return !TransferRunning() && Form->ButtonRead->isEnabled(); }, 30000))
            << "the transfer did not end";
    }

    // Reads the panel and brings its transmission page to the front with a click on its tab.
    void ReadToTxPage()
    {
        Transfer(Form->ButtonRead);
        ASSERT_EQ(Form->StatusText().left(22), QStringLiteral("Конфигурация прочитана"));
        ShowPage(Form->PG_TX);
    }

    // The device number of the last block 2 written to the panel; -1 when none was.
    int WrittenDeviceNumber() const
    {
        int n = -1;
        for (const TBytes& f : Sim->Requests())
            if (f.size() > 6 && f[2] == fkWrite && f[3] == blkGsmDestinations)
                n = f[4] * 256 + f[5];
        return n;
    }

    QRect CellRect(int Row, int Col) const
    {
        return Form->grdG1->visualRect(Form->grdG1->model()->index(Row, Col));
    }
    QString Cell(int Row, int Col) const
    {
        const QTableWidgetItem* it = Form->grdG1->item(Row, Col);
        return it ? it->text() : QString();
    }

    // Waits for the refusal to have come up and been answered, and the focus back in the field.
    void ExpectRefusal()
    {
        EXPECT_TRUE(RunUntil([&] { return !Answerer->Seen.empty() && !QApplication::activeModalWidget(); }, 20000))
            << "no refusal";
        ASSERT_EQ(Answerer->Seen.size(), 1u);
        EXPECT_EQ(Answerer->Seen[0], Refusal);
        EXPECT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000)) << "the field has no focus";
    }
};

// Refused or not, left by a key or by a click, the number the field shows is the one written
// and saved.
TEST_F(DevNumberX11, TheNumberShownAfterARefusalIsTheOneWrittenAndSaved)
{
    enum TLeave { ByTab, ByShiftTab, ByGridClick };
    enum TCommand { Write, SaveShortcut };
    struct TCase {
        const char* Name;
        bool Refused;  // 42 typed and refused first
        TLeave First;  // how the short entry is left
        bool Reclick;  // the user clicks into the field before typing again
        TCommand Command;
    } const cases[] = {
        {"Tab, Write", true, ByTab, false, Write},
        {"Shift+Tab, Write", true, ByShiftTab, false, Write},
        {"grid click, Write", true, ByGridClick, false, Write},
        {"field clicked again, Write", true, ByTab, true, Write},
        {"no refusal, Write", false, ByTab, false, Write},
        {"Tab, Ctrl+S", true, ByTab, false, SaveShortcut},
        {"grid click, Ctrl+S", true, ByGridClick, false, SaveShortcut},
    };
    const QString file = Dir.filePath(QStringLiteral("saved.cf8"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Answerer = std::make_unique<TBoxAnswerer>();
        Panel(1, Destinations({1}));
        ReadToTxPage();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Form->medtDevNumber->text(), QStringLiteral("0001"));
        Sim->ClearRequests();
        QFile::remove(file);

        Click(Form->medtDevNumber);
        ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
        if (c.Refused) {
            Keys({QStringLiteral("ctrl+a")});
            Typed(QStringLiteral("42"));
            if (c.First == ByGridClick)
                Click(Form->grdG1->viewport(), CellRect(2, colTries));
            else
                Keys({c.First == ByTab ? QStringLiteral("Tab") : QStringLiteral("shift+Tab")});
            ExpectRefusal();
            EXPECT_EQ(GsmBlock.DeviceNum(), 1) << "nothing stored";
            if (c.Reclick)
                Click(Form->medtDevNumber);
        }
        Keys({QStringLiteral("ctrl+a")});
        Typed(QStringLiteral("4277"));
        ASSERT_EQ(Form->medtDevNumber->text(), QStringLiteral("4277"));
        Keys({QStringLiteral("Tab")});
        if (c.Command == Write) {
            Transfer(Form->ButtonWrite);
            EXPECT_EQ(WrittenDeviceNumber(), 4277);
        } else {
            CurrentFileName = file;
            Keys({QStringLiteral("ctrl+s")});
            EXPECT_TRUE(RunUntil([&] { return QFile::exists(file); }, 10000)) << "not saved";
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("DeviceNum=\"4277\""));
            CurrentFileName.clear();
        }
        EXPECT_EQ(Form->medtDevNumber->text(), QStringLiteral("4277"));
        EXPECT_EQ(GsmBlock.DeviceNum(), 4277);
        EXPECT_EQ(Answerer->Seen.size(), c.Refused ? 1u : 0u) << "one refusal, none for four digits";
        for (TListBox* b : {Form->bxGrTryCnt, Form->bxGrSIM, Form->bxGrType})
            EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString() << " left open";
    }
}

// A box opened over a cell as the refusal comes up does not stay behind it, to take a later
// choice into whichever row is current then.
TEST_F(DevNumberX11, NoGridBoxIsLeftOpenBehindTheRefusal)
{
    Panel(5, Destinations({3, 5}));
    ReadToTxPage();
    ASSERT_TRUE(Form->chkCNC_TxGSM->isChecked());
    ASSERT_EQ(Cell(3, colTries), QStringLiteral("1"));
    ASSERT_EQ(Cell(5, colTries), QStringLiteral("1"));

    Click(Form->medtDevNumber);
    ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
    Keys({QStringLiteral("ctrl+a")});
    Typed(QStringLiteral("7"));
    Click(Form->grdG1->viewport(), CellRect(3, colTries));
    ExpectRefusal();
    Keys({QStringLiteral("Escape")}); // the stored number back
    EXPECT_EQ(Form->medtDevNumber->text(), QStringLiteral("0001"));
    QTest::qWait(200);
    EXPECT_FALSE(Form->bxGrTryCnt->isVisible()) << "the box over row 3 stays open";

    // Row 5's SIM cell, a choice there; then the attempts cell of row 3, where the box was,
    // switched off.
    Click(Form->grdG1->viewport(), CellRect(5, colSIM));
    ASSERT_TRUE(RunUntil([&] { return Form->bxGrSIM->view()->isVisible(); }, 10000)) << "row 5's SIM list";
    Keys({QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(RunUntil([&] { return !Form->bxGrSIM->isVisible(); }, 10000));
    EXPECT_EQ(Cell(5, colSIM), QStringLiteral("1"));
    Click(Form->grdG1->viewport(), CellRect(3, colTries));
    ASSERT_TRUE(RunUntil([&] { return Form->bxGrTryCnt->view()->isVisible(); }, 10000)) << "row 3's list";
    Keys({QStringLiteral("Up"), QStringLiteral("Return")});
    EXPECT_TRUE(RunUntil([&] { return !Form->bxGrTryCnt->isVisible(); }, 10000));
    EXPECT_EQ(Cell(3, colTries), QStringLiteral("Выкл."));
    EXPECT_EQ(Cell(3, colPhone), QString());
    EXPECT_EQ(Cell(5, colTries), QStringLiteral("1")) << "row 5 stays on";
    EXPECT_EQ(Cell(5, colPhone), QStringLiteral("+7005"));

    const QString file = Dir.filePath(QStringLiteral("saved.cf8"));
    CurrentFileName = file;
    Keys({QStringLiteral("ctrl+s")});
    ASSERT_TRUE(RunUntil([&] { return QFile::exists(file); }, 10000)) << "not saved";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.contains("<Dest5 ")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("<Dest3 ")) << saved.toStdString();
    EXPECT_EQ(Answerer->Seen.size(), 1u);
}

namespace {

// Entry 1 of an SMS list: alarms only, partition 2, the phone 0123456789.
const TBytes SmsEntry = {0x01, 0x02, 0x10, 0x32, 0x54, 0x76, 0x98, 0x0F, 0xFF, 0xFF};

// The last frame of Block written to the panel; empty when none was.
TBytes Written(const panelsim::TPanelSim& Sim, uint8_t Block)
{
    TBytes last;
    for (const TBytes& f : Sim.Requests())
        if (f.size() > frmBlock && f[frmKind] == fkWrite && f[frmBlock] == Block)
            last = f;
    return last;
}

QByteArray FileText(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A short number refused as the user clicks an SMS or GPRS control moves nothing else: both
// switches stay on with their buttons, no window opens, and what the panel gave is written
// and saved.
TEST_F(DevNumberX11, ARefusedNumberLeavesTheSmsAndGprsSettingsAsTheyWere)
{
    TBytes block2 = Destinations({1});
    block2[TGsmBlock::ofsUseGPRS] = 1;
    block2[TGsmBlock::ofsUseSMS] = 1;
    Panel(5, block2);
    TBytes sms = SmsEntry;
    sms.push_back(0x00);
    Sim->SetBlock(blkSms, panelsim::BlockFrame(blkSms, sms));
    GPRS_UpdateTX_Buffer({"apn.one", "u1", "p1", "apn.two", "u2", "p2"});
    Sim->SetBlock(blkGprs, TBytes(GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1]));
    std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
    ReadToTxPage();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Form->chkSMS_On->isChecked());
    ASSERT_TRUE(Form->chkUseGPRScfg->isChecked());

    QString opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && (d == Sms.get() || d == Gprs.get())) {
            opened = d->objectName();
            d->done(0);
        }
    });
    watch.start(10);
    for (QWidget* control : std::initializer_list<QWidget*>{Form->btnSMS_Show, Form->btnGPRS, Form->chkSMS_On,
                                                             Form->chkUseGPRScfg}) {
        SCOPED_TRACE(control->objectName().toStdString());
        Answerer = std::make_unique<TBoxAnswerer>();
        Click(Form->medtDevNumber);
        ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
        Keys({QStringLiteral("ctrl+a")});
        Typed(QStringLiteral("42"));
        Click(control);
        ExpectRefusal();
        QTest::qWait(200);
        EXPECT_EQ(opened, QString()) << "a window opened";
        opened.clear();
        EXPECT_EQ(Answerer->Seen.size(), 1u);
        EXPECT_TRUE(Form->chkSMS_On->isChecked());
        EXPECT_TRUE(Form->btnSMS_Show->isVisible());
        EXPECT_TRUE(Form->chkUseGPRScfg->isChecked());
        EXPECT_TRUE(Form->btnGPRS->isVisible());
        EXPECT_EQ(GsmBlock.UseSMS(), 1);
        EXPECT_EQ(GsmBlock.UseGPRS(), 1);
        EXPECT_EQ(GsmBlock.DeviceNum(), 1) << "nothing stored";
        Keys({QStringLiteral("Escape")});
        EXPECT_EQ(Form->medtDevNumber->text(), QStringLiteral("0001"));
    }
    // Left by Shift+Tab with Space pressed at once, as a quick hand does: the key goes to no
    // control behind the field.
    {
        SCOPED_TRACE("Shift+Tab, Space");
        const bool control = Form->chkGSM_ControlEnbl->isChecked(), events = Form->chkGSM_CIDTX->isChecked();
        Answerer = std::make_unique<TBoxAnswerer>();
        Click(Form->medtDevNumber);
        ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
        Keys({QStringLiteral("ctrl+a")});
        Typed(QStringLiteral("42"));
        XDo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("shift+Tab"),
             QStringLiteral("space")});
        ExpectRefusal();
        QTest::qWait(200);
        EXPECT_EQ(Answerer->Seen.size(), 1u);
        EXPECT_EQ(Form->chkGSM_ControlEnbl->isChecked(), control);
        EXPECT_EQ(Form->chkGSM_CIDTX->isChecked(), events);
        Keys({QStringLiteral("Escape")});
    }
    watch.stop();

    Sim->ClearRequests();
    Transfer(Form->ButtonWrite);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("Конфигурация записана"));
    const TBytes gsm = Written(*Sim, blkGsmDestinations);
    ASSERT_GT(gsm.size(), static_cast<size_t>(TGsmBlock::ofsUseSMS));
    EXPECT_EQ(gsm[TGsmBlock::ofsUseSMS], 1);
    EXPECT_EQ(gsm[TGsmBlock::ofsUseGPRS], 1);
    const TBytes list = Written(*Sim, blkSms);
    ASSERT_GE(list.size(), 4 + SmsEntry.size()) << "no SMS list written";
    EXPECT_EQ(TBytes(list.begin() + 4, list.begin() + 4 + static_cast<std::ptrdiff_t>(SmsEntry.size())), SmsEntry);
    EXPECT_FALSE(Written(*Sim, blkGprs).empty()) << "no GPRS block written";

    const QString file = Dir.filePath(QStringLiteral("saved.cf8"));
    CurrentFileName = file;
    Keys({QStringLiteral("ctrl+s")});
    ASSERT_TRUE(RunUntil([&] { return QFile::exists(file); }, 10000)) << "not saved";
    const QByteArray saved = FileText(file);
    EXPECT_TRUE(saved.contains("<SMS_List>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("APN=\"apn.two\"")) << saved.toStdString();
}

// A panel's number above 9999 shows cut to four digits. Entered and left with nothing typed,
// it is written and saved as it came.
TEST_F(DevNumberX11, ANumberLeftUntypedIsWrittenAndSavedAsItCame)
{
    enum TLeave { ByTab, ByShiftTab, ByGridClick };
    enum TCommand { Write, SaveShortcut };
    struct TCase {
        const char* Name;
        TLeave Leave;
        TCommand Command;
    } const cases[] = {
        {"Tab, Write", ByTab, Write},
        {"Shift+Tab, Write", ByShiftTab, Write},
        {"grid click, Write", ByGridClick, Write},
        {"Tab, Ctrl+S", ByTab, SaveShortcut},
        {"grid click, Ctrl+S", ByGridClick, SaveShortcut},
    };
    TBytes block2 = Destinations({1});
    block2[TGsmBlock::ofsDeviceNum] = 10239 / 256;
    block2[TGsmBlock::ofsDeviceNum + 1] = 10239 % 256;
    const QString file = Dir.filePath(QStringLiteral("saved.cf8"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Panel(1, block2);
        ReadToTxPage();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(GsmBlock.DeviceNum(), 10239);
        ASSERT_EQ(Form->medtDevNumber->text(), QStringLiteral("1023"));
        Sim->ClearRequests();
        QFile::remove(file);

        Click(Form->medtDevNumber);
        ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
        if (c.Leave == ByGridClick) {
            Click(Form->grdG1->viewport(), CellRect(2, colTries));
            ASSERT_TRUE(RunUntil([&] { return Form->bxGrTryCnt->view()->isVisible(); }, 10000)) << "row 2's list";
            Keys({QStringLiteral("Escape")});
        } else {
            Keys({c.Leave == ByTab ? QStringLiteral("Tab") : QStringLiteral("shift+Tab")});
        }
        ASSERT_TRUE(RunUntil([&] { return !Form->medtDevNumber->hasFocus(); }, 10000)) << "the field was not left";
        EXPECT_EQ(GsmBlock.DeviceNum(), 10239) << "stored on leaving";
        if (c.Command == Write) {
            Transfer(Form->ButtonWrite);
            EXPECT_EQ(WrittenDeviceNumber(), 10239);
        } else {
            CurrentFileName = file;
            Keys({QStringLiteral("ctrl+s")});
            EXPECT_TRUE(RunUntil([&] { return QFile::exists(file); }, 10000)) << "not saved";
            EXPECT_TRUE(FileText(file).contains("DeviceNum=\"10239\"")) << FileText(file).toStdString();
            CurrentFileName.clear();
        }
        EXPECT_EQ(Form->medtDevNumber->text(), QStringLiteral("1023"));
        EXPECT_TRUE(Answerer->Seen.empty());
    }
}

// Прочитать clicked while the field holds a short number: the refusal, and no read, each time.
TEST_F(DevNumberX11, AShortNumberRefusesTheReadEveryTime)
{
    Panel(5, Destinations({1}));
    ReadToTxPage();
    if (HasFatalFailure())
        return;
    const QString status = Form->StatusText();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        Answerer = std::make_unique<TBoxAnswerer>();
        Sim->ClearRequests();
        Click(Form->medtDevNumber);
        ASSERT_TRUE(RunUntil([&] { return Form->medtDevNumber->hasFocus(); }, 10000));
        Keys({QStringLiteral("ctrl+a")});
        Typed(QStringLiteral("42"));
        Click(Form->ButtonRead);
        ExpectRefusal();
        QTest::qWait(500);
        EXPECT_TRUE(Sim->Requests().empty()) << "the read started";
        EXPECT_FALSE(TransferRunning());
        EXPECT_TRUE(Form->ButtonRead->isEnabled());
        EXPECT_EQ(Form->StatusText(), status);
        EXPECT_EQ(Form->medtDevNumber->displayText(), QStringLiteral("42__"));
        EXPECT_EQ(Answerer->Seen.size(), 1u);
        RunUntil([] { return !TransferRunning(); }, 20000);
        Keys({QStringLiteral("Escape")});
        EXPECT_EQ(Form->medtDevNumber->text(), QStringLiteral("0001"));
    }
}
