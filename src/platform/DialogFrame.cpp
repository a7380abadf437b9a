#include "DialogFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#if defined(QUILLMAR_HAS_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

#if defined(QUILLMAR_HAS_XCB)
// Qt writes its own hints when it creates the native window; these replace them before the
// window is mapped, which is when the manager reads them.
void WriteMotifHints(QWidget* Window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    const uint32_t hints[5] = {DialogFrameMotifFlags, DialogFrameMotifFunctions, DialogFrameMotifDecorations, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(Window->winId()), atom->atom,
                        atom->atom, 32, 5, hints);
    xcb_flush(c);
    std::free(atom);
}
#endif

class TDialogFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        auto* w = static_cast<QWidget*>(Watched);
        switch (Event->type()) {
        case QEvent::Show:
#if defined(QUILLMAR_HAS_XCB)
            // Sent before the window is mapped; a spontaneous one comes after the manager mapped it.
            if (!Event->spontaneous() && QGuiApplication::platformName() == QLatin1String("xcb"))
                WriteMotifHints(w);
#endif
            break;
        case QEvent::WindowStateChange:
            // Undone from the event loop: the state is still being delivered.
            if (w->windowState() & Qt::WindowMinimized)
                QTimer::singleShot(0, w, [w] {
                    if (w->isVisible() && (w->windowState() & Qt::WindowMinimized))
                        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                });
            break;
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }
};

} // namespace

void UseDialogFrame(QWidget* Window)
{
    Window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Window->installEventFilter(new TDialogFrame(Window));
}
