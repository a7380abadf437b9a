// The window's file commands: configuration files from the menu, GSM destinations from the
// transmission page, with the file dialogs answered by the test.
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <optional>

#include "DevCNC1.h"
#include "FileDialog.h"
#include "FileDialogInput.h"
#include "KeyInput.h"
#include "FileOps.h"

namespace {

// An ASSERT in a helper returns from the helper only, so the calling test goes on even when the
// file could not be opened. The QFile closes, and so flushes, when it leaves scope.
void WriteAll(const QString& Path, const QByteArray& Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Data);
}

// The title the window must show once a file is current. Without one the title is the bare program
// name, with no colon.
QString Title(const QString& File)
{
    return QStringLiteral("Квиллмар : ") + QDir::toNativeSeparators(File);
}

// The form in which folders are expected in the "filepath" setting and in a dialog's InitialDir:
// native separators and a trailing one. Comparing with a path that lacks the last separator would
// fail.
QString Folder(const QString& Dir)
{
    return QDir::toNativeSeparators(Dir + QLatin1Char('/'));
}

// A cell that never got an item reads as an empty string, so callers need not tell it from a cell
// with empty text.
QString Cell(const QTableWidget* Grid, int Row, int Col)
{
    const QTableWidgetItem* it = Grid->item(Row, Col);
    return it ? it->text() : QString();
}

// Grid row 1..5 as the user fills it.
void SetRow(QTableWidget* Grid, int Row, const QString& Tries, const QString& SIM, const QString& Protocol,
            const QString& Text)
{
    // The four texts go to columns 2 to 5. Columns 0 and 1 are left alone.
    const QString cells[] = {Tries, SIM, Protocol, Text};
    for (int c = 0; c < 4; ++c) {
        // A QTableWidget cell may have no item yet, and item() then returns null. The grid takes
        // ownership of the one made here.
        if (!Grid->item(Row, c + 2))
            Grid->setItem(Row, c + 2, new QTableWidgetItem);
        Grid->item(Row, c + 2)->setText(cells[c]);
    }
}

// Reads back the columns that SetRow fills, in the same order, so a row can be compared with one
// list.
QStringList Row(const QTableWidget* Grid, int Row)
{
    return {Cell(Grid, Row, 2), Cell(Grid, Row, 3), Cell(Grid, Row, 4), Cell(Grid, Row, 5)};
}

// The text of the attempts cell that switches a row off. The other three cells of such a row are
// empty.
const QString Off = QStringLiteral("Выкл.");

} // namespace

// Puts a script in place of the file dialogs. A test queues names in Answers, gives a command, and
// then looks at Dialogs for what was asked and at the files in Dir for what was written.
class WindowFilesTest : public WindowTest {
protected:
    QTemporaryDir Dir;
    std::deque<std::optional<QString>> Answers; // what the user types in the next dialogs
    std::vector<TFileDialogRequest> Dialogs;
    // Runs parallel to Dialogs: entry i tells whether a transfer was running when request i came.
    // A test that clears one should clear the other.
    std::vector<bool> AskedDuringTransfer;

    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // The hook is called in place of a dialog. It records the request before it looks for an
        // answer, so a cancelled dialog is counted too.
        FileDialogHook = [this](const TFileDialogRequest& R) -> std::optional<QString> {
            Dialogs.push_back(R);
            AskedDuringTransfer.push_back(TransferRunning());
            // With no answer queued the dialog counts as cancelled. That differs from a queued
            // empty string, which is a dialog accepted without a name.
            if (Answers.empty())
                return std::nullopt;
            std::optional<QString> a = Answers.front();
            Answers.pop_front();
            return a;
        };
    }

    void TearDown() override
    {
        // The base teardown runs with the hook still in place. The hook captures this fixture, so
        // it has to be cleared before the fixture is destroyed.
        WindowTest::TearDown();
        FileDialogHook = nullptr;
    }

    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    void OpenFile(const QString& File)
    {
        // The answer is queued before the command, because the dialog is asked for inside
        // trigger(). If the command is put off during a transfer, the answer stays in the queue
        // until the dialog comes up.
        Answers.push_back(File);
        Form->MenuFileOpen->trigger();
    }
    void SaveAs(const QString& File)
    {
        // File is passed on as typed. The extension may be added later, so the file on disk can
        // have a longer name than this argument.
        Answers.push_back(File);
        Form->MenuFileSaveAs->trigger();
    }
    // Ticks GSM delivery on the concentrator, as the user does.
    void GsmOn()
    {
        // The model is picked first, since the GSM switch clicked next belongs to the
        // concentrator's page. The grid must then be visible, or the rest of the test would fill a
        // hidden one.
        PickModel(devCNC1);
        Form->chkCNC_TxGSM->click();
        ASSERT_TRUE(Shown(Form->grdG1));
    }
    // A key that is not stored gives an empty string, so a missing setting and an empty one look
    // alike here.
    static QString Setting(const char* Name) { return Settings().value(Name).toString(); }
};

// Cancels each of the three file commands in turn and checks that the model, title, status,
// current name and disk stay as they were. The folder setting is the one thing that does get
// stored.
TEST_F(WindowFilesTest, DialogsStartInTheCurrentFolderAndCancelChangesNothing)
{
    TForm1& f = Open();
    PickModel(devPPKN);
    EXPECT_EQ(f.OpenDialog1->Title, QStringLiteral("Открыть файл конфигурации"));
    EXPECT_EQ(f.SaveDialog1->Title, QStringLiteral("Сохранить настройки панели как"));
    // A marker text: any status written by a command would replace it, so finding "x" later proves
    // that none was.
    f.StatusLabel->setText(QStringLiteral("x"));
    const TBytes image = Image();

    for (QAction* command : {f.MenuFileOpen, f.MenuFileSaveAs, f.MenuFileSave}) {
        SCOPED_TRACE(command->objectName().toStdString());
        Dialogs.clear();
        // Each command has to find the setting missing, or only the first of the three would show
        // that the dialog falls back to the current folder and stores it.
        ClearSettings();
        command->trigger(); // no answer: the user cancels
        ASSERT_EQ(Dialogs.size(), 1u) << "the plain save without a current file asks for a name";
        const TFileDialogRequest& r = Dialogs[0];
        EXPECT_EQ(r.Kind, command == f.MenuFileOpen ? TFileDialogKind::Open : TFileDialogKind::Save);
        EXPECT_EQ(r.Filter, QStringLiteral("Файлы конфигурации панели|*.cf8"));
        EXPECT_EQ(r.DefaultExt, QStringLiteral("cf8"));
        EXPECT_EQ(r.InitialDir, Folder(QDir::currentPath()));
        EXPECT_EQ(Setting("filepath"), Folder(QDir::currentPath())) << "the first dialog stores its folder";
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Квиллмар"));
        EXPECT_EQ(f.StatusText(), QStringLiteral("x"));
        EXPECT_TRUE(CurrentFileName.isEmpty());
        EXPECT_EQ(Image(), image);
        EXPECT_TRUE(Messages.empty());
        // Only the two save commands move the focus. That move makes a field which is still being
        // edited hand over its value before the save.
        if (command != f.MenuFileOpen) {
            EXPECT_TRUE(f.BtnClose->hasFocus()) << "the focus has moved all the same";
        }
    }
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(WindowFilesTest, FileOfEachModelSavedAndOpenedSwitchesThePages)
{
    TForm1& f = Open();
    // For each model: change one value, save, switch to another model, then open the file and
    // expect model, pages and value to come back.
    for (uint8_t code = 1; code <= 6; ++code) {
        SCOPED_TRACE(int(code));
        PickModel(code);
        // The concentrator has no loop events to set here, so its expander mask is used instead.
        // 0x05 has bits 0 and 2 set, which is why boxes 0 and 2 must be ticked below and box 1
        // must not.
        if (code == devCNC1)
            CurrentDevice.as<TCNC1>()->SetExpMask(0x05);
        else
            CurrentDevice->SetShlfCID(1, 21);
        // The model was changed directly, not through the controls, so the page is brought into
        // step with it before the save.
        f.RefreshControls();
        const QString name = Path(QStringLiteral("m%1").arg(code));
        SaveAs(name); // typed without an extension: the dialog adds it
        const QString file = name + QStringLiteral(".cf8");
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(CurrentFileName, file);
        EXPECT_EQ(f.windowTitle(), Title(file));
        EXPECT_EQ(f.StatusText(), QStringLiteral("Файл сохранен"));
        EXPECT_EQ(Setting("filepath"), Folder(Dir.path()));
        const TBytes saved = Image();

        // Must differ from the saved model, or opening the file would switch nothing. It is
        // devPPK5 for every code except devPPK5 itself, which gets devZK1.
        const uint8_t other = code == devPPK5 ? devZK1 : devPPK5;
        PickModel(other);
        // Picking a model stores it as the user's choice. The value is kept here to show that
        // opening a file of another model leaves it alone.
        const QString picked = Setting("devicetype");
        // The save left its own text in the status line. Clearing it means that the text found
        // later comes from the open.
        f.StatusLabel->setText(QString());
        OpenFile(file);
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, code);
        EXPECT_EQ(Image(), saved);
        EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), code - 1);
        EXPECT_EQ(Setting("devicetype"), picked) << "an opened file is no choice of the user's";
        // Three models have a page of their own and the remaining codes share PageShlf. The page
        // must be both in front and visible among the tabs.
        QWidget* own = code == devCNC1 ? f.PGCNC : code == devPPK5 ? f.PGZT3 : code == devZK1 ? f.PG_ZK1 : f.PageShlf;
        EXPECT_EQ(f.PageMain->currentWidget(), own);
        EXPECT_TRUE(f.PageMain->isTabVisible(f.PageMain->indexOf(own)));
        // The page of the model that was picked in between, which must have gone when the file
        // brought its own model back.
        QWidget* gone = other == devPPK5 ? f.PGZT3 : f.PG_ZK1;
        EXPECT_FALSE(f.PageMain->isTabVisible(f.PageMain->indexOf(gone)));
        if (code == devCNC1) {
            EXPECT_TRUE(f.chkExp[0]->isChecked());
            EXPECT_TRUE(f.chkExp[2]->isChecked());
            EXPECT_FALSE(f.chkExp[1]->isChecked());
        } else {
            // Loop 1 was given event value 21 above, and the lists show that value as the entry
            // ending in 132. Each kind of page has its own set of lists.
            const QComboBox* ev = code == devPPK5 ? f.cbbEvZT3Ev[1] : code == devZK1 ? f.cbbEvZK1_[1] : f.cbbEvZT4Ev[1];
            EXPECT_EQ(ev->currentText(), QStringLiteral("ВНУТРЕННЯЯ - 132"));
        }
        EXPECT_EQ(CurrentFileName, file);
        EXPECT_EQ(f.windowTitle(), Title(file));
        EXPECT_EQ(f.StatusText(), QStringLiteral("Файл открыт"));
        EXPECT_TRUE(Messages.empty());
    }
}

// Opens five bad files in a row over a model that is saved and shown. Nothing resets the window
// between them, so a change made by one would also show up in the next.
TEST_F(WindowFilesTest, FailedOpenChangesNothing)
{
    TForm1& f = Open();
    PickModel(devPPK5);
    CurrentDevice->SetShlfCID(2, 21);
    f.RefreshControls();
    SaveAs(Path(QStringLiteral("good.cf8")));
    const QString good = Path(QStringLiteral("good.cf8"));
    ASSERT_EQ(CurrentFileName, good);

    // The bad files lie in a folder of their own. If a failed open stored its folder, the setting
    // would end in "bad" and no longer match the folder of the good file.
    QDir(Dir.path()).mkdir(QStringLiteral("bad"));
    const QString bad = Dir.path() + QStringLiteral("/bad/");
    WriteAll(bad + "garbage.cf8", "not xml at all <");
    QByteArray otherId = ReadAll(good);
    // Well-formed and complete, but with another FileID. If the pattern were not found, replace()
    // would change nothing, the file would open, and the test would fail.
    otherId.replace("FileID=\"8\"", "FileID=\"7\"");
    WriteAll(bad + "id7.cf8", otherId);
    QByteArray noModel = ReadAll(good);
    // 9 lies outside the model codes 1 to 6 that these tests save and open.
    noModel.replace("<device ID=\"5\"", "<device ID=\"9\"");
    WriteAll(bad + "model9.cf8", noModel);
    // The FileID and the model are good here. What is left to refuse is a devTX element with
    // nothing in it.
    WriteAll(bad + "gsm.cf8", "<?xml version=\"1.0\"?><config FileID=\"8\"><device ID=\"1\"><devTX ID=\"2\"/></device></config>");

    const TBytes image = Image();
    const std::vector<QString> tabs = VisibleTabs();
    f.StatusLabel->setText(QStringLiteral("x"));
    // The last name is never created, so a file that is not there gets the same message as a
    // damaged one.
    for (const char* name : {"garbage.cf8", "id7.cf8", "model9.cf8", "gsm.cf8", "missing.cf8"}) {
        SCOPED_TRACE(name);
        Messages.clear();
        OpenFile(bad + name);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Файл поврежден или не найден"));
        EXPECT_EQ(Messages[0].Caption, QStringLiteral("Ошибка чтения файла"));
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Messages[0].Buttons, QMessageBox::Ok);
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, devPPK5);
        EXPECT_EQ(Image(), image);
        EXPECT_EQ(VisibleTabs(), tabs);
        EXPECT_EQ(f.PageMain->currentWidget(), f.PGZT3);
        EXPECT_EQ(f.bxDeviceTypeList->currentIndex(), devPPK5 - 1);
        EXPECT_EQ(f.cbbEvZT3Ev[2]->currentText(), QStringLiteral("ВНУТРЕННЯЯ - 132"));
        EXPECT_EQ(f.windowTitle(), Title(good));
        EXPECT_EQ(CurrentFileName, good);
        EXPECT_EQ(Setting("filepath"), Folder(Dir.path()));
        EXPECT_EQ(f.StatusText(), QStringLiteral("x"));
    }
}

TEST_F(WindowFilesTest, SaveAsCompletesTheNameAndPlainSaveWritesTheSameFile)
{
    TForm1& f = Open();
    PickModel(devPPKP);
    // A save does not create folders, so the one used by the fourth case has to exist beforehand.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("x.cf8dir")));
    struct TCase {
        QString Typed, Saved;
    };
    // The extension is appended, not swapped: a.xml becomes a.xml.cf8. Case counts, since b.CF8
    // gets a second ending. The fourth name stays as typed although it ends in .xml, because
    // ".cf8" already occurs in its folder part.
    const std::vector<TCase> cases = {
        {QStringLiteral("a"), QStringLiteral("a.cf8")},
        {QStringLiteral("a.xml"), QStringLiteral("a.xml.cf8")},
        {QStringLiteral("b.CF8"), QStringLiteral("b.CF8.cf8")},
        {QStringLiteral("x.cf8dir/c.xml"), QStringLiteral("x.cf8dir/c.xml")},
        {QStringLiteral("d.cf8"), QStringLiteral("d.cf8")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        SaveAs(Path(c.Typed));
        const QString file = Path(c.Saved);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(CurrentFileName, file);
        EXPECT_EQ(f.windowTitle(), Title(file));
        // Follows the file into its subfolder: after the fourth case the setting names x.cf8dir,
        // and after the fifth the parent again.
        EXPECT_EQ(Setting("filepath"), Folder(QFileInfo(file).absolutePath()));
    }

    // An empty name ends the command.
    f.StatusLabel->setText(QStringLiteral("x"));
    // This is a dialog accepted with an empty name, not a cancelled one: the queue holds an
    // answer, and the answer is an empty string.
    SaveAs(QString());
    EXPECT_EQ(Dialogs.back().FileName, Path(QStringLiteral("d.cf8"))) << "the dialog offers its last name";
    EXPECT_EQ(CurrentFileName, Path(QStringLiteral("d.cf8")));
    EXPECT_EQ(f.StatusText(), QStringLiteral("x"));

    // The plain save writes the current file again, over the old one, without a dialog, and
    // leaves the folder setting alone.
    WriteSetting(QStringLiteral("filepath"), QStringLiteral("/elsewhere/"));
    // Foreign content, so that a save which did not write would be noticed.
    WriteAll(Path(QStringLiteral("d.cf8")), "old");
    const size_t asked = Dialogs.size();
    f.MenuFileSave->trigger();
    EXPECT_EQ(Dialogs.size(), asked);
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("d.cf8"))).contains("<device ID=\"1\""));
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл сохранен"));
    EXPECT_EQ(Setting("filepath"), QStringLiteral("/elsewhere/"));
    EXPECT_TRUE(Messages.empty()) << "no question before a file is replaced";

    // Opening a file and saving writes the opened file.
    OpenFile(Path(QStringLiteral("a.cf8")));
    // The window is not refreshed after this change. The save must still keep it, so it may not
    // put an older value from the page over it.
    CurrentDevice->SetShlfCID(3, 21);
    f.MenuFileSave->trigger();
    // The one extra dialog is that of the open. The save after it found a current name and asked
    // nothing.
    EXPECT_EQ(Dialogs.size(), asked + 1);
    // Loading replaces the current device with what is on disk, so the next check reads the file
    // and not the model that was in memory.
    ASSERT_EQ(LoadDeviceFile(Path(QStringLiteral("a.cf8")).toStdString()), devPPKP);
    EXPECT_EQ(CurrentDevice->GetShlfCID(3), 21);
    EXPECT_EQ(Setting("filepath"), Folder(Dir.path()));
}

TEST_F(WindowFilesTest, SaveStoresTheFieldBeingEditedAndTheValuesWithoutHandlers)
{
    TForm1& f = Open();
    PickModel(devPPKN);
    f.PageMain->setCurrentWidget(f.PageShlf);
    // This loop type is what makes the entry delay field visible. The field has to be shown before
    // it can take the focus.
    Choose(f.FShlfType[1], 7);
    ASSERT_TRUE(Shown(f.edtDelayIn[1]));
    f.chkShlfRearm[2]->setChecked(!f.chkShlfRearm[2]->isChecked()); // reaches the model only on a save
    // The box is flipped from whatever state it had, so the test does not depend on the default
    // and still sees a value that was never stored.
    const bool rearm = f.chkShlfRearm[2]->isChecked();
    f.edtDelayIn[1]->setFocus();
    ASSERT_TRUE(f.edtDelayIn[1]->hasFocus());
    f.edtDelayIn[1]->selectAll();
    // The field is not left after typing. 45 can reach the file only if the save command itself
    // makes the field hand over its text.
    QTest::keyClicks(f.edtDelayIn[1], "45");
    SaveAs(Path(QStringLiteral("edit")));
    ASSERT_EQ(LoadDeviceFile(Path(QStringLiteral("edit.cf8")).toStdString()), devPPKN);
    EXPECT_EQ(CurrentDevice->GetShlfDelay(1, false), 45);
    EXPECT_EQ(CurrentDevice->GetShlfRearm(2) != 0, rearm);
}

TEST_F(WindowFilesTest, FailedSaveShowsTheErrorAndKeepsTheOldFile)
{
    TForm1& f = Open();
    PickModel(devZK1);
    const QString good = Path(QStringLiteral("good.cf8"));
    SaveAs(good);
    const QByteArray old = ReadAll(good);
    ASSERT_FALSE(old.isEmpty());
    // A folder with the name of the target makes the write fail even though its parent exists. The
    // other target fails because its parent does not exist.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("taken.cf8")));
    // Something inside the folder, to show that a failing save does not clear its target away.
    WriteAll(Path(QStringLiteral("taken.cf8/inside")), "kept");

    for (const QString& target : {Path(QStringLiteral("nodir/x.cf8")), Path(QStringLiteral("taken.cf8"))}) {
        SCOPED_TRACE(target.toStdString());
        Messages.clear();
        f.StatusLabel->setText(QStringLiteral("x"));
        WriteSetting(QStringLiteral("filepath"), Folder(Dir.path()));
        // Makes the model differ from the saved file, so a write that went to the old name by
        // mistake would change its bytes.
        CurrentDevice->SetShlfCID(1, 21);
        SaveAs(target);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Messages[0].Text.contains(target)) << Messages[0].Text.toStdString();
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(f.windowTitle(), Title(good));
        EXPECT_EQ(f.StatusText(), QStringLiteral("x"));
        // Telling only for the first target, whose folder would be nodir. The second lies in the
        // folder that is already stored.
        EXPECT_EQ(Setting("filepath"), Folder(Dir.path()));
        EXPECT_EQ(CurrentFileName, target) << "the new name is taken before the save";
        // The title still names the good file while the current name has moved on, and the good
        // file keeps its bytes.
        EXPECT_EQ(ReadAll(good), old);
    }
    EXPECT_EQ(ReadAll(Path(QStringLiteral("taken.cf8/inside"))), "kept");
    EXPECT_FALSE(QDir(Dir.path()).exists(QStringLiteral("nodir")));

    // The plain save to the failing name fails the same way.
    Messages.clear();
    // The current name is now the last target, taken.cf8, so no dialog is needed and the write
    // meets the same folder.
    f.MenuFileSave->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(f.windowTitle(), Title(good));
}

TEST_F(WindowFilesTest, GsmDestinationsSavedAndLoadedThroughTheGridButtons)
{
    TForm1& f = Open();
    GsmOn();
    // The number is entered without a plus. The saved file and the reloaded row both have
    // "+12345", which is why row1 below differs from what is typed here.
    SetRow(f.grdG1, 1, QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("CSD"), QStringLiteral("12345"));
    const QStringList row1 = {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("CSD"), QStringLiteral("+12345")};
    Answers.push_back(Path(QStringLiteral("dest.xml")));
    f.btnGSMFileSave->click();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Kind, TFileDialogKind::Save);
    EXPECT_EQ(Dialogs[0].Title, QStringLiteral("Сохранить настройки панели как"));
    const QString file = Path(QStringLiteral("dest.xml.cf8"));
    // Compared byte by byte, with CRLF line ends and tabs. 113 packs the three choices: 3 attempts
    // * 32 + SIM 2 * 8 + 1 for CSD. Rows that are off get no element.
    EXPECT_EQ(ReadAll(file), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                        "<config version=\"1\" firmName=\"Korvenal\" FileID=\"8\">\r\n"
                                        "\t<configQTM>\r\n"
                                        "\t\t<CID_Destinations>\r\n"
                                        "\t\t\t<Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/>\r\n"
                                        "\t\t</CID_Destinations>\r\n"
                                        "\t</configQTM>\r\n"
                                        "</config>\r\n"));
    EXPECT_EQ(CurrentFileName, file);
    EXPECT_EQ(f.windowTitle(), Title(file));
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл сохранен"));
    EXPECT_EQ(Setting("filepath"), Folder(Dir.path()));

    // Loading replaces the destinations only.
    SetRow(f.grdG1, 1, Off, QString(), QString(), QString());
    // A row that the file does not have. After the load it must be off, which shows that the grid
    // is replaced and not merged.
    SetRow(f.grdG1, 4, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"), QStringLiteral("h:1"));
    // Builds the block from the grid now, so that the header and length noted below belong to a
    // finished frame.
    f.UpdateAllTXBuffers();
    // A device number the page shows, as a read leaves it.
    const auto deviceNumber = [&f](uint16_t N) {
        GsmBlock.SetDeviceNum(N);
        f.medtDevNumber->setText(QStringLiteral("%1").arg(N, 4, 10, QLatin1Char('0')));
    };
    deviceNumber(42);
    GsmBlock.UseSMS() = 1;
    // Copies of the first 8 bytes, which hold the device number, and of the frame length. Both
    // must survive the load, although the loaded "+12345" is longer than the "h:1" it replaces.
    const TBytes header(GsmTxBuffer, GsmTxBuffer + 8);
    const uint8_t length = GsmTxLength;
    WriteSetting(QStringLiteral("filepath"), QStringLiteral("/elsewhere/"));
    Answers.push_back(file);
    f.btnGSMFileLoad->click();
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].Kind, TFileDialogKind::Open);
    EXPECT_EQ(Dialogs[1].InitialDir, QStringLiteral("/elsewhere/"));
    EXPECT_EQ(Row(f.grdG1, 1), row1);
    EXPECT_EQ(Row(f.grdG1, 4).front(), Off);
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0042"));
    // Nobody clicked this box. The flag was set in the block above, and the load shows the block's
    // state on the page.
    EXPECT_TRUE(f.chkSMS_On->isChecked());
    EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + 8), header);
    EXPECT_EQ(GsmTxLength, length);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл GSM направлений открыт"));
    EXPECT_EQ(CurrentFileName, file);
    EXPECT_EQ(f.windowTitle(), Title(file));
    // Unlike opening a configuration, loading destinations starts in the stored folder but does
    // not store one.
    EXPECT_EQ(Setting("filepath"), QStringLiteral("/elsewhere/"));
    EXPECT_TRUE(Messages.empty());

    // The destination file is the current document: a plain save writes a whole configuration over it.
    f.MenuFileSave->trigger();
    EXPECT_EQ(Dialogs.size(), 2u);
    const QByteArray whole = ReadAll(file);
    EXPECT_TRUE(whole.contains("<device ID=\"3\"")) << whole.toStdString();
    EXPECT_TRUE(whole.contains("<Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/>"));

    // A configuration file with a GSM part gives its destinations; its device number is not taken.
    SetRow(f.grdG1, 1, Off, QString(), QString(), QString());
    // Another number than the 42 the page had when the file was saved, so a number taken from the
    // file would show.
    deviceNumber(7);
    Answers.push_back(file);
    f.btnGSMFileLoad->click();
    EXPECT_EQ(Row(f.grdG1, 1), row1);
    EXPECT_EQ(f.medtDevNumber->text(), QStringLiteral("0007"));
}

TEST_F(WindowFilesTest, GsmFileWithoutDestinationsIsRefusedAndTheGridKept)
{
    TForm1& f = Open();
    PickModel(devPPKP);
    SaveAs(Path(QStringLiteral("nogsm"))); // a configuration without a GSM part
    // Broken off before its end tags, so it cannot be parsed.
    WriteAll(Path(QStringLiteral("broken.cf8")), "<config FileID=\"8\"><configQTM>");
    // Comes after the save above, because it switches to the concentrator and the file had to be
    // one of a model without GSM.
    GsmOn();
    SetRow(f.grdG1, 2, QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("Voice"), QStringLiteral("777"));
    f.UpdateAllTXBuffers();
    // The whole buffer is compared, not just the frame in it, so even a partly applied load would
    // be seen.
    const TBytes block(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize);
    const QStringList row2 = Row(f.grdG1, 2);
    f.StatusLabel->setText(QStringLiteral("x"));
    for (const char* name : {"nogsm.cf8", "broken.cf8", "missing.cf8"}) {
        SCOPED_TRACE(name);
        Messages.clear();
        Answers.push_back(Path(QString::fromLatin1(name)));
        f.btnGSMFileLoad->click();
        ASSERT_EQ(Messages.size(), 1u);
        // One text covers all three cases: no GSM part, broken XML and no file at all.
        EXPECT_EQ(Messages[0].Text, QStringLiteral("В конфигурации отсутствует информация о направлениях передачи по GSM"));
        EXPECT_EQ(Messages[0].Caption, QStringLiteral("Ошибка чтения файла"));
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Row(f.grdG1, 2), row2);
        EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize), block);
        EXPECT_EQ(f.StatusText(), QStringLiteral("x"));
    }
}

TEST_F(WindowFilesTest, GsmSaveWantsAnEnabledDirection)
{
    TForm1& f = Open();
    GsmOn();
    for (int r = 1; r <= 5; ++r)
        SetRow(f.grdG1, r, Off, QString(), QString(), QString());
    // Zeroed so that the rebuild can be seen. The command fills the block first and only then
    // refuses to save.
    GsmTxLength = 0;
    f.btnGSMFileSave->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Ни одно направление не задано.\nЗапись невозможна"));
    EXPECT_EQ(Messages[0].Caption, QStringLiteral("Запись на диск"));
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(GsmTxLength, gsmShortestFrame) << "block 2 is rebuilt from the grid all the same";
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Квиллмар"));

    // A row that is on with no text passes the test and saves no destination.
    Messages.clear();
    SetRow(f.grdG1, 3, QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("Voice"), QString());
    Answers.push_back(Path(QStringLiteral("empty")));
    f.btnGSMFileSave->click();
    EXPECT_TRUE(Messages.empty());
    // The test for an enabled direction looks at the attempts cell alone. With no text there is
    // nothing to store, so the element is written in its empty form.
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("empty.cf8"))).contains("\t\t<CID_Destinations/>\r\n"));
}

TEST_F(WindowFilesTest, DestinationsThatDoNotFitTheBlockAreNotSaved)
{
    TForm1& f = Open();
    GsmOn();
    // Five texts of 30 characters need 169 bytes: 5 * (30 + 2) for the records and 9 for the rest
    // of the frame. The block takes 150.
    const QString host = QString(30, QLatin1Char('h'));
    for (int r = 1; r <= 5; ++r)
        SetRow(f.grdG1, r, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"), host);
    for (QAction* command : {f.MenuFileSaveAs, f.MenuFileSave}) {
        Messages.clear();
        // An answer is ready although no dialog is expected. If one did come up, a file would be
        // written and the count of files below would fail.
        Answers.push_back(Path(QStringLiteral("big")));
        command->trigger();
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Caption, QStringLiteral("Запись на диск"));
        EXPECT_TRUE(Dialogs.empty());
    }
    Messages.clear();
    f.btnGSMFileSave->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 0);

    // Four of them fit.
    Messages.clear();
    // The two unused answers are still queued, and the next SaveAs would get "big" in place of its
    // own name.
    Answers.clear();
    SetRow(f.grdG1, 5, Off, QString(), QString(), QString());
    SaveAs(Path(QStringLiteral("four")));
    EXPECT_TRUE(Messages.empty());
    // Four records take 128 bytes, the row that is off 1 and the rest of the frame 9, which makes
    // 138.
    EXPECT_EQ(ReadAll(Path(QStringLiteral("four.cf8"))).count("PhOrHst=\"" + host.toLatin1() + "\""), 4);
}

// Adds a simulated panel, so that file commands can be given while a transfer is running.
class WindowFilesLinkTest : public WindowFilesTest {
protected:
    std::unique_ptr<panelsim::TPanelSim> Sim;

    void TearDown() override
    {
        // The window is torn down first, while the simulated panel still exists, and only then is
        // the panel released.
        WindowFilesTest::TearDown();
        Sim.reset();
    }

    // Starts a slow read from a panel of model Code.
    void StartRead(uint8_t Code)
    {
        Sim = std::make_unique<panelsim::TPanelSim>(Code);
        Form->PortNameBox->setEditText(QString::fromStdString(Sim->SlavePath()));
        // Pacing stretches the read, so it is still running when the test gives its file command.
        // The tests assert this before they rely on it.
        Sim->SetPacing(9600);
        Form->ButtonRead->click();
    }
};

TEST_F(WindowFilesLinkTest, FileCommandsWaitForTheTransfer)
{
    TForm1& f = Open();
    PickModel(devZK1);
    SaveAs(Path(QStringLiteral("zk")));
    const QString zk = Path(QStringLiteral("zk.cf8"));
    // The SaveAs above already went through the hook. Only dialogs that come after this point are
    // of interest.
    Dialogs.clear();
    AskedDuringTransfer.clear();

    // Opened during a read: the file is opened after it, and its model stays.
    StartRead(devPPKN);
    ASSERT_TRUE(TransferRunning());
    // The name stays queued. The dialog itself is asked for only after the read, so Dialogs is
    // still empty right after the command.
    OpenFile(zk);
    EXPECT_TRUE(Dialogs.empty());
    ASSERT_TRUE(RunUntil([&] { return !Dialogs.empty(); }, 20000));
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(AskedDuringTransfer, std::vector<bool>{false});
    // The read brings in a devPPKN and the file a devZK1. Finding devZK1 shows that the open came
    // last.
    EXPECT_EQ(CurrentDevice->DevType, devZK1);
    EXPECT_EQ(f.StatusText(), QStringLiteral("Файл открыт"));

    // Saved during a read: what is written is the panel just read, once.
    StartRead(devPPKN);
    ASSERT_TRUE(TransferRunning());
    // Given twice on purpose. Neither may write while the read runs, and the wait below leaves
    // time for a second one to show itself.
    f.MenuFileSave->trigger();
    f.MenuFileSave->trigger();
    EXPECT_TRUE(ReadAll(zk).contains("<device ID=\"6\"")) << "saved under the worker";
    EXPECT_TRUE(RunUntil([&] { return !TransferRunning(); }, 20000));
    QTest::qWait(200);
    // The single request is the earlier open. The plain save had a current name, zk.cf8, which the
    // read did not clear.
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(CurrentDevice->DevType, devPPKN);
    EXPECT_TRUE(ReadAll(zk).contains("<device ID=\"2\"")) << "the plain save wrote the read panel to the current file";
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WindowFilesLinkTest, FileCommandWaitingWhenTheWindowClosesIsDropped)
{
    TForm1& f = Open();
    StartRead(devPPKP);
    ASSERT_TRUE(TransferRunning());
    // A dialog would find an answer and write late.cf8, so both checks below can fail if the
    // waiting command is run after all.
    Answers.push_back(Path(QStringLiteral("late")));
    f.MenuFileSaveAs->trigger();
    f.BtnClose->click();
    EXPECT_TRUE(RunUntil([&] { return !f.isVisible(); }, 20000));
    // The window is hidden by now. The extra time gives a command that is still pending the chance
    // to run.
    QTest::qWait(200);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("late.cf8"))));
}

// Files whose destinations need more than the 150 bytes of block 2, opened through Qt's own
// dialog with the name typed into it.
TEST_F(WindowFilesTest, LoadsThatLeaveDestinationsOutKeepTheOthersAndSaySo)
{
    TForm1& f = Open();
    GsmOn();
    // The name is typed without a folder, so the dialog has to start in the folder where the files
    // are written.
    WriteSetting(QStringLiteral("filepath"), Folder(Dir.path()));
    // Vantlink, one attempt, SIM 1.
    const QString flags = QStringLiteral("42");
    // Builds a destination file as text, since the window refuses to save five destinations that
    // do not fit. Row k gets the letter 'a' + k, b to f, so each row can be recognised.
    auto destFile = [&](const QString& Name, int Length) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                         "<config version=\"1\" firmName=\"Korvenal\" FileID=\"8\">\r\n"
                         "\t<configQTM>\r\n\t\t<CID_Destinations>\r\n";
        for (int k = 1; k <= 5; ++k)
            xml += "\t\t\t<Dest" + QByteArray::number(k) + " trySIMProt=\"" + flags.toLatin1() + "\" PhOrHst=\"" +
                   QByteArray(Length, char('a' + k)) + "\"/>\r\n";
        xml += "\t\t</CID_Destinations>\r\n\t</configQTM>\r\n</config>\r\n";
        WriteAll(Path(Name), xml);
    };
    // A whole configuration of this model with four destinations, and a fifth put into the file.
    auto configFile = [&](const QString& Name, int Length) {
        for (int k = 1; k <= 4; ++k)
            SetRow(f.grdG1, k, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"),
                   QString(Length, QChar(u'a' + k)));
        SetRow(f.grdG1, 5, Off, QString(), QString(), QString());
        f.UpdateAllTXBuffers();
        SaveDeviceFile(Path(Name).toStdString());
        QByteArray xml = ReadAll(Path(Name));
        // On failure this leaves the lambda only. The closing tag is the place where the fifth
        // element goes in, and it exists only if some destination was saved.
        ASSERT_TRUE(xml.contains("</CID_Destinations>"));
        xml.replace("</CID_Destinations>", "<Dest5 trySIMProt=\"42\" PhOrHst=\"" + QByteArray(Length, 'f') +
                                               "\"/></CID_Destinations>");
        WriteAll(Path(Name), xml);
    };

    enum TCommand { GsmLoadButton, OpenShortcut };
    struct TCase {
        const char* Name;
        bool Config;
        TCommand Command;
        int Length;  // of each of the five texts: 30 need 169 bytes, 26 need 149
        int LeftOut;
    } const cases[] = {
        {"destination file, too long", false, GsmLoadButton, 30, 1},
        {"destination file that fits", false, GsmLoadButton, 26, 0},
        {"configuration through the GSM button", true, GsmLoadButton, 30, 1},
        {"configuration opened with Ctrl+O", true, OpenShortcut, 30, 1},
        {"configuration that fits, Ctrl+O", true, OpenShortcut, 26, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The third and fourth case give the same name, but the file is written afresh before each
        // use.
        const QString name = QStringLiteral("f%1%2.cf8").arg(c.Config).arg(c.Length);
        if (c.Config)
            configFile(name, c.Length);
        else
            destFile(name, c.Length);
        // configFile leaves its own rows in the grid. With all rows off, whatever is found after
        // the load has come from the file.
        for (int k = 1; k <= 5; ++k)
            SetRow(f.grdG1, k, Off, QString(), QString(), QString());
        Messages.clear();
        TFileDialogTyper dialogs;
        dialogs.Names.push_back(name);
        if (c.Command == GsmLoadButton) {
            QTest::mouseClick(f.btnGSMFileLoad, Qt::LeftButton);
        } else {
            // The shortcut needs the focus somewhere in the window, outside any cell editor.
            FocusOn(f.BtnClose);
            Key(Qt::Key_O, Qt::ControlModifier);
        }
        // The dialog had the activation. The checks wait until the window has it back.
        EXPECT_TRUE(RunUntil([&] { return f.isActiveWindow(); }, 2000));
        ASSERT_EQ(dialogs.Seen, std::vector<QString>{QStringLiteral("Открыть файл конфигурации")});
        EXPECT_EQ(f.StatusText(), c.Command == GsmLoadButton ? QStringLiteral("Файл GSM направлений открыт")
                                                             : QStringLiteral("Файл открыт"));
        // With one of five left out the first four must be complete. Those four take 138 of the
        // 150 bytes, so the fifth is the only one that has to go.
        for (int k = 1; k <= 5 - c.LeftOut; ++k)
            EXPECT_EQ(Row(f.grdG1, k), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"),
                                                    QString(c.Length, QChar(c.Config && k == 5 ? u'f' : u'a' + k))}))
                << k;
        if (c.LeftOut == 0) {
            EXPECT_TRUE(Messages.empty());
            continue;
        }
        EXPECT_EQ(Row(f.grdG1, 5).front(), Off) << "the one that does not fit is left out";
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral("Направления GSM из файла не помещаются в блок настроек.\n"
                                                   "Не загружено направлений: %1").arg(c.LeftOut));
        EXPECT_EQ(Messages[0].Caption, QStringLiteral("Чтение файла"));
        EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
    }
}
