#pragma once
// The four window records and the creation of their platform windows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/image_state.h"
#include "platform/window_system.h"
#include "script/hooks.h"
#include "windows/cursor.h"

namespace vantox {

struct Engine;
struct WindowRecord;
struct LayerState;

constexpr size_t max_window_title = 260;

// Allocates the four records (record i numbered i) and marks every window as not existing.
// Returns 0, or -1 when a record cannot be allocated.
int32_t allocate_window_records(Engine& e);
void construct_window_record(Engine& e, WindowRecord& r, int32_t number);
// Called once the base size is set; the title is cut to 260 bytes at a character boundary.
int32_t init_window_record(WindowRecord& r, std::string_view title);
void init_window_bitmap_header(WindowRecord& r);
// The record's title: at most 260 bytes, cut at a character boundary.
void set_window_title(WindowRecord& r, std::string_view title);

// The window system's name for window n: the per-installation name, "_sub_n" appended for
// windows 1 to 3.
std::string window_class_name(std::string_view instance_name, int32_t number);
// The frame flags and the outer top-left corner create_window gives window `r`.
uint32_t window_flags_for(const Engine& e, const WindowRecord& r);
void window_position_for(const Engine& e, const WindowRecord& r, const ScreenRect& work_area, int32_t& x,
                         int32_t& y);

// Creates the record's platform window, hidden: 0, or -1 when the window system refuses (the
// caller reports it).
int32_t create_window(Engine& e, WindowRecord& r, std::string_view class_name, std::string_view title);

// The rectangles that stay visible when a window is shaped by an image: one per horizontal run
// of pixels other than opaque black (colour ignoring alpha not 0), row by row. False when the
// image needs 2000 rectangles or more.
constexpr size_t max_shape_rects = 2000;
bool create_region_from_bitmap(const uint8_t* pixels, int32_t width, int32_t height, std::vector<ScreenRect>& rects);
// Shapes window 0 by the layer's image; 0, or -1 with the shape left unchanged.
int32_t set_window_shape(Engine& e, const LayerState& layer);

// The record of window 0..3; null for any other number or before the records exist.
WindowRecord* window_record(Engine& e, int window);
// A window's active flag. Window 0's is the engine's one focus value (ScriptState), which the
// scheduler and the sound thread read too; its record's flag is not used.
bool window_active(const Engine& e, const WindowRecord& r);
void set_window_active(Engine& e, WindowRecord& r, bool active);
// Shows window 0 at the first tick when its visible flag (from the project) is 1.
void show_window_at_first_tick(Engine& e);
// Window 0's close mode becomes "quit" before its close request is posted.
void mark_window0_quitting(Engine& e);
// Held while a modal box is open: the cursor shows at once and for the box's whole life (no
// tick runs to carry out a request meanwhile), and a cursor the game had hidden is hidden again
// when the box closes, its auto-hide timer as it was.
class BoxCursor {
public:
    explicit BoxCursor(Engine& e);
    ~BoxCursor();
    BoxCursor(const BoxCursor&) = delete;
    BoxCursor& operator=(const BoxCursor&) = delete;

private:
    Engine& e_;
    uint8_t was_shown_ = 1;
    uint8_t timer_running_ = 0;
    uint32_t reveal_time_ = 0;
};
// Another start of the same installation asked for us: window 0 comes to the front, restored
// when minimised.
void raise_window0(Engine& e);
// Window 0's base size and whether the window exists; false before its record exists.
bool window0_size(const Engine& e, Window0Size& out);
// The mouse over window n in its game coordinates, and its base size; false when it does not
// exist. The layer query reads it, so that graphics needs no window code.
bool window_pointer(Engine& e, int n, WindowPointer* out);
// The timer command's screen-saver switch: non-zero refuses the system's screen saver.
void block_screensaver(Engine& e, uint8_t blocked);
// Destroys every window that still exists.
void destroy_windows(Engine& e);

}  // namespace vantox
