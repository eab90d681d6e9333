#pragma once
// The 24 span kernels every pixel loop of the engine runs through, chosen once per kernel level.
// Counts are signed byte counts; a count of zero or below does nothing. Pixels are B, G, R, A;
// kernels that work by pixel leave the bytes of a last incomplete pixel alone.
// Levels 2 and 3 give the same results; level 1 differs from them in a few kernels, and both
// differ from the plain formula in the middle of a run, so every form keeps the same split of a
// run into prologue, 8-byte groups and tail.

#include <cstdint>

namespace vantox {

enum class KernelLevel : int32_t { level1 = 1, level2 = 2, level3 = 3 };

// Weights by a mask pixel's blue byte, rebuilt for each masked layer by the compositor.
using MaskWeights = int32_t[256];

using ClearSpanFn = void (*)(uint8_t* dst, int64_t n);
using FillSpanFn = void (*)(uint8_t* dst, int64_t n, uint32_t v);
using BinarySpanFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t n);
using WeightedSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n);
using MaskTransitionFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                                  const int32_t* weights, int32_t progress, int32_t softness, int64_t n);
using LerpSpanFn = void (*)(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t t, int64_t n);
using Reduce2x2Fn = void (*)(uint8_t* dst, const uint8_t* src, int64_t src_width, int64_t count);
using ScaledOpSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t k, int32_t op, int64_t n);

// Opacity-like arguments (a, op, t, k) run 0..256; callers clamp them.
struct PixelKernelTable {
    KernelLevel level = KernelLevel::level1;
    ClearSpanFn clear_span = nullptr;             // 0
    FillSpanFn fill_span_bytes = nullptr;         // 1
    FillSpanFn fill_pixels = nullptr;             // 2
    BinarySpanFn copy_span = nullptr;             // 3
    WeightedSpanFn mix_bytes = nullptr;           // 4
    BinarySpanFn blend_over = nullptr;            // 5
    WeightedSpanFn blend_over_op = nullptr;       // 6
    MaskTransitionFn mask_transition = nullptr;   // 7
    LerpSpanFn lerp_bytes = nullptr;              // 8
    BinarySpanFn add_saturate = nullptr;          // 9
    WeightedSpanFn add_saturate_op = nullptr;     // 10
    BinarySpanFn subtract_saturate = nullptr;     // 11
    BinarySpanFn multiply_bytes = nullptr;        // 12
    BinarySpanFn screen_bytes = nullptr;          // 13
    WeightedSpanFn screen_bytes_op = nullptr;     // 14
    BinarySpanFn max_bytes = nullptr;             // 15
    BinarySpanFn min_bytes = nullptr;             // 16
    BinarySpanFn linear_burn_bytes = nullptr;     // 17
    BinarySpanFn linear_light_bytes = nullptr;    // 18
    Reduce2x2Fn reduce_2x2 = nullptr;             // 19
    BinarySpanFn alpha_compose = nullptr;         // 20
    WeightedSpanFn alpha_compose_op = nullptr;    // 21
    WeightedSpanFn alpha_compose_scaled = nullptr;  // 22 (a = k)
    ScaledOpSpanFn alpha_compose_scaled_op = nullptr;  // 23
};

struct CpuFeatures {
    bool sse = false;
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512bw = false;  // with AVX-512F
};

CpuFeatures detect_cpu_features();

// Level 3 needs SSE2 and its switch, level 2 SSE and its switch; otherwise level 1.
KernelLevel choose_kernel_level(const CpuFeatures& cpu, bool sse_switch, bool sse2_switch);

// The portable forms of a level: the exact results, and the model the vector forms are checked
// against.
PixelKernelTable scalar_pixel_kernels(KernelLevel level);

// The fastest forms of a level this processor runs (vector forms where the processor has them).
PixelKernelTable best_pixel_kernels(KernelLevel level, const CpuFeatures& cpu);

// Probes the processor, chooses the level from the two settings switches (values 2 and 3 of
// the player's settings file) and fills the table.
void init_pixel_kernels(PixelKernelTable& table, bool sse_switch, bool sse2_switch);

// size bytes from the C heap, cleared; null for a size of zero or below or a failed allocation
// (no report). Freed with std::free.
uint8_t* alloc_zeroed(int64_t size);

}  // namespace vantox
