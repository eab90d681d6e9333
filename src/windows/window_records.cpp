/*
 * Holds the four window records and the steps that bring them up: allocate_window_records makes
 * and resets all four, init_window_record gives one its bitmap header, title and default modes,
 * and create_window asks the window system for the window, with flags and a centred position taken
 * from the project settings. Window 0's active flag lives in the script state and each
 * sub-window's in its record, so every read and write goes through window_active and
 * set_window_active. window_exists must be 1 for window_pointer and raise_window0 to act; this
 * file only sets it back to -1. A window shape is built from the non-black pixels of a layer, row
 * by row.
 */
#include "windows/window_records.h"

#include <new>

#include "base/format.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/app_host.h"
#include "platform/platform.h"

namespace vantox {

bool window_pointer(Engine& e, int n, WindowPointer* out) {
    // Only windows 0..3 whose window_exists entry is 1 report a pointer; -1 or any other value
    // gives false.
    if (n < 0 || n > 3 || e.windows.window_exists[size_t(n)] != 1) return false;
    const WindowRecord* r = e.windows.window_records[size_t(n)].get();
    if (!r) return false;
    *out = {r->cursor_x, r->cursor_y, r->base_width, r->base_height};
    return true;
}

bool window_active(const Engine& e, const WindowRecord& r) {
    // Window 0's flag is the atomic in the script state, so threads other than the record owner
    // can read it.
    return (r.number == 0 ? e.script.window0_active.load() : r.active) != 0;
}

void set_window_active(Engine& e, WindowRecord& r, bool active) {
    if (r.number == 0) e.script.window0_active = active ? 1 : 0;
    else r.active = active ? 1 : 0;
}

int32_t allocate_window_records(Engine& e) {
    WindowsState& w = e.windows;
    // All four are marked absent before any record is built.
    w.window_exists.fill(-1);
    for (int32_t i = 0; i < 4; ++i) {
        auto record = std::unique_ptr<WindowRecord>(new (std::nothrow) WindowRecord);
        // A failed allocation returns -1 with the records made so far left in place.
        if (!record) return -1;
        construct_window_record(e, *record, i);
        w.window_records[size_t(i)] = std::move(record);
    }
    return 0;
}

void construct_window_record(Engine& e, WindowRecord& r, int32_t number) {
    r.number = number;
    r.opacity = 0;
    r.visible = 0;
    r.class_registered = 0;
    r.active = 0;
    r.shown = 0;
    r.screen_layer = nullptr;
    r.menu_path.clear();
    r.cursor_hidden = 0;
    r.reveal_time = 0;
    // The input values are shared, so each record's setup clears them again.
    e.windows.input.move_flag = 0;
    e.windows.input.wheel_delta = 0;
}

void init_window_bitmap_header(WindowRecord& r) {
    r.bitmap_header = BitmapHeader{};
    // A 40-byte header for 32-bit pixels in one plane, sized to the base size.
    r.bitmap_header.size = 40;
    r.bitmap_header.width = r.base_width;
    r.bitmap_header.height = r.base_height;
    r.bitmap_header.planes = 1;
    r.bitmap_header.bit_count = 32;
}

void set_window_title(WindowRecord& r, std::string_view title) {
    // Cut at a character boundary: half a two-byte character would spoil the shown title.
    size_t n = 0;
    for_each_sjis_char(title, [&](size_t i, size_t len) {
        // n grows only while characters follow on without a gap and end within the limit, so a
        // two-byte character crossing the limit is dropped whole.
        if (i == n && i + len <= max_window_title) n = i + len;
    });
    r.title.assign(title.substr(0, n));
}

int32_t init_window_record(WindowRecord& r, std::string_view title) {
    init_window_bitmap_header(r);
    set_window_title(r, title);
    // Sub-windows start visible; window 0 keeps its earlier value, which show_window_at_first_tick
    // reads.
    if (r.number > 0) r.visible = 1;
    r.opacity = 256;
    r.close_mode = 1;
    r.minimize_mode = 1;
    // By default only window 0 lets the frame maximize; sub-windows only report it.
    r.maximize_mode = r.number == 0 ? 1 : 0;
    r.reveal_on_move = r.reveal_on_button = r.reveal_on_wheel = 1;
    return 0;
}

std::string window_class_name(std::string_view instance_name, int32_t number) {
    if (number == 0) return std::string(instance_name);
    // A sub-window's class adds its number: instance "game" and window 2 give "game_sub_2".
    return format_text("%s_sub_%d", {std::string(instance_name), number});
}

uint32_t window_flags_for(const Engine& e, const WindowRecord& r) {
    const WindowsState& w = e.windows;
    uint32_t flags = 0;
    // Frame style 0 makes window 0 frameless; otherwise a resizable project makes it resizable.
    if (r.number == 0 && e.core.project.frame_style == 0) {
        flags |= window_frameless;
    } else if (r.number == 0 && e.core.project.resizable) {
        flags |= window_resizable;
    }
    if (e.core.project.frame_style == 1) {
        // Frame style 1 is topmost only in screen-saver mode; any other non-zero style marks
        // window 0 as a tool window.
        if (w.screensaver_mode) flags |= window_topmost;
    } else if (e.core.project.frame_style != 0 && r.number == 0) {
        flags |= window_tool;
    }
    return flags;
}

void window_position_for(const Engine& e, const WindowRecord& r, const ScreenRect& area, int32_t& x, int32_t& y) {
    if (e.core.project.frame_style != 0 && r.number > 0) {
        x = y = 0;
        return;
    }
    if (area.width <= 0 || area.height <= 0) {
        x = y = 0;
        return;
    }
    // Centred in the work area: an area at 0,0 of 1920x1040 and a base of 640x480 give 640,280.
    x = area.x + area.width / 2 - r.base_width / 2;
    y = area.y + area.height / 2 - r.base_height / 2;
}

int32_t create_window(Engine& e, WindowRecord& r, std::string_view class_name, std::string_view title) {
    WindowSystem* ws = e.platform.windows;
    if (!ws) return -1;
    WindowParams p;
    p.number = r.number;
    p.class_name = std::string(class_name);
    p.title = std::string(title);
    p.client_width = r.base_width;
    p.client_height = r.base_height;
    p.flags = window_flags_for(e, r);
    window_position_for(e, r, ws->work_area(), p.x, p.y);
    if (!ws->create_window(p)) return -1;
    r.class_registered = 1;
    r.window_handle = 1;
    return 0;
}

bool create_region_from_bitmap(const uint8_t* pixels, int32_t width, int32_t height, std::vector<ScreenRect>& rects) {
    rects.clear();
    // No pixels or no size gives an empty list and success.
    if (!pixels || width <= 0 || height <= 0) return true;
    for (int32_t t = 0; t < height; ++t) {
        const uint8_t* row = pixels + size_t(t) * size_t(width) * 4;
        // Alpha is forced opaque first, so only the colour decides.
        auto black = [&](int32_t x) { return row[x * 4] == 0 && row[x * 4 + 1] == 0 && row[x * 4 + 2] == 0; };
        // Each run of non-black pixels on a row becomes one rectangle one pixel high.
        for (int32_t x = 0; x < width;) {
            if (black(x)) {
                ++x;
                continue;
            }
            int32_t start = x;
            while (x < width && !black(x)) ++x;
            // Past the rectangle limit the list is emptied and false returned, so set_window_shape
            // leaves the shape as it was.
            if (rects.size() + 1 >= max_shape_rects) {
                rects.clear();
                return false;
            }
            rects.push_back({start, t, x - start, 1});
        }
    }
    return true;
}

int32_t set_window_shape(Engine& e, const LayerState& layer) {
    WindowSystem* ws = e.platform.windows;
    if (!ws || !layer.pixels || layer.width <= 0 || layer.height <= 0) return -1;
    std::vector<ScreenRect> rects;
    if (!create_region_from_bitmap(layer.pixels, layer.width, layer.height, rects)) return -1;
    ws->set_shape(0, rects);
    return 0;
}

WindowRecord* window_record(Engine& e, int window) {
    if (window < 0 || window > 3) return nullptr;
    return e.windows.window_records[size_t(window)].get();
}

bool window0_size(const Engine& e, Window0Size& out) {
    const WindowRecord* w0 = e.windows.window_records[0].get();
    if (!w0) return false;
    out = {w0->base_width, w0->base_height, e.windows.window_exists[0] == 1};
    return true;
}

void block_screensaver(Engine& e, uint8_t blocked) {
    e.windows.screensaver_blocked = blocked;
    // The desktop has no screen-saver request to refuse: its saver is held off instead while
    // the scripts block it. A game running as the screen saver holds nothing off.
    if (e.platform.app && !e.windows.screensaver_mode) e.platform.app->inhibit_screensaver(blocked != 0);
}

void show_window_at_first_tick(Engine& e) {
    WindowRecord* w0 = window_record(e, 0);
    if (w0 && w0->visible == 1 && e.platform.windows) e.platform.windows->set_visible(0, true);
}

void mark_window0_quitting(Engine& e) {
    // Close mode 2 makes the next close end the run without the question.
    if (WindowRecord* w0 = window_record(e, 0)) w0->close_mode = 2;
}

void raise_window0(Engine& e) {
    WindowSystem* ws = e.platform.windows;
    if (!ws || e.windows.window_exists[0] != 1) return;
    // A minimized window is brought back to normal before it is raised.
    if (ws->is_minimized(0)) ws->set_show_state(0, WindowShowState::normal);
    ws->raise_window(0);
}

void destroy_windows(Engine& e) {
    WindowSystem* ws = e.platform.windows;
    for (int n = 0; n < 4; ++n) {
        // Each of the four slots is cleared, whether the window system still had the window or
        // not.
        if (ws && ws->window_exists(n)) ws->destroy_window(n);
        if (WindowRecord* r = window_record(e, n)) r->window_handle = 0;
        e.windows.window_exists[size_t(n)] = -1;
    }
}

}  // namespace vantox
