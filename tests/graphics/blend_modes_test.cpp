#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blend_modes.h"

namespace vantox {
namespace {

// An independent statement of every mode, written as the table builder of the original
// describes them (hard light and overlay through the product table), not as the engine does.
int P(int r, int x) { return r * x / 255; }
int clampi(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int reference_mode(int mode, int s, int d) {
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

TEST(BlendModes, EveryTableHoldsItsFormulaForAllPairs) {
    const BlendTables& t = blend_tables();
    for (int m = 0; m < kBlendModeCount; ++m)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
                ASSERT_EQ(t.f[m][s][d], reference_mode(m, s, d)) << "mode " << m << " s " << s << " d " << d;
}

TEST(BlendModes, Anchors) {
    struct Case {
        int mode, s, d, want;
    };
    const Case cases[] = {
        {2, 200, 50, 150}, {2, 50, 200, 0},   {4, 1, 0, 255},     {4, 0, 0, 0},       {14, 128, 77, 77},
        {14, 255, 255, 255}, {14, 129, 0, 1}, {10, 0, 255, 253},  {10, 255, 255, 255}, {16, 255, 0, 255},
        {16, 255, 90, 255}, {16, 0, 200, 0},  {18, 100, 250, 200}, {18, 200, 50, 145}, {15, 0, 128, 64},
        {15, 255, 0, 15},   {15, 255, 128, 159}, {15, 200, 32, 51}, {15, 200, 33, 50},  {3, 200, 200, 156},
    };
    for (const Case& c : cases) EXPECT_EQ(blend_formula(c.mode, c.s, c.d), c.want) << c.mode << " " << c.s << " " << c.d;
}

// Per-pixel reference of one (group, mode, slot): the generic shapes from the reference
// formula, and the pixel kernels of the level's portable form where the mode uses one.
void reference_row(int group, int mode, int slot, const PixelKernelTable& k, uint8_t* d, const uint8_t* s,
                   const uint8_t* m, const int32_t* w, int o, int64_t n) {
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
    if (group == 2 && mode == 0 && slot == 1) return k.mask_transition(d, s, m, w, 77, 33, n);
    for (int64_t i = 0; i + 4 <= n; i += 4) {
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

TEST(BlendModes, EveryKernelMatchesTheReferenceInEveryGroupAndSlot) {
    std::mt19937 rng(7);
    const BlendKernelTable& table = blend_kernel_table();
    CpuFeatures cpu = detect_cpu_features();
    int32_t weights[256];
    for (int i = 0; i < 256; ++i) weights[i] = int32_t(rng() % 300) - 30;
    const int64_t n = 4 * 37 + 4;
    for (KernelLevel level : {KernelLevel::level1, KernelLevel::level3}) {
        PixelKernelTable fast = best_pixel_kernels(level, cpu), model = scalar_pixel_kernels(level);
        for (int group = 0; group < 4; ++group)
            for (int mode = 0; mode < kBlendModeCount; ++mode)
                for (int slot = 0; slot < (group == 3 ? 1 : 2); ++slot)
                    for (int o : {1, 77, 128, 255, 256}) {
                        if ((slot == 1) != (o == 256)) continue;
                        alignas(16) uint8_t d[160], s[160], m[160], want[160];
                        for (int i = 0; i < 160; ++i) d[i] = uint8_t(rng()), s[i] = uint8_t(rng()), m[i] = uint8_t(rng());
                        std::memcpy(want, d, sizeof d);
                        int index = mode * 2 + slot;
                        if (group < 2) {
                            BlendRowFn f = group == 0 ? table.opaque[index] : table.alpha[index];
                            ASSERT_NE(f, nullptr);
                            f(fast, d + 4, s + 4, o, n);
                        } else {
                            BlendMaskFn f = group == 2 ? table.masked[index] : table.masked_alpha[index];
                            ASSERT_NE(f, nullptr);
                            f(fast, d + 4, s + 4, m + 4, weights, 77, 33, n);
                        }
                        reference_row(group, mode, slot, model, want + 4, s + 4, m + 4, weights, o, n);
                        ASSERT_EQ(0, std::memcmp(d, want, sizeof d))
                            << "group " << group << " mode " << mode << " slot " << slot << " o " << o << " level "
                            << int(level);
                    }
    }
}

TEST(BlendModes, MaskedKernelAnchors) {
    const BlendKernelTable& table = blend_kernel_table();
    PixelKernelTable k = scalar_pixel_kernels(KernelLevel::level1);
    int32_t weights[256];
    for (int i = 0; i < 256; ++i) weights[i] = 256;
    weights[1] = 1;
    // Group 3, mode 0, opaque source, weight 256.
    uint8_t d[8] = {100, 100, 100, 9, 200, 200, 200, 9}, s[8] = {200, 200, 200, 255, 100, 100, 100, 255};
    uint8_t mask[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    table.masked_alpha[0](k, d, s, mask, weights, 0, 0, 8);
    EXPECT_EQ(d[0], 199);
    EXPECT_EQ(d[4], 100);
    EXPECT_EQ(d[3], 9);
    // A weight of 1 leaves the pixel alone in groups 2 and 3.
    uint8_t d2[4] = {10, 20, 30, 40}, s2[4] = {200, 200, 200, 255}, m2[4] = {1, 0, 0, 0};
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        table.masked[mode * 2](k, d2, s2, m2, weights, 0, 0, 4);
        table.masked_alpha[mode * 2](k, d2, s2, m2, weights, 0, 0, 4);
    }
    const uint8_t want[4] = {10, 20, 30, 40};
    EXPECT_EQ(0, std::memcmp(d2, want, 4));
}

TEST(BlendModes, IndexClampsModeAndOpacity) {
    EXPECT_EQ(blend_kernel_index(3, 256), 7);
    EXPECT_EQ(blend_kernel_index(3, 255), 6);
    EXPECT_EQ(blend_kernel_index(3, 9999), 7);
    EXPECT_EQ(blend_kernel_index(19, 256), 1);
    EXPECT_EQ(blend_kernel_index(200, -5), 0);
}

}  // namespace
}  // namespace vantox
