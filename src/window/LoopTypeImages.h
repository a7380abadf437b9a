#pragma once
// The nine loop-type images, drawn at run time.
#include <QIcon>
#include <QPixmap>

// Image of loop type Type (0..8) at Size x Size pixels; a transparent pixmap for any other type, a null one for Size <= 0.
QPixmap ShlfTypePixmap(int Type, int Size = 16);
// Icon of loop type Type (0..8) with 16, 24 and 32 pixel images, drawn on the first call and the same
// shared icon after; a null icon for any other type.
QIcon ShlfTypeIcon(int Type);
