// blend_over and the normal-mode row kernels at each level on a 1280x720 frame with random
// alpha, beside pixman's OVER on the same pixels and memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blend_modes.h"
#include "graphics/pixel_kernels.h"

namespace vantox {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

struct Frame {
    uint8_t* src = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
    uint8_t* dst = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
    Frame() {
        std::mt19937 rng(5);
        for (size_t i = 0; i < kBytes; ++i) src[i] = uint8_t(rng()), dst[i] = uint8_t(rng());
    }
    ~Frame() {
        std::free(src);
        std::free(dst);
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void set_bytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes)); }

PixelKernelTable table_for(int64_t form) {
    // 0: level 1 portable, 1: level 1 vector (AVX2 or SSE2), 2: level 3 portable, 3: level 3 vector.
    KernelLevel level = form < 2 ? KernelLevel::level1 : KernelLevel::level3;
    return form % 2 ? best_pixel_kernels(level, detect_cpu_features()) : scalar_pixel_kernels(level);
}

const char* form_name(int64_t form) {
    static const char* names[] = {"L1_scalar", "L1_vector", "L3_scalar", "L3_vector"};
    return names[form];
}

// Runs f(kernels, dst_row, src_row) over every row of the frame for the form in range(0).
template <class F>
void over_rows(benchmark::State& state, F f) {
    PixelKernelTable k = table_for(state.range(0));
    Frame& fr = frame();
    for (auto _ : state) {
        for (size_t y = 0; y < kHeight; ++y) f(k, fr.dst + y * kWidth * 4, fr.src + y * kWidth * 4);
        benchmark::ClobberMemory();
    }
    state.SetLabel(form_name(state.range(0)));
    set_bytes(state);
}

void BM_blend_over(benchmark::State& state) {
    over_rows(state, [](const PixelKernelTable& k, uint8_t* d, const uint8_t* s) { k.blend_over(d, s, kWidth * 4); });
}
BENCHMARK(BM_blend_over)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The row kernels the compositor calls for a mode-0 layer: opaque (a copy), with alpha, and
// with alpha at half opacity.
void BM_normal_row_opaque(benchmark::State& state) {
    BlendRowFn row = blend_kernel_table().opaque[1];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s) { row(k, d, s, 256, kWidth * 4); });
}
BENCHMARK(BM_normal_row_opaque)->DenseRange(1, 3, 2)->Unit(benchmark::kMicrosecond);

void BM_normal_row_alpha(benchmark::State& state) {
    BlendRowFn row = blend_kernel_table().alpha[1];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s) { row(k, d, s, 256, kWidth * 4); });
}
BENCHMARK(BM_normal_row_alpha)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_normal_row_alpha_half_opacity(benchmark::State& state) {
    BlendRowFn row = blend_kernel_table().alpha[0];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s) { row(k, d, s, 128, kWidth * 4); });
}
BENCHMARK(BM_normal_row_alpha_half_opacity)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_pixman_over(benchmark::State& state) {
    Frame& f = frame();
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(f.src), kWidth * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(f.dst), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    set_bytes(state);
}
BENCHMARK(BM_pixman_over)->Unit(benchmark::kMicrosecond);

void BM_memcpy(benchmark::State& state) {
    Frame& f = frame();
    for (auto _ : state) {
        std::memcpy(f.dst, f.src, kBytes);
        benchmark::ClobberMemory();
    }
    set_bytes(state);
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantox
