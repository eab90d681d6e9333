/*
 * Turns host keyboard, joystick and mouse readings into per-key counters that scripts read through
 * system variables. poll_input_devices fills key_state from the host and joysticks and maps the
 * mouse into each window's frame coordinates. update_input_state then advances each key through a
 * table indexed by its phase plus its pressed bit, so a counter grows while the key is held and
 * goes negative after release. The settings command switches mouse and keyboard polling, and the
 * sysvar reader and writer map script variables onto counters, press counts and key indices.
 */
#include "windows/input.h"

#include "base/int_math.h"
#include "core/engine.h"
#include "platform/input_devices.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "script/args.h"
#include "script/system_variables.h"
#include "windows/cursor.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

// Builds the list of key codes the tick advances; the ranges add up to 117 entries, which fill the
// array exactly.
constexpr std::array<uint8_t, 117> make_polled_keys() {
    std::array<uint8_t, 117> k{};
    size_t n = 0;
    auto range = [&](int first, int last) {
        for (int v = first; v <= last; ++v) k[n++] = uint8_t(v);
    };
    range(8, 9);
    range(13, 13);
    range(16, 19);
    range(27, 27);
    range(32, 40);
    range(44, 57);
    range(65, 90);
    range(96, 135);
    range(144, 145);
    range(160, 165);
    range(186, 192);
    range(219, 222);
    range(226, 226);
    return k;
}

// Half the stick's travel counts as a direction.
constexpr int32_t stick_threshold = 0x4000;

void advance(InputState& s, int32_t key) {
    size_t k = size_t(key);
    // The handler index is the phase (0 or 2) plus the pressed bit: 0 decrement, 1 press, 2
    // release, 3 increment.
    s.key_transition_table[size_t(s.key_phase[k] + (s.key_state[k] >> 7))](s, key);
    // The tick has seen the press: from now on the key follows the host again.
    if (k < s.latched_keys.size() && (s.key_state[k] & 0x80)) s.latched_keys[k] = 0;
}

bool valid_key(int64_t key) { return key >= 0 && key < key_count; }

// Key index of a joystick system variable; -1 when the element puts it outside the table.
int64_t joystick_key(int64_t element, int64_t offset) {
    // Elements beyond ±2^32 are refused before the multiply; others give 256 + 36 × element +
    // offset, so element 1 with offset 2 is key 294. Anything outside the key table reads as -1.
    if (element < -(int64_t(1) << 32) || element > (int64_t(1) << 32)) return -1;
    int64_t k = 256 + 36 * element + offset;
    return valid_key(k) ? k : -1;
}
int64_t joystick_button(int64_t element) {
    if (element < -(int64_t(1) << 32) || element > (int64_t(1) << 32)) return -1;
    // Buttons come 32 to a block starting at 260, so element 33 is 260 + 36 + 1 = 297.
    int64_t k = 260 + 36 * (element / 32) + element % 32;
    return valid_key(k) ? k : -1;
}

WindowRecord* record(Engine& e, int32_t n) { return e.windows.window_records[size_t(n)].get(); }

}  // namespace

const std::array<uint8_t, 117> polled_keys = make_polled_keys();

void decrement_key_counter(InputState& s, int32_t key) { --s.key_counter[size_t(key)]; }
// A new press starts the counter at 1, moves to the held phase and adds one to the press count.
void press_key(InputState& s, int32_t key) {
    s.key_counter[size_t(key)] = 1;
    s.key_phase[size_t(key)] = 2;
    ++s.key_presses[size_t(key)];
}
// A release sets the counter to -1 and the up phase, from which decrement counts the ticks since
// release.
void release_key(InputState& s, int32_t key) {
    s.key_counter[size_t(key)] = -1;
    s.key_phase[size_t(key)] = 0;
}
void increment_key_counter(InputState& s, int32_t key) { ++s.key_counter[size_t(key)]; }

int64_t key_counter_of(const Engine& e, int32_t key) {
    return valid_key(key) ? e.windows.input.key_counter[size_t(key)] : 0;
}

// The order matters: advance indexes this table by phase plus pressed bit.
void install_key_transitions(InputState& s) {
    s.key_transition_table = {decrement_key_counter, press_key, release_key, increment_key_counter};
}

void poll_input_devices(Engine& e) {
    InputState& s = e.windows.input;
    s.active_window = -1;
    // The active window is the first of windows 0 to 3 that is reported active.
    for (int32_t n = 0; n < 4; ++n) {
        WindowRecord* r = record(e, n);
        if (r && window_active(e, *r)) {
            s.active_window = n;
            break;
        }
    }
    if (s.active_window < 0) {
        // Nothing of ours has the keyboard: every key reads as up, and releases missed while
        // another program had the focus cannot leave a key stuck.
        s.key_state.fill(0);
        s.host_keys.fill(0);
        s.latched_keys.fill(0);
        return;
    }
    // key_state is the host reading ORed with latched_keys, which advance clears once the tick has
    // seen the key down.
    for (size_t k = 0; k < s.host_keys.size(); ++k) s.key_state[k] = s.host_keys[k] | s.latched_keys[k];

    if (InputDevices* in = e.platform.input) {
        in->poll();
        // At most max_joysticks are read, and a joystick whose state cannot be read is skipped.
        s.joystick_count = std::min(in->joystick_count(), max_joysticks);
        for (int32_t j = 0; j < s.joystick_count; ++j) {
            JoystickState js;
            if (!in->joystick_state(j, js)) continue;
            // A stick direction is down once the axis passes half its travel: axis_x -20000 is
            // past -16384, so direction 0 is down and direction 1 is up.
            auto set = [&](int32_t key, bool down) { s.key_state[size_t(key)] = down ? 0x80 : 0; };
            set(joystick_direction_key(j, 0), js.axis_x <= -stick_threshold);
            set(joystick_direction_key(j, 1), js.axis_x >= stick_threshold);
            set(joystick_direction_key(j, 2), js.axis_y <= -stick_threshold);
            set(joystick_direction_key(j, 3), js.axis_y >= stick_threshold);
            for (int32_t b = 0; b < max_joystick_buttons; ++b) set(joystick_button_key(j, b), (js.buttons >> b) & 1);
        }
    }

    WindowSystem* ws = e.platform.windows;
    const DisplayState& d = e.display;
    // One reading of the mouse for all four windows: outside them it is a question to the
    // display server.
    int32_t screen_x = 0, screen_y = 0;
    if (ws) ws->cursor_position(-1, screen_x, screen_y);
    for (int32_t n = 0; n < 4; ++n) {
        WindowRecord* r = record(e, n);
        if (!r) continue;
        int32_t x = screen_x, y = screen_y;
        if (ws) ws->screen_to_client(n, x, y);
        // The point is made relative to the frame origin and then scaled from output size to the
        // window's base size; with output 1280 and base 640, client x 300 and origin 20 give 140.
        int64_t cx = int64_t(x) - d.frame_origin_x, cy = int64_t(y) - d.frame_origin_y;
        // Every window scales by window 0's output size, as the frame it maps to is window 0's.
        if (d.output_width > 0 && d.output_height > 0) {
            cx = cx * r->base_width / d.output_width;
            cy = cy * r->base_height / d.output_height;
        }
        r->cursor_x = int32_t(cx);
        r->cursor_y = int32_t(cy);
        // cursor_outside is set whenever the scaled point lies off the base frame; the cursor
        // reveal and the mouse clearing both use it.
        r->cursor_outside = cx < 0 || cy < 0 || cx >= r->base_width || cy >= r->base_height;
    }
}

void update_input_state(Engine& e) {
    InputState& s = e.windows.input;
    // The transition table is installed on first use, which is detected by its first slot being
    // empty.
    if (!s.key_transition_table[0]) install_key_transitions(s);
    const WindowMode& m = e.windows.mode;
    if (s.mouse_input) {
        WindowRecord* active = s.active_window >= 0 && s.active_window < 4 ? record(e, s.active_window) : nullptr;
        // Outside the game area in a plain window, mouse keys that are not held are cleared; in
        // full-screen or maximized the mouse counts everywhere.
        if (active && active->cursor_outside && !m.fullscreen && !m.maximized) {
            // Outside the game area only what is already held stays held.
            for (int32_t k : {1, 2, 4, 5, 6, 7})
                if (s.key_counter[size_t(k)] <= 0) s.key_state[size_t(k)] = s.latched_keys[size_t(k)] = 0;
        } else if (active) {
            // Wheel and movement become key presses for this tick: a positive delta is key 5, a
            // negative one key 6, and movement key 7.
            if (s.wheel_delta > 0) s.key_state[5] = 0x80;
            if (s.wheel_delta < 0) s.key_state[6] = 0x80;
            s.key_state[7] = s.move_flag;
        }
        for (int32_t k = 1; k <= 7; ++k) advance(s, k);
    } else {
        // A click while the mouse is off is not kept for later.
        for (int32_t k = 1; k <= 7; ++k) s.latched_keys[size_t(k)] = 0;
    }
    // Movement and wheel are cleared each tick after use, so each event counts once.
    s.move_flag = 0;
    s.wheel_delta = 0;
    if (s.keyboard_polling) {
        uint8_t any = 0;
        for (uint8_t k : polled_keys) {
            advance(s, k);
            any |= s.key_state[k];
        }
        // Key 0 is down when any polled key is down, and it is advanced after them so it sees this
        // tick's state.
        s.key_state[0] = any & 0x80;
        advance(s, 0);
        for (int32_t j = 0; j < s.joystick_count; ++j) {
            for (int32_t dir = 0; dir < 4; ++dir) advance(s, joystick_direction_key(j, dir));
            for (int32_t b = 0; b < max_joystick_buttons; ++b) advance(s, joystick_button_key(j, b));
        }
    } else {
        // With polling off, latched presses are dropped so they do not appear when polling
        // resumes.
        for (uint8_t k : polled_keys) s.latched_keys[k] = 0;
    }
    // Cursor visibility comes after the keys so the auto-hide sees this tick's key 0 and mouse
    // keys.
    update_cursor_visibility(e);
    WindowSystem* ws = e.platform.windows;
    for (int32_t n = 0; n < 4; ++n) {
        WindowRecord* r = record(e, n);
        // A minimized window loses its active flag here, so the next poll looks for another active
        // window.
        if (r && r->window_handle && window_active(e, *r) && ws && ws->is_minimized(n)) set_window_active(e, *r, false);
    }
    WindowsState& w = e.windows;
    if (w.drag_request) {
        // drag_request holds the window number plus 1, so 0 means none; it is cleared after one
        // use.
        if (ws) ws->start_system_move(w.drag_request - 1);
        w.drag_request = 0;
    }
}

int32_t apply_input_settings(Engine& e, const InputSettingsArgs& a) {
    InputState& s = e.windows.input;
    WindowsState& w = e.windows;
    if (a.has_keyboard) s.keyboard_polling = uint8_t(a.keyboard);
    if (a.has_reserved) s.input_reserved = uint8_t(a.reserved);
    if (a.has_mouse) {
        // Turning the mouse off hides the cursor and turning it on shows it, by setting the
        // request directly; giving the same value again changes nothing.
        if (s.mouse_input == 1 && a.mouse == 0) {
            w.cursor_show_request = 2;
            w.cursor_shown = 0;
        } else if (s.mouse_input == 0 && a.mouse == 1) {
            w.cursor_show_request = 1;
            w.cursor_shown = 1;
        }
        s.mouse_input = uint8_t(a.mouse);
    }
    return 0;
}

int cmd_input_settings(Engine& e) {
    using Id = ArgsOf<cmd_input_settings>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    InputSettingsArgs a;
    a.has_keyboard = arg_present(e, Id("keyboard"));
    a.has_reserved = arg_present(e, Id("reserved"));
    a.has_mouse = arg_present(e, Id("mouse"));
    a.keyboard = arg_int(e, Id("keyboard"));
    a.reserved = arg_int(e, Id("reserved"));
    a.mouse = arg_int(e, Id("mouse"));
    return apply_input_settings(e, a);
}

void set_input_state_value(Engine& e, int64_t key, int64_t value) {
    InputState& s = e.windows.input;
    if (!valid_key(key)) return;
    size_t k = size_t(key);
    // In the up phase only negative values are kept, and in the held phase only positive ones, so
    // a counter cannot get the wrong sign for its phase: writing 5 to a released key gives 0.
    if (s.key_phase[k] == 0) {
        s.key_counter[k] = value < 0 ? value : 0;
    } else {
        s.key_counter[k] = value > 0 ? value : 0;
    }
}

bool read_window_sysvar(Engine& e, int32_t n, int64_t el, const std::array<uint8_t, 256>& map, int64_t& v) {
    const WindowsState& w = e.windows;
    const InputState& s = w.input;
    // mouse_x and mouse_x_window0 both read window 0, then windows 1 to 3 (y alike).
    auto cursor = [&](int32_t i, bool y) -> int64_t {
        const WindowRecord* r = w.window_records[size_t(i)].get();
        return r ? (y ? r->cursor_y : r->cursor_x) : 0;
    };
    auto counter = [&](int64_t k) -> int64_t { return valid_key(k) ? s.key_counter[size_t(k)] : 0; };
    auto presses = [&](int64_t k) -> int64_t { return valid_key(k) ? s.key_presses[size_t(k)] : 0; };
    v = 0;
    // v starts at 0, and a variable not handled here returns false so the caller can try other
    // tables.
    if (n == sysvar("dropped_count")) v = int64_t(w.dropped_files.size());
    else if (n == sysvar("maximize_request")) v = w.maximize_request;
    else if (n == sysvar("minimize_request")) v = w.minimize_request;
    else if (n == sysvar("close_request")) v = w.close_request;
    else if (n == sysvar("caption_double_click")) v = w.caption_dblclick_request;
    else if (n == sysvar("menu_command")) v = w.last_menu_command;
    else if (n >= sysvar("mouse_x") && n <= sysvar("mouse_x_window3"))
        v = cursor(n <= sysvar("mouse_x_window0") ? 0 : n - sysvar("mouse_x_window0"), false);
    else if (n >= sysvar("mouse_y") && n <= sysvar("mouse_y_window3"))
        v = cursor(n <= sysvar("mouse_y_window0") ? 0 : n - sysvar("mouse_y_window0"), true);
    else if (n == sysvar("zero")) v = 0;
    else if (n == sysvar("key")) v = el >= 1 ? counter(el) : 0;
    else if (n == sysvar("last_key")) v = w.last_key;
    else if (n == sysvar("last_button")) v = w.last_mouse_button;
    else if ((n >= sysvar("key_held") && n <= sysvar_last("key_held"))) v = counter(map[size_t(n - sysvar("key_held"))]);
    else if ((n >= sysvar("joystick_direction") && n <= sysvar_last("joystick_direction"))) v = counter(joystick_key(el, n - sysvar("joystick_direction")));
    else if (n == sysvar("joystick_button")) v = counter(joystick_button(el));
    else if ((n >= sysvar("key_presses") && n <= sysvar_last("key_presses"))) v = presses(map[size_t(n - sysvar("key_presses"))]);
    else if ((n >= sysvar("joystick_direction_presses") && n <= sysvar_last("joystick_direction_presses"))) v = presses(joystick_key(el, n - sysvar("joystick_direction_presses")));
    else if (n == sysvar("joystick_button_presses")) v = presses(joystick_button(el));
    else if ((n >= sysvar("key_index") && n <= sysvar_last("key_index"))) v = map[size_t(n - sysvar("key_index"))];
    else if ((n >= sysvar("joystick_direction_index") && n <= sysvar_last("joystick_direction_index"))) v = wrap_add(wrap_mul(36, el), 256 + (n - sysvar("joystick_direction_index")));
    else if (n == sysvar("joystick_button_index")) v = wrap_add(wrap_mul(36, el / 32), 260 + el % 32);
    else return false;
    return true;
}

// Counters are written through set_input_state_value, which keeps their sign; press counts are
// stored as given, and index variables cannot be written.
bool write_window_sysvar(Engine& e, int32_t n, int64_t el, int64_t v, const std::array<uint8_t, 256>& map) {
    WindowsState& w = e.windows;
    InputState& s = w.input;
    auto store_presses = [&](int64_t k) {
        if (valid_key(k)) s.key_presses[size_t(k)] = v;
    };
    if (n == sysvar("dropped_count")) {
        // Only shortening is possible: names beyond the list do not exist.
        if (v <= 0) w.dropped_files.clear();
        else if (uint64_t(v) < w.dropped_files.size()) w.dropped_files.resize(size_t(v));
    } else if (n == sysvar("maximize_request")) w.maximize_request = uint8_t(v);
    else if (n == sysvar("minimize_request")) w.minimize_request = uint8_t(v);
    else if (n == sysvar("close_request")) w.close_request = uint8_t(v);
    else if (n == sysvar("caption_double_click")) w.caption_dblclick_request = uint8_t(v);
    else if (n == sysvar("menu_command")) w.last_menu_command = v;
    else if (n == sysvar("key")) {
        // Element 0, the any-key slot, cannot be written through key, just as reading it gives 0.
        if (el >= 1) set_input_state_value(e, el, v);
    } else if (n == sysvar("last_key")) w.last_key = int32_t(v);
    else if (n == sysvar("last_button")) w.last_mouse_button = int32_t(v);
    else if ((n >= sysvar("key_held") && n <= sysvar_last("key_held"))) set_input_state_value(e, map[size_t(n - sysvar("key_held"))], v);
    else if ((n >= sysvar("joystick_direction") && n <= sysvar_last("joystick_direction"))) set_input_state_value(e, joystick_key(el, n - sysvar("joystick_direction")), v);
    else if (n == sysvar("joystick_button")) set_input_state_value(e, joystick_button(el), v);
    else if ((n >= sysvar("key_presses") && n <= sysvar_last("key_presses"))) store_presses(map[size_t(n - sysvar("key_presses"))]);
    else if ((n >= sysvar("joystick_direction_presses") && n <= sysvar_last("joystick_direction_presses"))) store_presses(joystick_key(el, n - sysvar("joystick_direction_presses")));
    else if (n == sysvar("joystick_button_presses")) store_presses(joystick_button(el));
    else return false;
    return true;
}

bool dropped_file_name(const Engine& e, int64_t element, std::string& name) {
    const auto& list = e.windows.dropped_files;
    name.clear();
    // The element must lie inside the list; name is cleared first, so a failed read leaves it
    // empty.
    if (element < 0 || uint64_t(element) >= list.size()) return false;
    name = list[size_t(element)];
    return true;
}

int init_joysticks(Engine& e) {
    InputDevices* in = e.platform.input;
    int32_t count = in ? in->joystick_count() : 0;
    // A negative count from the platform counts as none and at most max_joysticks are used; the
    // result is 1 when any joystick is present.
    e.windows.input.joystick_count = count < 0 ? 0 : count > max_joysticks ? max_joysticks : count;
    return e.windows.input.joystick_count > 0 ? 1 : 0;
}

}  // namespace vantox
