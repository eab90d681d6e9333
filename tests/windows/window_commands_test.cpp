// The window commands (88 create and change, 89 hide, 90 query) run by small games on the
// headless window system, full-screen and back, and the faults: bad window numbers and sizes,
// windows that do not exist, and layers deleted while a window still names them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "windows/monitors.h"
#include "graphics/layer.h"
#include "script/variables.h"
#include "windows/screen_layer.h"
#include "support/test_game.h"
#include "windows/window_commands.h"
#include "windows/window_proc.h"

namespace vantox::test {
namespace window_commands_test {
namespace {

using Codes = std::vector<int32_t>;

// Argument shapes: window 0 number, 1 title, 21..24 paths, the rest numbers; the query's
// result variable is id 1 (a text for the title).
std::string commands(bool text_result = false) {
    return std::string("command 88 window n t n n n n n n n n n n n n n n n n n n n t t t t\n"
                       "command 89 windowhide n\n") +
           (text_result ? "command 90 windowinfo n t n n n n n n n n n n n n n n n\n"
                        : "command 90 windowinfo n n n n n n n n n n n n n n n n n\n");
}

// A game whose SYSTEM task runs `lines` once, window 0 (640 x 480 at its place on a 1920 x 1080
// monitor) open with its screen layer.
class WindowGame {
public:
    explicit WindowGame(const std::string& lines, bool text_result = false)
        : g(commands(text_result) + "var r int\nvar d double\nvar s text\nvar a int 2\nvar ts text 2\n"
                                    "script 0 a.txt\nlabel SYSTEM_START\n" +
            lines + "\nyield\n") {}
    bool start() {
        started_ = true;
        EXPECT_EQ(g.compile_error(), "");
        g.prepare_windows();
        g.open_window(0, 640, 480);
        if (g.start_script() != 0) return false;
        return init_screen_layer(e()) == 0;
    }
    bool run() {
        if (!started_ && !start()) return false;
        g.run_frames(1);
        return true;
    }
    Engine& e() { return g.engine(); }
    HeadlessWindowSystem& ws() { return g.windows(); }
    WindowRecord& rec(int n) { return g.window_record(n); }
    // A layer made by hand below the layer root, filled with one colour.
    ObjectNode* layer(const std::string& path, bool group, int32_t w, int32_t h, uint32_t bgra) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), path, group ? kGroupNode : kLeafNode, 0);
        LayerState* b = new_layer_state(e(), n);
        b->pixels = alloc_pixel_buffer(e(), nullptr, w, h, "");
        b->width = w;
        b->height = h;
        for (int32_t i = 0; i < w * h; ++i) std::memcpy(b->pixels + size_t(i) * 4, &bgra, 4);
        return n;
    }

    TestGame g;

private:
    bool started_ = false;
};

TEST(WindowCommands, CreatingASubWindow) {
    struct Case {
        const char* line;
        bool created;
        int32_t w, h;
        Codes codes;
    } cases[] = {
        {"window 0 = 2; 1 = \"a\"", true, 128, 128, {}},
        {"window 0 = 2; 1 = \"a\"; 7 = 200; 8 = 100", true, 200, 100, {}},
        {"window 0 = 2; 1 = \"a\"; 8 = 64", true, 128, 64, {}},
        {"window 0 = 2", false, 0, 0, {101320}},                    // no title
        {"window 0 = 2; 1 = \"a\"; 7 = 0", false, 0, 0, {101010}},  // sizes of 0 or below
        {"window 0 = 2; 1 = \"a\"; 8 = -5", false, 0, 0, {101010}},
        {"window 0 = 4; 1 = \"a\"", false, 0, 0, {101210}},         // no such window number
        {"window 0 = -1; 1 = \"a\"", false, 0, 0, {101220}},
    };
    for (const Case& c : cases) {
        WindowGame game(c.line);
        ASSERT_TRUE(game.run()) << c.line;
        EXPECT_EQ(game.g.report_codes(), c.codes) << c.line;
        EXPECT_EQ(game.ws().window_exists(2), c.created) << c.line;
        EXPECT_EQ(game.e().windows.window_exists[2], c.created ? 1 : -1) << c.line;
        if (!c.created) continue;
        const HeadlessWindow& w = game.ws().window(2);
        EXPECT_EQ(w.client_width, c.w) << c.line;
        EXPECT_EQ(w.client_height, c.h) << c.line;
        EXPECT_TRUE(w.visible) << c.line;
        EXPECT_EQ(w.params.class_name, game.e().core.paths.instance_name + "_sub_2");
        const WindowRecord& r = game.rec(2);
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.base_width, c.w);
        EXPECT_EQ(r.visible, 1);
        EXPECT_EQ(r.title, "a");
    }
}

TEST(WindowCommands, ChangesToAnExistingWindow) {
    struct Case {
        const char* line;
        Codes codes;
        std::function<void(WindowGame&)> check;
    };
    std::vector<Case> cases = {
        {"window 0 = 0; 1 = \"title\"", {}, [](WindowGame& g) {
             EXPECT_EQ(g.rec(0).title, "title");
             EXPECT_EQ(g.ws().window(0).title, "title");
         }},
        {"window 0 = 0; 2 = 100", {}, [](WindowGame& g) {
             EXPECT_EQ(g.rec(0).opacity, 100);
             EXPECT_EQ(g.ws().window(0).opacity, 256);  // stored and reported only
         }},
        {"window 0 = 0; 3 = 1", {}, [](WindowGame& g) { EXPECT_TRUE(g.ws().window(0).visible); }},
        {"window 0 = 0; 4 = 30; 5 = 40", {}, [](WindowGame& g) {
             EXPECT_EQ(g.ws().window(0).outer.x, 30);
             EXPECT_EQ(g.ws().window(0).outer.y, 40);
         }},
        {"window 0 = 0; 4 = 30", {}, [](WindowGame& g) {
             EXPECT_EQ(g.ws().window(0).outer.x, 30);
             EXPECT_EQ(g.ws().window(0).outer.y, 0);  // the record's y, never set
         }},
        {"window 0 = 0; 6 = 1", {}, [](WindowGame& g) { EXPECT_EQ(g.ws().window(0).z_order, 1); }},
        {"window 0 = 0; 6 = 2", {}, [](WindowGame& g) { EXPECT_EQ(g.ws().window(0).z_order, 2); }},
        {"window 0 = 0; 6 = 3", {101310}, [](WindowGame& g) { EXPECT_EQ(g.ws().window(0).z_order_calls, 0); }},
        {"window 0 = 0; 16 = 0; 17 = 0; 18 = 2", {}, [](WindowGame& g) {
             EXPECT_EQ(g.rec(0).maximize_mode, 0);
             EXPECT_EQ(g.rec(0).minimize_mode, 0);
             EXPECT_EQ(g.rec(0).close_mode, 2);
         }},
        {"window 0 = 0; 18 = 3", {101310}, [](WindowGame&) {}},
        {"window 0 = 0; 19 = 3; 20 = 500", {}, [](WindowGame& g) {
             EXPECT_EQ(g.ws().window(0).flash_count, 3);
             EXPECT_EQ(g.ws().window(0).flash_interval, 500);
         }},
        {"window 0 = 0; 12 = 0", {}, [](WindowGame& g) { EXPECT_FALSE(g.ws().window(0).maximize_button); }},
        {"window 0 = 0; 11 = 1", {}, [](WindowGame& g) { EXPECT_EQ(g.ws().window(0).raised, 1); }},
        // The client width follows the monitor's limit; the height keeps the base aspect.
        {"window 0 = 0; 9 = 2000", {}, [](WindowGame& g) {
             EXPECT_EQ(g.ws().window(0).client_width, 1920);
             EXPECT_EQ(g.ws().window(0).client_height, 1440);
         }},
        {"window 0 = 0; 10 = 240", {}, [](WindowGame& g) {
             EXPECT_EQ(g.ws().window(0).client_width, 320);
             EXPECT_EQ(g.ws().window(0).client_height, 240);
         }},
        {"window 0 = 0; 9 = 0", {101010}, [](WindowGame& g) { EXPECT_EQ(g.ws().window(0).client_width, 640); }},
        {"window 0 = 0; 7 = 320", {}, [](WindowGame& g) {
             EXPECT_EQ(g.rec(0).base_width, 320);
             EXPECT_EQ(g.ws().window(0).client_width, 320);
             EXPECT_EQ(g.ws().window(0).client_height, 480);
         }},
        {"window 0 = 0; 14 = 1", {}, [](WindowGame& g) {
             EXPECT_TRUE(g.ws().is_minimized(0));
             EXPECT_FALSE(g.ws().window(0).visible);
         }},
    };
    for (const Case& c : cases) {
        WindowGame game(c.line);
        ASSERT_TRUE(game.run()) << c.line;
        EXPECT_EQ(game.g.report_codes(), c.codes) << c.line;
        SCOPED_TRACE(c.line);
        c.check(game);
    }
}

TEST(WindowCommands, BaseSizeIsIgnoredWhileFullScreenOrMaximized) {
    for (int maximized = 0; maximized < 2; ++maximized) {
        WindowGame game("window 0 = 0; 7 = 320; 8 = 200");
        ASSERT_TRUE(game.start());
        if (maximized) game.e().windows.mode.maximized = 1;
        else ASSERT_EQ(set_fullscreen_mode(game.e(), 1), 1);
        game.run();
        EXPECT_EQ(game.rec(0).base_width, 640);
        EXPECT_EQ(game.rec(0).base_height, 480);
    }
}

TEST(WindowCommands, MaximizeTogglesAndMinimizeRestores) {
    WindowGame game("window 0 = 0; 15 = 1\nyield\nwindow 0 = 0; 15 = 1\nyield\nwindow 0 = 0; 14 = 1\nyield\n"
                    "window 0 = 0; 14 = 0");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.e().windows.mode.maximized, 1);
    EXPECT_EQ(game.ws().window(0).show_state, WindowShowState::maximized);
    game.g.run_frames(1);
    EXPECT_EQ(game.e().windows.mode.restore_pending, 1);
    EXPECT_EQ(game.ws().window(0).show_state, WindowShowState::normal);
    // The frame's size change puts the windowed sizes back.
    WindowEvent size;
    size.kind = WindowEventKind::size;
    game.ws().post_event(size);
    pump_window_events(game.e());
    EXPECT_EQ(game.e().windows.mode.maximized, 0);
    EXPECT_EQ(game.e().display.output_width, 640);
    game.g.run_frames(1);
    EXPECT_TRUE(game.ws().is_minimized(0));
    game.g.run_frames(1);
    EXPECT_FALSE(game.ws().is_minimized(0));
    EXPECT_TRUE(game.ws().window(0).visible);
    EXPECT_EQ(game.g.report_codes(), Codes{});
}

// Where the window system cannot maximize window 0 (a window manager that does not), the window
// stays windowed and the engine says so: maximized reads 0, the sizes stay the windowed ones, a
// second maximize is tried again, and the sizes the script asks for are taken.
TEST(WindowCommands, AMaximizeTheWindowSystemRefusesLeavesTheWindowWindowed) {
    WindowGame game("window 0 = 0; 15 = 1\nwindowinfo 0 = 0; 1 = r; 16 = 1\nyield\n"
                    "window 0 = 0; 15 = 1\nwindow 0 = 0; 7 = 320; 8 = 200\nwindowinfo 0 = 0; 1 = a; 16 = 1");
    ASSERT_TRUE(game.start());
    game.ws().maximize_refused = true;
    game.run();
    EXPECT_EQ(game.g.int_var("r"), 0);
    EXPECT_EQ(game.e().windows.mode.maximized, 0);
    EXPECT_EQ(game.e().windows.mode.restore_pending, 0);
    EXPECT_EQ(game.e().display.output_width, 640);
    EXPECT_EQ(game.e().display.target_height, 480);
    EXPECT_EQ(game.ws().window(0).show_state, WindowShowState::normal);
    game.g.run_frames(1);
    EXPECT_EQ(game.g.int_var("a"), 0);
    EXPECT_EQ(game.rec(0).base_width, 320);
    EXPECT_EQ(game.rec(0).base_height, 200);
    EXPECT_EQ(game.g.report_codes(), Codes{});
}

TEST(WindowCommands, HideTakesSubWindowsOnly) {
    struct Case {
        const char* line;
        Codes codes;
        bool visible_after;
    } cases[] = {
        {"window 0 = 2; 1 = \"a\"\nwindowhide 0 = 2", {}, false},
        {"window 0 = 2; 1 = \"a\"\nwindowhide", {}, true},
        {"window 0 = 2; 1 = \"a\"\nwindowhide 0 = 3", {}, true},  // no window 3: nothing
        {"window 0 = 2; 1 = \"a\"\nwindowhide 0 = 0", {101330}, true},
        {"window 0 = 2; 1 = \"a\"\nwindowhide 0 = 9", {101210}, true},
    };
    for (const Case& c : cases) {
        WindowGame game(c.line);
        ASSERT_TRUE(game.run()) << c.line;
        EXPECT_EQ(game.g.report_codes(), c.codes) << c.line;
        EXPECT_EQ(game.ws().window(2).visible, c.visible_after) << c.line;
        EXPECT_EQ(game.rec(2).visible, 1) << c.line;  // the record's flag is not changed
    }
}

TEST(WindowCommands, InfoReadsEachProperty) {
    struct Case {
        const char* query;
        int64_t value;
    } cases[] = {
        // Window 0 is inactive until its first activate message.
        {"2 = 1", 1},     {"3 = 1", 256},   {"4 = 1", 0},     {"5 = 1", 0},    {"7 = 1", 50},
        {"8 = 1", 60},    {"10 = 1", 640},  {"11 = 1", 480},  {"12 = 1", 640}, {"13 = 1", 480},
        {"15 = 1", 0},    {"16 = 1", 0},    {"14 = 1", 1},    {"17 = 1", 0},
        {"17 = 1; 2 = 1", 1},  // the first in the query order decides
    };
    for (const Case& c : cases) {
        WindowGame game(std::string("windowinfo 0 = 0; 1 = r; ") + c.query);
        ASSERT_TRUE(game.start());
        game.ws().move_window(0, 50, 60);
        game.e().windows.mode.monitor_index = 1;
        game.run();
        EXPECT_EQ(game.g.int_var("r"), c.value) << c.query;
        EXPECT_EQ(game.g.report_codes(), Codes{}) << c.query;
    }
    // x and y are written back to the record.
    WindowGame game("windowinfo 0 = 0; 1 = r; 7 = 1");
    ASSERT_TRUE(game.start());
    game.ws().move_window(0, 50, 60);
    game.run();
    EXPECT_EQ(game.rec(0).x, 50);
}

TEST(WindowCommands, InfoOfMissingWindowsTitlesAndWrongTypes) {
    {
        WindowGame game("store 0 = r; 1 = 7\nstoref 0 = d; 1 = 7.5\nwindowinfo 0 = 3; 1 = r; 2 = 1\n"
                        "windowinfo 0 = 3; 1 = d; 2 = 1\nwindowinfo 0 = 0; 1 = d; 2 = 1");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g.int_var("r"), 0);  // window 3 does not exist
        EXPECT_EQ(game.g.double_var("d"), 1.0);
        EXPECT_EQ(game.g.report_codes(), Codes{});
    }
    {
        WindowGame game("window 0 = 0; 1 = \"main\"\nwindowinfo 0 = 0; 1 = s; 6 = 1\nstores 0 = s; 1 = s + \"!\"\n"
                        "windowinfo 0 = 1; 1 = s; 6 = 1",
                        true);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g.text_var("s"), "");  // window 1 does not exist: the empty text
        EXPECT_EQ(game.g.report_codes(), Codes{});
    }
    {
        WindowGame game("windowinfo 0 = 0; 1 = s; 2 = 1", true);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g.report_codes(), Codes{101140});
    }
    {
        WindowGame game("windowinfo 0 = 5; 1 = r; 2 = 1");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g.report_codes(), Codes{101210});
    }
}

// A result element outside its variable takes nothing, and the task goes on in the same frame.
// The evaluator keeps indexes within the dimensions, so the variable is cut to one element
// behind its back, its dimensions left at two.
TEST(WindowCommands, InfoIntoAnElementOutsideTheVariableStoresNothing) {
    struct Case {
        const char* query;
        const char* variable;
        bool text;
    } cases[] = {
        {"windowinfo 0 = 0; 1 = a[1]; 10 = 1", "a", false},
        {"windowinfo 0 = 0; 1 = a[1]; 2 = 1", "a", false},
        {"windowinfo 0 = 0; 1 = ts[1]; 6 = 1", "ts", true},
    };
    for (const Case& c : cases) {
        WindowGame game(std::string(c.query) + "\nstore 0 = r; 1 = 5", c.text);
        ASSERT_TRUE(game.start()) << c.query;
        VariableRecord* v = variable_record(game.e(), game.g.var_number(c.variable));
        ASSERT_NE(v, nullptr);
        v->element_count = 1;
        game.run();
        EXPECT_EQ(game.g.int_var("r"), 5) << c.query;
        EXPECT_EQ(game.g.report_codes(), Codes{}) << c.query;
    }
}

TEST(WindowCommands, ScreenLayerDragLayerAndShape) {
    WindowGame game("window 0 = 0; 21 = \"sub/\"; 24 = \"drag\"; 23 = \"shape\"\nyield\n"
                    "window 0 = 0; 21 = \"none/\"");
    ASSERT_TRUE(game.start());
    ObjectNode* sub = game.layer("W0/sub", true, 64, 32, 0);
    ObjectNode* drag = game.layer("W0/drag", false, 16, 16, 0xFF0000FF);
    ObjectNode* shape = game.layer("W0/shape", false, 4, 1, 0xFF000000);
    layer_body(shape)->pixels[4] = 255;  // one pixel that is not black
    game.run();
    Engine& e = game.e();
    EXPECT_EQ(game.rec(0).screen_layer, sub);
    EXPECT_EQ(layer_body(sub)->is_screen_layer, 1);
    EXPECT_EQ(layer_body(sub)->whole_dirty, 1);
    EXPECT_EQ(e.windows.drag_layer.node, drag);
    EXPECT_EQ(game.ws().window(0).shape.size(), 1u);
    EXPECT_EQ(game.g.report_codes(), Codes{});

    game.g.run_frames(1);  // a group that does not exist
    EXPECT_EQ(game.g.report_codes(), Codes{101250});
    EXPECT_EQ(game.rec(0).screen_layer, sub);

    // Deleted layers are let go of: a click afterwards reads no freed pixels.
    free_layer_node(e, drag);
    free_layer_node(e, sub);
    EXPECT_EQ(e.windows.drag_layer.node, nullptr);
    EXPECT_EQ(game.rec(0).screen_layer, nullptr);
    on_left_button_down(e, game.rec(0), 1, 1);
    EXPECT_EQ(e.windows.drag_request, 0);
}

// Window 0 at (100, 50) on the second of two monitors goes full-screen there, the frame fitted
// and centred, and comes back to its place and size.
TEST(FullScreen, EnterOnTheMonitorThatHoldsTheWindowAndBack) {
    WindowGame game("window 0 = 0; 13 = 1\nyield\nwindow 0 = 0; 13 = 1\nyield\nwindow 0 = 0; 13 = 0");
    ASSERT_TRUE(game.start());
    Engine& e = game.e();
    HeadlessWindowSystem& ws = game.ws();
    ws.screen_list = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    ws.move_window(0, 2000, 50);
    e.display.output_mode = 1;
    game.run();
    EXPECT_EQ(e.windows.mode.fullscreen, 1);
    EXPECT_TRUE(ws.window(0).fullscreen);
    EXPECT_EQ(ws.window(0).outer.x, 1920);
    EXPECT_EQ(ws.window(0).client_width, 1280);
    EXPECT_EQ(ws.window(0).client_height, 1024);
    EXPECT_EQ(e.windows.mode.monitor_width, 1280);
    EXPECT_EQ(e.display.target_width, 1280);
    EXPECT_EQ(e.display.output_width, 1280);  // 4:3 into 5:4: the whole width
    EXPECT_EQ(e.display.output_height, 960);
    EXPECT_EQ(ws.cursor_x(), 1920 + 640);
    EXPECT_EQ(ws.cursor_y(), 512);
    EXPECT_EQ(layer_body(game.rec(0).screen_layer)->whole_dirty, 1);

    game.g.run_frames(1);  // a second "on" keeps the windowed sizes it saved
    game.g.run_frames(1);
    EXPECT_EQ(e.windows.mode.fullscreen, 0);
    EXPECT_FALSE(ws.window(0).fullscreen);
    EXPECT_EQ(ws.window(0).outer.x, 2000);
    EXPECT_EQ(ws.window(0).outer.y, 50);
    EXPECT_EQ(ws.window(0).client_width, 640);
    EXPECT_EQ(ws.window(0).client_height, 480);
    EXPECT_EQ(e.display.output_width, 640);
    EXPECT_EQ(e.display.target_height, 480);
    EXPECT_EQ(e.windows.mode.fullscreen_saved_output_width, 0);
    EXPECT_EQ(game.g.report_codes(), Codes{});
}

TEST(FullScreen, ARefusedSwitchStaysWindowedAndReports) {
    WindowGame game("window 0 = 0; 13 = 1");
    ASSERT_TRUE(game.start());
    game.ws().fullscreen_fails = true;
    game.run();
    Engine& e = game.e();
    EXPECT_EQ(e.windows.mode.fullscreen, 0);
    EXPECT_EQ(e.display.output_width, 640);
    EXPECT_EQ(game.ws().window(0).client_width, 640);
    EXPECT_EQ(game.g.report_codes(), Codes{105210});
    EXPECT_EQ(e.core.closing_flag, 0);  // not fatal
}

TEST(FullScreen, OnlyWindowZeroAndNotWhileAMovieHoldsIt) {
    WindowGame game("window 0 = 2; 1 = \"a\"; 13 = 1\nwindow 0 = 0; 13 = 1");
    ASSERT_TRUE(game.start());
    game.e().display.movie_holds_window = 1;
    game.run();
    EXPECT_EQ(game.e().windows.mode.fullscreen, 0);
}

TEST(Monitors, TableKeepsSixteenAndFindsTheNearest) {
    TestGame g;
    g.prepare_windows();
    g.windows().screen_list.clear();
    for (int i = 0; i < 17; ++i) g.windows().screen_list.push_back({i * 100, 0, 100, 100});
    EXPECT_EQ(enumerate_monitors(g.engine()), 16);
    const MonitorTable& t = g.engine().windows.mode.monitors;
    EXPECT_EQ(t.left[15], 1500);
    EXPECT_EQ(monitor_at(t, 250, 50), 2);
    EXPECT_EQ(monitor_at(t, 5000, 50), 15);  // beyond them all: the nearest
    EXPECT_EQ(monitor_at(t, -30, -30), 0);
}

}  // namespace
}  // namespace window_commands_test
}  // namespace vantox::test
