/*
 * Keeps four window records in a fixed array indexed by window number. Each per-window call goes
 * through find(), which rejects numbers outside 0 to 3 and windows not created. Client images are
 * 32-bit pixel vectors that start as 0xFF000000, survive resizes, are drawn by blit() and
 * write_client() and are copied out by read_client(). Outer rectangles are the client size plus
 * the frame extras. Posted events go into a mutex-guarded queue that take_events() drains in
 * order.
 */
#include "platform/headless/window_system_headless.h"

#include <algorithm>

namespace vantox {

// A destroyed window is reset to a default record whose exists is false, so find() no longer
// returns it.
HeadlessWindow* HeadlessWindowSystem::find(int32_t n) {
    if (n < 0 || n > 3 || !windows_[size_t(n)].exists) return nullptr;
    return &windows_[size_t(n)];
}

bool HeadlessWindowSystem::create_window(const WindowParams& params) {
    if (creation_fails || params.number < 0 || params.number > 3 || params.client_width < 0 ||
        params.client_height < 0)
        return false;
    HeadlessWindow& w = windows_[size_t(params.number)];
    // Creating a number again wipes the earlier window, its counters included.
    w = HeadlessWindow{};
    w.exists = true;
    w.params = params;
    w.title = params.title;
    w.client_width = params.client_width;
    w.client_height = params.client_height;
    // With extras of 8 by 30, a 640 by 480 client gets a 648 by 510 outer rectangle at params.x,
    // params.y.
    w.outer = {params.x, params.y, params.client_width + extra_w_, params.client_height + extra_h_};
    w.client.assign(size_t(w.client_width) * size_t(w.client_height), 0xFF000000u);
    return true;
}

void HeadlessWindowSystem::destroy_window(int32_t window) {
    if (HeadlessWindow* w = find(window)) *w = HeadlessWindow{};
}

bool HeadlessWindowSystem::window_exists(int32_t window) { return find(window) != nullptr; }

void HeadlessWindowSystem::set_title(int32_t window, std::string_view t) {
    if (HeadlessWindow* w = find(window)) w->title = std::string(t);
}

void HeadlessWindowSystem::set_visible(int32_t window, bool visible) {
    if (HeadlessWindow* w = find(window)) w->visible = visible;
}

bool HeadlessWindowSystem::set_show_state(int32_t window, WindowShowState state) {
    HeadlessWindow* w = find(window);
    // A refused maximize leaves the state as it was; any other state is taken for an existing
    // window.
    if (!w || (state == WindowShowState::maximized && maximize_refused)) return false;
    w->show_state = state;
    return true;
}

void HeadlessWindowSystem::player_show_state(int32_t window, WindowShowState state) {
    HeadlessWindow* w = find(window);
    if (!w) return;
    // The old state is read before the new one is set so that the queued command can report both.
    WindowShowState from = w->show_state;
    w->show_state = state;
    post_event(player_state_command(window, from, state));
}

bool HeadlessWindowSystem::is_minimized(int32_t window) {
    HeadlessWindow* w = find(window);
    return w && w->show_state == WindowShowState::minimized;
}

void HeadlessWindowSystem::set_opacity(int32_t window, int32_t opacity) {
    if (HeadlessWindow* w = find(window)) w->opacity = opacity;
}

void HeadlessWindowSystem::move_window(int32_t window, int32_t x, int32_t y) {
    if (HeadlessWindow* w = find(window)) w->outer.x = x, w->outer.y = y;
}

void HeadlessWindowSystem::resize_client(int32_t window, int32_t width, int32_t height) {
    HeadlessWindow* w = find(window);
    if (!w || width < 0 || height < 0) return;
    // The overlap of the old and new sizes is copied into a fresh black image, so growing adds
    // black at the right and bottom and shrinking crops. For example, going from 4x3 to 2x5 keeps
    // columns 0 and 1 of rows 0 to 2.
    std::vector<uint32_t> next(size_t(width) * size_t(height), 0xFF000000u);
    for (int32_t y = 0; y < std::min(height, w->client_height); ++y)
        for (int32_t x = 0; x < std::min(width, w->client_width); ++x)
            next[size_t(y) * size_t(width) + size_t(x)] = w->client[size_t(y) * size_t(w->client_width) + size_t(x)];
    w->client.swap(next);
    w->client_width = width;
    w->client_height = height;
    // The outer size follows the client size, but the outer position is kept.
    w->outer.width = width + extra_w_;
    w->outer.height = height + extra_h_;
}

bool HeadlessWindowSystem::window_rect(int32_t window, ScreenRect& outer) {
    HeadlessWindow* w = find(window);
    if (!w) return false;
    outer = w->outer;
    return true;
}

bool HeadlessWindowSystem::client_size(int32_t window, int32_t& width, int32_t& height) {
    HeadlessWindow* w = find(window);
    if (!w) return false;
    width = w->client_width;
    height = w->client_height;
    return true;
}

void HeadlessWindowSystem::set_size_limits(int32_t window, int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h) {
    if (HeadlessWindow* w = find(window)) w->min_w = min_w, w->min_h = min_h, w->max_w = max_w, w->max_h = max_h;
}

void HeadlessWindowSystem::set_shape(int32_t window, const std::vector<ScreenRect>& rects) {
    if (HeadlessWindow* w = find(window)) w->shaped = true, w->shape = rects;
}

void HeadlessWindowSystem::clear_shape(int32_t window) {
    if (HeadlessWindow* w = find(window)) w->shaped = false, w->shape.clear();
}

void HeadlessWindowSystem::blit(int32_t window, const PixelView& src, const ScreenRect& src_rect,
                                const ScreenRect& dst_rect, std::span<const ScreenRect> region) {
    HeadlessWindow* w = find(window);
    if (!w) return;
    ++w->blit_count;
    w->last_blit_src = src_rect;
    w->last_blit_dst = dst_rect;
    w->last_blit_region.assign(region.begin(), region.end());
    // What the window shows again: the destination within the client area and the region.
    auto shown = [&](const ScreenRect& r) {
        // Counts the pixels of r that lie inside both dst_rect and the client area, in 64 bits.
        // For example, r = dst_rect = {-10, 0, 100, 50} on a 64 by 48 client gives x 0..64 and y
        // 0..48, so 3072 pixels.
        int64_t x0 = std::max<int64_t>({r.x, dst_rect.x, 0}), y0 = std::max<int64_t>({r.y, dst_rect.y, 0});
        int64_t x1 = std::min<int64_t>({int64_t(r.x) + r.width, int64_t(dst_rect.x) + dst_rect.width, w->client_width});
        int64_t y1 = std::min<int64_t>({int64_t(r.y) + r.height, int64_t(dst_rect.y) + dst_rect.height, w->client_height});
        return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0;
    };
    // Without a region the whole destination is drawn once. With a region, each rectangle is drawn
    // clipped to itself and counted on its own, so pixels covered by two rectangles add twice to
    // presented_pixels.
    if (region.empty()) {
        w->presented_pixels += shown(dst_rect);
        stretch_blit(w->client.data(), w->client_width, w->client_height, src, src_rect, dst_rect);
        return;
    }
    for (const ScreenRect& r : region) {
        w->presented_pixels += shown(r);
        stretch_blit(w->client.data(), w->client_width, w->client_height, src, src_rect, dst_rect, &r);
    }
}

bool HeadlessWindowSystem::write_client(int32_t window, const ClientWriter& write) {
    HeadlessWindow* w = find(window);
    if (!w) return false;
    // The writer gets the client buffer with a row stride of width * 4 bytes. Only a true return
    // counts in client_writes, but any pixels written stay either way.
    bool wrote = write(PixelTarget{reinterpret_cast<uint8_t*>(w->client.data()), w->client_width, w->client_height,
                                   int64_t(w->client_width) * 4});
    if (wrote) ++w->client_writes;
    return wrote;
}

bool HeadlessWindowSystem::read_client(int32_t window, std::vector<uint32_t>& pixels, int32_t& width,
                                       int32_t& height) {
    HeadlessWindow* w = find(window);
    if (!w) return false;
    // The caller gets a copy of the image, which later blits do not change.
    pixels = w->client;
    width = w->client_width;
    height = w->client_height;
    return true;
}

// The stored cursor is in screen coordinates and is converted for the given window; for a window
// that does not exist it is returned unchanged.
void HeadlessWindowSystem::cursor_position(int32_t window, int32_t& x, int32_t& y) {
    ++cursor_reads;
    x = cursor_x_;
    y = cursor_y_;
    screen_to_client(window, x, y);
}

void HeadlessWindowSystem::screen_to_client(int32_t window, int32_t& x, int32_t& y) {
    if (HeadlessWindow* w = find(window)) {
        // The double puts the client area at the window's corner; the extras lie right and below.
        x -= w->outer.x;
        y -= w->outer.y;
    }
}

void HeadlessWindowSystem::start_system_move(int32_t window) {
    if (HeadlessWindow* w = find(window)) ++w->system_moves;
}

void HeadlessWindowSystem::raise_window(int32_t window) {
    if (HeadlessWindow* w = find(window)) ++w->raised;
}

// Records the text and the display counter at that moment, then returns the scripted answer at
// once; the window and caption are ignored.
bool HeadlessWindowSystem::ask_yes_no(int32_t, std::string_view sjis_text, std::string_view) {
    ++questions_;
    cursor_counter_at_question = cursor_counter;
    last_question = std::string(sjis_text);
    return answer_;
}

void HeadlessWindowSystem::post_event(WindowEvent event) {
    // The mutex lets events be posted on one thread and taken on another.
    std::lock_guard lock(events_mutex_);
    events_.push_back(std::move(event));
}

void HeadlessWindowSystem::take_events(std::vector<WindowEvent>& out) {
    std::lock_guard lock(events_mutex_);
    // Appends to out in posting order rather than replacing what out already holds.
    for (auto& e : events_) out.push_back(std::move(e));
    events_.clear();
}

}  // namespace vantox
