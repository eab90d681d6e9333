// Movie files of any content, opened from memory as a game's movie is (FFmpeg's demuxers
// probing the bytes) and decoded to their end at a small size: the opener refuses them or
// gives frames of the size asked for. Each input has a time limit: a watchdog interrupts the
// reading, as stopping a movie does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/movie_decoder.h"

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(2);
constexpr int kMaxItems = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::atomic<bool> interrupt{false};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> g(m);
        if (!cv.wait_for(g, kTimeLimit, [&] { return done; })) interrupt = true;
    });
    {
        vantox::MovieDecoder d;
        std::string error;
        vantox::MovieDecoderOptions options{48, 32, 1, &interrupt};
        if (d.open(std::vector<uint8_t>(data, data + size), options, error)) {
            vantox::MovieFrame f;
            std::vector<int16_t> samples;
            for (int i = 0; i < kMaxItems && !interrupt; ++i) {
                vantox::MovieDecoder::Result r = d.next(f, samples);
                if (r == vantox::MovieDecoder::end) break;
                if (r == vantox::MovieDecoder::video && f.pixels.size() != size_t(48) * 32 * 4) __builtin_trap();
                if (samples.size() > (size_t(1) << 26)) samples.clear();
            }
        }
    }
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return 0;
}
