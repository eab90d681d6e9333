// The AVX2 form of the ink blended over the layer (this unit alone is built with -mavx2):
// sixteen pixels a step, then eight, the arithmetic of glyph_rows_simd.h, and the copies of a
// cell row by row in one call.
#include "text/glyph_rows.h"

#if defined(__AVX2__)
#include "text/glyph_rows_simd.h"

namespace vantox {

bool glyph_rows_avx2_built() { return true; }

int64_t glyph_ink_row_over_avx2(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst) {
    glyph_simd::ink_row_over<glyph_simd::Avx2>(alpha, n, colour, dst);
    return n;
}

void glyph_ink_copies_over_avx2(const GlyphInkCell& cell, const GlyphInkCopy* copies, int count, uint32_t* dst,
                                int64_t pitch) {
    glyph_simd::ink_copies_over<glyph_simd::Avx2>(cell, copies, count, dst, pitch);
}

}  // namespace vantox

#else

namespace vantox {
bool glyph_rows_avx2_built() { return false; }
int64_t glyph_ink_row_over_avx2(const uint8_t*, int64_t, uint32_t, uint32_t*) { return 0; }
void glyph_ink_copies_over_avx2(const GlyphInkCell&, const GlyphInkCopy*, int, uint32_t*, int64_t) {}
}  // namespace vantox

#endif
