// Decoding a 1280x720 MPEG-1 clip and converting every frame to B, G, R, A, as the movie
// player's decode thread does, beside the ffmpeg tool decoding the same clip to raw BGRA on
// the same thread count. Both lines report real time (the tool runs as a child process); the
// ratio is ours over the tool's, and `core_share` is the part of one core that playing the
// clip in real time takes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/movie_decoder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 300;
constexpr double kRate = 30.0;

struct Clip {
    fs::path path;
    std::vector<uint8_t> bytes;
    Clip() {
        path = fs::temp_directory_path() / "vantox_bench_clip_720p.mpg";
        std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 "
                          "-c:v mpeg1video -b:v 6M -f mpeg '" + path.string() + "'";
        if (std::system(cmd.c_str()) != 0) return;
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Clip() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

const Clip& clip() {
    static const Clip c;
    return c;
}

void BM_movie_decode_bgra(benchmark::State& state) {
    if (clip().bytes.empty()) return state.SkipWithError("no ffmpeg tool to make the clip");
    const int threads = int(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        vantox::MovieDecoder d;
        std::string error;
        if (!d.open(clip().bytes, vantox::MovieDecoderOptions{0, 0, threads, nullptr}, error))
            return state.SkipWithError(error.c_str());
        vantox::MovieFrame f;
        std::vector<int16_t> s;
        for (vantox::MovieDecoder::Result r; (r = d.next(f, s)) != vantox::MovieDecoder::end;) frames += r == vantox::MovieDecoder::video;
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
    // Seconds per iteration over the clip's seconds.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * kRate / kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_movie_decode_bgra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ffmpeg_tool_decode_bgra(benchmark::State& state) {
    if (clip().bytes.empty()) return state.SkipWithError("no ffmpeg tool to make the clip");
    const std::string threads = std::to_string(state.range(0));
    const std::string cmd = "ffmpeg -v error -nostdin -threads " + threads + " -i '" + clip().path.string() +
                            "' -filter_threads " + threads + " -f rawvideo -pix_fmt bgra -y /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("the ffmpeg tool failed");
}
BENCHMARK(BM_ffmpeg_tool_decode_bgra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
