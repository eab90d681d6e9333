// Window 0's 1280x720 frame presented at 1920x1080: through the GPU path (upload, the
// sharpened bilinear effect, read-back into the headless window) beside the CPU path's
// bilinear scaler with its two render workers, in the same run. Run it under xvfb-run on
// Mesa's software renderer, or on a machine with a GPU.
// Ratio to read: BM_PresentGpuSharpened / BM_PresentCpuBilinear (also the bicubic effect).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "core/engine.h"
#include "display/direct3d.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/headless/window_system_headless.h"
#include "platform/platform.h"
#include "platform/qt/gpu_device_gl.h"
#include "windows/window_records.h"

namespace {

constexpr int32_t kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;

void present(benchmark::State& state, int32_t level, bool gpu) {
    vantox::Platform platform;
    vantox::HeadlessWindowSystem windows;
    vantox::QtGpuHost host(&windows, nullptr);
    platform.windows = &windows;
    platform.gpu = &host;
    vantox::Engine e(platform);
    vantox::install_engine_hooks(e);
    vantox::allocate_window_records(e);
    vantox::WindowRecord& w0 = *e.windows.window_records[0];
    w0.base_width = kSrcW;
    w0.base_height = kSrcH;
    vantox::WindowParams params;
    params.client_width = kDstW;
    params.client_height = kDstH;
    windows.create_window(params);
    vantox::DisplayState& d = e.display;
    d.output_width = d.target_width = kDstW;
    d.output_height = d.target_height = kDstH;
    d.present_target.monitor_width = kDstW;
    d.present_target.monitor_height = kDstH;
    d.render_level = level;
    vantox::reallocate_scaled_frame(e);
    vantox::start_render_workers(e, 2);
    if (gpu) {
        e.core.project.frame_texture_width = 2048;
        e.core.project.frame_texture_height = 1024;
        d.direct3d_on = 1;
        if (vantox::init_direct3d(e) != 0) {
            state.SkipWithError("no OpenGL 3.3 context");
            vantox::stop_render_workers(e);
            return;
        }
    }
    std::vector<uint8_t> src(size_t(kSrcW) * 4 * (kSrcH + 1) + 4);
    std::mt19937 rng(7);
    for (auto& b : src) b = uint8_t(rng());
    vantox::LayerState root;
    root.width = kSrcW;
    root.height = kSrcH;
    root.pixels = static_cast<uint8_t*>(std::malloc(src.size()));
    std::memcpy(root.pixels, src.data(), src.size());
    // The first frame makes the frame texture and has the driver compile its shaders.
    vantox::present_frame(e, w0.number, w0.bitmap_header, root);
    for (auto _ : state) vantox::present_frame(e, w0.number, w0.bitmap_header, root);
    vantox::release_direct3d(e);
    vantox::stop_render_workers(e);
    std::free(root.pixels);
    root.pixels = nullptr;
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

// The GPU path's parts on their own: the frame's upload, and the back buffer's read-back.
void gpu_part(benchmark::State& state, bool upload) {
    vantox::HeadlessWindowSystem windows;
    vantox::QtGpuHost host(&windows, nullptr);
    std::string failure;
    auto dev = host.create_device(0, failure);
    if (!dev || !dev->reset_back_buffer(kDstW, kDstH)) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    vantox::GpuTexture t = dev->create_texture(2048, 1024, 1);
    std::vector<uint8_t> pixels(size_t(kDstW) * kDstH * 4, 7);
    for (auto _ : state) {
        if (upload) {
            dev->update_texture(t, 0, 0, 0, vantox::PixelView{pixels.data(), kSrcW, kSrcH, int64_t(kSrcW) * 4});
            dev->read_back(pixels.data(), 1, 1, 4);  // waits for the upload
        } else {
            dev->read_back(pixels.data(), kDstW, kDstH, int64_t(kDstW) * 4);
        }
    }
}
void BM_GpuUploadOnly(benchmark::State& state) { gpu_part(state, true); }

// What both paths end with: the 1920x1080 frame blitted 1:1 into the headless window.
void BM_WindowBlitOnly(benchmark::State& state) {
    vantox::HeadlessWindowSystem windows;
    vantox::WindowParams params;
    params.client_width = kDstW;
    params.client_height = kDstH;
    windows.create_window(params);
    std::vector<uint8_t> pixels(size_t(kDstW) * kDstH * 4, 7);
    const vantox::ScreenRect r{0, 0, kDstW, kDstH};
    for (auto _ : state) windows.blit(0, vantox::PixelView{pixels.data(), kDstW, kDstH, int64_t(kDstW) * 4}, r, r);
}
void BM_GpuReadBackOnly(benchmark::State& state) { gpu_part(state, false); }

void BM_PresentCpuBilinear(benchmark::State& state) { present(state, 1, false); }
void BM_PresentGpuSharpened(benchmark::State& state) { present(state, 2, true); }
void BM_PresentGpuBicubic(benchmark::State& state) { present(state, 3, true); }

BENCHMARK(BM_PresentCpuBilinear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PresentGpuSharpened)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PresentGpuBicubic)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GpuUploadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuReadBackOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowBlitOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
