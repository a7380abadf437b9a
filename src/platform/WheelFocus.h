#pragma once
// On Windows the mouse wheel goes to the control that has the focus; Qt gives it to the list or
// up-down field under the mouse, which then changes without the user having chosen it.
class QWidget;

// From now on the lists (QComboBox) and up-down fields (QAbstractSpinBox) of Window, also those
// created later, take the wheel only while they have the focus, and the wheel gives them no focus.
// One filter on the application serves every window so marked.
void KeepWheelWithFocus(QWidget* Window);
