// The demo as a player is given it, its player's folder and its single file, run where none of
// the build's folders that hold a module can be seen, as on the player's machine: the opening
// movie shows on the X server (run under Xvfb; skipped on any other platform).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

#include "movies/movie_module.h"
#include "platform/program_run.h"
#include "platform/qt/flash_module.h"

namespace vantox::player_modules_test {
namespace player_modules_x11_test {

using test::kEndMs;
using test::Program;
namespace fs = std::filesystem;

// Every folder of the build that holds one of the program's modules.
std::vector<fs::path> module_folders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(VANTOX_BUILD_ROOT, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != kMovieModuleFile && name != kFlashModuleFile) continue;
        if (std::find(folders.begin(), folders.end(), it->path().parent_path()) == folders.end())
            folders.push_back(it->path().parent_path());
    }
    return folders;
}

// The bars of the movie's test pattern: black, white and the six saturated colours, by which
// of red, green and blue are on; -1 for any other colour.
int bar_colour(unsigned long rgb) {
    auto on = [](unsigned long v) { return v >= 170 ? 1 : v <= 80 ? 0 : -1; };
    const int r = on(rgb >> 16 & 255), g = on(rgb >> 8 & 255), b = on(rgb & 255);
    return r < 0 || g < 0 || b < 0 ? -1 : r << 2 | g << 1 | b;
}

// Whether a row of the screen crosses the test pattern: runs of at least six of its eight bar
// colours, each at least 16 pixels wide. The demo's scene, a message box or the desktop cross
// two or three at most.
bool screen_shows_test_pattern(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen{};
    XGetWindowAttributes(display, root, &screen);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(screen.width), unsigned(screen.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool found = false;
    for (int y = 0; y < screen.height && !found; y += 2) {
        unsigned seen = 0;
        int colour = -1, run = 0;
        for (int x = 0; x < screen.width; ++x) {
            const int c = bar_colour(XGetPixel(image, x, y));
            run = c == colour ? run + 1 : 1;
            colour = c;
            if (c >= 0 && run >= 16) seen |= 1u << c;
        }
        found = std::popcount(seen) >= 6;
    }
    XDestroyImage(image);
    return found;
}

TEST(PlayerModulesX11, TheDemoAsAPlayerGetsItShowsItsMovieWithoutTheBuild) {
#ifndef VANTOX_FFMPEG
    GTEST_SKIP() << "the ffmpeg tool makes the demo's movie";
#else
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    if (!Program::can_hide_folders()) GTEST_SKIP() << "no mount namespace to hide the build's folders in";
    const std::vector<fs::path> hidden = module_folders();
    ASSERT_FALSE(hidden.empty()) << "the build made no module";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    struct Case {
        const char* name;
        const char* option;
        const char* output;  // in the game folder
    } cases[] = {{"player's folder", "--player-folder", ""}, {"single file", "--executable", "vantox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        fs::remove(p.game.folder() + "vantox");
        const std::string command = std::string("'") + VANTOX_VTBUILD + "' " + c.option + " '" + VANTOX_PROGRAM +
                                    "' '" + VANTOX_SOURCE_ROOT + "/demo/source' '" + p.game.folder() + c.output + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        p.hide(hidden);
        std::vector<std::string> env{"QT_QPA_PLATFORM=xcb"};
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        p.start(env);
        bool shown = false;
        for (int waited = 0; waited < kEndMs && !shown && !p.exited(0); waited += 100) {
            shown = screen_shows_test_pattern(display);
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(shown) << p.error_output();
        EXPECT_EQ(p.error_output().find("101520"), std::string::npos) << p.error_output();
        p.signal(SIGTERM);
        EXPECT_TRUE(p.exited(kEndMs));
    }
    XCloseDisplay(display);
#endif
}

}  // namespace player_modules_x11_test
}  // namespace vantox::player_modules_test
