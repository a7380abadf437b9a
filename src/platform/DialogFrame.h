#pragma once
// A dialog with a fixed border and a title bar without buttons, as Windows draws one that has no
// border icons: only the dialog's own command closes it.
class QWidget;

// On X11 Window asks the window manager for a title and a border only, and may be moved but not
// resized, minimised, maximised or closed from the frame (Qt asks only for the functions, which
// leaves the decorations to the manager, and several managers then draw every button). A
// minimise that happens anyway is undone: the window comes back, and with it the windows the
// manager hid together with it. Close requests are the window's own to refuse.
void UseDialogFrame(QWidget* Window);

// The _MOTIF_WM_HINTS that UseDialogFrame writes: flags, functions, decorations.
inline constexpr unsigned DialogFrameMotifFlags = 0x1 | 0x2;   // functions and decorations given
inline constexpr unsigned DialogFrameMotifFunctions = 0x4;     // move
inline constexpr unsigned DialogFrameMotifDecorations = 0x2 | 0x8;   // border and title
