/*
 * Lists SDL's audio devices for the machine report and runs one output device whose callback feeds
 * the mixer. Each subsystem start and end, and the hint set before it, is made under
 * sdl_subsystem_lock. open() and close() pair each start with one end through the subsystem_ flag,
 * and the listing starts and ends its own.
 */
#include "platform/sdl/sdl_audio_device.h"

#include "platform/sdl/sdl_library.h"

namespace vantox {

namespace {

void audio_callback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<AudioMixer*>(user);
    // len is in bytes, and a signed 16-bit stereo frame is 4 bytes, so 4096 bytes ask for 1024
    // frames.
    mixer->mix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

// Every wave-format bit: 11.025, 22.05 and 44.1 kHz, 8 and 16 bits, mono and stereo.
constexpr uint32_t kAllWaveFormats = 0xFFF;

}  // namespace

std::vector<AudioDeviceFact> sdl_audio_device_facts(bool capture) {
    std::vector<AudioDeviceFact> out;
    const SdlLibrary* sdl = sdl_library();
    if (!sdl) return out;
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
    int count = sdl->GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const char* name = sdl->GetAudioDeviceName(i, capture ? 1 : 0);
        if (!name) continue;
        AudioDeviceFact fact;
        fact.name = name;
        fact.format_bits = kAllWaveFormats;
        SDL_AudioSpec device_format{};
        // The channel count is only lowered to 1, for a device that reports mono; without the
        // call, or on any other answer, the fact keeps its default.
        if (sdl->GetAudioDeviceSpec && sdl->GetAudioDeviceSpec(i, capture ? 1 : 0, &device_format) == 0 && device_format.channels == 1)
            fact.channels = 1;
        out.push_back(std::move(fact));
    }
    // Ends the start above, so the listing leaves the subsystem's count as it found it.
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return out;
}

SdlAudioDevice::~SdlAudioDevice() { close(); }

bool SdlAudioDevice::open() {
    if (device_ != 0) return true;
    const SdlLibrary* sdl = sdl_library();
    if (!sdl) return false;
    // The joysticks may be starting on their thread: the device opens after them.
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // close_locked ends the subsystem only when this object started it.
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = uint16_t(AudioMixer::kPeriodFrames);  // SDL asks the callback for exactly this
    want.callback = audio_callback;
    want.userdata = &mixer_;
    // The rate is the device's own; the mixer resamples every buffer to it.
    device_ = sdl->OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // Ends the subsystem under the lock already held, since close() would lock the mutex again.
    if (device_ == 0) {
        close_locked();
        return false;
    }
    mixer_.set_output_rate(uint32_t(have.freq));
    open_ = true;
    sdl->PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioDevice::close() {
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    close_locked();
}

void SdlAudioDevice::close_locked() {
    open_ = false;
    const SdlLibrary* sdl = sdl_library();
    if (device_ != 0) sdl->CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) sdl->QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

}  // namespace vantox
