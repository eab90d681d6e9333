// The threaded bilinear job's fused row with AVX2 (this unit alone is built with -mavx2): two
// destination pixels per register, each as its 2x2 block in 16-bit lanes. Every product stays
// below 65536 as in the two-pass form, so the results equal the scalar row bit for bit.
#include "graphics/scalers.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace vantox {

#if defined(__AVX2__)

namespace {

// The block of column c: bytes p00 p01 from the top row, p10 p11 from the bottom row.
inline __m128i block(const FusedRow& row, int32_t c) {
    __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.top_row + row.offsets[c]));
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(top), reinterpret_cast<const double*>(row.bottom_row + row.offsets[c])));
}

// Columns c and c + 1: the 16-bit results of c in lanes 0-3 and of c + 1 in lanes 8-11.
inline __m256i two_pixels(const FusedRow& row, int32_t c, __m256i wy) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i blocks = _mm256_inserti128_si256(_mm256_castsi128_si256(block(row, c)), block(row, c + 1), 1);
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.weights + size_t(c) * 8));
    __m256i top = _mm256_mullo_epi16(_mm256_unpacklo_epi8(blocks, zero), w);
    __m256i bottom = _mm256_mullo_epi16(_mm256_unpackhi_epi8(blocks, zero), w);
    // T and B of each column side by side, then each weighed by its row and the two added.
    __m256i tb = _mm256_add_epi16(_mm256_unpacklo_epi64(top, bottom), _mm256_unpackhi_epi64(top, bottom));
    tb = _mm256_mulhi_epu16(tb, wy);
    return _mm256_add_epi16(tb, _mm256_shuffle_epi32(tb, _MM_SHUFFLE(1, 0, 3, 2)));
}

}  // namespace

bool bilinear_fused_avx2_built() { return true; }

void bilinear_fused_avx2(const FusedRow& row) {
    const __m256i wy = _mm256_setr_epi16(int16_t(256 - row.wy), int16_t(256 - row.wy), int16_t(256 - row.wy),
                                         int16_t(256 - row.wy), int16_t(row.wy), int16_t(row.wy), int16_t(row.wy),
                                         int16_t(row.wy), int16_t(256 - row.wy), int16_t(256 - row.wy),
                                         int16_t(256 - row.wy), int16_t(256 - row.wy), int16_t(row.wy),
                                         int16_t(row.wy), int16_t(row.wy), int16_t(row.wy));
    // After the packs the pixels stand in the order 0 2 4 6 | 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t c = row.first;
    for (; c + 8 <= row.end; c += 8) {
        __m256i a = _mm256_unpacklo_epi64(two_pixels(row, c, wy), two_pixels(row, c + 2, wy));
        __m256i b = _mm256_unpacklo_epi64(two_pixels(row, c + 4, wy), two_pixels(row, c + 6, wy));
        __m256i out = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.dst + size_t(c) * 4), out);
    }
    if (c < row.end) bilinear_fused_scalar({row.dst, row.top_row, row.bottom_row, row.offsets, row.weights, row.wy, c, row.end});
}

#else

bool bilinear_fused_avx2_built() { return false; }
void bilinear_fused_avx2(const FusedRow& row) { bilinear_fused_scalar(row); }

#endif

}  // namespace vantox
