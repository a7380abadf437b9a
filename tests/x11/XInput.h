#pragma once
// Input as a user gives it on a real X server: keys, text and clicks sent through xdotool, and
// message boxes answered with Return once they are in front with the focus.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// xdotool acting on the X server. It waits for nothing of ours: what it makes is read from
// the server once it has finished.
inline void XDo(const QStringList& Args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), Args);
    ASSERT_TRUE(p.waitForFinished(60000)) << "xdotool " << Args.join(' ').toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QTest::qWait(50);
}

// Keys pressed on whatever window has the X focus, e.g. "ctrl+a", "Tab", "shift+Tab".
inline void Keys(const QStringList& Names)
{
    XDo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + Names);
}

inline void Typed(const QString& Text)
{
    XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});
}

// A click at the middle of Rect of W (all of W when empty).
inline void Click(QWidget* W, QRect Rect = {})
{
    if (Rect.isNull())
        Rect = W->rect();
    const QPoint at = W->mapToGlobal(Rect.center());
    XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// Answers each message box once it is in front with the focus, pressing Return as a user does.
class TBoxAnswerer {
public:
    std::vector<QString> Seen; // the texts of the boxes answered, in order

    TBoxAnswerer()
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == FAnswered || !box->isVisible() || !box->isActiveWindow() || !box->focusWidget())
            return;
        FAnswered = box;
        Seen.push_back(box->text());
        Keys({QStringLiteral("Return")});
    }

    QTimer FTimer;
    QPointer<QMessageBox> FAnswered;
};
