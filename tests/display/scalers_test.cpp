/*
 * Checks the engine's CPU scalers pixel for pixel against the straightforward models in
 * scaler_models.h, and the vectorised row passes against their scalar forms. Each test builds a
 * ScalerContext from fresh ScalerTables and InlineRowWorkers, sometimes with a ScaleArea that
 * limits which destination pixels are written. It then calls scale_nearest, scale_bilinear or
 * scale_bilinear_threaded on buffers in the Pixels layout. Bilinear corners and destination sizes
 * are in 1/100 pixel, and nearest ones in whole pixels. Further cases cover the sharpen table,
 * empty destinations, overflow and the output span a changed source rectangle reaches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "graphics/scalers.h"
#include "scaler_models.h"

namespace vantox {
namespace scalers_test {
namespace {

using test::model_bilinear;
using test::model_nearest;
using test::Pixels;

// Column c's bilinear weights as the row functions read them: 256 - w for the left pixel's four
// channels, then w for the right one's.
void set_column_weight(std::vector<uint16_t>& weights, int32_t c, uint16_t w) {
    // Each column takes eight uint16 values: lanes 0-3 hold 256 - w and lanes 4-7 hold w, one lane
    // per channel, so w = 128 puts 128 in all eight.
    for (int lane = 0; lane < 4; ++lane) {
        weights[size_t(c) * 8 + size_t(lane)] = uint16_t(256 - w);
        weights[size_t(c) * 8 + 4 + size_t(lane)] = w;
    }
}

// Sizes are checked first, then every pixel; ASSERT_EQ returns at the first difference and names
// its position.
void expect_same(const Pixels& want, const Pixels& got) {
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    for (int32_t y = 0; y < want.height; ++y)
        for (int32_t x = 0; x < want.width; ++x)
            ASSERT_EQ(want.at(x, y), got.at(x, y)) << "at " << x << "," << y;
}

TEST(Scalers, SharpenTableAnchors) {
    const auto& t = sharpen_table();
    // The table is 1.25*(i-128)+128, truncated and clamped to 0..255. So i = 26 gives 0.5 and thus
    // 0, i = 27 gives 1.75 and thus 1, i = 229 gives 254.25 and thus 254, and i = 230 gives 255.5,
    // clamped to 255.
    for (int i = 0; i <= 26; ++i) EXPECT_EQ(t[size_t(i)], 0) << i;
    EXPECT_EQ(t[27], 1);
    EXPECT_EQ(t[20], 0);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[229], 254);
    EXPECT_EQ(t[236], 255);
    for (int i = 230; i < 256; ++i) EXPECT_EQ(t[size_t(i)], 255) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[size_t(i)], test::model_sharpen(i)) << i;
}

TEST(Scalers, TwoPixelsToThreeGiveTheMidpointAndSampleTheSparePixelWithWeightZero) {
    for (bool threaded : {false, true}) {
        Pixels src(2, 1, 0x77);  // spare bytes non-zero: a weight on them would show
        src.set(0, 0, 0x00000000);
        src.set(1, 0, 0xFFFFFFFF);
        Pixels dst(3, 1, 0xEE);
        ScalerTables tables;
        InlineRowWorkers workers;
        ScalerContext ctx{tables, workers};
        (threaded ? scale_bilinear_threaded : scale_bilinear)(ctx, dst.data(), src.data(), 0, 0, 100, 0, 2, 1, 300,
                                                              100);
        // A 300 destination with x1 = 100 gives three columns and a divisor of 300-100 = 200.
        // Column c's 24.8 position is therefore 256*c*100/200 = 128c: 0, 128 and 256, the last
        // being pixel 1 with weight 0.
        EXPECT_EQ(tables.columns[0], 0);
        EXPECT_EQ(tables.columns[1], 128);
        EXPECT_EQ(tables.columns[2], 256);
        EXPECT_EQ(dst.at(0, 0), 0x00000000u) << threaded;
        // Column 1 has weight 128 between 0x00 and 0xFF per channel, so the top sum is 255*128 =
        // 32640. A one-row destination puts weight 0 on the spare row, so both roundings give
        // 32640 >> 8 = 127 = 0x7F. Column 2's right neighbour is the 0x77 spare pixel, read with
        // weight 0.
        EXPECT_EQ(dst.at(1, 0), 0x7F7F7F7Fu) << threaded;
        EXPECT_EQ(dst.at(2, 0), 0xFFFFFFFFu) << threaded;
    }
}

TEST(Scalers, NearestDoublesFourColumnsIntoEight) {
    Pixels src(4, 1);
    for (int x = 0; x < 4; ++x) src.set(x, 0, 0x01010101u * uint32_t(x + 1));
    Pixels dst(8, 1);
    ScalerTables tables;
    InlineRowWorkers workers;
    ScalerContext ctx{tables, workers};
    // The step is 4*65536/8 = 32768, half a source pixel, so column c reads source c/2.
    scale_nearest(ctx, dst.data(), src.data(), 0, 0, 3, 0, 4, 1, 8, 1);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 0), 0x01010101u * uint32_t(x / 2 + 1)) << x;
}

TEST(Scalers, ZeroSizedDestinationsWriteNothing) {
    Pixels src(4, 4);
    src.fill_random(1);
    std::vector<uint8_t> guard(64, 0xAB);
    ScalerTables tables;
    InlineRowWorkers workers;
    ScalerContext ctx{tables, workers};
    // Width 0, height -1, width 99 (under one pixel in 1/100 units) and height 0 must each return
    // before writing into the 64-byte guard.
    scale_nearest(ctx, guard.data(), src.data(), 0, 0, 3, 3, 4, 4, 0, 4);
    scale_nearest(ctx, guard.data(), src.data(), 0, 0, 3, 3, 4, 4, 4, -1);
    scale_bilinear(ctx, guard.data(), src.data(), 0, 0, 300, 300, 4, 4, 99, 400);
    scale_bilinear_threaded(ctx, guard.data(), src.data(), 0, 0, 300, 300, 4, 4, 400, 0);
    for (uint8_t b : guard) EXPECT_EQ(b, 0xAB);
}

TEST(Scalers, NearestHugeSpanDoesNotOverflow) {
    // A span of 40000 columns onto 2: 32-bit 16.16 steps would overflow and sample garbage.
    Pixels src(40000, 1);
    src.set(0, 0, 0x11111111);
    src.set(20000, 0, 0x22222222);
    Pixels dst(2, 1);
    ScalerTables tables;
    InlineRowWorkers workers;
    ScalerContext ctx{tables, workers};
    // The step is 40000*65536/2 = 1310720000, so column 1 reads 1310720000 >> 16 = 20000, where
    // the second marked pixel sits.
    scale_nearest(ctx, dst.data(), src.data(), 0, 0, 39999, 0, 40000, 1, 2, 1);
    EXPECT_EQ(dst.at(0, 0), 0x11111111u);
    EXPECT_EQ(dst.at(1, 0), 0x22222222u);
}

// (source w, h, corners, destination) cases; corners and destinations of the bilinear forms in
// 1/100 pixel, covering enlargement, reduction, one destination pixel (divisor 100), fractional
// and negative corners and rectangles partly outside the source.
struct Case {
    // These are the source size, the two corners and the destination size, in the units the scaler
    // under test takes.
    int32_t sw, sh, x0, y0, x1, y1, dw, dh;
};
// {5, 5, 0, 0, 400, 400, 100, 100} is the one-pixel destination, and {8, 6, -250, -120, ...}
// starts outside the source, where the models give 0.
const Case bilinear_cases[] = {
    {16, 9, 0, 0, 1500, 800, 2400, 1400},   {17, 11, 0, 0, 1600, 1000, 900, 700},
    {5, 5, 0, 0, 400, 400, 100, 100},       {5, 5, 250, 130, 400, 400, 100, 300},
    {8, 6, -250, -120, 900, 700, 1300, 1100}, {8, 6, 330, 270, 1190, 880, 1000, 900},
    {3, 3, 0, 0, 200, 200, 5000, 100},      {32, 20, 0, 0, 3100, 1900, 4800, 2700},
    {13, 7, 50, 50, 1250, 650, 1999, 1001}, {40, 30, 0, 0, 3900, 2900, 1900, 1100},
    {41, 23, 130, 70, 4000, 2200, 2300, 900}, {24, 9, -370, 0, 2300, 800, 2100, 900},
};

TEST(Scalers, BilinearFormsEqualTheirModels) {
    // One and two row workers must give the same pixels.
    for (int workers_n : {1, 2}) {
        for (const Case& k : bilinear_cases) {
            Pixels src(k.sw, k.sh, 0x5A);
            src.fill_random(uint32_t(k.sw * 131 + k.sh));
            ScalerTables tables;
            InlineRowWorkers workers(workers_n);
            ScalerContext ctx{tables, workers};
            // Both destinations start as 0xCD and the source's spare bytes as 0x5A, so an
            // unwritten pixel or a weighted read of the spare bytes fails the comparison.
            Pixels single(k.dw / 100, k.dh / 100, 0xCD), threaded(k.dw / 100, k.dh / 100, 0xCD);
            scale_bilinear(ctx, single.data(), src.data(), k.x0, k.y0, k.x1, k.y1, k.sw, k.sh, k.dw, k.dh);
            scale_bilinear_threaded(ctx, threaded.data(), src.data(), k.x0, k.y0, k.x1, k.y1, k.sw, k.sh, k.dw,
                                    k.dh);
            SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh << " workers "
                                            << workers_n);
            expect_same(model_bilinear(src, k.x0, k.y0, k.x1, k.y1, k.dw, k.dh, false), single);
            expect_same(model_bilinear(src, k.x0, k.y0, k.x1, k.y1, k.dw, k.dh, true), threaded);
            // The two roundings differ by at most one per channel.
            for (int32_t y = 0; y < single.height; ++y)
                for (int32_t x = 0; x < single.width; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        // The single-pass form truncates each row sum to 8 bits before the
                        // vertical blend, while the threaded one shifts each weighted term by 16.
                        int a = int(single.at(x, y) >> (8 * ch) & 255), b = int(threaded.at(x, y) >> (8 * ch) & 255);
                        ASSERT_LE(std::abs(a - b), 1);
                    }
        }
    }
}

TEST(Scalers, NearestEqualsModel) {
    // {18, 2, 0, 0, 35, 1, 18, 2} steps 36*65536/18, two whole source pixels, so columns 9 to 17
    // read x = 18 to 34, outside the source, and get 0.
    const Case cases[] = {{16, 9, 0, 0, 15, 8, 24, 14},  {16, 9, 0, 0, 15, 8, 7, 5},   {8, 6, -3, -2, 9, 7, 13, 11},
                          {8, 6, 3, 2, 11, 9, 10, 9},   {1, 1, 0, 0, 0, 0, 5, 3},    {9, 9, 2, 2, 4, 4, 1, 1},
                          // Whole steps of one and two source pixels, partly outside the source.
                          {16, 9, 0, 0, 15, 8, 8, 5},   {20, 6, -3, 0, 16, 5, 10, 6}, {9, 4, 1, 0, 8, 3, 8, 4},
                          {21, 3, -5, 0, 20, 2, 13, 3}, {18, 2, 0, 0, 35, 1, 18, 2}};
    for (int workers_n : {1, 2}) {
        for (const Case& k : cases) {
            Pixels src(k.sw, k.sh);
            src.fill_random(uint32_t(k.sw + k.sh * 7));
            ScalerTables tables;
            InlineRowWorkers workers(workers_n);
            ScalerContext ctx{tables, workers};
            Pixels dst(k.dw, k.dh, 0xCD);
            scale_nearest(ctx, dst.data(), src.data(), k.x0, k.y0, k.x1, k.y1, k.sw, k.sh, k.dw, k.dh);
            SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh);
            expect_same(model_nearest(src, k.x0, k.y0, k.x1, k.y1, k.dw, k.dh), dst);
        }
    }
}

// A scale limited to an area writes exactly that area as the whole scale does and leaves the
// rest; the span of a changed source rectangle holds every output pixel that changes with it.
TEST(Scalers, AreaScalesMatchTheWholeScaleWhereTheChangeReaches) {
    struct Size {
        int32_t sw, sh, dw, dh;
    } sizes[] = {{32, 24, 80, 60}, {32, 24, 20, 15}, {7, 5, 300, 200}, {40, 30, 41, 29}, {1, 1, 9, 4}, {64, 48, 64, 48}};
    enum { kNearest, kBilinear, kThreaded };
    for (const Size& z : sizes) {
        for (int kind : {kNearest, kBilinear, kThreaded}) {
            bool bilinear = kind != kNearest;
            // Nearest takes whole-pixel corners and the bilinear forms take the same corners and
            // sizes times 100, so each kind scales the whole source onto the whole destination.
            auto scale = [&](ScalerContext& ctx, Pixels& dst, const Pixels& src) {
                if (kind == kNearest)
                    scale_nearest(ctx, dst.data(), src.data(), 0, 0, z.sw - 1, z.sh - 1, z.sw, z.sh, z.dw, z.dh);
                else
                    (kind == kThreaded ? scale_bilinear_threaded : scale_bilinear)(
                        ctx, dst.data(), src.data(), 0, 0, 100 * (z.sw - 1), 100 * (z.sh - 1), z.sw, z.sh,
                        100 * z.dw, 100 * z.dh);
            };
            SCOPED_TRACE(testing::Message() << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << " kind " << kind);
            ScalerTables tables;
            InlineRowWorkers workers(2);
            ScalerContext whole{tables, workers};
            Pixels src(z.sw, z.sh);
            src.fill_random(uint32_t(z.sw * 7 + z.dw));
            Pixels before(z.dw, z.dh);
            // before holds the output of the unchanged source, and got starts as a copy of it, so
            // pixels outside the area must keep before's values.
            scale(whole, before, src);
            // A changed source rectangle, from one pixel at a corner to the whole.
            const ScaleArea changes[] = {{0, 0, 1, 1}, {z.sw - 1, z.sh - 1, z.sw, z.sh}, {z.sw / 3, z.sh / 4, z.sw / 2 + 1, z.sh / 2 + 1},
                                         {0, 0, z.sw, z.sh}};
            // The area is half-open, with x1 and y1 excluded, and each changed rectangle's pixels
            // are inverted.
            for (const ScaleArea& c : changes) {
                Pixels changed = src;
                for (int32_t y = c.y0; y < c.y1; ++y)
                    for (int32_t x = c.x0; x < c.x1; ++x) changed.set(x, y, ~src.at(x, y));
                Pixels want(z.dw, z.dh);
                scale(whole, want, changed);
                // scaled_span takes the inclusive last source column, c.x1 - 1, and returns the
                // first output column and the one past the last.
                ScaleSpan xs = scaled_span(c.x0, c.x1 - 1, z.sw, z.dw, bilinear);
                ScaleSpan ys = scaled_span(c.y0, c.y1 - 1, z.sh, z.dh, bilinear);
                ScaleArea area{xs.first, ys.first, xs.end, ys.end};
                Pixels got = before;
                ScalerContext limited{tables, workers, &area};
                scale(limited, got, changed);
                // Every pixel must equal the whole scale of the changed source: inside because the
                // limited scale wrote it, and outside because the change does not reach it and
                // before already holds it.
                for (int32_t y = 0; y < z.dh; ++y)
                    for (int32_t x = 0; x < z.dw; ++x) {
                        bool inside = x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
                        ASSERT_EQ(got.at(x, y), want.at(x, y)) << "at " << x << "," << y << (inside ? " inside" : " outside");
                    }
                // The span stays near the change's own size on the output, not the whole width.
                if (bilinear) {
                    // The bilinear bound allows two more source columns than the change's width
                    // and the nearest bound none; both add 2 output pixels.
                    EXPECT_LE(xs.end - xs.first, (c.x1 - c.x0 + 2) * int64_t(z.dw) / z.sw + 2);
                } else {
                    EXPECT_LE(xs.end - xs.first, (c.x1 - c.x0) * int64_t(z.dw) / z.sw + 2);
                }
            }
        }
    }
}

TEST(Scalers, FarApartCornersDoNotOverflow) {
    // A resize rectangle from script values: the 24.8 product exceeds 64 bits.
    Pixels src(4, 4);
    src.fill_random(5);
    for (bool threaded : {false, true}) {
        Pixels dst(4, 1, 0xCD);
        ScalerTables tables;
        InlineRowWorkers workers;
        ScalerContext ctx{tables, workers};
        (threaded ? scale_bilinear_threaded : scale_bilinear)(ctx, dst.data(), src.data(), 0, 0, INT32_MAX, 0, 4, 4,
                                                              400, 100);
        // Column 0 sits at position 0 whatever x1 is. For column 1 the position 256*2147483647/300
        // >> 8 is about 7.16 million, past the 4-wide source, so columns 1 to 3 are 0.
        EXPECT_EQ(dst.at(0, 0), model_bilinear(src, 0, 0, INT32_MAX, 0, 400, 100, threaded).at(0, 0));
        for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(dst.at(x, 0), 0u);
    }
}

TEST(Scalers, RectangleWhollyOutsideTheSourceGivesTransparentBlack) {
    Pixels src(4, 4);
    src.fill_random(3);
    for (bool threaded : {false, true}) {
        Pixels dst(3, 3, 0xCD);
        ScalerTables tables;
        InlineRowWorkers workers;
        ScalerContext ctx{tables, workers};
        (threaded ? scale_bilinear_threaded : scale_bilinear)(ctx, dst.data(), src.data(), 500, 0, 800, 300, 4, 4,
                                                              300, 300);
        // x0 = 500 puts column 0 at source x 5, past the 4-wide source, and every later column
        // further out, so all nine pixels are 0.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(dst.at(x, y), 0u);
    }
}

// The vectorised passes against the scalar ones over a lattice of channel values, weights,
// row offsets and destination alignments, then a seeded random run.
TEST(Scalers, VectorisedPassesEqualScalarPasses) {
    const uint8_t values[] = {0, 1, 127, 128, 254, 255};
    const uint16_t weights_x[] = {0, 1, 128, 254, 255};
    const uint32_t weights_y[] = {0, 1, 127, 128, 255};
    constexpr int32_t width = 40;
    // The buffer has two spare pixels plus 8 bytes, because lattice offsets reach (2 + 4)*4 = 24
    // bytes and random ones width*4, and each read takes the pixel at the offset and the next one.
    std::vector<uint8_t> src(size_t(width + 2) * 4 + 8);
    std::vector<int32_t> offsets(width);
    std::vector<uint16_t> weights(size_t(width) * 8);
    auto horizontal = [&](int32_t first, int32_t end) {
        // Both outputs start at 0x3333, so lanes outside first..end must be left the same by both
        // passes.
        std::vector<uint16_t> a(size_t(width) * 4, 0x3333), b(a);
        bilinear_horizontal_scalar({a.data(), src.data(), offsets.data(), weights.data(), first, end});
        bilinear_horizontal_sse2({b.data(), src.data(), offsets.data(), weights.data(), first, end});
        EXPECT_EQ(a, b) << "first " << first << " end " << end;
        return a;
    };
    auto vertical = [&](const std::vector<uint16_t>& top, const std::vector<uint16_t>& bottom, uint32_t wy,
                        int32_t first, int32_t end, int32_t shift) {
        // The buffer is one pixel and 4 bytes longer than the row, so a destination shifted by up
        // to 3 bytes still fits and the stores run unaligned.
        std::vector<uint8_t> a(size_t(width + 1) * 4 + 4, 0x33), b(a);
        bilinear_vertical_scalar(a.data() + shift, top.data(), bottom.data(), wy, first, end);
        bilinear_vertical_sse2(b.data() + shift, top.data(), bottom.data(), wy, first, end);
        ASSERT_EQ(a, b) << "wy " << wy << " first " << first << " end " << end << " shift " << shift;
    };
    for (uint8_t va : values)
        for (uint8_t vb : values) {
            // Pixels alternate between va and vb; the bottom row swaps them.
            for (size_t i = 0; i < src.size(); ++i) src[i] = (i / 4) % 2 ? va : vb;
            for (int32_t c = 0; c < width; ++c) {
                offsets[size_t(c)] = (c % 3) * 4 + (c % 5) * 4;  // repeated and unaligned source pixels
                set_column_weight(weights, c, weights_x[size_t(c) % std::size(weights_x)]);
            }
            std::vector<uint16_t> top = horizontal(0, width);
            for (size_t i = 0; i < src.size(); ++i) src[i] = (i / 4) % 2 ? vb : va;
            // The bottom row covers only 1..width-2, so its end lanes keep 0x3333 and the vertical
            // pass reads them too.
            std::vector<uint16_t> bottom = horizontal(1, width - 2);
            for (uint32_t wy : weights_y)
                for (int32_t shift : {0, 1, 3}) vertical(top, bottom, wy, shift, width - shift, shift);
        }
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 200; ++iter) {
        for (auto& v : src) v = uint8_t(rng());
        for (int32_t c = 0; c < width; ++c) {
            offsets[size_t(c)] = int32_t(rng() % uint32_t(width + 1)) * 4;
            set_column_weight(weights, c, uint16_t(rng() & 255));
        }
        int32_t first = int32_t(rng() % 8), end = width - int32_t(rng() % 8);
        std::vector<uint16_t> top = horizontal(first, end);
        std::vector<uint16_t> bottom(top.size());
        // Values stay below 65281 because a horizontal sum is at most 255*(256-w) + 255*w = 65280.
        for (auto& v : bottom) v = uint16_t(rng() % 65281);
        vertical(top, bottom, uint32_t(rng() & 255), first, end, int32_t(rng() % 4));
    }
}

// The fused AVX2 row against the scalar one over the same lattice of channel values and
// horizontal weights, every vertical weight, every start and end of a run of up to three
// vector blocks, then a seeded random run.
TEST(Scalers, FusedVectorRowEqualsScalarRow) {
    // The AVX2 row runs only where bilinear_fused_avx2_usable reports it can.
    if (!bilinear_fused_avx2_usable()) GTEST_SKIP() << "no AVX2 here";
    const uint8_t values[] = {0, 1, 127, 128, 254, 255};
    const uint16_t weights_x[] = {0, 1, 128, 254, 255};
    constexpr int32_t width = 30;
    // Two source rows, sized like the horizontal test's source, supply the top and bottom pixels
    // of the row.
    std::vector<uint8_t> top(size_t(width + 2) * 4 + 8), bottom(top.size());
    std::vector<int32_t> offsets(width);
    std::vector<uint16_t> weights(size_t(width) * 8);
    auto compare = [&](uint32_t wy, int32_t first, int32_t end) {
        std::vector<uint8_t> a(size_t(width) * 4, 0x33), b(a);
        bilinear_fused_scalar({a.data(), top.data(), bottom.data(), offsets.data(), weights.data(), wy, first, end});
        bilinear_fused_avx2({b.data(), top.data(), bottom.data(), offsets.data(), weights.data(), wy, first, end});
        ASSERT_EQ(a, b) << "wy " << wy << " first " << first << " end " << end;
    };
    for (uint8_t va : values)
        for (uint8_t vb : values) {
            for (size_t i = 0; i < top.size(); ++i) {
                top[i] = (i / 4) % 2 ? va : vb;
                bottom[i] = (i / 4) % 3 ? vb : va;
            }
            for (int32_t c = 0; c < width; ++c) {
                offsets[size_t(c)] = (c % 3) * 4 + (c % 7) * 4;
                set_column_weight(weights, c, weights_x[size_t(c) % std::size(weights_x)]);
            }
            // Every combination of five vertical weights, three starts and five ends runs for each
            // pair of channel values.
            for (uint32_t wy : {0u, 1u, 127u, 128u, 255u})
                for (int32_t first : {0, 1, 5})
                    for (int32_t end : {width, width - 1, width - 3, first + 8, first + 7}) compare(wy, first, end);
        }
    std::mt19937 rng(2468);
    for (int iter = 0; iter < 300; ++iter) {
        for (auto& v : top) v = uint8_t(rng());
        for (auto& v : bottom) v = uint8_t(rng());
        for (int32_t c = 0; c < width; ++c) {
            offsets[size_t(c)] = int32_t(rng() % uint32_t(width + 1)) * 4;
            set_column_weight(weights, c, uint16_t(rng() & 255));
        }
        // first is random in 0..7 and end lies within 7 of the width, with random rows, offsets,
        // weights and vertical weight.
        compare(uint32_t(rng() & 255), int32_t(rng() % 8), width - int32_t(rng() % 8));
    }
}

}  // namespace
}  // namespace scalers_test
}  // namespace vantox
