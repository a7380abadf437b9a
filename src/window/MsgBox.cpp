/*
 * Lets a set hook answer from the request before any box is created; otherwise runs a QMessageBox
 * modally.
 */
#include "MsgBox.h"

std::function<QMessageBox::StandardButton(const TMessageRequest&)> MessageBoxHook;

QMessageBox::StandardButton MessageBox(QWidget* Parent, const QString& Text, const QString& Caption,
                                       QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons)
{
    if (MessageBoxHook)
        return MessageBoxHook({Text, Caption, Icon, Buttons});
    QMessageBox Box(Icon, Caption, Text, Buttons, Parent);
    // exec returns the standard button's value as an int.
    return static_cast<QMessageBox::StandardButton>(Box.exec());
}
