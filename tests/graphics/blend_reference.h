#pragma once
// An independent statement of the blend modes and of what each blend kernel does per pixel, for
// the blend and compositor tests.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace vantox::blend_reference {

// Every mode stated a second way: hard light and overlay through the product table, as the
// table builder forms them, not as the engine's formula does.
inline int P(int r, int x) { return r * x / 255; }
inline int clampi(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline int reference_mode(int mode, int s, int d) {
    switch (mode) {
        case 0: return s;
        case 1: return clampi(s + d);
        case 2: return clampi(s - d);
        case 3: return P(s, d);
        case 4:
            if (d == 0) return s > 0 ? 255 : 0;
            return std::min(255, 255 * s / d);
        case 5: return s + d - P(s, d);
        case 6: return s > d ? s : d;
        case 7: return s < d ? s : d;
        case 8: return s > d ? s - d : d - s;
        case 9: return s + d - 2 * P(s, d);
        case 10:
            if (d < 128) return 2 * s * d / 255;
            if (d == 128) return s;
            return (2 * d - 1 + P(s, 512 - 2 * d)) & 255;
        case 11: return std::min(255, 256 * d / (256 - s));
        case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
        case 13: return clampi(s + d - 255);
        case 14:
            if (s < 128) return 2 * s * d / 255;
            if (s == 128) return d;
            return 2 * s - 257 + P(d, 512 - 2 * s);
        case 15: {
            double r = std::sqrt(256.0 - d);
            long k;
            int m;
            if (s < 128) k = long(16384.0 - r), m = 15;
            else if (d <= 32) k = long(16384.0 - r * (768 - 8 * d)), m = 15;
            else k = long(16384.0 - r), m = 16;
            return clampi(int(d + ((long(s - 128) * k) >> m)));
        }
        case 16:
            if (s == 0) return 0;
            if (s == 255) return 255;
            if (s <= 127) return std::max(0, (510 * s + 255 * d - 65025) / (2 * s));
            return std::min(255, 255 * d / (510 - 2 * s));
        case 17: return clampi(d + 2 * s - 256);
        case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
    return -1;
}

// Per-pixel reference of one (group, mode, slot): the generic shapes from the reference
// formula, and the pixel kernels of the level's portable form where the mode uses one.
inline void reference_row(int group, int mode, int slot, const PixelKernelTable& k, uint8_t* d, const uint8_t* s,
                   const uint8_t* m, const int32_t* w, int o, int64_t n, int progress,
                          int softness) {
    if (group == 0 && slot == 1) {
        switch (mode) {
            case 0: return k.copy_span(d, s, n);
            case 1: return k.add_saturate(d, s, n);
            case 2: return k.subtract_saturate(d, s, n);
            case 3: return k.multiply_bytes(d, s, n);
            case 5: return k.screen_bytes(d, s, n);
            case 6: return k.max_bytes(d, s, n);
            case 7: return k.min_bytes(d, s, n);
            case 13: return k.linear_burn_bytes(d, s, n);
            case 17: return k.linear_light_bytes(d, s, n);
        }
        for (int64_t i = 0; i < n; ++i) d[i] = uint8_t(reference_mode(mode, s[i], d[i]));
        return;
    }
    if (group == 0) {
        if (mode == 0) return k.mix_bytes(d, s, o, n);
        if (mode == 1) return k.add_saturate_op(d, s, o, n);
        if (mode == 5) return k.screen_bytes_op(d, s, o, n);
        for (int64_t i = 0; i < n; ++i) {
            int t = reference_mode(mode, s[i], d[i]) - d[i];
            d[i] = uint8_t(d[i] + (mode == 8 ? o * t / 256 : (t * o) >> 8));
        }
        return;
    }
    if (group == 1 && mode == 0) return slot == 1 ? k.blend_over(d, s, n) : k.blend_over_op(d, s, o, n);
    if (group == 2 && mode == 0 && slot == 1) return k.mask_transition(d, s, m, w, progress, softness, n);
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        // A transparent source pixel of a layer with transparency changes nothing, whatever its
        // weight would be; an opaque layer (group 2) ignores the alpha byte.
        if (group != 2 && s[i + 3] == 0) continue;
        long weight, shift = 8;
        if (group == 1) {
            weight = slot == 1 ? s[i + 3] + 1 : (o * (s[i + 3] + 1)) >> 8;
        } else {
            weight = w[m[i]];
            if (weight <= 1) continue;
            if (group == 3) weight *= s[i + 3] + (mode == 0 ? 0 : 1), shift = 16;
        }
        for (int c = 0; c < 3; ++c) {
            long t = reference_mode(mode, s[i + c], d[i + c]) - d[i + c];
            d[i + c] = uint8_t(d[i + c] + ((t * weight) >> shift));
        }
    }
}

}  // namespace vantox::blend_reference
