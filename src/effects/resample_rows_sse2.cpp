// The bicubic and Lanczos rows with SSE2: the taps of a pixel whose taps all lie inside the
// source are summed with pmaddwd on 16-bit pixels and weights, and the sums divided in double.
// Sums stay below 2^31 and weight sums below 2^19, so every partial sum is exact in double and
// the truncated quotient is the integer one. Pixels near the edges, where the linear-index rule
// decides which taps count, take the scalar path.
#include "effects/resample_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

#if defined(__SSE2__)

void bicubic_row_sse2(const ResampleFrame& f, int32_t i) {
    const CubicTables& t = cubic_tables();
    int64_t yv = f.ys[i];
    int64_t r0 = f.py1 + (yv >> 8);
    const auto& ky = t.by_fraction[size_t(yv & 255)];
    int64_t w = f.src_width, h = f.src_height;
    // The vector path needs all four tap rows r0 - 1 .. r0 + 2 inside the source. When they are
    // not, base is never read, because every pixel of the row takes the scalar path.
    bool rows_inside = r0 >= 1 && r0 + 2 < h;
    const uint8_t* base = f.src + size_t(rows_inside ? (r0 - 1) * w : 0) * 4;
    size_t stride = size_t(w) * 4;
    uint8_t* out = f.dst + size_t(i) * size_t(f.dst_width) * 4;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t j = f.cols.first; j < f.cols.end; ++j) {
        int64_t xv = f.xs[j];
        int64_t c0 = f.px1 + (xv >> 8);
        // The four columns c0 - 1 .. c0 + 2 must lie in the source too, so the 16-byte load reads
        // exactly the four tap pixels and no tap depends on the linear-index rule.
        if (!rows_inside || c0 < 1 || c0 + 2 >= w) {
            bicubic_pixel(f, i, j);
            continue;
        }
        // The cubic factors run from about -37 to 256, so their low 16 bits read back as the same
        // signed values in pmaddwd.
        const auto& kx = t.by_fraction[size_t(xv & 255)];
        // The column factors as (k, 0) pairs, so pmaddwd gives the exact 32-bit products.
        __m128i kxv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kx.data())),
                                    _mm_set1_epi32(0xFFFF));
        const uint8_t* p = base + size_t(c0 - 1) * 4;
        __m128i acc = zero, wacc = zero;
        for (int m = 0; m < 4; ++m) {
            // (ky * kx) / 256, truncated toward zero.
            __m128i prod = _mm_madd_epi16(kxv, _mm_set1_epi32(ky[m] & 0xFFFF));
            // An arithmetic shift floors, so 255 is added to negative products first. For -300
            // that gives -45, which shifts to -1 as -300 / 256 does; -300 >> 8 alone would give
            // -2.
            __m128i wv = _mm_srai_epi32(_mm_add_epi32(prod, _mm_and_si128(_mm_srai_epi32(prod, 31), _mm_set1_epi32(255))), 8);
            // Lane n collects the weights of column n over the four rows; the lanes are summed
            // below.
            wacc = _mm_add_epi32(wacc, wv);
            // Weights are at most 256 in magnitude, so packing to 16 bits saturates nothing. Dword
            // 0 then holds the pair (w0, w1) and dword 1 the pair (w2, w3), each broadcast for the
            // pixel pairs.
            __m128i packed = _mm_packs_epi32(wv, wv);
            __m128i w01 = _mm_shuffle_epi32(packed, 0x00);
            __m128i w23 = _mm_shuffle_epi32(packed, 0x55);
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride * size_t(m)));
            // p0 p2 p1 p3, then bytes of p0/p1 and p2/p3 interleaved per channel.
            __m128i sh = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
            __m128i pairs = _mm_unpacklo_epi8(sh, _mm_srli_si128(sh, 8));
            __m128i lo = _mm_unpacklo_epi8(pairs, zero);
            __m128i hi = _mm_unpackhi_epi8(pairs, zero);
            // After widening, each 32-bit lane holds one channel's pixel pair, so the two pmaddwd
            // results add up to that channel's sum over row m's four taps.
            acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, w01), _mm_madd_epi16(hi, w23)));
        }
        // Horizontal sum of the four weight lanes into lane 0.
        wacc = _mm_add_epi32(wacc, _mm_srli_si128(wacc, 8));
        wacc = _mm_add_epi32(wacc, _mm_srli_si128(wacc, 4));
        int32_t wsum = _mm_cvtsi128_si32(wacc);
        // As in the scalar taps, a zero weight sum divides by 1.
        if (wsum == 0) wsum = 1;
        __m128d divisor = _mm_set1_pd(double(wsum));
        // Lanes 0-1 and 2-3 are divided separately because a register holds two doubles; the
        // truncation matches the scalar integer division.
        __m128i q_lo = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(acc), divisor));
        __m128i q_hi = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(acc, 8)), divisor));
        __m128i q = _mm_unpacklo_epi64(q_lo, q_hi);
        // Signed then unsigned packing clamps each channel to 0..255 as clamp_byte does, and the
        // low four bytes are the pixel.
        __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, zero), zero);
        int32_t px = _mm_cvtsi128_si32(packed);
        std::memcpy(out + size_t(j) * 4, &px, 4);
    }
}

// This branch is compiled only with SSE2, so the vector row is the one returned.
BicubicRowFn best_bicubic_row() { return bicubic_row_sse2; }

void lanczos_row_sse2(const ResampleFrame& f, int32_t i) {
    const LanczosTables& t = lanczos_tables();
    int64_t yv = f.ys[i];
    int64_t r0 = f.py1 + (yv >> 8);
    const auto& ly = t.by_fraction[size_t(yv & 255)];
    int64_t w = f.src_width, h = f.src_height;
    // The five tap rows r0 - 2 .. r0 + 2 must lie in the source.
    bool rows_inside = r0 >= 2 && r0 + 2 < h;
    const uint8_t* base = f.src + size_t(rows_inside ? (r0 - 2) * w : 0) * 4;
    size_t stride = size_t(w) * 4;
    // Each weight is ly[m] * lx[n], so the weight sum equals the product of the two factor sums
    // that the scalar loop adds one by one.
    int32_t ly_sum = ly[0] + ly[1] + ly[2] + ly[3] + ly[4];
    uint8_t* out = f.dst + size_t(i) * size_t(f.dst_width) * 4;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t j = f.cols.first; j < f.cols.end; ++j) {
        int64_t xv = f.xs[j];
        int64_t c0 = f.px1 + (xv >> 8);
        if (!rows_inside || c0 < 2 || c0 + 2 >= w) {
            lanczos_pixel(f, i, j);
            continue;
        }
        const auto& lx = t.by_fraction[size_t(xv & 255)];
        // Each 32-bit lane holds the 16-bit pair (lx0, lx1), matching the channel pairs of pixels
        // 0 and 1 built below; w23 does the same for pixels 2 and 3.
        __m128i w01 = _mm_set1_epi32(int32_t((uint32_t(lx[1]) << 16) | (uint32_t(lx[0]) & 0xFFFF)));
        __m128i w23 = _mm_set1_epi32(int32_t((uint32_t(lx[3]) << 16) | (uint32_t(lx[2]) & 0xFFFF)));
        // The fifth pixel has no partner: its channels are widened to 32 bits, pairing each with
        // zero, so only lx4 counts.
        __m128i w4 = _mm_set1_epi32(lx[4] & 0xFFFF);
        const uint8_t* p = base + size_t(c0 - 2) * 4;
        __m128d acc_lo = _mm_setzero_pd(), acc_hi = _mm_setzero_pd();
        for (int m = 0; m < 5; ++m) {
            const uint8_t* row = p + stride * size_t(m);
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            __m128i s = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
            __m128i pairs = _mm_unpacklo_epi8(s, _mm_srli_si128(s, 8));
            int32_t last;
            // The fifth tap pixel lies past the 16-byte load; memcpy reads it without any
            // alignment need.
            std::memcpy(&last, row + 16, 4);
            __m128i p4 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(last), zero), zero);
            __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w01),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), w23));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(p4, w4));
            __m128d k = _mm_set1_pd(double(ly[m]));
            // The row's integer sum is scaled by the row factor in double, with lanes 0-1 and 2-3
            // accumulated in separate registers.
            acc_lo = _mm_add_pd(acc_lo, _mm_mul_pd(_mm_cvtepi32_pd(sum), k));
            acc_hi = _mm_add_pd(acc_hi, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), k));
        }
        int32_t wsum = ly_sum * (lx[0] + lx[1] + lx[2] + lx[3] + lx[4]);
        if (wsum == 0) wsum = 1;
        __m128d divisor = _mm_set1_pd(double(wsum));
        __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(acc_lo, divisor)),
                                       _mm_cvttpd_epi32(_mm_div_pd(acc_hi, divisor)));
        int32_t px = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, zero), zero));
        std::memcpy(out + size_t(j) * 4, &px, 4);
    }
}

LanczosRowFn best_lanczos_row() { return lanczos_row_sse2; }

#else

// Without SSE2 the vector names forward to the scalar rows, so callers and tests keep the same
// functions.
void bicubic_row_sse2(const ResampleFrame& f, int32_t i) { bicubic_row_scalar(f, i); }
BicubicRowFn best_bicubic_row() { return bicubic_row_scalar; }
void lanczos_row_sse2(const ResampleFrame& f, int32_t i) { lanczos_row(f, i); }
LanczosRowFn best_lanczos_row() { return lanczos_row; }

#endif

}  // namespace vantox
