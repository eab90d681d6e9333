// A 1280x720 screen of 8 layers (opaque and transparent, several blend modes): a full redraw,
// and a 64x64 sprite moving over it, with one and two render workers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/engine.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"

namespace vantox {
namespace {

struct Scene {
    Platform platform;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    ObjectNode* w0 = nullptr;
    ObjectNode* sprite = nullptr;
    std::mt19937 rng{9};

    ObjectNode* add(const std::string& name, int64_t x, int64_t y, int32_t w, int32_t h, int mode, int opacity,
                    bool alpha, int64_t key) {
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), "W0/" + name, 0, key);
        LayerState* s = new_layer_state(e, n);
        s->x = x, s->y = y, s->width = w, s->height = h;
        s->blend_mode = uint8_t(mode);
        s->opacity = int16_t(opacity);
        s->has_alpha = alpha;
        s->pixels = alloc_pixel_buffer(e, nullptr, w, h, name.c_str());
        for (int64_t i = 0; i < int64_t(w) * h * 4; ++i) s->pixels[i] = uint8_t(rng());
        return n;
    }

    Scene(int workers) {
        init_pixel_kernels(e.graphics.pixel_kernel_table, true, true);
        init_object_trees(e);
        w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        LayerState* s = new_layer_state(e, w0);
        s->width = 1280, s->height = 720;
        s->pixels = alloc_pixel_buffer(e, nullptr, 1280, 720, "W0");
        add("bg", 0, 0, 1280, 720, 0, 256, false, 0);
        add("chara1", 100, 40, 500, 680, 0, 256, true, 1);
        add("chara2", 700, 40, 500, 680, 0, 200, true, 2);
        add("shade", 0, 0, 1280, 720, 3, 128, false, 3);
        add("glow", 200, 100, 800, 400, 5, 256, true, 4);
        add("light", 300, 300, 640, 360, 1, 256, false, 5);
        add("window", 40, 500, 1200, 200, 0, 256, true, 6);
        sprite = add("sprite", 0, 0, 64, 64, 0, 256, true, 7);
        if (workers > 0) start_render_workers(e, workers);
        invalidate_layer_up(w0);
        composite_group(e, w0, 0);
        reset_dirty_rects(e.script.layer_root->first_child);
    }
    ~Scene() { stop_render_workers(e); }
};

void BM_frame_full(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        invalidate_layer_up(scene.w0);
        composite_group(scene.e, scene.w0, 0);
        reset_dirty_rects(scene.e.script.layer_root->first_child);
    }
    state.SetLabel(std::to_string(state.range(0)) + " workers, 8 layers 1280x720");
}
BENCHMARK(BM_frame_full)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_frame_sprite(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    LayerState& s = *layer_body(scene.sprite);
    int64_t step = 0;
    for (auto _ : state) {
        propagate_dirty(scene.sprite);
        s.x = (step * 7) % (1280 - 64);
        s.y = (step * 5) % (720 - 64);
        ++step;
        propagate_dirty(scene.sprite);
        composite_group(scene.e, scene.w0, 0);
        reset_dirty_rects(scene.e.script.layer_root->first_child);
    }
    state.SetLabel(std::to_string(state.range(0)) + " workers, 64x64 sprite moving");
}
BENCHMARK(BM_frame_sprite)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vantox
