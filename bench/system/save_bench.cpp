// Saves and loads of a whole game state through the script commands: 1,000 slots each holding
// a whole variable of 10 elements (ints, doubles and texts, 10,000 elements in all) and eight
// 1280 x 720 layers of photograph-like pixels. The peer compresses (and inflates) the same
// blobs with zlib at level 1 alone. The saves run without flushing to disk; BM_SaveFlushed
// gives the flush's cost apart. BM_Update saves a few slots into that whole file (a rewrite that
// keeps every other record); its peer compresses the same few blobs and writes a plain file of
// the same size from memory. BM_SaveTickHold saves a game's few variables, flushed to disk, every
// frame at 60 frames a second and gives the longest and the mean tick: the flush runs on the
// writer thread, so a tick never waits out a slow disk (a frame is 16.7 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "builder/save_writer.h"
#include "graphics/layer.h"
#include "platform/posix/host_files_posix.h"
#include "tree/object_tree.h"
#include "script/variables.h"
#include "system/save_commands.h"
#include "support/test_game.h"

namespace {

using GameHarness = vantox::test::TestGame;

constexpr int kVariables = 1000, kElements = 10, kLayers = 8, kWidth = 1280, kHeight = 720;
// The slots an update saves again: variables from the start, the middle and the end of the file,
// so that the records kept around them are several ranges.
constexpr int kUpdatedSlots[] = {1, 250, 500, 750, 1000};

std::string declarations() {
    std::string s;
    for (int v = 0; v < kVariables; ++v)
        s += "var v" + std::to_string(v) + (v % 3 == 0 ? " int " : v % 3 == 1 ? " double " : " text ") +
             std::to_string(kElements) + "\n";
    return s + "script 0 main.txt\nlabel SYSTEM_START\n";
}

// Every variable and layer staged and saved whole.
std::string save_everything() {
    std::string s;
    for (int v = 0; v < kVariables; ++v) s += "save 1 = " + std::to_string(v + 1) + "; 2 = v" + std::to_string(v) + "[]\n";
    for (int l = 0; l < kLayers; ++l)
        s += "save 1 = " + std::to_string(kVariables + l + 1) + "; 3 = \"l" + std::to_string(l) + "\"\n";
    return s + "save 0 = \"bench\"\n";
}

// A save and a load of everything, again and again.
std::string game_source() {
    std::string s = declarations() + "label SAVE\n" + save_everything() + "yield\n";
    for (int v = 0; v < kVariables; ++v)
        s += "load 0 = \"bench\"; 1 = " + std::to_string(v + 1) + "; 2 = v" + std::to_string(v) + "[]\n";
    for (int l = 0; l < kLayers; ++l)
        s += "load 0 = \"bench\"; 1 = " + std::to_string(kVariables + l + 1) + "; 3 = \"l" + std::to_string(l) + "\"\n";
    return s + "yield\ngoto 0 = \"SAVE\"\n";
}

// Everything saved once; then saves of the updated slots, again and again.
std::string update_source() {
    std::string s = declarations() + save_everything() + "yield\nlabel UPDATE\n";
    for (int slot : kUpdatedSlots) s += "save 1 = " + std::to_string(slot) + "; 2 = v" + std::to_string(slot - 1) + "[]\n";
    return s + "save 0 = \"bench\"\nyield\ngoto 0 = \"UPDATE\"\n";
}

// Smooth shapes with sensor-like noise, as photographs have, not flat fills.
std::vector<uint32_t> photo(int seed) {
    std::mt19937 random{uint32_t(seed)};
    std::vector<uint32_t> px(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double u = x / 97.0 + seed, w = y / 61.0;
            auto channel = [&](double phase) {
                int v = int(128 + 90 * std::sin(u + phase) * std::cos(w - phase)) + int(random() % 9) - 4;
                return uint32_t(std::clamp(v, 0, 255));
            };
            px[size_t(y) * kWidth + x] = 0xFF000000u | channel(0) << 16 | channel(1.3) << 8 | channel(2.1);
        }
    return px;
}

struct State {
    std::vector<std::vector<uint8_t>> blobs;  // the same bytes the save compresses
    std::vector<std::vector<uint8_t>> streams;
};

std::unique_ptr<GameHarness> make_game(State* peer, bool update = false) {
    auto g = std::make_unique<GameHarness>(update ? update_source() : game_source());
    if (g->start_script() != 0) return nullptr;
    vantox::Engine& e = g->engine();
    vantox::ObjectNode* w0 = vantox::find_layer_node(e, e.script.layer_root.get(), "W0", vantox::kFindGroup);
    vantox::LayerState* screen = vantox::new_layer_state(e, w0);
    screen->width = kWidth;
    screen->height = kHeight;
    for (int v = 0; v < kVariables; ++v) {
        std::string name = "v";
        name += std::to_string(v);
        int32_t n = g->var_number(name);
        std::vector<int64_t> ints;
        std::vector<double> doubles;
        std::vector<std::string> texts;
        for (int k = 0; k < kElements; ++k) {
            if (v % 3 == 0) vantox::store_int_element(e, n, k, ints.emplace_back(int64_t(v) * 7919 + k));
            if (v % 3 == 1) vantox::store_float_element(e, n, k, doubles.emplace_back(v / 3.0 + k));
            if (v % 3 == 2) vantox::store_string_element(e, n, k, texts.emplace_back("text " + std::to_string(v * k)));
        }
        if (peer)
            peer->blobs.push_back(v % 3 == 0   ? vantox::builder::int_blob({kElements}, ints)
                                  : v % 3 == 1 ? vantox::builder::double_blob({kElements}, doubles)
                                               : vantox::builder::text_blob({kElements}, texts));
    }
    for (int l = 0; l < kLayers; ++l) {
        std::vector<uint32_t> px = photo(l);
        vantox::ObjectNode* node =
            vantox::create_layer_node(e, e.script.layer_root.get(), "W0/l" + std::to_string(l), 0, l + 1);
        vantox::LayerState* b = vantox::new_layer_state(e, node);
        b->pixels = vantox::alloc_pixel_buffer(e, nullptr, kWidth, kHeight, nullptr);
        b->width = kWidth;
        b->height = kHeight;
        std::memcpy(b->pixels, px.data(), px.size() * 4);
        if (peer) peer->blobs.push_back(vantox::builder::image_blob(kWidth, kHeight, px));
    }
    return g;
}

vantox::PosixHostFiles& files(GameHarness& g) { return dynamic_cast<vantox::PosixHostFiles&>(*g.engine().platform.files); }

// Pages the process touched for the first time (every thread): on a virtual machine each costs
// an exit to the host, and a save that takes fresh buffers pays one per page.
int64_t minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

void run_saves(benchmark::State& state, bool flushed) {
    auto g = make_game(nullptr);
    if (!g) return state.SkipWithError("the benchmark game did not start");
    files(*g).flush_to_disk = flushed;
    g->run_frames(2);  // a save and a load before the timing, as the yardstick's buffer is touched
    int64_t faults = 0;
    for (auto _ : state) {
        faults -= minor_faults();
        g->run_frames(1);  // the save
        vantox::finish_pending_save(g->engine());  // its write too, not ended in the untimed load
        faults += minor_faults();
        state.PauseTiming();
        g->run_frames(1);  // the load, timed in BM_Load
        state.ResumeTiming();
    }
    if (!g->report_codes().empty()) state.SkipWithError("the save reported an error");
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

void BM_Save(benchmark::State& state) { run_saves(state, false); }

// The first save of a game: no buffers of an earlier write to use again.
void BM_SaveFirst(benchmark::State& state) {
    std::unique_ptr<GameHarness> g;
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.reset();
        g = make_game(nullptr);
        if (!g) return state.SkipWithError("the benchmark game did not start");
        files(*g).flush_to_disk = false;
        state.ResumeTiming();
        faults -= minor_faults();
        g->run_frames(1);
        vantox::finish_pending_save(g->engine());
        faults += minor_faults();
    }
    if (g && !g->report_codes().empty()) state.SkipWithError("the save reported an error");
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
void BM_SaveFlushed(benchmark::State& state) { run_saves(state, true); }

void BM_Load(benchmark::State& state) {
    auto g = make_game(nullptr);
    if (!g) return state.SkipWithError("the benchmark game did not start");
    files(*g).flush_to_disk = false;
    for (auto _ : state) {
        state.PauseTiming();
        g->run_frames(1);
        state.ResumeTiming();
        g->run_frames(1);
    }
    if (!g->report_codes().empty()) state.SkipWithError("the load reported an error");
}

void BM_ZlibCompress(benchmark::State& state) {
    State peer;
    auto g = make_game(&peer);
    // One output buffer, touched before the timing starts: zlib alone, with no fresh pages.
    std::vector<uint8_t> out;
    for (const auto& b : peer.blobs) out.resize(std::max<size_t>(out.size(), compressBound(uLong(b.size()))));
    int64_t faults = -minor_faults();
    for (auto _ : state)
        for (const auto& b : peer.blobs) {
            uLongf n = compressBound(uLong(b.size()));
            out.resize(n);
            compress2(out.data(), &n, b.data(), uLong(b.size()), 1);
            benchmark::DoNotOptimize(out.data());
        }
    faults += minor_faults();
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

void BM_ZlibUncompress(benchmark::State& state) {
    State peer;
    auto g = make_game(&peer);
    for (const auto& b : peer.blobs) {
        uLongf n = compressBound(uLong(b.size()));
        std::vector<uint8_t> s(n);
        compress2(s.data(), &n, b.data(), uLong(b.size()), 1);
        s.resize(n);
        peer.streams.push_back(std::move(s));
    }
    std::vector<uint8_t> out;
    for (auto _ : state)
        for (size_t i = 0; i < peer.streams.size(); ++i) {
            uLongf n = uLongf(peer.blobs[i].size());
            out.resize(n);
            uncompress(out.data(), &n, peer.streams[i].data(), uLong(peer.streams[i].size()));
            benchmark::DoNotOptimize(out.data());
        }
}

// The file the update game saved whole, ready for updates.
std::unique_ptr<GameHarness> make_saved_game(State* peer) {
    auto g = make_game(peer, true);
    if (!g) return nullptr;
    files(*g).flush_to_disk = false;
    g->run_frames(1);
    if (!g->report_codes().empty()) return nullptr;
    return g;
}

void BM_Update(benchmark::State& state) {
    auto g = make_saved_game(nullptr);
    if (!g) return state.SkipWithError("the benchmark game did not save");
    for (auto _ : state) g->run_frames(1);
    if (!g->report_codes().empty()) state.SkipWithError("the update reported an error");
    state.counters["file_mb"] = double(std::filesystem::file_size(g->folder() + "save/bench.sd")) / 1e6;
}

void BM_UpdatePlainWrite(benchmark::State& state) {
    State peer;
    auto g = make_saved_game(&peer);
    if (!g) return state.SkipWithError("the benchmark game did not save");
    const std::vector<uint8_t> file(std::filesystem::file_size(g->folder() + "save/bench.sd"), 0x5A);
    const std::string plain = g->folder() + "save/plain.bin";
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (int slot : kUpdatedSlots) {
            const std::vector<uint8_t>& b = peer.blobs[size_t(slot - 1)];
            uLongf n = compressBound(uLong(b.size()));
            out.resize(n);
            compress2(out.data(), &n, b.data(), uLong(b.size()), 1);
            benchmark::DoNotOptimize(out.data());
        }
        int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, file.data(), file.size()) != ssize_t(file.size()) || ::close(fd) != 0)
            return state.SkipWithError("the plain file could not be written");
    }
}

// A few variables saved into one file each frame, flushed, with the engine's own wait.
void BM_SaveTickHold(benchmark::State& state) {
    std::string s = "var a int 10\nvar b double 10\nvar c text 10\nscript 0 main.txt\nlabel SYSTEM_START\n"
                    "save 1 = 1; 2 = a[]\nsave 1 = 2; 2 = b[]\nsave 1 = 3; 2 = c[]\nsave 0 = \"tick\"\nyield\n"
                    "goto 0 = \"SYSTEM_START\"\n";
    GameHarness g(s);
    if (g.start_script() != 0) return state.SkipWithError("the benchmark game did not start");
    vantox::Engine& e = g.engine();
    files(g).flush_to_disk = true;
    e.system.save.write_wait_ms = -1;  // half a frame, as the engine runs
    e.core.frame_clock.frames_per_second = 60;
    double longest = 0, total = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        g.run_frames(1);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, ms);
        total += ms;
        ++ticks;
    }
    vantox::finish_pending_save(e);
    if (!g.report_codes().empty()) state.SkipWithError("the save reported an error");
    state.counters["longest_tick_ms"] = longest;
    state.counters["mean_tick_ms"] = ticks ? total / double(ticks) : 0;
    state.counters["frame_ms"] = 1000.0 / 60;
}

// The CPU time of the whole process: the save hands its file to a writer thread, whose work
// counts too.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SaveFirst)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SaveFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTickHold)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatePlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
