// The SMS and GPRS windows and the message boxes on a real X server, as a window manager frames them.
// Run by with-x.sh: with --wm under openbox, without it on the bare server (the hints only).
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Devices.h"
#include "GprsWindow.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "RunUntil.h"
#include "SmsWindow.h"
#include "XFrame.h"

using namespace xframe;

namespace {

void Xdotool(const QStringList& Args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), Args), 0) << Args.join(' ').toStdString();
}

// Counts the close requests the window system delivers to a window.
class TCloseWatch : public QObject {
public:
    int CloseRequests = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Close && Event->spontaneous())
            ++CloseRequests;
        return false;
    }
};

// Counts the times the X server reports a window unmapped: the manager hides a window it minimises.
// (Qt may not report the minimised state at all when the window comes back at once.)
class TUnmapWatch : public QAbstractNativeEventFilter {
public:
    explicit TUnmapWatch(xcb_window_t Window) : FWindow(Window) { qApp->installNativeEventFilter(this); }
    ~TUnmapWatch() override { qApp->removeNativeEventFilter(this); }
    int Count = 0;

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(Message);
        if ((e->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
            reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == FWindow)
            ++Count;
        return false;
    }

private:
    xcb_window_t FWindow;
};

// The program's main window stands behind the two windows, as their owner.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        CurrentDevice = CreateDevice(devPPKN);
        Main = std::make_unique<QWidget>();
        Main->setWindowTitle(QStringLiteral("Квиллмар"));
        Main->resize(800, 600);
        Main->show();
        WaitShown(Main.get());
    }
    void TearDown() override
    {
        Main.reset();
        CurrentDevice = nullptr;
    }

    // The two windows, each shown modally over the main window, as the transmission page opens them.
    template <class F> void ForEachWindow(F&& Test)
    {
        TFrmSMS sms(Main.get());
        TfrmGPRS gprs(Main.get());
        for (QDialog* w : {static_cast<QDialog*>(&sms), static_cast<QDialog*>(&gprs)}) {
            SCOPED_TRACE(w->windowTitle().toStdString());
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            WaitShown(w);
            Test(w);
            w->hide();
        }
    }

    std::unique_ptr<QWidget> Main;
};

TEST_F(DesktopTest, TheWindowsAskForATitleAndABorderOnly)
{
    static constexpr uint32_t functionsGiven = 1, decorationsGiven = 2;
    static constexpr uint32_t border = 2, title = 8, move = 4;
    ForEachWindow([](QDialog* W) {
        const std::vector<uint32_t> hints = Property(Id(W), "_MOTIF_WM_HINTS");
        ASSERT_GE(hints.size(), 3u);
        EXPECT_EQ(hints[0] & (functionsGiven | decorationsGiven), functionsGiven | decorationsGiven);
        EXPECT_EQ(hints[2], border | title) << "no menu, minimise or maximise button, no resize handles";
        EXPECT_EQ(hints[1], move) << "no resize, minimise, maximise or close";
    });
}

TEST_F(DesktopTest, MinimisingAWindowBringsItAndTheMainWindowBack)
{
    ASSERT_TRUE(WindowManagerRuns());
    ForEachWindow([this](QDialog* W) {
        TUnmapWatch unmapped(Id(W));
        // What the manager's minimise button and a taskbar ask for alike.
        Xdotool({QStringLiteral("windowminimize"), QString::number(Id(W))});
        EXPECT_TRUE(RunUntil([&] { return unmapped.Count > 0; })) << "the manager did not minimise the window";
        EXPECT_TRUE(RunUntil([&] { return !W->isMinimized() && Viewable(W) && Viewable(Main.get()); }))
            << "the window stayed hidden";
    });
}

TEST_F(DesktopTest, CloseFromTheFrameIsIgnored)
{
    ASSERT_TRUE(WindowManagerRuns());
    ForEachWindow([](QDialog* W) {
        TCloseWatch watch;
        W->installEventFilter(&watch);
        W->activateWindow();
        ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == W; }));
        Xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
        ASSERT_TRUE(RunUntil([&] { return watch.CloseRequests > 0; })) << "no close request arrived";
        QTest::qWait(50);
        EXPECT_TRUE(W->isVisible());
        EXPECT_TRUE(Viewable(W));
        W->removeEventFilter(&watch);
    });
}

// ------------------------------------------------------------ message boxes


TEST_F(DesktopTest, AMessageBoxIsWideEnoughForItsWholeTitle)
{
    ASSERT_TRUE(WindowManagerRuns());
    const struct {
        QString caption, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        {"Ошибка", "Файл не найден", QMessageBox::NoIcon, QMessageBox::Ok},
        {"Прошивка прибора", "Выберите файл", QMessageBox::Information, QMessageBox::Ok},
        {"Программатор", "Ни одно направление не включено,\nсохранять настройки?", QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const int full = FullTitleInkWidth(c.caption);
        ASSERT_GT(full, 0);
        int shown = -1;
        bool answered = false;
        QTimer::singleShot(0, Main.get(), [&] {
            QMessageBox* box = nullptr;
            if (RunUntil([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); })) {
                WaitShown(box);
                shown = SettledTitleInkWidth(box);
                box->button(c.buttons & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No)->click();
                answered = true;
            }
        });
        MessageBox(Main.get(), c.text, c.caption, c.icon, c.buttons);
        ASSERT_TRUE(answered) << "the box did not come up";
        EXPECT_EQ(shown, full) << "the title is cut";
    }
}

} // namespace
