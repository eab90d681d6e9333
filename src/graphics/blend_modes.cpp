/*
 * Computes each blend mode's per-channel formula, builds the lookup tables from it and fills the
 * kernel table that the compositor indexes by mode and opacity slot. build_blend_tables evaluates
 * blend_formula for every mode, s and d. fill_kernels puts the table-driven shapes into every
 * slot, then replaces the mode 0 entries and several opaque entries with the level's pixel
 * kernels. Both tables are built by function-local statics on their first call, and the kernel
 * table then gets the vector forms of the widest instruction set detected.
 */
#include "graphics/blend_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "graphics/blend_shapes.h"
#include "graphics/pixel_kernels_vector.h"
#include "platform/memory.h"

namespace vantox {

namespace {

int32_t clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Hard light; overlay is the same with the arguments exchanged.
int32_t hard_light(int32_t s, int32_t d) {
    // Truncating division, for example s = 100, d = 200 gives 40000 / 255 = 156.
    if (s < 128) return 2 * s * d / 255;
    if (s == 128) return d;
    // For example s = 200, d = 100 gives 143 + 11200 / 255 = 143 + 43 = 186, and s = d = 255 gives
    // 253 + 2 = 255, so the result stays within 0..255.
    return 2 * s - 257 + d * (512 - 2 * s) / 255;
}

// The curve is discontinuous at d = 32 for light sources; games were made against it.
int32_t soft_light(int32_t s, int32_t d) {
    double root = std::sqrt(double(256 - d));
    int32_t k, m = 15;
    if (s < 128) {
        k = int32_t(16384.0 - root);
    } else if (d <= 32) {
        k = int32_t(16384.0 - root * double(768 - 8 * d));
    } else {
        k = int32_t(16384.0 - root);
        m = 16;
    }
    // s = 128 leaves d unchanged, and the clamp keeps the shifted step within 0..255.
    return clamp255(d + (((s - 128) * k) >> m));
}

int32_t vivid_light(int32_t s, int32_t d) {
    // Handling 0 and 255 first keeps the divisors 2 * s and 510 - 2 * s from being zero.
    if (s == 0) return 0;
    if (s == 255) return 255;
    // For example s = 64, d = 200 gives (32640 + 51000 - 65025) / 128 = 18615 / 128 = 145.
    if (s < 128) return std::max(0, (510 * s + 255 * d - 65025) / (2 * s));
    return std::min(255, 255 * d / (510 - 2 * s));
}

}  // namespace

// Mode 0 and any mode outside 1..18 return s unchanged.
int32_t blend_formula(int32_t mode, int32_t s, int32_t d) {
    switch (mode) {
        case 1: return std::min(255, s + d);
        case 2: return std::max(0, s - d);
        // The product is truncated, which matches div255 in the vector forms, so the table and the
        // vector paths agree exactly.
        case 3: return s * d / 255;
        // A zero destination would otherwise divide by zero.
        case 4: return d == 0 ? (s > 0 ? 255 : 0) : std::min(255, 255 * s / d);
        case 5: return s + d - s * d / 255;
        case 6: return std::max(s, d);
        case 7: return std::min(s, d);
        case 8: return std::abs(s - d);
        // The product is truncated before it is doubled, which is the order the vector form p + p
        // follows.
        case 9: return s + d - 2 * (s * d / 255);
        case 10: return hard_light(d, s);
        // s is at most 255, so the divisors here and below are at least 1.
        case 11: return std::min(255, 256 * d / (256 - s));
        case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
        case 13: return clamp255(s + d - 255);
        case 14: return hard_light(s, d);
        case 15: return soft_light(s, d);
        case 16: return vivid_light(s, d);
        case 17: return clamp255(d + 2 * s - 256);
        case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
        default: return s;
    }
}

namespace {

// Modes whose opaque forms are pixel kernels of the level.
template <BinarySpanFn PixelKernelTable::*Slot>
void opaque_by_kernel(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t, int64_t n) {
    (k.*Slot)(dst, src, n);
}
template <WeightedSpanFn PixelKernelTable::*Slot>
void weighted_by_kernel(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
    (k.*Slot)(dst, src, o, n);
}
void masked_by_kernel(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                      const int32_t* weights, int32_t progress, int32_t softness, int64_t n) {
    k.mask_transition(dst, src, mask, weights, progress, softness, n);
}

// Even slots hold the partial-opacity forms and odd slots the full ones; the masked shape ignores
// opacity, so it goes into both slots.
template <int M>
void fill_mode(BlendKernelTable& t) {
    using S = Shapes<M>;
    t.opaque[M * 2] = S::opaque_part;
    t.opaque[M * 2 + 1] = S::opaque_full;
    t.alpha[M * 2] = S::alpha_part;
    t.alpha[M * 2 + 1] = S::alpha_full;
    t.masked[M * 2] = S::masked;
    t.masked[M * 2 + 1] = S::masked;
    t.masked_alpha[M * 2] = S::masked_alpha;
}

template <int... M>
void fill_modes(BlendKernelTable& t, std::integer_sequence<int, M...>) {
    (fill_mode<M>(t), ...);
}

void fill_kernels(BlendKernelTable& t) {
    // Resetting the table first leaves every slot that is not written below null.
    t = BlendKernelTable{};
    // The generic shapes go in first, so the assignments that follow replace them with the level's
    // pixel kernels for mode 0 and for the listed opaque forms.
    fill_modes(t, std::make_integer_sequence<int, kBlendModeCount>{});
    using K = PixelKernelTable;
    t.opaque[0 * 2 + 1] = opaque_by_kernel<&K::copy_span>;
    t.opaque[0 * 2] = weighted_by_kernel<&K::mix_bytes>;
    t.alpha[0 * 2 + 1] = opaque_by_kernel<&K::blend_over>;
    t.alpha[0 * 2] = weighted_by_kernel<&K::blend_over_op>;
    t.masked[0 * 2 + 1] = masked_by_kernel;
    t.opaque[1 * 2 + 1] = opaque_by_kernel<&K::add_saturate>;
    t.opaque[1 * 2] = weighted_by_kernel<&K::add_saturate_op>;
    t.opaque[2 * 2 + 1] = opaque_by_kernel<&K::subtract_saturate>;
    t.opaque[3 * 2 + 1] = opaque_by_kernel<&K::multiply_bytes>;
    t.opaque[5 * 2 + 1] = opaque_by_kernel<&K::screen_bytes>;
    t.opaque[5 * 2] = weighted_by_kernel<&K::screen_bytes_op>;
    t.opaque[6 * 2 + 1] = opaque_by_kernel<&K::max_bytes>;
    t.opaque[7 * 2 + 1] = opaque_by_kernel<&K::min_bytes>;
    t.opaque[13 * 2 + 1] = opaque_by_kernel<&K::linear_burn_bytes>;
    t.opaque[17 * 2 + 1] = opaque_by_kernel<&K::linear_light_bytes>;
}

}  // namespace

void build_blend_tables(BlendTables& tables, BlendKernelTable& kernels) {
    for (int m = 0; m < kBlendModeCount; ++m)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) tables.f[m][s][d] = uint8_t(blend_formula(m, s, d));
    // fill_kernels resets the caller's kernel table before filling it.
    fill_kernels(kernels);
}

namespace {

// The tables are built at their first use, apart from the kernels: a game that draws only in
// mode 0 never needs them, and the first frame does not wait for 1.2 MB to be computed.
struct BuiltTables {
    std::unique_ptr<BlendTables> tables{new BlendTables};  // every entry written below
    BuiltTables() {
        prefault_memory(tables.get(), sizeof(BlendTables));
        // Only the lookup tables are kept, so the kernels built alongside them are thrown away.
        BlendKernelTable unused;
        build_blend_tables(*tables, unused);
    }
};

struct BuiltKernels {
    BlendKernelTable kernels;
    BuiltKernels() {
        // Portable forms go in first; a vector install overwrites only the slots
        // ClosedMode::install writes, and only the widest detected level is installed.
        fill_kernels(kernels);
        CpuFeatures cpu = detect_cpu_features();
        if (cpu.avx512bw)
            install_avx512_blend_kernels(kernels);
        else if (cpu.avx2)
            install_avx2_blend_kernels(kernels);
        else if (cpu.sse2)
            install_sse2_blend_kernels(kernels);
    }
};

}  // namespace

const BlendTables& blend_tables() {
    // The statics are initialised once, even when the first calls are concurrent; the generic
    // shapes call this function, so the first such kernel to run triggers the build.
    static const BuiltTables built;
    return *built.tables;
}

const BlendKernelTable& blend_kernel_table() {
    static const BuiltKernels built;
    return built.kernels;
}

}  // namespace vantox
