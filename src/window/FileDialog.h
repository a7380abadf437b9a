#pragma once
// The window's file dialogs, behind a seam so that tests can answer them.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

enum class TFileDialogKind { Open, Save };

struct TFileDialogRequest {
    TFileDialogKind Kind;
    QString Title;
    QString Filter;      // "description|mask"
    QString DefaultExt;  // without the dot
    QString InitialDir;
    QString FileName;    // the name the dialog offers: the last one chosen in it
};

// An open or save dialog that keeps the last name chosen in it.
class TFileDialog {
public:
    TFileDialog(QWidget* Owner, TFileDialogKind Kind, const QString& Title);

    QString Title;
    QString Filter;
    QString DefaultExt;
    QString InitialDir;
    QString FileName;

    // Shows the dialog. True when a name was chosen; FileName then holds it, with the
    // default extension added when the name has none.
    bool Execute();

private:
    QWidget* FOwner;
    TFileDialogKind FKind;
};

// When set, a dialog asks it instead of showing itself (tests): the name typed, or none
// when the user cancels.
extern std::function<std::optional<QString>(const TFileDialogRequest&)> FileDialogHook;
// When set, the dialogs are Qt's own widgets rather than the platform's, so that a test can
// type into them as a user does.
extern bool FileDialogNonNative;
