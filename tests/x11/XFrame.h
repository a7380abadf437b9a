#pragma once
// The window system's view of a window on a real X server: its properties, whether the manager has
// framed and shown it, and the title as the manager drew it.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "RunUntil.h"

namespace xframe {

// Generous: only a failing case waits this long.
inline constexpr int WaitMs = 20000;

inline bool RunUntil(const std::function<bool()>& Done) { return ::RunUntil(Done, WaitMs); }

inline xcb_connection_t* X()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_atom_t Atom(const char* Name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(X(), xcb_intern_atom(X(), 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// A property of 32-bit items, of any type; empty when the window has none.
inline std::vector<uint32_t> Property(xcb_window_t Window, const char* Name)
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

inline xcb_window_t Id(const QWidget* W) { return static_cast<xcb_window_t>(W->winId()); }

inline bool Viewable(const QWidget* W)
{
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(X(), xcb_get_window_attributes(X(), Id(W)), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
}

inline bool WindowManagerRuns() { return !Property(xcb_setup_roots_iterator(xcb_get_setup(X())).data->root,
                                            "_NET_SUPPORTING_WM_CHECK").empty(); }

// Shown, and managed by the window manager when one runs: it has framed the window, mapped it
// and said so in WM_STATE (a request sent before that is not applied).
inline void WaitShown(QWidget* W)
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

// Width of the widest run of ink in the title bar of W as the manager drew it: the title, which
// outruns the icon and the buttons. Ink is what differs from its row's most common colour;
// a gap of a few columns ends a run (a blank between words is narrower).
// The frame is taken from the server, not from Qt, which may learn of it late on a busy machine.
inline int TitleInkWidth(const QWidget* W)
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
inline int SettledTitleInkWidth(const QWidget* W)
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
inline int FullTitleInkWidth(const QString& Title)
{
    QWidget wide;
    wide.setWindowTitle(Title);
    wide.resize(900, 80);
    wide.show();
    WaitShown(&wide);
    return SettledTitleInkWidth(&wide);
}

} // namespace xframe
