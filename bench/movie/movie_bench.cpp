// Decoding a 1280x720 MPEG-1 clip and converting every frame to B, G, R, A, as the movie
// player's decode thread does, beside the ffmpeg tool decoding the same clip to raw BGRA on
// the same thread count. Both lines report CPU time summed over their threads (ours from the
// process clock, the tool's from its child-process usage), which other programs on the machine
// do not inflate; the ratios are ours over the tool's decode to BGRA and over its decode alone
// (`-f null`), and `core_share` is the part of one core that playing the clip in real time takes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movies/movie_decoder.h"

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
        std::clock_t start = std::clock();
        vantox::MovieDecoder d;
        std::string error;
        if (!d.open(clip().bytes, vantox::MovieDecoderOptions{0, 0, threads, nullptr}, error))
            return state.SkipWithError(error.c_str());
        vantox::MovieFrame f;
        std::vector<int16_t> s;
        for (vantox::MovieDecoder::Result r; (r = d.next(f, s)) != vantox::MovieDecoder::end;) frames += r == vantox::MovieDecoder::video;
        benchmark::DoNotOptimize(f.pixels.data());
        state.SetIterationTime(double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
    // CPU seconds per second of the clip.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * kFrames / kRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_movie_decode_bgra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run_tool(benchmark::State& state, const std::string& output) {
    if (clip().bytes.empty()) return state.SkipWithError("no ffmpeg tool to make the clip");
    const std::string threads = std::to_string(state.range(0));
    const std::string cmd = "ffmpeg -v error -nostdin -threads " + threads + " -i '" + clip().path.string() +
                            "' -filter_threads " + threads + " " + output;
    for (auto _ : state) {
        double start = children_cpu_seconds();
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("the ffmpeg tool failed");
        state.SetIterationTime(children_cpu_seconds() - start);
    }
}

// The tool converting to BGRA and writing the 1.1 GB of frames into /dev/null: the muxer's copies
// count against it.
void BM_ffmpeg_tool_decode_bgra(benchmark::State& state) { run_tool(state, "-f rawvideo -pix_fmt bgra -y /dev/null"); }
BENCHMARK(BM_ffmpeg_tool_decode_bgra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

// The tool decoding alone, frames handed to the null muxer without conversion or copy: the floor
// under any player, which converts every frame as well.
void BM_ffmpeg_tool_decode_only(benchmark::State& state) { run_tool(state, "-f null -"); }
BENCHMARK(BM_ffmpeg_tool_decode_only)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
