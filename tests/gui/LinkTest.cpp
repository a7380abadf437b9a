// Reads and writes through the window against the panel simulator on a pseudo-terminal.
#include "WindowFixture.h"

#include <QMenuBar>

#include "FormGprs.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// btnUpdate stays out of this list, because EnableLinkControls gives it back only when a firmware
// file name is set.
bool LinkControlsEnabled(TForm1& F)
{
    return F.PortNameBox->isEnabled() && F.ButtonWrite->isEnabled() && F.ButtonRead->isEnabled() &&
           F.bxDeviceTypeList->isEnabled() && F.PageMain->isEnabled() && F.PGUpdate->isEnabled() &&
           F.btnGSMFileLoad->isEnabled() && F.btnGSMFileSave->isEnabled() && F.btnUpdFile->isEnabled();
}

// Not the opposite of LinkControlsEnabled: with some controls on and others off, both return
// false.
bool LinkControlsDisabled(TForm1& F)
{
    return !F.PortNameBox->isEnabled() && !F.ButtonWrite->isEnabled() && !F.ButtonRead->isEnabled() &&
           !F.bxDeviceTypeList->isEnabled() && !F.PageMain->isEnabled() && !F.btnGSMFileLoad->isEnabled() &&
           !F.btnGSMFileSave->isEnabled() && !F.btnUpdFile->isEnabled() && !F.btnUpdate->isEnabled();
}

} // namespace

class WindowLinkTest : public WindowTest {
protected:
    // Empty until Panel() is called. A further call replaces the simulator, so a reference from an
    // earlier call must not be used after it.
    std::unique_ptr<panelsim::TPanelSim> Sim;

    void TearDown() override
    {
        // The simulator goes last, so the base teardown still runs with the far end of the line in
        // place.
        WindowTest::TearDown();
        Sim.reset();
    }

    // Makes a simulator of model Code and enters its terminal path as the port, so the next
    // transfer opens that end. Open() has to come first, as Form is used here.
    panelsim::TPanelSim& Panel(uint8_t Code)
    {
        Sim = std::make_unique<panelsim::TPanelSim>(Code);
        Form->PortNameBox->setEditText(QString::fromStdString(Sim->SlavePath()));
        return *Sim;
    }

    // Clicks a transfer button and waits until the controls are back.
    void Transfer(QPushButton* Button)
    {
        // click() runs the handler before it returns, and no events are processed before the
        // checks below. The handler itself therefore has to take the controls away.
        Button->click();
        EXPECT_TRUE(LinkControlsDisabled(*Form)) << "link controls stay usable during a transfer";
        EXPECT_TRUE(Form->BtnClose->isEnabled());
        EXPECT_TRUE(Form->menuBar()->isEnabled());
        EXPECT_TRUE(RunUntil([&] { return !TransferRunning(); }, 20000)) << "the transfer did not end";
        // Lets events still queued at the worker's end be delivered before the controls are
        // checked.
        QTest::qWait(20);
        EXPECT_TRUE(LinkControlsEnabled(*Form));
    }
};

TEST_F(WindowLinkTest, ReadOfEachModelSwitchesTheWindowWithoutStoringTheModel)
{
    TForm1& f = Open();
    for (uint8_t code = 1; code <= 6; ++code) {
        SCOPED_TRACE(int(code));
        PickModel(code == 5 ? 1 : 5); // another model is current before the read
        // Taken after PickModel, which stores the list index itself: "4" after model 5, "0" after
        // model 1. A read of model 2 must leave the "4" there although the list then shows index
        // 1.
        const QString stored = Settings().value("devicetype").toString();
        panelsim::TPanelSim& sim = Panel(code);
        TBytes image = panelsim::FactoryImage(code);
        image[1] = 21; // an event the window can show on every model's first loop
        sim.SetImage(image);
        sim.SetVersion(static_cast<uint8_t>(code + 3));
        Transfer(f.ButtonRead);
        EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - %1").arg(code + 3));
        EXPECT_EQ(f.StatusColor(), clGreen);
        EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), code - 1);
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, code);
        EXPECT_EQ(Image(), image) << "the image holds the panel's configuration";
        EXPECT_EQ(Settings().value("devicetype").toString(), stored);
        const QWidget* own = code == 3 ? f.PGCNC : code == 5 ? f.PGZT3 : code == 6 ? f.PG_ZK1 : f.PageShlf;
        EXPECT_EQ(f.PageMain->currentWidget(), own);
        if (code != 3) {
            const QComboBox* ev = code == 5 ? f.cbbEvZT3Ev[1] : code == 6 ? f.cbbEvZK1_[1] : f.cbbEvZT4Ev[1];
            EXPECT_EQ(ev->currentText(), QStringLiteral("ВНУТРЕННЯЯ - 132"));
        }
    }
}

TEST_F(WindowLinkTest, WriteSendsWhatThePagesShow)
{
    TForm1& f = Open();
    for (uint8_t code : {1, 4, 3, 6}) {
        SCOPED_TRACE(int(code));
        PickModel(code);
        panelsim::TPanelSim& sim = Panel(code);
        if (code == 3 || code == 6)
            ChooseAndClose(code == 3 ? f.bxCNCReleFire : f.bxZK1ReleFire, 5);
        else
            ChooseAndClose(f.bxReleFire, 5);
        Transfer(f.ButtonWrite);
        EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
        EXPECT_EQ(sim.Image(), Image());
        // Entry 5 has to arrive in the low four bits; whatever the upper four hold is masked off.
        // A byte of 0x45, for example, gives 0x45 & 0x0F = 5.
        EXPECT_EQ(CurrentDevice->GetParam(prmRele) & 0x0F, 5);
    }
}

TEST_F(WindowLinkTest, ReadThenWriteBackGivesThePanelItsOwnImage)
{
    TForm1& f = Open();
    panelsim::TPanelSim& sim = Panel(2);
    TBytes image = panelsim::FactoryImage(2);
    // The offsets count from the start of ConfigTxBuffer, where four bytes precede the image:
    // buffer byte 40 is image[36] and byte 37 is image[33].
    image[40 - 4] = 0x45; // relay modes as the panel holds them
    image[37 - 4] = 0x00;
    sim.SetImage(image);
    Transfer(f.ButtonRead);
    sim.ClearRequests();
    Transfer(f.ButtonWrite);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(sim.Image(), image);
}

TEST_F(WindowLinkTest, PortErrorShowsTheBoxBeforeTheTextAndTheRedBlink)
{
    TForm1& f = Open();
    f.PortNameBox->setEditText(QStringLiteral("/dev/quillmar-no-such-port"));
    QString textAtBox;
    int32_t colourAtBox = -1;
    // Runs at the moment the box is asked for, and so records the status text and colour from
    // before the error reaches them.
    OnMessage = [&](const TMessageRequest&) {
        textAtBox = f.StatusText();
        colourAtBox = f.StatusColor();
    };
    const int32_t own = f.StatusColor();
    Transfer(f.ButtonRead);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text,
              QStringLiteral("Невозможно открыть последовательный порт.\nВыберите другой порт и попробуйте снова"));
    EXPECT_EQ(Messages[0].Caption, QStringLiteral("Ошибка открытия порта"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
    EXPECT_NE(textAtBox, QStringLiteral("Ошибка порта"));
    EXPECT_EQ(colourAtBox, own);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Ошибка порта"));
    EXPECT_EQ(f.StatusColor(), clRed);
    EXPECT_TRUE(RunUntil([&] { return !f.IndTimer->isActive(); }, 3000));
    EXPECT_EQ(f.StatusColor(), own);
}

TEST_F(WindowLinkTest, SilentPanelEndsInNoLinkAndLeavesThePages)
{
    TForm1& f = Open();
    // The model differs from the simulator's: had the failed read switched the window to model 1,
    // the checks of DevType 5 and index 4 would fail.
    PickModel(5);
    panelsim::TPanelSim& sim = Panel(1);
    panelsim::TFault silent;
    silent.Silent = true;
    sim.SetFault(1, silent);
    const TBytes before = Image();
    Transfer(f.ButtonRead);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Нет связи, проверьте соединения или тип прибора"));
    EXPECT_EQ(f.StatusColor(), clRed);
    EXPECT_EQ(CurrentDevice->DevType, 5);
    EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), 4);
    EXPECT_EQ(Image(), before);
}

TEST_F(WindowLinkTest, ProgressAndFinalTextsOfEveryStatus)
{
    TForm1& f = Open();
    const std::pair<int32_t, const char*> texts[] = {
        {lsWriteDone, "Конфигурация записана"},
        {lsPortOpen, "Порт открыт"},
        {lsReplyReceived, "Ответ прибора получен"},
        {lsReadingGsm, "Читаем настройки GSM"},
        {lsWritingGsm, "Пишем настройки GSM"},
        {lsNoLink, "Нет связи, проверьте соединения или тип прибора"},
        {lsWriteError, "Обнаружены ошибки записи, попробуйте ещё раз"},
        {lsUnknownDevice, "Ошибка. Неизвестное устройство"},
        {lsGsmError, "Ошибка при чтении или записи параметров GSM"},
        {lsVersionMismatch, "Версия 2 поддерживается программатором только версии 2"},
    };
    for (const auto& [code, text] : texts) {
        // Starts each round with the controls off, so that finding them on proves that this very
        // status gave them back.
        f.DisableLinkControls();
        f.WMLinkStatus(code, 0);
        EXPECT_EQ(f.StatusText(), QString::fromUtf8(text)) << code;
        EXPECT_EQ(LinkControlsEnabled(f), IsFinalLinkStatus(code)) << code;
        if (IsFinalLinkStatus(code)) {
            EXPECT_EQ(f.StatusColor(), code == lsWriteDone ? clGreen : clRed) << code;
        }
    }
    // Neither 12 nor -1 changes the text, which stays that of the last table row. A row added
    // behind lsVersionMismatch changes what is expected here.
    f.WMLinkStatus(12, 0);
    f.WMLinkStatus(-1, 0);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Версия 2 поддерживается программатором только версии 2"));

    // The firmware button comes back only with a file name.
    f.EnableLinkControls();
    // No name has been entered yet, so the call just made must leave btnUpdate off. No such file
    // is created for the second call: the text in the field is enough.
    EXPECT_FALSE(f.btnUpdate->isEnabled());
    f.edtUpdFileName->setText(QStringLiteral("/tmp/a.enc"));
    f.EnableLinkControls();
    EXPECT_TRUE(f.btnUpdate->isEnabled());
}

TEST_F(WindowLinkTest, ClosingDuringATransferWaitsForItsEnd)
{
    TForm1& f = Open();
    panelsim::TPanelSim& sim = Panel(1);
    // Slows the simulator down so that the click on BtnClose falls within the transfer.
    sim.SetPacing(9600);
    f.ButtonRead->click();
    ASSERT_TRUE(TransferRunning());
    f.BtnClose->click();
    EXPECT_TRUE(f.isVisible()) << "closed under the worker";
    // BtnClose is not clicked again: the close asked for earlier has to happen by itself once the
    // worker has ended. The status text below shows that the read was finished, not cut short.
    EXPECT_TRUE(RunUntil([&] { return !f.isVisible(); }, 20000));
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - 3"));
}

TEST_F(WindowLinkTest, WriteWithGsmAndNoDestinationAsksFirst)
{
    TForm1& f = Open();
    PickModel(2);
    panelsim::TPanelSim& sim = Panel(2);
    Choose(f.bxRTX_Type, 2);
    // Set before the click, as the question is answered while click() is still running. Transfer()
    // does not fit here, since it expects the controls to go off.
    Answer = QMessageBox::No;
    f.ButtonWrite->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Ни одно направление не включено,\nсохранять настройки?"));
    EXPECT_EQ(Messages[0].Caption, QStringLiteral("Программатор"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(f.StatusText(), QString());
    // Gives a worker started in spite of the No time to send something; without the wait an empty
    // request list would prove little.
    QTest::qWait(100);
    EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(WindowLinkTest, AWriteBuildsItsBlocksOnce)
{
    TForm1& f = Open();
    PickModel(2);
    panelsim::TPanelSim& sim = Panel(2);
    Choose(f.bxRTX_Type, 2);
    f.PageMain->setCurrentWidget(f.PG_TX);
    QTest::mouseClick(f.chkUseGPRScfg, Qt::LeftButton);
    ASSERT_TRUE(f.chkUseGPRScfg->isChecked());
    // Block 3 built from the GPRS texts, as without the GPRS window, and counted.
    int builds = 0;
    f.GsmWindows.GprsUpdateTX_Buffer = [&builds] {
        ++builds;
        GPRS_UpdateTX_Buffer(GprsFields().GprsTexts());
    };
    Answer = QMessageBox::Yes; // no destination is on
    Transfer(f.ButtonWrite);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(builds, 1);
    TBytes gprs;
    for (const TBytes& frame : sim.Requests())
        if (frame.size() > 3 && frame[2] == fkWrite && frame[3] == blkGprs)
            gprs = frame;
    // Rebuilds the buffer from the default texts, which are what the write should have sent. Its
    // byte 1 holds the frame's length and so gives the end of the range compared.
    GPRS_UpdateTX_Buffer(GPRS_DefaultTexts());
    EXPECT_EQ(gprs, TBytes(GprsTxBuffer, GprsTxBuffer + GprsTxBuffer[1])) << "block 3 sent as built";
}

TEST_F(WindowLinkTest, ReadWithTheGsmBlocksShowsTheConfigurationVersionAndTheGsmPage)
{
    TForm1& f = Open();
    panelsim::TPanelSim& sim = Panel(2);
    sim.SetImage(panelsim::FactoryImage(2, true));
    sim.SetVersion(9);
    TBytes gsm = panelsim::DefaultBlock(blkGsmDestinations);
    gsm[4] = 0x00;
    gsm[5] = 0x2A; // device number 42
    sim.SetBlock(blkGsmDestinations, gsm);
    Transfer(f.ButtonRead);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - 9"));
    EXPECT_EQ(f.bxRTX_Type->currentText(), QStringLiteral("GSM-KELO"));
    EXPECT_TRUE(Shown(f.grdG1));
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
}

TEST_F(WindowLinkTest, ADeviceNumberTheFieldCannotShowIsWrittenBackUntouched)
{
    TForm1& f = Open();
    panelsim::TPanelSim& sim = Panel(2);
    sim.SetImage(panelsim::FactoryImage(2, true));
    TBytes gsm = panelsim::DefaultBlock(blkGsmDestinations);
    // 0x30 * 256 + 0x39 = 12288 + 57 = 12345, one digit more than the field shows. Writing back
    // the shown 1234 would send 0x04 and 0xD2 instead.
    gsm[4] = 0x30;
    gsm[5] = 0x39; // 12345
    sim.SetBlock(blkGsmDestinations, gsm);
    Transfer(f.ButtonRead);
    ASSERT_EQ(f.medtDevNumber->text(), QStringLiteral("1234"));
    sim.ClearRequests();
    Answer = QMessageBox::Yes; // no destination is on
    Transfer(f.ButtonWrite);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация записана"));
    TBytes written;
    for (const TBytes& frame : sim.Requests())
        if (frame.size() > 5 && frame[2] == fkWrite && frame[3] == blkGsmDestinations)
            written = frame;
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[4] * 256 + written[5], 12345);
}

namespace {

// Passes the statuses on to the window. After the first final status it holds that worker,
// which then still exists, until OnHeld has run on the main thread.
class THoldingReceiver : public TLinkStatusReceiver {
public:
    TLinkStatusReceiver* Window = nullptr;
    std::function<void()> OnHeld;
    std::atomic<int> Finals{0};

    void SendLinkStatus(int32_t Status, int32_t Value) override
    {
        Window->SendLinkStatus(Status, Value);
        // fetch_add gives the count before the addition: 0 for the first final status, whose
        // worker is held, 1 for the second, which returns at once. Other statuses stop at the left
        // operand and are not counted.
        if (!IsFinalLinkStatus(Status) || Finals.fetch_add(1) != 0)
            return;
        // Shared between the worker and the queued call: if the wait below runs out first, the
        // late call still writes to a flag that exists.
        const auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(qApp, [this, done] {
            OnHeld();
            *done = true;
        }, Qt::QueuedConnection);
        // Gives up after about 2000 * 5 ms = 10 s, so a main thread that never runs the call
        // cannot hold the worker for ever.
        for (int i = 0; i < 2000 && !*done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

} // namespace

TEST_F(WindowLinkTest, ANewTransferStartsRightAfterTheFinalStatus)
{
    TForm1& f = Open();
    panelsim::TPanelSim& sim = Panel(2);
    THoldingReceiver holder;
    holder.Window = MainWindowHandle.load();
    bool workerAlive = false;
    holder.OnHeld = [&] {
        workerAlive = TransferRunning();
        f.ButtonRead->click();
    };
    // Puts the holder between worker and window for both transfers. It is a local object, so the
    // window's own receiver goes back in before the test returns.
    MainWindowHandle = &holder;
    f.ButtonRead->click();
    EXPECT_TRUE(RunUntil([&] { return holder.Finals >= 2 && !TransferRunning(); }, 20000));
    MainWindowHandle = holder.Window;
    EXPECT_TRUE(workerAlive) << "the first worker had already gone";
    EXPECT_EQ(holder.Finals, 2) << "the click right after the final status was dropped";
    EXPECT_EQ(f.StatusText(), QStringLiteral("Конфигурация прочитана, версия прибора - 3"));
    EXPECT_TRUE(LinkControlsEnabled(f));
    size_t reads = 0;
    for (const TBytes& r : sim.Requests())
        reads += r.size() > frmBlock && r[frmKind] == fkRead && r[frmBlock] == blkConfig;
    EXPECT_EQ(reads, 2u);
}
