// blend_over and the normal-mode row kernels at each level, beside pixman's OVER on the same
// pixels and a streaming pass that moves the blend's own bytes (read 4 + 4, write 4 per pixel).
// Three kinds of data: random alpha, sprite-like alpha (runs of 0 and 255 with soft edges,
// colour 0 where alpha is 0, as pixman's premultiplied images have it) on a 1280x720 frame, and
// random alpha on an 8192x8192 image, far larger than the caches.
// Ratios to read: pixman_over / blend (higher is better) for each data kind at the same size;
// blend / stream on the large image (1.0 is the memory bound).
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <pixman.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "graphics/blend_modes.h"
#include "graphics/pixel_kernels.h"

namespace vantox {
namespace {

enum Data : int64_t { kRandom = 0, kSprite = 1, kLarge = 2 };

struct Frame {
    int width, height;
    size_t bytes;
    uint8_t* src;
    uint8_t* dst;
    Frame(int w, int h, bool sprite) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {
        src = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
        dst = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
        std::mt19937 rng(5);
        for (size_t i = 0; i < bytes; ++i) src[i] = uint8_t(rng()), dst[i] = uint8_t(rng());
        if (!sprite) return;
        // Per row: transparent margins, an opaque body with soft edges of 2 to 6 pixels, and a
        // few holes, like a character drawn on a transparent canvas.
        for (int y = 0; y < h; ++y) {
            uint8_t* row = src + size_t(y) * size_t(w) * 4;
            int left = int(rng() % (w / 3)), right = w - int(rng() % (w / 3));
            for (int x = 0; x < w; ++x) {
                int edge = std::min(x - left, right - 1 - x);
                uint8_t a = edge < 0 ? 0 : edge < int(2 + rng() % 5) ? uint8_t(rng()) : 255;
                if (a == 255 && rng() % 97 == 0) a = 0;
                row[4 * x + 3] = a;
                if (a == 0) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
            }
        }
    }
    ~Frame() {
        std::free(src);
        std::free(dst);
    }
};

Frame& frame(int64_t data) {
    static Frame random(1280, 720, false), sprite(1280, 720, true);
    if (data == kLarge) {
        static Frame large(8192, 8192, false);
        return large;
    }
    return data == kSprite ? sprite : random;
}

const char* data_name(int64_t data) {
    static const char* names[] = {"random alpha 1280x720", "sprite alpha 1280x720", "random alpha 8192x8192"};
    return names[data];
}

// Bytes the blend moves: source and destination read, destination written.
void set_bytes(benchmark::State& state, const Frame& f) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes) * 3);
}

PixelKernelTable table_for(int64_t form) {
    // 0: level 1 portable, 1: level 1 vector (AVX2 or SSE2), 2: level 3 portable, 3: level 3 vector.
    KernelLevel level = form < 2 ? KernelLevel::level1 : KernelLevel::level3;
    return form % 2 ? best_pixel_kernels(level, detect_cpu_features()) : scalar_pixel_kernels(level);
}

const char* form_name(int64_t form) {
    static const char* names[] = {"L1 scalar", "L1 vector", "L3 scalar", "L3 vector"};
    return names[form];
}

// Runs f(kernels, dst_row, src_row, width) over every row for (data, form) = range(0), range(1).
template <class F>
void over_rows(benchmark::State& state, F f) {
    PixelKernelTable k = table_for(state.range(1));
    Frame& fr = frame(state.range(0));
    size_t stride = size_t(fr.width) * 4;
    for (auto _ : state) {
        for (int y = 0; y < fr.height; ++y) f(k, fr.dst + size_t(y) * stride, fr.src + size_t(y) * stride, fr.width);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(data_name(state.range(0))) + ", " + form_name(state.range(1)));
    set_bytes(state, fr);
}

void forms(benchmark::internal::Benchmark* b) {
    for (int64_t data : {kRandom, kSprite})
        for (int64_t form = 0; form < 4; ++form) b->Args({data, form});
    b->Args({kLarge, 3});
}

void BM_blend_over(benchmark::State& state) {
    over_rows(state, [](const PixelKernelTable& k, uint8_t* d, const uint8_t* s, int w) { k.blend_over(d, s, w * 4); });
}
BENCHMARK(BM_blend_over)->Apply(forms)->Unit(benchmark::kMicrosecond);

// The row kernels the compositor calls for a mode-0 layer with alpha, at full and half opacity.
void BM_normal_row_alpha(benchmark::State& state) {
    BlendRowFn row = blend_kernel_table().alpha[1];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s, int w) { row(k, d, s, 256, w * 4); });
}
BENCHMARK(BM_normal_row_alpha)->Apply(forms)->Unit(benchmark::kMicrosecond);

void BM_normal_row_alpha_half_opacity(benchmark::State& state) {
    BlendRowFn row = blend_kernel_table().alpha[0];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s, int w) { row(k, d, s, 128, w * 4); });
}
BENCHMARK(BM_normal_row_alpha_half_opacity)->Apply(forms)->Unit(benchmark::kMicrosecond);

// Multiply and screen on a layer with alpha at partial opacity: table lookups before, vector
// arithmetic now (form 3) beside the table-driven portable shape (form 2).
void BM_multiply_row_alpha_partial(benchmark::State& state) {
    BlendRowFn fast = blend_kernel_table().alpha[3 * 2];
    auto tables = std::make_unique<BlendTables>();
    BlendKernelTable portable;
    build_blend_tables(*tables, portable);
    BlendRowFn row = state.range(1) == 3 ? fast : portable.alpha[3 * 2];
    over_rows(state, [row](const PixelKernelTable& k, uint8_t* d, const uint8_t* s, int w) { row(k, d, s, 200, w * 4); });
}
BENCHMARK(BM_multiply_row_alpha_partial)->Args({kRandom, 2})->Args({kRandom, 3})->Unit(benchmark::kMicrosecond);

void BM_pixman_over(benchmark::State& state) {
    Frame& f = frame(state.range(0));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height,
                                                   reinterpret_cast<uint32_t*>(f.src), f.width * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, f.width, f.height,
                                                   reinterpret_cast<uint32_t*>(f.dst), f.width * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, f.width, f.height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel(data_name(state.range(0)));
    set_bytes(state, f);
}
BENCHMARK(BM_pixman_over)->Arg(kRandom)->Arg(kSprite)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// The memory bound of a blend: read source and destination, write the destination (here their
// sum, which costs nothing beside the traffic).
void BM_stream_12_bytes_per_pixel(benchmark::State& state) {
    Frame& f = frame(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < f.bytes; i += 16) {
            __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(f.src + i));
            __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(f.dst + i));
            _mm_store_si128(reinterpret_cast<__m128i*>(f.dst + i), _mm_add_epi8(s, d));
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(data_name(state.range(0)));
    set_bytes(state, f);
}
BENCHMARK(BM_stream_12_bytes_per_pixel)->Arg(kRandom)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantox
