// AVX2 forms of the span kernels (this unit alone is built with -mavx2).
#include "graphics/pixel_kernels_vector.h"

#if defined(__AVX2__)
#include "graphics/blend_kernels_simd.h"
#include "graphics/pixel_kernels_simd.h"

namespace vantox {
void install_avx2_kernels(PixelKernelTable& table) { simd::install_vector_kernels<simd::Avx2>(table); }
void install_avx2_blend_kernels(BlendKernelTable& table) { simd::install_blend_vector_kernels<simd::Avx2>(table); }
}  // namespace vantox
#else
namespace vantox {
void install_avx2_kernels(PixelKernelTable&) {}
void install_avx2_blend_kernels(BlendKernelTable&) {}
}  // namespace vantox
#endif
