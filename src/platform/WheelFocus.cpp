#include "WheelFocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

constexpr char MarkProperty[] = "wheelWithFocus";

bool TakesWheel(const QWidget* W)
{
    return qobject_cast<const QComboBox*>(W) || qobject_cast<const QAbstractSpinBox*>(W);
}

// The list or up-down field W belongs to (an editable list's edit, a spin box's edit), within its window.
QWidget* WheelControl(QWidget* W)
{
    for (; W; W = W->parentWidget()) {
        if (TakesWheel(W))
            return W;
        if (W->isWindow())
            break;
    }
    return nullptr;
}

bool Marked(const QWidget* W)
{
    const QWidget* window = W->window();
    return window && window->property(MarkProperty).toBool();
}

// Qt moves the focus to a WheelFocus control under the wheel before any filter sees the event.
void DropWheelFocus(QWidget* W)
{
    if (W->focusPolicy() == Qt::WheelFocus)
        W->setFocusPolicy(Qt::StrongFocus);
}

class TWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!Watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(Watched);
        if (Event->type() == QEvent::Polish) {
            if (TakesWheel(w) && Marked(w))
                DropWheelFocus(w);
        } else if (Event->type() == QEvent::Wheel) {
            QWidget* control = WheelControl(w);
            if (control && Marked(control) && !control->hasFocus()) {
                // Ignored, so that a scrolled parent still scrolls.
                Event->ignore();
                return true;
            }
        }
        return false;
    }
};

} // namespace

void KeepWheelWithFocus(QWidget* Window)
{
    static QPointer<TWheelGuard> guard;
    if (!guard) {
        guard = new TWheelGuard(qApp);
        qApp->installEventFilter(guard);
    }
    Window->setProperty(MarkProperty, true);
    // Those already polished see no polish event any more.
    for (QWidget* w : Window->findChildren<QWidget*>())
        if (TakesWheel(w) && w->window() == Window)
            DropWheelFocus(w);
}
