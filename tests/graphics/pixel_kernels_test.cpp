/*
 * Checks that every vector kernel table gives exactly the bytes of the portable table of the same
 * level, then fixes the portable kernels' defining results. vector_forms lists the vector
 * installers with whether this CPU runs them, and with_form overlays one installer on a copy of a
 * level's portable table. kernel_calls wraps every kernel behind one Call signature, so
 * expect_same can drive any kernel on two copies of the same Buffers and compare the whole
 * destination array. The lattice and seeded random tests sweep forms, levels, kernels, parameters,
 * offsets and counts; the remaining tests pin exact values, alignment splits, empty counts and
 * level choice.
 */
#include "graphics/pixel_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/pixel_kernels_vector.h"

namespace vantox {
namespace pixel_kernels_test {
namespace {

// Only levels 1 and 3 are swept by the matching tests; level 2 is reached through every_form and
// the prologue check in MixBytesAtHalfDependsOnLevelAndPlaceInTheRun.
const KernelLevel kLevels[] = {KernelLevel::level1, KernelLevel::level3};

// Each vector form this processor runs, installed over the portable forms of a level.
struct VectorForm {
    const char* name;
    void (*install)(PixelKernelTable&);
    // False when the CPU lacks the feature; each test skips such forms, so the vector code is only
    // ever called on processors that report the feature.
    bool runs;
};
std::vector<VectorForm> vector_forms() {
    CpuFeatures cpu = detect_cpu_features();
    // The avx512 form is gated on the avx512bw flag alone.
    return {{"sse2", install_sse2_kernels, cpu.sse2},
            {"avx2", install_avx2_kernels, cpu.avx2},
            {"avx512", install_avx512_kernels, cpu.avx512bw}};
}
PixelKernelTable with_form(KernelLevel level, const VectorForm& form) {
    // Starting from the portable table means any slot the installer leaves alone stays portable,
    // so fast and model can differ only in the slots the vector form replaces.
    PixelKernelTable t = scalar_pixel_kernels(level);
    form.install(t);
    return t;
}

// One kernel call through a table: (table, dst, src, mask, weights, param, n).
using Call = std::function<void(const PixelKernelTable&, uint8_t*, const uint8_t*, const uint8_t*, const int32_t*,
                                int32_t, int64_t)>;

struct NamedCall {
    std::string name;
    Call call;
    // When false, the lattice test runs only param 0, since other values would repeat the same
    // call.
    bool uses_param;
};

std::vector<NamedCall> kernel_calls() {
    using T = const PixelKernelTable&;
    using B = uint8_t*;
    using C = const uint8_t*;
    using W = const int32_t*;
    // Each lambda ignores the arguments its kernel does not take, and some derive extra values
    // from p: fill_pixels with p = 1 fills 0xA1B2C3D5, mask_transition_soft with p = 129 passes
    // (129 * 7) % 256 = 135, and reduce_2x2 passes 8 and n / 8, so n = 67 becomes 8 and n = -1
    // becomes 0 because integer division truncates toward zero.
    return {
        {"clear_span", [](T t, B d, C, C, W, int32_t, int64_t n) { t.clear_span(d, n); }, false},
        {"fill_span_bytes", [](T t, B d, C, C, W, int32_t p, int64_t n) { t.fill_span_bytes(d, n, 0x1234500u + p); },
         true},
        {"fill_pixels", [](T t, B d, C, C, W, int32_t p, int64_t n) { t.fill_pixels(d, n, 0xA1B2C3D4u + p); }, true},
        {"copy_span", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.copy_span(d, s, n); }, false},
        {"mix_bytes", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.mix_bytes(d, s, p, n); }, true},
        {"blend_over", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.blend_over(d, s, n); }, false},
        {"blend_over_op", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.blend_over_op(d, s, p, n); }, true},
        {"mask_transition_soft",
         [](T t, B d, C s, C m, W w, int32_t p, int64_t n) { t.mask_transition(d, s, m, w, p, (p * 7) % 256, n); },
         true},
        {"mask_transition_hard",
         [](T t, B d, C s, C m, W w, int32_t p, int64_t n) { t.mask_transition(d, s, m, w, p, 256, n); }, true},
        {"lerp_bytes", [](T t, B d, C s, C m, W, int32_t p, int64_t n) { t.lerp_bytes(d, s, m, p, n); }, true},
        {"add_saturate", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.add_saturate(d, s, n); }, false},
        {"add_saturate_op", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.add_saturate_op(d, s, p, n); }, true},
        {"subtract_saturate", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.subtract_saturate(d, s, n); }, false},
        {"multiply_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.multiply_bytes(d, s, n); }, false},
        {"screen_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.screen_bytes(d, s, n); }, false},
        {"screen_bytes_op", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.screen_bytes_op(d, s, p, n); }, true},
        {"max_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.max_bytes(d, s, n); }, false},
        {"min_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.min_bytes(d, s, n); }, false},
        {"linear_burn_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.linear_burn_bytes(d, s, n); }, false},
        {"linear_light_bytes", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.linear_light_bytes(d, s, n); }, false},
        {"reduce_2x2", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.reduce_2x2(d, s, 8, n / 8); }, false},
        {"alpha_compose", [](T t, B d, C s, C, W, int32_t, int64_t n) { t.alpha_compose(d, s, n); }, false},
        {"alpha_compose_op", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.alpha_compose_op(d, s, p, n); }, true},
        {"alpha_compose_scaled", [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.alpha_compose_scaled(d, s, p, n); },
         true},
        {"alpha_compose_scaled_op",
         [](T t, B d, C s, C, W, int32_t p, int64_t n) { t.alpha_compose_scaled_op(d, s, 256 - p, p, n); }, true},
    };
}

// Sized so that offset plus count stays inside each array in every test: 7 + 67, 4 + 124, 15 + 223
// and 12 + 220 all stay below 256.
constexpr int kBuffer = 256;

struct Buffers {
    // 64-byte alignment puts index 0 on a boundary of every vector width in use, so the offset
    // alone decides how a run splits into prologue, bulk and tail.
    alignas(64) uint8_t dst[kBuffer];
    alignas(64) uint8_t src[kBuffer];
    alignas(64) uint8_t mask[kBuffer];
};

// Runs one kernel through the vector and the portable table on identical inputs and compares
// every byte of the buffer, so writes outside the run are caught too.
void expect_same(const char* form_name, const NamedCall& k, const PixelKernelTable& fast, const PixelKernelTable& model,
                 const Buffers& in, int offset, int64_t n, int32_t param, const int32_t* weights) {
    // Both tables start from identical bytes and neither sees the other's writes; in itself is
    // never modified, so callers can reuse it.
    Buffers a = in, b = in;
    k.call(fast, a.dst + offset, a.src + offset, a.mask + offset, weights, param, n);
    k.call(model, b.dst + offset, b.src + offset, b.mask + offset, weights, param, n);
    for (int i = 0; i < kBuffer; ++i) {
        if (a.dst[i] != b.dst[i]) {
            ADD_FAILURE() << k.name << " (" << form_name << ") level " << int(model.level) << " offset " << offset
                          << " n " << n << " param " << param << ": byte " << i << " is " << int(a.dst[i]) << ", model "
                          << int(b.dst[i]);
            // Reports only the first differing byte, so one wrong case gives one failure line
            // instead of up to 256.
            return;
        }
    }
}

// Alpha bytes in runs of 0, of 255 and of soft values, each run 1 to 24 pixels long.
void sprite_alpha(uint8_t* px, int bytes, std::mt19937& rng) {
    // Starts at index 3, the alpha byte of the first pixel, and steps by 4, so only alpha bytes
    // change and colour bytes keep whatever the caller put there.
    for (int i = 3; i < bytes;) {
        // kind 0, 1 and 2 pick transparent, opaque and random alpha; for example kind 1 with run 5
        // sets five consecutive alpha bytes to 255.
        uint32_t kind = rng() % 3, run = 1 + rng() % 24;
        for (; run > 0 && i < bytes; --run, i += 4) px[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
    }
}

void fill_weights(int32_t* w, int32_t p) {
    // Example for p = 0: w[0] = -20, w[7] = 1, w[99] = 277; for p = 256, w[0] = 236.
    for (int i = 0; i < 256; ++i) w[i] = (i * 3 + p) % 300 - 20;  // includes weights <= 1 and 256+
}

TEST(PixelKernels, VectorFormsMatchTheModelOfTheirLevelOverALattice) {
    // Values sit on both sides of 0, 128 and 255, and the params include 256 beyond the byte
    // range.
    const uint8_t values[] = {0, 1, 2, 127, 128, 129, 254, 255};
    const int32_t params[] = {0, 1, 127, 128, 129, 255, 256};
    Buffers in;
    // Every (d, s) pair of the lattice appears; the eight destination offsets move each pair
    // through every byte position of a pixel, alpha included.
    for (int i = 0; i < kBuffer; ++i) {
        in.dst[i] = values[i % 8];
        // The source index rotates by the group number i / 8: i = 9 gives d = values[1] = 1 and s
        // = values[2] = 2, and over the first 64 bytes all 64 (d, s) pairs occur.
        in.src[i] = values[(i / 8 + i) % 8];
        // XOR with the index spreads mask bytes beyond the eight lattice values.
        in.mask[i] = values[(i / 3) % 8] ^ uint8_t(i);
    }
    int32_t weights[256];
    for (const VectorForm& form : vector_forms())
        for (KernelLevel level : kLevels) {
            if (!form.runs) continue;
            PixelKernelTable model = scalar_pixel_kernels(level), fast = with_form(level, form);
            for (const NamedCall& k : kernel_calls())
                for (int32_t param : params) {
                    if (!k.uses_param && param != 0) continue;
                    fill_weights(weights, param);
                    // Counts from -1 through 67 cover a negative count, zero and every length up
                    // to just past 64 bytes at each of the eight offsets.
                    for (int offset = 0; offset < 8; ++offset)
                        for (int64_t n = -1; n <= 67; ++n)
                            expect_same(form.name, k, fast, model, in, offset, n, param, weights);
                    // Longer runs at an aligned and a half-pixel offset reach several bulk steps
                    // in a row.
                    for (int offset : {0, 4})
                        for (int64_t n : {96, 100, 104, 124})
                            expect_same(form.name, k, fast, model, in, offset, n, param, weights);
                }
        }
}

TEST(PixelKernels, VectorFormsMatchTheModelOnASeededRandomRun) {
    // A fixed seed makes every failure reproducible with the same buffers, param, offset and
    // count.
    std::mt19937 rng(20261214);
    int32_t weights[256];
    for (const VectorForm& form : vector_forms())
        for (KernelLevel level : kLevels) {
            if (!form.runs) continue;
            PixelKernelTable model = scalar_pixel_kernels(level), fast = with_form(level, form);
            for (const NamedCall& k : kernel_calls())
                for (int round = 0; round < 200; ++round) {
                    Buffers in;
                    for (int i = 0; i < kBuffer; ++i) {
                        in.dst[i] = uint8_t(rng());
                        in.src[i] = uint8_t(rng());
                        in.mask[i] = uint8_t(rng());
                    }
                    // Every other round the source alpha is sprite-like, so whole vector steps of
                    // transparent or opaque pixels occur.
                    if (round % 2 == 1) sprite_alpha(in.src, kBuffer, rng);
                    // rng() % 257 gives 0 to 256 inclusive, so the full-weight param 256 is drawn
                    // too.
                    int32_t param = int32_t(rng() % 257);
                    fill_weights(weights, param);
                    int offset = int(rng() % 16);
                    // offset 0 to 15 plus n 0 to 223 ends by byte 238, inside the 256-byte buffer.
                    int64_t n = int64_t(rng() % (kBuffer - 16 - 16));
                    expect_same(form.name, k, fast, model, in, offset, n, param, weights);
                }
        }
}

// The cases the kernels are defined by, checked on the portable forms (which the vector forms
// match).
TEST(PixelKernels, FillPixelsWritesWholePixelsOnly) {
    for (KernelLevel level : kLevels) {
        PixelKernelTable t = scalar_pixel_kernels(level);
        alignas(8) uint8_t d[12] = {};
        // Ten bytes hold two whole pixels; the last two bytes of the run and bytes 10 and 11 stay
        // zero, and the value lands as bytes 1, 2, 3, 4.
        t.fill_pixels(d, 10, 0x04030201);
        const uint8_t want[12] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(d, want, 12));
    }
}

TEST(PixelKernels, MixBytesAtHalfDependsOnLevelAndPlaceInTheRun) {
    // 9 bytes from an aligned start: bytes 0..7 are the bulk, byte 8 the plain tail.
    for (KernelLevel level : kLevels) {
        PixelKernelTable t = scalar_pixel_kernels(level);
        alignas(8) uint8_t d[9], s[9];
        std::memset(d, 1, 9);
        std::memset(s, 2, 9);
        t.mix_bytes(d, s, 128, 9);
        // Halfway between 1 and 2, the level-1 bulk lands on 1 and the level-3 bulk on 2, while
        // the tail byte lands on 1 at both levels.
        EXPECT_EQ(d[0], level == KernelLevel::level1 ? 1 : 2);
        EXPECT_EQ(d[8], 1);
    }
    // At levels 2/3 the prologue up to the 8-byte boundary is plain too.
    PixelKernelTable t = scalar_pixel_kernels(KernelLevel::level2);
    alignas(8) uint8_t d[16], s[16];
    std::memset(d, 1, 16);
    std::memset(s, 2, 16);
    // Starting at d + 5 leaves bytes 5, 6 and 7 before the 8-byte boundary; they behave like the
    // tail and stay 1, while bytes 8 to 15 form the bulk and become 2.
    t.mix_bytes(d + 5, s + 5, 128, 11);
    EXPECT_EQ(d[5], 1);
    EXPECT_EQ(d[7], 1);
    EXPECT_EQ(d[8], 2);
    EXPECT_EQ(d[15], 2);
}

TEST(PixelKernels, ByteKernelAnchors) {
    for (KernelLevel level : kLevels) {
        PixelKernelTable t = scalar_pixel_kernels(level);
        alignas(8) uint8_t d[9], s[9];
        std::memset(d, 200, 9);
        std::memset(s, 100, 9);
        // The bulk's 250 equals 200 + ((100 * 128) >> 8); the tail gives a different 227, so each
        // part of the run is pinned.
        t.add_saturate_op(d, s, 128, 9);
        EXPECT_EQ(d[0], 250);  // bulk
        EXPECT_EQ(d[8], 227);  // tail
        uint8_t a[2] = {10, 30}, b[2] = {30, 10};
        // 10 - 30 clamps to 0 rather than wrapping.
        t.subtract_saturate(a, b, 2);
        EXPECT_EQ(a[0], 20);
        EXPECT_EQ(a[1], 0);
        uint8_t m[6] = {77, 200, 77, 200, 77, 200}, ms[6] = {255, 255, 255, 255, 0, 0};
        // Multiplying by 255 keeps the byte and multiplying by 0 clears it.
        t.multiply_bytes(m, ms, 6);
        const uint8_t want[6] = {77, 200, 77, 200, 0, 0};
        EXPECT_EQ(0, std::memcmp(m, want, 6));
        uint8_t x[4] = {200, 200, 200, 200}, y[4] = {200, 200, 200, 200};
        t.multiply_bytes(x, y, 4);
        // 200 * 200 / 255 is 156.9, so 157 shows rounding up here, where 40000 >> 8 would give
        // 156.
        EXPECT_EQ(x[0], 157);
    }
}

TEST(PixelKernels, Reduce2x2RoundsByLevel) {
    // The four source pixels sum to 1 in each byte position, an exact mean of 1/4: level 1 yields
    // 0 and level 3 yields 1.
    alignas(8) uint8_t src[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    uint8_t out[4];
    scalar_pixel_kernels(KernelLevel::level1).reduce_2x2(out, src, 2, 1);
    EXPECT_EQ(out[0], 0);
    scalar_pixel_kernels(KernelLevel::level3).reduce_2x2(out, src, 2, 1);
    EXPECT_EQ(out[0], 1);
}

TEST(PixelKernels, AlphaComposeOntoTransparentCopiesTheSource) {
    PixelKernelTable t = scalar_pixel_kernels(KernelLevel::level1);
    uint8_t d[8] = {9, 9, 9, 0, 9, 9, 9, 0}, s[8] = {10, 20, 30, 77, 10, 20, 30, 0};
    // The first pixel lands on alpha 0 and takes the source as it is; the second has source alpha
    // 0 and leaves the destination unchanged.
    t.alpha_compose(d, s, 8);
    const uint8_t want[8] = {10, 20, 30, 77, 9, 9, 9, 0};
    EXPECT_EQ(0, std::memcmp(d, want, 8));
}

TEST(PixelKernels, AlphaComposeAtPartialOpacityStaysWithinRange) {
    // New alpha 127 below the source alpha 255: the colour weight overshoots; black over white
    // must stay black rather than wrap to white.
    PixelKernelTable t = scalar_pixel_kernels(KernelLevel::level1);
    uint8_t d[4] = {255, 255, 255, 0}, s[4] = {0, 0, 0, 255};
    t.alpha_compose_op(d, s, 128, 4);
    EXPECT_EQ(d[3], 127);
    EXPECT_EQ(d[0], 0);
    // The reverse case checks that the overshoot does not wrap white to black either.
    uint8_t d2[4] = {0, 0, 0, 0}, s2[4] = {255, 255, 255, 255};
    t.alpha_compose_op(d2, s2, 128, 4);
    EXPECT_EQ(d2[0], 255);
}

TEST(PixelKernels, BlendOverSplitsTheRunByAlignmentAtLevels23) {
    // One pixel before the 8-byte boundary is plain (alpha kept); the pair after it is bulk,
    // which rewrites alpha; the odd last pixel is plain again.
    alignas(8) uint8_t d[20], s[20];
    for (int i = 0; i < 20; ++i) {
        d[i] = 10;
        s[i] = i % 4 == 3 ? 128 : 250;
    }
    // From d + 4, bytes 4 to 7 lie before the 8-byte boundary, bytes 8 to 15 form the two-pixel
    // bulk and bytes 16 to 19 are the tail.
    scalar_pixel_kernels(KernelLevel::level3).blend_over(d + 4, s + 4, 16);
    EXPECT_EQ(d[7], 10);   // prologue: alpha kept
    EXPECT_NE(d[11], 10);  // bulk: alpha blended too
    EXPECT_EQ(d[19], 10);  // tail
    // Red of the prologue pixel: 250 - 10 = 240, weighted by alpha 128 + 1 = 129 and shifted by 8,
    // gives 30960 >> 8 = 120, so 130.
    EXPECT_EQ(d[4], 10 + ((240 * 129) >> 8));
}

// Every form the processor runs: the portable forms of each level and the vector forms over them.
std::vector<std::pair<std::string, PixelKernelTable>> every_form() {
    std::vector<std::pair<std::string, PixelKernelTable>> forms;
    // Unlike kLevels, this includes level 2.
    for (KernelLevel level : {KernelLevel::level1, KernelLevel::level2, KernelLevel::level3}) {
        std::string l = " level " + std::to_string(int(level));
        forms.emplace_back("portable" + l, scalar_pixel_kernels(level));
        for (const VectorForm& form : vector_forms())
            if (form.runs) forms.emplace_back(form.name + l, with_form(level, form));
    }
    return forms;
}

TEST(PixelKernels, TransparentSourcesChangeNothingAndOpaqueOnesLandExactly) {
    // Runs long enough for whole vector steps of one kind, and mixed with soft pixels, at every
    // offset so each pixel is tried in the prologue, the bulk and the tail.
    std::mt19937 rng(5);
    for (const auto& [name, t] : every_form())
        for (int round = 0; round < 64; ++round) {
            Buffers in;
            for (int i = 0; i < kBuffer; ++i) in.dst[i] = uint8_t(rng()), in.src[i] = uint8_t(rng());
            sprite_alpha(in.src, kBuffer, rng);
            // Offsets 0, 4, 8 or 12 and counts that are multiples of 4 up to 220 keep every run
            // made of whole pixels.
            int offset = 4 * int(rng() % 4);
            int64_t n = 4 * int64_t(rng() % 56);
            // The weight at partial opacity, (alpha * op) >> 8, is 0 for alpha < 256 / op.
            int32_t op = round % 4 == 0 ? 1 : int32_t(1 + rng() % 255);
            Buffers over = in, over_op = in;
            // Both calls read the untouched in.src, so the checks below compare each output
            // against the original pixels.
            t.blend_over(over.dst + offset, in.src + offset, n);
            t.blend_over_op(over_op.dst + offset, in.src + offset, op, n);
            for (int64_t p = 0; p < n; p += 4) {
                const uint8_t* s = in.src + offset + p;
                const uint8_t* d = in.dst + offset + p;
                SCOPED_TRACE(name + " pixel " + std::to_string(p / 4) + " alpha " + std::to_string(s[3]) + " op " +
                             std::to_string(op));
                if (s[3] == 0) {
                    EXPECT_EQ(0, std::memcmp(over.dst + offset + p, d, 4));
                }
                if (s[3] == 255) {
                    // Only the three colour bytes are compared, because the alpha byte of an
                    // opaque pixel differs by level and by place in the run.
                    EXPECT_EQ(0, std::memcmp(over.dst + offset + p, s, 3));
                }
                if ((s[3] * op) >> 8 == 0) {
                    EXPECT_EQ(0, std::memcmp(over_op.dst + offset + p, d, 4));
                }
            }
        }
}

TEST(PixelKernels, OpaqueSourceAlphaByteFollowsTheLevel) {
    // The colour is the source's; the alpha byte keeps each level's form: kept by the plain
    // form, blended at level 1, 254 in the level-2/3 bulk.
    alignas(8) uint8_t d[12] = {9, 9, 9, 100, 9, 9, 9, 100, 9, 9, 9, 100};
    alignas(8) uint8_t s[12] = {200, 10, 30, 255, 200, 10, 30, 255, 200, 10, 30, 255};
    struct Case {
        KernelLevel level;
        uint8_t bulk_alpha;
    };
    // Level-1 bulk alpha: 155 >> 1 = 77, 255 * 77 = 19635, 19635 >> 7 = 153, and 100 + 153 = 253.
    for (Case c : {Case{KernelLevel::level1, 100 + ((255 * (155 >> 1)) >> 7)}, Case{KernelLevel::level3, 254}}) {
        alignas(8) uint8_t out[12];  // where the run splits depends on the target's alignment
        std::memcpy(out, d, 12);
        scalar_pixel_kernels(c.level).blend_over(out, s, 12);
        // With out aligned to 8, bytes 0 to 7 are bulk and the last pixel is the plain tail, so
        // its alpha stays 100.
        const uint8_t want[12] = {200, 10, 30, c.bulk_alpha, 200, 10, 30, c.bulk_alpha, 200, 10, 30, 100};
        EXPECT_EQ(0, std::memcmp(out, want, 12)) << int(c.level);
    }
}

TEST(PixelKernels, NonPositiveCountsDoNothing) {
    for (KernelLevel level : kLevels) {
        // Uses the table chosen for this CPU, so the vector forms are covered whenever the
        // processor runs them.
        PixelKernelTable t = best_pixel_kernels(level, detect_cpu_features());
        uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8}, s[8] = {};
        const uint8_t want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // INT64_MIN checks that the most negative count is treated as empty too.
        for (int64_t n : {int64_t(0), int64_t(-1), INT64_MIN}) {
            t.clear_span(d, n);
            t.copy_span(d, s, n);
            t.fill_span_bytes(d, n, 0);
            t.blend_over(d, s, n);
            t.mix_bytes(d, s, 3, n);
            t.multiply_bytes(d, s, n);
            t.lerp_bytes(d, s, s, 3, n);
        }
        EXPECT_EQ(0, std::memcmp(d, want, 8));
    }
}

TEST(PixelKernels, AllocZeroed) {
    uint8_t* p = alloc_zeroed(100);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    std::free(p);
    EXPECT_EQ(alloc_zeroed(0), nullptr);
    EXPECT_EQ(alloc_zeroed(-8), nullptr);
}

TEST(PixelKernels, LevelChoice) {
    CpuFeatures none, sse{true, false, false, false}, both{true, true, false, false};
    // As these cases show, the second argument lifts a processor with the first feature to level
    // 2, the third lifts one with the first two features to level 3, and no feature always gives
    // level 1.
    EXPECT_EQ(choose_kernel_level(none, true, true), KernelLevel::level1);
    EXPECT_EQ(choose_kernel_level(sse, true, true), KernelLevel::level2);
    EXPECT_EQ(choose_kernel_level(sse, false, true), KernelLevel::level1);
    EXPECT_EQ(choose_kernel_level(both, false, true), KernelLevel::level3);
    EXPECT_EQ(choose_kernel_level(both, true, false), KernelLevel::level2);
    PixelKernelTable t;
    // With both flags false the level is 1, and both clear_span and alpha_compose_scaled_op must
    // still be filled in.
    init_pixel_kernels(t, false, false);
    EXPECT_EQ(t.level, KernelLevel::level1);
    for (const auto* slot :
         {reinterpret_cast<const void*>(t.clear_span), reinterpret_cast<const void*>(t.alpha_compose_scaled_op)})
        EXPECT_NE(slot, nullptr);
}

}  // namespace
}  // namespace pixel_kernels_test
}  // namespace vantox
