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

namespace {

// Generous: only a failing case waits this long.
constexpr int WaitMs = 20000;

bool RunUntil(const std::function<bool()>& Done) { return ::RunUntil(Done, WaitMs); }

xcb_connection_t* X()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* Name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(X(), xcb_intern_atom(X(), 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// A property of 32-bit items, of any type; empty when the window has none.
std::vector<uint32_t> Property(xcb_window_t Window, const char* Name)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(X(), xcb_get_property(X(), 0, Window, Atom(Name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr);
    std::vector<uint32_t> v;
    if (r && r->format == 32) {
        const auto* p = static_cast<const uint32_t*>(xcb_get_property_value(r));
        v.assign(p, p + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return v;
}

xcb_window_t Id(const QWidget* W) { return static_cast<xcb_window_t>(W->winId()); }

bool Viewable(const QWidget* W)
{
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(X(), xcb_get_window_attributes(X(), Id(W)), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
}

bool WindowManagerRuns() { return !Property(xcb_setup_roots_iterator(xcb_get_setup(X())).data->root,
                                            "_NET_SUPPORTING_WM_CHECK").empty(); }

// Shown, and managed by the window manager when one runs: it has framed the window, mapped it
// and said so in WM_STATE (a request sent before that is not applied).
void WaitShown(QWidget* W)
{
    constexpr uint32_t normalState = 1;
    const bool wm = WindowManagerRuns();
    ASSERT_TRUE(RunUntil([&] {
        if (!Viewable(W))
            return false;
        if (!wm)
            return true;
        const std::vector<uint32_t> state = Property(Id(W), "WM_STATE");
        return !state.empty() && state[0] == normalState && !Property(Id(W), "_NET_FRAME_EXTENTS").empty();
    })) << W->windowTitle().toStdString();
}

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

// Width of the widest run of ink in the title bar of W as the manager drew it: the title, which
// outruns the icon and the buttons. Ink is what differs from its row's most common colour;
// a gap of a few columns ends a run (a blank between words is narrower).
// The frame is taken from the server, not from Qt, which may learn of it late on a busy machine.
int TitleInkWidth(const QWidget* W)
{
    const std::vector<uint32_t> extents = Property(Id(W), "_NET_FRAME_EXTENTS"); // left, right, top, bottom
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(X(), xcb_translate_coordinates(X(), Id(W), root, 0, 0), nullptr);
    if (!at || extents.size() != 4) {
        std::free(at);
        return -1;
    }
    const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]);
    const int top = static_cast<int>(extents[2]);
    const QRect bar(at->dst_x - left + 2, at->dst_y - top + 3, W->width() + left + right - 4, top - 6);
    std::free(at);
    if (bar.height() < 4)
        return -1;
    const QImage img = W->screen()->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height()).toImage();
    std::vector<bool> ink(static_cast<size_t>(img.width()), false);
    for (int y = 0; y < img.height(); ++y) {
        std::vector<std::pair<QRgb, int>> counts;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            auto it = std::find_if(counts.begin(), counts.end(), [c](const auto& p) { return p.first == c; });
            if (it == counts.end())
                counts.emplace_back(c, 1);
            else
                ++it->second;
        }
        const QRgb ground =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != ground)
                ink[static_cast<size_t>(x)] = true;
    }
    constexpr int gap = 5;
    int best = 0, start = -1, last = -1;
    for (int x = 0; x <= img.width(); ++x) {
        const bool on = x < img.width() && ink[static_cast<size_t>(x)];
        if (on) {
            if (start < 0 || x - last > gap)
                start = x;
            last = x;
            best = std::max(best, last - start + 1);
        }
    }
    return best;
}

// The title's width once the manager has drawn the bar: the same twice in a row.
int SettledTitleInkWidth(const QWidget* W)
{
    int width = -1, before = -2;
    EXPECT_TRUE(RunUntil([&] {
        before = width;
        QTest::qWait(50);
        width = TitleInkWidth(W);
        return width > 0 && width == before;
    }));
    return width;
}

// The title drawn in full: a wide window with the same title.
int FullTitleInkWidth(const QString& Title)
{
    QWidget wide;
    wide.setWindowTitle(Title);
    wide.resize(900, 80);
    wide.show();
    WaitShown(&wide);
    return SettledTitleInkWidth(&wide);
}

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
