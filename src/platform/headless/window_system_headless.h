#pragma once
// Test double of the window system: windows are records that keep their last presented client
// image; tests script the cursor, the yes/no answers and the events the engine receives.

#include <array>
#include <deque>
#include <mutex>

#include "platform/headless/gui_calls_headless.h"
#include "platform/window_system.h"

namespace vantox {

struct HeadlessWindow {
    bool exists = false;
    WindowParams params;
    std::string title;  // Shift-JIS, as the engine gave it
    bool visible = false;
    WindowShowState show_state = WindowShowState::normal;
    int32_t opacity = 256;
    ScreenRect outer;
    int32_t client_width = 0, client_height = 0;
    int32_t min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    bool shaped = false;
    std::vector<ScreenRect> shape;
    std::vector<uint32_t> client;  // client_width x client_height, starts black
    int32_t blit_count = 0;
    int64_t presented_pixels = 0;          // client pixels the blits drew and showed again
    std::vector<ScreenRect> last_blit_region;  // empty: the whole destination
    int32_t client_writes = 0;  // frames drawn in place
    ScreenRect last_blit_src, last_blit_dst;
    int32_t system_moves = 0;
    int32_t raised = 0;
    // Window commands, full-screen and the cursor.
    int32_t z_order = 0;
    int32_t z_order_calls = 0;
    bool maximize_button = true;
    int32_t flash_count = 0, flash_interval = 0;
    bool fullscreen = false;
    int32_t system_cursor = cursor_arrow;
    int32_t aspect_w = 0, aspect_h = 0;  // the ratio the window manager was asked to keep
    bool image_cursor = false;
    int32_t cursor_width = 0, cursor_height = 0, hot_x = 0, hot_y = 0;
    std::vector<uint32_t> cursor_pixels;
};

class HeadlessWindowSystem final : public WindowSystem {
public:
    bool create_window(const WindowParams& params) override;
    void destroy_window(int32_t window) override;
    bool window_exists(int32_t window) override;
    void set_title(int32_t window, std::string_view sjis_title) override;
    void set_visible(int32_t window, bool visible) override;
    bool set_show_state(int32_t window, WindowShowState state) override;
    bool is_minimized(int32_t window) override;
    void set_opacity(int32_t window, int32_t opacity) override;
    void move_window(int32_t window, int32_t x, int32_t y) override;
    void resize_client(int32_t window, int32_t width, int32_t height) override;
    bool window_rect(int32_t window, ScreenRect& outer) override;
    bool client_size(int32_t window, int32_t& width, int32_t& height) override;
    void set_size_limits(int32_t window, int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h) override;
    ScreenRect work_area() override { return work_area_; }
    void screen_at(int32_t, int32_t, int32_t& index, ScreenRect& geometry) override {
        index = screen_index;
        geometry = screen;
    }
    int32_t screen_index = 0;
    ScreenRect screen{0, 0, 1920, 1080};
    void set_shape(int32_t window, const std::vector<ScreenRect>& rects) override;
    void clear_shape(int32_t window) override;
    void set_z_order(int32_t window, int32_t order) override;
    void set_maximize_button(int32_t window, bool on) override;
    bool flash_window(int32_t window, int32_t count, int32_t interval_ms) override;
    std::vector<ScreenRect> screens() override { return screen_list; }
    bool enter_fullscreen(int32_t window, const ScreenRect& screen) override;
    void leave_fullscreen(int32_t window) override;
    void show_cursor(bool show) override;
    void set_cursor_position(int32_t window, int32_t x, int32_t y) override;
    void set_system_cursor(int32_t window, int32_t shape) override;
    bool set_image_cursor(int32_t window, const PixelView& image, int32_t hot_x, int32_t hot_y) override;
    // Test controls of those.
    std::vector<ScreenRect> screen_list{{0, 0, 1920, 1080}};
    bool fullscreen_fails = false;
    bool maximize_refused = false;  // a window manager that does not maximize windows
    bool image_cursor_fails = false;
    int32_t cursor_counter = 0;      // the display counter: the cursor shows at 0 or more
    int32_t cursor_show_calls = 0;   // steps of the counter, either way
    int32_t cursor_reads = 0;        // asks for the mouse position
    int32_t cursor_x() const { return cursor_x_; }
    int32_t cursor_y() const { return cursor_y_; }
    void blit(int32_t window, const PixelView& src, const ScreenRect& src_rect, const ScreenRect& dst_rect,
              std::span<const ScreenRect> region = {}) override;
    bool write_client(int32_t window, const ClientWriter& write) override;
    bool read_client(int32_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override;
    void cursor_position(int32_t window, int32_t& x, int32_t& y) override;
    void screen_to_client(int32_t window, int32_t& x, int32_t& y) override;
    void start_system_move(int32_t window) override;
    void raise_window(int32_t window) override;
    bool ask_yes_no(int32_t window, std::string_view sjis_text, std::string_view sjis_caption) override;
    void process_events() override {
        if (gui) gui->run_pending();
    }
    void post_event(WindowEvent event) override;
    void take_events(std::vector<WindowEvent>& out) override;
    void shutdown() override {
        if (gui) gui->shutdown();
    }
    HeadlessGuiCalls* gui = nullptr;  // the platform's GUI thread

    // Test controls.
    HeadlessWindow& window(int32_t n) { return windows_[size_t(n & 3)]; }
    void set_work_area(ScreenRect r) { work_area_ = r; }
    // The frame's extra size around the client area (0 by default, as under offscreen Qt).
    void set_frame_extras(int32_t w, int32_t h) { extra_w_ = w, extra_h_ = h; }
    void set_cursor_screen(int32_t x, int32_t y) { cursor_x_ = x, cursor_y_ = y; }
    // The player changes a window's state through its frame: the state changes first, then the
    // system command that reports it is queued, as a window manager does.
    void player_show_state(int32_t window, WindowShowState state);
    void answer_yes_no(bool yes) { answer_ = yes; }
    bool creation_fails = false;  // create_window refuses every window
    int32_t questions_asked() const { return questions_; }
    void set_aspect_hint(int32_t window, int32_t w, int32_t h) override {
        if (HeadlessWindow* hw = find(window)) hw->aspect_w = w, hw->aspect_h = h;
    }
    int32_t cursor_counter_at_question = 0;  // the display counter while the last question was open
    std::string last_question;

private:
    HeadlessWindow* find(int32_t n);
    std::array<HeadlessWindow, 4> windows_;
    ScreenRect work_area_{0, 0, 1920, 1080};
    int32_t extra_w_ = 0, extra_h_ = 0;
    int32_t cursor_x_ = 0, cursor_y_ = 0;
    bool answer_ = true;
    int32_t questions_ = 0;
    std::mutex events_mutex_;
    std::deque<WindowEvent> events_;
};

}  // namespace vantox
