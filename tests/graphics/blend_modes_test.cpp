/*
 * Checks the blend module at three depths: the per-mode 256×256 tables against `reference_mode`,
 * fixed anchors of `blend_formula`, and the row kernels of the four groups (opaque, alpha, masked,
 * masked_alpha) against `reference_row` or against the scalar kernels. Kernels come from the
 * shared `blend_kernel_table()` and take a `PixelKernelTable` chosen per `KernelLevel`, either
 * scalar or the best the detected CPU allows. Kernel entries sit at `mode * 2 + slot`, where slot
 * 1 is the full-opacity entry that runs with o = 256. Run lengths are passed in bytes.
 */
#include "graphics/blend_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "graphics/blend_reference.h"
#include "graphics/pixel_kernels_vector.h"

namespace vantox {
namespace blend_modes_test {
namespace {

using namespace blend_reference;

// Covers every (s, d) pair of every mode; `ASSERT_EQ` stops at the first mismatch instead of
// reporting thousands of failures.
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
    // The first two cases show mode 2 clipping at zero: s 200, d 50 gives 150, while s 50, d 200
    // gives 0 rather than a wrapped value.
    const Case cases[] = {
        {2, 200, 50, 150},   {2, 50, 200, 0},     {4, 1, 0, 255},      {4, 0, 0, 0},        {14, 128, 77, 77},
        {14, 255, 255, 255}, {14, 129, 0, 1},     {10, 0, 255, 253},   {10, 255, 255, 255}, {16, 255, 0, 255},
        {16, 255, 90, 255},  {16, 0, 200, 0},     {18, 100, 250, 200}, {18, 200, 50, 145},  {15, 0, 128, 64},
        {15, 255, 0, 15},    {15, 255, 128, 159}, {15, 200, 32, 51},   {15, 200, 33, 50},   {3, 200, 200, 156},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blend_formula(c.mode, c.s, c.d), c.want) << c.mode << " " << c.s << " " << c.d;
}

TEST(BlendModes, EveryKernelMatchesTheReferenceInEveryGroupAndSlot) {
    std::mt19937 rng(7);
    const BlendKernelTable& table = blend_kernel_table();
    CpuFeatures cpu = detect_cpu_features();
    int32_t weights[256];
    // Weights run from -30 to 269, so values outside 0..256 reach the kernels too.
    for (int i = 0; i < 256; ++i) weights[i] = int32_t(rng() % 300) - 30;
    // 152 bytes, that is 38 pixels, written from offset 4 into 160-byte buffers, which leaves four
    // guard bytes on each side.
    const int64_t n = 4 * 37 + 4;
    for (KernelLevel level : {KernelLevel::level1, KernelLevel::level3}) {
        PixelKernelTable fast = best_pixel_kernels(level, cpu), model = scalar_pixel_kernels(level);
        for (int group = 0; group < 4; ++group)
            for (int mode = 0; mode < kBlendModeCount; ++mode)
                for (int slot = 0; slot < (group == 3 ? 1 : 2); ++slot)
                    for (int o : {1, 77, 128, 255, 256}) {
                        // Slot 1 runs only with o = 256 and slot 0 only with o from 1 to 255, as
                        // `blend_kernel_index` assigns them.
                        if ((slot == 1) != (o == 256)) continue;
                        alignas(16) uint8_t d[160], s[160], m[160], want[160];
                        for (int i = 0; i < 160; ++i)
                            d[i] = uint8_t(rng()), s[i] = uint8_t(rng()), m[i] = uint8_t(rng());
                        // `want` starts as a copy of `d`, so the guard bytes must still match
                        // after both writes; any write outside the run fails the `memcmp`.
                        std::memcpy(want, d, sizeof d);
                        int index = mode * 2 + slot;
                        if (group < 2) {
                            BlendRowFn f = group == 0 ? table.opaque[index] : table.alpha[index];
                            ASSERT_NE(f, nullptr);
                            f(fast, d + 4, s + 4, o, n);
                        } else {
                            BlendMaskFn f = group == 2 ? table.masked[index] : table.masked_alpha[index];
                            ASSERT_NE(f, nullptr);
                            // The masked kernels take no o. The o loop only repeats them on fresh
                            // random data, while 77 and 33 go to `reference_row` as well.
                            f(fast, d + 4, s + 4, m + 4, weights, 77, 33, n);
                        }
                        // The reference uses the scalar kernels of the same level, so the fast and
                        // scalar paths must agree byte for byte.
                        reference_row(group, mode, slot, model, want + 4, s + 4, m + 4, weights, o, n, 77, 33);
                        ASSERT_EQ(0, std::memcmp(d, want, sizeof d))
                            << "group " << group << " mode " << mode << " slot " << slot << " o " << o << " level "
                            << int(level);
                    }
    }
}

TEST(BlendModes, TransparentSourcePixelsChangeNothingInEveryModeWithTransparency) {
    // Layers with transparency, with and without a mask, every mode and slot, at each level:
    // pixels of alpha 0 keep all four destination bytes.
    std::mt19937 rng(11);
    const BlendKernelTable& table = blend_kernel_table();
    CpuFeatures cpu = detect_cpu_features();
    int32_t weights[256];
    // Weights fall from 256 at mask 0. With the mask all zero, variant 3 runs at weight 256.
    for (int i = 0; i < 256; ++i) weights[i] = 256 - i;
    for (KernelLevel level : {KernelLevel::level1, KernelLevel::level2, KernelLevel::level3})
        for (const PixelKernelTable& k : {scalar_pixel_kernels(level), best_pixel_kernels(level, cpu)})
            for (int mode = 0; mode < kBlendModeCount; ++mode)
                for (int variant = 0; variant < 4; ++variant) {
                    alignas(32) uint8_t d[4 * 40], s[4 * 40], m[4 * 40], before[4 * 40];
                    for (int i = 0; i < 4 * 40; ++i) d[i] = uint8_t(rng()), s[i] = uint8_t(rng()), m[i] = 0;
                    // A transparent run long enough for whole vector steps, then single pixels.
                    for (int p = 0; p < 40; ++p) s[4 * p + 3] = p < 17 || p % 3 == 0 ? 0 : uint8_t(1 + rng() % 255);
                    std::memcpy(before, d, sizeof d);
                    // Variant 0 is the full-opacity slot, variants 1 and 2 take partial opacities
                    // up to the top of slot 0's range, and variant 3 is the masked form.
                    if (variant == 0) table.alpha[mode * 2 + 1](k, d, s, 256, sizeof d);
                    if (variant == 1) table.alpha[mode * 2](k, d, s, 77, sizeof d);
                    if (variant == 2) table.alpha[mode * 2](k, d, s, 255, sizeof d);
                    if (variant == 3) table.masked_alpha[mode * 2](k, d, s, m, weights, 77, 0, sizeof d);
                    for (int p = 0; p < 40; ++p) {
                        // Only alpha-0 pixels are checked; the others may change.
                        if (s[4 * p + 3] != 0) continue;
                        ASSERT_EQ(0, std::memcmp(d + 4 * p, before + 4 * p, 4))
                            << "mode " << mode << " variant " << variant << " level " << int(level) << " pixel " << p;
                    }
                }
}

TEST(BlendModes, VectorFormsOfClosedModesGiveTheTableOverAllPairs) {
    // Every kernel a vector form replaces, on all 65,536 (s, d) pairs at once: colour and alpha
    // bytes both carry pairs, source alphas include 0 and 255 (where a full-opacity kernel of a
    // layer with transparency gives the table's value itself), and the run ends on a tail.
    auto tables = std::make_unique<BlendTables>();
    BlendKernelTable scalar;
    // Building the tables also fills `scalar`, which is the baseline each vector form is compared
    // against.
    build_blend_tables(*tables, scalar);
    CpuFeatures cpu = detect_cpu_features();
    struct Form {
        const char* name;
        void (*install)(BlendKernelTable&);
        bool runs;
    };
    const Form forms[] = {{"sse2", install_sse2_blend_kernels, cpu.sse2},
                          {"avx2", install_avx2_blend_kernels, cpu.avx2},
                          {"avx512", install_avx512_blend_kernels, cpu.avx512bw}};
    // 16,385 pixels. Byte i of `src` holds i >> 8 and byte i of `dst` holds i, so across the first
    // 65,536 bytes each (s, d) pair appears once, and the extra pixel gives a tail.
    const int64_t pixels = 65536 / 4 + 1;
    std::vector<uint8_t> src(size_t(pixels) * 4 + 16), dst(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i >> 8), dst[i] = uint8_t(i);
    const uint8_t alphas[] = {0, 255, 1, 128, 254};
    std::mt19937 rng(3);
    PixelKernelTable k = scalar_pixel_kernels(KernelLevel::level3);
    int replaced = 0;
    for (const Form& form : forms) {
        if (!form.runs) continue;
        // Each form installs into its own copy of the scalar table, so entries it does not replace
        // stay scalar.
        BlendKernelTable vec = scalar;
        form.install(vec);
        for (int group = 0; group < 2; ++group)
            for (int index = 0; index < 40; ++index) {
                BlendRowFn v = group == 0 ? vec.opaque[size_t(index)] : vec.alpha[size_t(index)];
                BlendRowFn s = group == 0 ? scalar.opaque[size_t(index)] : scalar.alpha[size_t(index)];
                // Only entries the form replaced are compared, and `replaced` counts them.
                if (v == s) continue;
                ++replaced;
                // Partial opacities at the ends and around the half, where a weighted step of
                // one sign rounds differently from a signed one, then random ones.
                const int32_t opacities[] = {255, 1, 2, 127, 128, 129, 200};
                // Full-opacity entries get 3 rounds; partial ones get 9: the seven listed
                // opacities, then two random ones.
                const int rounds = index % 2 == 1 ? 3 : int(std::size(opacities)) + 2;
                for (int round = 0; round < rounds; ++round) {
                    std::vector<uint8_t> from = src;
                    if (group == 1)
                        for (int64_t p = 0; p < pixels; ++p)
                            from[size_t(4 * p + 3)] = round == 0 ? alphas[p % 5] : uint8_t(rng());
                    int32_t o = index % 2 == 1                       ? 256
                                : round < int(std::size(opacities)) ? opacities[round]
                                                                     : int32_t(1 + rng() % 255);
                    // Shifts the start by 0 to 2 bytes and trims 0, 3 or 6 bytes. For example,
                    // round 1 starts one byte in and covers 65,537 bytes, so vector loops begin
                    // unaligned and end on different tails.
                    int64_t offset = round % 3, n = pixels * 4 - round % 3 * 3;
                    std::vector<uint8_t> a = dst, b = dst;
                    v(k, a.data() + offset, from.data() + offset, o, n);
                    s(k, b.data() + offset, from.data() + offset, o, n);
                    // Whole buffers are compared, so bytes outside the run must also be left
                    // untouched.
                    ASSERT_EQ(a, b) << form.name << " group " << group << " mode " << index / 2 << " slot "
                                    << index % 2 << " o " << o << " round " << round;
                }
            }
    }
    // Where SSE2 runs, at least one entry must have been replaced, so the test cannot pass without
    // comparing anything.
    if (cpu.sse2) {
        EXPECT_GT(replaced, 0);
    }
}

TEST(BlendModes, MaskedKernelAnchors) {
    const BlendKernelTable& table = blend_kernel_table();
    PixelKernelTable k = scalar_pixel_kernels(KernelLevel::level1);
    int32_t weights[256];
    // Mask value 0 maps to weight 256 and mask value 1 to weight 1.
    for (int i = 0; i < 256; ++i) weights[i] = 256;
    weights[1] = 1;
    // Group 3, mode 0, opaque source, weight 256.
    uint8_t d[8] = {100, 100, 100, 9, 200, 200, 200, 9}, s[8] = {200, 200, 200, 255, 100, 100, 100, 255};
    uint8_t mask[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // With weight 256 and opaque sources, the first pixel goes from 100 to 199 and the second
    // stays at 100, while the destination alpha byte stays 9.
    table.masked_alpha[0](k, d, s, mask, weights, 0, 0, 8);
    EXPECT_EQ(d[0], 199);
    EXPECT_EQ(d[4], 100);
    EXPECT_EQ(d[3], 9);
    // A weight of 1 leaves the pixel alone in groups 2 and 3.
    uint8_t d2[4] = {10, 20, 30, 40}, s2[4] = {200, 200, 200, 255}, m2[4] = {1, 0, 0, 0};
    // `d2` is reused by every mode in both groups, so any single change would still show in the
    // final comparison.
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        table.masked[mode * 2](k, d2, s2, m2, weights, 0, 0, 4);
        table.masked_alpha[mode * 2](k, d2, s2, m2, weights, 0, 0, 4);
    }
    const uint8_t want[4] = {10, 20, 30, 40};
    EXPECT_EQ(0, std::memcmp(d2, want, 4));
}

TEST(BlendModes, IndexClampsModeAndOpacity) {
    // Index is mode * 2 plus 1 at full opacity. Opacity above 256 counts as full, out-of-range
    // modes such as 19 and 200 fall to mode 0, and negative opacity falls to slot 0.
    EXPECT_EQ(blend_kernel_index(3, 256), 7);
    EXPECT_EQ(blend_kernel_index(3, 255), 6);
    EXPECT_EQ(blend_kernel_index(3, 9999), 7);
    EXPECT_EQ(blend_kernel_index(19, 256), 1);
    EXPECT_EQ(blend_kernel_index(200, -5), 0);
}

}  // namespace
}  // namespace blend_modes_test
}  // namespace vantox
