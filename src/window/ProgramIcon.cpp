#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int Sizes[] = {16, 24, 32, 48, 64};
constexpr qreal Grid = 32.0; // drawn on a 32 x 32 grid, scaled to each size

QPixmap DrawPanel(int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Size / Grid, Size / Grid);

    // Body of the panel.
    p.setPen(QPen(QColor(0x30, 0x38, 0x48), 1.5));
    p.setBrush(QColor(0xD8, 0xDC, 0xE2));
    p.drawRoundedRect(QRectF(3, 1.5, 26, 29), 3, 3);

    // Display with a line of text.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x5E, 0x3A));
    p.drawRect(QRectF(6.5, 5, 19, 8));
    p.setBrush(QColor(0x9C, 0xE6, 0xB0));
    p.drawRect(QRectF(8.5, 8, 11, 2));

    // State lamps: alarm and power.
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    p.drawEllipse(QPointF(9, 17), 2, 2);
    p.setBrush(QColor(0x20, 0xB0, 0x30));
    p.drawEllipse(QPointF(15, 17), 2, 2);

    // Keypad.
    p.setBrush(QColor(0x50, 0x5A, 0x6E));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(7 + col * 6.5, 21 + row * 4, 5, 3));
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : Sizes)
        icon.addPixmap(DrawPanel(size));
    return icon;
}
