#pragma once
// Presentation of the composited frames through the CPU path: each window's screen layer drawn
// into its client area, window 0's scaled to the output size and, in full-screen or maximized,
// centred with black bars around it. The windows' present step (windows/screen_layer.h) hands
// each window's frame here.

#include <cstdint>

namespace vantox {

struct Engine;
struct BitmapHeader;
struct LayerState;

// Draws the screen layer's image into window `window` now: what the compositor changed, or the
// whole frame when the window last showed it another way. The window's header describes the
// drawing.
void present_frame(Engine& e, int window, BitmapHeader& header, LayerState& root);
// Paints the window black over its base area, for a window that has nothing to show.
void present_black(Engine& e, int window, BitmapHeader& header, int32_t base_width, int32_t base_height);

// Something else drew into the window (a movie, black): its next present draws the whole frame.
void forget_presented_frame(Engine& e, int window);

// Makes scaled_frame fit the output size; on failure logs, reports kErrNoMemoryForFile (fatal)
// and sets the output size to 0 so nothing scales into a buffer of the old size. Returns 0 or -1.
int32_t reallocate_scaled_frame(Engine& e);

// Window 0's base size (the game's frame), as the window records give it; false, and 0 x 0,
// before they exist.
bool window0_base_size(const Engine& e, int32_t& width, int32_t& height);

// Width of the black painting: the base width rounded as the header's row alignment did.
int32_t black_paint_width(int32_t base_width);

}  // namespace vantox

namespace vantox {

// Fits window 0's frame (game size) into the target size by the output mode, sets fit_kind and
// reallocates scaled_frame when the output size changed. Returns 0, or -1 when the buffer
// could not be had.
int32_t compute_output_size(Engine& e, int32_t game_w, int32_t game_h, int32_t target_w, int32_t target_h);

}  // namespace vantox
