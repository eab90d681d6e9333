// The program under openbox on the test's X server (skipped without one, openbox or xdotool):
// a game whose script never waits no longer answers the window manager, and the window
// manager's own end of it (its kill action, what its "End Process" runs: SIGTERM to the
// window's process) ends the program.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/quit_signals.h"
#include "platform/program_run.h"

namespace vantox {
namespace program_openbox_x11_test {
namespace {

// Ctrl+Alt+K runs openbox's kill action on the focused window.
constexpr const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="C-A-k"><action name="Kill"/></keybind>
  </keyboard>
</openbox_config>
)";

// What the player does with xdotool; true when it ran.
bool xdotool(const std::vector<std::string>& args) {
    return test::run_helper(QStandardPaths::findExecutable("xdotool").toStdString(), args) == 0;
}

TEST(ProgramOpenboxX11, EndProcessEndsAGameWhoseScriptNeverWaits) {
    if (QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    const std::string openbox = QStandardPaths::findExecutable("openbox").toStdString();
    if (openbox.empty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs openbox and xdotool";

    test::Program p;
    const std::string config = p.game.folder() + "openbox.xml";
    std::ofstream(config) << kOpenboxConfig;
    auto wm = test::spawn_helper(openbox, {"--sm-disable", "--config-file", config});
    ASSERT_TRUE(wm);
    ASSERT_TRUE(p.game.build(test::kBusyGameSource));
    std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    p.start(env);
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    ASSERT_TRUE(p.wait_for_file("save/started.sd")) << p.error_output();

    // The window manager brings the game's window forward (it may still be starting).
    bool active = false;
    for (int i = 0; i < 100 && !active; ++i) {
        active = xdotool({"search", "--name", "^busy game$", "windowactivate"});
        if (!active) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(active) << "the game's window is not on the screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(p.exited(0)) << "ended before the window manager was asked";
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+alt+k"}));

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.exited(test::kEndMs)) << "still running after the window manager's end";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(quit_signals::kEndMs));
    ASSERT_TRUE(WIFEXITED(p.status())) << "ended by signal " << WTERMSIG(p.status());
    EXPECT_EQ(WEXITSTATUS(p.status()), 0);
}

}  // namespace
}  // namespace program_openbox_x11_test
}  // namespace vantox
