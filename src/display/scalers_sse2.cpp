// The threaded bilinear row with four channels in 16-bit lanes. Every product stays below
// 65536 (a byte times at most 256, and convex sums of those), so the lanes never saturate and
// the result equals bilinear_row_scalar bit for bit.
#include "display/scalers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

#if defined(__SSE2__)
namespace {

// Both source pixels of one column (left, right) widened to 16 bits and weighed by
// (256 - wx, wx) in the low and high four lanes.
inline __m128i weigh_pair(const uint8_t* p, const uint16_t* wx4, __m128i zero, __m128i full) {
    __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    __m128i wx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wx4));
    return _mm_mullo_epi16(px, _mm_unpacklo_epi64(_mm_sub_epi16(full, wx), wx));
}

// Horizontal sums of two weighed pairs: lanes 0-3 the first column, 4-7 the second.
inline __m128i sum_pairs(__m128i a, __m128i b) {
    return _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

}  // namespace

void bilinear_row_sse2(const BilinearRow& row) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i wy = _mm_set1_epi16(int16_t(row.wy));
    const __m128i wy_inv = _mm_sub_epi16(full, wy);
    int32_t c = row.first;
    for (; c + 1 < row.end; c += 2) {
        const uint16_t* w = row.weights + size_t(c) * 4;
        __m128i top = sum_pairs(weigh_pair(row.above + row.offsets[c], w, zero, full),
                                weigh_pair(row.above + row.offsets[c + 1], w + 4, zero, full));
        __m128i bottom = sum_pairs(weigh_pair(row.below + row.offsets[c], w, zero, full),
                                   weigh_pair(row.below + row.offsets[c + 1], w + 4, zero, full));
        __m128i out = _mm_add_epi16(_mm_mulhi_epu16(top, wy_inv), _mm_mulhi_epu16(bottom, wy));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row.dst + size_t(c) * 4), _mm_packus_epi16(out, zero));
    }
    if (c < row.end) {
        const uint16_t* w = row.weights + size_t(c) * 4;
        __m128i top = weigh_pair(row.above + row.offsets[c], w, zero, full);
        __m128i bottom = weigh_pair(row.below + row.offsets[c], w, zero, full);
        top = _mm_add_epi16(top, _mm_srli_si128(top, 8));
        bottom = _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8));
        __m128i out = _mm_add_epi16(_mm_mulhi_epu16(top, wy_inv), _mm_mulhi_epu16(bottom, wy));
        int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(out, zero));
        __builtin_memcpy(row.dst + size_t(c) * 4, &pixel, 4);
    }
}
#else
void bilinear_row_sse2(const BilinearRow& row) { bilinear_row_scalar(row); }
#endif

}  // namespace vantox
