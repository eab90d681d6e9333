// A 1280x720 screen of 8 layers (opaque and transparent, several blend modes): a full redraw,
// and a 64x64 sprite moving over it, with one and two render workers. The same for eight
// full-frame layers, where only the sprite's rectangle is redrawn. Last, the cost of handing a
// job to the workers against drawing it on the calling thread, by job size: it sets the
// pool's inline threshold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"
#include "script/object_roots.h"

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

    // full: eight 1280x720 layers (an opaque background, then blended and transparent ones)
    // under the sprite.
    explicit Scene(int workers, bool full = false) {
        init_pixel_kernels(e.graphics.pixel_kernel_table, true, true);
        init_object_trees(e);
        w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        LayerState* s = new_layer_state(e, w0);
        s->width = 1280, s->height = 720;
        s->pixels = alloc_pixel_buffer(e, nullptr, 1280, 720, "W0");
        if (full) {
            add("bg", 0, 0, 1280, 720, 0, 256, false, 0);
            const int modes[] = {0, 3, 0, 5, 1, 0, 0};
            for (int i = 0; i < 7; ++i)
                add("full" + std::to_string(i), 0, 0, 1280, 720, modes[i], i % 2 ? 128 : 256, i % 3 != 1, 1 + i);
        } else {
            add("bg", 0, 0, 1280, 720, 0, 256, false, 0);
            add("chara1", 100, 40, 500, 680, 0, 256, true, 1);
            add("chara2", 700, 40, 500, 680, 0, 200, true, 2);
            add("shade", 0, 0, 1280, 720, 3, 128, false, 3);
            add("glow", 200, 100, 800, 400, 5, 256, true, 4);
            add("light", 300, 300, 640, 360, 1, 256, false, 5);
            add("window", 40, 500, 1200, 200, 0, 256, true, 6);
        }
        sprite = add("sprite", 0, 0, 64, 64, 0, 256, true, 8);
        if (workers > 0) start_render_workers(e, workers);
        invalidate_layer_up(w0);
        composite_group(e, w0, 0);
        reset_dirty_rects(e.script.layer_root->first_child);
    }
    ~Scene() { stop_render_workers(e); }
};

void frame_full(benchmark::State& state, bool full_layers) {
    Scene scene(int(state.range(0)), full_layers);
    for (auto _ : state) {
        invalidate_layer_up(scene.w0);
        composite_group(scene.e, scene.w0, 0);
        reset_dirty_rects(scene.e.script.layer_root->first_child);
    }
    state.SetLabel(std::to_string(state.range(0)) + " workers, whole frame");
}

void frame_sprite(benchmark::State& state, bool full_layers) {
    Scene scene(int(state.range(0)), full_layers);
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

void BM_frame_full(benchmark::State& state) { frame_full(state, false); }
void BM_frame_sprite(benchmark::State& state) { frame_sprite(state, false); }
// The sprite case's yardstick is the full recomposite of the same eight full-frame layers.
void BM_full_layers_recomposite(benchmark::State& state) { frame_full(state, true); }
void BM_full_layers_sprite(benchmark::State& state) { frame_sprite(state, true); }
BENCHMARK(BM_frame_full)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_sprite)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_full_layers_recomposite)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_full_layers_sprite)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One alpha-blend job of 1280-pixel rows, by row count, drawn by the calling thread and handed
// to two workers (inline threshold off), in turns within one run onto the same frame. Each
// iteration is a block of 16 jobs of each kind, the order swapped every iteration, and the first
// 4 of a block are not counted: each side is timed with the caches in its own steady state
// (workers keep their halves of the rows, the caller all of them), as over the layers of a frame.
// Counters: the median of each side in microseconds of real time, and workers / inline; where
// that falls below 1 is the threshold kInlineJobPixels states.
void BM_dispatch_inline_vs_workers(benchmark::State& state) {
    Scene scene(2, true);
    RenderWorkers& pool = *scene.e.graphics.render_workers;
    // The source turns over the eight full-frame layers, as a frame's layers do, so sources come
    // from memory rather than from a cache the last job filled.
    std::vector<LayerState*> sources{layer_body(find_layer_node(scene.e, scene.e.script.layer_root.get(), "W0/bg", 0))};
    for (int i = 0; i < 7; ++i)
        sources.push_back(layer_body(
            find_layer_node(scene.e, scene.e.script.layer_root.get(), "W0/full" + std::to_string(i), 0)));
    WorkerJob job;
    job.job_code = 103;
    job.width = 1280;
    job.dst_layer = layer_body(scene.w0);
    const int64_t rows = state.range(0);
    constexpr int kBlock = 16, kWarm = 4;
    std::vector<double> inline_us, workers_us;
    auto block = [&](int64_t threshold, std::vector<double>& out) {
        pool.inline_job_pixels = threshold;
        for (int i = 0; i < kBlock; ++i) {
            job.src_layer = sources[size_t(i) % sources.size()];
            auto begin = std::chrono::steady_clock::now();
            dispatch_rows(scene.e, job, rows);
            auto end = std::chrono::steady_clock::now();
            if (i >= kWarm) out.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        }
    };
    bool workers_first = false;
    for (auto _ : state) {
        if (workers_first) block(0, workers_us);
        block(INT64_MAX, inline_us);
        if (!workers_first) block(0, workers_us);
        workers_first = !workers_first;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    double in = median(inline_us), wk = median(workers_us);
    state.counters["inline_us"] = in;
    state.counters["workers_us"] = wk;
    state.counters["workers_over_inline"] = wk / in;
    state.SetItemsProcessed(state.iterations() * rows * job.width * kBlock * 2);
}
// Powers of two, then every 64 rows from 256 to a whole frame's 720.
void dispatch_rows_swept(benchmark::internal::Benchmark* b) {
    for (int64_t rows = 1; rows < 256; rows *= 2) b->Arg(rows);
    for (int64_t rows = 256; rows < 720; rows += 64) b->Arg(rows);
    b->Arg(720);
}
BENCHMARK(BM_dispatch_inline_vs_workers)->Apply(dispatch_rows_swept)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantox
