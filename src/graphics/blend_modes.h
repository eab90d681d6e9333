#pragma once
// The 19 blend modes and their row kernels for the four drawing situations (opaque layer,
// layer with transparency, opaque layer under a mask transition, transparent layer under a
// mask transition), each at full and partial opacity. Each mode's formula is written once
// (blend_formula); its lookup table and every kernel form are generated from it.

#include <array>
#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace vantox {

inline constexpr int32_t kBlendModeCount = 19;

// F(s, d) of a mode for one channel (s source byte, d destination byte).
int32_t blend_formula(int32_t mode, int32_t s, int32_t d);

// One 256 x 256 table [s][d] per mode. Process-wide constant data, built once.
struct BlendTables {
    uint8_t f[kBlendModeCount][256][256];
};
const BlendTables& blend_tables();

// Kernels of groups 0 and 1 take (dst, src, opacity, n); groups 2 and 3 take the mask row and
// the weights the compositor built for the layer. Mode-0 forms call the level's pixel kernels.
using BlendRowFn = void (*)(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t opacity, int64_t n);
using BlendMaskFn = void (*)(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                             const int32_t* weights, int32_t progress, int32_t softness, int64_t n);

// Index mode * 2 + slot, slot = opacity >> 8. Entries 38 and 39 and the odd entries of group 3
// stay empty, as the job that uses group 3 always asks for slot 0.
struct BlendKernelTable {
    std::array<BlendRowFn, 40> opaque{};        // group 0, job 101
    std::array<BlendRowFn, 40> alpha{};         // group 1, job 103
    std::array<BlendMaskFn, 40> masked{};       // group 2, job 102
    std::array<BlendMaskFn, 40> masked_alpha{}; // group 3, job 104
};

void build_blend_tables(BlendTables& tables, BlendKernelTable& kernels);
const BlendKernelTable& blend_kernel_table();

// A mode past 18 draws as mode 0 and the opacity is limited to 0..256, so a bad value read from
// a layer can never index past the table or reach an empty entry.
inline int32_t blend_kernel_index(int32_t mode, int32_t opacity) {
    if (mode < 0 || mode >= kBlendModeCount) mode = 0;
    return mode * 2 + (opacity >= 256 ? 1 : 0);
}

}  // namespace vantox
