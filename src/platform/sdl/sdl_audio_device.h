#pragma once
// Sound output through SDL2's audio subsystem (PipeWire, PulseAudio, ALSA, or SDL's dummy and
// disk drivers): signed 16-bit stereo, the mixer running in SDL's audio callback.

#include <cstdint>

#include "platform/audio_mixer.h"

namespace vantox {

class SdlAudioDevice final : public MixingAudioDevice {
public:
    ~SdlAudioDevice() override;
    bool open() override;
    void close() override;

private:
    void close_locked();

    uint32_t device_ = 0;
    bool subsystem_ = false;
};

}  // namespace vantox
