#include "text/glyph_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/glyph.h"

namespace vantox {

namespace {

#if defined(__SSE2__)

// Eight composite_ink pixels. na as in the formula; each channel moves toward v by
// q = |v - ch| (a + 1) / (na + 1), taken as the high half of |v - ch| F with
// F = floor(65536 (a + 1) / (na + 1)) + 1. F is over the exact ratio by at most 1, which adds less
// than 255 / 65536 to a quotient whose fraction, when it has one, is at least 1 / 256 from the
// next integer: the truncation is the formula's. The float division is exact enough for F, as
// the quotient is below 2^16 and its fraction, when it has one, is at least 1 / 256 from an
// integer. Where a = na (alpha 255, or nothing under) F would not fit and q is |v - ch| itself:
// those pixels are the colour at alpha na.
inline void ink_over_8(uint32_t* dst, __m128i alpha8, __m128i colour16, __m128i colour32) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4));
    __m128i A = _mm_packs_epi32(_mm_srli_epi32(p0, 24), _mm_srli_epi32(p1, 24));
    __m128i a = _mm_unpacklo_epi8(alpha8, zero);
    __m128i m = _mm_add_epi16(a, one);
    __m128i na = _mm_sub_epi16(_mm_add_epi16(A, a), _mm_srli_epi16(_mm_mullo_epi16(A, m), 8));
    __m128i d = _mm_add_epi16(na, one);
    __m128i na_lo = _mm_slli_epi32(_mm_unpacklo_epi16(na, zero), 24);
    __m128i na_hi = _mm_slli_epi32(_mm_unpackhi_epi16(na, zero), 24);
    __m128i plain_lo = _mm_or_si128(na_lo, colour32), plain_hi = _mm_or_si128(na_hi, colour32);
    __m128i whole = _mm_cmpeq_epi16(m, d);
    auto* out = reinterpret_cast<__m128i*>(dst);
    if (_mm_movemask_epi8(whole) == 0xFFFF) {
        _mm_storeu_si128(out, plain_lo);
        _mm_storeu_si128(out + 1, plain_hi);
        return;
    }
    auto ratio = [&](__m128i m32, __m128i d32) {
        __m128 x = _mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(m32, 16)), _mm_cvtepi32_ps(d32));
        return _mm_sub_epi32(_mm_cvttps_epi32(x), _mm_set1_epi32(32767));  // F - 32768, for the signed pack
    };
    __m128i f = _mm_xor_si128(_mm_packs_epi32(ratio(_mm_unpacklo_epi16(m, zero), _mm_unpacklo_epi16(d, zero)),
                                              ratio(_mm_unpackhi_epi16(m, zero), _mm_unpackhi_epi16(d, zero))),
                              _mm_set1_epi16(short(0x8000)));
    // Two pixels of four 16-bit channels; the alpha lane is replaced below.
    auto move = [&](__m128i ch, __m128i f2) {
        __m128i diff = _mm_sub_epi16(colour16, ch);
        __m128i s = _mm_srai_epi16(diff, 15);
        __m128i q = _mm_mulhi_epu16(_mm_sub_epi16(_mm_xor_si128(diff, s), s), f2);
        return _mm_add_epi16(ch, _mm_sub_epi16(_mm_xor_si128(q, s), s));
    };
    __m128i f_lo = _mm_unpacklo_epi16(f, f), f_hi = _mm_unpackhi_epi16(f, f);
    __m128i r0 = _mm_packus_epi16(move(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi32(f_lo, f_lo)),
                                  move(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi32(f_lo, f_lo)));
    __m128i r1 = _mm_packus_epi16(move(_mm_unpacklo_epi8(p1, zero), _mm_unpacklo_epi32(f_hi, f_hi)),
                                  move(_mm_unpackhi_epi8(p1, zero), _mm_unpackhi_epi32(f_hi, f_hi)));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    r0 = _mm_or_si128(_mm_and_si128(r0, rgb), na_lo);
    r1 = _mm_or_si128(_mm_and_si128(r1, rgb), na_hi);
    __m128i w_lo = _mm_unpacklo_epi16(whole, whole), w_hi = _mm_unpackhi_epi16(whole, whole);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(w_lo, plain_lo), _mm_andnot_si128(w_lo, r0)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(w_hi, plain_hi), _mm_andnot_si128(w_hi, r1)));
}

#endif

}  // namespace

void glyph_alpha_row(const uint8_t* src, int64_t rb, int64_t pairs, uint8_t* alpha) {
    int64_t k = 0;
#if defined(__SSE2__)
    // Eight pairs a step while the eight bytes lie in the canvas row; 0 bits are ink.
    const __m128i nibble = _mm_set1_epi8(0x0F), ones = _mm_set1_epi8(0x55), twos = _mm_set1_epi8(0x33);
    const __m128i sixteen = _mm_set1_epi8(16), zero = _mm_setzero_si128(), high = _mm_set1_epi8(char(0xF0));
    for (; k < pairs && k + 8 <= rb; k += 8) {
        __m128i lo = zero, hi = zero;
        for (int r = 0; r < 4; ++r) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k + r * rb));
            v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), ones));
            v = _mm_add_epi8(_mm_and_si128(v, twos), _mm_and_si128(_mm_srli_epi16(v, 2), twos));
            lo = _mm_add_epi8(lo, _mm_and_si128(v, nibble));
            hi = _mm_add_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
        }
        // Set bits are background: ink is 16 minus them; 16 ink is full alpha, else 16 per pixel.
        __m128i ink = _mm_sub_epi8(sixteen, _mm_unpacklo_epi8(hi, lo));
        __m128i full = _mm_cmpeq_epi8(ink, sixteen);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + 2 * k),
                         _mm_or_si128(_mm_and_si128(_mm_slli_epi16(ink, 4), high), full));
    }
#endif
    for (; k < pairs; ++k) {
        uint32_t sum = glyph_coverage(src[k]) + glyph_coverage(src[k + rb]) + glyph_coverage(src[k + 2 * rb]) +
                       glyph_coverage(src[k + 3 * rb]);
        alpha[2 * k] = glyph_alpha(sum >> 8);
        alpha[2 * k + 1] = glyph_alpha(sum & 255);
    }
}

void glyph_ink_row_opaque(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), rgb = _mm_set1_epi32(int(colour));
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        __m128i a16lo = _mm_unpacklo_epi8(zero, a), a16hi = _mm_unpackhi_epi8(zero, a);
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out + 0, _mm_or_si128(_mm_unpacklo_epi16(zero, a16lo), rgb));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_unpackhi_epi16(zero, a16lo), rgb));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_unpacklo_epi16(zero, a16hi), rgb));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_unpackhi_epi16(zero, a16hi), rgb));
    }
#endif
    for (; i < n; ++i) dst[i] = uint32_t(alpha[i]) << 24 | colour;
}

void glyph_ink_row_over(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst) {
#if defined(__SSE2__)
    const __m128i colour32 = _mm_set1_epi32(int(colour));
    const __m128i colour16 = _mm_unpacklo_epi8(colour32, _mm_setzero_si128());
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        ink_over_8(dst + i, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i)), colour16, colour32);
    if (i < n) {
        // The last pixels through a copy, so nothing past the row is read or written.
        uint32_t px[8] = {};
        uint8_t a[8] = {};
        size_t rest = size_t(n - i);
        std::memcpy(px, dst + i, rest * 4);
        std::memcpy(a, alpha + i, rest);
        ink_over_8(px, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), colour16, colour32);
        std::memcpy(dst + i, px, rest * 4);
    }
#else
    for (int64_t i = 0; i < n; ++i) dst[i] = composite_ink(dst[i], alpha[i], colour);
#endif
}

}  // namespace vantox
