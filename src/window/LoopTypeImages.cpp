/*
 * Paints nine small pictures with QPainter in one 32-unit coordinate system and caches them as
 * icons. ShlfTypePixmap prepares a transparent square, scales the painter and picks a drawing
 * function by type. ShlfTypeIcon calls it for three sizes on first use and keeps the icon in a
 * static array, which is emptied when the application object is destroyed. The drawing functions
 * set pen and brush before painting, so they do not rely on earlier state.
 */
#include "LoopTypeImages.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>

namespace {

// All images are drawn on a 32 x 32 grid and scaled to the size asked for.
constexpr qreal Grid = 32.0;

const QColor AlarmRed(0xD0, 0x20, 0x20);
const QColor FireOrange(0xF0, 0x70, 0x10);
const QColor FireYellow(0xFF, 0xD0, 0x30);

void DrawExclamation(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(14, 7, 4, 12), 2, 2);
    p.drawEllipse(QRectF(14, 21, 4, 4));
}

// A flame standing on Base, Height high, Width wide, centred at Cx.
void DrawFlame(QPainter& p, qreal Cx, qreal Base, qreal Width, qreal Height)
{
    // The y axis points down, so Base - h is the tip. The outline runs from there down the right
    // side, along the base and up the left; the two sides have different control points, so the
    // flame is not symmetric.
    auto flame = [&](qreal w, qreal h) {
        QPainterPath path;
        path.moveTo(Cx, Base - h);
        path.cubicTo(Cx + w * 0.15, Base - h * 0.6, Cx + w * 0.55, Base - h * 0.55, Cx + w * 0.45, Base - h * 0.2);
        path.cubicTo(Cx + w * 0.4, Base + h * 0.02, Cx - w * 0.4, Base + h * 0.02, Cx - w * 0.45, Base - h * 0.2);
        path.cubicTo(Cx - w * 0.55, Base - h * 0.5, Cx - w * 0.2, Base - h * 0.55, Cx, Base - h);
        return path;
    };
    p.setPen(QPen(QColor(0x90, 0x20, 0x00), 1.2));
    p.setBrush(FireOrange);
    p.drawPath(flame(Width, Height));
    p.setPen(Qt::NoPen);
    p.setBrush(FireYellow);
    // Half as wide and high on the same base, and painted second so that it lies over the outer
    // flame.
    p.drawPath(flame(Width * 0.5, Height * 0.5));
}

void DrawOff(QPainter& p)
{
    const QColor grey(0x80, 0x80, 0x80);
    p.setPen(QPen(grey, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 22, 22));
    // The ring's centre is (16, 16) and its radius 11; the ends lie about 9.9 from the centre, so
    // the stroke meets the ring.
    p.drawLine(QPointF(9, 23), QPointF(23, 9));
}

void DrawAlarm(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(AlarmRed);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    DrawExclamation(p, Qt::white);
}

void DrawSilentAlarm(QPainter& p)
{
    // Hollow: the alarm that makes no sound.
    p.setPen(QPen(AlarmRed, 3));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    DrawExclamation(p, AlarmRed);
}

void DrawTechnological(QPainter& p)
{
    const QColor steel(0x30, 0x60, 0xA0);
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    // With the origin at the centre, rotate turns about it: the same tooth is drawn eight times,
    // 45 degrees apart. The restore brings the grid coordinates back for the discs.
    p.save();
    p.translate(16, 16);
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-3, -14, 6, 8));
        p.rotate(45);
    }
    p.restore();
    // The teeth reach from 6 to 14 units off the centre, so this disc of radius 10 covers their
    // inner ends and joins them.
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 12, 8, 8));
}

void DrawBurglary(QPainter& p)
{
    const QColor green(0x20, 0x80, 0x30);
    QPainterPath shield;
    shield.moveTo(16, 3);
    shield.lineTo(27, 7);
    shield.cubicTo(27, 18, 23, 25, 16, 29);
    shield.cubicTo(9, 25, 5, 18, 5, 7);
    shield.closeSubpath();
    p.setPen(QPen(green.darker(140), 1.5));
    p.setBrush(green);
    p.drawPath(shield);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(14.5, 20.5), QPointF(22, 11)}));
}

void DrawInterior(QPainter& p)
{
    const QColor teal(0x10, 0x70, 0x70);
    p.setPen(QPen(teal, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3, 15), QPointF(16, 4), QPointF(29, 15)}));
    p.drawRect(QRectF(7, 14, 18, 14));
    // A sensor dot inside the house.
    p.setPen(Qt::NoPen);
    p.setBrush(teal);
    p.drawEllipse(QRectF(13, 18, 6, 6));
}

void DrawDoor(QPainter& p)
{
    const QColor wood(0x8B, 0x5A, 0x2B);
    p.setPen(QPen(wood.darker(150), 1.5));
    p.setBrush(wood);
    p.drawRect(QRectF(8, 3, 16, 26));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(11, 6, 10, 8));
    p.drawRect(QRectF(11, 17, 10, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(FireYellow);
    p.drawEllipse(QRectF(19, 15, 3.5, 3.5));
}

void DrawFire(QPainter& p)
{
    DrawFlame(p, 16, 29, 22, 26);
}

void DrawTwoThresholdFire(QPainter& p)
{
    // Two flames: the second threshold.
    DrawFlame(p, 10, 29, 15, 20);
    // Painted last, so the taller flame, 26 against 20, covers the other where they overlap.
    DrawFlame(p, 22, 29, 15, 26);
}

} // namespace

QPixmap ShlfTypePixmap(int Type, int Size)
{
    if (Size <= 0)
        return {};
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    if (Type < 0 || Type > 8)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 16 scales by 0.5, so a pen 3 units wide draws 1.5 pixels. Grid is a qreal, which keeps
    // the division from truncating.
    p.scale(Size / Grid, Size / Grid);
    switch (Type) {
    case 0: DrawOff(p); break;
    case 1: DrawAlarm(p); break;
    case 2: DrawSilentAlarm(p); break;
    case 3: DrawFire(p); break;
    case 4: DrawTechnological(p); break;
    case 5: DrawBurglary(p); break;
    case 6: DrawInterior(p); break;
    case 7: DrawDoor(p); break;
    case 8: DrawTwoThresholdFire(p); break;
    }
    return pixmap;
}

QIcon ShlfTypeIcon(int Type)
{
    // This test also guards the index into the nine icons below.
    if (Type < 0 || Type > 8)
        return {};
    // Each icon is drawn once and shared by every box and every model switch. The pixmaps go
    // with the application object: a pixmap must not outlive it (GUI thread only, as all pixmaps).
    static std::array<QIcon, 9> icons;
    static bool dropRegistered = false;
    QIcon& icon = icons[Type];
    // A null icon marks a type not drawn yet, including after the array was emptied.
    if (icon.isNull()) {
        if (!dropRegistered) {
            // Qt calls a post routine once, as the application object is destroyed. Resetting the
            // flag lets a later application object register it anew.
            qAddPostRoutine([] {
                icons.fill(QIcon());
                dropRegistered = false;
            });
            dropRegistered = true;
        }
        for (int size : {16, 24, 32})
            icon.addPixmap(ShlfTypePixmap(Type, size));
    }
    return icon;
}
