/*
 * Runs one pixel filter over a rectangle of layer A. apply_pixel_filter clips the rectangle to A
 * and fills a FilterJob. Without B, threshold and fill work in A's own buffer. Every other case
 * goes into a new buffer, sized to the rectangle, or to the whole layer for threshold and fill,
 * which then replaces A's or B's pixels. Most colour filters hand each row to span functions from
 * best_filter_spans. The box blur runs a horizontal then a vertical running-sum pass, sharing rows
 * among the render workers, and the pixel shuffle permutes 2x2 blocks using the engine's random
 * state.
 */
#include "effects/pixel_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "effects/filter_spans.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

namespace {

// memcpy reads a pixel at any byte address without alignment or aliasing concerns.
uint32_t load_pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store_pixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Source coordinates are the layer's own; the output row index is relative to the rectangle's top,
// since the output buffer starts at the rectangle's corner.
const uint8_t* src_at(const FilterJob& j, int64_t x, int64_t y) { return j.src + size_t(y * j.src_width + x) * 4; }
uint8_t* dst_row(const FilterJob& j, int64_t y) { return j.dst + size_t(y * j.dst_width) * 4; }

// Runs span over each row of the rectangle into the rectangle's place in dst.
template <class Span>
void each_row(const FilterJob& j, Span span) {
    // Each call covers one rectangle row, x2 - x1 + 1 pixels long.
    for (int64_t y = j.y1; y <= j.y2; ++y) span(dst_row(j, y - j.y1), src_at(j, j.x1, y), j.x2 - j.x1 + 1);
}

// Exact truncating division by small window lengths: ceil(2^40 / n) is exact for every sum
// of up to n bytes while n stays below 65664.
constexpr int64_t kReciprocalMax = 65535;
// With 32-bit lanes: ceil(2^32 / n) is exact while 255 n^2 < 2^32.
constexpr int64_t kReciprocal32Max = 4096;

// src, x1, y1, rw and rh name the rectangle in the layer; scratch holds the horizontal pass, which
// the vertical pass reads into dst. reciprocal[n] holds ceil(2^40 / n) for each window length n
// from 1 up to the longest possible.
struct BlurPlan {
    const uint8_t* src = nullptr;
    int64_t src_width = 0, x1 = 0, y1 = 0, rw = 0, rh = 0, radius = 0;
    bool blur_alpha = false;
    uint8_t* scratch = nullptr;  // rw x rh horizontal averages
    uint8_t* dst = nullptr;
    int64_t dst_width = 0;
    std::vector<uint64_t> reciprocal;

    // Every window lies within the rectangle and is at most 2 * radius + 1 long, so n never
    // exceeds the table's length. For example, sum 765 over n 3 gives (765 * ceil(2^40 / 3)) >> 40
    // = 255.
    uint8_t divide(uint64_t sum, int64_t n) const {
        return uint8_t(n <= kReciprocalMax ? (sum * reciprocal[size_t(n)]) >> 40 : sum / uint64_t(n));
    }
};

#if defined(__SSE2__)
// One pixel's four channel sums per 32-bit lane; the quotient by the 32-bit reciprocal, as in
// the vertical pass.
void blur_horizontal_sse2(const BlurPlan& p, int64_t first_row, int64_t end_row) {
    int64_t last = p.rw - 1;
    const __m128i zero = _mm_setzero_si128();
    // Mask keeping lanes 1 and 3, where the odd lanes' quotients end up after their multiply.
    const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
    // Zero-extends one pixel's four bytes into four 32-bit lanes, one per channel.
    auto widen = [&](const uint8_t* q) {
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load_pixel(q))), zero), zero);
    };
    for (int64_t y = first_row; y < end_row; ++y) {
        const uint8_t* row = p.src + size_t((p.y1 + y) * p.src_width + p.x1) * 4;
        uint8_t* out = p.scratch + size_t(y * p.rw) * 4;
        __m128i sum = zero;
        // The first window covers pixels 0..radius, or the whole row when that is shorter.
        for (int64_t x = 0; x <= std::min(p.radius, last); ++x) sum = _mm_add_epi32(sum, widen(row + 4 * x));
        int64_t divisor = 0;
        __m128i m = zero;
        for (int64_t x = 0; x <= last; ++x) {
            // The window is cut off at both row ends. For example, rw 10 with radius 2 gives n 3
            // at x 0, 5 at x 5 and 3 at x 9.
            int64_t n = std::min(x + p.radius, last) - std::max<int64_t>(x - p.radius, 0) + 1;
            // Inside the row n stays the same, so the multiplier is rebuilt only near the two
            // ends.
            if (n != divisor) {
                divisor = n;
                m = _mm_set1_epi32(int32_t(uint32_t(((uint64_t(1) << 32) + uint64_t(n) - 1) / uint64_t(n))));
            }
            // _mm_mul_epu32 multiplies only lanes 0 and 2, so the odd lanes are shifted down into
            // those places and multiplied separately. Each 64-bit product's high half is the
            // quotient, and the two results are merged per lane.
            __m128i even = _mm_srli_epi64(_mm_mul_epu32(sum, m), 32);
            __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(sum, 32), m), high);
            // The quotients are at most 255, so the saturating packs only narrow them to bytes.
            __m128i q = _mm_packs_epi32(_mm_or_si128(even, odd), zero);
            store_pixel(out + 4 * x, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, zero))));
            // The window slides one pixel: the pixel entering at x + 1 + radius is added, and the
            // one leaving at x - radius is taken out.
            if (x + 1 + p.radius <= last) sum = _mm_add_epi32(sum, widen(row + 4 * (x + 1 + p.radius)));
            if (x - p.radius >= 0) sum = _mm_sub_epi32(sum, widen(row + 4 * (x - p.radius)));
        }
    }
}
#endif

// Rows only 1 pixel wide, rows longer than 4096 pixels and builds without SSE2 take the scalar
// loop.
void blur_horizontal(const BlurPlan& p, int64_t first_row, int64_t end_row) {
#if defined(__SSE2__)
    // Every window of 2 to 4096 pixels divides exactly in 32-bit lanes.
    if (p.rw >= 2 && p.rw <= kReciprocal32Max) return blur_horizontal_sse2(p, first_row, end_row);
#endif
    int64_t last = p.rw - 1;
    for (int64_t y = first_row; y < end_row; ++y) {
        const uint8_t* row = p.src + size_t((p.y1 + y) * p.src_width + p.x1) * 4;
        uint8_t* out = p.scratch + size_t(y * p.rw) * 4;
        uint64_t sum[4] = {};
        for (int64_t x = 0; x <= std::min(p.radius, last); ++x)
            for (int c = 0; c < 4; ++c) sum[c] += row[4 * x + c];
        for (int64_t x = 0; x <= last; ++x) {
            int64_t n = std::min(x + p.radius, last) - std::max<int64_t>(x - p.radius, 0) + 1;
            for (int c = 0; c < 4; ++c) out[4 * x + c] = p.divide(sum[c], n);
            if (x + 1 + p.radius <= last)
                for (int c = 0; c < 4; ++c) sum[c] += row[4 * (x + 1 + p.radius) + c];
            if (x - p.radius >= 0)
                for (int c = 0; c < 4; ++c) sum[c] -= row[4 * (x - p.radius) + c];
        }
    }
}

// The vertical pass's sums of one output row: the column sums of the window, per byte.
template <class Sum>
void blur_vertical_rows(const BlurPlan& p, int64_t first, int64_t end_row) {
    // Sums one window of scratch rows per output byte, across rows first..end_row - 1. A worker
    // may start at any row, so the window for its first row is built in full before the sliding
    // starts.
    int64_t last = p.rh - 1, bytes = p.rw * 4;
    std::vector<Sum> sum(size_t(bytes), 0);
    auto add_row = [&](int64_t y, bool add) {
        const uint8_t* h = p.scratch + size_t(y * bytes);
        Sum* s = sum.data();
        int64_t i = 0;
#if defined(__SSE2__)
        if constexpr (sizeof(Sum) == 4) {
            const __m128i zero = _mm_setzero_si128();
            for (; i + 16 <= bytes; i += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
                __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
                __m128i w[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
                for (int k = 0; k < 4; ++k) {
                    __m128i* at = reinterpret_cast<__m128i*>(s + i + 4 * k);
                    __m128i cur = _mm_loadu_si128(at);
                    _mm_storeu_si128(at, add ? _mm_add_epi32(cur, w[k]) : _mm_sub_epi32(cur, w[k]));
                }
            }
        }
#endif
        // The scalar tail handles the bytes left after whole 16-byte blocks, and every byte on
        // 64-bit sums. Only rows that were added are ever subtracted, so no sum goes below 0.
        for (; i < bytes; ++i) s[i] = add ? Sum(s[i] + h[i]) : Sum(s[i] - h[i]);
    };
    for (int64_t y = std::max<int64_t>(first - p.radius, 0); y <= std::min(first + p.radius, last); ++y) add_row(y, true);
    for (int64_t y = first; y < end_row; ++y) {
        int64_t n = std::min(y + p.radius, last) - std::max<int64_t>(y - p.radius, 0) + 1;
        uint8_t* out = p.dst + size_t(y * p.dst_width) * 4;
        int64_t i = 0;
#if defined(__SSE2__)
        if constexpr (sizeof(Sum) == 4) {
            // Windows of 1 and windows longer than 4096 rows go through the scalar divide.
            if (n >= 2 && n <= kReciprocal32Max) {
                // q = (s * ceil(2^32 / n)) >> 32, exact while s stays below 256 n.
                const __m128i m = _mm_set1_epi32(int32_t(uint32_t(((uint64_t(1) << 32) + uint64_t(n) - 1) / uint64_t(n))));
                const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
                auto divide4 = [&](const Sum* s) {
                    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                    __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, m), 32);
                    __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(v, 32), m), high);
                    return _mm_or_si128(even, odd);
                };
                for (; i + 16 <= bytes; i += 16) {
                    const Sum* s = sum.data() + i;
                    __m128i a = _mm_packs_epi32(divide4(s), divide4(s + 4));
                    __m128i b = _mm_packs_epi32(divide4(s + 8), divide4(s + 12));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
                }
            }
        }
#endif
        for (; i < bytes; ++i) out[i] = p.divide(sum[size_t(i)], n);
        // When alpha is not blurred, each pixel's averaged alpha is replaced by the source pixel's
        // own.
        if (!p.blur_alpha) {
            const uint8_t* row = p.src + size_t((p.y1 + y) * p.src_width + p.x1) * 4;
            for (int64_t x = 0; x < p.rw; ++x) out[4 * x + 3] = row[4 * x + 3];
        }
        // Stops before sliding the window past this worker's last row.
        if (y + 1 >= end_row) break;
        if (y + 1 + p.radius <= last) add_row(y + 1 + p.radius, true);
        if (y - p.radius >= 0) add_row(y - p.radius, false);
    }
}

// A column holds at most 255 * rh in one byte position, which stays below 2^32 while rh is below
// 2^24.
void blur_vertical(const BlurPlan& p, int64_t first, int64_t end_row) {
    // 32-bit sums while a whole column of bytes cannot overflow them.
    if (p.rh < (int64_t(1) << 24))
        blur_vertical_rows<uint32_t>(p, first, end_row);
    else
        blur_vertical_rows<uint64_t>(p, first, end_row);
}

// Worker adapters: each runs its pass over the rows the worker was given.
void blur_rows_horizontal(Engine&, const WorkerJob& job) {
    blur_horizontal(*static_cast<const BlurPlan*>(job.params), job.first_row, job.end_row);
}
void blur_rows_vertical(Engine&, const WorkerJob& job) {
    blur_vertical(*static_cast<const BlurPlan*>(job.params), job.first_row, job.end_row);
}

// Both passes go row by row, so large layers share their rows among the render workers.
void run_blur(Engine* e, const BlurPlan& plan) {
    // Without an engine both passes run on this thread.
    if (!e) {
        blur_horizontal(plan, 0, plan.rh);
        blur_vertical(plan, 0, plan.rh);
        return;
    }
    // The vertical pass reads scratch rows outside its own chunk, so the horizontal pass must be
    // complete over all rows first.
    WorkerJob job;
    job.params = &plan;
    job.width = plan.rw;
    job.run = blur_rows_horizontal;
    dispatch_rows(*e, job, plan.rh);
    job.run = blur_rows_vertical;
    dispatch_rows(*e, job, plan.rh);
}

// The 24 orders of a 2x2 block's colours: new pixel q (TL, TR, BL, BR) takes old PERM[k][q].
constexpr uint8_t kShufflePerm[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// k comes from the engine's random state, reduced modulo 24. Every place keeps its own alpha byte,
// and only the low 24 colour bits move. For example, row 23 leaves the block as it is, and row 0
// reverses it.
void shuffle_block(uint8_t* pixels, int64_t width, int64_t x, int64_t y, EffectsState& random) {
    int k = next_crt_random(random) % 24;
    uint8_t* at[4] = {pixels + size_t(y * width + x) * 4, pixels + size_t(y * width + x + 1) * 4,
                      pixels + size_t((y + 1) * width + x) * 4, pixels + size_t((y + 1) * width + x + 1) * 4};
    uint32_t old[4];
    for (int q = 0; q < 4; ++q) old[q] = load_pixel(at[q]);
    for (int q = 0; q < 4; ++q)
        store_pixel(at[q], (old[q] & 0xFF000000u) | (old[kShufflePerm[k][q]] & 0x00FFFFFFu));
}

// Rounds toward negative infinity, where plain division rounds toward 0: floor_div(-3, 2) = -1 - 1
// = -2.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Rows land in dst from row 0. memmove keeps a copy correct even when the two areas overlap.
void copy_pixel_rect(uint8_t* dst, const uint8_t* src, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     int64_t src_width, int64_t, int64_t dst_width, int64_t) {
    if (x2 < x1) return;
    for (int64_t y = y1; y <= y2; ++y)
        std::memmove(dst + size_t((y - y1) * dst_width) * 4, src + size_t(y * src_width + x1) * 4,
                     size_t(x2 - x1 + 1) * 4);
}

// 128 leaves the delta at 0. For example, value 200 gives 72 and value 0 gives -128.
void filter_brightness(const FilterJob& j) {
    BrightnessSpanFn span = best_filter_spans().brightness;
    int32_t delta = int32_t(std::clamp<int64_t>(j.value - 128, -255, 255));
    each_row(j, [&](uint8_t* d, const uint8_t* s, int64_t n) { span(d, s, n, delta); });
}

void filter_negative(const FilterJob& j) { each_row(j, best_filter_spans().negative); }

void filter_sepia(const FilterJob& j) { each_row(j, best_filter_spans().sepia); }

void filter_box_blur(const FilterJob& j) {
    BlurPlan p;
    p.src = j.src;
    p.src_width = j.src_width;
    p.x1 = j.x1;
    p.y1 = j.y1;
    p.rw = j.x2 - j.x1 + 1;
    p.rh = j.y2 - j.y1 + 1;
    // Windows stop at the rectangle, so a radius beyond its sides reads nothing more.
    p.radius = std::clamp<int64_t>(j.value, 1, std::max(p.rw, p.rh));
    // Alpha is averaged only when the layer's alpha flag is exactly 1.
    p.blur_alpha = j.has_alpha == 1;
    p.dst = j.dst;
    p.dst_width = j.dst_width;
    // For example, radius 3 on a rectangle 100 wide needs windows of at most 7, so the table holds
    // lengths 1..7.
    int64_t longest = std::min(std::min(2 * p.radius + 1, std::max(p.rw, p.rh)), kReciprocalMax);
    p.reciprocal.resize(size_t(longest + 1));
    for (int64_t n = 1; n <= longest; ++n) p.reciprocal[size_t(n)] = ((uint64_t(1) << 40) + uint64_t(n) - 1) / uint64_t(n);
    std::vector<uint8_t> scratch(size_t(p.rw * p.rh) * 4);
    p.scratch = scratch.data();
    run_blur(j.engine, p);
}

// The rectangle is copied first and then shuffled in the copy; without a random state the copy is
// the whole result.
void filter_pixel_shuffle(const FilterJob& j) {
    copy_pixel_rect(j.dst, j.src, j.x1, j.y1, j.x2, j.y2, j.src_width, j.src_height, j.dst_width, j.dst_height);
    if (!j.random) return;
    int64_t x2 = j.x2 - j.x1, y2 = j.y2 - j.y1;  // in the copy, whose corner is (0, 0)
    // Passes past the longer side find no block and draw no number.
    int64_t passes = std::min(j.value / 2, std::max(x2, y2) + 1);
    for (int64_t p = 0; p < passes; ++p) {
        // Each pass shifts its block grid by p pixels along both axes. For example, in a 4 by 4
        // copy, pass 0 uses blocks at columns 0 and 2, and pass 1 uses only column 1.
        int64_t blocks = x2 - p > 0 ? (x2 - p + 1) / 2 : 0;
        for (int64_t y = p; y < y2; y += 2)
            for (int64_t x = p; x < x2; x += 2) shuffle_block(j.dst, j.dst_width, x, y, *j.random);
        for (int64_t y = y2 - 1; y >= p; y -= 2)
            for (int64_t k = 0; k < blocks; ++k) shuffle_block(j.dst, j.dst_width, x2 - 1 - p - 2 * k, y, *j.random);
    }
}

// Output column x reads layer column src_width - 1 - x. For example, on a layer 10 wide, rectangle
// columns 2..4 read columns 7, 6 and 5.
void filter_mirror_horizontal(const FilterJob& j) {
    for (int64_t y = j.y1; y <= j.y2; ++y) {
        uint8_t* out = dst_row(j, y - j.y1);
        for (int64_t x = j.x1; x <= j.x2; ++x)
            std::memcpy(out + size_t(x - j.x1) * 4, src_at(j, j.src_width - 1 - x, y), 4);
    }
}

// Mirrored about the whole layer and then cut to the rectangle, as the left-right mirror is:
// the output holds only rw x rh pixels.
void filter_mirror_vertical(const FilterJob& j) {
    for (int64_t y = j.y1; y <= j.y2; ++y)
        std::memcpy(dst_row(j, y - j.y1), src_at(j, j.x1, j.src_height - 1 - y), size_t(j.x2 - j.x1 + 1) * 4);
}

// Byte ch of value is channel ch's setting, lowest byte first, and 128 leaves a channel as it is.
// For example, value 0x80FF40 gives channel 0 down 64, channel 1 up 127 and channel 2 unchanged.
void filter_colour_balance(const FilterJob& j) {
    int32_t up[3], down[3];
    for (int ch = 0; ch < 3; ++ch) {
        int32_t t = int32_t((j.value >> (8 * ch)) & 0xFF);
        up[ch] = std::max(t - 128, 0);
        down[ch] = std::max(128 - t, 0);
    }
    BalanceSpanFn span = best_filter_spans().colour_balance;
    each_row(j, [&](uint8_t* d, const uint8_t* s, int64_t n) { span(d, s, n, up, down); });
}

// Channels are the three low bytes, and grey is their truncated mean. Below 128 each channel moves
// toward grey by (128 - value) / 128, so value 0 gives pure grey. Above 128 the distance from grey
// grows by (value - 128) / 128, capped so that no channel leaves 0..255. For example, (150, 100,
// 50) at value 256 becomes (200, 100, 0).
uint32_t saturate_pixel(uint32_t p, int64_t value) {
    int64_t c[3] = {p & 255, p >> 8 & 255, p >> 16 & 255};
    int64_t grey = (c[0] + c[1] + c[2]) / 3;
    int64_t out[3];
    if (value < 128) {
        int64_t k = 128 - value;
        for (int i = 0; i < 3; ++i) out[i] = c[i] + (((grey - c[i]) * k) >> 7);
    } else {
        int64_t k = value - 128, limit = k;
        for (int i = 0; i < 3; ++i) {
            int64_t d = c[i] - grey, n = c[i] + ((d * k) >> 7);
            // n leaves 0..255 only when d is not 0.
            if (n > 255) limit = std::min(limit, ((255 - c[i]) * 128) / d);
            if (n < 0) limit = std::min(limit, (-128 * c[i]) / d);
        }
        for (int i = 0; i < 3; ++i) out[i] = c[i] + (((c[i] - grey) * limit) >> 7);
    }
    uint32_t result = p & 0xFF000000u;
    for (int i = 0; i < 3; ++i) result |= uint32_t(std::clamp<int64_t>(out[i], 0, 255)) << (8 * i);
    return result;
}

void filter_saturation(const FilterJob& j) {
    // Values beyond 0..256 come only from other callers; they take the per-pixel formula.
    if (j.value < 0 || j.value > 256) {
        each_row(j, [&](uint8_t* d, const uint8_t* s, int64_t n) {
            for (int64_t i = 0; i < n; ++i) store_pixel(d + 4 * i, saturate_pixel(load_pixel(s + 4 * i), j.value));
        });
        return;
    }
    SaturationSpanFn span = best_filter_spans().saturation;
    int32_t value = int32_t(j.value);
    each_row(j, [&](uint8_t* d, const uint8_t* s, int64_t n) { span(d, s, n, value); });
}

// Without an output buffer A is changed in place. Otherwise the whole layer is copied first, so
// the output, which is layer-sized here, keeps everything outside the rectangle. Alpha is left as
// it was.
void filter_threshold(const FilterJob& j) {
    uint8_t* pixels = const_cast<uint8_t*>(j.src);
    if (j.dst) {
        std::memcpy(j.dst, j.src, size_t(j.src_width * j.src_height) * 4);
        pixels = j.dst;
    }
    // A pixel turns white when its channel sum reaches 3 * value, that is when its mean is at
    // least value. For example, value 128 makes (100, 150, 140) white, since 390 >= 384.
    int64_t bound = 3 * j.value;
    for (int64_t y = j.y1; y <= j.y2; ++y) {
        uint8_t* p = pixels + size_t(y * j.src_width + j.x1) * 4;
        for (int64_t x = j.x1; x <= j.x2; ++x, p += 4) {
            uint8_t v = int64_t(p[0]) + p[1] + p[2] >= bound ? 255 : 0;
            p[0] = p[1] = p[2] = v;
        }
    }
}

void filter_mosaic(const FilterJob& j) {
    // A block wider than the layer from its centre cuts the same blocks as any wider one.
    int64_t b = std::clamp<int64_t>(j.value, 1, std::max(j.x2, j.y2) + 2);
    // The block grid is anchored at the centre of columns 0..x2 and rows 0..y2, and blocks at the
    // rectangle's edges are cut short.
    int64_t cx = (j.x2 + 1) / 2, cy = (j.y2 + 1) / 2;
    for (int64_t by = j.y1; by <= j.y2;) {
        // End row of the block holding row by. For example, b 4 with cy 5 gives row 0 alone first,
        // then rows 1..4 and 5..8.
        int64_t ey = std::min(cy + floor_div(by - cy, b) * b + b - 1, j.y2);
        for (int64_t bx = j.x1; bx <= j.x2;) {
            int64_t ex = std::min(cx + floor_div(bx - cx, b) * b + b - 1, j.x2);
            int64_t sum[3] = {}, count = (ex - bx + 1) * (ey - by + 1);
            for (int64_t y = by; y <= ey; ++y)
                for (int64_t x = bx; x <= ex; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += src_at(j, x, y)[c];
            for (int64_t y = by; y <= ey; ++y)
                for (int64_t x = bx; x <= ex; ++x) {
                    uint8_t* d = dst_row(j, y - j.y1) + size_t(x - j.x1) * 4;
                    // Only the three colour bytes are averaged; each pixel keeps its own alpha.
                    for (int c = 0; c < 3; ++c) d[c] = uint8_t(sum[c] / count);
                    d[3] = src_at(j, x, y)[3];
                }
            bx = ex + 1;
        }
        by = ey + 1;
    }
}

// Works in place, or on a whole-layer copy, as the threshold does. The colour fill writes the low
// 24 bits as an opaque pixel, the alpha fill writes the low byte into alpha, and the pixel fill
// writes all 32 bits; any other kind writes nothing.
int filter_fill(const FilterJob& j, int fill_kind) {
    uint8_t* pixels = const_cast<uint8_t*>(j.src);
    if (j.dst) {
        std::memcpy(j.dst, j.src, size_t(j.src_width * j.src_height) * 4);
        pixels = j.dst;
    }
    uint32_t v = uint32_t(uint64_t(j.value));
    for (int64_t y = j.y1; y <= j.y2; ++y) {
        uint8_t* p = pixels + size_t(y * j.src_width + j.x1) * 4;
        for (int64_t x = j.x1; x <= j.x2; ++x, p += 4) {
            if (fill_kind == kFillColour)
                store_pixel(p, 0xFF000000u | (v & 0xFFFFFFu));
            else if (fill_kind == kFillAlpha)
                p[3] = uint8_t(v);
            else if (fill_kind == kFillPixel)
                store_pixel(p, v);
        }
    }
    // The result is the layer's new alpha flag: 0 when the whole layer was made opaque, 1
    // otherwise, and -1, meaning leave the flag alone, for the colour fill and for any other kind.
    bool whole = j.x2 - j.x1 + 1 == j.src_width && j.y2 - j.y1 + 1 == j.src_height;
    if (fill_kind == kFillAlpha) return (v & 0xFF) == 255 && whole ? 0 : 1;
    if (fill_kind == kFillPixel) return v >> 24 == 255 && whole ? 0 : 1;
    return -1;
}

// Returns 0, or -1 when the output buffer cannot be allocated.
int apply_pixel_filter(Engine& e, int mode, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, int64_t value, int b_indicator, int fill_kind) {
    LayerState* as = layer_body(a);
    if (!as || !as->pixels || as->width < 1 || as->height < 1) return 0;
    LayerState* bs = b_indicator ? layer_body(b) : nullptr;
    // A nonzero indicator with no layer behind B does nothing.
    if (b_indicator && !bs) return 0;
    int64_t width = as->width, height = as->height;
    // Scripts may pass any rectangle; only the part on A is read, and nothing else changes.
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x2 < x1 || y2 < y1) return 0;

    // Threshold and fill index with the layer's width and write the whole layer, so their output
    // is layer-sized.
    bool whole_layer = mode == kFilterThreshold || mode == kFilterFill;
    FilterJob j;
    j.src = as->pixels;
    j.x1 = x1, j.y1 = y1, j.x2 = x2, j.y2 = y2;
    j.src_width = width, j.src_height = height;
    j.value = value;
    j.has_alpha = as->has_alpha;
    j.random = &e.effects;
    j.engine = &e;
    int fill_flag = -1;
    if (!bs && whole_layer) {
        if (mode == kFilterThreshold)
            filter_threshold(j);
        else
            fill_flag = filter_fill(j, fill_kind);
        if (fill_flag >= 0) as->has_alpha = uint8_t(fill_flag);
        propagate_dirty(a);
        return 0;
    }

    // Every other filter writes only the rectangle, and the result replaces the target's whole
    // buffer, so the target takes the rectangle's size.
    int64_t out_w = whole_layer ? width : x2 - x1 + 1, out_h = whole_layer ? height : y2 - y1 + 1;
    uint8_t* out = alloc_pixel_buffer(e, nullptr, out_w, out_h, nullptr);
    if (!out) return -1;
    j.dst = out;
    j.dst_width = out_w, j.dst_height = out_h;
    switch (mode) {
        case kFilterBrightness: filter_brightness(j); break;
        case kFilterBoxBlur: filter_box_blur(j); break;
        case kFilterCopyWithAttributes:
        case kFilterCopy: copy_pixel_rect(out, as->pixels, x1, y1, x2, y2, width, height, out_w, out_h); break;
        case kFilterPixelShuffle: filter_pixel_shuffle(j); break;
        case kFilterMirrorHorizontal: filter_mirror_horizontal(j); break;
        case kFilterColourBalance: filter_colour_balance(j); break;
        case kFilterThreshold: filter_threshold(j); break;
        case kFilterMosaic: filter_mosaic(j); break;
        case kFilterFill: fill_flag = filter_fill(j, fill_kind); break;
        case kFilterNegative: filter_negative(j); break;
        case kFilterSaturation: filter_saturation(j); break;
        case kFilterMirrorVertical: filter_mirror_vertical(j); break;
        case kFilterSepia: filter_sepia(j); break;
        // An unknown mode produces a fully transparent buffer, which still replaces the target.
        default: std::memset(out, 0, size_t(out_w * out_h) * 4); break;
    }

    ObjectNode* target_node = bs ? b : a;
    LayerState& target = bs ? *bs : *as;
    if (!bs) propagate_dirty(a);  // the old extent
    // A may be B: its pixels were read above, before they go.
    std::free(target.pixels);
    target.pixels = out;
    target.width = int32_t(out_w);
    target.height = int32_t(out_h);
    propagate_dirty(target_node);
    if (!bs) return 0;
    // The attributes are copied only when B is a different layer.
    if (mode == kFilterCopyWithAttributes && bs != as) {
        bs->visible = as->visible;
        bs->opacity = as->opacity;
        bs->x = as->x;
        bs->y = as->y;
        bs->mask_progress = as->mask_progress;
        bs->mask_softness = as->mask_softness;
        bs->blend_mode = as->blend_mode;
        bs->mask_path = as->mask_path;
        bs->aux_path = as->aux_path;
        bs->gif_frames.reset();
    }
    // A fill's flag stays on B, or falls back to A's flag when the fill left it alone.
    if (mode == kFilterFill)
        bs->has_alpha = uint8_t(fill_flag >= 0 ? fill_flag : as->has_alpha);
    else
        bs->has_alpha = as->has_alpha;
    return 0;
}

}  // namespace vantox
