#pragma once
// A combo box sized by its minimum contents length and icon size alone.
#include <QComboBox>

// Takes the size QComboBox gives a box with the AdjustToMinimumContentsLengthWithIcon policy,
// whatever its items. Setting that policy makes QComboBox build the box's popup list at once; this
// box leaves the list for Qt to build when it is first opened, which keeps the window's start-up short.
class TContentsLengthBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
