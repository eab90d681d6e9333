// The SDL output path once, on SDL's disk driver: what the audio callback writes is what the
// mixer makes of the buffers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_input_devices.h"

namespace vantox {
namespace sdl_audio_test {
namespace {

TEST(SdlAudio, TheDiskDriverPlaysWhatTheMixerMixes) {
    std::filesystem::path out = std::filesystem::temp_directory_path() / ("vantox-sdl-audio-" + std::to_string(::getpid()));
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    {
        SdlAudioDevice device;
        ASSERT_TRUE(device.open());
        const uint32_t rate = device.mixer().output_rate();
        auto buffer = device.create_buffer({2, rate, 16, 4}, rate * 4);
        ASSERT_TRUE(buffer);
        std::vector<uint8_t> frames;
        for (uint32_t f = 0; f < rate; ++f)
            for (int16_t s : {int16_t(1000), int16_t(-3000)}) {
                frames.push_back(uint8_t(uint16_t(s)));
                frames.push_back(uint8_t(uint16_t(s) >> 8));
            }
        buffer->write(0, frames.data(), uint32_t(frames.size()));
        buffer->set_volume(-1204);
        buffer->play_looping();
        uint32_t play = 0, write = 0;
        for (int i = 0; i < 200 && play < 16384; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            buffer->position(play, write);
        }
        EXPECT_GE(play, 16384u);
        buffer.reset();
        device.close();
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    ASSERT_GE(bytes.size(), 4096u);
    const int16_t left = int16_t((int64_t(1000) * gain_of_millibels(-1204)) >> 16);
    const int16_t right = int16_t((int64_t(-3000) * gain_of_millibels(-1204)) >> 16);
    // Blocks mixed before play began are silent; every other frame is the scaled pair.
    size_t played = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t l = int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        int16_t r = int16_t(uint16_t(uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8));
        if (l == 0 && r == 0) continue;
        ASSERT_EQ(l, left) << i;
        ASSERT_EQ(r, right) << i;
        ++played;
    }
    EXPECT_GE(played, 4096u);
}

// SDL is loaded and the joysticks are found on a thread while the program starts: the sound
// device opened meanwhile waits its turn, every question waits for the devices, and an object
// dropped before anyone asked ends its thread.
TEST(SdlStart, TheSoundDeviceOpensWhileTheJoysticksStart) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int round = 0; round < 3; ++round) {
        SdlInputDevices joysticks;
        SdlAudioDevice audio;
        ASSERT_TRUE(audio.open()) << round;
        EXPECT_GT(audio.mixer().output_rate(), 0u);
        int32_t count = joysticks.joystick_count();
        EXPECT_GE(count, 0);
        EXPECT_LE(count, max_joysticks);
        joysticks.poll();
        JoystickState state;
        EXPECT_FALSE(joysticks.joystick_state(count, state));
        audio.close();
    }
    for (int round = 0; round < 3; ++round) SdlInputDevices dropped;
}

// The machine report's sound devices come from SDL: the disk driver offers its one output
// device, named; it lists no input.
TEST(SdlAudio, TheReportListsTheDevicesSdlOffers) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    std::vector<AudioDeviceFact> outputs = sdl_audio_device_facts(false);
    ASSERT_FALSE(outputs.empty());
    for (const AudioDeviceFact& d : outputs) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_EQ(d.format_bits, 0xFFFu);
        EXPECT_TRUE(d.channels == 1 || d.channels == 2);
    }
    // The listing leaves the subsystem as it found it: a device still opens.
    SdlAudioDevice device;
    EXPECT_TRUE(device.open());
}

}  // namespace
}  // namespace sdl_audio_test
}  // namespace vantox
