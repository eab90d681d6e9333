#pragma once
// Sound output through SDL2's audio subsystem (PipeWire, PulseAudio, ALSA, or SDL's dummy and
// disk drivers): signed 16-bit stereo, the mixer running in SDL's audio callback.

#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/process.h"

namespace vantox {

// The sound devices SDL lists (outputs, or inputs with capture) for the machine report. SDL
// converts any format a game plays, so every device counts as taking them all; its channels are
// the device's own where SDL can tell them.
std::vector<AudioDeviceFact> sdl_audio_device_facts(bool capture);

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
