#pragma once
// Row kernels of the resamplers, shared by the resize and its tests: the scalar forms are the
// exact results, and the vector form of the bicubic row is checked against its scalar form.

#include <array>
#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace vantox {

struct ResampleRange {
    int32_t first = 0;
    int32_t end = 0;
    bool empty() const { return end <= first; }
};

// One resampling call: the source (a full pixel buffer) and the rectangle's top-left corner,
// the destination, the 24.8 position tables (one entry per destination column and row) and
// the valid destination rows and columns, whose samples' base pixels lie inside the source.
struct ResampleFrame {
    uint8_t* dst = nullptr;
    const uint8_t* src = nullptr;
    int64_t px1 = 0, py1 = 0;
    int32_t src_width = 0, src_height = 0;
    int32_t dst_width = 0, dst_height = 0;
    const int64_t* xs = nullptr;
    const int64_t* ys = nullptr;
    ResampleRange rows, cols;
};

// K[k] = trunc(256 f(k / 256)) of the cubic convolution with a = -1, and per fraction q the
// factors of the taps at offsets -1, 0, 1, 2: K[256 + q], K[q], K[256 - q], K[512 - q].
struct CubicTables {
    std::array<int32_t, 513> k;
    std::array<std::array<int32_t, 4>, 256> by_fraction;
};
const CubicTables& cubic_tables();

// Per fraction q the Lanczos factors trunc(256 lanczos2_weight(|256 d - q| / 256)), d = -2..2.
struct LanczosTables {
    std::array<std::array<int32_t, 5>, 256> by_fraction;
};
const LanczosTables& lanczos_tables();

// Writes the valid columns of destination row i (a valid row).
using BicubicRowFn = void (*)(const ResampleFrame& f, int32_t i);
void bicubic_row_scalar(const ResampleFrame& f, int32_t i);
// Destination pixel (j, i) of a valid row and column, the scalar form.
void bicubic_pixel(const ResampleFrame& f, int32_t i, int32_t j);
void bicubic_row_sse2(const ResampleFrame& f, int32_t i);
BicubicRowFn best_bicubic_row();
// Lanczos rows likewise; the weights are products of per-axis factors, so the vector form sums
// each tap row first and then the rows, exactly.
void lanczos_row(const ResampleFrame& f, int32_t i);
void lanczos_pixel(const ResampleFrame& f, int32_t i, int32_t j);
void lanczos_row_sse2(const ResampleFrame& f, int32_t i);
using LanczosRowFn = void (*)(const ResampleFrame& f, int32_t i);
LanczosRowFn best_lanczos_row();
// Destination row r of the box reduction by factor (>= 1) from (px1, py1); factor 2 goes
// through reduce_2x2 where the blocks lie inside the source.
void box_reduce_row(const ResampleFrame& f, int64_t factor, Reduce2x2Fn reduce_2x2, int32_t r);

}  // namespace vantox
