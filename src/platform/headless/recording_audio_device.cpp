/*
 * Mixes on the caller's thread and appends the output under a lock, so take() and recorded() can
 * run while another thread renders.
 */
#include "platform/headless/recording_audio_device.h"

namespace vantox {

bool RecordingAudioDevice::open() {
    ++opens;
    open_ = available;
    return available;
}

void RecordingAudioDevice::render(uint32_t frames) {
    // Two samples per frame, left then right, so 512 frames fill 1024 samples.
    std::vector<int16_t> out(size_t(frames) * 2);
    mixer_.mix(out.data(), frames);
    std::lock_guard<std::mutex> g(mutex_);
    recorded_.insert(recorded_.end(), out.begin(), out.end());
}

std::vector<int16_t> RecordingAudioDevice::take() {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<int16_t> out;
    out.swap(recorded_);
    return out;
}

std::vector<int16_t> RecordingAudioDevice::recorded() const {
    std::lock_guard<std::mutex> g(mutex_);
    return recorded_;
}

}  // namespace vantox
