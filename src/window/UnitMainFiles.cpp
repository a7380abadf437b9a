// The window's file commands: configuration files from the menu, GSM destinations from the
// transmission page.
#include "UnitMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "Devices.h"
#include "FileOps.h"
#include "MsgBox.h"
#include "QTMGSM.h"
#include "SetupUnit.h"

QString CurrentFileName;

namespace {

const QString FileFilter = QStringLiteral("Файлы конфигурации панели|*.cf8");
const QString FileExt = QStringLiteral("cf8");

std::filesystem::path ToPath(const QString& Name)
{
    return std::filesystem::path(Name.toStdU16String());
}

// The folder every file dialog starts in; the current folder until a file has been chosen.
QString FileFolder()
{
    return ReadSetting(QStringLiteral("filepath"), QDir::toNativeSeparators(QDir::currentPath() + QLatin1Char('/')));
}

void StoreFileFolder(const QString& FileName)
{
    WriteSetting(QStringLiteral("filepath"),
                 QDir::toNativeSeparators(QFileInfo(FileName).absolutePath() + QLatin1Char('/')));
}

// A name chosen for saving; ".cf8" is added unless the name holds it already, anywhere.
QString WithFileExt(const QString& Name)
{
    return Name.contains(QStringLiteral(".cf8"), Qt::CaseSensitive) ? Name : Name + QStringLiteral(".cf8");
}

} // namespace

void TForm1::CreateFileCommands()
{
    OpenDialog1 = std::make_unique<TFileDialog>(this, TFileDialogKind::Open,
                                                QStringLiteral("Открыть файл конфигурации"));
    SaveDialog1 = std::make_unique<TFileDialog>(this, TFileDialogKind::Save,
                                                QStringLiteral("Сохранить настройки панели как"));
    for (TFileDialog* d : {OpenDialog1.get(), SaveDialog1.get()}) {
        d->Filter = FileFilter;
        d->DefaultExt = FileExt;
    }

    FFileCommandTimer = new QTimer(this);
    FFileCommandTimer->setInterval(50);
    connect(FFileCommandTimer, &QTimer::timeout, this, [this] { RunHeldFileCommands(); });

    connect(MenuFileOpen, &QAction::triggered, this, [this] { RunFileCommand(TFileCommand::Open); });
    connect(MenuFileSave, &QAction::triggered, this, [this] { RunFileCommand(TFileCommand::Save); });
    connect(MenuFileSaveAs, &QAction::triggered, this, [this] { RunFileCommand(TFileCommand::SaveAs); });
    connect(btnGSMFileSave, &QToolButton::clicked, this, [this] { RunFileCommand(TFileCommand::GsmSave); });
    connect(btnGSMFileLoad, &QToolButton::clicked, this, [this] { RunFileCommand(TFileCommand::GsmLoad); });
}

void TForm1::RunFileCommandNow(TFileCommand Command)
{
    RunGuarded([this, Command] {
        // Open replaces what is typed; the others store it (a load of destinations keeps the
        // device number, and its refresh shows the stored one).
        if (!EndEditing(Command != TFileCommand::Open))
            return;
        switch (Command) {
        case TFileCommand::Open:
            FileOpenClick();
            break;
        case TFileCommand::Save:
            FileSaveClick();
            break;
        case TFileCommand::SaveAs:
            FileSaveAsClick();
            break;
        case TFileCommand::GsmSave:
            btnGSMFileSaveClick();
            break;
        case TFileCommand::GsmLoad:
            btnGSMFileLoadClick();
            break;
        }
    });
}

// The worker uses the image and the model object until it has gone: a file command given
// meanwhile waits for it, then runs.
void TForm1::RunFileCommand(TFileCommand Command)
{
    if (!TransferRunning() && FHeldFileCommands.empty()) {
        RunFileCommandNow(Command);
        return;
    }
    if (std::find(FHeldFileCommands.begin(), FHeldFileCommands.end(), Command) == FHeldFileCommands.end())
        FHeldFileCommands.push_back(Command);
    FFileCommandTimer->start();
}

void TForm1::RunHeldFileCommands()
{
    // The window is closing once the transfer ends: nothing more to open or save in it.
    if (FCloseWhenIdle) {
        FHeldFileCommands.clear();
        FFileCommandTimer->stop();
        return;
    }
    if (TransferRunning())
        return;
    FFileCommandTimer->stop();
    while (!FHeldFileCommands.empty() && !TransferRunning()) {
        const TFileCommand command = FHeldFileCommands.front();
        FHeldFileCommands.erase(FHeldFileCommands.begin());
        RunFileCommandNow(command);
    }
    if (!FHeldFileCommands.empty())
        FFileCommandTimer->start();
}

void TForm1::ShowFileInCaption(const QString& FileName)
{
    setWindowTitle(QApplication::applicationName() + QStringLiteral(" : ") + QDir::toNativeSeparators(FileName));
}

// Destinations left out of block 2 would be lost from the file or the panel without a word:
// refuse instead.
bool TForm1::GsmDestinationsFit()
{
    if (GSM_RowsFit(GsmGridRows()))
        return true;
    GsmDestinationsDoNotFit(QStringLiteral("Запись на диск"));
    return false;
}

void TForm1::GsmDestinationsDoNotFit(const QString& Caption)
{
    MessageBox(this,
               QStringLiteral("Направления GSM не помещаются в блок настроек.\n"
                              "Сократите телефоны или адреса и попробуйте снова"),
               Caption, QMessageBox::Warning);
}

bool TForm1::BuildBlocks(const QString& Caption)
{
    if (UpdateAllTXBuffers())
        return true;
    GsmDestinationsDoNotFit(Caption);
    return false;
}

// A file whose destinations need more than block 2 is loaded with those that fit; the user
// hears of the others.
void TForm1::DestinationsLeftOut(int Count)
{
    if (Count <= 0)
        return;
    MessageBox(this,
               QStringLiteral("Направления GSM из файла не помещаются в блок настроек.\n"
                              "Не загружено направлений: %1").arg(Count),
               QStringLiteral("Чтение файла"), QMessageBox::Warning);
}

void TForm1::FileOpenClick()
{
    OpenDialog1->InitialDir = FileFolder();
    if (!OpenDialog1->Execute())
        return;
    const QString name = OpenDialog1->FileName;
    int leftOut = 0;
    const uint8_t code = LoadDeviceFile(ToPath(name), &leftOut);
    if (code == cfgLoadFailed) {
        MessageBox(this, QStringLiteral("Файл поврежден или не найден"), QStringLiteral("Ошибка чтения файла"),
                   QMessageBox::Critical);
        return;
    }
    SetDevice(code);
    {
        const QSignalBlocker blocker(bxDeviceTypeList);
        const std::shared_ptr<TDevice> d = CurrentDevice.get();
        bxDeviceTypeList->setCurrentIndex(d ? d->DevType - 1 : -1);
    }
    RefreshControls();
    CurrentFileName = name;
    ShowFileInCaption(name);
    StoreFileFolder(name);
    StatusLabel->setText(QStringLiteral("Файл открыт"));
    DestinationsLeftOut(leftOut);
}

void TForm1::FileSaveClick()
{
    // Leaving the field being edited stores its value before anything is saved.
    BtnClose->setFocus(Qt::OtherFocusReason);
    if (CurrentFileName.isEmpty()) {
        FileSaveAsClick();
        return;
    }
    if (!BuildBlocks())
        return;
    SaveDeviceFile(ToPath(CurrentFileName));
    ShowFileInCaption(CurrentFileName);
    StatusLabel->setText(QStringLiteral("Файл сохранен"));
}

void TForm1::FileSaveAsClick()
{
    BtnClose->setFocus(Qt::OtherFocusReason);
    // Refused before a name is asked for, when block 2 cannot hold the destinations.
    if (CurrentDevice && CurrentDevice->GetTxGSM() && !GsmDestinationsFit())
        return;
    SaveThroughDialog(SaveDeviceFile);
}

void TForm1::btnGSMFileSaveClick()
{
    const TGsmRows rows = GsmGridRows();
    const bool fits = GSM_UpdateTX_Buffer(rows);
    if (!GSM_DirectionsEnabled(rows)) {
        MessageBox(this, QStringLiteral("Ни одно направление не задано.\nЗапись невозможна"),
                   QStringLiteral("Запись на диск"), QMessageBox::Warning);
        return;
    }
    if (!fits) {
        GsmDestinationsDoNotFit(QStringLiteral("Запись на диск"));
        return;
    }
    SaveThroughDialog(SaveGsmDestinationsFile);
}

// The save dialog, then Save into the name chosen; the name becomes the current file.
void TForm1::SaveThroughDialog(void (*Save)(const std::filesystem::path&))
{
    SaveDialog1->InitialDir = FileFolder();
    if (!SaveDialog1->Execute())
        return;
    if (SaveDialog1->FileName.isEmpty())
        return;
    if (!BuildBlocks())
        return;
    CurrentFileName = WithFileExt(SaveDialog1->FileName);
    Save(ToPath(CurrentFileName));
    ShowFileInCaption(CurrentFileName);
    StatusLabel->setText(QStringLiteral("Файл сохранен"));
    StoreFileFolder(CurrentFileName);
}

void TForm1::btnGSMFileLoadClick()
{
    OpenDialog1->InitialDir = FileFolder();
    if (!OpenDialog1->Execute())
        return;
    int leftOut = 0;
    if (!LoadGsmDestinationsFile(ToPath(OpenDialog1->FileName), &leftOut)) {
        MessageBox(this, QStringLiteral("В конфигурации отсутствует информация о направлениях передачи по GSM"),
                   QStringLiteral("Ошибка чтения файла"), QMessageBox::Critical);
        return;
    }
    RefreshControls();
    StatusLabel->setText(QStringLiteral("Файл GSM направлений открыт"));
    DestinationsLeftOut(leftOut);
}
