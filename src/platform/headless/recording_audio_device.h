#pragma once
// The audio device of the tests: the real mixer, whose output is pulled by the test with
// render() and kept. `available` false makes open() fail, as a machine without sound does.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio_mixer.h"

namespace vantox {

class RecordingAudioDevice final : public MixingAudioDevice {
public:
    explicit RecordingAudioDevice(uint32_t rate = 44100) { mixer_.set_output_rate(rate); }
    void set_rate(uint32_t rate) { mixer_.set_output_rate(rate); }
    bool open() override;
    void close() override {
        ++closes;
        open_ = false;
    }
    bool is_open() const { return open_; }
    // Mixes frames of output and appends them (interleaved stereo) to the recording.
    void render(uint32_t frames);
    // The recording so far, and clearing it.
    std::vector<int16_t> take();
    std::vector<int16_t> recorded() const;

    bool available = true;
    int opens = 0, closes = 0;

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> recorded_;
};

}  // namespace vantox
