/*
 * Turns four one-bit canvas rows into one row of per-pixel alphas, then writes a row of ink either
 * as opaque pixels or blended over the layer. SSE2 paths are used where the compiler targets SSE2,
 * and the AVX2 blend is picked at run time. Plain loops handle the pixels left after the vector
 * steps and serve targets without SSE2, so both give the per-pixel formulas of glyph.h.
 */
#include "text/glyph_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "text/glyph_rows_simd.h"
#endif

#include "graphics/pixel_kernels.h"
#include "text/glyph.h"

namespace vantox {

#if defined(__SSE2__)
namespace {
bool avx2_rows() {
    // Worked out once on the first call; the processor must have AVX2 and the AVX2 unit must have
    // been built with it, or its stubs do nothing.
    static const bool avx2 = detect_cpu_features().avx2 && glyph_rows_avx2_built();
    return avx2;
}
}  // namespace
#endif

void glyph_alpha_row(const uint8_t* src, int64_t rb, int64_t pairs, uint8_t* alpha) {
    int64_t k = 0;
#if defined(__SSE2__)
    // Eight pairs a step while the eight bytes lie in the canvas row; 0 bits are ink.
    const __m128i nibble = _mm_set1_epi8(0x0F), ones = _mm_set1_epi8(0x55), twos = _mm_set1_epi8(0x33);
    const __m128i sixteen = _mm_set1_epi8(16), zero = _mm_setzero_si128(), high = _mm_set1_epi8(char(0xF0));
    // The eight-byte load of each canvas row must stay inside that row; pairs beyond it go to the
    // plain loop below.
    for (; k < pairs && k + 8 <= rb; k += 8) {
        __m128i lo = zero, hi = zero;
        for (int r = 0; r < 4; ++r) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k + r * rb));
            // Counts set bits per nibble: lo collects the right four pixels, hi the left four, up
            // to 16 over four rows, so no byte overflows.
            v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), ones));
            v = _mm_add_epi8(_mm_and_si128(v, twos), _mm_and_si128(_mm_srli_epi16(v, 2), twos));
            lo = _mm_add_epi8(lo, _mm_and_si128(v, nibble));
            hi = _mm_add_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
        }
        // Set bits are background: ink is 16 minus them; 16 ink is full alpha, else 16 per pixel.
        __m128i ink = _mm_sub_epi8(sixteen, _mm_unpacklo_epi8(hi, lo));
        __m128i full = _mm_cmpeq_epi8(ink, sixteen);
        // Example: ink 5 gives 80; ink 16 shifts to 0x100, which the 0xF0 mask clears and full
        // turns into 255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + 2 * k),
                         _mm_or_si128(_mm_and_si128(_mm_slli_epi16(ink, 4), high), full));
    }
#endif
    for (; k < pairs; ++k) {
        // Each byte of the sum stays at most 16, so the left and right counts never carry into
        // each other.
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
        // Putting the alpha under three zero bytes places it in each pixel's top byte; the
        // colour's top byte must be 0.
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
    // A return of 0 means the AVX2 unit did nothing, so SSE2 then does the whole row once.
    if (avx2_rows() && glyph_ink_row_over_avx2(alpha, n, colour, dst) == n) return;
    glyph_simd::ink_row_over<glyph_simd::Sse2>(alpha, n, colour, dst);
#else
    for (int64_t i = 0; i < n; ++i) dst[i] = composite_ink(dst[i], alpha[i], colour);
#endif
}

void glyph_ink_copies_over(const GlyphInkCell& cell, const GlyphInkCopy* copies, int count, uint32_t* dst,
                           int64_t pitch) {
#if defined(__SSE2__)
    if (avx2_rows()) return glyph_ink_copies_over_avx2(cell, copies, count, dst, pitch);
    glyph_simd::ink_copies_over<glyph_simd::Sse2>(cell, copies, count, dst, pitch);
#else
    for (int k = 0; k < count; ++k)
        for (int64_t r = 0; r < cell.rows; ++r)
            glyph_ink_row_over(cell.alpha + r * cell.stride, copies[k].n, cell.colours[r],
                               dst + (copies[k].y + r) * pitch + copies[k].x);
#endif
}

}  // namespace vantox
