#include <gtest/gtest.h>

#include "platform/app_host.h"
#include "platform/qt/native_platform.h"

namespace vantox {
namespace {

// The Qt backend under the offscreen platform: the window's close goes to the engine, and the
// quit message comes back through the pump.
TEST(QtPlatform, MainWindowCloseAndQuitGoThroughThePump) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    auto native = make_native_platform(argc, argv);
    AppHost& app = *native->platform.app;
    int closes = 0;
    ASSERT_TRUE(app.create_main_window("caption", 320, 200, [&] { ++closes; }));
    app.show_main_window();
    app.raise_main_window();
    EXPECT_FALSE(app.pump_events());
    app.post_close_main_window();
    EXPECT_FALSE(app.pump_events());
    EXPECT_EQ(closes, 1);
    app.post_quit(4);
    EXPECT_TRUE(app.pump_events());
    EXPECT_EQ(app.exit_code(), 4);
    EXPECT_GT(app.desktop().width, 0);
    app.destroy_main_window();
    EXPECT_FALSE(app.main_window_exists());
}

}  // namespace
}  // namespace vantox
