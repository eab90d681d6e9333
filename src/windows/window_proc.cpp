/*
 * Turns platform window events into changes to the window records, the display sizes and the input
 * values that scripts read. pump_messages, or pump_during_pause inside a pause, drains the
 * application queue and, unless tick mode 1 leaves it to the frame thread, passes each queued
 * event through pump_window_events to dispatch_window_message, which routes it by kind to the on_*
 * handlers. Window 0 gets most of the work: its maximize and restore save and bring back the
 * target and output sizes kept in the shared window mode, and a free resize is corrected to its
 * base aspect ratio. A close marks the window gone and destroys it, and unless its close mode is 3
 * it sets quit_posted, which ends the main loop at the next pump.
 */
#include "windows/window_proc.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "core/log.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "windows/menus.h"
#include "platform/app_host.h"
#include "platform/platform.h"
#include "windows/cursor.h"
#include "windows/fullscreen.h"
#include "windows/window_commands.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

// May be null when the platform has no window system; every caller here checks before calling
// through it.
WindowSystem* ws_of(Engine& e) { return e.platform.windows; }

// The screen that holds the centre of window 0's frame; false while the window has no frame.
bool window0_screen(Engine& e, int32_t& index, ScreenRect& screen) {
    WindowSystem* ws = ws_of(e);
    ScreenRect outer;
    if (!ws || !ws->window_rect(0, outer)) return false;
    // Picks the screen under the frame's centre: a frame at x=100 that is 800 wide is looked up at
    // x=500.
    ws->screen_at(outer.x + outer.width / 2, outer.y + outer.height / 2, index, screen);
    return true;
}

// Maximized counts as full too: in both modes the client can be larger than the frame, so paint
// erases the bars.
bool window0_full(const Engine& e) { return e.windows.mode.fullscreen || e.windows.mode.maximized; }

// Keyboard and button state as GetKeyboardState would report it.
void set_host_key(Engine& e, int32_t vk, int32_t side, bool down) {
    InputState& in = e.windows.input;
    // Codes outside 1..255 are dropped so they never index the key tables.
    if (vk <= 0 || vk > 255) return;
    uint8_t v = down ? 0x80 : 0;
    auto set = [&](int32_t k) {
        in.host_keys[size_t(k)] = v;
        // The latched table only gains presses; a release does not clear it here, so a press and
        // release between two reads still shows.
        if (down) in.latched_keys[size_t(k)] = 0x80;
    };
    set(vk);
    // Shift, Ctrl and Alt also set their left or right entry; without a side, the left one.
    if (vk >= 16 && vk <= 18) set(side >= 160 && side <= 165 ? side : 160 + 2 * (vk - 16));
}

void on_tray(Engine& e, WindowRecord& r, int32_t action) {
    WindowSystem* ws = ws_of(e);
    // A left press raises window 0 and repaints it; a double-click or a right release also dirties
    // the whole screen layer and asks for the tray popup.
    if (action == tray_left_down) {
        if (ws) ws->raise_window(0);
        repaint_window(e, r);
    } else if (action == tray_left_double || action == tray_right_up) {
        if (ws) ws->raise_window(0);
        if (LayerState* l = layer_body(r.screen_layer)) mark_layer_wholly_dirty(*l);
        int32_t x = 0, y = 0;
        if (ws) ws->cursor_position(-1, x, y);  // no window: screen coordinates
        // Only the request is recorded here; the popup is left to whoever reads
        // tray_popup_request.
        e.windows.tray_popup_request = 1;
        // The popup position is relative to the frame: a cursor at 500,300 with the frame origin
        // at 100,50 gives 400,250.
        e.windows.tray_popup_x = x - e.display.frame_origin_x;
        e.windows.tray_popup_y = y - e.display.frame_origin_y;
    }
}

}  // namespace

void request_quit(Engine& e) {
    // Close mode 2 is set before the close event is posted, so once that event is dispatched,
    // on_destroy (mode not 3) sets quit_posted, and a later close command passes without the
    // question.
    request_close(e, CloseReason::QuitRequested);
    e.windows.quit_requested = 1;
    mark_window0_quitting(e);
    if (WindowSystem* ws = e.platform.windows) {
        WindowEvent close;
        close.kind = WindowEventKind::close;
        close.window = 0;
        ws->post_event(std::move(close));
    }
}

void request_quit_from_outside(Engine& e) {
    const WindowsHooks& hooks = e.windows.hooks;
    // An unset hook counts as no frame thread, and the close is posted from this thread.
    if (hooks.frame_thread_running && hooks.frame_thread_running(e)) {
        request_close(e, CloseReason::QuitFromOutside);
        return;
    }
    // quit_requested stays set once a quit was asked for, so repeated outside requests post no
    // second close event.
    if (!e.windows.quit_requested) request_quit(e);
}

void pump_window_events(Engine& e) {
    WindowSystem* ws = ws_of(e);
    if (!ws) return;
    std::vector<WindowEvent> events;
    ws->take_events(events);
    for (const WindowEvent& ev : events) {
        // Only windows 0..3 have records; events for other numbers, or for a missing record, are
        // dropped.
        if (ev.window < 0 || ev.window > 3) continue;
        if (WindowRecord* r = e.windows.window_records[size_t(ev.window)].get()) dispatch_window_message(e, *r, ev);
    }
}

void pump_messages(Engine& e) {
    // pump_events returning true stops the main loop, but the rest of the pump still runs this
    // time.
    if (e.platform.app && e.platform.app->pump_events()) e.core.loop_running = 0;
    // The system asks the program to end (a signal, a logout): quit as window 0's close would,
    // without the question. Taken here so that a nested loop (the pause) sees it too.
    if (e.platform.app && e.platform.app->take_quit_request()) request_quit_from_outside(e);
    // In tick mode 1 the frame thread takes the window events, between its ticks.
    if (e.core.project.tick_mode != 1) {
        if (e.platform.windows) e.platform.windows->process_events();
        pump_window_events(e);
    }
    // A destroyed window that was not closed on its own ends the run as the quit message does.
    if (e.windows.quit_posted) e.core.loop_running = 0;
}

int pump_during_pause(Engine& e) {
    // In tick mode 1 the pause runs on the frame thread, which owns the window events, so only
    // those are taken.
    if (e.core.project.tick_mode == 1) {
        pump_window_events(e);
    } else {
        pump_messages(e);
    }
    const WindowsHooks& hooks = e.windows.hooks;
    bool stopping = hooks.frame_thread_stopping && hooks.frame_thread_stopping(e);
    // 1 as soon as any of the three signs of an ending run is seen: a posted quit, a stopped loop
    // or a stopping frame thread.
    return e.windows.quit_posted || !e.core.loop_running || stopping ? 1 : 0;
}

int32_t dispatch_window_message(Engine& e, WindowRecord& r, const WindowEvent& ev) {
    WindowsState& w = e.windows;
    WindowSystem* ws = ws_of(e);
    switch (ev.kind) {
    case WindowEventKind::paint:
        // The bars around a centred frame are erased black; windowed frames cover the client.
        if (ws && window0_full(e)) {
            int32_t cw = 0, ch = 0;
            if (ws->client_size(r.number, cw, ch)) {
                const uint8_t black[4] = {0, 0, 0, 0};
                // A single black pixel stretched over the whole client erases it before the frame
                // is presented over it.
                ws->blit(r.number, PixelView{black, 1, 1, 4}, {0, 0, 1, 1}, {0, 0, cw, ch});
            }
        }
        repaint_window(e, r);
        return 1;
    case WindowEventKind::move:
        if (r.number == 0) {
            // Only window 0's move matters: the screen lookup comes first, so the position change
            // sees the current monitor.
            on_move(e, r);
            on_window_pos_changed(e, r);
        }
        return 1;
    case WindowEventKind::size:
        // The position change runs first, so a pending restore has put back the windowed sizes
        // before on_size resizes to them; the limits come last, from the settled output size.
        if (r.number == 0) on_window_pos_changed(e, r);
        on_size(e, r);
        on_get_min_max_info(e, r);
        return 1;
    case WindowEventKind::close:
        on_close(e, r);
        // A close is swallowed: on_close has already destroyed the window itself.
        return 0;
    case WindowEventKind::sys_command: {
        bool pass = on_sys_command(e, r, ev.code, ev.from);
        if (!pass && ws && (ev.code == sc_minimize || ev.code == sc_maximize)) {
            // The frame already changed state; only reporting was asked for, so undo it.
            ws->set_show_state(r.number, ev.from);
        } else if (pass && ev.code == sc_close) {
            on_close(e, r);
        }
        return pass ? 1 : 0;
    }
    case WindowEventKind::activate:
        on_activate(e, r, ev.code != 0);
        return 1;
    case WindowEventKind::app_activate:
        repaint_window(e, r);
        return 0;
    case WindowEventKind::key_down:
        // System keys go to the menu bar, not to the window: the keyboard state has them, the
        // last key does not.
        if (!ev.system_key) w.last_key = ev.code;
        set_host_key(e, ev.code, ev.key_side, true);
        return 1;
    case WindowEventKind::key_up:
        set_host_key(e, ev.code, ev.key_side, false);
        return 1;
    case WindowEventKind::mouse_down:
        // Only buttons 1, 2 and 4 are tracked; they share the key tables with virtual keys 1, 2
        // and 4.
        if (ev.code != 1 && ev.code != 2 && ev.code != 4) return 1;
        w.last_mouse_button = ev.code;
        set_host_key(e, ev.code, 0, true);
        if (ev.code == 1) on_left_button_down(e, r, ev.x, ev.y);
        return 0;
    case WindowEventKind::mouse_up:
        set_host_key(e, ev.code, 0, false);
        return 1;
    case WindowEventKind::mouse_move:
        // A latched flag: any move sets it, and the record setup clears it.
        w.input.move_flag = 0x80;
        return 0;
    case WindowEventKind::wheel:
        // The delta is clamped to 16 bits: 40000 is kept as 32767.
        w.input.wheel_delta = int16_t(std::clamp(ev.code, -32768, 32767));
        return 0;
    case WindowEventKind::drop:
        on_drop_files(e, ev.files);
        return 1;
    case WindowEventKind::menu_command:
        w.last_menu_command = ev.id;
        return 1;
    case WindowEventKind::caption_double_click:
        if (e.core.settings.caption_double_click_maximises != 1) return 1;
        // The request holds the window number plus 1, so 0 means none; an already maximized window
        // 0 asks nothing.
        if (!(r.number == 0 && e.windows.mode.maximized)) w.caption_dblclick_request = uint8_t(r.number + 1);
        return 0;
    case WindowEventKind::tray:
        if (r.number != 0) return 1;
        on_tray(e, r, ev.code);
        return 0;
    case WindowEventKind::movie_notify:
        w.movie_end_notified = 1;
        // The hook may be unset; the end flag is set either way.
        if (w.hooks.movie_notify) w.hooks.movie_notify(e, ev.code);
        return 0;
    }
    return 1;
}

void repaint_window(Engine& e, WindowRecord& r) {
    LayerState* l = layer_body(r.screen_layer);
    if (!l) return;
    // The dirty rectangle is inclusive: a 640x480 layer gives 0,0 to 639,479.
    l->present_dirty = {0, 0, int64_t(l->width) - 1, int64_t(l->height) - 1};
    present_frame(e, r.number, r.bitmap_header, *l);
    l->changed = 1;
}

void on_activate(Engine& e, WindowRecord& r, bool active) {
    set_window_active(e, r, active);
    repaint_window(e, r);
}

void on_close(Engine& e, WindowRecord& r) {
    // -1 marks the window as gone for window_pointer and raise_window0; the & 3 keeps the index
    // within the four entries.
    e.windows.window_exists[size_t(r.number & 3)] = -1;
    if (WindowSystem* ws = ws_of(e)) ws->destroy_window(r.number);
    r.window_handle = 0;
    set_window_active(e, r, false);
    if (r.number == 0 && e.windows.hooks.window0_closing) e.windows.hooks.window0_closing(e);
    on_destroy(e, r);
}

void on_destroy(Engine& e, WindowRecord& r) {
    if (r.number == 0) remove_tray_icon(e);
    if (r.number == 0)
        if (WindowSystem* ws = ws_of(e)) ws->clear_shape(0);
    // Close mode 3 destroys only this window; any other mode, on any window, sets quit_posted and
    // so ends the main loop.
    if (r.close_mode != 3) {
        destroy_menu_table(e, 0);
        e.windows.quit_posted = 1;
    }
}

bool on_sys_command(Engine& e, WindowRecord& r, int32_t command, WindowShowState from) {
    WindowsState& w = e.windows;
    DisplayState& d = e.display;
    WindowMode& m = w.mode;
    // The size-reset item is matched before masking and only reported, as a menu command.
    if (command == sc_size_reset) {
        w.last_menu_command = sc_size_reset;
        return false;
    }
    // The low four bits of the command are ignored when matching.
    switch (command & 0xFFF0) {
    case sc_minimize:
        // While this countdown is above 0, on_get_min_max_info gives the window no size limits.
        e.windows.minimize_countdown = 50;
        // Minimize mode 0 only reports the minimize; the caller undoes the state change the frame
        // already made.
        if (r.minimize_mode == 0) {
            w.minimize_request = 1;
            return false;
        }
        return true;
    case sc_screensave:
        // A game running as the screen saver lets the saver start; otherwise the scripts' block
        // decides.
        if (w.screensaver_mode) return true;
        return !w.screensaver_blocked;
    case sc_close:
        switch (r.close_mode) {
        case 0:
            w.close_request = 1;
            return false;
        case 1: {
            // The flag is held only while the question is open, cleared whatever the answer.
            e.windows.quit_confirm_open = 1;
            WindowSystem* ws = ws_of(e);
            bool yes = false;
            {
                // The cursor object lives only for this block, so the cursor is restored as soon
                // as the box closes.
                BoxCursor cursor(e);  // the question needs the cursor
                yes = ws && ws->ask_yes_no(r.number, utf8_to_sjis("終了します。よろしいですか？"), e.core.project.caption);
            }
            e.windows.quit_confirm_open = 0;
            if (!yes) return false;
            request_close(e, CloseReason::QuitQuestionAnswered);
            return true;
        }
        case 2:
            request_close(e, CloseReason::WindowClosed);
            return true;
        default:
            return true;  // only this window closes
        }
    case sc_maximize:
        if (r.maximize_mode == 0) {
            // Maximize mode 0 only reports, as number plus 1 (window 2 gives 3).
            w.maximize_request = uint8_t(r.number + 1);
            return false;
        }
        // Only windowed window 0 touches the display sizes; sub-windows and full-screen just let
        // the frame maximize.
        if (r.number == 0 && !m.fullscreen) {
            // Sizes saved by an earlier maximize are the windowed ones: a maximized window
            // maximized again keeps them.
            if (!m.maximized) {
                m.saved_target_width = d.target_width;
                m.saved_target_height = d.target_height;
                m.saved_output_width = d.output_width;
                m.saved_output_height = d.output_height;
            }
            m.maximized = 1;
            set_present_target(e);
            if (d.direct3d_on) d.device_reset_request = 1;
        }
        return true;
    case sc_restore:
        // A restore from iconic brings the window back as it was, maximized or not.
        if (r.number == 0 && !m.fullscreen && from != WindowShowState::minimized) m.restore_pending = 1;
        return true;
    default:
        return true;
    }
}

void on_window_pos_changed(Engine& e, WindowRecord& r) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    if (r.number != 0 || m.fullscreen) return;
    // A restore takes the saved windowed sizes back and zeroes them, so the next maximize saves
    // fresh ones.
    if (m.restore_pending) {
        m.restore_pending = 0;
        m.maximized = 0;
        set_present_target(e);
        d.output_width = m.saved_output_width;
        d.output_height = m.saved_output_height;
        d.target_width = m.saved_target_width;
        d.target_height = m.saved_target_height;
        m.saved_output_width = m.saved_output_height = m.saved_target_width = m.saved_target_height = 0;
        reallocate_scaled_frame(e);
        if (d.direct3d_on) d.device_reset_request = 1;
    } else if (m.maximized) {
        int32_t cw = 0, ch = 0;
        WindowSystem* ws = ws_of(e);
        if (ws && ws->client_size(0, cw, ch) && (cw != d.target_width || ch != d.target_height)) {
            d.target_width = cw;
            d.target_height = ch;
            compute_output_size(e, r.base_width, r.base_height, cw, ch);
        }
    }
}

double window_aspect(int32_t base_width, int32_t base_height) {
    // A zero width would make the height follow an infinite ratio.
    if (base_height <= 0 || base_width <= 0) return 1.0;
    return double(base_width) / double(base_height);
}

// With aspect 16/9, a monitor of 1920x1080 and a request of 1000x800: the ratio 1.25 is below
// 1.78, so the height follows as trunc(562.5 + 0.5) = 563, giving 1000x563.
void aspect_client_size(double a, int32_t monitor_w, int32_t monitor_h, int32_t& w, int32_t& h) {
    if (monitor_w > 0) w = std::min(w, monitor_w);
    if (monitor_h > 0) h = std::min(h, monitor_h);
    // A zero height would divide by zero; it is taken as a ratio of 1.0.
    double ratio = h == 0 ? 1.0 : double(w) / double(h);
    if (ratio > a) {
        w = int32_t(std::trunc(a * h + 0.5));
    } else {
        h = int32_t(std::trunc(w / a + 0.5));
    }
}

void on_size(Engine& e, WindowRecord& r) {
    WindowSystem* ws = ws_of(e);
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    int32_t cw = 0, ch = 0;
    if (!ws || !ws->client_size(r.number, cw, ch)) return;
    auto resize_to = [&](int32_t tw, int32_t th) {
        // Only a real change (the echo of our own resize must not start another), and never to
        // a size not yet known.
        if ((tw != cw || th != ch) && tw > 0 && th > 0) ws->resize_client(r.number, tw, th);
    };
    // While a movie holds window 0, the window is kept at the target size.
    if (r.number == 0 && d.movie_holds_window) {
        resize_to(d.target_width, d.target_height);
        return;
    }
    // Sub-windows, a project that is not resizable, full-screen and maximized all snap back to a
    // fixed size instead of following the drag.
    if (r.number != 0 || !e.core.project.resizable || m.fullscreen || m.maximized) {
        if (r.number == 0) {
            // A maximized window keeps the size the window manager gave it.
            if (!m.maximized) resize_to(d.target_width, d.target_height);
        } else {
            resize_to(r.base_width, r.base_height);
        }
        return;
    }
    // A free resize keeps the base aspect, and the target and output both become the settled size.
    int32_t nw = cw, nh = ch;
    aspect_client_size(window_aspect(r.base_width, r.base_height), m.monitor_width, m.monitor_height, nw, nh);
    resize_to(nw, nh);
    d.target_width = d.output_width = nw;
    d.target_height = d.output_height = nh;
    reallocate_scaled_frame(e);
}

void on_sizing(double a, int32_t extra_w, int32_t extra_h, int32_t edge, EdgeRect& rect) {
    // The rect is the outer frame; extra_w and extra_h take off the borders to get the client
    // size.
    int32_t w = rect.right - rect.left - extra_w, h = rect.bottom - rect.top - extra_h;
    int32_t dw = int32_t(std::trunc(h * a + 0.5)) - w;
    int32_t dh = int32_t(std::trunc(w / a + 0.5)) - h;
    // Side edges set the other dimension; corners grow whichever side is short. With aspect 4/3
    // and a client of 400x400 at the bottom-right: dw = 533 - 400 = 133 > 0, so right moves out by
    // 133, giving 533x400.
    switch (edge) {
    case edge_left:
    case edge_right: rect.bottom += dh; break;
    case edge_top:
    case edge_bottom: rect.right += dw; break;
    case edge_top_left: dw > 0 ? rect.left -= dw : rect.top -= dh; break;
    case edge_top_right: dw > 0 ? rect.right += dw : rect.top -= dh; break;
    case edge_bottom_left: dw > 0 ? rect.left -= dw : rect.bottom += dh; break;
    case edge_bottom_right: dw > 0 ? rect.right += dw : rect.bottom += dh; break;
    default: break;
    }
}

SizeLimits window_size_limits(int32_t base_w, int32_t base_h, int32_t monitor_w, int32_t monitor_h) {
    float a = float(window_aspect(base_w, base_h));
    int32_t fit_w, fit_h;
    // The largest size of the base shape that fits the monitor: base 640x480 on 1920x1080 gives
    // fit 1440x1080.
    if (float(monitor_w) / a <= float(monitor_h)) {
        fit_w = monitor_w;
        fit_h = int32_t(float(monitor_w) / a);
    } else {
        fit_w = int32_t(float(monitor_h) * a);
        fit_h = monitor_h;
    }
    int32_t m = std::min(fit_w, fit_h);
    // The minimum is a quarter of the shorter base side: 640x480 gives q=120, so a minimum of
    // 160x120 and, from the fit above, a maximum of 1440x1080.
    int32_t q = std::min(base_w, base_h) / 4;
    SizeLimits l;
    l.min_w = int32_t(float(q) * a);
    l.min_h = q;
    // An unknown monitor gives no maximum rather than a maximum of nothing.
    if (m > 0) {
        l.max_w = int32_t(float(m) * a);
        l.max_h = m;
    }
    return l;
}

void on_get_min_max_info(Engine& e, WindowRecord& r) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    if (r.number != 0 || !ws || !e.core.project.resizable) return;
    // No limits unless windowed with a known output size and no minimize countdown running.
    if (m.fullscreen || m.maximized || d.output_width <= 0 || d.output_height <= 0 ||
        e.windows.minimize_countdown > 0) {
        ws->set_size_limits(0, 0, 0, 0, 0);
        ws->set_aspect_hint(0, 0, 0);
        return;
    }
    SizeLimits l = window_size_limits(r.base_width, r.base_height, m.monitor_width, m.monitor_height);
    ws->set_size_limits(0, l.min_w, l.min_h, l.max_w, l.max_h);
    // The drag itself keeps the game's shape where the window manager follows the hint (the
    // live correction during a drag has no place here); on_size corrects what it does not.
    ws->set_aspect_hint(0, r.base_width, r.base_height);
}

void on_move(Engine& e, WindowRecord& r) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    int32_t index = 0;
    ScreenRect screen;
    if (r.number != 0 || !window0_screen(e, index, screen)) return;
    m.monitor_width = screen.width;
    m.monitor_height = screen.height;
    set_present_target(e);
    // Only a change of monitor asks for a device reset, and only while windowed.
    if (index != m.monitor_index) {
        m.monitor_index = index;
        if (d.direct3d_on && !m.fullscreen && !m.maximized) d.device_reset_request = 1;
    }
}

void find_window0_screen(Engine& e) {
    WindowMode& m = e.windows.mode;
    int32_t index = 0;
    ScreenRect screen;
    // A failed or empty screen lookup leaves the kept monitor size unchanged.
    if (!window0_screen(e, index, screen) || screen.width <= 0 || screen.height <= 0) return;
    m.monitor_width = screen.width;
    m.monitor_height = screen.height;
    set_present_target(e);
}

void on_drop_files(Engine& e, const std::vector<std::string>& files) {
    auto& list = e.windows.dropped_files;
    // The list holds only the latest drop.
    list.clear();
    for (const std::string& name : files) {
        if (list.size() >= max_dropped_files) break;
        // A longer name would have been cut into a different path; leave it out.
        if (name.size() > max_dropped_name || name.empty()) {
            write_log(e, "", "dropped file name too long: %s", {name.substr(0, max_dropped_name)});
            continue;
        }
        list.push_back(name);
    }
}

void on_left_button_down(Engine& e, WindowRecord& r, int32_t x, int32_t y) {
    WindowsState& w = e.windows;
    const DragLayer& drag = w.drag_layer;
    LayerState* l = layer_body(drag.node);
    // Nothing starts a drag unless the drag layer is enabled and its node still has a layer.
    if (!drag.enabled || !l) return;
    int64_t cx = r.cursor_x, cy = r.cursor_y;
    if (cx < 0 || cy < 0 || cx >= l->width || cy >= l->height) return;
    int64_t px = 0, py = 0;
    for (const ObjectNode* n = drag.node; n; n = n->parent)
        if (const LayerState* s = layer_body(n)) px += layer_x(*s), py += layer_y(*s);
    if (cx >= px && cy >= py && cx < px + l->width && cy < py + l->height && l->pixels) {
        const uint8_t* p = l->pixels + ((cy - py) * int64_t(l->width) + (cx - px)) * 4;
        // A press on a pixel whose three colour bytes are all zero starts no drag; any other press
        // that passed the bounds checks asks for one.
        if (p[0] + p[1] * 256 + p[2] * 65536 <= 0) return;
    }
    // The request holds the window number plus 1, with the event's coordinates.
    w.drag_request = uint8_t(r.number + 1);
    w.drag_request_x = x;
    w.drag_request_y = y;
}

void clear_drag_layer_if(Engine& e, const ObjectNode* node) {
    DragLayer& d = e.windows.drag_layer;
    // A null node never matches, so a null drag layer is never cleared through here.
    if (node && d.node == node) d = DragLayer{};
}

}  // namespace vantox
