#pragma once
// Message boxes of the window, behind a seam so that tests can answer them.
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

struct TMessageRequest {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
};

// Shows a modal message box and returns the button pressed.
QMessageBox::StandardButton MessageBox(QWidget* Parent, const QString& Text, const QString& Caption,
                                       QMessageBox::Icon Icon,
                                       QMessageBox::StandardButtons Buttons = QMessageBox::Ok);

// The width a window needs for the window manager to draw its whole title beside the frame's
// icon and buttons.
int WidthForTitle(const QWidget& Window);

// When set, MessageBox asks it instead of showing a box (tests).
extern std::function<QMessageBox::StandardButton(const TMessageRequest&)> MessageBoxHook;
