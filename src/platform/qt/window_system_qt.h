#pragma once
// The window system on Qt Widgets: one top-level widget per engine window, drawing a client
// image that blits write into. Widgets live on the GUI thread (the thread that made the
// QApplication); calls from other threads are carried there and wait for their result.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window_system.h"

class QWidget;

namespace vantox {

class GameWindow;

// Runs functions on the GUI thread for other threads, in place of a blocking queued call that
// nothing could release. A call waits until its function ran; after close() every call still
// waiting for its turn, and every later one, returns false without running it, so a thread
// blocked here never holds up the GUI thread's shutdown.
class GuiThreadCalls final : public QObject {
public:
    GuiThreadCalls();
    bool call(const std::function<void()>& fn);
    void close();

private:
    struct Task {
        std::function<void()> fn;
        bool started = false, done = false;
    };
    void run_pending();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Task>> pending_;
    bool closed_ = false;
};

// Where the pointer is, for any thread and without a wait: the pointer events of the program's
// own windows keep it while the pointer is over one of them, so a frame costs the X server
// nothing. Only while it is over none is the X server asked, on the GUI thread.
class PointerWatch final : public QObject {
public:
    PointerWatch();
    // The last screen position known; false when the pointer is over no window of the program,
    // where the position may be old (see refresh).
    bool position(int32_t& x, int32_t& y) const;
    void set_position(QPoint p);
    // Asks the X server where the pointer is: at once on the GUI thread; from another thread
    // later on the GUI thread, without waiting for it (the next position() has it).
    void refresh();
    // Asks of the X server so far (tests count them).
    int64_t queries() const { return queries_.load(std::memory_order_relaxed); }
    // GUI thread: runs on each pointer event and change of a window's place, before the
    // position is kept, so that the windows' corners kept beside it match it.
    std::function<void()> on_pointer_event;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void query();
    void leave(const QObject* window);
    std::atomic<uint64_t> position_{0};  // x in the high half, y in the low half
    std::atomic<bool> inside_{false};
    std::atomic<bool> query_queued_{false};
    std::atomic<int64_t> queries_{0};
    std::vector<const QObject*> under_;  // GUI thread: the windows the pointer entered and has not left
};

class QtWindowSystem final : public WindowSystem {
public:
    QtWindowSystem();  // a QApplication must exist
    ~QtWindowSystem() override;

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
    void set_aspect_hint(int32_t window, int32_t width, int32_t height) override;
    ScreenRect work_area() override;
    void screen_at(int32_t x, int32_t y, int32_t& index, ScreenRect& geometry) override;
    void set_shape(int32_t window, const std::vector<ScreenRect>& rects) override;
    void clear_shape(int32_t window) override;
    // Window commands, full-screen and cursors (window_commands_qt.cpp).
    void set_z_order(int32_t window, int32_t order) override;
    void set_maximize_button(int32_t window, bool on) override;
    bool flash_window(int32_t window, int32_t count, int32_t interval_ms) override;
    std::vector<ScreenRect> screens() override;
    bool enter_fullscreen(int32_t window, const ScreenRect& screen) override;
    void leave_fullscreen(int32_t window) override;
    void show_cursor(bool show) override;
    void set_cursor_position(int32_t window, int32_t x, int32_t y) override;
    void set_system_cursor(int32_t window, int32_t shape) override;
    bool set_image_cursor(int32_t window, const PixelView& image, int32_t hot_x, int32_t hot_y) override;
    void blit(int32_t window, const PixelView& src, const ScreenRect& src_rect, const ScreenRect& dst_rect,
              std::span<const ScreenRect> region = {}) override;
    bool write_client(int32_t window, const ClientWriter& write) override;
    bool read_client(int32_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override;
    void cursor_position(int32_t window, int32_t& x, int32_t& y) override;
    void screen_to_client(int32_t window, int32_t& x, int32_t& y) override;
    void start_system_move(int32_t window) override;
    void raise_window(int32_t window) override;
    bool ask_yes_no(int32_t window, std::string_view sjis_text, std::string_view sjis_caption) override;
    void process_events() override;
    void post_event(WindowEvent event) override;
    void take_events(std::vector<WindowEvent>& out) override;
    void shutdown() override;

    // The widget of a window, for tests that grab what it shows. A menu bar lies across its top,
    // outside the client area.
    QWidget* widget(int32_t window);
    // On the GUI thread: the menu host laid a bar of this height across the window's top (0: none).
    void set_menu_bar_height(int32_t window, int32_t height);
    // A point of the window's client area on the screen; a screen point without the window.
    QPoint client_to_global(int32_t window, QPoint client);
    // The one way other threads reach the GUI thread: dialogs and desktop facts use it too, so
    // shutdown() releases every waiting caller.
    GuiThreadCalls& gui_calls() { return *calls_; }
    PointerWatch& pointer() { return *pointer_; }
    // GUI thread: a window's client corner on the screen and its minimized state changed, as
    // read without waiting by other threads.
    void publish_window(int32_t window, QPoint client_corner, bool minimized);
    // For this long after the engine set a window's state or showed it, a different state the
    // window system reports is its late echo of an earlier state, not the player's action: the
    // engine's state is asked for again and nothing is reported.
    int32_t state_settle_ms = 1000;

private:
    GameWindow* find(int32_t n);
    // Runs fn on the GUI thread; false when it could not run (after shutdown).
    bool on_gui(const std::function<void()>& fn);

    std::unique_ptr<GuiThreadCalls> calls_;
    std::unique_ptr<PointerWatch> pointer_;
    std::array<QPointer<GameWindow>, 4> windows_;
    // What the frame reads of each window every turn, kept here by the GUI thread so that no
    // turn waits on it: whether the window exists, its client corner on the screen (packed as
    // PointerWatch's position) and whether it is minimized.
    struct Published {
        std::atomic<bool> exists{false}, minimized{false};
        std::atomic<uint64_t> client_corner{0};
    };
    std::array<Published, 4> published_;
    std::mutex events_mutex_;
    std::deque<WindowEvent> events_;
    int32_t cursor_counter_ = 0;  // the cursor's display counter (GUI thread)
};

// The virtual-key code of a Qt key (0 when it has none); `side` receives the left/right
// variant of Shift, Ctrl and Alt (160 to 165) when the native key tells it, else 0.
int32_t qt_key_to_virtual_key(int key, bool keypad, uint32_t native_keysym, int32_t* side);

}  // namespace vantox
