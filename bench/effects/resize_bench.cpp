// The layer resize of every method from a 1280x720 layer to 1920x1080 and to 640x360, written
// into a B of the output size as a script's repeated resize is, on the calling thread alone and
// with the engine's two render workers; beside pixman's and libswscale's scaling of the same image
// with the closest filter, both single-threaded.
// The shrink-only methods (41 to 44) run only downward.
// Ratios to read, thread for thread: BM_Resize/<method>/<dir>/1 against the faster of
// BM_Pixman/<filter>/<dir> and BM_Swscale/<filter>/<dir> of the same direction (dir 0 up, 1 down):
//   10 ~ nearest, 21 ~ bilinear, 31 ~ bicubic, 51 ~ Lanczos, 41/42/43/44 ~ box/area.
// BM_Resize/<method>/<dir>/2 is what the workers bring on top.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/engine.h"
#include "effects/resize.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kSrcW = 1280, kSrcH = 720;
constexpr int32_t kOut[2][2] = {{1920, 1080}, {640, 360}};

// A photograph-like source: smooth gradients with noise, so no method meets flat runs only.
std::vector<uint32_t> make_source() {
    std::vector<uint32_t> v(size_t(kSrcW) * (kSrcH + 1) + 1);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kSrcH; ++y)
        for (int32_t x = 0; x < kSrcW; ++x) {
            uint32_t n = rng() & 0x0F0F0F;
            uint32_t b = uint32_t(x * 255 / kSrcW), g = uint32_t(y * 255 / kSrcH), r = uint32_t((x + y) & 255);
            v[size_t(y) * kSrcW + size_t(x)] = (0xFFu << 24 | r << 16 | g << 8 | b) ^ n;
        }
    return v;
}

void BM_Resize(benchmark::State& state) {
    int32_t method = int32_t(state.range(0));
    const int32_t* out = kOut[state.range(1)];
    vantox::Platform platform;
    vantox::Engine e(platform);
    vantox::init_pixel_kernels(e.graphics.pixel_kernel_table, true, true);
    // The vector scalers run their rows on the calling thread alone until workers are started.
    bool workers = state.range(2) > 1;
    e.graphics.threaded_scaler = 1;
    if (workers) vantox::start_render_workers(e, 2);
    vantox::ObjectNode a_node, b_node;
    vantox::LayerState a, b;
    a_node.body = &a;
    b_node.body = &b;
    auto src = make_source();
    a.width = kSrcW;
    a.height = kSrcH;
    a.pixels = vantox::alloc_pixel_buffer(e, nullptr, kSrcW, kSrcH, "");
    std::memcpy(a.pixels, src.data(), size_t(kSrcW) * kSrcH * 4);
    b.width = out[0];
    b.height = out[1];
    b.pixels = vantox::alloc_pixel_buffer(e, nullptr, out[0], out[1], "");
    for (auto _ : state) {
        vantox::resize_layer_rect(e, &a_node, &b_node, 0, 0, 100 * (kSrcW - 1), 100 * (kSrcH - 1), 100 * out[0],
                                  100 * out[1], 1, method);
        benchmark::DoNotOptimize(b.pixels);
    }
    if (workers) vantox::stop_render_workers(e);
    state.SetItemsProcessed(state.iterations() * out[0] * out[1]);
}

// Filters: 0 nearest, 1 bilinear, 2 cubic, 3 Lanczos (2 lobes), 4 box.
void BM_Pixman(benchmark::State& state) {
    int filter = int(state.range(0));
    const int32_t* out = kOut[state.range(1)];
    auto src = make_source();
    std::vector<uint32_t> dst(size_t(out[0]) * out[1]);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrcW, kSrcH, src.data(), kSrcW * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, out[0], out[1], dst.data(), out[0] * 4);
    pixman_transform_t t;
    pixman_fixed_t sx = pixman_double_to_fixed(double(kSrcW) / out[0]);
    pixman_fixed_t sy = pixman_double_to_fixed(double(kSrcH) / out[1]);
    pixman_transform_init_scale(&t, sx, sy);
    pixman_image_set_transform(s, &t);
    pixman_fixed_t* params = nullptr;
    int n_params = 0;
    if (filter <= 1) {
        pixman_image_set_filter(s, filter == 0 ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        pixman_kernel_t k = filter == 2 ? PIXMAN_KERNEL_CUBIC : filter == 3 ? PIXMAN_KERNEL_LANCZOS2 : PIXMAN_KERNEL_BOX;
        params = pixman_filter_create_separable_convolution(&n_params, sx, sy, k, k, k, k, 4, 4);
        pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n_params);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, out[0], out[1]);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * out[0] * out[1]);
    free(params);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void BM_Swscale(benchmark::State& state) {
    static const int kFlags[] = {SWS_POINT, SWS_BILINEAR, SWS_BICUBIC, SWS_LANCZOS, SWS_AREA};
    int filter = int(state.range(0));
    const int32_t* out = kOut[state.range(1)];
    auto src = make_source();
    std::vector<uint32_t> dst(size_t(out[0]) * out[1]);
    SwsContext* ctx = sws_getContext(kSrcW, kSrcH, AV_PIX_FMT_BGRA, out[0], out[1], AV_PIX_FMT_BGRA, kFlags[filter],
                                     nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("no swscale context");
        return;
    }
    const uint8_t* in_planes[1] = {reinterpret_cast<const uint8_t*>(src.data())};
    int in_stride[1] = {kSrcW * 4};
    uint8_t* out_planes[1] = {reinterpret_cast<uint8_t*>(dst.data())};
    int out_stride[1] = {out[0] * 4};
    for (auto _ : state) {
        sws_scale(ctx, in_planes, in_stride, 0, kSrcH, out_planes, out_stride);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * out[0] * out[1]);
    sws_freeContext(ctx);
}

void resize_args(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2}) {
        for (int m : {10, 21, 31, 51}) b->Args({m, 0, threads})->Args({m, 1, threads});
        for (int m : {41, 42, 43, 44}) b->Args({m, 1, threads});
    }
}
void peer_args(benchmark::internal::Benchmark* b) {
    for (int f = 0; f < 4; ++f) b->Args({f, 0})->Args({f, 1});
    b->Args({4, 1});
}

BENCHMARK(BM_Resize)->Apply(resize_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pixman)->Apply(peer_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Swscale)->Apply(peer_args)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
