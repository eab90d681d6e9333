#include "graphics/scalers.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/pixel_kernels.h"

namespace vantox {

void InlineRowWorkers::run_rows(int32_t first, int32_t end, const RowRange& rows) {
    if (end <= first) return;
    int32_t part = (end - first) / count_;
    int32_t begin = first;
    for (int32_t w = 0; w < count_; ++w) {
        int32_t stop = w + 1 == count_ ? end : begin + part;
        if (stop > begin) rows(begin, stop, w);
        begin = stop;
    }
}

const std::array<uint8_t, 256>& sharpen_table() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int32_t i = 0; i < 256; ++i) {
            // 1.25 * (i - 128) + 128 in quarters, truncated toward zero as the float form was.
            int32_t v = (5 * (i - 128) + 512) / 4;
            t[size_t(i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        return t;
    }();
    return table;
}

namespace {

struct ValidRange {
    int32_t first = 0;
    int32_t end = 0;
    bool empty() const { return end <= first; }
};

// The first valid entry is one past the last negative one; the scan stops at the first entry
// at or beyond the limit. Every entry inside the range is therefore within [0, limit).
ValidRange valid_range(const std::vector<int64_t>& table, int64_t origin, int32_t shift, int64_t limit) {
    ValidRange r{0, int32_t(table.size())};
    for (size_t i = 0; i < table.size(); ++i) {
        int64_t v = origin + (table[i] >> shift);
        if (v < 0) r.first = int32_t(i) + 1;
        if (v >= limit) {
            r.end = int32_t(i);
            break;
        }
    }
    if (r.first > r.end) r.first = r.end;
    return r;
}

inline uint8_t* row_ptr(uint8_t* base, int64_t row, int64_t width) { return base + size_t(row * width * 4); }
inline const uint8_t* row_ptr(const uint8_t* base, int64_t row, int64_t width) {
    return base + size_t(row * width * 4);
}

// The destination pixels one call writes: the context's area within the destination, or all.
struct Written {
    ValidRange rows, cols;
};

ValidRange intersect(ValidRange a, ValidRange b) {
    ValidRange r{a.first > b.first ? a.first : b.first, a.end < b.end ? a.end : b.end};
    if (r.end < r.first) r.end = r.first;
    return r;
}

Written written_area(const ScalerContext& ctx, int32_t width, int32_t height) {
    Written w{{0, height}, {0, width}};
    if (const ScaleArea* a = ctx.area) {
        w.rows = intersect(w.rows, {a->y0, a->y1});
        w.cols = intersect(w.cols, {a->x0, a->x1});
    }
    return w;
}

// Zeroes the written part of rows [first, end).
void zero_rows(uint8_t* dst, int32_t width, int32_t first, int32_t end, const Written& area) {
    ValidRange rows = intersect({first, end}, area.rows);
    if (area.cols.first == 0 && area.cols.end == width) {
        if (!rows.empty()) std::memset(row_ptr(dst, rows.first, width), 0, size_t(rows.end - rows.first) * size_t(width) * 4);
        return;
    }
    for (int32_t r = rows.first; r < rows.end; ++r)
        std::memset(row_ptr(dst, r, width) + size_t(area.cols.first) * 4, 0, size_t(area.cols.end - area.cols.first) * 4);
}

// Zeroes the written columns of one destination row outside the valid ones.
void zero_row_edges(uint8_t* row, ValidRange cols, const Written& area) {
    ValidRange left = intersect({area.cols.first, cols.first}, area.cols);
    ValidRange right = intersect({cols.end, area.cols.end}, area.cols);
    if (!left.empty()) std::memset(row + size_t(left.first) * 4, 0, size_t(left.end - left.first) * 4);
    if (!right.empty()) std::memset(row + size_t(right.first) * 4, 0, size_t(right.end - right.first) * 4);
}

// Replaces the fraction of a 24.8 position with its sharpened value.
inline int64_t sharpen(int64_t pos) { return (pos & ~int64_t(0xFF)) | sharpen_table()[size_t(pos & 0xFF)]; }

// ((256 * i + f) * span) / divisor, truncated toward zero. Corners far apart (a resize of
// script-given rectangles) overflow 64 bits, so the product is taken wider; positions that far
// out lie outside every source anyway and are held where sums with them cannot overflow.
int64_t position(int64_t i, int64_t f, int64_t span, int64_t divisor) {
    __int128 v = (__int128(256) * i + f) * span / divisor;
    constexpr int64_t far = int64_t(1) << 56;
    return v > far ? far : v < -far ? -far : int64_t(v);
}

// Fills the 24.8 position tables shared by both bilinear scalers; false when the destination
// has no pixels.
struct BilinearSetup {
    int32_t width = 0, height = 0;  // destination pixels
    int64_t origin_x = 0, origin_y = 0;
    ValidRange rows, cols;
};

bool bilinear_setup(ScalerTables& t, BilinearSetup& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t src_width, int32_t src_height, int32_t dst_width, int32_t dst_height) {
    s.width = dst_width / 100;
    s.height = dst_height / 100;
    if (s.width <= 0 || s.height <= 0) return false;
    s.origin_x = x0 / 100;
    s.origin_y = y0 / 100;
    int64_t fx = (int64_t(x0 % 100) * 256) / 100;
    int64_t fy = (int64_t(y0 % 100) * 256) / 100;
    int64_t div_x = dst_width == 100 ? 100 : int64_t(dst_width) - 100;
    int64_t div_y = dst_height == 100 ? 100 : int64_t(dst_height) - 100;
    int64_t span_x = int64_t(x1) - x0, span_y = int64_t(y1) - y0;
    t.columns.resize(size_t(s.width));
    t.rows.resize(size_t(s.height));
    for (int32_t i = 0; i < s.width; ++i) t.columns[size_t(i)] = sharpen(position(i, fx, span_x, div_x));
    for (int32_t j = 0; j < s.height; ++j) t.rows[size_t(j)] = sharpen(position(j, fy, span_y, div_y));
    s.rows = valid_range(t.rows, s.origin_y, 8, src_height);
    s.cols = valid_range(t.columns, s.origin_x, 8, src_width);
    return true;
}

}  // namespace

void scale_nearest(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1, int32_t src_width, int32_t src_height, int32_t dst_width,
                   int32_t dst_height) {
    // A zero-sized destination has nothing to fill (and would divide by zero).
    if (dst_width <= 0 || dst_height <= 0) return;
    ScalerTables& t = ctx.tables;
    // Steps in 64 bits: a span above 32767 pixels would overflow the 16.16 product in 32.
    int64_t step_x = ((int64_t(x1) - x0 + 1) * 65536) / dst_width;
    int64_t step_y = ((int64_t(y1) - y0 + 1) * 65536) / dst_height;
    t.columns.resize(size_t(dst_width));
    t.rows.resize(size_t(dst_height));
    for (int32_t i = 0; i < dst_width; ++i) t.columns[size_t(i)] = (int64_t(i) * step_x) >> 16;
    for (int32_t j = 0; j < dst_height; ++j) t.rows[size_t(j)] = (int64_t(j) * step_y) >> 16;
    Written area = written_area(ctx, dst_width, dst_height);
    ValidRange valid_cols = valid_range(t.columns, x0, 0, src_width);
    ValidRange rows = intersect(valid_range(t.rows, y0, 0, src_height), area.rows);
    ValidRange cols = intersect(valid_cols, area.cols);
    zero_rows(dst, dst_width, 0, rows.first, area);
    zero_rows(dst, dst_width, rows.end, dst_height, area);
    // Source pixel of each valid column, counted from the row's start: inside the row, so it
    // fits 32 bits whatever the corners were.
    t.column_offsets.resize(size_t(dst_width));
    for (int32_t c = cols.first; c < cols.end; ++c) t.column_offsets[size_t(c)] = int32_t(x0 + t.columns[size_t(c)]);
    const int32_t* offsets = t.column_offsets.data();
    // A whole step of 1 or 2 source pixels per column makes each row a copy or every other pixel.
    int64_t whole_step = step_x % 65536 == 0 ? step_x / 65536 : 0;
    const int64_t* row_table = t.rows.data();
    ctx.workers.run_rows(rows.first, rows.end, [=](int32_t first, int32_t end, int32_t) {
        size_t row_bytes = size_t(dst_width) * 4;
        size_t area_start = size_t(area.cols.first) * 4, area_bytes = size_t(area.cols.end - area.cols.first) * 4;
        for (int32_t r = first; r < end; ++r) {
            uint8_t* out = row_ptr(dst, r, dst_width);
            // Rows that sample the same source row as the one above are the same row.
            if (r > first && row_table[r] == row_table[r - 1]) {
                std::memcpy(out + area_start, out + area_start - row_bytes, area_bytes);
                continue;
            }
            zero_row_edges(out, valid_cols, area);
            const uint8_t* in = row_ptr(src, y0 + row_table[r], src_width);
            int32_t c = cols.first;
            if (whole_step == 1) {
                std::memcpy(out + size_t(c) * 4, in + size_t(offsets[c]) * 4, size_t(cols.end - c) * 4);
                continue;
            }
#if defined(__SSE2__)
            // Halving: every other pixel of a run, four from two loads.
            if (whole_step == 2) {
                // The second load ends one pixel past the fourth: kept inside the row.
                for (; c + 4 <= cols.end && int64_t(offsets[c]) + 8 <= src_width; c += 4) {
                    const float* p = reinterpret_cast<const float*>(in + size_t(offsets[c]) * 4);
                    __m128 even = _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
                    _mm_storeu_ps(reinterpret_cast<float*>(out + size_t(c) * 4), even);
                }
            }
#endif
            for (; c + 4 <= cols.end; c += 4) {
                uint32_t p0, p1, p2, p3;
                std::memcpy(&p0, in + size_t(offsets[c]) * 4, 4);
                std::memcpy(&p1, in + size_t(offsets[c + 1]) * 4, 4);
                std::memcpy(&p2, in + size_t(offsets[c + 2]) * 4, 4);
                std::memcpy(&p3, in + size_t(offsets[c + 3]) * 4, 4);
                std::memcpy(out + size_t(c) * 4, &p0, 4);
                std::memcpy(out + size_t(c) * 4 + 4, &p1, 4);
                std::memcpy(out + size_t(c) * 4 + 8, &p2, 4);
                std::memcpy(out + size_t(c) * 4 + 12, &p3, 4);
            }
            for (; c < cols.end; ++c) std::memcpy(out + size_t(c) * 4, in + size_t(offsets[c]) * 4, 4);
        }
    });
}

void scale_bilinear(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, int32_t src_width, int32_t src_height, int32_t dst_width,
                    int32_t dst_height) {
    ScalerTables& t = ctx.tables;
    BilinearSetup s;
    if (!bilinear_setup(t, s, x0, y0, x1, y1, src_width, src_height, dst_width, dst_height)) return;
    Written area = written_area(ctx, s.width, s.height);
    ValidRange rows = intersect(s.rows, area.rows), cols = intersect(s.cols, area.cols);
    zero_rows(dst, s.width, 0, rows.first, area);
    zero_rows(dst, s.width, rows.end, s.height, area);
    size_t stride = size_t(src_width) * 4;
    for (int32_t r = rows.first; r < rows.end; ++r) {
        uint8_t* out = row_ptr(dst, r, s.width);
        zero_row_edges(out, s.cols, area);
        int64_t p = t.rows[size_t(r)];
        const uint8_t* above = row_ptr(src, s.origin_y + (p >> 8), src_width);
        uint32_t wy = uint32_t(p & 255);
        for (int32_t c = cols.first; c < cols.end; ++c) {
            int64_t q = t.columns[size_t(c)];
            const uint8_t* p00 = above + size_t(s.origin_x + (q >> 8)) * 4;
            const uint8_t* p10 = p00 + stride;
            uint32_t wx = uint32_t(q & 255);
            for (int ch = 0; ch < 4; ++ch) {
                uint32_t top = p00[ch] * (256 - wx) + p00[ch + 4] * wx;
                uint32_t bottom = p10[ch] * (256 - wx) + p10[ch + 4] * wx;
                out[size_t(c) * 4 + size_t(ch)] = uint8_t(((top >> 8) * (256 - wy) + (bottom >> 8) * wy) >> 8);
            }
        }
    }
}

void bilinear_horizontal_scalar(const HorizontalPass& pass) {
    for (int32_t c = pass.first; c < pass.end; ++c) {
        const uint8_t* p = pass.src_row + pass.offsets[c];
        uint32_t wx = pass.weights[size_t(c) * 8 + 4];
        for (int ch = 0; ch < 4; ++ch)
            pass.out[size_t(c) * 4 + size_t(ch)] = uint16_t(p[ch] * (256 - wx) + p[ch + 4] * wx);
    }
}

void bilinear_vertical_scalar(uint8_t* dst, const uint16_t* top, const uint16_t* bottom, uint32_t wy,
                              int32_t first, int32_t end) {
    for (size_t i = size_t(first) * 4; i < size_t(end) * 4; ++i)
        dst[i] = uint8_t(((top[i] * (256 - wy)) >> 16) + ((bottom[i] * wy) >> 16));
}

void bilinear_fused_scalar(const FusedRow& row) {
    for (int32_t c = row.first; c < row.end; ++c) {
        const uint8_t* t = row.top_row + row.offsets[c];
        const uint8_t* b = row.bottom_row + row.offsets[c];
        uint32_t wx = row.weights[size_t(c) * 8 + 4];
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t top = t[ch] * (256 - wx) + t[ch + 4] * wx;
            uint32_t bottom = b[ch] * (256 - wx) + b[ch + 4] * wx;
            row.dst[size_t(c) * 4 + size_t(ch)] = uint8_t(((top * (256 - row.wy)) >> 16) + ((bottom * row.wy) >> 16));
        }
    }
}

bool bilinear_fused_avx2_usable() {
    static const bool usable = detect_cpu_features().avx2 && bilinear_fused_avx2_built();
    return usable;
}

void scale_bilinear_threaded(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, int32_t src_width,
                             int32_t src_height, int32_t dst_width, int32_t dst_height) {
    ScalerTables& t = ctx.tables;
    BilinearSetup s;
    if (!bilinear_setup(t, s, x0, y0, x1, y1, src_width, src_height, dst_width, dst_height)) return;
    Written area = written_area(ctx, s.width, s.height);
    ValidRange rows = intersect(s.rows, area.rows), cols = intersect(s.cols, area.cols);
    if (rows.empty() || cols.empty()) {
        zero_rows(dst, s.width, 0, s.height, area);
        return;
    }
    t.column_offsets.resize(size_t(s.width));
    t.column_weights.resize(size_t(s.width) * 8);
    for (int32_t i = 0; i < s.width; ++i) {
        int64_t q = t.columns[size_t(i)];
        // Only valid columns are read, and their offsets lie inside the source row.
        t.column_offsets[size_t(i)] =
            i >= s.cols.first && i < s.cols.end ? int32_t((s.origin_x + (q >> 8)) * 4) : 0;
        for (int lane = 0; lane < 4; ++lane) {
            t.column_weights[size_t(i) * 8 + size_t(lane)] = uint16_t(256 - (q & 255));
            t.column_weights[size_t(i) * 8 + 4 + size_t(lane)] = uint16_t(q & 255);
        }
    }
    zero_rows(dst, s.width, 0, rows.first, area);
    zero_rows(dst, s.width, rows.end, s.height, area);
    // Shrinking rows read fresh source rows for every destination row: blending straight from
    // them saves writing and reading back the blended rows.
    if (bilinear_fused_avx2_usable() && int64_t(y1) - y0 >= int64_t(dst_height) - 100) {
        ctx.workers.run_rows(rows.first, rows.end, [&](int32_t first, int32_t end, int32_t) {
            for (int32_t r = first; r < end; ++r) {
                uint8_t* out = row_ptr(dst, r, s.width);
                zero_row_edges(out, s.cols, area);
                int64_t p = t.rows[size_t(r)];
                int64_t y = s.origin_y + (p >> 8);
                bilinear_fused_avx2({out, row_ptr(src, y, src_width), row_ptr(src, y + 1, src_width),
                                     t.column_offsets.data(), t.column_weights.data(), uint32_t(p & 255), cols.first,
                                     cols.end});
            }
        });
        return;
    }
    size_t lanes = size_t(s.width) * 4;
    t.row_cache.resize(lanes * 2 * max_row_workers);
    ctx.workers.run_rows(rows.first, rows.end, [&](int32_t first, int32_t end, int32_t worker) {
        uint16_t* slot[2] = {t.row_cache.data() + lanes * 2 * size_t(worker),
                             t.row_cache.data() + lanes * (2 * size_t(worker) + 1)};
        int64_t slot_row[2] = {-1, -1};
        // The slot holding source row y, blended now unless it already is; never `keep`.
        auto blended = [&](int64_t y, int keep) {
            for (int i = 0; i < 2; ++i)
                if (slot_row[i] == y) return i;
            int i = keep == 0 ? 1 : 0;
            // Row y may be the spare row below the image (weight 0 there, or a resize's choice).
            bilinear_horizontal_sse2({slot[i], row_ptr(src, y, src_width), t.column_offsets.data(),
                                      t.column_weights.data(), cols.first, cols.end});
            slot_row[i] = y;
            return i;
        };
        for (int32_t r = first; r < end; ++r) {
            uint8_t* out = row_ptr(dst, r, s.width);
            zero_row_edges(out, s.cols, area);
            int64_t p = t.rows[size_t(r)];
            int64_t y = s.origin_y + (p >> 8);
            int top = blended(y, -1);
            int bottom = blended(y + 1, top);
            bilinear_vertical_sse2(out, slot[top], slot[bottom], uint32_t(p & 255), cols.first, cols.end);
        }
    });
}

ScaleSpan scaled_span(int32_t lo, int32_t hi, int32_t src_len, int32_t dst_len, bool bilinear) {
    if (src_len <= 0 || dst_len <= 0 || hi < lo) return {};
    // The source pixel destination pixel i samples first, by the scalers' own tables' rule.
    int64_t step = (int64_t(src_len) * 65536) / dst_len;
    int64_t div = dst_len == 1 ? 100 : int64_t(dst_len) * 100 - 100, span = int64_t(src_len - 1) * 100;
    auto source = [&](int64_t i) { return bilinear ? position(i, 0, span, div) >> 8 : (i * step) >> 16; };
    int64_t reach = bilinear ? 1 : 0;
    // Sources grow with i: the first pixel reaching lo, the first one past hi.
    auto first_where = [&](auto&& pred) {
        int64_t a = 0, b = dst_len;
        while (a < b) {
            int64_t m = (a + b) / 2;
            if (pred(m)) b = m;
            else a = m + 1;
        }
        return int32_t(a);
    };
    ScaleSpan r;
    r.first = first_where([&](int64_t i) { return source(i) + reach >= lo; });
    r.end = first_where([&](int64_t i) { return source(i) > hi; });
    if (r.end < r.first) r.end = r.first;
    return r;
}

}  // namespace vantox
