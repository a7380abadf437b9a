// Start-up, settings, the model list, the port list and the status blink.
#include "WindowFixture.h"
#include "KeyInput.h"
#include "UnwritableSettings.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST_F(WindowTest, FirstStartWithNoSettings)
{
    TForm1& f = Open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Квиллмар"));
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), 0);
    ASSERT_TRUE(CurrentDevice);
    EXPECT_EQ(CurrentDevice->DevType, 1);
    EXPECT_EQ(Image(), panelsim::FactoryImage(1));
    // The start stores its defaults at once. devicetype holds the list index, not the model code:
    // "0" stands for model 1.
    EXPECT_EQ(Settings().value("comportname").toString(), QStringLiteral("COM1"));
    EXPECT_EQ(Settings().value("devicetype").toString(), QStringLiteral("0"));
    EXPECT_EQ(f.StatusText(), QString());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WindowTest, ModelListShowsTheSixModels)
{
    TForm1& f = Open();
    ASSERT_EQ(f.bxDeviceTypeList->count(), 6);
    EXPECT_EQ(f.bxDeviceTypeList->itemText(0), QStringLiteral("Кирн-ЗТ-4Б ППК 8 шлейфов автономный, версия >= 3"));
    EXPECT_EQ(f.bxDeviceTypeList->itemText(2), QStringLiteral("Кирн-ЗТ-Ц  Концентратор сети"));
    EXPECT_TRUE(f.bxDeviceTypeList->itemText(3).startsWith(QStringLiteral("Кирн-ЗТ-4Н ")));
    EXPECT_TRUE(f.bxDeviceTypeList->itemText(1).startsWith(QStringLiteral("Кирн-ЗТ-4Н ")));
}

// Stored is the setting before the start, Index the list entry it must lead to, After the setting
// once the window is open.
struct TDeviceTypeCase {
    const char* Stored;
    int Index;
    const char* After;
    bool AsList = false; // stored as the INI store keeps a text with commas: a list of texts
};

class DeviceTypeSetting : public WindowTest, public ::testing::WithParamInterface<TDeviceTypeCase> {};

TEST_P(DeviceTypeSetting, SelectsAndStores)
{
    {
        // Written, synced and closed within this block, so that the window opened below finds the
        // value in the store.
        QSettings s = Settings();
        const QString stored = QString::fromLatin1(GetParam().Stored);
        if (GetParam().AsList)
            s.setValue("devicetype", stored.split(QStringLiteral(", ")));
        else
            s.setValue("devicetype", stored);
        s.sync();
    }
    TForm1& f = Open();
    EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), GetParam().Index);
    ASSERT_TRUE(CurrentDevice);
    EXPECT_EQ(CurrentDevice->DevType, GetParam().Index + 1);
    EXPECT_EQ(Image(), panelsim::FactoryImage(static_cast<uint8_t>(GetParam().Index + 1)));
    EXPECT_EQ(Settings().value("devicetype").toString(), QString::fromLatin1(GetParam().After));
}

// A number outside 0 to 5, a word or a list leads to index 1, and that 1 is stored in place of the
// old value: "9" opens model 2 and leaves "1".
INSTANTIATE_TEST_SUITE_P(Cases, DeviceTypeSetting,
                         ::testing::Values(TDeviceTypeCase{"4", 4, "4"}, TDeviceTypeCase{"5", 5, "5"},
                                           TDeviceTypeCase{"9", 1, "1"}, TDeviceTypeCase{"-1", 1, "1"},
                                           TDeviceTypeCase{"abc", 1, "1"}, TDeviceTypeCase{"", 0, "0"},
                                           TDeviceTypeCase{"3, 4", 1, "1", true}));

TEST_F(WindowTest, PickingAModelLoadsItsDefaultsAndStoresIt)
{
    TForm1& f = Open();
    for (uint8_t code = 1; code <= 6; ++code) {
        // Fills the 60 bytes behind the first four with a pattern, so that a byte the model change
        // does not write shows up as 0xAA in the comparison with the factory image.
        std::memset(ConfigTxBuffer + 4, 0xAA, 60);
        PickModel(code);
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, code);
        EXPECT_EQ(Image(), panelsim::FactoryImage(code)) << int(code);
        EXPECT_EQ(Settings().value("devicetype").toString(), QString::number(code - 1));
    }
    EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), 5);
}

TEST_F(WindowTest, TypedPortNameIsStoredAtEveryChange)
{
    TForm1& f = Open();
    f.PortNameBox->lineEdit()->selectAll();
    QTest::keyClick(f.PortNameBox->lineEdit(), Qt::Key_Backspace);
    std::vector<QString> stored;
    for (const char* c : {"C", "O", "M", "3"}) {
        QTest::keyClicks(f.PortNameBox->lineEdit(), QString::fromLatin1(c));
        stored.push_back(Settings().value("comportname").toString());
    }
    EXPECT_EQ(stored, (std::vector<QString>{"C", "CO", "COM", "COM3"}));
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, PortNameFromText(QStringLiteral("COM3")));

    // A text that names no port leaves the port name as it was, but is stored.
    f.PortNameBox->setEditText(QStringLiteral("xyz"));
    EXPECT_EQ(Settings().value("comportname").toString(), QStringLiteral("xyz"));
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, PortNameFromText(QStringLiteral("COM3")));
}

// Empties the focused port list with the keys.
static void ClearTyped(QComboBox* Box)
{
    // Backspace takes the character left of the cursor, so the cursor has to stand behind the text
    // first.
    Key(Qt::Key_End);
    while (!Box->currentText().isEmpty()) {
        const qsizetype before = Box->currentText().size();
        Key(Qt::Key_Backspace);
        // A key press that removes nothing would otherwise repeat for ever. ASSERT leaves this
        // function only; the calling test goes on.
        ASSERT_LT(Box->currentText().size(), before);
    }
}

TEST_F(WindowTest, PortNameTypedWithTheFocusIsStoredAsTyped)
{
    TForm1& f = Open();
    FocusOn(f.PortNameBox);
    ClearTyped(f.PortNameBox);
    std::vector<QString> stored, shown;
    for (const QString c : {"C", "O", "M", "3"}) {
        TypeKeys(c);
        stored.push_back(Settings().value("comportname").toString());
        shown.push_back(f.PortNameBox->currentText());
    }
    const std::vector<QString> typed{"C", "CO", "COM", "COM3"};
    EXPECT_EQ(stored, typed);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, PortNameFromText(QStringLiteral("COM3")));

    // Enter and leaving the list keep a name that differs from a listed one in letter case only.
    ClearTyped(f.PortNameBox);
    // COM3 is among the listed names, so matching without regard to case on Enter or on the loss
    // of focus would turn com3 into it.
    TypeKeys(QStringLiteral("com3"));
    Key(Qt::Key_Return);
    FocusOn(f.ButtonRead);
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("com3"));
    EXPECT_EQ(Settings().value("comportname").toString(), QStringLiteral("com3"));
}

TEST_F(WindowTest, ListedPortNamesDoNotCompleteATypedOne)
{
    TForm1& f = Open();
    // The machine lists ttyUSB10 before ttyUSB1.
    QObject::connect(f.PortNameBox, &TListBox::dropDown, f.PortNameBox, [&f] {
        // clear() and addItems() change the current text, and each change would be stored as the
        // port name. With the signals blocked only the list changes, and the typed text is put
        // back afterwards.
        const QSignalBlocker blocker(f.PortNameBox);
        const QString text = f.PortNameBox->currentText();
        f.PortNameBox->clear();
        f.PortNameBox->addItems({QStringLiteral("ttyUSB10"), QStringLiteral("ttyUSB1")});
        f.PortNameBox->setEditText(text);
    });
    // Opening the list sends dropDown and so puts the two names in. Slots run in the order of
    // their connection, so this one comes after those made while the window was built.
    OpenAndClose(f.PortNameBox);
    ASSERT_EQ(f.PortNameBox->count(), 2);

    FocusOn(f.PortNameBox);
    ClearTyped(f.PortNameBox);
    // ttyUSB1 is also the beginning of ttyUSB10, the first entry. A completion would lengthen the
    // typed name to that one.
    TypeKeys(QStringLiteral("ttyUSB1"));
    Key(Qt::Key_Return);
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("ttyUSB1"));
    EXPECT_EQ(Settings().value("comportname").toString(), QStringLiteral("ttyUSB1"));
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, QStringLiteral("/dev/ttyUSB1"));

    // A name chosen from the list is taken whole.
    ChooseAndClose(f.PortNameBox, 0);
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("ttyUSB10"));
    EXPECT_EQ(Settings().value("comportname").toString(), QStringLiteral("ttyUSB10"));
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, QStringLiteral("/dev/ttyUSB10"));
}

TEST_F(WindowTest, StoredPortNameIsRestored)
{
    {
        QSettings s = Settings();
        s.setValue("comportname", "/dev/ttyUSB7");
        s.sync();
    }
    TForm1& f = Open();
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(WindowTest, PortListStartsWithSixteenNamesAndDropsDownTheMachinesPorts)
{
    TForm1& f = Open();
    ASSERT_EQ(f.PortNameBox->count(), 16);
    EXPECT_EQ(f.PortNameBox->itemText(15), QStringLiteral("COM16"));
    f.PortNameBox->setEditText(QStringLiteral("typed"));
    f.PortNameBoxDropDown();
    // Asked right after the drop-down, so both lists describe nearly the same moment. On a machine
    // without ports both are empty and the comparison still holds.
    QStringList expected;
    for (const QSerialPortInfo& i : QSerialPortInfo::availablePorts())
        expected << i.portName();
    QStringList items;
    for (int i = 0; i < f.PortNameBox->count(); ++i)
        items << f.PortNameBox->itemText(i);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("typed"));
}

TEST_F(WindowTest, BlinkShowsTheColourThreeTimesThenTheOwnColour)
{
    TForm1& f = Open();
    const int32_t own = f.StatusColor();
    f.StatusBlink(clGreen, 3);
    EXPECT_EQ(f.StatusColor(), clGreen);
    std::vector<int32_t> seen;
    // The ticks are made by hand and no events are processed in between, so IndTimer itself adds
    // none. Green is already shown; three ticks give own, green, own, and the last one stops the
    // timer.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.IndTimer->isActive());
        f.IndTimerTimer();
        seen.push_back(f.StatusColor());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{own, clGreen, own}));
    EXPECT_FALSE(f.IndTimer->isActive());
}

TEST_F(WindowTest, BlinkStartedDuringABlinkStillEndsInTheOwnColour)
{
    TForm1& f = Open();
    const int32_t own = f.StatusColor();
    f.StatusBlink(clGreen, 3);
    // Comes while green is shown. A blink that took the colour on display as the one to return to
    // would end in green.
    f.StatusBlink(clRed, 3);
    EXPECT_EQ(f.StatusColor(), clRed);
    EXPECT_TRUE(RunUntil([&] { return !f.IndTimer->isActive(); }, 3000));
    EXPECT_EQ(f.StatusColor(), own);
}

TEST_F(WindowTest, ExitClosesTheWindow)
{
    TForm1& f = Open();
    f.BtnClose->click();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowTest, AnExceptionInAHandlerIsShownAndGoesNoFurther)
{
    Open();
    RunGuarded([] { throw std::runtime_error("disk full"); });
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("disk full"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
}

// Settings that cannot be stored are told once a run, with the system's text, whether the store
// fails at the start or later.
TEST_F(WindowTest, SettingsThatCannotBeStoredAreToldOnce)
{
    for (bool fromStart : {true, false}) {
        // Each round starts with no stored settings, no messages and no window. Open() then comes
        // either after or before the store turns unwritable.
        ClearSettings();
        Messages.clear();
        Form.reset();
        auto store = fromStart ? std::make_unique<TUnwritableSettings>() : nullptr;
        TForm1& f = Open();
        if (!fromStart) {
            EXPECT_TRUE(Messages.empty());
            store = std::make_unique<TUnwritableSettings>();
        }
        FocusOn(f.PortNameBox);
        ClearTyped(f.PortNameBox);
        TypeKeys(QStringLiteral("COM2"));
        PickModel(3);
        // Nine changes fail to be stored: four Backspaces over COM1, four typed characters and the
        // model. One message stands for them all, and in the first round also for the failure at
        // the start.
        ASSERT_EQ(Messages.size(), 1u) << (fromStart ? "from the start" : "later");
        const TMessageRequest& told = Messages[0];
        EXPECT_EQ(told.Icon, QMessageBox::Warning);
        EXPECT_TRUE(told.Text.contains(qt_error_string(ENOTDIR))) << told.Text.toStdString();
        EXPECT_TRUE(told.Text.contains(QDir::toNativeSeparators(store->File))) << told.Text.toStdString();
        // The window goes on with what the user chose.
        EXPECT_EQ(f.PortNameBox->currentText(), QStringLiteral("COM2"));
        EXPECT_EQ(DataModule1->cmprtdrvr1->PortName, PortNameFromText(QStringLiteral("COM2")));
        EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), 2);
    }
}

TEST_F(WindowTest, FileMenuItemsAndTheWindowsIcon)
{
    TForm1& f = Open();
    struct TItem {
        const char* Name;
        QString Text;
        QKeySequence Shortcut;
    };
    for (const TItem& item : {TItem{"FileOpen", QStringLiteral("&Открыть..."), QKeySequence(Qt::CTRL | Qt::Key_O)},
                              TItem{"FileSave", QStringLiteral("&Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S)},
                              TItem{"FileSaveAs", QStringLiteral("Сохранить &как..."), QKeySequence()}}) {
        auto* action = Find<QAction>(QString::fromLatin1(item.Name));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), item.Text) << item.Name;
        EXPECT_EQ(action->shortcut(), item.Shortcut) << item.Name;
    }
    EXPECT_EQ(f.MenuFileOpen->objectName(), QStringLiteral("FileOpen"));
    EXPECT_EQ(f.MenuFileSave->objectName(), QStringLiteral("FileSave"));
    EXPECT_EQ(f.MenuFileSaveAs->objectName(), QStringLiteral("FileSaveAs"));

    // The window shows the application's icon, as set at the start.
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    // QIcon has no comparison of its own, so both are drawn at the same size and the pictures
    // compared. Without the check above, two empty icons would count as equal.
    EXPECT_EQ(f.windowIcon().pixmap(32, 32).toImage(), QApplication::windowIcon().pixmap(32, 32).toImage());
}

// The wheel over a list or up-down field that does not have the focus changes nothing; with the
// focus it changes the control as before.
TEST_F(WindowTest, WheelChangesOnlyTheFocusedControl)
{
    struct TCase {
        const char* Control;
        const char* Page; // the page it is on, none for the top strip
    };
    for (const TCase& c : {TCase{"bxDeviceTypeList", nullptr}, TCase{"FShlfType1", "PageShlf"},
                           TCase{"udSndWrkTime", "PGPeriph"}}) {
        ClearSettings();
        Form.reset();
        TForm1& f = Open();
        // A configuration as if just read from a panel.
        TBytes read = Image();
        // Flips the lowest bit of bytes 0, 7, 14 and so on. The image then differs from the
        // model's defaults, so a wheel turn that reloaded them would be noticed.
        for (size_t i = 0; i < read.size(); i += 7)
            read[i] = static_cast<uint8_t>(read[i] ^ 0x01);
        LoadImage(read);
        // Wheel() looks for the widget under the mouse with childAt(), which finds visible widgets
        // only, so the page has to be in front.
        if (c.Page)
            f.PageMain->setCurrentWidget(Find<QWidget>(QString::fromLatin1(c.Page)));
        auto* control = Find<QWidget>(QString::fromLatin1(c.Control));
        ASSERT_TRUE(control);
        auto* box = qobject_cast<QComboBox*>(control);
        auto* upDown = qobject_cast<QSpinBox*>(control);
        ASSERT_TRUE(box || upDown) << c.Control;
        const auto state = [&] { return box ? box->currentIndex() : upDown->value(); };
        // Towards an entry or value that exists.
        const int notch = box ? (box->currentIndex() + 1 < box->count() ? -1 : 1)
                              : (upDown->value() < upDown->maximum() ? 1 : -1);
        // With 6 models and index 0, 0 + 1 < 6 gives notch -1, a turn towards the user, which
        // moves to index 1. At the last entry or the highest value the direction is reversed.
        const int before = state();
        const TBytes image = Image();
        const QString model = Settings().value("devicetype").toString();

        // A button takes the focus, so the control lacks it during the first turn. The same notch
        // is used again below; only the focus differs.
        FocusOn(f.ButtonRead);
        Wheel(control, notch);
        EXPECT_EQ(state(), before) << c.Control;
        EXPECT_EQ(Image(), image) << c.Control << ": the configuration is kept";
        EXPECT_EQ(Settings().value("devicetype").toString(), model) << c.Control;
        EXPECT_TRUE(f.ButtonRead->hasFocus()) << c.Control << ": the wheel takes no focus";

        FocusOn(control);
        Wheel(control, notch);
        EXPECT_NE(state(), before) << c.Control << ": with the focus the wheel works";
    }
}

// Under a file-size limit a write past it fails, and the kernel sends a signal that ends a program
// by default. At start the program makes its settings folder and writes a lock file there: under a
// limit of nothing that write fails, and the program removes the lock file and goes on.
TEST(ProgramTest, AWritePastTheFileSizeLimitDoesNotEndTheProgram)
{
    // XDG_CONFIG_HOME points into this folder, so the program makes its settings here and not
    // among the user's own. The folder is removed with the object.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::filesystem::path folder = home.path().toStdString() + "/Korvenal";
    const std::filesystem::path lock = folder / "Tessvan.conf.lock";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home.path().toStdString(), "QT_QPA_PLATFORM=offscreen"};
    // Copies the rest of the environment. The two names set above are skipped, so that the program
    // does not find them twice with different values.
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("XDG_CONFIG_HOME=") && !std::string_view(*e).starts_with("QT_QPA_PLATFORM="))
            env.emplace_back(*e);
    // Holds pointers into the strings of env, which must not change from here on. execve needs the
    // null entry at the end.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = QUILLMAR_PROGRAM;
    char* argv[] = {program, nullptr};
    rlimit none{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &none), 0);
    none.rlim_cur = 0;

    // The vectors are built before this point, so that between fork and execve the child makes
    // only system calls. In a process with several threads, taking memory there could block for
    // ever.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Its messages go to the null device, which no limit stops: only its own files meet it.
        const int null = ::open("/dev/null", O_WRONLY);
        // The limit is set last and stays in force across execve. Codes 98 and 99 tell a failed
        // preparation from a failed start, and _exit leaves without running the parent's cleanup a
        // second time.
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::setrlimit(RLIMIT_FSIZE, &none) != 0)
            _exit(98);
        ::execve(program, argv, envp.data());
        _exit(99);
    }
    int status = 0;
    pid_t ended = 0;
    // True while the program runs. waitpid with WNOHANG gives 0 during that time and the pid once
    // it has ended; ended keeps that, so a program already collected is not waited for again and
    // its status is kept.
    auto poll = [&] { return ended == 0 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; };
    // The folder made and no lock file in it: the write is done or only a step away.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (poll() && !(std::filesystem::exists(folder) && !std::filesystem::exists(lock)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(folder)) << "the program did not come as far as its settings";
    // The folder may be seen just before the lock file is made. This pause lets the failing write,
    // and a signal from it, happen before the program is looked at again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool alive = poll();
    EXPECT_TRUE(alive) << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                               : "exit status " + std::to_string(WEXITSTATUS(status)));
    EXPECT_FALSE(std::filesystem::exists(lock));
    // A program that has ended was collected by poll(), and its pid may belong to another by now,
    // so the signal goes only to a live one. The blocking waitpid then collects it.
    if (alive) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}
