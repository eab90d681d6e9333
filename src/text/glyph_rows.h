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

// A cell's rows 0 .. rows - 1: row r's alphas at alpha + r * stride, its colour colours[r].
struct GlyphInkCell {
    const uint8_t* alpha;
    int64_t stride;
    const uint32_t* colours;
    int64_t rows;
};
// Where one copy of the cell lies, and how many pixels of each row it writes.
struct GlyphInkCopy {
    int64_t x, y, n;
};

// The copies in turn, each row of each in turn, over the pixels at dst (rows pitch pixels
// apart): copy k's row r, pixel j becomes composite_ink(pixel, alpha of r at j, colours[r]) at
// (x + j, y + r), exactly as glyph_ink_row_over a row at a time, without a call a row.
void glyph_ink_copies_over(const GlyphInkCell& cell, const GlyphInkCopy* copies, int count, uint32_t* dst,
                           int64_t pitch);

// The AVX2 forms of glyph_ink_row_over and glyph_ink_copies_over, for processors that have it:
// the first returns how many pixels it did, the whole row, or 0 (as the second does nothing)
// where the compiler could not build them.
bool glyph_rows_avx2_built();
int64_t glyph_ink_row_over_avx2(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst);
void glyph_ink_copies_over_avx2(const GlyphInkCell& cell, const GlyphInkCopy* copies, int count, uint32_t* dst,
                                int64_t pitch);

}  // namespace vantox
