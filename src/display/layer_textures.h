#pragma once
// Layers held as GPU tiles (power-of-two tiles padded with the transparent fill), drawn onto
// the back buffer by blend mode, and the back buffer read back as a layer's pixels.

#include <array>
#include <cstdint>

#include "base/rect.h"

namespace vantox {

struct Engine;
struct LayerState;
struct ObjectNode;

// One axis of a tiling: the smallest power of two from 16 to 8192 not below what is left,
// lowered to the device maximum and then to the layer's bound (0: none). 0, or -1 after the
// overflow box when more than 32 tiles would be needed (nothing is written past `sizes`).
int32_t compute_tiling(Engine& e, int64_t size, int32_t device_max, uint32_t bound, std::array<uint32_t, 32>& sizes,
                       uint8_t& count, bool rows);

// Cuts the target's width x height into tiles and fills them from the source's pixels (rows of
// the target's width). keep 0 makes new tiles, keep 1 refills the existing ones; with keep 1 a
// dirty rectangle (image pixels, inclusive) limits the refill to what it covers. 0, or -1 when
// a tile cannot be made or there is nothing to upload with.
int32_t upload_layer_textures(Engine& e, LayerState& target, const LayerState& source, int keep,
                              const InclusiveRect64* dirty = nullptr);
void release_layer_textures(Engine& e, LayerState& layer);

// Draws the layer's tiles at its draw parameters in a blend mode; 0 drawn or nothing to draw,
// -1 when the device refused.
int32_t draw_layer_d3d(Engine& e, LayerState* layer, int blend_mode);
// The back buffer's top-left width x height into rows of width * 4 bytes; left as it was when
// the device cannot give them. Always 0.
int32_t capture_frame(Engine& e, uint8_t* pixels, int32_t width, int32_t height);

// The layer drawn alone on opaque black and read back as its new pixels, window 0's size.
int render_layer_to_pixels_gpu(Engine& e, ObjectNode* node);

}  // namespace vantox
