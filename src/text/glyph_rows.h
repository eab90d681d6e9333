#pragma once
// The row work of the smooth glyph blit, in vector form where the processor has it: the alpha
// of a cell row from its four canvas rows, and the ink of a row of alphas written over or
// blended into the layer. Each gives exactly the bytes of the per-pixel formulas in glyph.h.

#include <cstdint>

namespace vantox {

// Extra bytes past 2 x pairs that glyph_alpha_row may write: its vector steps are whole.
inline constexpr int64_t kGlyphAlphaRowSlack = 16;

// The alphas of 2 x pairs pixels from the canvas rows src, src + rb, src + 2 rb, src + 3 rb
// (rb >= pairs), four canvas pixels across per layer pixel. alpha holds 2 x pairs +
// kGlyphAlphaRowSlack bytes.
void glyph_alpha_row(const uint8_t* src, int64_t rb, int64_t pairs, uint8_t* alpha);
// n pixels (a << 24) | colour.
void glyph_ink_row_opaque(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst);
// n pixels composite_ink(dst[i], alpha[i], colour).
void glyph_ink_row_over(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst);

// The AVX2 form of glyph_ink_row_over, for processors that have it: returns how many pixels it
// did, the whole row, or 0 where the compiler could not build it.
bool glyph_rows_avx2_built();
int64_t glyph_ink_row_over_avx2(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst);

}  // namespace vantox
