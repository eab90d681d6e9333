// The CPU scalers at the present path's common size, 1280x720 to 1920x1080, with pixman's
// bilinear scaling of the same image in the same run as the bar; and the present path end to
// end (scale, then blit into the headless window's client), beside pixman's scaling plus a copy
// of the scaled frame.
// Ratios to read: each scaler / BM_PixmanBilinear; BM_PresentEndToEnd / BM_PixmanScaleAndCopy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/engine.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "platform/headless/window_system_headless.h"
#include "graphics/row_workers.h"
#include "graphics/scalers.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"

namespace {

// Both axes grow by the same factor, 1.5: 1280 to 1920 and 720 to 1080.
constexpr int32_t kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;

// Random bytes from a fixed seed, so every run and every benchmark here scales the same image; the
// buffer holds one row and four bytes beyond the 1280x720 pixels.
std::vector<uint8_t> make_source() {
    std::vector<uint8_t> v(size_t(kSrcW) * 4 * (kSrcH + 1) + 4);
    std::mt19937 rng(7);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// The engine's two render workers.
class TwoRenderWorkers final : public vantox::RowWorkers {
public:
    // The workers are started on this object's own engine and stopped with it, so in run_scaler
    // they live exactly as long as the Workers object, outside the timed loop.
    TwoRenderWorkers() { vantox::start_render_workers(engine_, 2); }
    ~TwoRenderWorkers() override { vantox::stop_render_workers(engine_); }
    void run_rows(int32_t first, int32_t end, const vantox::RowRange& rows) override {
        // A fresh EngineRowWorkers over the engine is made for each call and is handed the rows.
        vantox::EngineRowWorkers(engine_).run_rows(first, end, rows);
    }

private:
    // platform_ is declared before engine_, so it is constructed first; the engine is built from
    // it.
    vantox::Platform platform_;
    vantox::Engine engine_{platform_};
};

// Workers is the RowWorkers the scaler's rows are given to; every benchmark but the two-worker one
// passes InlineRowWorkers.
template <class Workers>
void run_scaler(benchmark::State& state, void (*scale)(vantox::ScalerContext&, uint8_t*, const uint8_t*, int32_t,
                                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t),
                bool hundredths) {
    auto src = make_source();
    // Like the source, the output keeps a spare row and four spare bytes.
    std::vector<uint8_t> dst(size_t(kDstW) * 4 * (kDstH + 1) + 4);
    vantox::ScalerTables tables;
    Workers workers;
    vantox::ScalerContext ctx{tables, workers};
    // The bilinear scalers get the source corner and the output size times 100, and the nearest
    // scaler gets them as they are: with m at 100 the call passes 127900, 71900, 1280, 720,
    // 192000, 108000.
    int32_t m = hundredths ? 100 : 1;
    for (auto _ : state) {
        scale(ctx, dst.data(), src.data(), 0, 0, m * (kSrcW - 1), m * (kSrcH - 1), kSrcW, kSrcH, m * kDstW, m * kDstH);
        benchmark::DoNotOptimize(dst.data());
    }
    // Items are output pixels, 2073600 a call, the same count the pixman benchmarks report.
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

void BM_BilinearThreaded_OneWorker(benchmark::State& s) {
    run_scaler<vantox::InlineRowWorkers>(s, vantox::scale_bilinear_threaded, true);
}
void BM_BilinearThreaded_TwoWorkers(benchmark::State& s) {
    run_scaler<TwoRenderWorkers>(s, vantox::scale_bilinear_threaded, true);
}
void BM_BilinearSingle(benchmark::State& s) { run_scaler<vantox::InlineRowWorkers>(s, vantox::scale_bilinear, true); }
void BM_Nearest(benchmark::State& s) { run_scaler<vantox::InlineRowWorkers>(s, vantox::scale_nearest, false); }

// pixman's bilinear scaling; with `copy`, the scaled frame is then copied as a blit would.
void run_pixman(benchmark::State& state, bool copy) {
    auto src = make_source();
    // client is left empty unless the copy is measured.
    std::vector<uint32_t> dst(size_t(kDstW) * kDstH), client(copy ? dst.size() : 0);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrcW, kSrcH,
                                                 reinterpret_cast<uint32_t*>(src.data()), kSrcW * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDstW, kDstH, dst.data(), kDstW * 4);
    pixman_transform_t t;
    // pixman's transform maps output coordinates to source ones, so the scale is source over
    // output: 1280/1920 and 720/1080, both about 0.667.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSrcW) / kDstW),
                                pixman_double_to_fixed(double(kSrcH) / kDstH));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC overwrites every output pixel without blending.
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kDstW, kDstH);
        // dst.size() counts 32-bit pixels, so the copy is 1920*1080*4 = 8294400 bytes.
        if (copy) std::memcpy(client.data(), dst.data(), dst.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(client.data());
    }
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
void BM_PixmanBilinear(benchmark::State& state) { run_pixman(state, false); }
void BM_PixmanScaleAndCopy(benchmark::State& state) { run_pixman(state, true); }

// Window 0 at 1920x1080 showing a 1280x720 screen layer through the bilinear scaler, with the
// engine's two render workers.
void BM_PresentEndToEnd(benchmark::State& state) {
    // All of the setup is done before the loop, so the timing holds only present_frame: the
    // headless window's client, the display's output size and level, the scaled frame, and the two
    // workers.
    vantox::Platform platform;
    vantox::HeadlessWindowSystem windows;
    platform.windows = &windows;
    vantox::Engine e(platform);
    vantox::WindowParams params;
    params.client_width = kDstW;
    params.client_height = kDstH;
    windows.create_window(params);
    e.display.output_width = kDstW;
    e.display.output_height = kDstH;
    e.display.render_level = 1;
    vantox::reallocate_scaled_frame(e);
    vantox::start_render_workers(e, 2);
    auto src = make_source();
    vantox::LayerState root;
    root.width = kSrcW;
    root.height = kSrcH;
    root.pixels = static_cast<uint8_t*>(std::malloc(src.size()));
    std::memcpy(root.pixels, src.data(), src.size());
    // A default-constructed record supplies the window number and bitmap header.
    vantox::WindowRecord record;
    for (auto _ : state) vantox::present_frame(e, record.number, record.bitmap_header, root);
    vantox::stop_render_workers(e);
    std::free(root.pixels);
    root.pixels = nullptr;
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

// The runs that use render workers are timed by the wall clock, since the calling thread's
// processor time would miss what the workers do.
BENCHMARK(BM_PresentEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanScaleAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearThreaded_OneWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearThreaded_TwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilinearSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
