#include <gtest/gtest.h>

#include <vector>

#include "support/test_game.h"
#include "windows/input.h"
#include "windows/window_proc.h"

namespace vantox {
namespace input_test {
namespace {

using test::WindowFixture;

class Input : public WindowFixture {
protected:
    Input() {
        install_key_transitions(e.windows.input);
        open_window(0, 640, 480);
        set_window_active(e, rec(0), true);
        ws.set_cursor_screen(ws.window(0).outer.x + 100, ws.window(0).outer.y + 100);
    }
    void send(WindowEventKind kind, int32_t code) {
        WindowEvent v;
        v.kind = kind;
        v.window = 0;
        v.code = code;
        ws.post_event(v);
    }
    // One main-loop turn: events, device poll, frame tick.
    void turn() {
        pump_window_events(e);
        poll_input_devices(e);
        update_input_state(e);
    }
    int64_t counter(int32_t k) const { return e.windows.input.key_counter[size_t(k)]; }
    int64_t presses(int32_t k) const { return e.windows.input.key_presses[size_t(k)]; }
};

TEST_F(Input, KeyHeldThreeTicksThenReleased) {
    std::vector<int64_t> seen, any;
    send(WindowEventKind::key_down, 'A');
    for (int i = 0; i < 6; ++i) {
        if (i == 3) send(WindowEventKind::key_up, 'A');
        turn();
        seen.push_back(counter('A'));
        any.push_back(counter(0));
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, -1, -2, -3}));
    EXPECT_EQ(any, (std::vector<int64_t>{1, 2, 3, -1, -2, -3}));
    EXPECT_EQ(presses('A'), 1);
    EXPECT_EQ(counter('B'), -6);  // polled, never pressed
    EXPECT_EQ(counter(3), -6);    // mouse keys 1 to 7 all advance
    EXPECT_EQ(counter(300), 0);   // never polled
}

TEST_F(Input, ShiftSetsTheGenericAndTheLeftEntry) {
    send(WindowEventKind::key_down, 16);
    turn();
    EXPECT_EQ(counter(16), 1);
    EXPECT_EQ(counter(160), 1);
    EXPECT_EQ(counter(161), -1);
}

// The side of a modifier travels in its own field; a key event's position fields mean nothing.
TEST_F(Input, ModifierSidesComeFromTheEventsSideField) {
    struct Case {
        int32_t code, side, x;
        int32_t left, right;  // the left and right entries' counters after one turn
    };
    const Case cases[] = {
        {16, 161, 0, 160, 161}, {17, 163, 0, 162, 163}, {18, 0, 0, 164, 165}, {16, 0, 161, 160, 161},
    };
    for (const Case& c : cases) {
        WindowEvent v;
        v.kind = WindowEventKind::key_down;
        v.code = c.code;
        v.key_side = c.side;
        v.x = c.x;
        ws.post_event(v);
        turn();
        bool right = c.side == c.right;
        EXPECT_EQ(counter(c.code), 1) << c.code << " " << c.side;
        EXPECT_EQ(counter(c.right) > 0, right) << c.code << " " << c.side;
        EXPECT_EQ(counter(c.left) > 0, !right) << c.code << " " << c.side;
        v.kind = WindowEventKind::key_up;
        ws.post_event(v);
        turn();
    }
}

// A press and its release that both come between two ticks still read as one frame down.
TEST_F(Input, PressesShorterThanAFrameReadDownForOneTick) {
    struct Case {
        const char* name;
        WindowEventKind down, up;
        int32_t code;
    };
    const Case cases[] = {
        {"key tap", WindowEventKind::key_down, WindowEventKind::key_up, 'A'},
        {"click", WindowEventKind::mouse_down, WindowEventKind::mouse_up, 1},
        {"right click", WindowEventKind::mouse_down, WindowEventKind::mouse_up, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turn();
        int64_t before = presses(c.code);
        send(c.down, c.code);
        send(c.up, c.code);
        turn();
        EXPECT_EQ(counter(c.code), 1);
        EXPECT_EQ(presses(c.code), before + 1);
        turn();
        EXPECT_EQ(counter(c.code), -1);
        turn();
        EXPECT_EQ(counter(c.code), -2);
    }
    // The any-key index sees the tap too, and a modifier's side entry with it.
    send(WindowEventKind::key_down, 16);
    send(WindowEventKind::key_up, 16);
    turn();
    EXPECT_EQ(counter(0), 1);
    EXPECT_EQ(counter(160), 1);
    turn();
    EXPECT_EQ(counter(160), -1);
}

// A tap the tick may not count is dropped, not kept for a later tick.
TEST_F(Input, DiscardedTapsAreNotCountedLater) {
    // Outside the game area.
    ws.set_cursor_screen(ws.window(0).outer.x + 700, ws.window(0).outer.y + 10);
    send(WindowEventKind::mouse_down, 1);
    send(WindowEventKind::mouse_up, 1);
    turn();
    ws.set_cursor_screen(ws.window(0).outer.x + 10, ws.window(0).outer.y + 10);
    turn();
    EXPECT_EQ(presses(1), 0);
    // With the keyboard off.
    apply_input_settings(e, {true, false, false, 0, 0, 0});
    send(WindowEventKind::key_down, 'B');
    send(WindowEventKind::key_up, 'B');
    turn();
    apply_input_settings(e, {true, false, false, 1, 0, 0});
    turn();
    EXPECT_EQ(presses('B'), 0);
    // While no window of ours is active.
    set_window_active(e, rec(0), false);
    send(WindowEventKind::key_down, 'C');
    send(WindowEventKind::key_up, 'C');
    turn();
    set_window_active(e, rec(0), true);
    turn();
    EXPECT_EQ(presses('C'), 0);
}

TEST_F(Input, DeactivationReleasesHeldKeys) {
    send(WindowEventKind::key_down, 'A');
    turn();
    turn();
    set_window_active(e, rec(0), false);
    turn();
    EXPECT_EQ(counter('A'), -1);
    set_window_active(e, rec(0), true);
    turn();  // the release was lost while inactive: the key stays up
    EXPECT_EQ(counter('A'), -2);
}

TEST_F(Input, OneWheelNotchIsKeyFiveForOneTick) {
    send(WindowEventKind::wheel, 120);
    turn();
    EXPECT_EQ(counter(5), 1);
    turn();
    EXPECT_EQ(counter(5), -1);
    send(WindowEventKind::wheel, -240);
    turn();
    EXPECT_EQ(counter(6), 1);
    EXPECT_EQ(presses(6), 1);
    send(WindowEventKind::mouse_move, 0);
    turn();
    EXPECT_EQ(counter(7), 1);
}

TEST_F(Input, KeyboardPollingOffFreezesTheKeyboard) {
    send(WindowEventKind::key_down, 'A');
    turn();
    apply_input_settings(e, {true, false, false, 0, 0, 0});
    turn();
    turn();
    EXPECT_EQ(counter('A'), 1);
    EXPECT_EQ(counter(0), 1);
    EXPECT_EQ(counter(1), -3);  // the mouse still runs
}

TEST_F(Input, ButtonsOutsideTheGameAreaAreNotCountedButHeldOnesStay) {
    ws.set_cursor_screen(ws.window(0).outer.x + 700, ws.window(0).outer.y + 10);  // right of the frame
    send(WindowEventKind::mouse_down, 1);
    turn();
    EXPECT_EQ(rec(0).cursor_outside, 1);
    EXPECT_EQ(counter(1), -1);
    EXPECT_EQ(presses(1), 0);
    send(WindowEventKind::mouse_up, 1);
    ws.set_cursor_screen(ws.window(0).outer.x + 10, ws.window(0).outer.y + 10);
    send(WindowEventKind::mouse_down, 1);
    turn();
    EXPECT_EQ(counter(1), 1);
    ws.set_cursor_screen(ws.window(0).outer.x + 700, ws.window(0).outer.y + 10);
    turn();
    turn();
    EXPECT_EQ(counter(1), 3);
}

TEST_F(Input, MouseInputOffFreezesKeysOneToSevenAndAsksToHideTheCursor) {
    turn();
    apply_input_settings(e, {false, false, true, 0, 0, 0});
    EXPECT_EQ(e.windows.cursor_show_request, 2);
    EXPECT_EQ(e.windows.cursor_shown, 0);
    send(WindowEventKind::mouse_down, 1);
    turn();
    EXPECT_EQ(counter(1), -1);
    apply_input_settings(e, {false, false, true, 0, 0, 1});
    EXPECT_EQ(e.windows.cursor_show_request, 1);
    turn();
    EXPECT_EQ(counter(1), 1);
}

TEST_F(Input, CursorMapsToGameCoordinatesThroughScalingAndBars) {
    // Window 0 maximized to 1000x600 with a 800x600 frame centred: bars of 100 on each side.
    e.windows.mode.maximized = 1;
    e.display.frame_origin_x = 100;
    e.display.frame_origin_y = 0;
    e.display.output_width = 800;
    e.display.output_height = 600;
    open_window(1, 200, 100);
    struct Case {
        int32_t x, y, want_x, want_y;
        uint8_t outside;
    } cases[] = {{100, 0, 0, 0, 0}, {500, 300, 320, 240, 0}, {899, 599, 639, 479, 0}, {900, 10, 640, 8, 1}, {50, 10, -40, 8, 1}};
    for (const Case& c : cases) {
        ws.set_cursor_screen(ws.window(0).outer.x + c.x, ws.window(0).outer.y + c.y);
        poll_input_devices(e);
        EXPECT_EQ(rec(0).cursor_x, c.want_x) << c.x;
        EXPECT_EQ(rec(0).cursor_y, c.want_y) << c.y;
        EXPECT_EQ(rec(0).cursor_outside, c.outside) << c.x;
    }
    // A sub-window is scaled by window 0's output size too, as the frame mapping is window 0's.
    ws.set_cursor_screen(ws.window(1).outer.x + 180, ws.window(1).outer.y + 60);
    poll_input_devices(e);
    EXPECT_EQ(rec(1).cursor_x, (180 - 100) * 200 / 800);
    EXPECT_EQ(rec(1).cursor_y, 60 * 100 / 600);
}

// Outside the windows a reading of the mouse is a question to the display server: a poll asks
// once for all four windows, and not at all while none of them is active.
TEST_F(Input, APollReadsTheMouseOnceForAllWindowsAndNotWhileInactive) {
    open_window(1, 200, 100);
    open_window(2, 200, 100);
    ws.set_cursor_screen(ws.window(1).outer.x + 7, ws.window(1).outer.y + 9);
    ws.cursor_reads = 0;
    poll_input_devices(e);
    EXPECT_EQ(ws.cursor_reads, 1);
    EXPECT_EQ(rec(1).cursor_x, 7 * 200 / 640);
    EXPECT_EQ(rec(2).cursor_x, (ws.window(1).outer.x + 7 - ws.window(2).outer.x) * 200 / 640);
    set_window_active(e, rec(0), false);
    poll_input_devices(e);
    EXPECT_EQ(ws.cursor_reads, 1);
}

TEST_F(Input, JoysticksAsDirectionsAndButtons) {
    input.joysticks.resize(2);
    input.joysticks[1].axis_x = -32768;
    input.joysticks[1].axis_y = 20000;
    input.joysticks[1].buttons = 1u << 31 | 1u << 2;
    turn();
    EXPECT_EQ(counter(joystick_direction_key(1, 0)), 1);
    EXPECT_EQ(counter(joystick_direction_key(1, 1)), -1);
    EXPECT_EQ(counter(joystick_direction_key(1, 3)), 1);
    EXPECT_EQ(counter(joystick_button_key(1, 2)), 1);
    EXPECT_EQ(counter(joystick_button_key(1, 31)), 1);
    EXPECT_EQ(counter(joystick_button_key(0, 2)), -1);
    std::array<uint8_t, 256> map{};
    int64_t v = 0;
    read_window_sysvar(e, 228, 32 + 31, map, v);  // button 31 of joystick 1
    EXPECT_EQ(v, 1);
    read_window_sysvar(e, 224, 1, map, v);  // joystick 1, direction 0
    EXPECT_EQ(v, 1);
    read_window_sysvar(e, 358, 1, map, v);
    EXPECT_EQ(v, 1);
    read_window_sysvar(e, 495, 33, map, v);
    EXPECT_EQ(v, 260 + 36 + 1);
    // Elements that put the index outside the table read 0 and write nothing.
    read_window_sysvar(e, 224, 1000, map, v);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(write_window_sysvar(e, 224, -1000, 5, map));
    EXPECT_TRUE(write_window_sysvar(e, 92, 5000, 5, map));
}

TEST_F(Input, KeySystemVariablesReadAndWriteThroughTheMap) {
    std::array<uint8_t, 256> map{};
    map[0] = 'A';
    map[128] = 'C';
    send(WindowEventKind::key_down, 'C');
    turn();
    int64_t v = 0;
    read_window_sysvar(e, 223, 0, map, v);
    EXPECT_EQ(v, 1);
    read_window_sysvar(e, 357, 0, map, v);  // press count of map[128]
    EXPECT_EQ(v, 1);
    read_window_sysvar(e, 363, 0, map, v);
    EXPECT_EQ(v, 'A');
    // A counter only takes a value whose sign matches the key's real state.
    write_window_sysvar(e, 95, 0, 5, map);
    EXPECT_EQ(counter('A'), 0);
    write_window_sysvar(e, 95, 0, -5, map);
    EXPECT_EQ(counter('A'), -5);
    write_window_sysvar(e, 223, 0, -5, map);
    EXPECT_EQ(counter('C'), 0);
    write_window_sysvar(e, 223, 0, 9, map);
    EXPECT_EQ(counter('C'), 9);
    write_window_sysvar(e, 229, 0, 42, map);  // press counts are stored directly
    EXPECT_EQ(presses('A'), 42);
    read_window_sysvar(e, 92, 0, map, v);
    EXPECT_EQ(v, 0);
    read_window_sysvar(e, 92, 'C', map, v);
    EXPECT_EQ(v, 9);
    EXPECT_FALSE(read_window_sysvar(e, 1, 0, map, v));
}

TEST_F(Input, IconicWindowsLoseActivation) {
    ws.window(0).show_state = WindowShowState::minimized;
    update_input_state(e);
    EXPECT_FALSE(window_active(e, rec(0)));
}

}  // namespace
}  // namespace input_test
}  // namespace vantox
