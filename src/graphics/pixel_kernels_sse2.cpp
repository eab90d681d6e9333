// SSE2 forms of the span kernels.
#include "graphics/pixel_kernels_vector.h"

#if defined(__SSE2__)
#include "graphics/blend_kernels_simd.h"
#include "graphics/pixel_kernels_simd.h"

namespace vantox {
// Fills the table's vectorisable slots with the shared vector kernels built for SSE2.
void install_sse2_kernels(PixelKernelTable& table) { simd::install_vector_kernels<simd::Sse2>(table); }
void install_sse2_blend_kernels(BlendKernelTable& table) { simd::install_blend_vector_kernels<simd::Sse2>(table); }
}  // namespace vantox
#else
namespace vantox {
// When SSE2 is absent at compile time, both installers leave the tables as they were.
void install_sse2_kernels(PixelKernelTable&) {}
void install_sse2_blend_kernels(BlendKernelTable&) {}
}  // namespace vantox
#endif
