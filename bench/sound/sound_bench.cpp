// The sound thread's whole work for 16 looping Ogg Vorbis streams (44.1 kHz stereo) over 10 s
// of output, beside vorbisfile alone decoding the same streams for as long: the ratio is the
// engine's cost over the bare decode. And the delay from a play command to its first sample.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "builder/sound_files.h"
#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/recording_audio_device.h"
#include "platform/posix/host_files_posix.h"
#include "script/object_roots.h"
#include "sound/sound.h"

namespace {

using namespace vantox;

constexpr int kStreams = 16;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kDeviceFrames = 1024;  // what the SDL backend asks for per callback

const std::vector<uint8_t>& tune() {
    static const std::vector<uint8_t> file = builder::ogg_of_pcm(
        kRate, 2, builder::notes_pcm(kRate, 2, 250, {523, 659, 784, 659, 587, 698, 880, 698, 523, 0, 392, 523}));
    return file;
}

// An engine with sound over a temporary game folder holding the tune.
struct Streams {
    std::filesystem::path folder;
    HeadlessPlatform platform;
    RecordingAudioDevice device{kRate};
    std::unique_ptr<PosixHostFiles> files;
    std::vector<std::unique_ptr<ObjectNode>> nodes;
    std::unique_ptr<Engine> engine;

    Streams() {
        std::string templ = (std::filesystem::temp_directory_path() / "vantox-sound-bench-XXXXXX").string();
        folder = ::mkdtemp(templ.data());
        std::ofstream(folder / "tune.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(tune().data()), long(tune().size()));
        files = std::make_unique<PosixHostFiles>(folder.string());
        platform.platform.audio = &device;
        platform.platform.files = files.get();
        engine = std::make_unique<Engine>(platform.platform);
        init_object_trees(*engine);
        engine->core.project.sound = 1;
        create_sound_device(*engine);
    }
    ~Streams() {
        engine.reset();
        std::filesystem::remove_all(folder);
    }
    ObjectNode* play(const std::string& name) {
        nodes.push_back(make_object_node(name, kLeafNode));
        ObjectNode* n = nodes.back().get();
        insert_child_ordered(find_child_of_kind(engine->script.sound_root.get(), "S0", kFindGroup), n, 1);
        create_sound_record(*engine, n)->kind = 1;
        enqueue_sound_command(*engine, n, 1, 0, "tune.ogg");
        enqueue_sound_command(*engine, n, 2, 0);
        return n;
    }
};

// 10 s of output: the device pulls its blocks and the thread turns every 20 ms.
void BM_EngineSixteenOggStreams(benchmark::State& state) {
    Streams s;
    for (int i = 0; i < kStreams; ++i) s.play("s" + std::to_string(i));
    sound_loop_turn(*s.engine);
    std::vector<int16_t> out(kDeviceFrames * 2);
    for (auto _ : state) {
        uint32_t frames = 0, next_turn = 0;
        while (frames < kRate * kSeconds) {
            s.device.mixer().mix(out.data(), kDeviceFrames);
            frames += kDeviceFrames;
            while (next_turn < frames) {
                s.platform.clock.advance(20);
                sound_loop_turn(*s.engine);
                next_turn += kRate / 50;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EngineSixteenOggStreams)->Unit(benchmark::kMillisecond);

struct Memory {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};
size_t mem_read(void* dest, size_t size, size_t count, void* source) {
    auto& m = *static_cast<Memory*>(source);
    size_t n = std::min(size * count, m.data->size() - m.pos);
    std::memcpy(dest, m.data->data() + m.pos, n);
    m.pos += n;
    return n;
}
int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto& m = *static_cast<Memory*>(source);
    m.pos = size_t(whence == SEEK_SET ? offset : whence == SEEK_CUR ? ogg_int64_t(m.pos) + offset
                                                                    : ogg_int64_t(m.data->size()) + offset);
    return 0;
}
long mem_tell(void* source) { return long(static_cast<Memory*>(source)->pos); }

// The yardstick: the same 16 streams decoded for 10 s by vorbisfile, each decoder kept open.
void BM_VorbisfileSixteenStreams(benchmark::State& state) {
    const ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
    std::vector<char> pcm(4096);
    for (auto _ : state) {
        for (int i = 0; i < kStreams; ++i) {
            Memory m{&tune()};
            OggVorbis_File vf;
            ov_open_callbacks(&m, &vf, nullptr, 0, callbacks);
            int64_t bytes = 0;
            int bitstream = 0;
            while (bytes < int64_t(kRate) * 4 * kSeconds) {
                long got = ov_read(&vf, pcm.data(), int(pcm.size()), 0, 2, 1, &bitstream);
                if (got <= 0) {
                    ov_pcm_seek(&vf, 0);
                    continue;
                }
                bytes += got;
            }
            ov_clear(&vf);
        }
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_VorbisfileSixteenStreams)->Unit(benchmark::kMillisecond);

// From the play command to the first sample the device mixes, with the thread running: the
// command's wait on the thread, plus the device's own block that plays it.
void BM_PlayToFirstSample(benchmark::State& state) {
    Streams s;
    start_sound_system(*s.engine);
    for (auto _ : state) {
        state.PauseTiming();
        static int count = 0;
        ObjectNode* n = s.play("p" + std::to_string(count++));
        state.ResumeTiming();
        auto begin = std::chrono::steady_clock::now();
        int64_t ticket = enqueue_sound_command(*s.engine, n, 13, 0);
        wait_sound_command(*s.engine, ticket);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        state.counters["to_first_sample_ms"] = ms + 1000.0 * kDeviceFrames / kRate;
        state.PauseTiming();
        enqueue_sound_command(*s.engine, n, 14, 0);
        state.ResumeTiming();
    }
    stop_sound_system(*s.engine);
}
BENCHMARK(BM_PlayToFirstSample)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
