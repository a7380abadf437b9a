// The firmware page: choosing the file, and the upload, which runs below the window.
#include "UnitMain.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "FirmwareUpload.h"
#include "MsgBox.h"
#include "SetupUnit.h"

namespace {

QMessageBox::Icon ToQtIcon(TUpdateIcon Icon)
{
    switch (Icon) {
    case TUpdateIcon::Information:
        return QMessageBox::Information;
    case TUpdateIcon::Error:
        return QMessageBox::Critical;
    case TUpdateIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void TForm1::CreateUpdateCommands()
{
    dlgOpenUpdFileOpen = std::make_unique<TFileDialog>(this, TFileDialogKind::Open, QString());
    dlgOpenUpdFileOpen->Filter = QStringLiteral("Файлы прошивок|*.enc");

    FirmwareUpload = new TFirmwareUpload(this);
    TUpdateEvents& e = FirmwareUpload->Events;
    e.DisableLinkControls = [this] { DisableLinkControls(); };
    e.EnableLinkControls = [this] { EnableLinkControls(); };
    e.ShowProgress = [this](bool Visible) { pbUpdate->setVisible(Visible); };
    e.SetProgress = [this](int Position) { pbUpdate->setValue(Position); };
    e.ShowMessage = [this](const TUpdateMessage& M) { MessageBox(this, M.Text, M.Caption, ToQtIcon(M.Icon)); };

    connect(btnUpdFile, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnUpdFileClick(); }); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnUpdClick(); }); });
}

bool TForm1::UpdateRunning() const
{
    return FirmwareUpload && FirmwareUpload->Running();
}

void TForm1::btnUpdFileClick()
{
    // The folder of the configuration files; choosing a firmware file does not change it.
    dlgOpenUpdFileOpen->InitialDir =
        ReadSetting(QStringLiteral("filepath"), QDir::toNativeSeparators(QDir::currentPath() + QLatin1Char('/')));
    if (!dlgOpenUpdFileOpen->Execute())
        return;
    edtUpdFileName->setText(dlgOpenUpdFileOpen->FileName);
    btnUpdate->setEnabled(!edtUpdFileName->text().isEmpty());
}

void TForm1::btnUpdClick()
{
    // One upload at a time: its message boxes run an event loop of their own.
    if (UpdateRunning())
        return;
    // Nothing of this window may be touched once Run returns: it may have gone meanwhile.
    FirmwareUpload->Run(edtUpdFileName->text(), PortNameBox->currentText());
}
