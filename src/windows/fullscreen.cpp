/*
 * Moves window 0 into and out of full-screen at its monitor's own size. The windowed frame and the
 * display's target and output sizes are kept in WindowMode so they can be put back.
 * enter_fullscreen records the monitor and the saved sizes, then change_display_mode asks the
 * window system to cover the monitor and undoes the switch itself on refusal. leave_fullscreen
 * restores the sizes and calls leave_fullscreen_gdi for the frame. set_present_target is run again
 * after each change of mode or monitor size.
 */
#include "windows/fullscreen.h"

#include "core/engine.h"
#include "core/errors.h"
#include "display/present.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "windows/menus.h"
#include "windows/monitors.h"

namespace vantox {

namespace {

WindowSystem* ws_of(Engine& e) { return e.platform.windows; }

void centre_cursor_on(Engine& e, int32_t i) {
    const MonitorTable& t = e.windows.mode.monitors;
    // An index outside the monitor table is ignored; otherwise the cursor goes to the monitor's
    // centre, so left 1920 and width 1280 give x 2560.
    if (i < 0 || i >= t.count) return;
    if (WindowSystem* ws = ws_of(e)) ws->set_cursor_position(-1, t.left[i] + t.width[i] / 2, t.top[i] + t.height[i] / 2);
}

}  // namespace

void set_present_target(Engine& e) {
    const WindowMode& m = e.windows.mode;
    PresentTarget& t = e.display.present_target;
    // Full-screen wins over a maximize it was entered from.
    t.fill = m.fullscreen ? FrameFill::fullscreen : m.maximized ? FrameFill::maximized : FrameFill::window;
    t.monitor_width = m.monitor_width;
    t.monitor_height = m.monitor_height;
}

void enter_fullscreen(Engine& e, WindowRecord& r) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    // The monitor list is read again so the window's current screen is found even after the
    // monitors have changed.
    enumerate_monitors(e);
    int32_t i = find_window_monitor(e, 0);
    m.monitor_width = m.monitors.width[i];
    m.monitor_height = m.monitors.height[i];
    set_present_target(e);
    // Window 0's own frame, to come back to.
    ScreenRect outer;
    int32_t cw = 0, ch = 0;
    // The flag is true only when both the outer rectangle and the client size were read; without
    // it leave_fullscreen_gdi does not move or resize the window.
    m.windowed_frame_saved = ws && ws->window_rect(0, outer) && ws->client_size(0, cw, ch);
    if (m.windowed_frame_saved) {
        m.windowed_x = outer.x, m.windowed_y = outer.y;
        m.windowed_client_width = cw, m.windowed_client_height = ch;
    }
    // The windowed target and output sizes are kept so a refused switch or a later leave can
    // restore them.
    m.fullscreen_saved_target_width = d.target_width;
    m.fullscreen_saved_target_height = d.target_height;
    m.fullscreen_saved_output_width = d.output_width;
    m.fullscreen_saved_output_height = d.output_height;
    // No mode of another size can be had: the target is the monitor as it is.
    d.target_width = m.monitor_width;
    d.target_height = m.monitor_height;
    // compute_output_size then fits the base frame into the monitor-sized target.
    compute_output_size(e, r.base_width, r.base_height, d.target_width, d.target_height);
    // On refusal change_display_mode has already restored the windowed state, so nothing more is
    // done here.
    if (change_display_mode(e, r, i) != 0) return;
    centre_cursor_on(e, i);
    place_window0_menu_bar(e, true);
}

int32_t change_display_mode(Engine& e, WindowRecord& r, int32_t monitor) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    // A device reset is requested before the attempt and withdrawn if the window system refuses,
    // so a failed switch leaves the Direct3D device alone.
    if (d.direct3d_on) d.device_reset_request = 1;
    const MonitorTable& t = m.monitors;
    ScreenRect screen{t.left[monitor], t.top[monitor], t.width[monitor], t.height[monitor]};
    if (ws && ws->enter_fullscreen(0, screen)) return 0;
    if (d.direct3d_on) d.device_reset_request = 0;
    // The fullscreen flag is cleared before set_present_target, so presentation goes back to
    // window or maximized fill.
    m.fullscreen = 0;
    set_present_target(e);
    leave_fullscreen_gdi(e, r);
    // The sizes full-screen computed are not the window's: back to the windowed ones.
    d.target_width = m.fullscreen_saved_target_width;
    d.target_height = m.fullscreen_saved_target_height;
    d.output_width = m.fullscreen_saved_output_width;
    d.output_height = m.fullscreen_saved_output_height;
    reallocate_scaled_frame(e);
    report_error(e, kErrFullScreenFailed, 0);
    return -1;
}

void leave_fullscreen(Engine& e, WindowRecord& r) {
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    // A window that was maximized gets the base frame sizes instead of the saved ones; either way
    // the saved sizes are zeroed afterwards.
    if (m.maximized) {
        d.target_width = d.output_width = r.base_width;
        d.target_height = d.output_height = r.base_height;
    } else {
        d.target_width = m.fullscreen_saved_target_width;
        d.target_height = m.fullscreen_saved_target_height;
        d.output_width = m.fullscreen_saved_output_width;
        d.output_height = m.fullscreen_saved_output_height;
    }
    m.fullscreen_saved_target_width = m.fullscreen_saved_target_height = 0;
    m.fullscreen_saved_output_width = m.fullscreen_saved_output_height = 0;
    leave_fullscreen_gdi(e, r);
    if (d.direct3d_on) d.device_reset_request = 1;
    reallocate_scaled_frame(e);
    enumerate_monitors(e);
    int32_t i = find_window_monitor(e, 0);
    m.monitor_width = m.monitors.width[i];
    m.monitor_height = m.monitors.height[i];
    set_present_target(e);
    centre_cursor_on(e, i);
}

void leave_fullscreen_gdi(Engine& e, WindowRecord& r) {
    WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    if (!ws) return;
    ws->leave_fullscreen(0);
    bool closing = e.core.closing_flag != 0;
    // The window is not moved back while closing, when no frame was saved, or when it is
    // maximized.
    if (!closing && m.windowed_frame_saved && !m.maximized) {
        ws->move_window(0, m.windowed_x, m.windowed_y);
        ws->resize_client(0, m.windowed_client_width, m.windowed_client_height);
    }
    m.windowed_frame_saved = 0;
    if (m.maximized) {
        ScreenRect area = ws->work_area();
        int32_t x = 0, y = 0;
        // With no usable work area the window goes to 0,0; otherwise it is centred, so a 1920 by
        // 1040 area at 0,0 with a 640 by 480 base gives 640,280.
        if (area.width > 0 && area.height > 0) {
            x = area.x + area.width / 2 - r.base_width / 2;
            y = area.y + area.height / 2 - r.base_height / 2;
        }
        ws->move_window(0, x, y);
        ws->set_show_state(0, WindowShowState::normal);
        // The engine's restore bookkeeping runs when the restore arrives, as the player's would.
        WindowEvent restore;
        restore.kind = WindowEventKind::sys_command;
        restore.window = 0;
        restore.code = sc_restore;
        restore.from = WindowShowState::maximized;
        ws->post_event(std::move(restore));
    }
    if (!closing) place_window0_menu_bar(e, false);
}

}  // namespace vantox
