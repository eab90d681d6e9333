#pragma once
// Vector forms of the span kernels, each in its own translation unit with its own instruction
// set. They replace the portable forms of the table's level slot by slot and give the same bytes.
// Internal to src/graphics.

#include "graphics/blend_modes.h"
#include "graphics/pixel_kernels.h"

namespace vantox {

// Replace the vectorisable slots of `table` (already filled for its level) with the forms of
// one instruction set; on other processors they leave the table alone.
void install_sse2_kernels(PixelKernelTable& table);
void install_avx2_kernels(PixelKernelTable& table);
void install_avx512_kernels(PixelKernelTable& table);

// Replace the generic shapes of the blend modes whose table is a closed formula with vector
// forms that give the same bytes; on other processors they leave the table alone.
void install_sse2_blend_kernels(BlendKernelTable& table);
void install_avx2_blend_kernels(BlendKernelTable& table);
void install_avx512_blend_kernels(BlendKernelTable& table);

}  // namespace vantox
