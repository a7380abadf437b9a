#include "MsgBox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>

std::function<QMessageBox::StandardButton(const TMessageRequest&)> MessageBoxHook;

namespace {

// The window manager draws the title in the frame, beside its icon and buttons, and cuts it when the
// box is narrower; Qt sizes a box by its text and buttons and allows only a little for the title.
// A title bar's icon and buttons are about as wide as it is high, and a bold title font is no
// narrower than the managers' own.
constexpr int TitleBarItems = 6;   // icon, minimise, maximise, close, and room on both sides

} // namespace

int WidthForTitle(const QWidget& Window)
{
    QFont font = Window.font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int barHeight = fm.height() + 8;
    return fm.horizontalAdvance(Window.windowTitle()) + TitleBarItems * barHeight;
}

namespace {

// The box sets its own fixed size from its layout when shown, so the room goes into the layout.
void MakeRoomForTitle(QMessageBox& Box)
{
    auto* grid = qobject_cast<QGridLayout*>(Box.layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int room = WidthForTitle(Box) - m.left() - m.right();
    if (room > 0)
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

QMessageBox::StandardButton MessageBox(QWidget* Parent, const QString& Text, const QString& Caption,
                                       QMessageBox::Icon Icon, QMessageBox::StandardButtons Buttons)
{
    if (MessageBoxHook)
        return MessageBoxHook({Text, Caption, Icon, Buttons});
    QMessageBox Box(Icon, Caption, Text, Buttons, Parent);
    MakeRoomForTitle(Box);
    const auto Answer = static_cast<QMessageBox::StandardButton>(Box.exec());
    // Without a window manager nothing gives the window the activation back once the box has gone:
    // the keys would reach no control of it.
    if (Parent && Parent->window()->isVisible())
        Parent->window()->activateWindow();
    return Answer;
}
