// The AVX2 form of the ink blended over the layer (this unit alone is built with -mavx2):
// sixteen pixels a step, the arithmetic of glyph_rows_simd.h.
#include "text/glyph_rows.h"

#if defined(__AVX2__)
#include "text/glyph_rows_simd.h"

namespace vantox {

bool glyph_rows_avx2_built() { return true; }

int64_t glyph_ink_row_over_avx2(const uint8_t* alpha, int64_t n, uint32_t colour, uint32_t* dst) {
    using namespace glyph_simd;
    Ops<Avx2>::V colour16, colour32;
    colour_vectors<Avx2>(colour, colour16, colour32);
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) ink_over<Avx2>(dst + i, Ops<Avx2>::alphas(alpha + i), colour16, colour32);
    return i;
}

}  // namespace vantox

#else

namespace vantox {
bool glyph_rows_avx2_built() { return false; }
int64_t glyph_ink_row_over_avx2(const uint8_t*, int64_t, uint32_t, uint32_t*) { return 0; }
}  // namespace vantox

#endif
