// AVX-512 forms of the span kernels (this unit alone is built with -mavx512f -mavx512bw).
#include "graphics/pixel_kernels_vector.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include "graphics/blend_kernels_simd.h"
#include "graphics/pixel_kernels_simd.h"

namespace vantox {
void install_avx512_kernels(PixelKernelTable& table) { simd::install_vector_kernels<simd::Avx512>(table); }
void install_avx512_blend_kernels(BlendKernelTable& table) {
    simd::install_blend_vector_kernels<simd::Avx512>(table);
}
}  // namespace vantox
#else
namespace vantox {
void install_avx512_kernels(PixelKernelTable&) {}
void install_avx512_blend_kernels(BlendKernelTable&) {}
}  // namespace vantox
#endif
