#include <gtest/gtest.h>

#include "base/sjis.h"
#include "display/present.h"
#include "support/test_game.h"
#include "windows/input.h"
#include "windows/window_proc.h"

namespace vantox {
namespace window_proc_test {
namespace {

using test::TestLayer;
using test::WindowFixture;

WindowEvent ev(WindowEventKind kind, int32_t window, int32_t code = 0, int32_t x = 0, int32_t y = 0) {
    WindowEvent v;
    v.kind = kind;
    v.window = window;
    v.code = code;
    v.x = x;
    v.y = y;
    return v;
}

class WindowMessages : public WindowFixture {
protected:
    void feed(WindowEvent v) {
        ws.post_event(std::move(v));
        pump_window_events(e);
    }
    void close_box(int32_t n) { feed(ev(WindowEventKind::sys_command, n, sc_close)); }
};

TEST_F(WindowMessages, CloseModes) {
    open_window(0, 64, 48);
    // 0: only the request.
    rec(0).close_mode = 0;
    close_box(0);
    EXPECT_EQ(e.windows.close_request, 1);
    EXPECT_TRUE(ws.window_exists(0));
    EXPECT_EQ(e.core.closing_flag, 0);
    // 1, answered No: nothing changes; the question text is the engine's own.
    e.windows.close_request = 0;
    rec(0).close_mode = 1;
    ws.answer_yes_no(false);
    close_box(0);
    EXPECT_EQ(ws.questions_asked(), 1);
    EXPECT_EQ(ws.last_question, utf8_to_sjis("終了します。よろしいですか？"));
    EXPECT_EQ(e.windows.quit_confirm_open, 0);
    EXPECT_EQ(e.windows.close_request, 0);
    EXPECT_EQ(e.core.closing_flag, 0);
    EXPECT_TRUE(ws.window_exists(0));
    // 3 on a sub-window: it closes alone, the loop goes on.
    open_window(2, 32, 32);
    rec(2).close_mode = 3;
    close_box(2);
    EXPECT_FALSE(ws.window_exists(2));
    EXPECT_EQ(e.windows.window_exists[2], -1);
    EXPECT_EQ(e.windows.quit_posted, 0);
    EXPECT_EQ(e.core.closing_flag, 0);
    // 1 answered Yes: quit.
    ws.answer_yes_no(true);
    close_box(0);
    EXPECT_EQ(e.core.closing_flag, 1);
    EXPECT_FALSE(ws.window_exists(0));
    EXPECT_EQ(e.windows.quit_posted, 1);
}

TEST_F(WindowMessages, EnginesOwnCloseAskesNothing) {
    open_window(0, 64, 48);
    rec(0).close_mode = 2;
    feed(ev(WindowEventKind::close, 0));
    EXPECT_EQ(ws.questions_asked(), 0);
    EXPECT_FALSE(ws.window_exists(0));
    EXPECT_EQ(e.windows.quit_posted, 1);
}

TEST_F(WindowMessages, MinimizeAndMaximizeReportedOnlyAreUndone) {
    open_window(0, 64, 48);
    open_window(2, 32, 32);
    ws.window(2).show_state = WindowShowState::maximized;  // the frame already did it
    feed(ev(WindowEventKind::sys_command, 2, sc_maximize));
    EXPECT_EQ(e.windows.maximize_request, 3);
    EXPECT_EQ(ws.window(2).show_state, WindowShowState::normal);
    rec(0).minimize_mode = 0;
    ws.window(0).show_state = WindowShowState::minimized;
    feed(ev(WindowEventKind::sys_command, 0, sc_minimize));
    EXPECT_EQ(e.windows.minimize_request, 1);
    EXPECT_EQ(e.windows.minimize_countdown, 50);
    EXPECT_EQ(ws.window(0).show_state, WindowShowState::normal);
    // Undone to the state it left: a maximized window stays maximized.
    ws.window(0).show_state = WindowShowState::maximized;
    ws.player_show_state(0, WindowShowState::minimized);
    pump_window_events(e);
    EXPECT_EQ(ws.window(0).show_state, WindowShowState::maximized);
}

// The player minimizes window 0 and brings it back: the window system reports the restore once
// the window is no longer iconic. From a windowed and from a maximized start, moves and frames go
// on at the sizes the window had, and a restore from maximized puts the windowed sizes back.
TEST_F(WindowMessages, RestoreFromIconicKeepsTheSizes) {
    open_window(0, 320, 240);
    ASSERT_EQ(reallocate_scaled_frame(e), 0);
    TestLayer frame(e, 320, 240);
    rec(0).screen_layer = &frame.node;
    DisplayState& d = e.display;
    auto player = [&](WindowShowState s) {
        ws.player_show_state(0, s);
        pump_window_events(e);
    };
    auto moved = [&] {
        ws.move_window(0, 30, 20);
        feed(ev(WindowEventKind::move, 0, 0, 30, 20));
    };
    auto sized = [&](int32_t w, int32_t h) {
        ws.resize_client(0, w, h);
        feed(ev(WindowEventKind::size, 0, 0, w, h));
    };
    // A frame of one colour reaches the window over the whole output.
    auto shows_frame = [&](uint32_t colour, int32_t w, int32_t h) {
        EXPECT_EQ(e.windows.mode.restore_pending, 0);
        EXPECT_EQ(d.output_width, w);
        EXPECT_EQ(d.output_height, h);
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) frame.set(x, y, colour);
        repaint_window(e, rec(0));
        const HeadlessWindow& win = ws.window(0);
        for (int64_t corner : {int64_t(d.frame_origin_y) * win.client_width + d.frame_origin_x,
                               int64_t(d.frame_origin_y + h - 1) * win.client_width + d.frame_origin_x + w - 1})
            EXPECT_EQ(win.client[size_t(corner)], colour | 0xFF000000u);
    };

    player(WindowShowState::minimized);
    player(WindowShowState::normal);
    moved();
    EXPECT_EQ(e.windows.mode.maximized, 0);
    shows_frame(0x00112233, 320, 240);

    player(WindowShowState::maximized);
    sized(1000, 500);
    shows_frame(0x00445566, 666, 500);
    player(WindowShowState::minimized);
    player(WindowShowState::maximized);  // back from iconic as it was
    moved();
    EXPECT_EQ(e.windows.mode.maximized, 1);
    shows_frame(0x00778899, 666, 500);
    // Maximized once more, it keeps the windowed sizes it saved.
    WindowEvent again = ev(WindowEventKind::sys_command, 0, sc_maximize);
    again.from = WindowShowState::maximized;
    feed(again);
    player(WindowShowState::normal);
    EXPECT_EQ(e.windows.mode.restore_pending, 1);
    sized(320, 240);
    EXPECT_EQ(e.windows.mode.maximized, 0);
    shows_frame(0x00AABBCC, 320, 240);
}

TEST_F(WindowMessages, MaximizeThenRestoreKeepsAndPutsBackTheSizes) {
    open_window(0, 320, 240);
    ASSERT_EQ(reallocate_scaled_frame(e), 0);
    feed(ev(WindowEventKind::sys_command, 0, sc_maximize));
    EXPECT_EQ(e.windows.mode.maximized, 1);
    ws.resize_client(0, 1000, 500);  // what the window manager makes of it
    feed(ev(WindowEventKind::size, 0, 0, 1000, 500));
    EXPECT_EQ(e.display.target_width, 1000);
    EXPECT_EQ(e.display.target_height, 500);
    EXPECT_EQ(e.display.output_width, 666);  // fitted to the height: 320 * 500 / 240
    EXPECT_EQ(e.display.output_height, 500);
    EXPECT_EQ(e.display.fit_kind, FitKind::target_height);
    feed(ev(WindowEventKind::sys_command, 0, sc_restore));
    EXPECT_EQ(e.windows.mode.restore_pending, 1);
    ws.resize_client(0, 320, 240);
    feed(ev(WindowEventKind::size, 0, 0, 320, 240));
    EXPECT_EQ(e.windows.mode.maximized, 0);
    EXPECT_EQ(e.display.output_width, 320);
    EXPECT_EQ(e.display.target_height, 240);
    EXPECT_EQ(e.display.scaled_frame.size(), size_t(320) * 4 * 241 + 4);
}

TEST_F(WindowMessages, RequestValuesAndSystemVariables) {
    open_window(0, 64, 48);
    std::array<uint8_t, 256> map{};
    WindowEvent menu = ev(WindowEventKind::menu_command, 0);
    menu.id = 0x12345;
    feed(menu);
    feed(ev(WindowEventKind::key_down, 0, 'Z'));
    feed(ev(WindowEventKind::mouse_down, 0, 2));
    feed(ev(WindowEventKind::sys_command, 0, sc_size_reset));
    int64_t v = 0;
    ASSERT_TRUE(read_window_sysvar(e, 80, 0, map, v));
    EXPECT_EQ(v, 30001);
    EXPECT_TRUE(read_window_sysvar(e, 93, 0, map, v));
    EXPECT_EQ(v, 'Z');
    EXPECT_TRUE(read_window_sysvar(e, 94, 0, map, v));
    EXPECT_EQ(v, 2);
    // A menu command id reaches the scripts whole, whatever its size.
    for (int64_t id : {int64_t(0x12345), int64_t(1) << 40, int64_t(-7)}) {
        e.windows.last_menu_command = 0;
        menu.id = id;
        feed(menu);
        EXPECT_EQ(e.windows.last_menu_command, id);
    }
    // Scripts reset the requests by writing them.
    EXPECT_TRUE(write_window_sysvar(e, 94, 0, 0, map));
    EXPECT_EQ(e.windows.last_mouse_button, 0);
    EXPECT_FALSE(write_window_sysvar(e, 81, 0, 5, map));  // cursor positions are read-only
    // Caption double-click: only with the setting, never while window 0 is maximized.
    feed(ev(WindowEventKind::caption_double_click, 0));
    EXPECT_EQ(e.windows.caption_dblclick_request, 0);
    e.core.settings.caption_double_click_maximises = 1;
    feed(ev(WindowEventKind::caption_double_click, 0));
    EXPECT_EQ(e.windows.caption_dblclick_request, 1);
}

// Alt, F10 and keys pressed with Alt held go to the menu bar: the keyboard state has them, the
// last key does not.
TEST_F(WindowMessages, SystemKeysAreNotTheLastKey) {
    open_window(0, 64, 48);
    struct Case {
        int32_t key;
        bool alt_held, last_key;
    } cases[] = {
        {'Z', false, true}, {vk_alt, false, false}, {vk_f10, false, false}, {'X', true, false}, {120, false, true},
    };
    for (const Case& c : cases) {
        e.windows.last_key = 0;
        WindowEvent down = ev(WindowEventKind::key_down, 0, c.key);
        down.system_key = is_system_key(c.key, c.alt_held);
        feed(down);
        EXPECT_EQ(e.windows.last_key, c.last_key ? c.key : 0) << c.key;
        EXPECT_EQ(e.windows.input.host_keys[size_t(c.key)], 0x80) << c.key;
        feed(ev(WindowEventKind::key_up, 0, c.key));
    }
}

// The screen saver's system command: refused only while the scripts block the screen saver, and
// never in screen-saver mode, where the program is the screen saver.
TEST_F(WindowMessages, ScreenSaverCommandFollowsTheScriptsBlock) {
    open_window(0, 64, 48);
    struct Case {
        uint8_t screensaver_mode, blocked;
        int32_t passed;
    } cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 1, 1}, {1, 0, 1}};
    for (const Case& c : cases) {
        e.windows.screensaver_mode = c.screensaver_mode;
        e.windows.screensaver_blocked = c.blocked;
        EXPECT_EQ(dispatch_window_message(e, rec(0), ev(WindowEventKind::sys_command, 0, sc_screensave)), c.passed)
            << int(c.screensaver_mode) << int(c.blocked);
    }
}

TEST_F(WindowMessages, DroppedFilesKeepTheFirst65536AndLeaveOutOverlongNames) {
    open_window(0, 64, 48);
    WindowEvent d = ev(WindowEventKind::drop, 0);
    d.files.assign(70000, "c:\\a.txt");
    d.files[1] = std::string(260, 'x');
    feed(d);
    EXPECT_EQ(e.windows.dropped_files.size(), 65536u);
    std::array<uint8_t, 256> map{};
    int64_t count = 0;
    read_window_sysvar(e, 15, 0, map, count);
    EXPECT_EQ(count, 65536);
    std::string name;
    EXPECT_TRUE(dropped_file_name(e, 0, name));
    EXPECT_EQ(name, "c:\\a.txt");
    EXPECT_FALSE(dropped_file_name(e, 65536, name));
    EXPECT_FALSE(dropped_file_name(e, -1, name));
    write_window_sysvar(e, 15, 0, 100000, map);  // cannot grow the list
    EXPECT_EQ(e.windows.dropped_files.size(), 65536u);
    write_window_sysvar(e, 15, 0, 0, map);
    EXPECT_TRUE(e.windows.dropped_files.empty());
}

TEST(WindowSizing, AspectRules) {
    // The side that is too long follows the other.
    struct Case {
        int32_t w, h, want_w, want_h;
    } cases[] = {{800, 480, 640, 480}, {640, 600, 640, 480}, {1000, 0, 1000, 750}, {3000, 2000, 1440, 1080}};
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        aspect_client_size(window_aspect(640, 480), 1920, 1080, w, h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    EXPECT_EQ(window_aspect(0, 480), 1.0);
    EXPECT_EQ(window_aspect(640, 0), 1.0);

    // Dragging the bottom-right corner of a 4:3 window wider: dw <= 0 so the height follows.
    EdgeRect r{0, 0, 900, 480};
    on_sizing(4.0 / 3.0, 0, 0, edge_bottom_right, r);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 675);
    EdgeRect t{100, 100, 740, 700};  // taller: dw > 0 widens to the left
    on_sizing(4.0 / 3.0, 0, 0, edge_bottom_left, t);
    EXPECT_EQ(t.left, 100 - 160);
    EXPECT_EQ(t.bottom, 700);
    EdgeRect s{0, 0, 650, 480};
    on_sizing(4.0 / 3.0, 10, 0, edge_right, s);
    EXPECT_EQ(s.bottom, 480);  // 640 client wide: already 4:3

    SizeLimits l = window_size_limits(640, 480, 1920, 1080);
    EXPECT_EQ(l.min_w, 160);
    EXPECT_EQ(l.min_h, 120);
    EXPECT_EQ(l.max_w, 1440);
    EXPECT_EQ(l.max_h, 1080);
    SizeLimits none = window_size_limits(640, 480, 0, 0);
    EXPECT_EQ(none.max_w, 0);
}

TEST_F(WindowMessages, ResizingKeepsWindowZerosAspectAndSnapsOthersBack) {
    e.core.project.resizable = 1;
    open_window(0, 640, 480);
    ws.resize_client(0, 800, 480);
    feed(ev(WindowEventKind::size, 0, 0, 800, 480));
    EXPECT_EQ(ws.window(0).client_width, 640);
    EXPECT_EQ(e.display.output_width, 640);
    ws.resize_client(0, 960, 900);
    feed(ev(WindowEventKind::size, 0, 0, 960, 900));
    EXPECT_EQ(ws.window(0).client_height, 720);
    EXPECT_EQ(e.display.output_width, 960);
    EXPECT_EQ(e.display.target_height, 720);
    EXPECT_EQ(ws.window(0).max_w, 1440);
    // The window manager is asked to keep the game's ratio during the drag itself, and to let
    // go of it while window 0 fills the screen.
    EXPECT_EQ(ws.window(0).aspect_w, 640);
    EXPECT_EQ(ws.window(0).aspect_h, 480);
    e.windows.mode.maximized = 1;
    feed(ev(WindowEventKind::size, 0, 0, 960, 720));
    EXPECT_EQ(ws.window(0).aspect_w, 0);
    e.windows.mode.maximized = 0;
    feed(ev(WindowEventKind::size, 0, 0, 960, 720));
    EXPECT_EQ(ws.window(0).aspect_w, 640);
    open_window(1, 100, 80);
    ws.resize_client(1, 300, 300);
    feed(ev(WindowEventKind::size, 1, 0, 300, 300));
    EXPECT_EQ(ws.window(1).client_width, 100);
    EXPECT_EQ(ws.window(1).client_height, 80);
    e.core.project.resizable = 0;
    ws.resize_client(0, 500, 500);
    feed(ev(WindowEventKind::size, 0, 0, 500, 500));
    EXPECT_EQ(ws.window(0).client_width, 960);  // back to the target size
}

TEST_F(WindowMessages, DragLayerStartsADragOnlyOffBlackPixels) {
    open_window(0, 64, 48);
    TestLayer parent(e, 64, 48), drag(e, 16, 16);
    drag.node.parent = &parent.node;
    parent.body.x = 2;
    drag.body.x = 3;  // absolute position 5, 0
    drag.set(1, 1, 0xFF000000);  // black
    drag.set(2, 1, 0x00000001);  // dark blue
    e.windows.drag_layer = {1, &drag.node};
    rec(0).cursor_x = 6;
    rec(0).cursor_y = 1;
    feed(ev(WindowEventKind::mouse_down, 0, 1, 40, 30));
    EXPECT_EQ(e.windows.drag_request, 0);
    rec(0).cursor_x = 7;
    feed(ev(WindowEventKind::mouse_down, 0, 1, 40, 30));
    EXPECT_EQ(e.windows.drag_request, 1);
    EXPECT_EQ(e.windows.drag_request_x, 40);
    update_input_state(e);
    EXPECT_EQ(ws.window(0).system_moves, 1);
    EXPECT_EQ(e.windows.drag_request, 0);
    // Deleting the layer clears it: a later click reads no freed node.
    clear_drag_layer_if(e, &parent.node);
    EXPECT_EQ(e.windows.drag_layer.node, &drag.node);
    clear_drag_layer_if(e, &drag.node);
    feed(ev(WindowEventKind::mouse_down, 0, 1, 40, 30));
    EXPECT_EQ(e.windows.drag_request, 0);
}

TEST_F(WindowMessages, ActivationPaintAndTray) {
    open_window(0, 8, 8);
    TestLayer root(e, 8, 8);
    root.set(0, 0, 0x00112233);
    rec(0).screen_layer = &root.node;
    feed(ev(WindowEventKind::activate, 0, 1));
    EXPECT_TRUE(window_active(e, rec(0)));
    EXPECT_EQ(ws.window(0).client[0], 0xFF112233u);  // repainted at once
    EXPECT_EQ(root.body.changed, 1);
    EXPECT_EQ(root.body.present_dirty, (InclusiveRect64{0, 0, 7, 7}));
    ws.set_cursor_screen(500, 400);
    e.display.frame_origin_x = 10;
    feed(ev(WindowEventKind::tray, 0, tray_right_up));
    EXPECT_EQ(e.windows.tray_popup_request, 1);
    EXPECT_EQ(e.windows.tray_popup_x, 490);
    EXPECT_EQ(root.body.whole_dirty, 1);
    EXPECT_EQ(ws.window(0).raised, 1);
    feed(ev(WindowEventKind::activate, 0, 0));
    EXPECT_FALSE(window_active(e, rec(0)));
}

}  // namespace
}  // namespace window_proc_test
}  // namespace vantox
