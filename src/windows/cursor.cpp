/*
 * Tracks whether the cursor over window 0 is shown through cursor_shown and a pending
 * cursor_show_request (1 show, 2 hide). Only apply_cursor_visibility passes a request to the
 * window system, so each change reaches it once. The cursor command sets mode, delay, reveal
 * triggers, position and shape. update_cursor_visibility runs each input tick: it starts the
 * auto-hide countdown on keyboard use, reveals the cursor on mouse activity and then applies the
 * request. BoxCursor shows the cursor for a dialog and puts the earlier state and timer back when
 * it is destroyed.
 */
#include "windows/cursor.h"

#include <string>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "script/args.h"
#include "tree/object_tree.h"
#include "windows/window_commands.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

WindowSystem* ws_of(Engine& e) { return e.platform.windows; }

// A positive counter means held; key 0 is set by the input tick when any polled keyboard key is
// down.
bool held(const Engine& e, int32_t key) { return e.windows.input.key_counter[size_t(key)] > 0; }

// Does nothing when the cursor is already hidden, so two hides in a row never ask the system for
// two steps.
void request_hide(WindowsState& w) {
    if (!w.cursor_shown) return;
    w.cursor_show_request = 2;
    w.cursor_shown = 0;
}

// Clearing window 0's cursor_hidden is what stops the auto-hide countdown in
// update_cursor_visibility.
void stop_timer(Engine& e) {
    if (WindowRecord* w0 = window_record(e, 0)) w0->cursor_hidden = 0;
}

// Ids 5 and 6: the mouse moves to a point of window 0's frame, the other coordinate kept.
void move_cursor(Engine& e, bool x_axis, int64_t value) {
    WindowSystem* ws = ws_of(e);
    WindowRecord* w0 = window_record(e, 0);
    if (!ws || !w0) return;
    int32_t x = 0, y = 0;
    // The current position is read first so the axis not given keeps its value. The script
    // coordinate is stored in window 0's record, and the frame origin is added for the system
    // call.
    ws->cursor_position(0, x, y);
    const DisplayState& d = e.display;
    if (x_axis) {
        w0->cursor_x = int32_t(value);
        x = int32_t(value) + d.frame_origin_x;
    } else {
        w0->cursor_y = int32_t(value);
        y = int32_t(value) + d.frame_origin_y;
    }
    ws->set_cursor_position(0, x, y);
}

}  // namespace

// Returns early when the cursor is already shown; otherwise the timer stops and a show request
// waits for apply_cursor_visibility.
void force_cursor_visible(Engine& e) {
    WindowsState& w = e.windows;
    if (w.cursor_shown) return;
    stop_timer(e);
    w.cursor_show_request = 1;
    w.cursor_shown = 1;
}

BoxCursor::BoxCursor(Engine& e) : e_(e) {
    // A request still pending is the game's own: carried out first, so the counter matches
    // cursor_shown and the steps below undo each other exactly.
    apply_cursor_visibility(e);
    // The shown flag, the timer flag and its start time are saved before forcing, so the
    // destructor can put all three back.
    was_shown_ = e.windows.cursor_shown;
    if (const WindowRecord* w0 = window_record(e, 0)) {
        timer_running_ = w0->cursor_hidden;
        reveal_time_ = w0->reveal_time;
    }
    force_cursor_visible(e);
    // Applied at once so the cursor is visible before the dialog opens, not at the next tick.
    apply_cursor_visibility(e);
}

BoxCursor::~BoxCursor() {
    // A cursor that was shown before the box stays shown, and its timer is left as the box found
    // it.
    if (was_shown_) return;
    request_hide(e_.windows);
    apply_cursor_visibility(e_);
    if (WindowRecord* w0 = window_record(e_, 0)) {
        w0->cursor_hidden = timer_running_;
        w0->reveal_time = reveal_time_;
    }
}

void apply_cursor_visibility(Engine& e) {
    WindowsState& w = e.windows;
    // Only 1 and 2 reach the window system; any other value is dropped, and the request is cleared
    // even when there is no window system.
    if (w.cursor_show_request == 1 || w.cursor_show_request == 2)
        if (WindowSystem* ws = ws_of(e)) ws->show_cursor(w.cursor_show_request == 1);
    w.cursor_show_request = 0;
}

bool create_cursor_from_layer(Engine& e, int32_t window, const ObjectNode* node, int32_t hot_x, int32_t hot_y) {
    const LayerState* l = layer_body(node);
    if (!l) return false;
    WindowSystem* ws = ws_of(e);
    // Both sides must be from 1 to max_cursor_side: a 256 by 256 layer passes, and one 257 wide is
    // refused.
    if (!l->pixels || l->width <= 0 || l->height <= 0 || l->width > max_cursor_side || l->height > max_cursor_side) {
        show_message_box(e, "", utf8_to_sjis("CURSOR CreateDIBSection エラー"));
        return false;
    }
    // Rows are packed at four bytes per pixel, so a layer 32 pixels wide has a stride of 128.
    PixelView image{l->pixels, l->width, l->height, int64_t(l->width) * 4};
    if (!ws || !ws->set_image_cursor(window, image, hot_x, hot_y)) {
        show_message_box(e, "", utf8_to_sjis("CURSOR CreateIconIndirect エラー"));
        return false;
    }
    return true;
}

// Each argument is optional and applied in a fixed order: mode, delay, reveal triggers, x, y,
// shape and then layer. A layer given with a shape therefore replaces the system shape.
int cmd_mouse_cursor(Engine& e) {
    using Id = ArgsOf<cmd_mouse_cursor>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    WindowsState& w = e.windows;
    WindowRecord* w0 = window_record(e, 0);
    if (arg_present(e, Id("mode"))) {
        switch (arg_int(e, Id("mode"))) {
        case 0:
            request_hide(w);
            stop_timer(e);
            w.cursor_auto_hide = 0;
            break;
        case 1:
            // Mode 1 shows the cursor only when no hide countdown is running, so switching to
            // auto-hide while the timer has hidden the cursor keeps it hidden.
            if (w0 && !w0->cursor_hidden && !w.cursor_shown) force_cursor_visible(e);
            w.cursor_auto_hide = 1;
            break;
        case 2:
            force_cursor_visible(e);
            stop_timer(e);
            w.cursor_auto_hide = 0;
            break;
        default: break;
        }
    }
    // The value passes through uint64_t to uint32_t, so only its low 32 bits are kept: -1 gives
    // 4294967295.
    if (arg_present(e, Id("delay"))) w.cursor_hide_delay = uint32_t(uint64_t(arg_int(e, Id("delay"))));
    if (w0) {
        if (arg_present(e, Id("show_on_move"))) w0->reveal_on_move = uint8_t(arg_int(e, Id("show_on_move")));
        if (arg_present(e, Id("show_on_button"))) w0->reveal_on_button = uint8_t(arg_int(e, Id("show_on_button")));
        if (arg_present(e, Id("show_on_wheel"))) w0->reveal_on_wheel = uint8_t(arg_int(e, Id("show_on_wheel")));
    }
    if (arg_present(e, Id("x"))) move_cursor(e, true, arg_int(e, Id("x")));
    if (arg_present(e, Id("y"))) move_cursor(e, false, arg_int(e, Id("y")));
    if (arg_present(e, Id("shape"))) {
        int64_t v = arg_int(e, Id("shape"));
        // Values outside 1 to 13 fall back to the arrow, and either way the layer-cursor flag is
        // cleared.
        int32_t shape = v >= 1 && v <= 13 ? int32_t(v) : cursor_arrow;
        if (WindowSystem* ws = ws_of(e)) ws->set_system_cursor(0, shape);
        w.custom_cursor = 0;
    }
    if (arg_present(e, Id("layer"))) {
        std::string path;
        int kind = resolve_object_path(e, path, arg_text(e, Id("layer")), e.script.layer_folder, false);
        if (kind < 0) return -1;
        // A missing folder on the way is reported by the lookup; a missing layer changes nothing.
        ObjectNode* node = find_layer_node(e, e.script.layer_root.get(), path, kind == 1 ? kFindGroup : kFindLeaf);
        // Hot spot coordinates keep only their low 16 bits, so 65537 becomes 1 and -1 becomes
        // 65535.
        int32_t hx = arg_present(e, Id("hot_x")) ? int32_t(uint16_t(uint64_t(arg_int(e, Id("hot_x"))))) : 0;
        int32_t hy = arg_present(e, Id("hot_y")) ? int32_t(uint16_t(uint64_t(arg_int(e, Id("hot_y"))))) : 0;
        // The cursor in use is replaced only by one that was made.
        if (node && create_cursor_from_layer(e, 0, node, hx, hy)) w.custom_cursor = 1;
    }
    return 0;
}

void update_cursor_visibility(Engine& e) {
    WindowsState& w = e.windows;
    WindowRecord* w0 = window_record(e, 0);
    if (w0) {
        // Keyboard use (key 0 held) starts the countdown from the platform clock, or from 0 when
        // there is no clock.
        if (w.cursor_auto_hide && !w0->cursor_hidden && held(e, 0)) {
            w0->cursor_hidden = 1;
            w0->reveal_time = e.platform.clock ? e.platform.clock->now_ms() : 0;
        }
        if (w0->cursor_hidden) {
            // The sum is taken modulo 2^32 before it is compared with the frame time; with
            // reveal_time 1000 and delay 3000, the cursor hides once the frame time passes 4000.
            if (uint32_t(w0->reveal_time + w.cursor_hide_delay) < e.core.frame_clock.frame_time) request_hide(w);
            // Reveal triggers are tested only while the countdown runs. The cursor leaving the
            // game area, or a shown menu host, reveals it whatever the reveal flags say.
            bool reveal = w0->cursor_outside || w.menus.menu_host_shown || (held(e, 7) && w0->reveal_on_move) ||
                          ((held(e, 1) || held(e, 2) || held(e, 4)) && w0->reveal_on_button) ||
                          ((held(e, 5) || held(e, 6)) && w0->reveal_on_wheel);
            if (w.cursor_auto_hide && reveal) {
                w0->cursor_hidden = 0;
                force_cursor_visible(e);
            }
        }
    }
    // Runs every tick, even with no window 0 record, so requests made by commands are never left
    // pending.
    apply_cursor_visibility(e);
}

void show_cursor_at_shutdown(Engine& e) {
    if (WindowSystem* ws = ws_of(e)) ws->show_cursor(true);
}

}  // namespace vantox
