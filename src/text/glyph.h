#pragma once
// The glyph rasteriser: one character drawn into the current slot's one-bit canvas (at four
// times the size when smooth), measured, and copied into a layer's pixels with a vertical
// two-colour gradient, anti-aliased by 4x4 coverage or as plain one-bit pixels.
//
// Sizes outside 1..256 and a line height that makes the vertical step 0 draw nothing and
// measure 0; a cell that does not lie wholly inside the layer is skipped.

#include <array>
#include <cstdint>
#include <string_view>

namespace vantox {

struct Engine;
struct ObjectNode;

inline constexpr int64_t kMaxGlyphSize = 256;

// Eight one-bit pixels (0 is ink, most significant bit leftmost) -> ink counts of the left and
// right four pixels in the high and low byte.
uint32_t glyph_coverage(uint8_t bits);
// A 4x4 ink count 0..31 -> alpha; a full block is 255.
uint8_t glyph_alpha(uint32_t count);
// A pixel of ink a (0..255) in colour (0x00RRGGBB) over what the layer holds (0xAARRGGBB).
uint32_t composite_ink(uint32_t old, uint32_t a, uint32_t colour);
// The canvas side for a font size 0..256: 64 + 32 * (size / 8).
int32_t glyph_canvas_side(int64_t size);

// The length of the character at the start of text: 2 for a lead byte with a trail byte
// (not NUL) after it, else 1; 0 for empty text.
int glyph_char_length(std::string_view text);

// 0, or -1 after a fatal report (kErrNoFontFace: no face could be made).
int prepare_glyph_canvas(Engine& e, int64_t size, int64_t bold, int64_t font_height, int32_t side);
// Draws the first character of text on the current slot's canvas and measures it; -1 when the
// canvas could not be prepared (nothing drawn, 0 by 0).
int render_glyph(Engine& e, std::string_view text, int64_t size, int64_t bold, int64_t smooth, int32_t& width,
                 int32_t& height);
// Draws the first character of text into the layer; the advance (the measured width).
int32_t draw_glyph(Engine& e, std::string_view text, uint32_t colour_1, uint32_t colour_2, int64_t size,
                   int64_t line_height, int64_t bold, int64_t smooth, int64_t thickness, int64_t x, int64_t y,
                   int64_t transparent_background, ObjectNode* layer);
// Copy the current slot's canvas into the layer.
int blit_glyph_smooth(Engine& e, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height, int64_t x,
                      int64_t y, int64_t transparent_background, ObjectNode* layer);
int blit_glyph_mono(Engine& e, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height, int64_t x,
                    int64_t y, int64_t transparent_background, ObjectNode* layer);

}  // namespace vantox
