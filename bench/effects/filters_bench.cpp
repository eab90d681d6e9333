// The box blur and the colour operations on a 1280x720 layer, each beside a plain scalar loop of
// the same formula on the same pixels (the blur's loop sums every window afresh and divides,
// the colour loops compute each pixel from the formula).
// Ratios to read: BM_<op>_scalar_loop / BM_<op> (above 1: the engine's form is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/engine.h"
#include "effects/filter_spans.h"
#include "effects/pixel_filters.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kW = 1280, kH = 720;

// Random bytes from seed 7, alpha included, with one spare row and four spare bytes past the
// pixels; each benchmark makes its own copy of the same image.
std::vector<uint8_t> make_source() {
    std::vector<uint8_t> v(size_t(kW) * 4 * (kH + 1) + 4);
    std::mt19937 rng(7);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// x2 and y2 are the last column and row, 1279 and 719; value carries the filter's parameter, which
// is the radius for the blur; engine is set only in BM_blur_workers.
vantox::FilterJob whole_frame(uint8_t* dst, const uint8_t* src, int64_t value) {
    vantox::FilterJob j;
    j.dst = dst;
    j.src = src;
    j.x2 = kW - 1;
    j.y2 = kH - 1;
    j.src_width = j.dst_width = kW;
    j.src_height = j.dst_height = kH;
    j.value = value;
    j.has_alpha = 1;
    return j;
}

// Arg is the blur radius, passed as the job's value: 1, 4 and 16.
void BM_blur(benchmark::State& state) {
    auto src = make_source();
    std::vector<uint8_t> dst(src.size());
    vantox::FilterJob j = whole_frame(dst.data(), src.data(), state.range(0));
    for (auto _ : state) {
        vantox::filter_box_blur(j);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_blur)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The same blur with its rows on the engine's two render workers.
void BM_blur_workers(benchmark::State& state) {
    vantox::Platform platform;
    vantox::Engine engine(platform);
    vantox::start_render_workers(engine, 2);
    auto src = make_source();
    std::vector<uint8_t> dst(src.size());
    vantox::FilterJob j = whole_frame(dst.data(), src.data(), state.range(0));
    // With the engine set, the job's rows go to the engine's render workers started above.
    j.engine = &engine;
    for (auto _ : state) {
        vantox::filter_box_blur(j);
        benchmark::DoNotOptimize(dst.data());
    }
    vantox::stop_render_workers(engine);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
// Wall time is used, since work done on the worker threads would not count in the calling thread's
// processor time.
BENCHMARK(BM_blur_workers)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick a careful C programmer would write: each pass keeps a running window sum (one
// add and one subtract a sample), no vectors, one thread. Checked against the engine's output first.
void blur_running_sums(const std::vector<uint8_t>& src, std::vector<uint8_t>& h, std::vector<uint8_t>& dst,
                       int64_t r) {
    // Horizontal pass, per channel, into h: s starts as the sum of samples 0 to r, which is the
    // window of x = 0 clipped at the left edge; each step adds the sample entering on the right
    // and drops the one leaving on the left, and the edges divide by the clipped count. With r =
    // 1: x = 0 gives (p0+p1)/2, then p2 is added; x = 1 gives (p0+p1+p2)/3, then p3 is added and
    // p0 dropped.
    for (int64_t y = 0; y < kH; ++y) {
        const uint8_t* in = &src[size_t(y * kW * 4)];
        uint8_t* out = &h[size_t(y * kW * 4)];
        for (int c = 0; c < 4; ++c) {
            int32_t s = 0;
            for (int64_t i = 0; i <= std::min(r, kW - 1); ++i) s += in[i * 4 + c];
            for (int64_t x = 0; x < kW; ++x) {
                int64_t lo = std::max<int64_t>(x - r, 0), hi = std::min(x + r, kW - 1);
                out[x * 4 + c] = uint8_t(s / int32_t(hi - lo + 1));
                if (x + r + 1 < kW) s += in[(x + r + 1) * 4 + c];
                if (x - r >= 0) s -= in[(x - r) * 4 + c];
            }
        }
    }
    // Vertical pass over h: one running sum for each of a row's 5120 bytes, since all four
    // channels are treated alike; the largest sum, 255*33 at radius 16, fits easily in 32 bits.
    std::vector<int32_t> sums(size_t(kW * 4), 0);
    for (int64_t i = 0; i <= std::min(r, kH - 1); ++i)
        for (int64_t x = 0; x < kW * 4; ++x) sums[size_t(x)] += h[size_t(i * kW * 4 + x)];
    for (int64_t y = 0; y < kH; ++y) {
        int64_t lo = std::max<int64_t>(y - r, 0), hi = std::min(y + r, kH - 1);
        int32_t n = int32_t(hi - lo + 1);
        // add and sub are null where the entering or leaving row lies outside the layer, so
        // windows near the top and bottom are clipped as in the first pass.
        const uint8_t* add = y + r + 1 < kH ? &h[size_t((y + r + 1) * kW * 4)] : nullptr;
        const uint8_t* sub = y - r >= 0 ? &h[size_t((y - r) * kW * 4)] : nullptr;
        uint8_t* out = &dst[size_t(y * kW * 4)];
        for (int64_t x = 0; x < kW * 4; ++x) {
            out[x] = uint8_t(sums[size_t(x)] / n);
            if (add) sums[size_t(x)] += add[x];
            if (sub) sums[size_t(x)] -= sub[x];
        }
    }
}

void BM_blur_running_sum_loop(benchmark::State& state) {
    auto src = make_source();
    std::vector<uint8_t> h(src.size()), dst(src.size()), engine_dst(src.size());
    int64_t r = std::max<int64_t>(state.range(0), 1);
    // The engine's blur runs once outside the timing, and the loop's output must match it on every
    // byte of the 1280x720 pixels, spare row excluded; otherwise the benchmark is skipped, so both
    // sides time the same result.
    vantox::filter_box_blur(whole_frame(engine_dst.data(), src.data(), state.range(0)));
    blur_running_sums(src, h, dst, r);
    if (!std::equal(dst.begin(), dst.begin() + kW * kH * 4, engine_dst.begin())) {
        state.SkipWithError("the loop's pixels differ from the engine's");
        return;
    }
    for (auto _ : state) {
        blur_running_sums(src, h, dst, r);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_blur_running_sum_loop)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The filter is a template argument, so each benchmark calls it directly on the whole-frame job.
template <void (*Filter)(const vantox::FilterJob&)>
void run_filter(benchmark::State& state, int64_t value) {
    auto src = make_source();
    std::vector<uint8_t> dst(src.size());
    vantox::FilterJob j = whole_frame(dst.data(), src.data(), value);
    for (auto _ : state) {
        Filter(j);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

template <class PixelFn>
void run_loop(benchmark::State& state, PixelFn f) {
    auto src = make_source();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        for (int64_t i = 0; i < kW * kH * 4; i += 4) f(&dst[size_t(i)], &src[size_t(i)]);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Sepia: the colour matrix (one weighted sum, three offsets).
void BM_sepia(benchmark::State& state) { run_filter<vantox::filter_sepia>(state, 0); }
void BM_sepia_scalar_loop(benchmark::State& state) {
    run_loop(state, [](uint8_t* d, const uint8_t* s) {
        // The weights sum to 1024 and l is scaled by a further 1024, so dividing by 1 << 20 gives
        // back a 0..255 level before clamping. Black gives 0, 0 and 17; white gives 210, 254 and a
        // clamped 255. The largest l, even with the added offset, stays below 2^31.
        int32_t l = (117 * s[0] + 601 * s[1] + 306 * s[2]) * 1024;
        d[0] = uint8_t(std::clamp((l - 46347025) / (1 << 20), 0, 255));
        d[1] = uint8_t(std::clamp((l - 287585) / (1 << 20), 0, 255));
        d[2] = uint8_t(std::clamp((l + 18748416) / (1 << 20), 0, 255));
        d[3] = s[3];
    });
}
BENCHMARK(BM_sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sepia_scalar_loop)->Unit(benchmark::kMillisecond);

void BM_colour_balance(benchmark::State& state) { run_filter<vantox::filter_colour_balance>(state, 0xFF4080); }
void BM_colour_balance_scalar_loop(benchmark::State& state) {
    // The targets as a run-time value, as the filter gets them.
    int32_t t[3] = {0x80, 0x40, 0xFF};
    // This hides the targets from the optimiser so they are not folded into constants; they are
    // the bytes of 0xFF4080, taken from the lowest byte up.
    benchmark::DoNotOptimize(t);
    run_loop(state, [t](uint8_t* d, const uint8_t* s) {
        for (int c = 0; c < 3; ++c) {
            // A target above 128 moves the channel toward 255 by (t - 128)/128 of the gap, and one
            // below 128 moves it toward 0. With t = 0x40 a channel of 200 becomes 200 - (200*64 >>
            // 7) = 100; with t = 0xFF, 100 becomes 100 + (155*127 >> 7) = 253; 0x80 leaves it as
            // it is.
            int32_t up = std::max(t[c] - 128, 0), down = std::max(128 - t[c], 0);
            d[c] = uint8_t(s[c] + (((255 - s[c]) * up) >> 7) - ((s[c] * down) >> 7));
        }
        d[3] = s[3];
    });
}
BENCHMARK(BM_colour_balance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colour_balance_scalar_loop)->Unit(benchmark::kMillisecond);

void BM_brightness(benchmark::State& state) { run_filter<vantox::filter_brightness>(state, 200); }
void BM_brightness_scalar_loop(benchmark::State& state) {
    int32_t value = 200;
    benchmark::DoNotOptimize(value);
    run_loop(state, [value](uint8_t* d, const uint8_t* s) {
        // Level 200 adds 72 to each colour channel: 190 becomes 255 after the clamp.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::clamp(s[c] + value - 128, 0, 255));
        d[3] = s[3];
    });
}
BENCHMARK(BM_brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_brightness_scalar_loop)->Unit(benchmark::kMillisecond);

void BM_saturation(benchmark::State& state) { run_filter<vantox::filter_saturation>(state, 200); }
void BM_saturation_scalar_loop(benchmark::State& state) {
    int32_t value = 200;
    benchmark::DoNotOptimize(value);
    run_loop(state, [value](uint8_t* d, const uint8_t* s) {
        // Each channel moves away from the grey mean by k/128 of its distance; limit shrinks k to
        // the largest factor that keeps every channel in 0..255, so all three share one factor. A
        // channel equal to grey never goes out of range, so diff is never zero in a division. With
        // s = 250, 100, 100: grey is 150 and channel 0 would reach 306, so limit = 5*128/100 = 6,
        // giving 254, 97, 97.
        int32_t grey = (s[0] + s[1] + s[2]) / 3, k = value - 128, limit = k;
        for (int c = 0; c < 3; ++c) {
            int32_t diff = s[c] - grey, n = s[c] + ((diff * k) >> 7);
            if (n > 255) limit = std::min(limit, ((255 - s[c]) * 128) / diff);
            if (n < 0) limit = std::min(limit, (-128 * s[c]) / diff);
        }
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::clamp(s[c] + (((s[c] - grey) * limit) >> 7), 0, 255));
        d[3] = s[3];
    });
}
BENCHMARK(BM_saturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saturation_scalar_loop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
