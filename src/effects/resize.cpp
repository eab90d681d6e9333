/*
 * Resizes and rotates layer pixels, four bytes each. resize_layer_rect reads a rectangle of A
 * given in hundredths of pixels, picks where the result goes (a new buffer for A or B, or B's
 * existing buffer), and dispatches on the method number to the scalers or to the resamplers here.
 * Each resampler builds a ResampleFrame and fills position tables for its samples. It keeps only
 * the output rows and columns whose first sample lies in the source, zeroes the rest, and hands
 * the valid rows to run_rows, which runs them inline or on the workers. rotate_layer turns A about
 * its centre into a picture of the same size.
 */
#include "effects/resize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "graphics/row_workers.h"
#include "effects/resample_rows.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"

namespace vantox {

namespace {

// Output sides above this are refused like a failed allocation: the position tables and the
// buffer would otherwise follow a script's number without limit.
constexpr int64_t kMaxOutputSide = 32768;

// Outputs of the scalers below this many pixels are scaled on the caller: waking the workers
// costs more (BM_Resize in bench/effects; its figures in bench/README.md).
constexpr int64_t kInlineScalerPixels = 1000000;

// The scalers take int32 coordinates, so values are clamped into that range before they are
// passed.
int64_t clamp_i32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// ((i * 65536) / n * span) >> 8, the 24.8 position of entry i of n over span source pixels.
// Spans of unclamped rectangles can be far beyond any layer: the product is taken wider and
// held where later sums cannot overflow (such positions lie outside every source anyway).
int64_t position_24_8(int64_t i, int64_t n, int64_t span) {
    // Example: i = 1, n = 4 and span 10 give 65536 / 4 = 16384, times 10 is 163840, and shifted by
    // 8 that is 640, which is 2.5 pixels in 24.8 form.
    __int128 v = (__int128((i * 65536) / n) * span) >> 8;
    constexpr int64_t far = int64_t(1) << 56;
    return v > far ? far : v < -far ? -far : int64_t(v);
}

// Whole-pixel positions, truncated: entry k = 3 of n = 8 over span 10 gives 30 / 8 = 3.
int64_t position_whole(int64_t k, int64_t n, int64_t span) {
    __int128 v = __int128(k) * span / n;
    constexpr int64_t far = int64_t(1) << 56;
    return v > far ? far : v < -far ? -far : int64_t(v);
}

// The first valid entry is one past the last one whose sample lies before the source; the scan
// stops at the first sample at or beyond its end. step picks every step-th entry.
ResampleRange valid_range(const std::vector<int64_t>& table, int64_t origin, int shift, int64_t limit, size_t step,
                          int32_t count) {
    // Example: origin -4, pixel offsets 0, 3, 6, 9 and limit 4 give samples -4, -1, 2, 5, so first
    // becomes 2 and the scan ends at 3, leaving the single valid entry 2.
    ResampleRange r{0, count};
    for (int32_t i = 0; i < count; ++i) {
        int64_t v = origin + (table[size_t(i) * step] >> shift);
        if (v < 0) r.first = i + 1;
        if (v >= limit) {
            r.end = i;
            break;
        }
    }
    if (r.first > r.end) r.first = r.end;
    return r;
}

// Zeroes everything of the destination outside the valid rows and columns.
void zero_outside(const ResampleFrame& f) {
    // With no valid row or no valid column, no output pixel is written, so the whole destination
    // is cleared.
    uint8_t* dst = f.dst;
    size_t row_bytes = size_t(f.dst_width) * 4;
    if (f.rows.empty() || f.cols.empty()) {
        std::memset(dst, 0, row_bytes * size_t(f.dst_height));
        return;
    }
    std::memset(dst, 0, row_bytes * size_t(f.rows.first));
    std::memset(dst + row_bytes * size_t(f.rows.end), 0, row_bytes * size_t(f.dst_height - f.rows.end));
    // Inside the valid rows only the columns left and right of the valid ones are cleared; the
    // resampler writes the rest.
    for (int32_t r = f.rows.first; r < f.rows.end; ++r) {
        uint8_t* row = dst + row_bytes * size_t(r);
        std::memset(row, 0, size_t(f.cols.first) * 4);
        std::memset(row + size_t(f.cols.end) * 4, 0, size_t(f.dst_width - f.cols.end) * 4);
    }
}

// Small jobs stay on the caller: handing rows out costs more than computing them.
constexpr int64_t kInlineResamplePixels = 64 * 1280;

// Example: bicubic (cost 16) over 100 x 50 valid pixels is 80000, below 81920, so it runs on the
// caller as a single call with worker index 0.
void run_rows(RowWorkers& workers, const ResampleFrame& f, int64_t cost_per_pixel, const RowRange& rows) {
    if (f.rows.empty() || f.cols.empty()) return;
    int64_t work = int64_t(f.rows.end - f.rows.first) * (f.cols.end - f.cols.first) * cost_per_pixel;
    if (work < kInlineResamplePixels) {
        rows(f.rows.first, f.rows.end, 0);
        return;
    }
    workers.run_rows(f.rows.first, f.rows.end, rows);
}

// The row and column ranges stay empty here until the position helpers set them.
ResampleFrame make_frame(uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1, int32_t src_width,
                         int32_t src_height, int32_t dst_width, int32_t dst_height) {
    ResampleFrame f;
    f.dst = dst;
    f.src = src;
    f.px1 = px1;
    f.py1 = py1;
    f.src_width = src_width;
    f.src_height = src_height;
    f.dst_width = dst_width;
    f.dst_height = dst_height;
    return f;
}

// Null buffers or empty sides make every resampler return without writing anything.
bool usable(const uint8_t* dst, const uint8_t* src, int32_t src_width, int32_t src_height, int32_t dst_width,
            int32_t dst_height) {
    return dst && src && src_width > 0 && src_height > 0 && dst_width > 0 && dst_height > 0;
}

// Positions of methods 31 and 51, and their valid ranges.
bool fixed_positions(ResampleFrame& f, std::vector<int64_t>& xs, std::vector<int64_t>& ys, int64_t sw, int64_t sh) {
    // One 24.8 position per output column and row. The frame points into xs and ys, so the
    // caller's vectors must outlive the row runs.
    xs.resize(size_t(f.dst_width));
    ys.resize(size_t(f.dst_height));
    for (int32_t j = 0; j < f.dst_width; ++j) xs[size_t(j)] = position_24_8(j, f.dst_width, sw);
    for (int32_t i = 0; i < f.dst_height; ++i) ys[size_t(i)] = position_24_8(i, f.dst_height, sh);
    f.rows = valid_range(ys, f.py1, 8, f.src_height, 1, f.dst_height);
    f.cols = valid_range(xs, f.px1, 8, f.src_width, 1, f.dst_width);
    f.xs = xs.data();
    f.ys = ys.data();
    zero_outside(f);
    // Returns false when no output pixel is valid; by then zero_outside has already cleared the
    // destination.
    return !f.rows.empty() && !f.cols.empty();
}

}  // namespace

const CubicTables& cubic_tables() {
    // Built once on first use, as a function-local static.
    static const CubicTables tables = [] {
        CubicTables t{};
        for (int32_t k = 0; k <= 512; ++k) {
            double x = k / 256.0;
            // The cubic convolution with a = -1 for x in 0..2, indexed by k from 0 to 512.
            double f = x <= 1 ? x * x * x - 2 * x * x + 1 : -x * x * x + 5 * x * x - 8 * x + 4;
            t.k[size_t(k)] = int32_t(std::trunc(256 * f));
        }
        for (int32_t q = 0; q < 256; ++q) {
            // Example: q = 128 picks K[384], K[128], K[128], K[384]. Since f(1.5) = -0.125 and
            // f(0.5) = 0.625, the factors are -32, 160, 160, -32, which sum to 256.
            int32_t d[4] = {256 + q, q, 256 - q, 512 - q};
            for (int m = 0; m < 4; ++m) t.by_fraction[size_t(q)][size_t(m)] = t.k[size_t(d[m])];
        }
        return t;
    }();
    return tables;
}

// Computes sin(pi t) / (pi t), with the limit 1 at zero.
double sinc(double t) {
    if (t == 0) return 1;
    double x = t * 3.1415926535;
    return std::sin(x) / x;
}

double lanczos2_weight(double t) {
    if (std::fabs(std::trunc(t)) > 2) return 0;
    return sinc(t) * sinc(t * 0.5);
}

const LanczosTables& lanczos_tables() {
    static const LanczosTables tables = [] {
        LanczosTables t{};
        for (int32_t q = 0; q < 256; ++q)
            for (int32_t d = -2; d <= 2; ++d) {
                // This is the distance from the sample, q / 256 past the base pixel, to the tap at
                // offset d. For q = 0 the distances are 2, 1, 0, 1, 2; the off-centre weights come
                // out nearly zero and truncate to 0, so only the centre tap gets 256.
                double dist = std::fabs(double(256 * d - q)) / 256;
                t.by_fraction[size_t(q)][size_t(d + 2)] = int32_t(std::trunc(256 * lanczos2_weight(dist)));
            }
        return t;
    }();
    return tables;
}

namespace {

// The fixed-point filters: sample positions in 1/256 steps, each output row by row_fn; the cost
// is the filter's taps per output pixel, which sizes the workers' share.
void resample_fixed_rows(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                         int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                         int32_t dst_height, void (*row_fn)(const ResampleFrame&, int32_t), int64_t cost_per_pixel) {
    // Unusable buffers or sizes write nothing, and a frame with no valid pixel stops after
    // zeroing.
    if (!usable(dst, src, src_width, src_height, dst_width, dst_height)) return;
    ResampleFrame f = make_frame(dst, src, px1, py1, src_width, src_height, dst_width, dst_height);
    std::vector<int64_t> xs, ys;
    if (!fixed_positions(f, xs, ys, px2 - px1 + 1, py2 - py1 + 1)) return;
    // Each call writes only destination rows first..end - 1, so rows can be handed out
    // independently.
    run_rows(workers, f, cost_per_pixel, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t i = first; i < end; ++i) row_fn(f, i);
    });
}

}  // namespace

void resample_bicubic_fixed(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                            int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                            int32_t dst_height) {
    // best_bicubic_row gives the SSE2 row where it is compiled in; the 16 taps per pixel size the
    // work.
    resample_fixed_rows(workers, dst, src, px1, py1, px2, py2, src_width, src_height, dst_width, dst_height,
                        best_bicubic_row(), 16);
}

void resample_lanczos2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                       int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                       int32_t dst_height) {
    // 25 taps per pixel size the work.
    resample_fixed_rows(workers, dst, src, px1, py1, px2, py2, src_width, src_height, dst_width, dst_height,
                        best_lanczos_row(), 25);
}

namespace {

// Reads of the shrinking averages are kept inside the source: their rectangle is taken to lie
// within it, and only the first sample of a row or column is checked against it.
inline const uint8_t* pixel_at(const ResampleFrame& f, int64_t c, int64_t r) {
    // A sample outside the source reads the nearest edge pixel.
    c = std::clamp<int64_t>(c, 0, f.src_width - 1);
    r = std::clamp<int64_t>(r, 0, f.src_height - 1);
    return f.src + size_t(r * f.src_width + c) * 4;
}

// Only reductions are accepted: an output wider or taller than the rectangle makes the callers
// write nothing.
bool shrinking(int64_t px1, int64_t py1, int64_t px2, int64_t py2, int32_t dst_width, int32_t dst_height) {
    return px2 - px1 + 1 >= dst_width && py2 - py1 + 1 >= dst_height;
}

// The positions of `per` samples along each output side of a shrink over px1..px2, py1..py2
// (position gives them in source pixels << shift), the output rows and columns whose samples all
// lie on the source, and zeros outside those.
void place_shrink_samples(ResampleFrame& f, std::vector<int64_t>& xs, std::vector<int64_t>& ys, int64_t px1,
                          int64_t py1, int64_t px2, int64_t py2, int per, int shift,
                          int64_t (*position)(int64_t, int64_t, int64_t)) {
    int64_t sw = px2 - px1 + 1, sh = py2 - py1 + 1;
    // There are per samples per output pixel along each axis, spread over the whole rectangle.
    // Validity is judged on the first sample of each output, through step per.
    int64_t nx = per * int64_t(f.dst_width), ny = per * int64_t(f.dst_height);
    xs.resize(size_t(nx));
    ys.resize(size_t(ny));
    for (int64_t k = 0; k < nx; ++k) xs[size_t(k)] = position(k, nx, sw);
    for (int64_t k = 0; k < ny; ++k) ys[size_t(k)] = position(k, ny, sh);
    f.rows = valid_range(ys, py1, shift, f.src_height, size_t(per), f.dst_height);
    f.cols = valid_range(xs, px1, shift, f.src_width, size_t(per), f.dst_width);
    // Unlike fixed_positions, this leaves f.xs and f.ys unset; the callers index xs and ys
    // directly, per entries per output.
    zero_outside(f);
}

}  // namespace

void resample_bilinear_2x2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                           int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                           int32_t dst_height) {
    if (!usable(dst, src, src_width, src_height, dst_width, dst_height)) return;
    if (!shrinking(px1, py1, px2, py2, dst_width, dst_height)) return;
    ResampleFrame f = make_frame(dst, src, px1, py1, src_width, src_height, dst_width, dst_height);
    std::vector<int64_t> xs, ys;
    // Two 24.8 samples per axis, so each output pixel averages four bilinear samples.
    place_shrink_samples(f, xs, ys, px1, py1, px2, py2, 2, 8, position_24_8);
    // Adds the bilinear sample at (x, y) to each channel's sum.
    auto sample = [&](int64_t x, int64_t y, int32_t* sum) {
        int64_t c = px1 + (x >> 8), r = py1 + (y >> 8);
        int32_t fx = int32_t(x & 255), fy = int32_t(y & 255);
        const uint8_t *pa, *pb, *pd, *pe;
        // The fast path takes the 2 x 2 neighbourhood directly when it lies in the source;
        // otherwise each corner is clamped to the edge.
        if (c >= 0 && c + 1 < f.src_width && r >= 0 && r + 1 < f.src_height) {
            pa = f.src + size_t(r * f.src_width + c) * 4;
            pb = pa + 4;
            pd = pa + size_t(f.src_width) * 4;
            pe = pd + 4;
        } else {
            pa = pixel_at(f, c, r), pb = pixel_at(f, c + 1, r);
            pd = pixel_at(f, c, r + 1), pe = pixel_at(f, c + 1, r + 1);
        }
        for (int ch = 0; ch < 4; ++ch) {
            int32_t a = pa[ch], b = pb[ch], d = pd[ch], e = pe[ch];
            // Interpolates with 8-bit fractions; the arithmetic shifts floor the weighted
            // differences.
            int32_t top = a + (((b - a) * fx) >> 8), bottom = d + (((e - d) * fx) >> 8);
            sum[ch] += (top + (((bottom - top) * fy) >> 8)) & 255;
        }
    };
    run_rows(workers, f, 16, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t i = first; i < end; ++i) {
            uint8_t* out = dst + size_t(i) * size_t(dst_width) * 4;
            int64_t y0 = ys[size_t(2 * i)], y1 = ys[size_t(2 * i + 1)];
            for (int32_t j = f.cols.first; j < f.cols.end; ++j) {
                int64_t x0 = xs[size_t(2 * j)], x1 = xs[size_t(2 * j + 1)];
                int32_t sum[4] = {};
                sample(x0, y0, sum);
                sample(x1, y0, sum);
                sample(x0, y1, sum);
                sample(x1, y1, sum);
                // Shifting the sum of four samples by 2 truncates: 10, 11, 12 and 13 sum to 46,
                // and 46 >> 2 = 11.
                for (int ch = 0; ch < 4; ++ch) out[4 * j + ch] = uint8_t(sum[ch] >> 2);
            }
        }
    });
}

void shrink_area_average(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                         int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                         int32_t dst_height) {
    if (!usable(dst, src, src_width, src_height, dst_width, dst_height)) return;
    if (!shrinking(px1, py1, px2, py2, dst_width, dst_height)) return;
    ResampleFrame f = make_frame(dst, src, px1, py1, src_width, src_height, dst_width, dst_height);
    std::vector<int64_t> xs, ys;
    // Four whole-pixel sample positions per output along each axis.
    place_shrink_samples(f, xs, ys, px1, py1, px2, py2, 4, 0, position_whole);
    // The last valid row averages only the two pixels of its first sample row.
    int32_t last_row = f.rows.end - 1;
    run_rows(workers, f, 8, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t i = first; i < end; ++i) {
            uint8_t* out = dst + size_t(i) * size_t(dst_width) * 4;
            for (int32_t j = f.cols.first; j < f.cols.end; ++j) {
                // Only samples 0 and 2 of each column's four are read, against all four sample
                // rows. That is eight pixels, and their sum shifted by 3 is the truncated mean.
                int64_t c0 = px1 + xs[size_t(4 * j)], c2 = px1 + xs[size_t(4 * j + 2)];
                if (i == last_row) {
                    int64_t r = py1 + ys[size_t(4 * i)];
                    const uint8_t *a = pixel_at(f, c0, r), *b = pixel_at(f, c2, r);
                    for (int ch = 0; ch < 4; ++ch) out[4 * j + ch] = uint8_t((a[ch] + b[ch]) >> 1);
                    continue;
                }
                int32_t sum[4] = {};
                for (int k = 0; k < 4; ++k) {
                    int64_t r = py1 + ys[size_t(4 * i + k)];
                    const uint8_t *a = pixel_at(f, c0, r), *b = pixel_at(f, c2, r);
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += a[ch] + b[ch];
                }
                for (int ch = 0; ch < 4; ++ch) out[4 * j + ch] = uint8_t(sum[ch] >> 3);
            }
        }
    });
}

void shrink_average_2x2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                        int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                        int32_t dst_height, bool rounded) {
    if (!usable(dst, src, src_width, src_height, dst_width, dst_height)) return;
    if (!shrinking(px1, py1, px2, py2, dst_width, dst_height)) return;
    ResampleFrame f = make_frame(dst, src, px1, py1, src_width, src_height, dst_width, dst_height);
    std::vector<int64_t> xs, ys;
    // Two whole-pixel samples per axis: a 2 x 2 set of pixels per output.
    place_shrink_samples(f, xs, ys, px1, py1, px2, py2, 2, 0, position_whole);
    int32_t last_row = f.rows.end - 1;
    run_rows(workers, f, 4, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t i = first; i < end; ++i) {
            uint8_t* out = dst + size_t(i) * size_t(dst_width) * 4;
            int64_t r0 = py1 + ys[size_t(2 * i)], r1 = py1 + ys[size_t(2 * i + 1)];
            for (int32_t j = f.cols.first; j < f.cols.end; ++j) {
                int64_t c0 = px1 + xs[size_t(2 * j)], c1 = px1 + xs[size_t(2 * j + 1)];
                const uint8_t *p00 = pixel_at(f, c0, r0), *p01 = pixel_at(f, c1, r0);
                // The last valid row averages just the upper pair.
                if (i == last_row) {
                    for (int ch = 0; ch < 4; ++ch) out[4 * j + ch] = uint8_t((p00[ch] + p01[ch]) >> 1);
                    continue;
                }
                const uint8_t *p10 = pixel_at(f, c0, r1), *p11 = pixel_at(f, c1, r1);
                for (int ch = 0; ch < 4; ++ch) {
                    int32_t v;
                    // Rounded pairwise means weight later pixels more. For 0, 0, 0, 255 this path
                    // gives 0, 0, then 128, while the plain mean gives 255 >> 2 = 63.
                    if (rounded) {
                        v = (p00[ch] + p01[ch] + 1) >> 1;
                        v = (v + p10[ch] + 1) >> 1;
                        v = (v + p11[ch] + 1) >> 1;
                    } else {
                        v = (p00[ch] + p01[ch] + p10[ch] + p11[ch]) >> 2;
                    }
                    out[4 * j + ch] = uint8_t(v);
                }
            }
        }
    });
}

void dispatch_reduce_job(RowWorkers& workers, Reduce2x2Fn reduce_2x2, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                         int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                         int32_t dst_height) {
    (void)px2;
    (void)py2;
    if (!usable(dst, src, src_width, src_height, dst_width, dst_height)) return;
    // The factor follows the source's whole width; a destination wider than the source has no
    // block to average and is left as it is.
    int64_t factor = src_width / dst_width;
    // Example: source width 1000 and output width 300 give factor 3, so each output pixel averages
    // a 3 x 3 block starting at px1 + 3x, py1 + 3r.
    if (factor < 1) return;
    ResampleFrame f = make_frame(dst, src, px1, py1, src_width, src_height, dst_width, dst_height);
    // Every row and column is marked valid because box_reduce_row clears blocks outside the source
    // itself. The work per pixel is factor squared.
    f.rows = {0, dst_height};
    f.cols = {0, dst_width};
    run_rows(workers, f, factor * factor, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t r = first; r < end; ++r) box_reduce_row(f, factor, reduce_2x2, r);
    });
}

namespace {

void rotate_kernel(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle, bool toward_zero) {
    if (!dst || !src || width < 1 || height < 1) return;
    // % keeps the sign of the angle: -90 % 360 is -90, which the next step turns into 270.
    int32_t a = angle % 360;
    // Negative angles turn the other way round, as a script writing -90 means.
    if (a < 0) a += 360;
    size_t row_bytes = size_t(width) * 4;
    // A zero turn is a straight copy and 180 is an exact flip of both axes, so neither goes
    // through the truncated sine and cosine.
    if (a == 0) {
        std::memcpy(dst, src, row_bytes * size_t(height));
        return;
    }
    if (a == 180) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = src + row_bytes * size_t(height - 1 - y);
            uint8_t* out = dst + row_bytes * size_t(y);
            for (int32_t x = 0; x < width; ++x) std::memcpy(out + 4 * size_t(x), in + 4 * size_t(width - 1 - x), 4);
        }
        return;
    }
    double rad = a * 3.1415926535 / 180;
    // Sine and cosine in 16.16 fixed point, truncated.
    int64_t s = int64_t(std::trunc(65536 * std::sin(rad)));
    int64_t cs = int64_t(std::trunc(65536 * std::cos(rad)));
    int64_t hw = width / 2, hh = height / 2;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + row_bytes * size_t(y));
        int64_t dy = y - hh;
        // Inverse mapping: each destination pixel finds its source by turning its offset from the
        // centre (width / 2, height / 2). Along a row, u and v then step by the cosine and the
        // sine per column.
        int64_t u = cs * (0 - hw) - s * dy + hw * 65536;
        int64_t v = s * (0 - hw) + cs * dy + hh * 65536;
        for (int32_t x = 0; x < width; ++x, u += cs, v += s) {
            // toward_zero truncates while the other form floors: u = -1 gives column 0 by division
            // but -1 by shift, which lies outside and is left transparent.
            int64_t sx = toward_zero ? u / 65536 : u >> 16;
            int64_t sy = toward_zero ? v / 65536 : v >> 16;
            // A destination pixel whose source lies outside the picture is 0. The output keeps the
            // source's size, so the turned corners are cut off.
            uint32_t p = 0;
            if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                std::memcpy(&p, src + (size_t(sy) * size_t(width) + size_t(sx)) * 4, 4);
            out[x] = p;
        }
    }
}

}  // namespace

// The two unnamed sizes are unused; methods 11 and 12 differ only in how source positions round.
void rotate_kernel_11(uint8_t* dst, const uint8_t* src, int32_t src_width, int32_t src_height, int32_t,
                      int32_t, int32_t angle) {
    rotate_kernel(dst, src, src_width, src_height, angle, false);
}

void rotate_kernel_12(uint8_t* dst, const uint8_t* src, int32_t src_width, int32_t src_height, int32_t,
                      int32_t, int32_t angle) {
    rotate_kernel(dst, src, src_width, src_height, angle, true);
}

namespace {

// A buffer for w x h pixels, or null after the allocation report of a resize or rotation.
uint8_t* new_target_buffer(Engine& e, int64_t w, int64_t h) {
    // Sides above the limit are logged with their sizes and reported as out of memory before
    // anything is allocated.
    if (w > kMaxOutputSide || h > kMaxOutputSide) {
        write_log(e, "", "メモリ確保エラーです。[%s](%d, %d)", {"", w, h});
        report_error(e, kErrOutOfMemory, 1);
        return nullptr;
    }
    return alloc_pixel_buffer(e, nullptr, w, h, nullptr);
}

bool resize_method_known(int32_t method) {
    // These are the method numbers the dispatch below handles; any other leaves the output as the
    // zeroing left it.
    switch (method) {
        case 10: case 21: case 31: case 41: case 42: case 43: case 44: case 51: return true;
        default: return false;
    }
}

}  // namespace

int resize_layer_rect(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                      int64_t output_width, int64_t output_height, int32_t b_indicator, int32_t method) {
    // The result goes to B only when B is asked for and has a layer body; otherwise A itself is
    // the target.
    LayerState* src = layer_body(a);
    bool into_b = b_indicator != 0 && layer_body(b);
    ObjectNode* target_node = into_b ? b : a;
    LayerState* t = layer_body(target_node);
    if (!src || !t) return 0;
    // Coordinates and sizes come in hundredths of pixels and are truncated: 250 gives 2, and -250
    // gives -2.
    int64_t px1 = x1 / 100, py1 = y1 / 100, px2 = x2 / 100, py2 = y2 / 100;
    int64_t w = output_width / 100, h = output_height / 100;
    // An empty or inverted rectangle, or an empty output, has nothing to resample.
    if (x2 < x1 || y2 < y1 || w < 1 || h < 1) return 0;
    if (!src->pixels || src->width < 1 || src->height < 1) return 0;
    propagate_dirty(target_node);

    // Same size means B's buffer is written as it is. Keep buffer applies when B is flagged to
    // keep a larger buffer and the output is smaller both ways: the result fills its first w x h
    // pixels with rows of w, and the size shrinks. Every other case, and every write into A, gets
    // a new buffer.
    enum { kSameSize, kKeepBuffer, kNewBuffer } kind = kNewBuffer;
    if (into_b && w == t->width && h == t->height)
        kind = kSameSize;
    else if (into_b && t->keep_buffer == 1 && w < t->width && h < t->height)
        kind = kKeepBuffer;
    uint8_t* dst = nullptr;
    uint8_t* scratch = nullptr;
    if (kind != kNewBuffer) {
        // A reused target without pixels fails, as an allocation would.
        if (!t->pixels) return -1;
        dst = t->pixels;
        // Reading and writing one buffer would feed written pixels back into the samples.
        if (dst == src->pixels) {
            scratch = new_target_buffer(e, w, h);
            if (!scratch) return -1;
        }
    } else {
        dst = new_target_buffer(e, w, h);
        // The alpha flag is still taken from the source when the allocation fails.
        if (!dst) {
            t->has_alpha = src->has_alpha;
            return -1;
        }
    }
    t->has_alpha = src->has_alpha;
    uint8_t* out = scratch ? scratch : dst;
    int32_t ow = int32_t(w), oh = int32_t(h);
    // The shrinking averages write nothing when asked to enlarge, and an unknown method writes
    // nothing at all: a new buffer must not show what the heap held.
    bool may_skip = !resize_method_known(method) || method == 41 || method == 42 || method == 43 || method == 44;
    // Only new buffers and the scratch buffer are cleared; a reused buffer keeps its old pixels
    // when the method writes nothing.
    if (may_skip && (kind == kNewBuffer || scratch)) std::memset(out, 0, size_t(w) * size_t(h) * 4);

    EngineRowWorkers engine_workers(e);
    InlineRowWorkers inline_workers;
    // The resamplers get the engine workers and decide per job, in run_rows, whether to use them.
    RowWorkers& workers = engine_workers;
    // The scalers hand every call to the workers; light ones stay here.
    RowWorkers& scaler_workers = int64_t(ow) * oh < kInlineScalerPixels ? static_cast<RowWorkers&>(inline_workers)
                                                                        : static_cast<RowWorkers&>(engine_workers);
    const uint8_t* s = src->pixels;
    int32_t sw = src->width, sh = src->height;
    switch (method) {
        case 10: {
            ScalerTables tables;
            ScalerContext ctx{tables, scaler_workers};
            // The nearest scaler takes whole pixels, clamped to int32.
            scale_nearest(ctx, out, s, int32_t(clamp_i32(px1)), int32_t(clamp_i32(py1)), int32_t(clamp_i32(px2)),
                          int32_t(clamp_i32(py2)), sw, sh, ow, oh);
            break;
        }
        case 21: {
            ScalerTables tables;
            ScalerContext ctx{tables, scaler_workers};
            auto scale = e.graphics.threaded_scaler ? scale_bilinear_threaded : scale_bilinear;
            // The output size keeps its hundredths: they set the divisors that spread the span.
            // One past 32 bits has no form the scaler takes; its picture stays empty.
            if (output_width > INT32_MAX || output_height > INT32_MAX) {
                std::memset(out, 0, size_t(w) * size_t(h) * 4);
                break;
            }
            // This scaler takes its coordinates in hundredths, clamped to int32.
            scale(ctx, out, s, int32_t(clamp_i32(x1)), int32_t(clamp_i32(y1)), int32_t(clamp_i32(x2)),
                  int32_t(clamp_i32(y2)), sw, sh, int32_t(output_width), int32_t(output_height));
            break;
        }
        case 31: resample_bicubic_fixed(workers, out, s, px1, py1, px2, py2, sw, sh, ow, oh); break;
        case 41: resample_bilinear_2x2(workers, out, s, px1, py1, px2, py2, sw, sh, ow, oh); break;
        case 42: shrink_area_average(workers, out, s, px1, py1, px2, py2, sw, sh, ow, oh); break;
        case 43:
            // The threaded-scaler setting also selects the rounded 2 x 2 average.
            shrink_average_2x2(workers, out, s, px1, py1, px2, py2, sw, sh, ow, oh, e.graphics.threaded_scaler != 0);
            break;
        // The engine's 2 x 2 kernel is passed on; box_reduce_row uses the general block sum when
        // it is null or the blocks leave the source.
        case 44: dispatch_reduce_job(workers, e.graphics.pixel_kernel_table.reduce_2x2, out, s, px1, py1, px2, py2, sw, sh, ow, oh); break;
        case 51: resample_lanczos2(workers, out, s, px1, py1, px2, py2, sw, sh, ow, oh); break;
        default: break;
    }
    if (scratch) {
        // The scratch result is copied into the target's buffer, which holds at least w x h pixels
        // in both reuse kinds.
        std::memcpy(dst, scratch, size_t(w) * size_t(h) * 4);
        std::free(scratch);
    }
    if (kind == kNewBuffer) {
        // The old buffer is freed only after the new one has been written.
        std::free(t->pixels);
        t->pixels = dst;
    }
    // Same size needs no new dimensions; keep buffer records the smaller size while keeping the
    // larger allocation.
    if (kind != kSameSize) {
        t->width = ow;
        t->height = oh;
        propagate_dirty(target_node);
    }
    return 0;
}

// Turns A about its centre by angle degrees into a picture of A's size; the four coordinates are
// unused. Method 11 floors source positions and 12 truncates them; any other method writes
// nothing, and a new buffer is then zeroed.
int rotate_layer(Engine& e, ObjectNode* a, ObjectNode* b, int64_t, int64_t, int64_t, int64_t, int32_t angle,
                 int32_t b_indicator, int32_t method) {
    LayerState* src = layer_body(a);
    bool into_b = b_indicator != 0 && layer_body(b);
    ObjectNode* target_node = into_b ? b : a;
    LayerState* t = layer_body(target_node);
    if (!src || !t || !src->pixels || src->width < 1 || src->height < 1) return 0;
    int64_t w = src->width, h = src->height;
    // B's buffer is reused only when it holds as many pixels and is not A's own buffer, because
    // the kernels read the source while writing. A target of A always gets a new buffer.
    bool reuse = into_b && t->pixels && int64_t(t->width) * t->height == w * h && t->pixels != src->pixels;
    uint8_t* dst = reuse ? t->pixels : alloc_pixel_buffer(e, nullptr, w, h, nullptr);
    if (!dst) return -1;
    if (method == 11)
        rotate_kernel_11(dst, src->pixels, int32_t(w), int32_t(h), int32_t(w), int32_t(h), angle);
    else if (method == 12)
        rotate_kernel_12(dst, src->pixels, int32_t(w), int32_t(h), int32_t(w), int32_t(h), angle);
    else if (!reuse)
        std::memset(dst, 0, size_t(w) * size_t(h) * 4);
    // Multiples of 180 keep every pixel, so the source's alpha flag carries over, while other
    // angles leave transparent corners. Example: -180 % 180 is 0, but -90 % 180 is -90.
    uint8_t has_alpha = angle % 180 == 0 ? src->has_alpha : 1;
    if (!reuse) {
        std::free(t->pixels);
        t->pixels = dst;
    }
    // The target takes the source's dimensions, even when a reused buffer had the same pixel count
    // in another shape.
    t->width = int32_t(w);
    t->height = int32_t(h);
    propagate_dirty(target_node);
    t->has_alpha = has_alpha;
    return 0;
}

}  // namespace vantox
