// The engine's windows on the Qt backend under QT_QPA_PLATFORM=offscreen: the four windows made
// by create_window, and a presented frame grabbed back from what the widget paints. Also the
// SDL joystick backend without devices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstring>

#include "app/hooks.h"
#include "core/engine.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "platform/qt/window_system_qt.h"
#include "platform/sdl/sdl_input_devices.h"
#include "windows/screen_layer.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"
#include "platform/qt_pump.h"

namespace vantox {
namespace window_engine_qt_test {
namespace {


using test::pump_qt;

TEST(EngineWindowsOnQt, FourWindowsAndAPresentedFrame) {
    QtWindowSystem ws;
    Platform platform;
    platform.windows = &ws;
    Engine e(platform);
    install_engine_hooks(e);
    ASSERT_EQ(allocate_window_records(e), 0);
    const std::string title = "\x83\x51\x81\x5B\x83\x80";  // "ゲーム" in Shift-JIS
    for (int32_t n = 0; n < 4; ++n) {
        WindowRecord& r = *e.windows.window_records[size_t(n)];
        r.base_width = n == 0 ? 96 : 40 + n;
        r.base_height = n == 0 ? 64 : 30 + n;
        init_window_record(r, title);
        ASSERT_EQ(create_window(e, r, window_class_name("game", n), r.title), 0);
        ws.set_visible(n, true);
    }
    pump_qt(5);
    for (int32_t n = 0; n < 4; ++n) {
        QWidget* w = ws.widget(n);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ゲーム"));
        EXPECT_EQ(w->width(), n == 0 ? 96 : 40 + n);
        EXPECT_EQ(w->height(), n == 0 ? 64 : 30 + n);
    }

    // Window 0 shows its 48x32 frame at twice its size through the nearest scaler.
    ObjectNode node;
    LayerState body;
    node.body = &body;
    body.width = 48;
    body.height = 32;
    body.pixels = alloc_pixel_buffer(e, nullptr, 48, 32, "");
    ASSERT_NE(body.pixels, nullptr);
    for (int32_t i = 0; i < 48 * 32; ++i) {
        uint32_t v = 0x9E3779B9u * uint32_t(i + 1);
        std::memcpy(body.pixels + size_t(i) * 4, &v, 4);
    }
    body.changed = 1;
    WindowRecord& r0 = *e.windows.window_records[0];
    r0.visible = 1;
    r0.screen_layer = &node;
    e.display.output_width = 96;
    e.display.output_height = 64;
    e.display.render_level = 0;
    ASSERT_EQ(reallocate_scaled_frame(e), 0);
    EXPECT_EQ(present_window_tick(e, 0), 0);
    pump_qt(5);
    QImage shown = ws.widget(0)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), 96);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            uint32_t src;
            std::memcpy(&src, body.pixels + (size_t(y / 2) * 48 + size_t(x / 2)) * 4, 4);
            ASSERT_EQ(shown.pixel(x, y), src | 0xFF000000u) << x << "," << y;
        }
    pump_window_events(e);  // paint, size and move events of the creation go through
    ws.shutdown();
}

TEST(SdlJoysticks, WithoutDevicesNothingIsAttached) {
    SdlInputDevices devices;
    EXPECT_GE(devices.joystick_count(), 0);
    EXPECT_LE(devices.joystick_count(), max_joysticks);
    devices.poll();
    JoystickState s;
    EXPECT_FALSE(devices.joystick_state(-1, s));
    EXPECT_FALSE(devices.joystick_state(max_joysticks, s));
}

}  // namespace
}  // namespace window_engine_qt_test
}  // namespace vantox
