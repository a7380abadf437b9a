// The whole program together: the main window with the real SMS and GPRS windows attached, the
// panel simulator, the configuration files and the firmware page.
#include "KeyInput.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "FileDialog.h"
#include "FirmwareUpload.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "GprsWindow.h"
#include "SmsWindow.h"

namespace {

// Asks the window system for activation and waits up to 200 ms; if the platform has not granted it
// by then, the window is made active within Qt itself. QApplication::focusWidget() is null while
// no window is active, so typed keys would have no target without this.
void Activate(QWidget* Window)
{
    Window->activateWindow();
    if (!QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window; }, 200))
        QApplication::setActiveWindow(Window);
}

// Looks a control up by its object name. A missing one is recorded as a failure and comes back as
// null, because ASSERT_* cannot be used in a function that returns a value; callers use the result
// unchecked.
template <class T> T* Child(const QWidget* Parent, const char* Name)
{
    T* w = Parent->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(w, nullptr) << Name;
    return w;
}

// The SMS list window as a user works it.
struct TSmsUser {
    QDialog* Window;
    QTableWidget* Grid;

    explicit TSmsUser(QDialog* W) : Window(W), Grid(Child<QTableWidget>(W, "grdSMS")) {}

    // The cell must already hold an item: QTableWidget::item() gives null for a cell that was
    // never filled.
    QString Cell(int Row, int Col) const { return Grid->item(Row, Col)->text(); }

    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the table around it. Nothing here scrolls, so the cell has to be in view already.
    void ClickCell(int Row, int Col)
    {
        const QRect r = Grid->visualRect(Grid->model()->index(Row, Col));
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // Picks a type by keyboard from the list that the click on the cell opens. Item counts from 0:
    // Home goes to the first entry, then Item presses of Down follow, so 1 picks the second.
    void ChooseType(int Row, int Item)
    {
        ClickCell(Row, TFrmSMS::colType);
        auto* box = Child<QComboBox>(Window, "bxSMSType");
        // A failure here leaves this method and not the test that called it.
        ASSERT_TRUE(box->view()->isVisible());
        QTest::keyClick(box->view(), Qt::Key_Home);
        for (int i = 0; i < Item; ++i)
            QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Return);
        // Events posted by the choice run before the window is made active again; the closed popup
        // may have left it inactive, and later keys need the focus inside it.
        QTest::qWait(1);
        Activate(Window);
    }

    // Replaces the text of a cell by way of its editor: F2 opens it, End and the backspaces empty
    // it, Return finishes the edit. The 40 backspaces clear up to 40 characters; a longer old text
    // would keep its beginning.
    void TypeInto(int Row, int Col, const QString& Text)
    {
        ClickCell(Row, Col);
        QTest::keyClick(Grid, Qt::Key_F2);
        // From here on the keys belong to the editor that F2 opened, which holds the focus now,
        // and no longer to the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        for (int i = 0; i < 40; ++i)
            Key(Qt::Key_Backspace);
        TypeKeys(Text);
        Key(Qt::Key_Return);
        // One turn of the event loop lets work queued by the end of the edit finish before the
        // next cell is clicked.
        QTest::qWait(1);
    }

    void Save() { QTest::mouseClick(Child<QPushButton>(Window, "btnSaveExit"), Qt::LeftButton); }
};

QString GprsEdit(const QWidget* W, const char* Name)
{
    return Child<QLineEdit>(W, Name)->text();
}

// Row 1 "Только тревоги", partition 2, phone 0123456789, as the SMS window builds it.
const TBytes SmsOneEntry = {0x7E, 0x10, 0x57, 0x04, 0x01, 0x02, 0x10, 0x32,
                            0x54, 0x76, 0x98, 0x0F, 0xFF, 0xFF, 0x00, 0x51};

// Goes through the recorded requests in order and returns a copy of the first write frame for
// Block, or nothing if there was none. If a block was written twice, the earlier frame is
// returned.
std::optional<TBytes> WrittenBlock(const panelsim::TPanelSim& Sim, uint8_t Block)
{
    // The size is tested first, since a shorter frame has no byte at frmBlock to look at.
    for (const TBytes& frame : Sim.Requests())
        if (frame.size() > frmBlock && frame[frmKind] == fkWrite && frame[frmBlock] == Block)
            return frame;
    return std::nullopt;
}

} // namespace

// Fixture that puts the main window, the two GSM windows and the simulated panel together. A test
// calls OpenAll() first, then Panel() if it needs a port, since Panel() fills in a field of the
// open form.
class IntegrationTest : public WindowTest {
protected:
    std::unique_ptr<TfrmGPRS> Gprs;
    std::unique_ptr<TFrmSMS> Sms;
    // Null until Panel() is called; destroyed last, after the windows that talk to it.
    std::unique_ptr<panelsim::TPanelSim> Sim;
    QTemporaryDir Dir;
    // Number of modal windows WhenModal() has met and answered. It starts at 0 in each test,
    // because the framework builds a new fixture object for every one.
    int Answered = 0;

    void SetUp() override
    {
        WindowTest::SetUp();
        // These settings are globals and outlive a test run in the same process. The window is
        // detached first, so the empty texts go to whatever GprsFields() returns with no window
        // set.
        SetGprsFields(nullptr);
        GprsFields().SetGprsTexts({});
        SmsListValid = false;
    }

    void TearDown() override
    {
        // The order matters: a transfer still under way uses the port and the windows, so it gets
        // up to 20 s to end before they are destroyed. The simulator holds the other end of the
        // port and therefore goes last.
        RunUntil([] { return !TransferRunning(); }, 20000);
        // The hook may capture locals of the test body, which no longer exist at this point.
        FileDialogHook = nullptr;
        Sms.reset();
        Gprs.reset();
        WindowTest::TearDown();
        Sim.reset();
    }

    // The window with both GSM windows, created and attached as the program does.
    TForm1& OpenAll()
    {
        TForm1& f = Open();
        // Both windows are given the main form on construction, and the fixture owns them, so
        // TearDown() destroys them before the base class takes the form down.
        Gprs = std::make_unique<TfrmGPRS>(&f);
        Sms = std::make_unique<TFrmSMS>(&f);
        f.AttachGsmWindows(Gprs.get(), Sms.get());
        return f;
    }

    // Creates a simulated panel of the given code and enters the path of its port in the form, as
    // a user would type it. The returned reference holds until the next call or TearDown().
    panelsim::TPanelSim& Panel(uint8_t Code)
    {
        Sim = std::make_unique<panelsim::TPanelSim>(Code);
        Form->PortNameBox->setEditText(QString::fromStdString(Sim->SlavePath()));
        return *Sim;
    }

    // Answers the next modal window with Answer, as the user would; a window the answer
    // leaves open is closed as a failure, so that the test goes on.
    void WhenModal(std::function<void(QDialog*)> Answer)
    {
        // Opening a modal window blocks the caller in that window's own event loop, so the answer
        // must be arranged before the click that opens it. The zero timer fires once events are
        // processed, then waits up to 3 s for the window.
        QTimer::singleShot(0, [this, Answer] {
            QDialog* d = nullptr;
            RunUntil([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }, 3000);
            if (!d) {
                ADD_FAILURE() << "no window opened";
                return;
            }
            Activate(d);
            Answer(d);
            // Counted after the answer has run, also when the window then stays open; a window
            // that never appeared is not counted.
            ++Answered;
            if (d->isVisible()) {
                ADD_FAILURE() << d->objectName().toStdString() << " stayed open";
                d->done(0);
            }
        });
    }

    // Clicks the button and waits for the transfer to end. If the click starts none, the wait is
    // over at once and nothing fails here, so callers check the status text as well. The last 20
    // ms let events queued at the end run.
    void Transfer(QPushButton* Button)
    {
        Button->click();
        EXPECT_TRUE(RunUntil([] { return !TransferRunning(); }, 20000));
        QTest::qWait(20);
    }

    // GSM-KELO on a TPPKN panel, with the SMS list answered as EditSms does.
    void GsmOn()
    {
        PickModel(2);
        Choose(Form->bxRTX_Type, 2);
        // A control on a page that is not current is not visible, so the page is brought up before
        // the switches are clicked.
        Form->PageMain->setCurrentWidget(Form->PG_TX);
        ASSERT_TRUE(Form->chkSMS_On->isVisible());
    }

    // Fills row 1 and saves; the resulting block is SmsOneEntry.
    static void EditSms(QDialog* W)
    {
        TSmsUser u(W);
        u.ChooseType(1, 1);
        u.TypeInto(1, TFrmSMS::colPart, QStringLiteral("2"));
        // In the block each phone byte holds two digits, the first in the low half: 01 becomes
        // 0x10, 23 becomes 0x32, and 89 becomes 0x98.
        u.TypeInto(1, TFrmSMS::colPhone, QStringLiteral("0123456789"));
        u.Save();
    }
};

// Leaving a short device number by a switch that opens the SMS or GPRS window is refused as
// any other way of leaving it: the window, had it opened, would have hidden the refusal.
TEST_F(IntegrationTest, AShortDeviceNumberIsRefusedBeforeTheSmsOrGprsWindowOpens)
{
    TForm1& f = OpenAll();
    GsmOn();
    // Escape is later expected to bring this number back, shown with leading zeros as 0042.
    GsmBlock.SetDeviceNum(42);
    f.GSM_Refresh();
    for (QCheckBox* sw : {f.chkSMS_On, f.chkUseGPRScfg}) {
        SCOPED_TRACE(sw->objectName().toStdString());
        Messages.clear();
        FocusOn(f.medtDevNumber);
        // With everything selected, the typed digits replace the old number; two of the four
        // places stay empty and show as 12__.
        Key(Qt::Key_A, Qt::ControlModifier);
        TypeKeys(QStringLiteral("12"));
        bool opened = false;
        QTimer watch;
        // Closes either GSM window if it does open. Without this a wrongly opened window would
        // hold the test in its modal loop, and the failure would never be reported.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d && (d == Sms.get() || d == Gprs.get())) {
                opened = true;
                d->done(0);
            }
        });
        watch.start(10);
        QTest::mouseClick(sw, Qt::LeftButton);
        // Both conditions are awaited together, since the message and the return of the focus need
        // not come in the same turn of the event loop.
        EXPECT_TRUE(RunUntil([&] { return !Messages.empty() && f.medtDevNumber->hasFocus(); }, 2000))
            << "the focus stays in the field";
        // The timer ticks every 10 ms, so it gets about two more looks for a window that opens
        // late.
        QTest::qWait(20);
        watch.stop();
        EXPECT_FALSE(opened) << "the window opened over the refusal";
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Номер прибора должен состоять из четырёх цифр.\n"
                                                   "Клавиша Esc возвращает прежний номер"));
        EXPECT_EQ(f.medtDevNumber->displayText(), QStringLiteral("12__"));
        EXPECT_EQ(GsmBlock.DeviceNum(), 42) << "nothing stored";
        // Besides checking the key, this leaves a complete number in the field for the next
        // switch.
        Key(Qt::Key_Escape);
        EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
    }
    // The SMS list switched on starts empty and was not edited: SMS stays off.
    EXPECT_FALSE(f.chkSMS_On->isChecked());
    EXPECT_EQ(GsmBlock.UseSMS(), 0);

    // Four digits open the window as before.
    FocusOn(f.medtDevNumber);
    // 0077 is complete, so leaving the field stores it as 77 and the click goes on to open the
    // window.
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeKeys(QStringLiteral("0077"));
    Messages.clear();
    WhenModal([](QDialog* W) { W->done(0); });
    QTest::mouseClick(f.btnGPRS, Qt::LeftButton);
    // The message list was emptied before the click, so the check after this one covers this click
    // alone.
    EXPECT_TRUE(RunUntil([&] { return Answered == 1; }, 3000)) << "the GPRS window did not open";
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(GsmBlock.DeviceNum(), 77);
}

// A click that reaches a control while the device number is short (sent to the control itself,
// past the window's refusal of presses): its handler refuses before it acts, so no switch, list,
// window or read moves, and the refusal is the only message.
TEST_F(IntegrationTest, ARefusedNumberStopsEachGsmControlAndTheReadBeforeItActs)
{
    TForm1& f = OpenAll();
    panelsim::TPanelSim& sim = Panel(2);
    // The panel is given a configuration with both GSM switches on, and reading it sets the
    // starting state. Every control then has something that a wrongly accepted click would change.
    sim.SetImage(panelsim::FactoryImage(2, true));
    TBytes gsm = panelsim::DefaultBlock(blkGsmDestinations);
    gsm[TGsmBlock::ofsUseGPRS] = 1;
    gsm[TGsmBlock::ofsUseSMS] = 1;
    sim.SetBlock(blkGsmDestinations, gsm);
    GPRS_UpdateTX_Buffer({"apn.one", "u1", "p1", "apn.two", "u2", "p2"});
    // The second byte of a block is its full length, so it tells how much of the shared buffer to
    // copy. SmsOneEntry shows the same: its second byte is 0x10 and it has 16 bytes.
    sim.SetBlock(blkGprs, TBytes(GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1]));
    sim.SetBlock(blkSms, SmsOneEntry);
    Transfer(f.ButtonRead);
    ASSERT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - 3"));
    f.PageMain->setCurrentWidget(f.PG_TX);
    ASSERT_TRUE(f.chkSMS_On->isChecked());
    ASSERT_TRUE(f.chkUseGPRScfg->isChecked());

    QString opened;
    QTimer watch;
    // Notes and closes whatever modal window appears, so that a window opened by mistake fails a
    // check instead of blocking the test.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = d->objectName();
            d->done(0);
        }
    });
    watch.start(5);
    // The element type is written out because the list mixes push buttons and check boxes, from
    // which the compiler cannot deduce a common type.
    for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
             f.btnSMS_Show, f.btnGPRS, f.chkSMS_On, f.chkUseGPRScfg, f.ButtonRead}) {
        SCOPED_TRACE(control->objectName().toStdString());
        Messages.clear();
        // Whatever the simulator records from here on was caused by this control and not by the
        // first read or an earlier round.
        sim.ClearRequests();
        FocusOn(f.medtDevNumber);
        Key(Qt::Key_A, Qt::ControlModifier);
        TypeKeys(QStringLiteral("42"));
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return !Messages.empty() && f.medtDevNumber->hasFocus(); }, 2000));
        // Gives a read or a window that should not have started time to show itself before the
        // checks.
        QTest::qWait(100);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Номер прибора должен состоять из четырёх цифр.\n"
                                                   "Клавиша Esc возвращает прежний номер"));
        EXPECT_EQ(opened, QString()) << "a window opened";
        // Reset so that a window noted for this control is not blamed on the next one.
        opened.clear();
        EXPECT_FALSE(TransferRunning());
        EXPECT_TRUE(sim.Requests().empty()) << "the read started";
        EXPECT_TRUE(f.chkSMS_On->isChecked());
        EXPECT_TRUE(Shown(f.btnSMS_Show));
        EXPECT_TRUE(f.chkUseGPRScfg->isChecked());
        EXPECT_TRUE(Shown(f.btnGPRS));
        EXPECT_EQ(GsmBlock.UseSMS(), 1);
        EXPECT_EQ(GsmBlock.UseGPRS(), 1);
        // Compares bytes 4 to 14, which hold the row itself: 0x01, partition 0x02, the phone and
        // its filling. The four bytes ahead of them and the final byte are left out.
        EXPECT_EQ(TBytes(SmsTxBuffer + 4, SmsTxBuffer + 15), TBytes(SmsOneEntry.begin() + 4, SmsOneEntry.begin() + 15))
            << "the SMS list";
        EXPECT_EQ(f.medtDevNumber->displayText(), QStringLiteral("42__"));
        // If a check above failed because a read did start, it ends here and does not disturb the
        // next control.
        RunUntil([] { return !TransferRunning(); }, 20000);
        Key(Qt::Key_Escape);
    }
}

TEST_F(IntegrationTest, SmsAndGprsWindowsOpenFromTheSwitchesAndTheWriteCarriesTheirBlocks)
{
    TForm1& f = OpenAll();
    GsmOn();
    panelsim::TPanelSim& sim = Panel(2);

    // A list saved with every row off: SMS stays off.
    QString shownType;
    WhenModal([&](QDialog* W) {
        EXPECT_EQ(W, Sms.get());
        shownType = TSmsUser(W).Cell(1, TFrmSMS::colType);
        TSmsUser(W).Save();
    });
    // The click returns once the modal window has closed, so the count and the switch can be
    // checked at once. Saving a list with no row in use turns the switch back off.
    QTest::mouseClick(f.chkSMS_On, Qt::LeftButton);
    EXPECT_EQ(Answered, 1);
    EXPECT_EQ(shownType, QStringLiteral("Выключено")) << "the window opens on an empty list";
    EXPECT_FALSE(f.chkSMS_On->isChecked());
    EXPECT_EQ(GsmBlock.UseSMS(), 0);

    // The same switch again, now with one row filled in: this time it stays on and the button that
    // shows the list appears.
    WhenModal([](QDialog* W) { EditSms(W); });
    QTest::mouseClick(f.chkSMS_On, Qt::LeftButton);
    EXPECT_EQ(Answered, 2);
    EXPECT_TRUE(f.chkSMS_On->isChecked());
    EXPECT_TRUE(Shown(f.btnSMS_Show));
    EXPECT_EQ(GsmBlock.UseSMS(), 1);

    TGprsTexts shown;
    WhenModal([&](QDialog* W) {
        EXPECT_EQ(W, Gprs.get());
        // Taken before the edits below, to see what the window offers when it opens with no stored
        // texts.
        shown = Gprs->GprsTexts();
        // The second entry is chosen for the second card only, so its three texts change together
        // while the first card keeps its preset, apart from the user name typed next.
        Choose(Child<QComboBox>(W, "bxOper2"), 1);
        auto* user = Child<QLineEdit>(W, "edtUser1");
        user->setFocus();
        user->selectAll();
        QTest::keyClicks(user, QStringLiteral("user_7"));
        QTest::mouseClick(Child<QPushButton>(W, "btnSaveExit"), Qt::LeftButton);
    });
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    EXPECT_EQ(Answered, 3);
    EXPECT_EQ(shown, GPRS_DefaultTexts()) << "the first preset for both SIM cards";
    EXPECT_EQ(GsmBlock.UseGPRS(), 1);

    Answer = QMessageBox::Yes; // no destination is switched on: write anyway
    Transfer(f.ButtonWrite);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Ни одно направление не включено,\nсохранять настройки?"));

    // Type, partition and phone entered in the window arrive on the wire byte for byte.
    EXPECT_EQ(WrittenBlock(sim, blkSms), SmsOneEntry);
    const std::optional<TBytes> gprs = WrittenBlock(sim, blkGprs);
    ASSERT_TRUE(gprs);
    TGprsTexts expected = GPRS_DefaultTexts();
    expected.User1 = "user_7";
    expected.APN2 = "internet.mts.ru";
    expected.User2 = "mts";
    expected.Pass2 = "mts";
    // Builds the expected block in the shared transmit buffer. The frame to compare was copied out
    // of the simulator's requests beforehand, so overwriting the buffer does not touch it.
    GPRS_UpdateTX_Buffer(expected);
    EXPECT_EQ(*gprs, TBytes(GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1]));
    const std::optional<TBytes> gsm = WrittenBlock(sim, blkGsmDestinations);
    ASSERT_TRUE(gsm);
    EXPECT_EQ((*gsm)[TGsmBlock::ofsUseGPRS], 1);
    EXPECT_EQ((*gsm)[TGsmBlock::ofsUseSMS], 1);
}

TEST_F(IntegrationTest, ReadWithSmsAndGprsShowsThemInTheWindows)
{
    TForm1& f = OpenAll();
    panelsim::TPanelSim& sim = Panel(2);
    sim.SetImage(panelsim::FactoryImage(2, true));
    TBytes gsm = panelsim::DefaultBlock(blkGsmDestinations);
    gsm[TGsmBlock::ofsUseGPRS] = 1;
    gsm[TGsmBlock::ofsUseSMS] = 1;
    sim.SetBlock(blkGsmDestinations, gsm);
    TGprsTexts texts = {"apn.one", "u1", "p1", "apn.two", "u2", "p2"};
    GPRS_UpdateTX_Buffer(texts);
    sim.SetBlock(blkGprs, TBytes(GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1]));
    sim.SetBlock(blkSms, SmsOneEntry);
    // The buffer still holds the texts just encoded. Zeroing it means they can reach the window
    // only by being read from the panel.
    std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);

    // A read opens no window.
    QTimer guard;
    QString opened;
    // A modal window during the read would stop the test, so it is closed and its name kept for
    // the check.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = d->objectName();
            d->done(0);
        }
    });
    guard.start(5);
    Transfer(f.ButtonRead);
    guard.stop();
    EXPECT_EQ(opened, QString());
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - 3"));
    EXPECT_TRUE(f.chkSMS_On->isChecked());
    EXPECT_TRUE(f.chkUseGPRScfg->isChecked());
    EXPECT_EQ(Gprs->GprsTexts(), texts);
    EXPECT_EQ(GprsEdit(Gprs.get(), "edtAPN2"), QStringLiteral("apn.two"));

    QStringList row;
    f.PageMain->setCurrentWidget(f.PG_TX);
    WhenModal([&](QDialog* W) {
        TSmsUser u(W);
        row = {u.Cell(1, TFrmSMS::colType), u.Cell(1, TFrmSMS::colPart), u.Cell(1, TFrmSMS::colPhone)};
        // Saving an unchanged list that has a row in use keeps SMS on, whereas saving an empty
        // list switches it off.
        u.Save();
    });
    QTest::mouseClick(f.btnSMS_Show, Qt::LeftButton);
    EXPECT_EQ(Answered, 1);
    EXPECT_EQ(row, (QStringList{QStringLiteral("Только тревоги"), QStringLiteral("2"), QStringLiteral("0123456789")}));
    EXPECT_TRUE(f.chkSMS_On->isChecked());
}

TEST_F(IntegrationTest, ConfigurationFileCarriesTheGprsTextsThroughTheWindow)
{
    TForm1& f = OpenAll();
    GsmOn();
    WhenModal([](QDialog* W) {
        auto* apn = Child<QLineEdit>(W, "edtAPN1");
        apn->setFocus();
        apn->selectAll();
        QTest::keyClicks(apn, QStringLiteral("apn.saved"));
        QTest::mouseClick(Child<QPushButton>(W, "btnSaveExit"), Qt::LeftButton);
    });
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    ASSERT_EQ(Answered, 1);

    const QString file = Dir.filePath(QStringLiteral("gprs.cf8"));
    // The same name answers both the save and the later open. The lambda refers to the local
    // variable, and TearDown() drops the hook before it could be called again.
    FileDialogHook = [&](const TFileDialogRequest&) { return std::optional<QString>(file); };
    f.MenuFileSaveAs->trigger();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("apn.saved"));

    // Other texts in the window; opening the file brings the saved ones back into it.
    TGprsTexts other = GPRS_DefaultTexts();
    // The window gets a different text first; otherwise an open that left the fields alone would
    // pass as well.
    other.APN1 = "other";
    Gprs->SetGprsTexts(other);
    f.MenuFileOpen->trigger();
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл открыт"));
    EXPECT_EQ(GprsEdit(Gprs.get(), "edtAPN1"), QStringLiteral("apn.saved"));
    // The window is still the holder of the GPRS fields after the open. The cast is needed because
    // the interface part of an object may lie at a different address from the object itself.
    EXPECT_EQ(&GprsFields(), static_cast<IGprsFields*>(Gprs.get()));
    EXPECT_TRUE(f.chkUseGPRScfg->isChecked());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(IntegrationTest, WriteIsRefusedWhenTheDestinationsDoNotFit)
{
    TForm1& f = OpenAll();
    GsmOn();
    panelsim::TPanelSim& sim = Panel(2);
    // The host names alone take 5 × 30 = 150 bytes with five rows and 120 with four; the block
    // holds four such rows but not five.
    const QString host(30, QLatin1Char('h'));
    for (int r = 1; r <= 5; ++r) {
        const QString cells[] = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"), host};
        // The four texts go to columns 2 to 5, so the host is in column 5.
        for (int c = 0; c < 4; ++c)
            f.grdG1->item(r, c + 2)->setText(cells[c]);
    }
    // Copied before the click, to prove that a refused write leaves the buffer as it was.
    const TBytes before(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize);
    f.ButtonWrite->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Направления GSM не помещаются в блок настроек.\n"
                                               "Сократите телефоны или адреса и попробуйте снова"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
    EXPECT_FALSE(TransferRunning());
    EXPECT_TRUE(f.ButtonWrite->isEnabled());
    // Leaves time for a request to reach the simulator, so that an empty list really means nothing
    // was sent.
    QTest::qWait(100);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize), before) << "block 2 not built";

    // Four fit: the write goes out with them.
    f.grdG1->item(5, 2)->setText(QStringLiteral("Выкл."));
    for (int c = 3; c <= 5; ++c)
        f.grdG1->item(5, c)->setText(QString());
    Messages.clear();
    Transfer(f.ButtonWrite);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
    const std::optional<TBytes> gsm = WrittenBlock(sim, blkGsmDestinations);
    ASSERT_TRUE(gsm);
    // Counts the hosts by searching on from one byte past each match. As the host is a single
    // repeated letter, a run of 30 gives one match and a run of 31 would give two, so neighbouring
    // hosts must be kept apart for the count to be 4.
    const std::string all(gsm->begin(), gsm->end());
    size_t hosts = 0;
    for (size_t p = all.find(host.toStdString()); p != std::string::npos; p = all.find(host.toStdString(), p + 1))
        ++hosts;
    EXPECT_EQ(hosts, 4u);
}

// ---- Firmware page ----

namespace {

// Makes a firmware block: the length in two bytes, high byte first, then L data bytes rising by 3
// and wrapping at 256. FwBlock(4, 1) is 00 04 01 04 07 0A. L must not exceed 65535, or the length
// bytes no longer match the data.
TBytes FwBlock(size_t L, uint8_t Seed)
{
    TBytes b{static_cast<uint8_t>(L >> 8), static_cast<uint8_t>(L & 0xFF)};
    for (size_t i = 0; i < L; ++i)
        b.push_back(static_cast<uint8_t>(Seed + i * 3));
    return b;
}

// Joins the blocks without separators and writes them as upper-case hex, two characters per byte:
// FwBlock(4, 1) becomes 00040104070A. The length at the head of each block is what marks where the
// next one begins.
QByteArray Hex(const std::vector<TBytes>& Blocks)
{
    QByteArray all;
    for (const TBytes& b : Blocks)
        all.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    return all.toHex().toUpper();
}

} // namespace

class FirmwarePageTest : public IntegrationTest {
protected:
    // Requests made to the file dialog, in order, so that a test can check the filter and the
    // starting folder.
    std::vector<TFileDialogRequest> Dialogs;
    // The dialog's answer; no value stands for a cancel. It is a member because the hook reads it
    // after ChooseFile() has set it up, and possibly after that call has returned.
    std::optional<QString> Pick;

    // Puts the data in the fixture's temporary folder and returns the full path. The local QFile
    // closes on return, which flushes the data before anyone reads it.
    QString WriteFile(const QString& Name, const QByteArray& Data)
    {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
        return path;
    }

    // Chooses the file through the page's dialog.
    void ChooseFile(const std::optional<QString>& Name)
    {
        Pick = Name;
        FileDialogHook = [this](const TFileDialogRequest& R) {
            Dialogs.push_back(R);
            return Pick;
        };
        QTest::mouseClick(Form->btnUpdFile, Qt::LeftButton);
    }
};

TEST_F(FirmwarePageTest, TheDialogStartsInTheFileFolderAndACancelChangesNothing)
{
    TForm1& f = OpenAll();
    const QString folder = QDir::toNativeSeparators(Dir.path() + QLatin1Char('/'));
    // Stored before the button is clicked; the dialog is expected to start in this folder.
    Settings().setValue("filepath", folder);
    ChooseFile(std::nullopt);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Kind, TFileDialogKind::Open);
    EXPECT_EQ(Dialogs[0].Filter, QStringLiteral("Файлы прошивок|*.enc"));
    EXPECT_EQ(Dialogs[0].InitialDir, folder);
    EXPECT_EQ(f.edtUpdFileName->text(), QString());
    EXPECT_FALSE(f.btnUpdate->isEnabled());

    QTemporaryDir elsewhere;
    // No file is created under this name: choosing one enters the name and enables the button
    // without needing the file to exist.
    const QString name = elsewhere.filePath(QStringLiteral("fw.enc"));
    ChooseFile(name);
    EXPECT_EQ(f.edtUpdFileName->text(), name);
    EXPECT_TRUE(f.btnUpdate->isEnabled());
    EXPECT_EQ(Settings().value("filepath").toString(), folder) << "the firmware folder is not stored";

    // A later cancel keeps the name.
    ChooseFile(std::nullopt);
    EXPECT_EQ(f.edtUpdFileName->text(), name);
    EXPECT_TRUE(f.btnUpdate->isEnabled());
}

TEST_F(FirmwarePageTest, UploadShowsItsProgressAndTheResultBox)
{
    TForm1& f = OpenAll();
    PickModel(1);
    panelsim::TPanelSim& sim = Panel(1);
    const std::vector<TBytes> blocks = {FwBlock(100, 1), FwBlock(100, 2), FwBlock(100, 3)};
    ChooseFile(WriteFile(QStringLiteral("fw.enc"), Hex(blocks)));
    // From here on the simulator answers as the firmware loader and collects the blocks it
    // receives.
    sim.SetLoaderMode(true);

    std::vector<int> positions;
    QObject::connect(f.pbUpdate, &QProgressBar::valueChanged, [&](int V) { positions.push_back(V); });
    bool barAtBox = false, linkOffAtBox = false, exitOnAtBox = false;
    // Runs at the moment the result box would appear, which is the one chance to see the state
    // behind it: progress bar still shown, transfers and pages disabled, exit still possible.
    OnMessage = [&](const TMessageRequest&) {
        barAtBox = Shown(f.pbUpdate);
        linkOffAtBox = !f.ButtonRead->isEnabled() && !f.btnUpdate->isEnabled() && !f.PageMain->isEnabled();
        exitOnAtBox = f.BtnClose->isEnabled() && f.menuBar()->isEnabled();
    };
    // The bar signals only a change of value. Starting from 50 makes the return to 0 visible, and
    // clearing the list afterwards drops the 50 itself.
    f.pbUpdate->setValue(50);
    positions.clear();
    QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(sim.LoaderBlocks(), blocks);
    // The position follows the blocks already done, in whole percent: 0/3 is 0, 1/3 is 33 and 2/3
    // is 66. No 100 is signalled before the box appears.
    EXPECT_EQ(positions, (std::vector<int>{0, 33, 66}));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Прошивка прибора обновлена"));
    EXPECT_EQ(Messages[0].Caption, QStringLiteral("Прошивка прибора"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::NoIcon);
    EXPECT_TRUE(barAtBox);
    EXPECT_TRUE(linkOffAtBox);
    EXPECT_TRUE(exitOnAtBox);
    EXPECT_FALSE(Shown(f.pbUpdate));
    EXPECT_TRUE(f.ButtonRead->isEnabled());
    EXPECT_TRUE(f.btnUpdate->isEnabled());
    EXPECT_FALSE(f.FirmwareUpload->cmprtdrvrUpdate->Connected());
    EXPECT_EQ(f.edtUpdFileName->text().isEmpty(), false) << "the name stays";
}

TEST_F(FirmwarePageTest, ResultBoxesCarryTheirIcons)
{
    TForm1& f = OpenAll();
    panelsim::TPanelSim& sim = Panel(1);
    // No file name: the handler itself tells it.
    f.btnUpdClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Выберите файл"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Information);

    ChooseFile(WriteFile(QStringLiteral("fw.enc"), Hex({FwBlock(4, 1)})));
    // The loader is told to answer the first block with 0x22, which the upload reports as a
    // checksum error.
    sim.SetLoaderMode(true, {{0x22}});
    Messages.clear();
    QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Ошибка контрольной суммы"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
    EXPECT_FALSE(Shown(f.pbUpdate));
    EXPECT_TRUE(f.ButtonWrite->isEnabled());

    // A port that cannot be opened: the link's port-error box and status.
    Messages.clear();
    // The file chosen above is still set, so the upload gets as far as opening the port and fails
    // there.
    f.PortNameBox->setEditText(QStringLiteral("/dev/quillmar-no-such-port"));
    QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Caption, QStringLiteral("Ошибка открытия порта"));
    EXPECT_EQ(f.StatusText(), QStringLiteral("Ошибка порта"));
    EXPECT_TRUE(f.btnUpdate->isEnabled());
}

TEST_F(FirmwarePageTest, ExitOrClosingDuringTheWaitAbortsTheUploadAndCloses)
{
    TForm1& f = OpenAll();
    panelsim::TPanelSim& sim = Panel(1);
    const std::vector<TBytes> blocks = {FwBlock(10, 1), FwBlock(10, 2)};
    ChooseFile(WriteFile(QStringLiteral("fw.enc"), Hex(blocks)));
    for (bool exitButton : {true, false}) {
        SCOPED_TRACE(exitButton ? "Exit" : "window closed");
        // The previous round ended with the window closed, so it has to be shown again.
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        sim.ClearRequests();
        sim.SetLoaderMode(true, {{}}); // the loader never answers the first block
        bool closedUnder = false;
        QElapsedTimer sinceClose;
        // Fires while the upload waits for the loader's answer, because the window goes on
        // processing events during that wait. Starting the clock also records that this code ran
        // at all.
        QTimer::singleShot(300, [&] {
            sinceClose.start();
            EXPECT_TRUE(f.UpdateRunning());
            if (exitButton)
                f.BtnClose->click();
            else
                f.close();
            // Taken straight after the request to close: the window must still be visible, since
            // the upload is running inside it.
            closedUnder = !f.isVisible();
        });
        QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
        // The click returns when the upload has ended, so the time is taken before anything else
        // can add to it.
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(sinceClose.isValid());
        // Counted from the loader's receipt of the block, an end by the time-out comes no sooner
        // than the time-out, and the close long before it, whatever the load.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(ended - sim.LastLoaderBlockAt());
        EXPECT_LT(waited.count(), UpdateReplyTimeout - 100) << "the wait was not cut short";
        EXPECT_FALSE(closedUnder) << "the window closed under the upload";
        EXPECT_FALSE(f.UpdateRunning());
        EXPECT_TRUE(Messages.empty());
        // The abort comes before an answer to the first block, so the second must never have been
        // sent.
        EXPECT_EQ(sim.LoaderBlocks(), (std::vector<TBytes>{blocks[0]}));
        EXPECT_FALSE(f.FirmwareUpload->cmprtdrvrUpdate->Connected());
        EXPECT_FALSE(Shown(f.pbUpdate));
        // The close put off during the upload is carried out by the event loop afterwards, hence
        // the wait.
        EXPECT_TRUE(RunUntil([&] { return !f.isVisible(); }, 3000)) << "the window did not close";
    }
}

// The connect looks at every other process first, a while on a busy machine, and the window
// answers meanwhile: Exit or a close then ends the upload before anything is sent.
TEST_F(FirmwarePageTest, ExitOrClosingDuringTheConnectSendsNothingAndCloses)
{
    TForm1& f = OpenAll();
    panelsim::TPanelSim& sim = Panel(1);
    ChooseFile(WriteFile(QStringLiteral("fw.enc"), Hex({FwBlock(10, 1)})));
    for (bool exitButton : {true, false}) {
        SCOPED_TRACE(exitButton ? "Exit" : "window closed");
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        sim.ClearRequests();
        sim.SetLoaderMode(true);
        // Starts as true, so the check below also fails if the timer never fires during the
        // upload.
        bool closedUnder = true;
        // A zero timer fires at the first event processing after the click, which is while the
        // connect is still going on and no block has been sent.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(f.UpdateRunning());
            if (exitButton)
                f.BtnClose->click();
            else
                f.close();
            closedUnder = !f.isVisible();
        });
        QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
        EXPECT_FALSE(closedUnder) << "the window closed under the upload";
        EXPECT_FALSE(f.UpdateRunning());
        EXPECT_TRUE(Messages.empty());
        EXPECT_TRUE(sim.LoaderBlocks().empty());
        EXPECT_FALSE(f.FirmwareUpload->cmprtdrvrUpdate->Connected());
        EXPECT_TRUE(f.ButtonRead->isEnabled());
        EXPECT_TRUE(RunUntil([&] { return !f.isVisible(); }, 3000)) << "the window did not close";
    }
}

// The window answers during the upload's connect as it does during the wait: a read, a write or a
// model picked then would use the same port, or replace the configuration under the upload.
TEST_F(FirmwarePageTest, NoTransferOrModelChoiceStartsDuringTheConnect)
{
    TForm1& f = OpenAll();
    PickModel(1);
    panelsim::TPanelSim& sim = Panel(1);
    ChooseFile(WriteFile(QStringLiteral("fw.enc"), Hex({FwBlock(10, 1)})));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    sim.SetLoaderMode(true);
    // A copy of the whole configuration buffer, compared at the end to show that neither a read
    // nor a model change replaced it.
    const TBytes image(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer);
    bool during = false;
    QTimer::singleShot(0, [&] {
        // If the upload were already over, the clicks below would prove nothing, so this is
        // checked before the other results.
        during = f.UpdateRunning();
        QTest::mouseClick(f.ButtonRead, Qt::LeftButton);
        QTest::mouseClick(f.ButtonWrite, Qt::LeftButton);
        QTest::keyClick(f.bxDeviceTypeList, Qt::Key_Down);
    });
    QTest::mouseClick(f.btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(during) << "the upload had ended before the events ran";
    EXPECT_FALSE(TransferRunning()) << "a transfer started during the connect";
    // Should a transfer have started after all, it finishes here, so the later checks and the
    // teardown do not run alongside it.
    RunUntil([] { return !TransferRunning(); }, 20000);
    EXPECT_EQ(sim.LoaderBlocks(), (std::vector<TBytes>{FwBlock(10, 1)}));
    QStringList texts;
    // The texts are joined into one string, so a failure prints all the messages that appeared and
    // not just their number.
    for (const TMessageRequest& m : Messages)
        texts << m.Text;
    EXPECT_EQ(texts.join(QStringLiteral(" | ")).toStdString(), "Прошивка прибора обновлена");
    // PickModel(1) corresponds to index 0 of the list, so the Down key would have moved it to 1.
    EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), 0);
    EXPECT_EQ(TBytes(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer), image);
    EXPECT_TRUE(f.ButtonRead->isEnabled());
}
