// The threaded bilinear passes with four channels in 16-bit lanes. Every product stays below
// 65536 (a byte times at most 256, and convex sums of those), so the lanes never saturate and
// the results equal the scalar passes bit for bit.
#include "graphics/scalers.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

#if defined(__SSE2__)

namespace {

// Both source pixels of one column (left, right) widened to 16 bits and weighed by
// (256 - wx, wx) in the low and high four lanes.
inline __m128i weigh_pair(const uint8_t* p, const uint16_t* w8, __m128i zero) {
    __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    return _mm_mullo_epi16(px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w8)));
}

}  // namespace

void bilinear_horizontal_sse2(const HorizontalPass& pass) {
    const __m128i zero = _mm_setzero_si128();
    int32_t c = pass.first;
    for (; c + 1 < pass.end; c += 2) {
        const uint16_t* w = pass.weights + size_t(c) * 8;
        __m128i a = weigh_pair(pass.src_row + pass.offsets[c], w, zero);
        __m128i b = weigh_pair(pass.src_row + pass.offsets[c + 1], w + 8, zero);
        // Lanes 0-3 the first column's sum, 4-7 the second's.
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pass.out + size_t(c) * 4), sum);
    }
    if (c < pass.end) {
        __m128i a = weigh_pair(pass.src_row + pass.offsets[c], pass.weights + size_t(c) * 8, zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pass.out + size_t(c) * 4), _mm_add_epi16(a, _mm_srli_si128(a, 8)));
    }
}

void bilinear_vertical_sse2(uint8_t* dst, const uint16_t* top, const uint16_t* bottom, uint32_t wy,
                            int32_t first, int32_t end) {
    const __m128i w1 = _mm_set1_epi16(int16_t(wy));
    const __m128i w0 = _mm_sub_epi16(_mm_set1_epi16(256), w1);
    auto blend = [&](size_t lane) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + lane));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + lane));
        return _mm_add_epi16(_mm_mulhi_epu16(t, w0), _mm_mulhi_epu16(b, w1));
    };
    int32_t c = first;
    for (; c + 3 < end; c += 4) {
        size_t lane = size_t(c) * 4;
        __m128i out = _mm_packus_epi16(blend(lane), blend(lane + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + lane), out);
    }
    if (c < end) bilinear_vertical_scalar(dst, top, bottom, wy, c, end);
}

#else

void bilinear_horizontal_sse2(const HorizontalPass& pass) { bilinear_horizontal_scalar(pass); }
void bilinear_vertical_sse2(uint8_t* dst, const uint16_t* top, const uint16_t* bottom, uint32_t wy,
                            int32_t first, int32_t end) {
    bilinear_vertical_scalar(dst, top, bottom, wy, first, end);
}

#endif

}  // namespace vantox
