// The pixel filters and colour operations against scalar models written here from their
// formulas, on small random images and rectangles, plus the worked values and edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "core/engine.h"
#include "effects/filter_spans.h"
#include "effects/pixel_filters.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "support/test_game.h"

namespace vantox {
namespace pixel_filters_test {
namespace {

using test::TestGame;
using test::TestLayer;
using Pixels = std::vector<uint32_t>;

// Corners are inclusive: x2 and y2 are the last column and row, so {12, 6, 12, 6} is one pixel.
// The signed 64-bit fields let tests pass corners far off the layer.
struct Rect {
    int64_t x1, y1, x2, y2;
};

// Packs blue into the low byte and alpha into the top byte, opaque by default, so bgra(1, 2, 3, 4)
// is 0x04030201. This is the layout ch and with_channel read.
uint32_t bgra(int b, int g, int r, int a = 255) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}
// Channel 0 is blue, 1 green, 2 red and 3 alpha, in the order bgra packs them.
int ch(uint32_t p, int c) { return int(p >> (8 * c) & 255); }
// The value is clamped to 0..255 before it is written, so the models may pass raw sums:
// with_channel(p, 0, 300) sets blue to 255 and -5 sets it to 0. The other three bytes are kept.
uint32_t with_channel(uint32_t p, int c, int v) {
    return (p & ~(0xFFu << (8 * c))) | uint32_t(std::clamp(v, 0, 255)) << (8 * c);
}

// All 32 bits come from the generator, so alpha is random as well. One seed always gives the same
// image, which keeps failures repeatable.
Pixels random_pixels(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Pixels p(size_t(w * h));
    for (uint32_t& v : p) v = rng();
    return p;
}

// Copies four bytes per pixel, so the layer must already hold at least as many pixels as p.
void fill_layer(TestLayer& l, const Pixels& p) { std::memcpy(l.body.pixels, p.data(), p.size() * 4); }
// Reads width times height from the state as it is after the call, so a filter that cut the layer
// to the rectangle yields only the cut pixels.
Pixels layer_pixels(const LayerState& s) {
    Pixels p(size_t(s.width) * size_t(s.height));
    std::memcpy(p.data(), s.pixels, p.size() * 4);
    return p;
}

// Per-pixel model: the rectangle's pixels mapped one by one, cropped to the rectangle.
Pixels map_rect(const Pixels& src, int w, const Rect& r, const std::function<uint32_t(uint32_t)>& f) {
    Pixels out;
    // Output goes row by row, the same order as a layer cut to the rectangle, so the result
    // compares directly with what run returns.
    for (int64_t y = r.y1; y <= r.y2; ++y)
        for (int64_t x = r.x1; x <= r.x2; ++x) out.push_back(f(src[size_t(y * w + x)]));
    return out;
}

// Brightness 128 is neutral: each colour channel gets v - 128 added and is clamped, and alpha is
// untouched. With v = 256, blue 1 becomes 129, and blue 200 becomes 328, clamped to 255; these are
// the two worked values below.
uint32_t model_brightness(uint32_t p, int64_t v) {
    for (int c = 0; c < 3; ++c) p = with_channel(p, c, int(std::min<int64_t>(std::max<int64_t>(ch(p, c) + v - 128, 0), 255)));
    return p;
}
// v carries one target byte per channel, blue lowest. A target above 128 moves the channel toward
// 255 by (255 - x) * (t - 128) >> 7, and one below moves it toward 0 by x * (128 - t) >> 7, so
// 0x80 moves nothing. Red 100 with target 255 becomes 100 + (155 * 127 >> 7) = 100 + 153 = 253.
uint32_t model_balance(uint32_t p, int64_t v) {
    for (int c = 0; c < 3; ++c) {
        int t = int(v >> (8 * c) & 255), up = std::max(t - 128, 0), down = std::max(128 - t, 0), x = ch(p, c);
        p = with_channel(p, c, x + (((255 - x) * up) >> 7) - ((x * down) >> 7));
    }
    return p;
}
// Below 128, each channel moves toward the integer mean of the three by (128 - v)/128, so 0 gives
// pure grey. From 128 up, it moves away by (v - 128)/128, but k is lowered first until no channel
// would leave 0..255. All three therefore scale by one factor instead of clipping one by one.
// Alpha is kept.
uint32_t model_saturation(uint32_t p, int64_t v) {
    int c[3] = {ch(p, 0), ch(p, 1), ch(p, 2)};
    int grey = (c[0] + c[1] + c[2]) / 3;
    int k = v < 128 ? int(128 - v) : int(v - 128);
    if (v >= 128)
        for (int i = 0; i < 3; ++i) {
            int d = c[i] - grey, n = c[i] + ((d * int(v - 128)) >> 7);
            // Each line here gives the largest k that keeps this channel at or below 255, or at or
            // above 0 on the next line. For (10, 100, 250) at 256, grey is 120: blue would reach
            // -100, giving 1280/110 = 11, and red would reach 380, giving 640/130 = 4, so k ends
            // at 4.
            if (n > 255) k = std::min(k, ((255 - c[i]) * 128) / d);
            if (n < 0) k = std::min(k, (-128 * c[i]) / d);
        }
    // With k = 4, that pixel becomes 10 + (-440 >> 7) = 6, 100 + (-80 >> 7) = 99 and 250 + (520 >>
    // 7) = 254. Shifts of negative products round down.
    for (int i = 0; i < 3; ++i)
        p = with_channel(p, i, v < 128 ? c[i] + (((grey - c[i]) * k) >> 7) : c[i] + (((c[i] - grey) * k) >> 7));
    return p;
}
// The weights 117, 601 and 306 sum to 1024, and the extra * 1024 puts l in units of 2^20. Each
// channel is l plus its own offset, divided by 2^20, truncated, then clamped by with_channel;
// alpha stays. White gives 267386880, hence blue 210, green 254, and red 272 clamped to 255, the
// worked value below.
uint32_t model_sepia(uint32_t p) {
    int l = (117 * ch(p, 0) + 601 * ch(p, 1) + 306 * ch(p, 2)) * 1024;
    p = with_channel(p, 0, (l - 46347025) / (1 << 20));
    p = with_channel(p, 1, (l - 287585) / (1 << 20));
    return with_channel(p, 2, (l + 18748416) / (1 << 20));
}

// The blur by its definition: every window summed afresh.
Pixels model_blur(const Pixels& src, int w, const Rect& r, int64_t value, bool blur_alpha) {
    // The radius is at least 1, so value 0 blurs like 1. Windows are cut at the rectangle's edges
    // and divided by the number of pixels they really hold. Only pixels inside the rectangle are
    // read.
    int64_t rw = r.x2 - r.x1 + 1, rh = r.y2 - r.y1 + 1, rad = std::max<int64_t>(value, 1);
    std::vector<int> h(size_t(rw * rh * 4));
    for (int64_t y = 0; y < rh; ++y)
        for (int64_t x = 0; x < rw; ++x)
            for (int c = 0; c < 4; ++c) {
                int64_t lo = std::max<int64_t>(x - rad, 0), hi = std::min(x + rad, rw - 1), s = 0;
                for (int64_t i = lo; i <= hi; ++i) s += ch(src[size_t((r.y1 + y) * w + r.x1 + i)], c);
                // The horizontal pass is truncated before the vertical pass reads it, so the
                // result is an average of averages, not one rounding of the whole window.
                h[size_t((y * rw + x) * 4 + c)] = int(s / (hi - lo + 1));
            }
    Pixels out(size_t(rw * rh));
    for (int64_t y = 0; y < rh; ++y)
        for (int64_t x = 0; x < rw; ++x) {
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c) {
                int64_t lo = std::max<int64_t>(y - rad, 0), hi = std::min(y + rad, rh - 1), s = 0;
                for (int64_t i = lo; i <= hi; ++i) s += h[size_t((i * rw + x) * 4 + c)];
                p |= uint32_t(s / (hi - lo + 1)) << (8 * c);
            }
            // Without blur_alpha, all four channels are still averaged, then each pixel takes back
            // its own source alpha.
            if (!blur_alpha) p = (p & 0xFFFFFFu) | (src[size_t((r.y1 + y) * w + r.x1 + x)] & 0xFF000000u);
            out[size_t(y * rw + x)] = p;
        }
    return out;
}

// Rounds toward minus infinity for positive b, where / rounds toward zero: floor_div(-5, 4) is -2,
// while -5 / 4 is -1. Block indices left of or above the centre need the floor so blocks keep
// width b on both sides of it.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Pixels model_mosaic(const Pixels& src, int w, const Rect& r, int64_t value) {
    // Blocks are laid from a centre at ((x2 + 1) / 2, (y2 + 1) / 2), which uses only the far
    // corner. A pixel's block is floor((x - cx) / b), floor((y - cy) / b). Since the floor splits
    // at the centre, even b = 1000000 on 10 x 10 leaves four blocks, one per quadrant around (5,
    // 5).
    int64_t b = std::max<int64_t>(value, 1), cx = (r.x2 + 1) / 2, cy = (r.y2 + 1) / 2;
    auto block = [&](int64_t x, int64_t y) { return std::pair(floor_div(x - cx, b), floor_div(y - cy, b)); };
    Pixels out;
    for (int64_t y = r.y1; y <= r.y2; ++y)
        for (int64_t x = r.x1; x <= r.x2; ++x) {
            int64_t sum[3] = {}, n = 0;
            for (int64_t yy = r.y1; yy <= r.y2; ++yy)
                for (int64_t xx = r.x1; xx <= r.x2; ++xx)
                    if (block(xx, yy) == block(x, y)) {
                        ++n;
                        for (int c = 0; c < 3; ++c) sum[c] += ch(src[size_t(yy * w + xx)], c);
                    }
            // Alpha is the pixel's own; only the three colour channels take the block's truncated
            // mean.
            uint32_t p = src[size_t(y * w + x)] & 0xFF000000u;
            for (int c = 0; c < 3; ++c) p |= uint32_t(sum[c] / n) << (8 * c);
            out.push_back(p);
        }
    return out;
}

// The shuffle by its description, with its own copy of the run-time generator.
Pixels model_shuffle(Pixels p, int w, int h, int64_t value, uint32_t seed) {
    // k picks one of these 24 rows. Entry q of a row names which of the four old pixels lends its
    // colour to position q of the block.
    static const int perm[24][4] = {{3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
                                    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
                                    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
                                    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}};
    uint32_t state = seed;
    auto block = [&](int x, int y) {
        // One step of a 32-bit linear congruential generator; bits 16 to 30 give 0..32767, which
        // is then reduced mod 24. Each block draws exactly one number, so the model matches the
        // filter only if both visit blocks in the same order from the same seed.
        state = state * 214013u + 2531011u;
        int k = int((state >> 16) & 0x7FFF) % 24;
        // The block is the 2 x 2 at (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1). Callers
        // keep x < x2 and y < y2, so all four are inside. Alpha stays with each position while
        // colour moves.
        size_t at[4] = {size_t(y * w + x), size_t(y * w + x + 1), size_t((y + 1) * w + x), size_t((y + 1) * w + x + 1)};
        uint32_t old[4] = {p[at[0]], p[at[1]], p[at[2]], p[at[3]]};
        for (int q = 0; q < 4; ++q) p[at[q]] = (old[q] & 0xFF000000u) | (old[perm[k][q]] & 0xFFFFFFu);
    };
    // A width or height of 1 makes x2 or y2 zero, so no block is drawn and the image comes back
    // unchanged.
    int x2 = w - 1, y2 = h - 1;
    // There are value / 2 passes, so value 1 makes none and leaves the image, and 256 makes 128.
    // Pass n starts blocks at column and row n, sweeping forward in steps of 2, then backward from
    // the far corner with per_row blocks in each row. On 8 columns, pass 0 visits x = 0, 2, 4, 6
    // forward and 6, 4, 2, 0 back; pass 1 visits 1, 3, 5 both ways.
    for (int pass = 0; pass < value / 2; ++pass) {
        int per_row = 0;
        for (int x = pass; x < x2; x += 2) ++per_row;
        for (int y = pass; y < y2; y += 2)
            for (int x = pass; x < x2; x += 2) block(x, y);
        // The backward rows count down from y2 - 1, so they need not be the forward rows: with 6
        // rows, pass 1 goes forward over rows 1 and 3 but back over 4 and 2. When per_row is 0,
        // nothing is drawn even if x2 - 1 - pass is negative.
        for (int y = y2 - 1; y >= pass; y -= 2)
            for (int i = 0, x = x2 - 1 - pass; i < per_row; ++i, x -= 2) block(x, y);
    }
    return p;
}

// Each test gets a fresh game. e is declared after game because members are initialised in
// declaration order and e refers into it.
class Filters : public ::testing::Test {
protected:
    TestGame game;
    Engine& e = game.engine();

    // Runs mode on a w x h layer of src without B; the layer's pixels afterwards.
    Pixels run(const Pixels& src, int w, int h, int mode, const Rect& r, int64_t value, uint8_t has_alpha = 1,
               int fill_kind = 0) {
        TestLayer a(e, w, h);
        fill_layer(a, src);
        a.body.has_alpha = has_alpha;
        // A null B filters A in place. The has_alpha and size after the call are kept because some
        // modes change the flag or cut the layer to the rectangle, and the tests check both.
        EXPECT_EQ(apply_pixel_filter(e, mode, &a.node, nullptr, r.x1, r.y1, r.x2, r.y2, value, 0, fill_kind), 0);
        last_has_alpha = a.body.has_alpha;
        last_w = a.body.width;
        last_h = a.body.height;
        return layer_pixels(a.body);
    }
    // These hold the state after the latest run only; they are not reset between calls.
    uint8_t last_has_alpha = 0;
    int last_w = 0, last_h = 0;
};

TEST_F(Filters, ColourOperationsMatchTheirFormulasOnEveryRectangle) {
    struct Case {
        int mode;
        int64_t value;
        std::function<uint32_t(uint32_t)> model;
    };
    // Each mode includes its neutral value (128 or 0x808080) and both ends of its range, so
    // clamping on both sides is reached.
    const Case cases[] = {
        {kFilterBrightness, 128, [](uint32_t p) { return model_brightness(p, 128); }},
        {kFilterBrightness, 0, [](uint32_t p) { return model_brightness(p, 0); }},
        {kFilterBrightness, 200, [](uint32_t p) { return model_brightness(p, 200); }},
        {kFilterBrightness, 256, [](uint32_t p) { return model_brightness(p, 256); }},
        {kFilterColourBalance, 0x808080, [](uint32_t p) { return model_balance(p, 0x808080); }},
        {kFilterColourBalance, 0xFF0040, [](uint32_t p) { return model_balance(p, 0xFF0040); }},
        {kFilterColourBalance, 0x00C0FF, [](uint32_t p) { return model_balance(p, 0x00C0FF); }},
        {kFilterSaturation, 0, [](uint32_t p) { return model_saturation(p, 0); }},
        {kFilterSaturation, 100, [](uint32_t p) { return model_saturation(p, 100); }},
        {kFilterSaturation, 128, [](uint32_t p) { return model_saturation(p, 128); }},
        {kFilterSaturation, 200, [](uint32_t p) { return model_saturation(p, 200); }},
        {kFilterSaturation, 256, [](uint32_t p) { return model_saturation(p, 256); }},
        {kFilterNegative, 0, [](uint32_t p) { return p ^ 0xFFFFFFu; }},
        {kFilterSepia, 0, model_sepia},
    };
    const int w = 13, h = 7;
    Pixels src = random_pixels(w, h, 7);
    // The rectangles are the whole layer, an inner block, the single bottom-right pixel, and one
    // full row.
    const Rect rects[] = {{0, 0, w - 1, h - 1}, {3, 2, 10, 5}, {12, 6, 12, 6}, {0, 3, w - 1, 3}};
    for (const Case& c : cases)
        for (const Rect& r : rects) {
            SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " value " << c.value << " rect " << r.x1 << ","
                                              << r.y1 << "," << r.x2 << "," << r.y2);
            EXPECT_EQ(run(src, w, h, c.mode, r, c.value), map_rect(src, w, r, c.model));
            // For these colour modes, the in-place result is cut to the rectangle, so width and
            // height follow it.
            EXPECT_EQ(last_w, r.x2 - r.x1 + 1);
            EXPECT_EQ(last_h, r.y2 - r.y1 + 1);
        }
}

TEST_F(Filters, WorkedValues) {
    const uint32_t p1 = bgra(30, 60, 90), p2 = bgra(10, 100, 250);
    // The grey of (30, 60, 90) is 60, and value 0 moves every channel all the way to it.
    EXPECT_EQ(saturate_pixel(p1, 0), bgra(60, 60, 60));
    // At 256, k stays 128 because no channel crosses a limit: blue becomes 30 - 30 = 0 and red 90
    // + 30 = 120.
    EXPECT_EQ(saturate_pixel(p1, 256), bgra(0, 60, 120));
    // k is lowered to 4, as traced in model_saturation, so this pixel barely moves.
    EXPECT_EQ(saturate_pixel(p2, 256), bgra(6, 99, 254));
    EXPECT_EQ(sepia_pixel(bgra(255, 255, 255, 7)), bgra(210, 254, 255, 7));
    // Value 256 adds 128 to each colour channel and leaves alpha 4 alone. The next line shows blue
    // clipping at 255 while green and red do not.
    EXPECT_EQ(run({bgra(1, 2, 3, 4)}, 1, 1, kFilterBrightness, {0, 0, 0, 0}, 256), Pixels{bgra(129, 130, 131, 4)});
    EXPECT_EQ(run({bgra(200, 2, 3, 4)}, 1, 1, kFilterBrightness, {0, 0, 0, 0}, 256), Pixels{bgra(255, 130, 131, 4)});
    // Threshold 128: a sum of 383 is black, 384 white.
    EXPECT_EQ(run({bgra(128, 128, 127), bgra(128, 128, 128)}, 2, 1, kFilterThreshold, {0, 0, 1, 0}, 128),
              (Pixels{bgra(0, 0, 0), bgra(255, 255, 255)}));
}

TEST_F(Filters, IdentitiesLeaveTheImage) {
    const int w = 9, h = 8;
    Pixels src = random_pixels(w, h, 3);
    Rect all{0, 0, w - 1, h - 1};
    EXPECT_EQ(run(src, w, h, kFilterBrightness, all, 128), src);
    EXPECT_EQ(run(src, w, h, kFilterColourBalance, all, 0x808080), src);
    EXPECT_EQ(run(run(src, w, h, kFilterNegative, all, 0), w, h, kFilterNegative, all, 0), src);
    // Mosaic with block 1 puts each pixel in its own block, and shuffle with value 1 makes value /
    // 2 = 0 passes, so both must return the source.
    EXPECT_EQ(run(src, w, h, kFilterMosaic, all, 1), src);
    EXPECT_EQ(run(src, w, h, kFilterPixelShuffle, all, 1), src);
    EXPECT_EQ(run(src, w, h, kFilterCopy, all, 0), src);
}

TEST_F(Filters, BoxBlurMatchesItsDefinition) {
    const int w = 11, h = 9;
    Pixels src = random_pixels(w, h, 11);
    const Rect rects[] = {{0, 0, w - 1, h - 1}, {2, 1, 8, 7}, {4, 4, 4, 8}, {0, 0, 0, 0}};
    // 0 and 1 both mean radius 1. 256 and 100000 exceed every rectangle here, so each window spans
    // the whole row or column. The rectangles include a single column and a single pixel.
    for (int64_t value : {0, 1, 2, 3, 7, 256, 100000})
        for (const Rect& r : rects)
            for (uint8_t alpha : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "value " << value << " alpha " << int(alpha) << " rect " << r.x1
                                                  << "," << r.y1 << "," << r.x2 << "," << r.y2);
                // The alpha argument sets the layer's has_alpha, and the model averages alpha only
                // when it is 1.
                EXPECT_EQ(run(src, w, h, kFilterBoxBlur, r, value, alpha), model_blur(src, w, r, value, alpha == 1));
            }
    // Value 0 is radius 1; a corner averages its 2 x 2 neighbourhood.
    Pixels grid = {bgra(0, 0, 0), bgra(4, 0, 0), bgra(0, 0, 0), bgra(8, 0, 0), bgra(12, 0, 0), bgra(0, 0, 0)};
    Pixels out = run(grid, 3, 2, kFilterBoxBlur, {0, 0, 2, 1}, 0, 0);
    // For the corner, the row means are (0 + 4) / 2 = 2 and (8 + 12) / 2 = 10, then (2 + 10) / 2 =
    // 6. This equals the plain 2 x 2 mean because both windows hold two pixels.
    EXPECT_EQ(ch(out[0], 0), (0 + 4 + 8 + 12) / 4);
}

TEST_F(Filters, BoxBlurWithLongWindowsMatchesItsDefinition) {
    // Tall and narrow: vertical windows of hundreds of rows, every window length met once.
    const int w = 5, h = 1100;
    Pixels src = random_pixels(w, h, 13);
    // A radius of 256 gives windows of up to 513 rows, whose sums reach 513 * 255 = 130815, past
    // 16 bits. Radius 700 clips most windows at the ends of the 1100 rows.
    for (int64_t value : {256, 700}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run(src, w, h, kFilterBoxBlur, {0, 0, w - 1, h - 1}, value, 1),
                  model_blur(src, w, {0, 0, w - 1, h - 1}, value, true));
    }
}

TEST_F(Filters, BoxBlurOfRowsWiderThanTheVectorFormTakes) {
    const int w = 4100, h = 3;
    Pixels src = random_pixels(w, h, 19);
    // Rows of 4100 pixels with radius 2, with alpha kept from the source.
    EXPECT_EQ(run(src, w, h, kFilterBoxBlur, {0, 0, w - 1, h - 1}, 2, 0), model_blur(src, w, {0, 0, w - 1, h - 1}, 2, false));
}

TEST_F(Filters, BoxBlurOnTheWorkersEqualsTheModel) {
    // Large enough to be handed to the render workers.
    const int w = 700, h = 130;
    Pixels src = random_pixels(w, h, 5);
    // Two workers are started just for this run and stopped before the comparison, so only this
    // blur can use them.
    ASSERT_EQ(start_render_workers(e, 2), 0);
    Pixels got = run(src, w, h, kFilterBoxBlur, {0, 0, w - 1, h - 1}, 3, 1);
    stop_render_workers(e);
    EXPECT_EQ(got, model_blur(src, w, {0, 0, w - 1, h - 1}, 3, true));
}

TEST_F(Filters, MirrorsFlipsAndMosaic) {
    const int w = 10, h = 10;
    Pixels src = random_pixels(w, h, 21);
    Rect part{2, 3, 6, 8};
    Pixels mirror, flip;
    for (int64_t y = part.y1; y <= part.y2; ++y)
        for (int64_t x = part.x1; x <= part.x2; ++x) {
            // Mirroring reflects across the whole layer, not the rectangle: column x reads column
            // w - 1 - x, and the result is cut to the rectangle.
            mirror.push_back(src[size_t(y * w + (w - 1 - x))]);
            flip.push_back(src[size_t((h - 1 - y) * w + x)]);
        }
    EXPECT_EQ(run(src, w, h, kFilterMirrorHorizontal, part, 0), mirror);
    EXPECT_EQ(run(src, w, h, kFilterMirrorVertical, part, 0), flip);
    // Block 0 acts as 1, and 1000000 splits each rectangle only at the centre. Rect{8, 1, 9, 9}
    // lies wholly right of cx = 5, so its columns form one block.
    for (int64_t b : {0, 2, 3, 4, 7, 40, 1000000})
        for (const Rect& r : {Rect{0, 0, w - 1, h - 1}, Rect{8, 1, 9, 9}, Rect{0, 0, 8, 6}}) {
            SCOPED_TRACE(::testing::Message() << "block " << b << " rect " << r.x1 << "," << r.y1);
            EXPECT_EQ(run(src, w, h, kFilterMosaic, r, b), model_mosaic(src, w, r, b));
        }
    // Block size 4 on 10 x 10: columns 0 | 1-4 | 5-8 | 9.
    Pixels ramp(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ramp[size_t(y * 10 + x)] = bgra(x * 10, 0, 0);
    // Here cx = (9 + 1) / 2 = 5, and floor((x - 5) / 4) is -2 for column 0, -1 for 1 to 4, 0 for 5
    // to 8, and 1 for 9. Blue x * 10 averages to 25 and 65 in the inner blocks.
    Pixels out = run(ramp, 10, 10, kFilterMosaic, {0, 0, 9, 9}, 4);
    const int expected[10] = {0, 25, 25, 25, 25, 65, 65, 65, 65, 90};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(ch(out[size_t(x)], 0), expected[x]) << x;
}

TEST_F(Filters, ShuffleFollowsTheRunTimeGenerator) {
    for (auto [w, h, value] : {std::tuple{8, 6, 2}, {7, 9, 6}, {5, 5, 256}, {1, 6, 8}, {6, 1, 8}, {2, 2, 3}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " value " << value);
        Pixels src = random_pixels(w, h, uint32_t(w * 31 + h));
        // The filter's generator is reseeded before every run so it starts from the same state as
        // the model's copy. 1 x 6 and 6 x 1 hold no 2 x 2 block and must come back unchanged.
        seed_crt_random(e.effects, 12345);
        EXPECT_EQ(run(src, w, h, kFilterPixelShuffle, {0, 0, w - 1, h - 1}, value), model_shuffle(src, w, h, value, 12345));
    }
}

TEST_F(Filters, FillKindsAndTheirFlags) {
    const int w = 4, h = 3;
    Pixels src = random_pixels(w, h, 9);
    Rect all{0, 0, w - 1, h - 1}, part{1, 1, 2, 2};
    // In place without B: the whole layer stays, the rectangle changes.
    Pixels out = run(src, w, h, kFilterFill, all, 0xFF000000, 1, kFillPixel);
    // Filling the whole layer with an opaque value clears has_alpha even though it was 1.
    EXPECT_EQ(out, Pixels(size_t(w * h), 0xFF000000u));
    EXPECT_EQ(last_has_alpha, 0);
    // Filling only part of the layer sets the flag from 0 to 1, and the layer is not cut, so width
    // stays w. out[5] is (1, 1), inside the rectangle; out[0] is outside it.
    out = run(src, w, h, kFilterFill, part, 0xFF000000, 0, kFillPixel);
    EXPECT_EQ(last_has_alpha, 1);
    EXPECT_EQ(last_w, w);
    EXPECT_EQ(out[0], src[0]);
    EXPECT_EQ(out[5], 0xFF000000u);
    // The colour kind keeps the colour bits of the value at (2, 1) and makes alpha 0xFF.
    out = run(src, w, h, kFilterFill, part, 0x12345678, 1, kFillColour);
    EXPECT_EQ(out[6], 0xFF345678u);
    EXPECT_EQ(last_has_alpha, 1);  // kind 1 keeps the flag
    // The alpha kind sets only the alpha byte, here to 0xFF, keeps each pixel's colour, and clears
    // the flag.
    out = run(src, w, h, kFilterFill, all, 0x1FF, 1, kFillAlpha);
    EXPECT_EQ(out[3], (src[3] & 0xFFFFFFu) | 0xFF000000u);
    EXPECT_EQ(last_has_alpha, 0);

    // Into B: B gets the whole layer, its flag from the fill; A keeps its own.
    TestLayer a(e, w, h), b(e, 1, 1);
    fill_layer(a, src);
    a.body.has_alpha = 0;
    // Value 128 gives B alpha 0x80 over A's colours and sets B's flag to 1, while A's flag stays
    // 0.
    ASSERT_EQ(apply_pixel_filter(e, kFilterFill, &a.node, &b.node, 0, 0, w - 1, h - 1, 128, 1, kFillAlpha), 0);
    EXPECT_EQ(b.body.width, w);
    EXPECT_EQ(b.body.has_alpha, 1);
    EXPECT_EQ(a.body.has_alpha, 0);
    EXPECT_EQ(layer_pixels(a.body), src);
    EXPECT_EQ(layer_pixels(b.body)[7], (src[7] & 0xFFFFFFu) | 0x80000000u);
}

TEST_F(Filters, IntoBAndCopies) {
    const int w = 6, h = 5;
    Pixels src = random_pixels(w, h, 17);
    TestLayer a(e, w, h), b(e, 2, 2);
    fill_layer(a, src);
    a.body.has_alpha = 1;
    a.body.x = 40;
    a.body.opacity = 99;
    a.body.mask_path = "m.png";
    b.body.gif_frames = std::make_shared<int>(1);
    // The rectangle (1, 1) to (4, 3) goes into B as a 4 x 3 copy, and B takes position, opacity,
    // mask path and alpha flag from A.
    ASSERT_EQ(apply_pixel_filter(e, kFilterCopyWithAttributes, &a.node, &b.node, 1, 1, 4, 3, 0, 1, 0), 0);
    EXPECT_EQ(layer_pixels(b.body), map_rect(src, w, {1, 1, 4, 3}, [](uint32_t p) { return p; }));
    EXPECT_EQ(b.body.x, 40);
    EXPECT_EQ(b.body.opacity, 99);
    EXPECT_EQ(b.body.mask_path, "m.png");
    EXPECT_EQ(b.body.has_alpha, 1);
    // B's gif_frames was set before the call and is empty after it.
    EXPECT_FALSE(b.body.gif_frames);
    EXPECT_EQ(layer_pixels(a.body), src);  // A is not touched
    // A plain copy moves no attribute; a filter into B leaves A whole.
    TestLayer c(e, 1, 1);
    // Into B, negative writes the whole negated layer to c, while c keeps its own x of 0.
    ASSERT_EQ(apply_pixel_filter(e, kFilterNegative, &a.node, &c.node, 0, 0, w - 1, h - 1, 0, 1, 0), 0);
    EXPECT_EQ(c.body.x, 0);
    EXPECT_EQ(layer_pixels(c.body), map_rect(src, w, {0, 0, w - 1, h - 1}, [](uint32_t p) { return p ^ 0xFFFFFFu; }));
}

TEST_F(Filters, RectanglesAreCutToTheLayerAndEmptyOnesChangeNothing) {
    const int w = 8, h = 6;
    Pixels src = random_pixels(w, h, 23);
    // Reaching outside on every side: only the part on the layer is used.
    Rect inside{0, 0, w - 1, h - 1};
    // The rectangle reaches past every edge, by up to 1 << 30 downward, and is cut to the full 8 x
    // 6 layer.
    EXPECT_EQ(run(src, w, h, kFilterNegative, {-20, -5, 100, 1 << 30}, 0),
              map_rect(src, w, inside, [](uint32_t p) { return p ^ 0xFFFFFFu; }));
    EXPECT_EQ(last_w, w);
    // The rectangles are inverted x, inverted y, wholly right, and wholly above-left. Every listed
    // mode must leave pixels, width and height as they were.
    for (const Rect& r : {Rect{5, 0, 4, 5}, Rect{0, 4, 7, 3}, Rect{8, 0, 20, 5}, Rect{-9, -9, -1, -1}})
        for (int mode : {kFilterBrightness, kFilterBoxBlur, kFilterMosaic, kFilterFill, kFilterThreshold, kFilterCopy}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " rect " << r.x1 << "," << r.y1 << "," << r.x2);
            // Value 3 and kFillPixel matter only to the modes that read them.
            EXPECT_EQ(run(src, w, h, mode, r, 3, 1, kFillPixel), src);
            EXPECT_EQ(last_w, w);
            EXPECT_EQ(last_h, h);
        }
    // A without pixels: nothing.
    TestLayer a(e, 2, 2);
    std::free(a.body.pixels);
    a.body.pixels = nullptr;
    // With no pixels, the call still returns 0 and the layer keeps its size.
    EXPECT_EQ(apply_pixel_filter(e, kFilterBoxBlur, &a.node, nullptr, 0, 0, 1, 1, 1, 0, 0), 0);
    EXPECT_EQ(a.body.width, 2);
}

TEST_F(Filters, SourceAndTargetMayBeOneLayer) {
    const int w = 7, h = 5;
    Pixels src = random_pixels(w, h, 29);
    TestLayer a(e, w, h);
    fill_layer(a, src);
    a.body.has_alpha = 1;
    // With A as its own B, the blur must still equal the model computed from the untouched source.
    ASSERT_EQ(apply_pixel_filter(e, kFilterBoxBlur, &a.node, &a.node, 1, 1, 5, 3, 2, 1, 0), 0);
    EXPECT_EQ(layer_pixels(a.body), model_blur(src, w, {1, 1, 5, 3}, 2, true));
    // Copying a 2 x 2 rectangle into A itself cuts A to 2 pixels wide.
    ASSERT_EQ(apply_pixel_filter(e, kFilterCopyWithAttributes, &a.node, &a.node, 0, 0, 1, 1, 0, 1, 0), 0);
    EXPECT_EQ(a.body.width, 2);
}

TEST_F(Filters, VectorSpansEqualTheScalarModels) {
    FilterSpans scalar = scalar_filter_spans(), best = best_filter_spans();
    const int n = 67;
    // 70 random pixels are followed by all 256 byte values. At offsets 0 to 3, the start moves by
    // whole pixels and count runs from 326 down to 323, so block starts and leftover tails both
    // vary.
    Pixels src = random_pixels(n + 3, 1, 31);
    // Every byte value in every channel position.
    for (int i = 0; i < 256; ++i) src.push_back(uint32_t(i) * 0x01010101u);
    for (int offset = 0; offset < 4; ++offset) {
        int64_t count = int64_t(src.size()) - offset;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(src.data() + offset);
        Pixels want(static_cast<size_t>(count)), got(static_cast<size_t>(count));
        auto w8 = reinterpret_cast<uint8_t*>(want.data());
        auto g8 = reinterpret_cast<uint8_t*>(got.data());
        // Deltas past ±255 push every channel to a limit.
        for (int32_t delta : {-400, -255, -128, -1, 0, 1, 77, 128, 255, 999}) {
            scalar.brightness(w8, in, count, delta);
            best.brightness(g8, in, count, delta);
            EXPECT_EQ(got, want) << "brightness " << delta << " offset " << offset;
        }
        for (int32_t t : {0, 1, 63, 127, 128, 129, 200, 255}) {
            // Green gets no change; blue uses t and red the mirror 255 - t. So t = 0 gives up {0,
            // 0, 127} and down {128, 0, 0}.
            const int32_t up[3] = {std::max(t - 128, 0), 0, std::max(255 - t - 128, 0)};
            const int32_t down[3] = {std::max(128 - t, 0), 0, std::max(t - 127, 0)};
            scalar.colour_balance(w8, in, count, up, down);
            best.colour_balance(g8, in, count, up, down);
            EXPECT_EQ(got, want) << "balance " << t << " offset " << offset;
        }
        scalar.negative(w8, in, count);
        best.negative(g8, in, count);
        EXPECT_EQ(got, want) << "negative, offset " << offset;
        scalar.sepia(w8, in, count);
        best.sepia(g8, in, count);
        EXPECT_EQ(got, want) << "sepia, offset " << offset;
        // The scalar sepia must also equal the formula model, so the vector form is tied to the
        // formula and not only to the scalar span.
        for (int64_t i = 0; i < count; ++i) ASSERT_EQ(want[size_t(i)], model_sepia(src[size_t(offset + i)]));
    }
}

// The saturation's vector span against the formula for every value the command allows, over
// a lattice of colours that holds greys, pure and near-pure hues and every clamping case, at
// every offset of the vector blocks, then a seeded random run.
TEST_F(Filters, SaturationSpanEqualsTheFormula) {
    // 15 levels give 3375 colours, with alpha stepping by 37 modulo 256; 509 random pixels follow
    // them.
    const uint8_t levels[] = {0, 1, 2, 3, 10, 60, 100, 127, 128, 129, 200, 250, 253, 254, 255};
    Pixels src;
    uint32_t alpha = 0;
    for (uint8_t b : levels)
        for (uint8_t g : levels)
            for (uint8_t r : levels) src.push_back(bgra(b, g, r, int(alpha++ * 37u & 255u)));
    std::mt19937 rng(41);
    for (int i = 0; i < 509; ++i) src.push_back(uint32_t(rng()));
    SaturationSpanFn best = best_filter_spans().saturation;
    for (int offset : {0, 1, 3}) {
        int64_t count = int64_t(src.size()) - offset;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(src.data() + offset);
        Pixels got(static_cast<size_t>(count));
        // All 257 values from 0 to 256 inclusive are tried.
        for (int32_t v = 0; v <= 256; ++v) {
            best(reinterpret_cast<uint8_t*>(got.data()), in, count, v);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(got[size_t(i)], model_saturation(src[size_t(offset + i)], v))
                    << "value " << v << " pixel " << i << " offset " << offset;
        }
    }
    // In place, as the frame read-back runs it.
    Pixels frame(src.begin(), src.begin() + 64);
    // Source and destination are the same buffer: 64 pixels at value 256.
    best(reinterpret_cast<uint8_t*>(frame.data()), reinterpret_cast<const uint8_t*>(frame.data()), 64, 256);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(frame[i], model_saturation(src[i], 256));
}

}  // namespace
}  // namespace pixel_filters_test
}  // namespace vantox
