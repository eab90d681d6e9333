#pragma once
// The engine's four top-level windows as the machine shows them. Windows are named by the
// engine's window number (0 to 3). The backend turns what happens to them into plain event
// records that the engine takes from a queue and hands to dispatch_window_message; it never
// closes, resizes or activates anything on its own beyond what the window manager does.
//
// Every call may come from any thread: a backend whose windows live on one GUI thread carries
// calls from other threads there and returns once they ran. After shutdown() such calls return
// at once without running, so a thread blocked in one cannot hold up the end of the program.
// Calls naming a window that does not exist do nothing.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantox {

enum class WindowEventKind : uint8_t {
    paint,         // the client area needs its frame again (shown, exposed, resized)
    move,          // x, y: new position of the window
    size,          // x, y: new client size
    close,         // the engine's own close request (no question asked)
    sys_command,   // code: a system command the player gave the frame (sc_* below); from: the state it left
    activate,      // code: 1 active and not minimised, 0 otherwise
    app_activate,  // code: 1 the application became active, 0 inactive
    key_down,      // code: virtual-key code; key_side: its left/right key; repeat: auto-repeat;
                   // system_key: one the system takes for the menu bar
    key_up,        // code, key_side as key_down
    mouse_down,    // code: 1 left, 2 right, 4 middle; x, y client position
    mouse_up,      // code as mouse_down
    mouse_move,    // x, y client position
    wheel,         // code: wheel delta, 120 per notch, positive away from the player
    drop,          // files: dropped file names, Shift-JIS
    menu_command,  // id: the menu item's command id
    caption_double_click,  // the caption was double-clicked (frames the engine draws only)
    tray,          // code: tray action (tray_* below)
    movie_notify,  // code: the movie backend's notification
};

// System commands, with the values the engine's table of messages uses.
constexpr int32_t sc_minimize = 0xF020;
constexpr int32_t sc_maximize = 0xF030;
constexpr int32_t sc_close = 0xF060;
constexpr int32_t sc_restore = 0xF120;
constexpr int32_t sc_screensave = 0xF140;
constexpr int32_t sc_size_reset = 30001;  // window 0's size-reset item

// System cursor shapes.
enum CursorShape : int32_t {
    cursor_arrow, cursor_ibeam, cursor_wait, cursor_cross, cursor_up_arrow, cursor_size_nwse, cursor_size_nesw,
    cursor_size_we, cursor_size_ns, cursor_size_all, cursor_no, cursor_hand, cursor_app_starting, cursor_help
};

// Tray actions: the mouse messages the tray callback distinguishes.
constexpr int32_t tray_left_down = 0x0201;
constexpr int32_t tray_left_double = 0x0203;
constexpr int32_t tray_right_up = 0x0205;

enum class WindowShowState : uint8_t { normal, minimized, maximized };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::paint;
    int32_t window = 0;
    int32_t x = 0, y = 0;
    int32_t code = 0;
    // Of a shift, control or alt key: the code of the left or right key itself (160..165) when
    // the system tells which was pressed, else 0.
    int32_t key_side = 0;
    bool repeat = false;
    // A system key: Alt, F10, or a key pressed while Alt is held (the keys a menu bar may take).
    bool system_key = false;
    // Of a system command: the window's state before the player changed it. The report comes
    // after the change, so a window restored from iconic no longer is iconic when it arrives.
    WindowShowState from = WindowShowState::normal;
    int64_t id = 0;  // menu_command: the item's command id, whole
    std::vector<std::string> files;
};

// Frame styles of a window.
enum WindowFlags : uint32_t {
    window_frameless = 1u << 0,   // no caption or border
    window_resizable = 1u << 1,   // the player may resize the frame
    window_topmost = 1u << 2,     // stays above other windows
    window_tool = 1u << 3,        // tool window: no task-bar entry
};

struct WindowParams {
    int32_t number = 0;
    std::string class_name;  // the application's name for the window (Shift-JIS)
    std::string title;       // Shift-JIS; the backend converts it for display
    int32_t x = 0, y = 0;    // outer top-left corner
    int32_t client_width = 0, client_height = 0;
    uint32_t flags = 0;
};

struct ScreenRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A 32-bit B, G, R, A image read by a blit; alpha is ignored (the window shows opaque colour).
struct PixelView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int64_t stride = 0;  // bytes per row
};

// A 32-bit B, G, R, A image written in place.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int64_t stride = 0;  // bytes per row
};

// Draws into a window's client image in place (see WindowSystem::write_client); true when it drew.
using ClientWriter = std::function<bool(const PixelTarget& client)>;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates the window hidden; false when it cannot be made.
    virtual bool create_window(const WindowParams& params) = 0;
    virtual void destroy_window(int32_t window) = 0;
    virtual bool window_exists(int32_t window) = 0;
    virtual void set_title(int32_t window, std::string_view sjis_title) = 0;
    virtual void set_visible(int32_t window, bool visible) = 0;
    // False, with nothing changed, when the system cannot put the window in that state (a window
    // manager that does not maximize windows).
    virtual bool set_show_state(int32_t window, WindowShowState state) = 0;
    virtual bool is_minimized(int32_t window) = 0;
    virtual void set_opacity(int32_t window, int32_t opacity_0_256) = 0;
    virtual void move_window(int32_t window, int32_t x, int32_t y) = 0;
    virtual void resize_client(int32_t window, int32_t width, int32_t height) = 0;
    // Outer rectangle and client size; false when the window does not exist.
    virtual bool window_rect(int32_t window, ScreenRect& outer) = 0;
    virtual bool client_size(int32_t window, int32_t& width, int32_t& height) = 0;
    // Smallest and largest client size the player may drag to; 0 for no limit.
    virtual void set_size_limits(int32_t window, int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h) = 0;
    // Asks the window manager to keep the client area at width:height while the player drags
    // the frame (0, 0: no ratio). Window managers may ignore it; the engine corrects the size
    // after the drag all the same.
    virtual void set_aspect_hint(int32_t /*window*/, int32_t /*width*/, int32_t /*height*/) {}
    // The usable area of the primary screen.
    virtual ScreenRect work_area() = 0;
    // The screen nearest to a point: its index among the screens and its geometry.
    virtual void screen_at(int32_t x, int32_t y, int32_t& index, ScreenRect& geometry) = 0;
    // Shapes the window: only the given rectangles (client coordinates) stay visible. An empty
    // list hides the whole client area; clear_shape undoes shaping.
    virtual void set_shape(int32_t window, const std::vector<ScreenRect>& rects) = 0;
    virtual void clear_shape(int32_t window) = 0;

    // Stacking: 0 above the others, 1 always on top, 2 below the others, 3 just below window 0.
    virtual void set_z_order(int32_t window, int32_t order) = 0;
    virtual void set_maximize_button(int32_t window, bool on) = 0;
    // Asks for the player's attention through the task bar; false when the system cannot.
    virtual bool flash_window(int32_t window, int32_t count, int32_t interval_ms) = 0;
    // The screens, in the system's order.
    virtual std::vector<ScreenRect> screens() = 0;
    // Window covers `screen` without a frame; false when the system refuses. leave_fullscreen
    // gives the frame back (the engine then puts the window's place and size back itself).
    virtual bool enter_fullscreen(int32_t window, const ScreenRect& screen) = 0;
    virtual void leave_fullscreen(int32_t window) = 0;

    // One step of the cursor's display counter: the cursor shows while the counter is 0 or more.
    virtual void show_cursor(bool show) = 0;
    // Puts the mouse at a point of the window's client area.
    virtual void set_cursor_position(int32_t window, int32_t x, int32_t y) = 0;
    // The window's cursor becomes a system shape (cursor_arrow ... cursor_help).
    virtual void set_system_cursor(int32_t window, int32_t shape) = 0;
    // The window's cursor becomes a B, G, R, A image with its hot spot; false when the system
    // cannot make it (the cursor stays as it was).
    virtual bool set_image_cursor(int32_t window, const PixelView& image, int32_t hot_x, int32_t hot_y) = 0;

    // Draws src_rect of the image into dst_rect of the client area, stretched by nearest
    // neighbour when the sizes differ (see stretch_blit); the window shows it at once. A
    // non-empty region (client rectangles) limits the drawing, and what the window shows again,
    // to those rectangles: the pixels there are those the whole blit would give.
    virtual void blit(int32_t window, const PixelView& src, const ScreenRect& src_rect, const ScreenRect& dst_rect,
                      std::span<const ScreenRect> region = {}) = 0;
    // Lets `write` draw the client image itself, on the caller's thread, where a blit would copy
    // a finished frame once more: it gets the image at the client area's size, leaves what it does
    // not draw as it was and draws opaque pixels only. When it returns true the window shows the
    // image at once, as after a blit. False, with nothing called, when the window does not exist.
    virtual bool write_client(int32_t window, const ClientWriter& write) = 0;
    // The window's client image as last drawn, opaque B, G, R, A rows (tests, screenshots).
    virtual bool read_client(int32_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) = 0;

    // The mouse position in the window's client coordinates; the screen position when the
    // window does not exist. Called every frame from the thread that runs the ticks: it neither
    // waits on another thread nor, while the mouse is over a window of the program, asks the
    // display server.
    virtual void cursor_position(int32_t window, int32_t& x, int32_t& y) = 0;
    // A screen point in the window's client coordinates; unchanged when the window does not exist.
    virtual void screen_to_client(int32_t window, int32_t& x, int32_t& y) = 0;
    // Lets the player drag the window by the mouse while the button is held.
    virtual void start_system_move(int32_t window) = 0;
    virtual void raise_window(int32_t window) = 0;
    // A modal yes/no question on the window; true for yes.
    virtual bool ask_yes_no(int32_t window, std::string_view sjis_text, std::string_view sjis_caption) = 0;

    // Runs the platform's pending work once (GUI thread only).
    virtual void process_events() = 0;
    // Queues an event as if the window system had produced it (menus, tray, movies).
    virtual void post_event(WindowEvent event) = 0;
    // Moves every queued event to the end of `out`, oldest first.
    virtual void take_events(std::vector<WindowEvent>& out) = 0;
    // From here on calls from other threads return without running.
    virtual void shutdown() = 0;
};

constexpr int32_t vk_alt = 18;
constexpr int32_t vk_f10 = 121;
// Keys the system takes for the menu bar rather than for the window: Alt, F10, and any key
// pressed while Alt is held.
inline bool is_system_key(int32_t virtual_key, bool alt_held) {
    return virtual_key == vk_alt || virtual_key == vk_f10 || alt_held;
}

// The system command that reports a state change the player made through a window's frame:
// minimizing, restoring from iconic (whatever state the window comes back in), maximizing, or
// restoring from maximized.
WindowEvent player_state_command(int32_t window, WindowShowState from, WindowShowState to);

// Copies src_rect of src into dst_rect of a dst_width x dst_height canvas of 32-bit pixels,
// clipped to both, alpha forced opaque. Sizes that differ stretch by nearest neighbour: canvas
// pixel i of the rectangle takes source pixel src_x + i * src_w / dst_w. Both backends draw
// through this so that a window's pixels are the same on every backend.
// A clip limits the canvas pixels written to it, leaving every one it covers as without it.
void stretch_blit(uint32_t* dst, int32_t dst_width, int32_t dst_height, const PixelView& src,
                  const ScreenRect& src_rect, const ScreenRect& dst_rect, const ScreenRect* clip = nullptr);

// The canvas columns [first, end) of a stretch of src_width source columns over dst_width that
// take a source column in [lo, hi] (offsets from the rectangles' corners), by stretch_blit's rule.
struct ColumnSpan {
    int64_t first = 0, end = 0;
};
ColumnSpan stretched_span(int64_t lo, int64_t hi, int64_t src_width, int64_t dst_width);

}  // namespace vantox
