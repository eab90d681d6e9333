#pragma once
// One movie playing: a decode thread of its own fills a short queue of converted frames and
// streams the sound into a ring on the sound device, where the mixer plays it with the game's
// sounds. The sound is the clock: the frame thread asks for the frame due at the time played
// so far, and frames that came due in between are dropped rather than shown late. A movie
// without sound (or a machine without a sound device) runs on the engine's clock instead.
//
// The player's owner stops it with stop() (idempotent, always returns) or by destroying it;
// the decode thread waits for nothing its owner cannot end.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/owned_thread.h"
#include "platform/thread_signal.h"
#include "movies/state.h"
#include "movies/movie_decoder.h"

namespace vantox {

class AudioBuffer;
class AudioDevice;
class Clock;

class MoviePlayer {
public:
    // The device may be null or closed: the movie then plays silent on the clock.
    MoviePlayer(AudioDevice* audio, Clock& clock);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Opens the movie for frames of out_width x out_height (0: the movie's own size): true,
    // or false with the reason.
    bool open(std::vector<uint8_t> data, int32_t out_width, int32_t out_height, std::string& error);
    // Starts (or, after pause(), resumes) playing.
    void play();
    // Holds the picture and the sound where they are; play() goes on from there.
    void pause();
    // Ends the decode thread and releases the sound ring; idempotent.
    void stop();
    void set_volume(int32_t millibels);

    // The frame due now, when it is one not returned before; null otherwise. Frames that came
    // due before it are dropped. The frame stays valid until the next call.
    const MovieFrame* take_due_frame();
    // Beats once for each picture as it comes due (the first as soon as it is decoded), so the
    // ticking thread can show it without waiting for its next tick.
    ThreadSignal& pictures() { return pictures_; }
    // Everything decoded has been shown or dropped, and the sound has played out.
    bool finished();
    // The time played, in microseconds.
    int64_t clock_us();
    // How far the sound handed to the device reaches, in microseconds (0 without a device).
    int64_t sound_written_us() const { return audio_written_us_.load(std::memory_order_acquire); }
    // The decoder has given out everything.
    bool decoded_all();
    // The movie has pictures and none has been taken yet, though one may still come.
    bool awaiting_first_picture();
    // What went wrong while decoding; empty when nothing did.
    std::string fault();
    // Damaged packets that decoding got past, one line each.
    std::string notes();
    MovieStats stats();
    int32_t width() const { return decoder_.width(); }
    int32_t height() const { return decoder_.height(); }

private:
    void decode_main();
    void poll_audio_clock();
    bool write_audio(std::vector<int16_t>& pending, size_t& offset);
    void prime_ring();
    void signal_due_picture();
    // No picture shown or dropped yet; with mutex_ held.
    bool none_taken() const { return stats_.frames_shown == 0 && stats_.frames_dropped == 0; }

    AudioDevice* device_;
    Clock& clock_;
    MovieDecoder decoder_;
    std::atomic<bool> interrupt_{false};

    std::mutex mutex_;  // guards the fields below
    std::deque<MovieFrame> queue_;
    std::vector<MovieFrame> spare_;
    MovieFrame current_;
    bool decode_done_ = false;
    int64_t last_end_us_ = 0;  // when the last decoded frame stops being shown
    std::string fault_;
    std::string notes_;
    MovieStats stats_;
    bool front_signalled_ = false;  // the queue's first picture has had its beat
    bool ring_primed_ = false;  // the voice may play; set by the decode thread, read there unlocked

    // Sound: the ring, written by the decode thread only; the time played is published.
    std::unique_ptr<AudioBuffer> ring_;
    uint32_t ring_frames_ = 0;
    uint32_t last_play_frame_ = 0;
    int64_t played_frames_ = 0;
    int64_t written_frames_ = 0;
    int32_t volume_mb_ = 0;
    std::atomic<int64_t> audio_clock_us_{0};
    std::atomic<int64_t> audio_written_us_{0};
    std::atomic<bool> audio_drained_{false};

    // The engine clock, for movies without sound: milliseconds at the start, and held while
    // paused. Set by the owner's thread, read by the decode thread too.
    bool use_audio_clock_ = false;
    std::atomic<bool> playing_{false};
    std::atomic<uint32_t> start_ms_{0};
    std::atomic<int64_t> paused_at_us_{0};

    ThreadSignal pictures_;
    ThreadSignal wake_;
    OwnedThread thread_;
};

}  // namespace vantox
