/*
 * Runs an open or save dialog, or asks the hook in its place, and completes the name. Both paths
 * give an optional: none leaves FileName as it was, while a chosen name is stored and offered at
 * the next Execute.
 */
#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

std::function<std::optional<QString>(const TFileDialogRequest&)> FileDialogHook;
bool FileDialogNonNative = false;

namespace {

// "description|mask" as Qt writes a name filter.
QString QtFilter(const QString& Filter)
{
    // Splits at the first bar: "Text|*.txt" becomes "Text (*.txt)".
    const qsizetype bar = Filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return Filter;
    return Filter.left(bar) + QStringLiteral(" (") + Filter.mid(bar + 1) + QLatin1Char(')');
}

} // namespace

TFileDialog::TFileDialog(QWidget* Owner, TFileDialogKind Kind, const QString& Title)
    : Title(Title), FOwner(Owner), FKind(Kind)
{
}

bool TFileDialog::Execute()
{
    std::optional<QString> chosen;
    if (FileDialogHook) {
        chosen = FileDialogHook({FKind, Title, Filter, DefaultExt, InitialDir, FileName});
    } else {
        QFileDialog dialog(FOwner, Title, InitialDir, QtFilter(Filter));
        dialog.setDefaultSuffix(DefaultExt);
        dialog.setOption(QFileDialog::DontUseNativeDialog, FileDialogNonNative);
        if (FKind == TFileDialogKind::Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        // The folder of the last choice is dropped, so the dialog starts from InitialDir.
        if (!FileName.isEmpty())
            dialog.selectFile(QFileInfo(FileName).fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    QString name = *chosen;
    // Needed for hook answers, which bypass setDefaultSuffix: "a" with "cfg" becomes "a.cfg",
    // while "a.b" stays.
    if (!name.isEmpty() && !DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + DefaultExt;
    FileName = name;
    return true;
}
