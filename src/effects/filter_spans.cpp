#include "effects/filter_spans.h"

#include <algorithm>
#include <cstring>

#include "effects/pixel_filters.h"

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

void saturation_scalar(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value) {
    for (int64_t i = 0; i < pixels; ++i) store_pixel(dst + 4 * i, saturate_pixel(load_pixel(src + 4 * i), value));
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

// Each channel has one pull, up or down (the other is 0): c + ((255 - c) x up) >> 7 or
// c - (c x down) >> 7. The pulled value, 255 - c or c, is the byte or its complement, and with
// it in the high byte of a 16-bit lane a high multiply by twice the pull gives (x * pull) >> 7.
// The result lies in 0..255, so the last add or subtract is exact on bytes.
void balance_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels, const int32_t up[3], const int32_t down[3]) {
    bool in_range = true;
    for (int c = 0; c < 3; ++c)
        in_range &= up[c] >= 0 && up[c] <= 128 && down[c] >= 0 && down[c] <= 128 && (up[c] == 0 || down[c] == 0);
    if (!in_range) return balance_scalar(dst, src, pixels, up, down);
    uint32_t raise_bytes = 0, lower_bytes = 0;
    int16_t pull[4] = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        if (up[c] > 0) raise_bytes |= 0xFFu << (8 * c);
        else if (down[c] > 0) lower_bytes |= 0xFFu << (8 * c);
        pull[c] = int16_t(2 * (up[c] > 0 ? up[c] : down[c]));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i complement = _mm_set1_epi32(int32_t(raise_bytes));
    const __m128i negate = _mm_set1_epi32(int32_t(lower_bytes));
    const __m128i pulls = _mm_set_epi16(pull[3], pull[2], pull[1], pull[0], pull[3], pull[2], pull[1], pull[0]);
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i x = _mm_xor_si128(v, complement);
        __m128i q = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, x), pulls),
                                     _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, x), pulls));
        // -q where the channel is lowered: (q ^ 0xFF) - 0xFF is 256 - q on bytes.
        q = _mm_sub_epi8(_mm_xor_si128(q, negate), negate);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_add_epi8(v, q));
    }
    balance_scalar(dst + 4 * i, src + 4 * i, pixels - i, up, down);
}

// Two pixels per register, a channel per 16-bit lane. Every product (a difference of at most
// 255 times a factor of at most 128) fits a signed 16-bit lane, and >> is the arithmetic shift.
// The grey (B + G + R) / 3 is (s x 43691) >> 17, exact for every s up to 765. Where a channel
// would leave 0..255, the common factor's candidates (255 - c) x 128 / d and c x 128 / -d are
// quotients of integers below 2^15 by divisors up to 255: single precision divides them and
// truncates to the integer quotient, since a quotient that is not whole lies at least 1 / 255
// from the next whole number.
void saturation_sse2(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value) {
    if (value < 0 || value > 256) return saturation_scalar(dst, src, pixels, value);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i ones = _mm_set_epi16(0, 1, 1, 1, 0, 1, 1, 1);
    const __m128i third = _mm_set1_epi16(int16_t(43691));
    const bool lessen = value < 128;
    const __m128i k_all = _mm_set1_epi16(int16_t(lessen ? 128 - value : value - 128));
    const __m128i k = _mm_and_si128(k_all, colour);
    const __m128i full = _mm_set1_epi16(255);
    // The grey of each pixel in its four lanes.
    auto grey_of = [&](__m128i c) {
        __m128i sums = _mm_madd_epi16(c, ones);  // B + G and R per pixel
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        __m128i g = _mm_srli_epi16(_mm_mulhi_epu16(sums, third), 1);
        g = _mm_shufflelo_epi16(g, _MM_SHUFFLE(2, 2, 0, 0));
        return _mm_shufflehi_epi16(g, _MM_SHUFFLE(2, 2, 0, 0));
    };
    // (num / den) truncated, lane by lane, for numerators and divisors 0..32767 (divisors not 0).
    auto quotient = [&](__m128i num, __m128i den) {
        __m128 lo = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(num, zero)),
                               _mm_cvtepi32_ps(_mm_unpacklo_epi16(den, zero)));
        __m128 hi = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(num, zero)),
                               _mm_cvtepi32_ps(_mm_unpackhi_epi16(den, zero)));
        return _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
    };
    auto half = [&](__m128i c) {
        __m128i grey = grey_of(c);
        if (lessen) return _mm_add_epi16(c, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(grey, c), k), 7));
        __m128i d = _mm_and_si128(_mm_sub_epi16(c, grey), colour);
        __m128i n = _mm_add_epi16(c, _mm_srai_epi16(_mm_mullo_epi16(d, k), 7));
        __m128i over = _mm_cmpgt_epi16(n, full), under = _mm_cmplt_epi16(n, zero);
        __m128i leaving = _mm_or_si128(over, under);
        if (_mm_movemask_epi8(leaving) == 0) return n;
        // Over: (255 - c) x 128 / d with d > 0; under: c x 128 / -d with d < 0.
        __m128i num = _mm_slli_epi16(_mm_or_si128(_mm_and_si128(over, _mm_sub_epi16(full, c)),
                                                  _mm_andnot_si128(over, c)), 7);
        __m128i den = _mm_or_si128(_mm_and_si128(over, d), _mm_and_si128(under, _mm_sub_epi16(zero, d)));
        den = _mm_or_si128(den, _mm_andnot_si128(leaving, _mm_set1_epi16(1)));
        __m128i limit = _mm_or_si128(_mm_and_si128(leaving, quotient(num, den)), _mm_andnot_si128(leaving, k_all));
        // The smallest of each pixel's four lanes (the alpha lane holds k, the start).
        limit = _mm_min_epi16(limit, _mm_shufflehi_epi16(_mm_shufflelo_epi16(limit, _MM_SHUFFLE(2, 3, 0, 1)),
                                                          _MM_SHUFFLE(2, 3, 0, 1)));
        limit = _mm_min_epi16(limit, _mm_shufflehi_epi16(_mm_shufflelo_epi16(limit, _MM_SHUFFLE(1, 0, 3, 2)),
                                                          _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_add_epi16(c, _mm_srai_epi16(_mm_mullo_epi16(d, limit), 7));
    };
    int64_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
    }
    saturation_scalar(dst + 4 * i, src + 4 * i, pixels - i, value);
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

FilterSpans scalar_filter_spans() {
    return {brightness_scalar, negative_scalar, sepia_scalar, balance_scalar, saturation_scalar};
}

FilterSpans best_filter_spans() {
#if defined(__SSE2__)
    return {brightness_sse2, negative_sse2, sepia_sse2, balance_sse2, saturation_sse2};
#else
    return scalar_filter_spans();
#endif
}

}  // namespace vantox
