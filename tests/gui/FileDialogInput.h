#pragma once
// Qt's own file dialog answered as a user does: once it has come up with the focus in its
// name field, the name is typed and Enter pressed; a dialog nobody expected is cancelled with
// Esc, so that a command that should not have asked fails its test instead of hanging it.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

#include "FileDialog.h"
#include "KeyInput.h"

class TFileDialogTyper {
public:
    // The names to type into the next dialogs; none left: Esc.
    std::deque<QString> Names;
    // The title of every dialog that came up, in order.
    std::vector<QString> Seen;

    TFileDialogTyper()
    {
        FileDialogHook = nullptr;
        FileDialogNonNative = true;
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    ~TFileDialogTyper() { FileDialogNonNative = false; }
    TFileDialogTyper(const TFileDialogTyper&) = delete;
    TFileDialogTyper& operator=(const TFileDialogTyper&) = delete;

private:
    void Poll()
    {
        // The offscreen platform has no window manager to give the activation back once the
        // dialog has gone.
        if (FOwner && !FAnswered && !QApplication::activeModalWidget() && !QApplication::activeWindow()) {
            QApplication::setActiveWindow(FOwner);
            FOwner = nullptr;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == FAnswered)
            return;
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!edit || edit->window() != dialog)
            return; // not yet in front with the focus in the name field
        FAnswered = dialog;
        FOwner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        Seen.push_back(dialog->windowTitle());
        if (Names.empty()) {
            Key(Qt::Key_Escape);
            return;
        }
        const QString name = Names.front();
        Names.pop_front();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); // replaces the name offered
        TypeKeys(name);
        // A completion list that came up while typing closes first, as a user's Esc does.
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        Key(Qt::Key_Return);
    }

    QTimer FTimer;
    QPointer<QFileDialog> FAnswered;
    QPointer<QWidget> FOwner;
};
