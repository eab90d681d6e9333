#pragma once
// The generic shapes of the table-driven blend modes, generated per mode from its table: the
// portable kernels, and the tails of the vector forms. Internal to src/graphics; unnamed
// namespace for the reason given in pixel_formulas.h.

#include <cstdint>

#include "graphics/blend_modes.h"

namespace vantox {
namespace {

template <int M>
struct Shapes {
    static int32_t t(int32_t s, int32_t d) { return blend_tables().f[M][s][d]; }

    static void opaque_full(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, int32_t, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i < n; ++i) dst[i] = f[src[i]][dst[i]];
    }
    static void opaque_part(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i < n; ++i) {
            int32_t d = dst[i], diff = f[src[i]][d] - d;
            // Difference rounds its partial step toward zero.
            dst[i] = uint8_t(d + (M == 8 ? o * diff / 256 : (diff * o) >> 8));
        }
    }
    static void colour(uint8_t* d, const uint8_t* s, const uint8_t (&f)[256][256], int32_t w, int shift) {
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((f[s[c]][d[c]] - d[c]) * w) >> shift));
    }
    // A transparent source pixel leaves the destination alone: weight 1 would still move it by
    // one step towards T.
    static void alpha_full(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, int32_t, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i + 4 <= n; i += 4)
            if (src[i + 3] != 0) colour(dst + i, src + i, f, src[i + 3] + 1, 8);
    }
    static void alpha_part(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i + 4 <= n; i += 4)
            if (src[i + 3] != 0) colour(dst + i, src + i, f, (o * (src[i + 3] + 1)) >> 8, 8);
    }
    static void masked(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                       const int32_t* weights, int32_t, int32_t, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i + 4 <= n; i += 4) {
            int32_t w = weights[mask[i]];
            if (w > 1) colour(dst + i, src + i, f, w, 8);
        }
    }
    static void masked_alpha(const PixelKernelTable&, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                             const int32_t* weights, int32_t, int32_t, int64_t n) {
        const auto& f = blend_tables().f[M];
        for (int64_t i = 0; i + 4 <= n; i += 4) {
            int32_t w = weights[mask[i]];
            // Normal mode weighs by the source alpha itself, the others by alpha + 1.
            if (w > 1 && src[i + 3] != 0) colour(dst + i, src + i, f, w * (src[i + 3] + (M == 0 ? 0 : 1)), 16);
        }
    }
};

}  // namespace
}  // namespace vantox
