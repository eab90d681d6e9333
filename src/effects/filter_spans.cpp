#include "effects/filter_spans.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantox {

namespace {

// The sepia offsets of the green channel, and of blue and red: L / 2^20 shifted to the tone.
// (Green's is written in hex: it is no report code.)
constexpr int32_t kSepiaGreenOffset = 0x46361;  // 287585
constexpr int32_t kSepiaBlueOffset = 46347025, kSepiaRedOffset = 18748416;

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

void balance_scalar(uint8_t* dst, const uint8_t* src, int64_t pixels, const int32_t up[3], const int32_t down[3]) {
    uint8_t table[3][256];
    for (int ch = 0; ch < 3; ++ch)
        for (int32_t c = 0; c < 256; ++c)
            table[ch][c] = uint8_t(std::clamp(c + (((255 - c) * up[ch]) >> 7) - ((c * down[ch]) >> 7), 0, 255));
    for (int64_t i = 0; i < pixels * 4; i += 4) {
        dst[i] = table[0][src[i]];
        dst[i + 1] = table[1][src[i + 1]];
        dst[i + 2] = table[2][src[i + 2]];
        dst[i + 3] = src[i + 3];
    }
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

// Pulls of 0..128 keep every product within 16 bits: (255 - c) x 127 and c x 128.
void balance_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels, const int32_t up[3], const int32_t down[3]) {
    bool in_range = true;
    for (int c = 0; c < 3; ++c) in_range &= up[c] >= 0 && up[c] <= 128 && down[c] >= 0 && down[c] <= 128;
    if (!in_range) return balance_scalar(dst, src, pixels, up, down);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ups = _mm_set_epi16(0, int16_t(up[2]), int16_t(up[1]), int16_t(up[0]), 0, int16_t(up[2]),
                                      int16_t(up[1]), int16_t(up[0]));
    const __m128i downs = _mm_set_epi16(0, int16_t(down[2]), int16_t(down[1]), int16_t(down[0]), 0,
                                        int16_t(down[2]), int16_t(down[1]), int16_t(down[0]));
    const __m128i full = _mm_set1_epi16(255);
    auto half = [&](__m128i c) {
        __m128i raise = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, c), ups), 7);
        __m128i lower = _mm_srli_epi16(_mm_mullo_epi16(c, downs), 7);
        return _mm_sub_epi16(_mm_add_epi16(c, raise), lower);
    };
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
    }
    balance_scalar(dst + 4 * i, src + 4 * i, pixels - i, up, down);
}

// The luminance sums of two pixels unpacked to 16 bits, in lanes 0 and 1.
__m128i luminance_pair(__m128i words, __m128i weights) {
    __m128i m = _mm_madd_epi16(words, weights);  // 117B + 601G, 306R per pixel
    m = _mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_shuffle_epi32(m, _MM_SHUFFLE(3, 1, 2, 0));
}

// Shifting instead of dividing: the two differ only below zero, where both end at 0. The
// saturating packs do the limiting to 0..255; the byte planes are then interleaved to pixels.
void sepia_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set_epi16(0, 306, 601, 117, 0, 306, 601, 117);
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i lo = luminance_pair(_mm_unpacklo_epi8(v, zero), weights);
        __m128i hi = luminance_pair(_mm_unpackhi_epi8(v, zero), weights);
        __m128i l = _mm_slli_epi32(_mm_unpacklo_epi64(lo, hi), 10);
        __m128i b = _mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(kSepiaBlueOffset)), 20);
        __m128i g = _mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(kSepiaGreenOffset)), 20);
        __m128i r = _mm_srai_epi32(_mm_add_epi32(l, _mm_set1_epi32(kSepiaRedOffset)), 20);
        __m128i a = _mm_srli_epi32(v, 24);
        __m128i planes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));  // b0-3 g0-3 r0-3 a0-3
        __m128i bg = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 4));
        __m128i ra = _mm_unpacklo_epi8(_mm_srli_si128(planes, 8), _mm_srli_si128(planes, 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_unpacklo_epi16(bg, ra));
    }
    sepia_scalar(dst + 4 * i, src + 4 * i, pixels - i);
}

#endif

}  // namespace

uint32_t sepia_pixel(uint32_t p) {
    int32_t b = int32_t(p & 255), g = int32_t(p >> 8 & 255), r = int32_t(p >> 16 & 255);
    int32_t l = (117 * b + 601 * g + 306 * r) * 1024;
    auto channel = [](int32_t v) { return uint32_t(std::clamp(v / (1 << 20), 0, 255)); };
    return (p & 0xFF000000u) | channel(l - kSepiaBlueOffset) | channel(l - kSepiaGreenOffset) << 8 |
           channel(l + kSepiaRedOffset) << 16;
}

FilterSpans scalar_filter_spans() { return {brightness_scalar, negative_scalar, sepia_scalar, balance_scalar}; }

FilterSpans best_filter_spans() {
#if defined(__SSE2__)
    return {brightness_sse2, negative_sse2, sepia_sse2, balance_sse2};
#else
    return scalar_filter_spans();
#endif
}

}  // namespace vantox
