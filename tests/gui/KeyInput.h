#pragma once
// Keys sent to whatever has the focus, as a user types them; the wheel turned over a widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

// One character at a time: QTest::keyClicks handles Latin-1 only, and Cyrillic is typed here.
inline void TypeKeys(const QString& Text)
{
    for (QChar c : Text) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

inline void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, static_cast<Qt::Key>(K), Mods);
}

// Gives W the focus, as a click or Tab would, and waits until it has it. The offscreen platform
// does not give the activation back to the window after a list or a dialog has closed; a desktop does.
inline void FocusOn(QWidget* W)
{
    if (QApplication::activeWindow() != W->window())
        QApplication::setActiveWindow(W->window());
    W->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([W] { return W->hasFocus(); }, 2000)) << W->objectName().toStdString();
}

// Notches of the mouse wheel with the mouse over the middle of W (positive: away from the user).
// It reaches the widget under the mouse as from the window system: the focus policy applies and
// a widget that ignores it hands it to its parent.
inline void Wheel(QWidget* W, int Notches)
{
    QWidget* window = W->window();
    const QPoint at = W->mapTo(window, W->rect().center());
    QWidget* under = window->childAt(at);
    ASSERT_TRUE(under == W || W->isAncestorOf(under)) << "something covers the widget";
    const QPointF local = under->mapFrom(window, at);
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would make it an event of the program's own, which goes to the one widget only.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(under, &wheel);
    QApplication::processEvents();
}
