// Eight full-frame 1280x720 layers with alpha at partial opacity (normal, multiply and screen in
// turn), fully recomposited, beside eight streaming passes over the same frame that move what
// each layer's blend must move (read 4 + 4, write 4 bytes per pixel).
// Ratio to read: recomposite / eight passes, at the same worker count (1.0 is the memory bound).
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "core/engine.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"
#include "script/object_roots.h"

namespace vantox {
namespace {

constexpr int kW = 1280, kH = 720, kLayers = 8;

struct FullFrames {
    Platform platform;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    ObjectNode* w0 = nullptr;

    explicit FullFrames(int workers) {
        std::mt19937 rng(9);
        init_pixel_kernels(e.graphics.pixel_kernel_table, true, true);
        init_object_trees(e);
        w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        LayerState* screen = new_layer_state(e, w0);
        screen->width = kW, screen->height = kH;
        screen->pixels = alloc_pixel_buffer(e, nullptr, kW, kH, "W0");
        const int modes[] = {0, 3, 5};
        for (int i = 0; i < kLayers; ++i) {
            std::string name = "layer" + std::to_string(i);
            ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), "W0/" + name, 0, i);
            LayerState* s = new_layer_state(e, n);
            s->width = kW, s->height = kH;
            s->blend_mode = uint8_t(modes[i % 3]);
            s->opacity = 200;
            s->has_alpha = 1;
            s->pixels = alloc_pixel_buffer(e, nullptr, kW, kH, name.c_str());
            for (int64_t b = 0; b < int64_t(kW) * kH * 4; ++b) s->pixels[b] = uint8_t(rng());
        }
        if (workers > 0) start_render_workers(e, workers);
    }
    ~FullFrames() { stop_render_workers(e); }
};

void BM_eight_full_frame_layers(benchmark::State& state) {
    FullFrames scene(int(state.range(0)));
    for (auto _ : state) {
        invalidate_layer_up(scene.w0);
        composite_group(scene.e, scene.w0, 0);
        reset_dirty_rects(scene.e.script.layer_root->first_child);
    }
    state.SetLabel(std::to_string(state.range(0)) + " workers");
}
BENCHMARK(BM_eight_full_frame_layers)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Buffers {
    size_t bytes = size_t(kW) * kH * 4;
    uint8_t* dst = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    uint8_t* src[kLayers];
    Buffers() {
        std::mt19937 rng(3);
        for (auto& s : src) {
            s = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
            for (size_t i = 0; i < bytes; ++i) s[i] = uint8_t(rng());
        }
        for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(rng());
    }
    ~Buffers() {
        std::free(dst);
        for (auto* s : src) std::free(s);
    }
};

// One thread, as with 0 workers; the 2-worker figure compares with half of it at best.
void BM_eight_streaming_passes(benchmark::State& state) {
    static Buffers b;
    for (auto _ : state) {
        for (uint8_t* s : b.src)
            for (size_t i = 0; i < b.bytes; i += 16) {
                __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(b.dst + i));
                _mm_store_si128(reinterpret_cast<__m128i*>(b.dst + i), _mm_add_epi8(x, d));
            }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_eight_streaming_passes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantox
