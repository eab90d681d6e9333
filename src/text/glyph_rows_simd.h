#pragma once
// The ink blended over the layer, written once over the register type of the graphics kernels:
// glyph_rows.cpp instantiates it for SSE2 (8 pixels a step), glyph_rows_avx2.cpp for AVX2 (16).
// Internal to src/text; unnamed namespace, as each unit builds it for its own instruction set.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "graphics/pixel_kernels_simd.h"
#include "text/glyph_rows.h"

namespace vantox::glyph_simd {
namespace {

using simd::Avx2;
using simd::Sse2;

// The graphics kernels' register operations, and the few more the ink blend needs.
template <class Isa>
struct Ops;

template <>
struct Ops<Sse2> : simd::Ops<Sse2> {
    using F = __m128;
    static constexpr int kPixels = 8;
    // kPixels alphas widened to 16 bits in the order the pixels' 32-to-16-bit pack gives.
    static V alphas(const uint8_t* p) { return lo8(load8(p), zero()); }
    static V lo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V hi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V lo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V hi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static V packs32(V a, V b) { return _mm_packs_epi32(a, b); }
    static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    static F to_float(V a) { return _mm_cvtepi32_ps(a); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static V truncate(F a) { return _mm_cvttps_epi32(a); }
    // |d| per 16-bit lane, and q with the sign of d.
    static V abs16(V d) {
        V s = _mm_srai_epi16(d, 15);
        return _mm_sub_epi16(_mm_xor_si128(d, s), s);
    }
    static V sign16(V q, V d) {
        V s = _mm_srai_epi16(d, 15);
        return _mm_sub_epi16(_mm_xor_si128(q, s), s);
    }
};

#if defined(__AVX2__)
template <>
struct Ops<Avx2> : simd::Ops<Avx2> {
    using F = __m256;
    static constexpr int kPixels = 16;
    // Packs work within 128-bit halves: the 16-bit values of pixels 0-3 and 8-11 land in the low
    // half, 4-7 and 12-15 in the high one, so the alphas are put in that order.
    static V alphas(const uint8_t* p) { return widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // Eight alphas for each register's pixels.
    static V alphas_halves(const uint8_t* p0, const uint8_t* p1) {
        return widen(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1))));
    }
    static V widen(__m128i a) { return _mm256_permute4x64_epi64(_mm256_cvtepu8_epi16(a), 0xD8); }
    static V lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V lo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V hi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static F to_float(V a) { return _mm256_cvtepi32_ps(a); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static V truncate(F a) { return _mm256_cvttps_epi32(a); }
    static V abs16(V d) { return _mm256_abs_epi16(d); }
    // q is 0 where d is.
    static V sign16(V q, V d) { return _mm256_sign_epi16(q, d); }
};
#endif

// kPixels composite_ink pixels with the alphas a (Ops::alphas). na as in the formula;
// each channel moves toward v by q = |v - ch| (a + 1) / (na + 1), taken as the high half of
// |v - ch| F with F = floor(65536 (a + 1) / (na + 1)) + 1. F is over the exact ratio by at most
// 1, which adds less than 255 / 65536 to a quotient whose fraction, when it has one, is at least
// 1 / 256 from the next integer: the truncation is the formula's. The float division is exact
// enough for F, as the quotient is below 2^16 and its fraction, when it has one, is at least
// 1 / 256 from an integer. Where a = na (alpha 255, or nothing under) F would not fit and q is
// |v - ch| itself: those pixels are the colour at alpha na. So are the pixels whose colour is
// already the ink's (every distance 0): after the first copy of an outline on a cleared layer,
// most of them, and a step made only of such pixels needs only the new alphas.
// The two registers' pixels are at out0 and out1, each with its colour (0 and 1), so the halves
// of a step may be parts of two rows.
template <class Isa>
inline void ink_over_halves(uint8_t* out0, uint8_t* out1, typename Ops<Isa>::V a, typename Ops<Isa>::V colour16_0,
                            typename Ops<Isa>::V colour32_0, typename Ops<Isa>::V colour16_1,
                            typename Ops<Isa>::V colour32_1) {
    using O = Ops<Isa>;
    using V = typename O::V;
    const V zero = O::zero(), one = O::set16(1);
    V p0 = O::load(out0), p1 = O::load(out1);
    V A = O::packs32(O::template srli32<24>(p0), O::template srli32<24>(p1));
    V m = O::add16(a, one);
    V na = O::sub16(O::add16(A, a), O::template srli<8>(O::mullo(A, m)));
    V d = O::add16(na, one);
    V na_lo = O::template slli32<24>(O::lo16(na, zero)), na_hi = O::template slli32<24>(O::hi16(na, zero));
    V plain_lo = O::or_(na_lo, colour32_0), plain_hi = O::or_(na_hi, colour32_1);
    const V rgb = O::set32(0x00FFFFFF);
    V whole = O::cmpeq16(m, d);
    auto same = [&] {
        return O::packs32(O::cmpeq32(O::and_(p0, rgb), colour32_0), O::cmpeq32(O::and_(p1, rgb), colour32_1));
    };
    if (O::movemask(whole) == O::kAllLanes || O::movemask(O::or_(whole, same())) == O::kAllLanes) {
        O::store(out0, plain_lo);
        O::store(out1, plain_hi);
        return;
    }
    auto ratio = [&](V m32, V d32) {
        V x = O::truncate(O::div(O::to_float(O::template slli32<16>(m32)), O::to_float(d32)));
        return O::sub32(x, O::set32(32767));  // F - 32768, for the signed pack
    };
    V f = O::xor_(O::packs32(ratio(O::lo16(m, zero), O::lo16(d, zero)), ratio(O::hi16(m, zero), O::hi16(d, zero))),
                  O::set16(0x8000));
    // Two pixels of four 16-bit channels; the alpha lane is replaced below.
    auto move = [&](V ch, V f2, V colour16) {
        V diff = O::sub16(colour16, ch);
        return O::add16(ch, O::sign16(O::mulhi_u(O::abs16(diff), f2), diff));
    };
    V f_lo = O::lo16(f, f), f_hi = O::hi16(f, f);
    V r0 = O::packus(move(O::lo8(p0, zero), O::lo32(f_lo, f_lo), colour16_0),
                     move(O::hi8(p0, zero), O::hi32(f_lo, f_lo), colour16_0));
    V r1 = O::packus(move(O::lo8(p1, zero), O::lo32(f_hi, f_hi), colour16_1),
                     move(O::hi8(p1, zero), O::hi32(f_hi, f_hi), colour16_1));
    r0 = O::or_(O::and_(r0, rgb), na_lo);
    r1 = O::or_(O::and_(r1, rgb), na_hi);
    O::store(out0, O::blend(O::lo16(whole, whole), plain_lo, r0));
    O::store(out1, O::blend(O::hi16(whole, whole), plain_hi, r1));
}

// kPixels pixels at dst, of one colour.
template <class Isa>
inline void ink_over(uint32_t* dst, typename Ops<Isa>::V a, typename Ops<Isa>::V colour16,
                     typename Ops<Isa>::V colour32) {
    auto* out = reinterpret_cast<uint8_t*>(dst);
    ink_over_halves<Isa>(out, out + Ops<Isa>::kBytes, a, colour16, colour32, colour16, colour32);
}

// The colour as the 32-bit pixels and the 16-bit channels ink_over takes.
template <class Isa>
inline void colour_vectors(uint32_t colour, typename Ops<Isa>::V& colour16, typename Ops<Isa>::V& colour32) {
    colour32 = Ops<Isa>::set32(colour);
    colour16 = Ops<Isa>::lo8(colour32, Ops<Isa>::zero());
}

// n pixels composite_ink(dst[i], alpha[i], colour): whole steps of Isa's width, then of eight
// (in the AVX2 unit these take its three-operand encoding too, with no call between), then the
// last pixels through a copy, so nothing past the row is read or written.
template <class Isa>
inline void ink_row_over(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst) {
    int64_t i = 0;
    if constexpr (Ops<Isa>::kPixels > 8) {
        typename Ops<Isa>::V colour16, colour32;
        colour_vectors<Isa>(colour, colour16, colour32);
        for (; i + Ops<Isa>::kPixels <= n; i += Ops<Isa>::kPixels)
            ink_over<Isa>(dst + i, Ops<Isa>::alphas(alpha + i), colour16, colour32);
    }
    Ops<Sse2>::V colour16, colour32;
    colour_vectors<Sse2>(colour, colour16, colour32);
    for (; i + 8 <= n; i += 8) ink_over<Sse2>(dst + i, Ops<Sse2>::alphas(alpha + i), colour16, colour32);
    if (i < n) {
        uint32_t px[8] = {};
        uint8_t a[8] = {};
        size_t rest = size_t(n - i);
        std::memcpy(px, dst + i, rest * 4);
        std::memcpy(a, alpha + i, rest);
        ink_over<Sse2>(px, Ops<Sse2>::alphas(a), colour16, colour32);
        std::memcpy(dst + i, px, rest * 4);
    }
}

// glyph_ink_copies_over: copy by copy and row by row, as one ink_row_over call a row would, with
// no call between the rows. Where a row's whole steps leave eight pixels or more, two rows go
// together, their eight pixels after the whole steps one step whose halves are the two rows
// (each with its colour), where each would take a step of eight; the pixels are the same, as
// the rows of one copy do not meet.
template <class Isa>
inline void ink_copies_over(const GlyphInkCell& cell, const GlyphInkCopy* copies, int count, uint32_t* dst,
                            int64_t pitch) {
    using O = Ops<Isa>;
    using V = typename O::V;
    for (int k = 0; k < count; ++k) {
        uint32_t* at = dst + copies[k].y * pitch + copies[k].x;
        int64_t n = copies[k].n, r = 0;
        if constexpr (O::kPixels > 8) {
            int64_t wide = n / O::kPixels * O::kPixels;
            for (; n - wide >= 8 && r + 1 < cell.rows; r += 2) {
                const uint8_t* a[2] = {cell.alpha + r * cell.stride, cell.alpha + (r + 1) * cell.stride};
                uint32_t* d[2] = {at + r * pitch, at + (r + 1) * pitch};
                V colour16[2], colour32[2];
                for (int h = 0; h < 2; ++h) {
                    colour_vectors<Isa>(cell.colours[r + h], colour16[h], colour32[h]);
                    for (int64_t i = 0; i < wide; i += O::kPixels)
                        ink_over<Isa>(d[h] + i, O::alphas(a[h] + i), colour16[h], colour32[h]);
                }
                ink_over_halves<Isa>(reinterpret_cast<uint8_t*>(d[0] + wide), reinterpret_cast<uint8_t*>(d[1] + wide),
                                     O::alphas_halves(a[0] + wide, a[1] + wide), colour16[0], colour32[0],
                                     colour16[1], colour32[1]);
                for (int h = 0; h < 2; ++h)
                    ink_row_over<Isa>(a[h] + wide + 8, n - wide - 8, cell.colours[r + h], d[h] + wide + 8);
            }
        }
        for (; r < cell.rows; ++r)
            ink_row_over<Isa>(cell.alpha + r * cell.stride, n, cell.colours[r], at + r * pitch);
    }
}

}  // namespace
}  // namespace vantox::glyph_simd
