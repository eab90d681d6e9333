// Movie files of any content, opened from memory as a game's movie is (the MPEG-1 program stream
// reader, or FFmpeg's demuxers probing the bytes) and decoded to their end at a small size: the
// opener refuses them or gives frames of the size asked for, and a fault it stops at is named.
// Each input has a time limit: a watchdog interrupts the reading, as stopping a movie does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movies/movie_decoder.h"

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(2);
constexpr int kMaxItems = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the program starts: the early load, then the warm-up beside the decoders.
    static const bool warmed = [] {
        vantox::MovieDecoder::load();
        vantox::MovieDecoder::warm_up();
        return true;
    }();
    (void)warmed;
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
            if (d.has_video() && (d.width() != 48 || d.height() != 32 || d.source_width() <= 0 || d.source_height() <= 0))
                __builtin_trap();
            vantox::MovieFrame f;
            std::vector<int16_t> samples;
            for (int i = 0; i < kMaxItems && !interrupt; ++i) {
                vantox::MovieDecoder::Result r = d.next(f, samples);
                if (r == vantox::MovieDecoder::end) break;
                if (r == vantox::MovieDecoder::fault && d.fault_text().empty()) __builtin_trap();
                if (r == vantox::MovieDecoder::video && f.pixels.size() != size_t(48) * 32 * 4) __builtin_trap();
                if (samples.size() > (size_t(1) << 26)) samples.clear();
            }
            if (!d.notes().empty() && d.notes().back() == '\n') __builtin_trap();  // one line each, none empty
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
