// The threaded bilinear row with four channels in 16-bit lanes. Every product stays below
// 65536 (a byte times at most 256, and convex sums of those), so the lanes never saturate and
// the result equals bilinear_row_scalar bit for bit.
#include "display/scalers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

#if defined(__SSE2__)
void bilinear_row_sse2(const BilinearRow& row) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i wy = _mm_set1_epi16(int16_t(row.wy));
    const __m128i wy_inv = _mm_sub_epi16(full, wy);
    for (int32_t c = row.first; c < row.end; ++c) {
        // p00 and its right neighbour are adjacent: one 8-byte load gives both.
        __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.above + row.offsets[c])), zero);
        __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.below + row.offsets[c])), zero);
        __m128i wx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.weights + size_t(c) * 4));
        // Low four lanes weigh the left pixel by 256 - wx, high four the right one by wx.
        __m128i weights = _mm_unpacklo_epi64(_mm_sub_epi16(full, wx), wx);
        top = _mm_mullo_epi16(top, weights);
        bottom = _mm_mullo_epi16(bottom, weights);
        top = _mm_add_epi16(top, _mm_srli_si128(top, 8));
        bottom = _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8));
        __m128i out = _mm_add_epi16(_mm_mulhi_epu16(top, wy_inv), _mm_mulhi_epu16(bottom, wy));
        out = _mm_packus_epi16(out, zero);
        int32_t pixel = _mm_cvtsi128_si32(out);
        __builtin_memcpy(row.dst + size_t(c) * 4, &pixel, 4);
    }
}
#else
void bilinear_row_sse2(const BilinearRow& row) { bilinear_row_scalar(row); }
#endif

}  // namespace vantox
