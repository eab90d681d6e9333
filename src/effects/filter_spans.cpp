#include "effects/filter_spans.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

namespace {

uint32_t load_pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store_pixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void brightness_scalar(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t delta) {
    delta = std::clamp(delta, -255, 255);
    uint8_t table[256];
    for (int c = 0; c < 256; ++c) table[c] = uint8_t(std::clamp(c + delta, 0, 255));
    for (int64_t i = 0; i < pixels * 4; i += 4) {
        dst[i] = table[src[i]];
        dst[i + 1] = table[src[i + 1]];
        dst[i + 2] = table[src[i + 2]];
        dst[i + 3] = src[i + 3];
    }
}

void negative_scalar(uint8_t* dst, const uint8_t* src, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i) store_pixel(dst + 4 * i, load_pixel(src + 4 * i) ^ 0x00FFFFFFu);
}

void sepia_scalar(uint8_t* dst, const uint8_t* src, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i) store_pixel(dst + 4 * i, sepia_pixel(load_pixel(src + 4 * i)));
}

#if defined(__SSE2__)

void brightness_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t delta) {
    delta = std::clamp(delta, -255, 255);
    uint32_t magnitude = uint32_t(delta < 0 ? -delta : delta);
    __m128i step = _mm_set1_epi32(int32_t(magnitude * 0x010101u));
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        v = delta < 0 ? _mm_subs_epu8(v, step) : _mm_adds_epu8(v, step);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    }
    brightness_scalar(dst + 4 * i, src + 4 * i, pixels - i, delta);
}

void negative_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_xor_si128(v, colour));
    }
    negative_scalar(dst + 4 * i, src + 4 * i, pixels - i);
}

// max(0, min(255, x)) on four signed lanes.
__m128i clamp_byte(__m128i x) {
    x = _mm_andnot_si128(_mm_srai_epi32(x, 31), x);
    x = _mm_or_si128(x, _mm_cmpgt_epi32(x, _mm_set1_epi32(255)));
    return _mm_and_si128(x, _mm_set1_epi32(255));
}

// The luminance sums of two pixels unpacked to 16 bits, in lanes 0 and 1.
__m128i luminance_pair(__m128i words, __m128i weights) {
    __m128i m = _mm_madd_epi16(words, weights);  // 117B + 601G, 306R per pixel
    m = _mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_shuffle_epi32(m, _MM_SHUFFLE(3, 1, 2, 0));
}

// Shifting instead of dividing: the two differ only below zero, where both end at 0.
void sepia_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set_epi16(0, 306, 601, 117, 0, 306, 601, 117);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i lo = luminance_pair(_mm_unpacklo_epi8(v, zero), weights);
        __m128i hi = luminance_pair(_mm_unpackhi_epi8(v, zero), weights);
        __m128i l = _mm_slli_epi32(_mm_unpacklo_epi64(lo, hi), 10);
        __m128i b = clamp_byte(_mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(46347025)), 20));
        __m128i g = clamp_byte(_mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(287585)), 20));
        __m128i r = clamp_byte(_mm_srai_epi32(_mm_add_epi32(l, _mm_set1_epi32(18748416)), 20));
        __m128i out = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                   _mm_or_si128(_mm_slli_epi32(r, 16), _mm_and_si128(v, alpha)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
    }
    sepia_scalar(dst + 4 * i, src + 4 * i, pixels - i);
}

#endif

}  // namespace

uint32_t sepia_pixel(uint32_t p) {
    int32_t b = int32_t(p & 255), g = int32_t(p >> 8 & 255), r = int32_t(p >> 16 & 255);
    int32_t l = (117 * b + 601 * g + 306 * r) * 1024;
    auto channel = [](int32_t v) { return uint32_t(std::clamp(v / (1 << 20), 0, 255)); };
    return (p & 0xFF000000u) | channel(l - 46347025) | channel(l - 287585) << 8 | channel(l + 18748416) << 16;
}

FilterSpans scalar_filter_spans() { return {brightness_scalar, negative_scalar, sepia_scalar}; }

FilterSpans best_filter_spans() {
#if defined(__SSE2__)
    return {brightness_sse2, negative_sse2, sepia_sse2};
#else
    return scalar_filter_spans();
#endif
}

}  // namespace vantox
