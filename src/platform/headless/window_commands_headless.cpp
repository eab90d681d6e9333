// The headless double's window commands, full-screen and cursors: each call is recorded on the
// window for the tests to read.
#include <cstring>

#include "platform/headless/window_system_headless.h"

namespace vantox {

void HeadlessWindowSystem::set_z_order(int32_t window, int32_t order) {
    // Here and below, a call for a window that find() does not return is ignored.
    if (HeadlessWindow* w = find(window)) w->z_order = order, ++w->z_order_calls;
}

void HeadlessWindowSystem::set_maximize_button(int32_t window, bool on) {
    if (HeadlessWindow* w = find(window)) w->maximize_button = on;
}

bool HeadlessWindowSystem::flash_window(int32_t window, int32_t count, int32_t interval_ms) {
    HeadlessWindow* w = find(window);
    if (!w) return false;
    w->flash_count = count;
    w->flash_interval = interval_ms;
    return true;
}

bool HeadlessWindowSystem::enter_fullscreen(int32_t window, const ScreenRect& screen) {
    HeadlessWindow* w = find(window);
    // fullscreen_fails refuses before anything on the window changes.
    if (!w || fullscreen_fails) return false;
    w->fullscreen = true;
    // The frame goes: the client area is the screen.
    move_window(window, screen.x, screen.y);
    // The frame extras are zeroed during the resize so that the outer rectangle equals the screen.
    // They are then restored so that later resizes add the frame again. With extras 16 by 39 and a
    // 1920 by 1080 screen, both client and outer become 1920 by 1080.
    int32_t ew = extra_w_, eh = extra_h_;
    extra_w_ = extra_h_ = 0;
    resize_client(window, screen.width, screen.height);
    extra_w_ = ew, extra_h_ = eh;
    return true;
}

void HeadlessWindowSystem::leave_fullscreen(int32_t window) {
    if (HeadlessWindow* w = find(window)) w->fullscreen = false;
}

void HeadlessWindowSystem::show_cursor(bool show) {
    // The counter is not clamped: two hides and then one show leave it at -1.
    cursor_counter += show ? 1 : -1;
    ++cursor_show_calls;
}

void HeadlessWindowSystem::set_cursor_position(int32_t window, int32_t x, int32_t y) {
    // The given position is client-relative, and the window's outer corner is added to store a
    // screen position. For an unknown window the offset stays 0, so x and y are kept as screen
    // coordinates.
    int32_t ox = 0, oy = 0;
    if (HeadlessWindow* w = find(window)) ox = w->outer.x, oy = w->outer.y;
    cursor_x_ = x + ox;
    cursor_y_ = y + oy;
}

void HeadlessWindowSystem::set_system_cursor(int32_t window, int32_t shape) {
    // A system shape replaces any image cursor.
    if (HeadlessWindow* w = find(window)) w->system_cursor = shape, w->image_cursor = false;
}

bool HeadlessWindowSystem::set_image_cursor(int32_t window, const PixelView& image, int32_t hot_x, int32_t hot_y) {
    HeadlessWindow* w = find(window);
    // A rejected image leaves the window's earlier cursor as it was.
    if (!w || image_cursor_fails || !image.pixels || image.width <= 0 || image.height <= 0) return false;
    w->image_cursor = true;
    w->cursor_width = image.width;
    w->cursor_height = image.height;
    w->hot_x = hot_x;
    w->hot_y = hot_y;
    // Pixels are packed tightly, width per row. Each row takes width * 4 bytes from a source row
    // that lies stride bytes after the previous one.
    w->cursor_pixels.assign(size_t(image.width) * size_t(image.height), 0);
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(&w->cursor_pixels[size_t(y) * size_t(image.width)], image.pixels + y * image.stride,
                    size_t(image.width) * 4);
    return true;
}

}  // namespace vantox
