/*
 * Derives the size from font, contents length, icon and placeholder without measuring the items.
 */
#include "ContentsLengthBox.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>

QSize TContentsLengthBox::sizeHint() const
{
    // QComboBox's own rule for that policy: room for the contents length and an icon.
    const QFontMetrics fm = fontMetrics();
    const QSize icon = iconSize();
    QSize hint;
    // Ten characters with an X 8 wide and a 16-pixel icon give 10 * 8 + 16 + 4 = 100; the style
    // then adds frame and arrow.
    if (minimumContentsLength() > 0)
        hint.setWidth(minimumContentsLength() * fm.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4);
    if (!placeholderText().isEmpty())
        hint.setWidth(qMax(hint.width(), fm.boundingRect(placeholderText()).width()));
    hint.setHeight(qMax(qMax(qCeil(QFontMetricsF(fm).height()), 14) + 2, icon.height() + 2));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, hint, this);
}

QSize TContentsLengthBox::minimumSizeHint() const
{
    return sizeHint();
}
