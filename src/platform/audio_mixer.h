#pragma once
// The software mixer behind every audio device: the buffers of audio_device.h and the mix of
// the playing ones into signed 16-bit stereo at the output rate. An output backend (SDL, or
// the recording double of the tests) calls mix() from its own thread. mix() takes no lock,
// allocates nothing and never waits: buffers are published to it through atomic slots, and a
// released buffer is freed only once no mix that could still see it is running.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio_device.h"

namespace vantox {

// The gain of an attenuation as a 16.16 factor: exactly 65536 at 0 mB, 0 at -10000 and below.
int32_t gain_of_millibels(int32_t millibels);

class AudioMixer {
public:
    static constexpr uint32_t kMaxBuffers = 1024;
    // The most output frames a backend asks of one mix() call: one period of the device.
    static constexpr uint32_t kPeriodFrames = 1024;

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void set_output_rate(uint32_t rate);
    uint32_t output_rate() const { return output_rate_.load(std::memory_order_relaxed); }
    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t bytes);
    // Mixes frames of interleaved stereo into out, silence where nothing plays.
    void mix(int16_t* out, uint32_t frames);

    struct Voice;

private:
    friend class MixerBuffer;
    void release(Voice* v);
    void mix_chunk(int16_t* out, uint32_t frames);

    std::array<std::atomic<Voice*>, kMaxBuffers> slots_{};
    std::atomic<uint32_t> slot_count_{0};  // slots in use are below this
    std::atomic<uint64_t> mix_sequence_{0};  // odd while a mix runs
    std::atomic<uint32_t> output_rate_{44100};
    static constexpr uint32_t kChunkFrames = 1024;
    std::array<int32_t, kChunkFrames * 2> accumulator_{};
};

// A device whose output is the mixer; backends add how the output is played.
class MixingAudioDevice : public AudioDevice {
public:
    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t bytes) override;
    AudioMixer& mixer() { return mixer_; }

protected:
    std::atomic<bool> open_{false};
    AudioMixer mixer_;
};

}  // namespace vantox
