// Resize and rotation of layers: every resampler against a model computed one destination pixel
// at a time from the formulas (64-bit, doubles where the formulas have them), on small random
// images and rectangles inside, across and outside the source; the buffer rules of the resize;
// the rotation kernels; and the faults a script can provoke (huge sizes, far rectangles, one
// layer as source and destination).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/row_workers.h"
#include "graphics/scalers.h"
#include "effects/resample_rows.h"
#include "effects/resize.h"
#include "support/test_game.h"

namespace vantox {
namespace resize_test {
namespace {

using Image = std::vector<uint32_t>;  // width x height, B G R A from the low byte

// Pixels are row-major, and p and ch take the column first and the row second.
struct Src {
    int32_t w, h;
    Image px;
    uint32_t p(int64_t c, int64_t r) const { return px[size_t(r * w + c)]; }
    int ch(int64_t c, int64_t r, int k) const { return int(p(c, r) >> (8 * k) & 255); }
};

// One seed always gives the same picture, and alpha is random too.
Src random_src(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Src s{w, h, Image(size_t(w) * size_t(h))};
    for (auto& v : s.px) v = uint32_t(rng());
    return s;
}

// The inverse of ch: v[0] goes to the low byte, and each value must already be in 0..255.
uint32_t pack(const int v[4]) {
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}

// The valid-range scan: one past the last negative sample, up to the first sample at or past
// the limit.
std::pair<int64_t, int64_t> model_range(const std::vector<int64_t>& samples, int64_t limit) {
    // Example: samples {-2, -1, 0, 3, 5} with limit 4 give first 2 and end 4. When every sample is
    // negative, both become the sample count, an empty range.
    int64_t first = 0, end = int64_t(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < 0) first = int64_t(i) + 1;
        if (samples[i] >= limit) {
            end = int64_t(i);
            break;
        }
    }
    if (first > end) first = end;
    return {first, end};
}

// The source rectangle in whole pixels, corners inclusive, and the output size W x H; tests pass
// each value times 100 to the call.
struct Job {
    int64_t px1, py1, px2, py2;
    int32_t W, H;
};

// Methods 31 and 51: taps by linear index, normalised, clamped.
Image model_taps(const Src& s, const Job& j, bool lanczos) {
    // k is a distance in 1/256 pixel. The kernel is 1 - 2t² + t³ up to 1 and 4 - 8t + 5t² - t³
    // beyond, scaled by 256 and truncated. k = 128 gives 160 and k = 384 gives -32, the table
    // values checked below.
    auto cubic = [](int64_t k) {
        double t = double(k) / 256;
        double f = t <= 1 ? t * t * t - 2 * t * t + 1 : -t * t * t + 5 * t * t - 8 * t + 4;
        return int64_t(std::trunc(256 * f));
    };
    auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(t * 3.1415926535) / (t * 3.1415926535); };
    // The weight is zero only once the truncated |t| passes 2, so t = 2.5 still counts: sinc(2.5)
    // * sinc(1.25) ≈ -0.023, truncated to -5 at scale 256.
    auto lw = [&](double t) { return std::fabs(std::trunc(t)) > 2 ? 0.0 : sinc(t) * sinc(t * 0.5); };
    int64_t sw = j.px2 - j.px1 + 1, sh = j.py2 - j.py1 + 1;
    std::vector<int64_t> X(size_t(j.W)), Y(size_t(j.H)), cs(size_t(j.W)), rs(size_t(j.H));
    // X is the source position in 1/256 pixel: the output index scaled to 1/65536 of the output,
    // times the rectangle width, shifted down 8. For W = 13 and width 9, i = 1 gives 5041 * 9 >> 8
    // = 177, so the base column is px1 + 0 with fraction 177.
    for (int64_t i = 0; i < j.W; ++i) X[size_t(i)] = (((i * 65536) / j.W) * sw) >> 8, cs[size_t(i)] = j.px1 + (X[size_t(i)] >> 8);
    for (int64_t i = 0; i < j.H; ++i) Y[size_t(i)] = (((i * 65536) / j.H) * sh) >> 8, rs[size_t(i)] = j.py1 + (Y[size_t(i)] >> 8);
    auto [c_first, c_end] = model_range(cs, s.w);
    auto [r_first, r_end] = model_range(rs, s.h);
    Image out(size_t(j.W) * size_t(j.H), 0);
    // Bicubic takes 4 x 4 taps starting one before the base pixel; Lanczos takes 5 x 5 starting
    // two before.
    int n = lanczos ? 5 : 4, back = lanczos ? 2 : 1;
    for (int64_t i = r_first; i < r_end; ++i)
        for (int64_t jj = c_first; jj < c_end; ++jj) {
            int64_t c0 = cs[size_t(jj)], r0 = rs[size_t(i)];
            int64_t fx = X[size_t(jj)] & 255, fy = Y[size_t(i)] & 255;
            int64_t sum[4] = {}, wsum = 0;
            for (int m = 0; m < n; ++m)
                for (int k = 0; k < n; ++k) {
                    int64_t r = r0 - back + m, c = c0 - back + k;
                    int64_t idx = r * s.w + c;
                    // The tap index is row times width plus column, so a column of -1 or w reads
                    // the end or start of the neighbouring row. Only taps outside the whole buffer
                    // are left out, and their weight is left out of wsum too.
                    if (idx < 0 || idx >= int64_t(s.w) * s.h) continue;
                    int64_t w;
                    if (lanczos) {
                        // Tap 2 is the base pixel, so the distance is |256 (k - 2) - fx| / 256 in
                        // pixels.
                        double ex = std::fabs(double(256 * (k - 2) - fx)) / 256;
                        double ey = std::fabs(double(256 * (m - 2) - fy)) / 256;
                        w = int64_t(std::trunc(256 * lw(ex))) * int64_t(std::trunc(256 * lw(ey)));
                    } else {
                        // The four taps lie 1 + f, f, 1 - f and 2 - f from the sample, in 1/256.
                        // The product of the two weights is brought back to scale 256.
                        int64_t dy[4] = {256 + fy, fy, 256 - fy, 512 - fy};
                        int64_t dx[4] = {256 + fx, fx, 256 - fx, 512 - fx};
                        w = (cubic(dy[m]) * cubic(dx[k])) / 256;
                    }
                    wsum += w;
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += w * ((s.px[size_t(idx)] >> (8 * ch)) & 255);
                }
            // When all taps are skipped, the sums are 0, so the pixel is transparent black instead
            // of a division by zero.
            if (wsum == 0) wsum = 1;
            int v[4];
            // Negative lobes can push the mean below 0 or above 255, hence the clamp.
            for (int ch = 0; ch < 4; ++ch) v[ch] = int(std::clamp<int64_t>(sum[ch] / wsum, 0, 255));
            out[size_t(i * j.W + jj)] = pack(v);
        }
    return out;
}

// Reads of the shrinking averages are kept inside the source (edge pixels repeat).
int clamped(const Src& s, int64_t c, int64_t r, int ch) {
    return s.ch(std::clamp<int64_t>(c, 0, s.w - 1), std::clamp<int64_t>(r, 0, s.h - 1), ch);
}

// Handles methods 41, 42 and 43, each taking per samples per output pixel on each axis. Method 41
// places them in 1/256 pixel like model_taps, with twice the count; the others use whole pixels, k
// * width / (per * W). For method 43 with width 9 and W = 4, samples 0 to 7 fall on columns 0 to
// 7.
Image model_shrink(const Src& s, const Job& j, int method, bool rounded) {
    int64_t sw = j.px2 - j.px1 + 1, sh = j.py2 - j.py1 + 1;
    Image out(size_t(j.W) * size_t(j.H), 0);
    int per = method == 42 ? 4 : 2;
    std::vector<int64_t> X(size_t(per * j.W)), Y(size_t(per * j.H)), cs(size_t(j.W)), rs(size_t(j.H));
    for (int64_t k = 0; k < per * j.W; ++k)
        X[size_t(k)] = method == 41 ? (((k * 65536) / (2 * j.W)) * sw) >> 8 : (k * sw) / (per * j.W);
    for (int64_t k = 0; k < per * j.H; ++k)
        Y[size_t(k)] = method == 41 ? (((k * 65536) / (2 * j.H)) * sh) >> 8 : (k * sh) / (per * j.H);
    int shift = method == 41 ? 8 : 0;
    // Whether an output column or row is drawn depends only on its first sample.
    for (int64_t i = 0; i < j.W; ++i) cs[size_t(i)] = j.px1 + (X[size_t(per * i)] >> shift);
    for (int64_t i = 0; i < j.H; ++i) rs[size_t(i)] = j.py1 + (Y[size_t(per * i)] >> shift);
    auto [c_first, c_end] = model_range(cs, s.w);
    auto [r_first, r_end] = model_range(rs, s.h);
    // Bilinear at a 1/256 position, with reads clamped to the source and truncation at each of the
    // three blends.
    auto bil = [&](int64_t x, int64_t y, int ch) {
        int64_t c = j.px1 + (x >> 8), r = j.py1 + (y >> 8), fx = x & 255, fy = y & 255;
        int64_t a = clamped(s, c, r, ch), b = clamped(s, c + 1, r, ch), d = clamped(s, c, r + 1, ch),
                e = clamped(s, c + 1, r + 1, ch);
        int64_t top = a + (((b - a) * fx) >> 8), bottom = d + (((e - d) * fx) >> 8);
        return (top + (((bottom - top) * fy) >> 8)) & 255;
    };
    for (int64_t i = r_first; i < r_end; ++i)
        for (int64_t jj = c_first; jj < c_end; ++jj) {
            int v[4];
            // The last drawn row is handled apart: method 42 reads one source row there, and
            // method 43 averages only its top pair. For a 4 x 4 source shrunk to 1 x 1 by method
            // 42, that single row is also the last, giving (p(0, 0) + p(2, 0)) >> 1.
            bool last = i == r_end - 1;
            for (int ch = 0; ch < 4; ++ch) {
                if (method == 41) {
                    int64_t x0 = X[size_t(2 * jj)], x1 = X[size_t(2 * jj + 1)], y0 = Y[size_t(2 * i)],
                            y1 = Y[size_t(2 * i + 1)];
                    v[ch] = int((bil(x0, y0, ch) + bil(x1, y0, ch) + bil(x0, y1, ch) + bil(x1, y1, ch)) >> 2);
                } else if (method == 42) {
                    // Method 42 reads two columns, samples 0 and 2 of the four, over four rows:
                    // eight values summed and shifted by 3.
                    int64_t c0 = j.px1 + X[size_t(4 * jj)], c2 = j.px1 + X[size_t(4 * jj + 2)];
                    if (last) {
                        int64_t r = j.py1 + Y[size_t(4 * i)];
                        v[ch] = (clamped(s, c0, r, ch) + clamped(s, c2, r, ch)) >> 1;
                    } else {
                        int sum = 0;
                        for (int k = 0; k < 4; ++k) {
                            int64_t r = j.py1 + Y[size_t(4 * i + k)];
                            sum += clamped(s, c0, r, ch) + clamped(s, c2, r, ch);
                        }
                        v[ch] = sum >> 3;
                    }
                } else {
                    int64_t c0 = j.px1 + X[size_t(2 * jj)], c1 = j.px1 + X[size_t(2 * jj + 1)];
                    int64_t r0 = j.py1 + Y[size_t(2 * i)], r1 = j.py1 + Y[size_t(2 * i + 1)];
                    int p00 = clamped(s, c0, r0, ch), p01 = clamped(s, c1, r0, ch);
                    int p10 = clamped(s, c0, r1, ch), p11 = clamped(s, c1, r1, ch);
                    // When rounded, three nested halvings each round up at .5; otherwise one
                    // truncated sum of four is taken. The last-row pair is truncated either way,
                    // so 0 and 1 give 0.
                    auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
                    v[ch] = last ? (p00 + p01) >> 1
                                 : rounded ? avg(avg(avg(p00, p01), p10), p11) : (p00 + p01 + p10 + p11) >> 2;
                }
            }
            out[size_t(i * j.W + jj)] = pack(v);
        }
    return out;
}

// Method 44: factor = source width / W; blocks wholly outside are 0, others repeat edge pixels.
Image model_box(const Src& s, const Job& j, bool rounded_2x2) {
    Image out(size_t(j.W) * size_t(j.H), 0);
    // The factor uses the source's width, not the rectangle's, and truncates. A W wider than the
    // source gives 0, and then every pixel stays 0.
    int64_t f = s.w / j.W;
    if (f < 1) return out;
    for (int64_t r = 0; r < j.H; ++r)
        for (int64_t x = 0; x < j.W; ++x) {
            int64_t top = j.py1 + r * f, left = j.px1 + x * f;
            // A block sharing no pixel with the source is left 0; one that partly overlaps repeats
            // edge pixels through clamped.
            if (top >= s.h || top + f <= 0 || left >= s.w || left + f <= 0) continue;
            int v[4];
            // The rounded 2 x 2 path needs this block's rows inside the source and the whole row
            // of blocks, from px1 to px1 + W * f, inside horizontally, not just this block.
            bool inside = top >= 0 && top + f <= s.h && j.px1 >= 0 && j.px1 + j.W * f <= s.w;
            for (int ch = 0; ch < 4; ++ch) {
                if (f == 2 && inside && rounded_2x2) {
                    int tl = s.ch(left, top, ch), tr = s.ch(left + 1, top, ch), bl = s.ch(left, top + 1, ch),
                        br = s.ch(left + 1, top + 1, ch);
                    // Top and bottom are averaged first, rounding up, then the two column results
                    // are averaged, rounding up again.
                    v[ch] = (((tl + bl + 1) >> 1) + ((tr + br + 1) >> 1) + 1) >> 1;
                    continue;
                }
                int64_t sum = 0;
                for (int64_t rr = top; rr < top + f; ++rr)
                    for (int64_t cc = left; cc < left + f; ++cc) sum += clamped(s, cc, rr, ch);
                // Other factors, and 2 x 2 outside the rounded case, take the truncated mean of f
                // * f pixels.
                v[ch] = int(sum / (f * f));
            }
            out[size_t(r * j.W + x)] = pack(v);
        }
    return out;
}

Image model_rotate(const Src& s, int32_t angle, bool toward_zero) {
    Image out(s.px.size(), 0);
    // Angles fold into 0..359, negatives included: -90 becomes 270 and 1000 becomes 280.
    int64_t a = angle % 360;
    if (a < 0) a += 360;
    double rad = double(a) * 3.1415926535 / 180;
    // sin and cos are in 16.16 fixed point, truncated toward zero.
    int64_t S = int64_t(std::trunc(65536 * std::sin(rad))), C = int64_t(std::trunc(65536 * std::cos(rad)));
    // The turn is about (w / 2, h / 2), truncated. The output has the source's size, and
    // destination pixels whose source falls outside stay 0.
    int64_t hw = s.w / 2, hh = s.h / 2;
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) {
            int64_t sx, sy;
            // 0 and 180 are an exact copy and an exact mirror, with no arithmetic.
            if (a == 0) {
                sx = x, sy = y;
            } else if (a == 180) {
                sx = s.w - 1 - x, sy = s.h - 1 - y;
            } else {
                // Maps each destination pixel back to the source. At 90 on 4 x 4, S = 65536 and C
                // = 0, so U = 65536 (4 - y) and V = 65536 x: dst(x, y) reads src(4 - y, x). Row 0
                // reads column 4, which is outside, so it stays 0.
                int64_t U = C * (x - hw) - S * (y - hh) + hw * 65536, V = S * (x - hw) + C * (y - hh) + hh * 65536;
                // toward_zero (method 12) truncates; otherwise the floor is taken. The two differ
                // only for negative U or V with a fraction: U = -1000 gives column 0 or -1, and -1
                // is outside.
                sx = toward_zero ? U / 65536 : (U >= 0 ? U / 65536 : -((-U + 65535) / 65536));
                sy = toward_zero ? V / 65536 : (V >= 0 ? V / 65536 : -((-V + 65535) / 65536));
            }
            if (sx >= 0 && sx < s.w && sy >= 0 && sy < s.h) out[size_t(y * s.w + x)] = s.p(sx, sy);
        }
    return out;
}

// Method 21: the bilinear scalers with the rectangle and the output size in 1/100 pixel; the
// output's hundredths less 100 divide the span (100 for exactly one pixel). threaded: the
// rounding of the threaded scaler.
Image model_bilinear(const Src& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t out_w, int64_t out_h,
                     bool threaded) {
    // Whole output pixels are the hundredths truncated, while the divisor keeps them: 750 gives 7
    // columns but divisor 650. fx is x1's hundredths in 1/256 of a pixel, so 45 hundredths give
    // 115.
    int64_t W = out_w / 100, H = out_h / 100;
    int64_t fx = (x1 % 100) * 256 / 100, fy = (y1 % 100) * 256 / 100;
    int64_t div_x = out_w == 100 ? 100 : out_w - 100, div_y = out_h == 100 ? 100 : out_h - 100;
    // The fraction byte is replaced through sharpen_table, and the whole-pixel part is kept.
    auto sharp = [](int64_t p) { return (p & ~int64_t(255)) | sharpen_table()[size_t(p & 255)]; };
    std::vector<int64_t> X(static_cast<size_t>(W)), Y(static_cast<size_t>(H)), cs(static_cast<size_t>(W)), rs(static_cast<size_t>(H));
    // For 750 wide over a span of 600, i = 1 gives 256 * 600 / 650 = 236 before sharpening.
    for (int64_t i = 0; i < W; ++i) X[size_t(i)] = sharp((256 * i + fx) * (x2 - x1) / div_x), cs[size_t(i)] = x1 / 100 + (X[size_t(i)] >> 8);
    for (int64_t j = 0; j < H; ++j) Y[size_t(j)] = sharp((256 * j + fy) * (y2 - y1) / div_y), rs[size_t(j)] = y1 / 100 + (Y[size_t(j)] >> 8);
    auto [c_first, c_end] = model_range(cs, s.w);
    auto [r_first, r_end] = model_range(rs, s.h);
    // The neighbours right of and below the last pixel are the spare row and pixel: zero.
    auto at = [&](int64_t c, int64_t r, int ch) {
        int64_t i = r * s.w + c;
        return i < int64_t(s.px.size()) ? int(s.px[size_t(i)] >> (8 * ch) & 255) : 0;
    };
    Image out(size_t(W) * size_t(H), 0);
    for (int64_t j = r_first; j < r_end; ++j)
        for (int64_t i = c_first; i < c_end; ++i) {
            int64_t wx = X[size_t(i)] & 255, wy = Y[size_t(j)] & 255, c = cs[size_t(i)], r = rs[size_t(j)];
            int v[4];
            for (int ch = 0; ch < 4; ++ch) {
                int64_t t = at(c, r, ch) * (256 - wx) + at(c + 1, r, ch) * wx;
                int64_t b = at(c, r + 1, ch) * (256 - wx) + at(c + 1, r + 1, ch) * wx;
                // The threaded form shifts each product down by 16 separately. The other reduces t
                // and b by 8 first and then the blend by 8, so it truncates at different points.
                v[ch] = int(threaded ? ((t * (256 - wy)) >> 16) + ((b * wy) >> 16)
                                     : ((t >> 8) * (256 - wy) + (b >> 8) * wy) >> 8);
            }
            out[size_t(j * W + i)] = pack(v);
        }
    return out;
}

// Each test gets a fresh game; e refers into it, so it is declared after game.
struct ResizeTest : ::testing::Test {
    test::TestGame game;
    Engine& e = game.engine();

    // Each call returns a fresh layer holding a copy of s, so each case starts from the same
    // picture.
    std::unique_ptr<test::TestLayer> layer(const Src& s) {
        auto l = std::make_unique<test::TestLayer>(e, s.w, s.h);
        std::memcpy(l->body.pixels, s.px.data(), s.px.size() * 4);
        return l;
    }
    // Reads the layer's current width times height, so a resized layer is read at its new size.
    static Image pixels_of(const LayerState& b) {
        Image out(size_t(b.width) * size_t(b.height));
        std::memcpy(out.data(), b.pixels, out.size() * 4);
        return out;
    }
};

// Each method over one table of rectangles and sizes: enlarging, shrinking, rectangles reaching
// left of, above, right of and below the source, and wholly outside it.
TEST_F(ResizeTest, EveryMethodMatchesItsModel) {
    // The jobs cover enlarging, shrinking, reaching left and above, right and below, a single
    // source pixel to 3 x 2, wholly right, wholly above, 1 x 1, same size, a width-only shrink,
    // and reaching far left.
    const Job jobs[] = {
        {0, 0, 8, 6, 13, 11},    {0, 0, 8, 6, 4, 3},     {1, 2, 7, 5, 3, 2},   {-3, -2, 6, 5, 12, 9},
        {-3, -2, 6, 5, 5, 4},    {4, 3, 14, 10, 6, 5},   {4, 3, 14, 10, 17, 13}, {0, 0, 0, 0, 3, 2},
        {20, 0, 30, 6, 4, 3},    {0, -40, 8, -30, 4, 3}, {2, 1, 5, 4, 1, 1},   {0, 0, 8, 6, 9, 7},
        {0, 0, 8, 6, 2, 7},      {-9, 0, 8, 6, 4, 3},
    };
    Src s = random_src(9, 7, 11);
    int drawn = 0, cases = 0;
    for (int method : {31, 41, 42, 43, 44, 51}) {
        for (bool rounded : {false, true}) {
            // rounded is tried only for 43 and 44, the two models with a rounded path. It also
            // sets the threaded scaler flag and the kernel level.
            if (rounded && method != 43 && method != 44) continue;
            e.graphics.threaded_scaler = rounded;
            e.graphics.pixel_kernel_table = scalar_pixel_kernels(rounded ? KernelLevel::level3 : KernelLevel::level1);
            for (const Job& j : jobs) {
                SCOPED_TRACE(::testing::Message() << "method " << method << " rounded " << rounded << " rect " << j.px1
                                                  << "," << j.py1 << "-" << j.px2 << "," << j.py2 << " to " << j.W
                                                  << "x" << j.H);
                auto a = layer(s);
                // Corners and size are given in hundredths of a pixel.
                ASSERT_EQ(resize_layer_rect(e, &a->node, nullptr, 100 * j.px1, 100 * j.py1, 100 * j.px2,
                                            100 * j.py2, 100 * j.W, 100 * j.H, 0, method),
                          0);
                ASSERT_EQ(a->body.width, j.W);
                ASSERT_EQ(a->body.height, j.H);
                // A job counts as shrinking when the rectangle is at least the output size on both
                // axes. Otherwise methods 41 to 43 draw nothing and leave a zero W x H picture.
                bool shrink = j.px2 - j.px1 + 1 >= j.W && j.py2 - j.py1 + 1 >= j.H;
                Image want = method == 31 || method == 51 ? model_taps(s, j, method == 51)
                             : method == 44               ? model_box(s, j, rounded)
                             : shrink                     ? model_shrink(s, j, method, rounded)
                                                          : Image(size_t(j.W) * size_t(j.H), 0);
                EXPECT_EQ(pixels_of(a->body), want);
                ++cases;
                // Counts the cases whose expected picture has any nonzero pixel.
                drawn += std::any_of(want.begin(), want.end(), [](uint32_t v) { return v != 0; });
            }
        }
    }
    // Most cases draw something: the comparison is not one of empty pictures.
    EXPECT_GT(drawn, cases / 2);
    // No error is reported in any case.
    EXPECT_TRUE(game.report_codes().empty());
}

// The SSE2 bicubic and Lanczos rows against the scalar rows on larger pictures, every row and
// column, and the whole resampler against the model.
TEST_F(ResizeTest, VectorRowsEqualScalarRows) {
    // The sizes cover enlarging, shrinking, and a 5 x 5 source stretched to 40 columns while
    // squeezed to 3 rows.
    for (auto [w, h, W, H, seed] : {std::tuple{37, 29, 61, 47, 1u}, {64, 40, 23, 17, 2u}, {5, 5, 40, 3, 3u}}) {
        Src s = random_src(w, h, seed);
        // The picture followed by a zeroed spare row and pixel.
        std::vector<uint8_t> src(size_t(w) * 4 * size_t(h + 1) + 4, 0);
        std::memcpy(src.data(), s.px.data(), s.px.size() * 4);
        std::vector<uint8_t> d1(size_t(W) * H * 4), d2(d1.size());
        InlineRowWorkers workers;
        resample_bicubic_fixed(workers, d1.data(), src.data(), -1, -1, w, h - 2, w, h, W, H);
        ResampleFrame f;
        std::vector<int64_t> xs(static_cast<size_t>(W)), ys(static_cast<size_t>(H));
        // These are the model's positions for the rectangle -1..w by -1..h-2, which is w + 2
        // columns wide and h rows tall.
        for (int i = 0; i < W; ++i) xs[size_t(i)] = (((int64_t(i) * 65536) / W) * (w + 2)) >> 8;
        for (int i = 0; i < H; ++i) ys[size_t(i)] = (((int64_t(i) * 65536) / H) * (h)) >> 8;
        f.src = src.data(), f.dst = d2.data(), f.px1 = -1, f.py1 = -1, f.src_width = w, f.src_height = h;
        f.dst_width = W, f.dst_height = H, f.xs = xs.data(), f.ys = ys.data(), f.rows = {0, H}, f.cols = {0, W};
        // Every row and column, also those whose base pixel lies outside: the tap rule decides.
        std::vector<uint8_t> d3(d1.size());
        // For each row, the scalar and SSE2 forms write into separate buffers, which are compared
        // whole afterwards.
        for (int i = 0; i < H; ++i) {
            f.dst = d2.data();
            bicubic_row_scalar(f, i);
            f.dst = d3.data();
            bicubic_row_sse2(f, i);
        }
        EXPECT_EQ(d2, d3);
        // The same rectangle goes through the model. Both buffers hold 4 bytes per pixel, so
        // memcmp suffices.
        Image want = model_taps(s, {-1, -1, w, h - 2, W, H}, false);
        EXPECT_EQ(0, std::memcmp(d1.data(), want.data(), d1.size()));
        for (int i = 0; i < H; ++i) {
            f.dst = d2.data();
            lanczos_row(f, i);
            f.dst = d3.data();
            lanczos_row_sse2(f, i);
        }
        EXPECT_EQ(d2, d3);
        resample_lanczos2(workers, d1.data(), src.data(), -1, -1, w, h - 2, w, h, W, H);
        want = model_taps(s, {-1, -1, w, h - 2, W, H}, true);
        EXPECT_EQ(0, std::memcmp(d1.data(), want.data(), d1.size()));
    }
}

TEST_F(ResizeTest, TablesAndLanczosFactors) {
    // The index is the distance in 1/256 pixel, so these entries are at 0, 0.5, 1, 1.5 and 2
    // pixels.
    const auto& k = cubic_tables().k;
    EXPECT_EQ(k[0], 256);
    EXPECT_EQ(k[128], 160);
    EXPECT_EQ(k[256], 0);
    EXPECT_EQ(k[384], -32);
    EXPECT_EQ(k[512], 0);
    // 0.5 gives sinc(0.5) * sinc(0.25) ≈ 0.573, truncated to 146 at scale 256. 1.5 and 2.5 fall on
    // negative lobes.
    const std::pair<double, int> factors[] = {{0, 256}, {0.5, 146}, {1, 0}, {1.5, -16}, {2, 0}, {2.5, -5}};
    for (auto [t, want] : factors) EXPECT_EQ(int(std::trunc(256 * lanczos2_weight(t))), want) << t;
}

TEST_F(ResizeTest, UniformPicturesStayUniform) {
    // Weights are divided by their own sum, so a uniform input gives back its value exactly, even
    // where taps are skipped or negative.
    Src s{12, 9, Image(108, 0x80C04020u)};
    for (int method : {31, 51}) {
        auto a = layer(s);
        // The whole 12 x 9 source goes to 23 x 17.
        ASSERT_EQ(resize_layer_rect(e, &a->node, nullptr, 0, 0, 1100, 800, 2300, 1700, 0, method), 0);
        for (uint32_t v : pixels_of(a->body)) EXPECT_EQ(v, 0x80C04020u) << method;
    }
}

TEST_F(ResizeTest, ShrinkExamples) {
    // Method 42, 4x4 to 1x1: the one row is the last, (p(0, 0) + p(2, 0)) >> 1.
    Src s = random_src(4, 4, 5);
    auto a = layer(s);
    ASSERT_EQ(resize_layer_rect(e, &a->node, nullptr, 0, 0, 300, 300, 100, 100, 0, 42), 0);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(a->at(0, 0)[ch], (s.ch(0, 0, ch) + s.ch(2, 0, ch)) >> 1);
    // Method 43, 2x2 of 0, 1, 0, 0 to 1x1: (0 + 1) >> 1 = 0.
    Src t{2, 2, {0, 0x01010101u, 0, 0}};
    auto b = layer(t);
    ASSERT_EQ(resize_layer_rect(e, &b->node, nullptr, 0, 0, 100, 100, 100, 100, 0, 43), 0);
    EXPECT_EQ(pixels_of(b->body), Image{0});
}

TEST_F(ResizeTest, DestinationBuffers) {
    Src s = random_src(100, 100, 9);
    auto a = layer(s);
    test::TestLayer b(e, 1, 1);
    // Method 10 over the whole 100 x 100 source into B makes B 50 x 50.
    ASSERT_EQ(resize_layer_rect(e, &a->node, &b.node, 0, 0, 9900, 9900, 5000, 5000, 1, 10), 0);
    EXPECT_EQ(b.body.width, 50);
    uint8_t* first = b.body.pixels;
    Image once = pixels_of(b.body);
    // The buffer is zeroed between the calls, so matching once proves the second call wrote every
    // pixel.
    std::memset(first, 0, 50 * 50 * 4);
    ASSERT_EQ(resize_layer_rect(e, &a->node, &b.node, 0, 0, 9900, 9900, 5000, 5000, 1, 10), 0);
    EXPECT_EQ(b.body.pixels, first);  // same size: written in place
    EXPECT_EQ(pixels_of(b.body), once);

    // A kept buffer of 200x200 shrunk to 100x100 stays the same block.
    test::TestLayer big(e, 200, 200);
    // With keep_buffer set, shrinking 200 x 200 to 100 x 100 reuses the block, and method 10 at
    // equal size gives a copy of the source.
    big.body.keep_buffer = 1;
    uint8_t* kept = big.body.pixels;
    ASSERT_EQ(resize_layer_rect(e, &a->node, &big.node, 0, 0, 9900, 9900, 10000, 10000, 1, 10), 0);
    EXPECT_EQ(big.body.pixels, kept);
    EXPECT_EQ(big.body.width, 100);
    EXPECT_EQ(pixels_of(big.body), s.px);

    // Enlarging with a shrink-only method into a same-size B leaves B as it was.
    test::TestLayer c(e, 200, 200);
    c.set(7, 7, 0x12345678);
    Image before = pixels_of(c.body);
    // A 200 x 200 output from a 100 x 100 rectangle is an enlargement for each shrink-only method,
    // and B's size already matches it.
    for (int m : {41, 42, 43}) {
        ASSERT_EQ(resize_layer_rect(e, &a->node, &c.node, 0, 0, 9900, 9900, 20000, 20000, 1, m), 0);
        EXPECT_EQ(pixels_of(c.body), before) << m;
    }
    // B without a buffer cannot be written in place.
    test::TestLayer d(e, 50, 50);
    std::free(d.body.pixels);
    d.body.pixels = nullptr;
    // The call reports -1 instead.
    EXPECT_EQ(resize_layer_rect(e, &a->node, &d.node, 0, 0, 9900, 9900, 5000, 5000, 1, 31), -1);
}

// One layer as source and destination (B names A's own body): the result is that of a copy.
TEST_F(ResizeTest, SourceAndDestinationMayBeOneLayer) {
    Src s = random_src(9, 7, 21);
    for (int method : {10, 31, 42, 51}) {
        auto a = layer(s);
        // The rectangle 1..9 by 1..7 runs one past the source's last column and row, at the same 9
        // x 7 size. The in-place result must match writing into a separate layer.
        ASSERT_EQ(resize_layer_rect(e, &a->node, &a->node, 100, 100, 900, 700, 900, 700, 1, method), 0);
        auto ref = layer(s);
        test::TestLayer out(e, 9, 7);
        ASSERT_EQ(resize_layer_rect(e, &ref->node, &out.node, 100, 100, 900, 700, 900, 700, 1, method), 0);
        EXPECT_EQ(pixels_of(a->body), pixels_of(out.body)) << method;
    }
    auto a = layer(s);
    // In place at 30 degrees, the result must equal the model's rotation of the untouched source.
    ASSERT_EQ(rotate_layer(e, &a->node, &a->node, 0, 0, 0, 0, 30, 1, 11), 0);
    EXPECT_EQ(pixels_of(a->body), model_rotate(s, 30, false));
}

TEST_F(ResizeTest, FaultsFromScripts) {
    Src s = random_src(9, 7, 4);
    // Inverted or empty requests do nothing.
    for (auto [x1, y1, x2, y2, w, h] : {std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>{
                                            500, 0, 100, 600, 400, 400},
                                        {0, 600, 800, 100, 400, 400},
                                        {0, 0, 800, 600, 50, 400},
                                        {0, 0, 800, 600, 400, -100}}) {
        auto a = layer(s);
        // The requests are inverted x, inverted y, a width of 50 hundredths (0 whole pixels), and
        // a negative height. Every method returns 0 and leaves the layer as it was.
        for (int m : {10, 21, 31, 41, 42, 43, 44, 51}) EXPECT_EQ(resize_layer_rect(e, &a->node, nullptr, x1, y1, x2, y2, w, h, 0, m), 0);
        EXPECT_EQ(a->body.width, 9);
        EXPECT_EQ(pixels_of(a->body), s.px);
    }
    // Far rectangles: nothing read outside the source, the destination all transparent.
    const int64_t far = int64_t(1) << 60;
    // far is 2^60 hundredths, and 400 x 300 gives a 4 x 3 output.
    for (int m : {10, 21, 31, 41, 42, 43, 44, 51}) {
        auto a = layer(s);
        EXPECT_EQ(resize_layer_rect(e, &a->node, nullptr, -far, -far, far, far, 400, 300, 0, m), 0) << m;
        auto b = layer(s);
        // Starting far right of the source, no column can be drawn, so all 12 pixels are 0.
        EXPECT_EQ(resize_layer_rect(e, &b->node, nullptr, far / 2, 0, far, 600, 400, 300, 0, m), 0) << m;
        EXPECT_EQ(pixels_of(b->body), Image(12, 0)) << m;
    }
    // Method 44 wider than the source has no factor: transparent, no division.
    auto a = layer(s);
    // 2000 hundredths gives 20 columns from a 9-wide source, so the factor is 9 / 20 = 0 and all
    // 20 x 3 pixels are 0.
    EXPECT_EQ(resize_layer_rect(e, &a->node, nullptr, 0, 0, 800, 600, 2000, 300, 0, 44), 0);
    EXPECT_EQ(pixels_of(a->body), Image(60, 0));
    // A huge output is refused like a failed allocation and the layer keeps its pixels.
    auto big = layer(s);
    // 2^40 hundredths is about 1.1e10 columns.
    EXPECT_EQ(resize_layer_rect(e, &big->node, nullptr, 0, 0, 800, 600, int64_t(1) << 40, 100, 0, 31), -1);
    EXPECT_EQ(big->body.width, 9);
    EXPECT_EQ(pixels_of(big->body), s.px);
    EXPECT_EQ(game.report_codes(), std::vector<int32_t>{100010});  // out of memory, no file named
}

// Method 21 takes the output size in hundredths as given: 750 x 480 on a 7 x 4 source spreads
// the span over 650 and 380, not over the 600 and 300 of the whole pixels.
TEST_F(ResizeTest, BilinearKeepsTheHundredthsOfTheOutputSize) {
    struct Case {
        int64_t x1, y1, x2, y2, out_w, out_h;
    };
    const Case cases[] = {
        {0, 0, 600, 300, 750, 480},    {0, 0, 600, 300, 700, 400}, {0, 0, 600, 300, 799, 199},
        {30, 45, 590, 280, 1025, 333}, {0, 0, 600, 300, 150, 250}, {0, 0, 600, 300, 100, 100},
    };
    Src s = random_src(7, 4, 5);
    for (bool threaded : {false, true}) {
        e.graphics.threaded_scaler = threaded;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "threaded " << threaded << " to " << c.out_w << "x" << c.out_h
                                              << " from " << c.x1 << "," << c.y1);
            auto a = layer(s);
            ASSERT_EQ(resize_layer_rect(e, &a->node, nullptr, c.x1, c.y1, c.x2, c.y2, c.out_w, c.out_h, 0, 21), 0);
            // 799 and 750 both give 7 and 199 gives 1, since the picture size drops the
            // hundredths.
            ASSERT_EQ(a->body.width, c.out_w / 100);
            ASSERT_EQ(a->body.height, c.out_h / 100);
            // Case {150, 250} gives 1 x 2 with divisors 50 and 150, and {100, 100} uses 100.
            EXPECT_EQ(pixels_of(a->body), model_bilinear(s, c.x1, c.y1, c.x2, c.y2, c.out_w, c.out_h, threaded));
        }
    }
    // The fractions matter here: the whole-pixel divisors give another picture.
    EXPECT_NE(model_bilinear(s, 0, 0, 600, 300, 750, 480, false), model_bilinear(s, 0, 0, 600, 300, 700, 400, false));
    // No error is reported.
    EXPECT_TRUE(game.report_codes().empty());
}

TEST_F(ResizeTest, RotationMatchesItsModel) {
    Src s = random_src(9, 6, 8);
    // Both methods are tried at angles above 360 and below 0.
    for (int method : {11, 12})
        for (int angle : {0, 10, 45, 90, 135, 180, 200, 270, 359, 360, 720, -90, -10, -180, 1000}) {
            auto a = layer(s);
            a->body.has_alpha = 0;
            ASSERT_EQ(rotate_layer(e, &a->node, nullptr, 0, 0, 0, 0, angle, 0, method), 0);
            EXPECT_EQ(pixels_of(a->body), model_rotate(s, angle, method == 12)) << method << " " << angle;
            // The flag stays 0 only at multiples of 180. In C++, -90 % 180 is -90, which is
            // non-zero, so the flag is 1; -180 % 180 is 0, so it stays 0.
            EXPECT_EQ(a->body.has_alpha, angle % 180 == 0 ? 0 : 1) << angle;
        }
}

TEST_F(ResizeTest, RotationExamples) {
    Src s = random_src(4, 4, 3);
    auto a = layer(s);
    // B holds 16 pixels, like the 4 x 4 source.
    test::TestLayer b(e, 2, 8);  // the same number of pixels: its buffer is reused
    uint8_t* kept = b.body.pixels;
    ASSERT_EQ(rotate_layer(e, &a->node, &b.node, 0, 0, 0, 0, 90, 1, 11), 0);
    EXPECT_EQ(b.body.pixels, kept);
    EXPECT_EQ(b.body.width, 4);
    Image got = pixels_of(b.body);
    // As traced in model_rotate, dst(x, y) reads src(4 - y, x), and row 0 reads past the last
    // column.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(got[size_t(y * 4 + x)], y == 0 ? 0u : s.p(4 - y, x)) << x << "," << y;
    EXPECT_EQ(got[4], s.p(3, 0));  // dst(0, 1) is the top-right source pixel
    // 180 mirrors both axes and keeps the flag; a B of another size gets a new buffer.
    a->body.has_alpha = 0;
    test::TestLayer c(e, 3, 3);
    // 3 x 3 differs from 16 pixels, so B is rebuilt as 4 x 4. A 180-degree turn leaves the flag at
    // A's 0.
    ASSERT_EQ(rotate_layer(e, &a->node, &c.node, 0, 0, 0, 0, 180, 1, 12), 0);
    EXPECT_EQ(c.body.width, 4);
    EXPECT_EQ(c.body.has_alpha, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels_of(c.body)[size_t(y * 4 + x)], s.p(3 - x, 3 - y));
    // Method 12 at 10 degrees takes column 0 where method 11 gives transparent black.
    Image m11 = model_rotate(s, 10, false), m12 = model_rotate(s, 10, true);
    EXPECT_NE(m11, m12);
}

}  // namespace
}  // namespace resize_test
}  // namespace vantox
