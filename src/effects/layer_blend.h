#pragma once
// Operations that combine two layers or change a layer's canvas: A drawn over B at a position,
// A and B mixed into C, the pixels in which A and B differ or agree, transparent borders
// trimmed, the canvas grown by margins, and A pasted into B's tile textures.
// x and y place A's top-left pixel on the destination and may be negative; x2, y2 and the B
// indicator are passed by the command but not used by the drawing operations.

#include <cstdint>

#include "graphics/state.h"

namespace vantox {

struct Engine;
struct LayerState;
struct ObjectNode;

// Edge bits of A placed at (x, y) over D: 8 right overhang, 2 bottom, 4 left, 1 top.
int clip_edge_bits(const LayerState& d, const LayerState& a, int64_t x, int64_t y);
// The part of A placed at (x, y) that lies on D; width or height 0 or less when none does.
ClipResult clip_layer_rect_at(const LayerState& d, const LayerState& a, int bits, int64_t x, int64_t y);

int blit_layer_over(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t x2, int64_t y2,
                    int32_t b_indicator);
int blit_layer_over_scaled_dest(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t x2,
                                int64_t y2, int32_t b_indicator);
int blend_two_layers(Engine& e, ObjectNode* a, ObjectNode* b, ObjectNode* c, int64_t x, int64_t y, int64_t x2,
                     int64_t y2, int64_t value, int32_t b_indicator);
int keep_differing_pixels(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t x2, int64_t y2,
                          int64_t value, int32_t b_indicator);
int keep_equal_pixels(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t x2, int64_t y2,
                      int64_t value, int32_t b_indicator);
// side_bits: 8 top, 4 bottom, 2 left, 1 right. 0, or -1 after an allocation failure.
int trim_transparent_edges(Engine& e, ObjectNode* a, ObjectNode* b, int32_t b_indicator, int32_t side_bits);
// 0, or -1 after an allocation failure.
int expand_canvas(Engine& e, ObjectNode* a, ObjectNode* b, int32_t b_indicator, int64_t left, int64_t right,
                  int64_t top, int64_t bottom);
// 0, or -1 when the texture upload failed.
int paste_layer_sprite(Engine& e, ObjectNode* a, ObjectNode* b);

// Rows y1..y2 of the source rectangle, (x2 - x1 + 1) pixels each, to the destination from
// (dst_x, dst_y); the part outside either buffer is left out.
void copy_pixel_rect_to(Engine& e, uint8_t* dst, const uint8_t* src, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                        int64_t src_width, int64_t src_height, int64_t dst_x, int64_t dst_y, int64_t dst_width,
                        int64_t dst_height);

}  // namespace vantox
