// The window manager's aspect hint on a real X11 server (run under Xvfb; skipped on any other
// platform): the ratio lands in WM_NORMAL_HINTS beside Qt's own size limits, survives a change
// of those limits, and goes again when asked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/window_system_qt.h"
#include "platform/qt_pump.h"

namespace vantox {
namespace aspect_x11_test {
namespace {

std::vector<uint32_t> normal_hints(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    std::vector<uint32_t> hints(18, 0);
    if (reply) {
        std::memcpy(hints.data(), xcb_get_property_value(reply),
                    std::min<size_t>(size_t(xcb_get_property_value_length(reply)), 18 * 4));
        free(reply);
    }
    return hints;
}

using test::pump_qt;

TEST(AspectX11, TheRatioGoesIntoTheSizeHints) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    QtWindowSystem ws;
    WindowParams p;
    p.number = 0;
    p.client_width = 640;
    p.client_height = 480;
    p.flags = window_resizable;
    ASSERT_TRUE(ws.create_window(p));
    ws.set_visible(0, true);
    pump_qt(10);
    constexpr uint32_t aspect = 1u << 7, min_size = 1u << 4;
    ws.set_size_limits(0, 160, 120, 1280, 960);
    ws.set_aspect_hint(0, 640, 480);
    pump_qt(10);
    std::vector<uint32_t> h = normal_hints(ws.widget(0));
    EXPECT_TRUE(h[0] & aspect);
    EXPECT_EQ((std::vector<uint32_t>{h[11], h[12], h[13], h[14]}), (std::vector<uint32_t>{640, 480, 640, 480}));
    EXPECT_TRUE(h[0] & min_size);
    EXPECT_EQ(h[5], 160u);
    // Qt writes the hints anew when the limits change: the ratio stays.
    ws.set_size_limits(0, 200, 150, 1280, 960);
    pump_qt(10);
    h = normal_hints(ws.widget(0));
    EXPECT_TRUE(h[0] & aspect);
    EXPECT_EQ(h[5], 200u);
    EXPECT_EQ(h[11], 640u);
    ws.set_aspect_hint(0, 0, 0);
    pump_qt(10);
    EXPECT_FALSE(normal_hints(ws.widget(0))[0] & aspect);
}

}  // namespace
}  // namespace aspect_x11_test
}  // namespace vantox
