// Eight full-frame layers with alpha at partial opacity (normal, multiply and screen in turn),
// fully recomposited, beside eight streaming passes over the same frame that move what each
// layer's blend must move (read 4 + 4, write 4 bytes per pixel).
// Ratio to read: recomposite / eight passes, at the same worker count and size (1.0 is the memory
// bound). Size 0 is 1280x720, whose nine frames (33 MB) stay in a large last-level cache; size 1
// is 3840x2160 (300 MB), which streams from memory every frame: the 4K game's figure.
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

constexpr int kLayers = 8;
constexpr int kSizes[2][2] = {{1280, 720}, {3840, 2160}};

struct FullFrames {
    Platform platform;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    ObjectNode* w0 = nullptr;

    explicit FullFrames(int workers, int width, int height) {
        std::mt19937 rng(9);
        init_pixel_kernels(e.graphics.pixel_kernel_table, true, true);
        init_object_trees(e);
        w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        LayerState* screen = new_layer_state(e, w0);
        screen->width = width, screen->height = height;
        screen->pixels = alloc_pixel_buffer(e, nullptr, width, height, "W0");
        const int modes[] = {0, 3, 5};
        for (int i = 0; i < kLayers; ++i) {
            std::string name = "layer" + std::to_string(i);
            ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), "W0/" + name, 0, i);
            LayerState* s = new_layer_state(e, n);
            s->width = width, s->height = height;
            s->blend_mode = uint8_t(modes[i % 3]);
            s->opacity = 200;
            s->has_alpha = 1;
            s->pixels = alloc_pixel_buffer(e, nullptr, width, height, name.c_str());
            for (int64_t b = 0; b < int64_t(width) * height * 4; ++b) s->pixels[b] = uint8_t(rng());
        }
        if (workers > 0) start_render_workers(e, workers);
    }
    ~FullFrames() { stop_render_workers(e); }
};

void BM_eight_full_frame_layers(benchmark::State& state) {
    const int* size = kSizes[state.range(1)];
    FullFrames scene(int(state.range(0)), size[0], size[1]);
    for (auto _ : state) {
        invalidate_layer_up(scene.w0);
        composite_group(scene.e, scene.w0, 0);
        reset_dirty_rects(scene.e.script.layer_root->first_child);
    }
    state.SetLabel(std::to_string(state.range(0)) + " workers, " + std::to_string(size[0]) + "x" +
                   std::to_string(size[1]));
}
BENCHMARK(BM_eight_full_frame_layers)
    ->ArgsProduct({{0, 2, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct Buffers {
    size_t bytes;
    uint8_t* dst;
    uint8_t* src[kLayers];
    explicit Buffers(const int* size)
        : bytes(size_t(size[0]) * size_t(size[1]) * 4), dst(static_cast<uint8_t*>(std::aligned_alloc(64, bytes))) {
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
    Buffers b(kSizes[state.range(0)]);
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
BENCHMARK(BM_eight_streaming_passes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantox
