// Full-screen and back on a real X11 server (run under Xvfb; skipped on any other platform):
// the screen shows the composited frame centred with black around it, and window 0 comes back
// to its place and size showing the same frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstring>

#include "app/hooks.h"
#include "core/engine.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "platform/qt/window_system_qt.h"
#include "windows/screen_layer.h"
#include "windows/window_commands.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox {
namespace fullscreen_x11_test {
namespace {

// Runs Qt's queue and the engine's window events 30 times with 10 ms pauses, about 300 ms in all,
// so moves, resizes and presents reach the X server before the screen is grabbed.
void settle(QtWindowSystem& ws, Engine& e) {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        pump_window_events(e);
        QThread::msleep(10);
    }
    (void)ws;
}

// Multiplies the pixel's index by a fixed odd constant and keeps the low 24 bits, so neighbouring
// pixels differ and a shifted or scaled frame fails the comparison; i = 0 gives 0x3779B9.
uint32_t pixel_of(int i) { return (0x9E3779B9u * uint32_t(i + 1)) & 0xFFFFFFu; }

// The frame as the screen shows it at (x, y); false at the first pixel that differs.
bool screen_shows_frame(int x, int y, int w, int h, std::string& why) {
    // Grabbing window 0, the root, reads whatever the screen shows at that spot, whichever window
    // covers it.
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.width() != w || shot.height() != h) {
        why = "grab size";
        return false;
    }
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            // Alpha is masked off because the layer stores each pixel with 0xFF alpha and only the
            // colour is compared.
            uint32_t got = shot.pixel(xx, yy) & 0xFFFFFFu;
            // The index yy * w + xx matches the fill order below only while w is the layer's width
            // of 160.
            if (got != pixel_of(yy * w + xx)) {
                why = "pixel " + std::to_string(xx) + "," + std::to_string(yy);
                return false;
            }
        }
    return true;
}

TEST(FullscreenX11, FrameKeptPlaceAndSizeComeBack) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X11 display";
    QtWindowSystem ws;
    Platform platform;
    platform.windows = &ws;
    Engine e(platform);
    install_engine_hooks(e);
    ASSERT_EQ(allocate_window_records(e), 0);
    WindowRecord& r = *e.windows.window_records[0];
    r.base_width = 160;
    r.base_height = 120;
    init_window_record(r, "full");
    ASSERT_EQ(create_window(e, r, "game", r.title), 0);
    e.windows.window_exists[0] = 1;
    ws.move_window(0, 100, 80);
    ws.set_visible(0, true);

    ObjectNode node;
    LayerState body;
    node.body = &body;
    body.width = 160;
    body.height = 120;
    body.pixels = alloc_pixel_buffer(e, nullptr, 160, 120, "");
    for (int i = 0; i < 160 * 120; ++i) {
        uint32_t v = pixel_of(i) | 0xFF000000u;
        std::memcpy(body.pixels + size_t(i) * 4, &v, 4);
    }
    r.visible = 1;
    r.screen_layer = &node;
    DisplayState& d = e.display;
    d.output_mode = 0;  // the game's size: shown one to one, centred
    d.render_level = 0;
    d.output_width = d.target_width = 160;
    d.output_height = d.target_height = 120;
    // Called after the output and target sizes are set, so the scaled frame matches the 160 by 120
    // layer.
    ASSERT_EQ(reallocate_scaled_frame(e), 0);
    settle(ws, e);
    ScreenRect before;
    // Outer position and client geometry are taken before full screen, to compare with what comes
    // back.
    ASSERT_TRUE(ws.window_rect(0, before));
    QRect client_before = ws.widget(0)->geometry();

    ASSERT_EQ(set_fullscreen_mode(e, 1), 1);
    settle(ws, e);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(ws.widget(0)->geometry(), screen);
    // Marks the layer changed so this tick presents it again at the new size.
    body.changed = 1;
    present_window_tick(e, 0);
    settle(ws, e);
    std::string why;
    // Centring by integer halves: on a 1024 by 768 screen, fx = (1024 - 160) / 2 = 432 and fy =
    // (768 - 120) / 2 = 324.
    int fx = screen.x() + (screen.width() - 160) / 2, fy = screen.y() + (screen.height() - 120) / 2;
    EXPECT_TRUE(screen_shows_frame(fx, fy, 160, 120, why)) << why;
    QImage corner = QGuiApplication::primaryScreen()->grabWindow(0, screen.x(), screen.y(), 4, 4).toImage();
    EXPECT_EQ(corner.pixel(0, 0) & 0xFFFFFFu, 0u);  // black around the frame

    ASSERT_EQ(set_fullscreen_mode(e, 0), 1);
    settle(ws, e);
    body.changed = 1;
    present_window_tick(e, 0);
    settle(ws, e);
    ScreenRect after;
    ASSERT_TRUE(ws.window_rect(0, after));
    // Only the outer position is compared here; the size is checked through the client geometry on
    // the next line.
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(ws.widget(0)->geometry(), client_before);
    QRect g = ws.widget(0)->geometry();
    EXPECT_TRUE(screen_shows_frame(g.x(), g.y(), 160, 120, why)) << why;
    ws.destroy_window(0);
}

}  // namespace
}  // namespace fullscreen_x11_test
}  // namespace vantox
