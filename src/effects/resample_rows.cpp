#include "effects/resample_rows.h"

#include <algorithm>
#include <cstring>

namespace vantox {

namespace {

inline uint8_t clamp_byte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Taps of one destination pixel: the square of n x n source pixels from (c0 - back, r0 - back),
// each weighted by weight(m, n). A tap is used only when its linear index lies in the source,
// so a tap beside a row's end is the pixel at the other end of the next or previous row.
template <int N, class Weight>
void tap_square(const ResampleFrame& f, int64_t c0, int64_t r0, int back, Weight weight, uint8_t* out) {
    int64_t w = f.src_width, h = f.src_height;
    bool inside = r0 - back >= 0 && r0 - back + N <= h && c0 - back >= 0 && c0 - back + N <= w;
    int64_t total = w * h;
    int32_t sum[4] = {}, wsum = 0;
    for (int m = 0; m < N; ++m) {
        int64_t row_index = (r0 - back + m) * w + (c0 - back);
        for (int n = 0; n < N; ++n) {
            int64_t index = row_index + n;
            if (!inside && (index < 0 || index >= total)) continue;
            const uint8_t* p = f.src + size_t(index) * 4;
            int32_t wt = weight(m, n);
            wsum += wt;
            for (int ch = 0; ch < 4; ++ch) sum[ch] += wt * p[ch];
        }
    }
    if (wsum == 0) wsum = 1;
    for (int ch = 0; ch < 4; ++ch) out[ch] = clamp_byte(sum[ch] / wsum);
}

}  // namespace

void bicubic_pixel(const ResampleFrame& f, int32_t i, int32_t j) {
    const CubicTables& t = cubic_tables();
    int64_t yv = f.ys[i], xv = f.xs[j];
    const auto& ky = t.by_fraction[size_t(yv & 255)];
    const auto& kx = t.by_fraction[size_t(xv & 255)];
    tap_square<4>(f, f.px1 + (xv >> 8), f.py1 + (yv >> 8), 1, [&](int m, int n) { return (ky[m] * kx[n]) / 256; },
                  f.dst + (size_t(i) * size_t(f.dst_width) + size_t(j)) * 4);
}

void bicubic_row_scalar(const ResampleFrame& f, int32_t i) {
    for (int32_t j = f.cols.first; j < f.cols.end; ++j) bicubic_pixel(f, i, j);
}

void lanczos_pixel(const ResampleFrame& f, int32_t i, int32_t j) {
    const LanczosTables& t = lanczos_tables();
    int64_t yv = f.ys[i], xv = f.xs[j];
    const auto& ly = t.by_fraction[size_t(yv & 255)];
    const auto& lx = t.by_fraction[size_t(xv & 255)];
    tap_square<5>(f, f.px1 + (xv >> 8), f.py1 + (yv >> 8), 2, [&](int m, int n) { return ly[m] * lx[n]; },
                  f.dst + (size_t(i) * size_t(f.dst_width) + size_t(j)) * 4);
}

void lanczos_row(const ResampleFrame& f, int32_t i) {
    for (int32_t j = f.cols.first; j < f.cols.end; ++j) lanczos_pixel(f, i, j);
}

namespace {

// The part of [a, a + factor) inside [0, n), and how many indices fell before and after it:
// those are read as the first and the last index, so the sum keeps factor terms.
struct Span {
    int64_t lo, hi, before, after;
};
Span clamp_span(int64_t a, int64_t factor, int64_t n) {
    Span s;
    s.lo = std::max<int64_t>(a, 0);
    s.hi = std::min<int64_t>(a + factor, n);
    s.before = s.lo - a;
    s.after = a + factor - s.hi;
    return s;
}
inline int64_t multiplicity(const Span& s, int64_t k, int64_t n) {
    return 1 + (k == 0 ? s.before : 0) + (k == n - 1 ? s.after : 0);
}

}  // namespace

void box_reduce_row(const ResampleFrame& f, int64_t factor, Reduce2x2Fn reduce_2x2, int32_t r) {
    int64_t w = f.src_width, h = f.src_height;
    uint8_t* out = f.dst + size_t(r) * size_t(f.dst_width) * 4;
    int64_t top = f.py1 + r * factor;
    // Blocks wholly outside the source have nothing to average.
    if (top >= h || top + factor <= 0) {
        std::memset(out, 0, size_t(f.dst_width) * 4);
        return;
    }
    int64_t right_end = f.px1 + f.dst_width * factor;
    if (factor == 2 && reduce_2x2 && top + 2 <= h && top >= 0 && f.px1 >= 0 && right_end <= w) {
        reduce_2x2(out, f.src + size_t(top * w + f.px1) * 4, w, f.dst_width);
        return;
    }
    Span rows = clamp_span(top, factor, h);
    unsigned __int128 area = (unsigned __int128)factor * (unsigned __int128)factor;
    for (int32_t x = 0; x < f.dst_width; ++x) {
        int64_t left = f.px1 + x * factor;
        uint8_t* o = out + size_t(x) * 4;
        if (left >= w || left + factor <= 0) {
            std::memset(o, 0, 4);
            continue;
        }
        Span cols = clamp_span(left, factor, w);
        unsigned __int128 sum[4] = {};
        for (int64_t rr = rows.lo; rr < rows.hi; ++rr) {
            const uint8_t* row = f.src + size_t(rr * w) * 4;
            uint64_t line[4] = {};
            for (int64_t cc = cols.lo; cc < cols.hi; ++cc) {
                uint64_t m = uint64_t(multiplicity(cols, cc, w));
                for (int ch = 0; ch < 4; ++ch) line[ch] += m * row[cc * 4 + ch];
            }
            uint64_t mr = uint64_t(multiplicity(rows, rr, h));
            for (int ch = 0; ch < 4; ++ch) sum[ch] += (unsigned __int128)line[ch] * mr;
        }
        for (int ch = 0; ch < 4; ++ch) o[ch] = uint8_t(sum[ch] / area);
    }
}

}  // namespace vantox
