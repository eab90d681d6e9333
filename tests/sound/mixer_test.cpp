// The software mixer behind the audio devices: the decibel law, pan, cursors that advance at a
// buffer's own rate, sample formats, and buffers released while the output mixes.
// ctest label: threads
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/headless/recording_audio_device.h"

namespace vantox {
namespace mixer_test {
namespace {

std::vector<uint8_t> constant16(uint32_t frames, int16_t left, int16_t right) {
    std::vector<uint8_t> d;
    for (uint32_t f = 0; f < frames; ++f)
        for (int16_t s : {left, right}) {
            d.push_back(uint8_t(uint16_t(s)));
            d.push_back(uint8_t(uint16_t(s) >> 8));
        }
    return d;
}

int16_t scaled(int32_t s, int32_t millibels) { return int16_t((int64_t(s) * gain_of_millibels(millibels)) >> 16); }

TEST(AudioMixer, GainFollowsTenToTheMillibelsOverTwoThousand) {
    EXPECT_EQ(gain_of_millibels(0), 65536);
    EXPECT_EQ(gain_of_millibels(-10000), 0);
    EXPECT_EQ(gain_of_millibels(-20000), 0);
    EXPECT_EQ(gain_of_millibels(-1204), std::lround(65536 * std::pow(10.0, -1204 / 2000.0)));
    // -1204 mB is a quarter of the amplitude, within rounding.
    EXPECT_NEAR(gain_of_millibels(-1204), 16384, 20);
}

TEST(AudioMixer, VolumeAndPanScaleEachChannel) {
    RecordingAudioDevice dev(8000);
    ASSERT_TRUE(dev.open());
    AudioFormat f{2, 8000, 16, 4};
    auto buf = dev.create_buffer(f, 16000 * 2);
    ASSERT_TRUE(buf);
    auto data = constant16(8000, 20000, -12000);
    ASSERT_TRUE(buf->write(0, data.data(), uint32_t(data.size())));
    struct Case {
        int32_t volume, pan, left_mb, right_mb;
    } cases[] = {
        {0, 0, 0, 0},
        {-1204, 0, -1204, -1204},
        {0, 1204, -1204, 0},     // right of centre: the left is attenuated
        {0, -2408, 0, -2408},
        {-600, 10000, -10000, -600},
        {-10000, 0, -10000, -10000},
    };
    buf->play_looping();
    for (const Case& c : cases) {
        buf->set_volume(c.volume);
        buf->set_pan(c.pan);
        dev.take();
        dev.render(4);
        auto out = dev.take();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[size_t(2 * i)], scaled(20000, c.left_mb)) << c.volume << " " << c.pan;
            EXPECT_EQ(out[size_t(2 * i + 1)], scaled(-12000, c.right_mb)) << c.volume << " " << c.pan;
        }
    }
}

TEST(AudioMixer, CursorAdvancesAtTheBufferFrequencyAndWraps) {
    RecordingAudioDevice dev(8000);
    ASSERT_TRUE(dev.open());
    auto buf = dev.create_buffer({1, 8000, 16, 2}, 1000);  // 500 frames
    ASSERT_TRUE(buf);
    uint32_t play = 1, write = 1;
    dev.render(100);
    ASSERT_TRUE(buf->position(play, write));
    EXPECT_EQ(play, 0u);  // not playing yet
    buf->play_looping();
    dev.render(100);
    buf->position(play, write);
    EXPECT_EQ(play, 200u);
    buf->set_frequency(4000);
    dev.render(100);
    buf->position(play, write);
    EXPECT_EQ(play, 300u);
    buf->set_frequency(16000);
    dev.render(400);  // 800 frames: wraps past 500 once
    buf->position(play, write);
    EXPECT_EQ(play, (150u + 800u) % 500u * 2u);
    buf->stop();
    dev.render(100);
    uint32_t again = 0;
    buf->position(again, write);
    EXPECT_EQ(again, play);
}

// A writer keeps clear of the read-ahead past the play cursor: one pass of the output (1024
// frames) comes out the same whatever the ring holds from there on, at any speed and from any
// point within a frame. A writer that read the cursor keeps clear of the write margin: the pass
// under way and a whole mix() call after it come out the same whatever the ring holds from there.
TEST(AudioMixer, APassReadsNothingFromTheReadAheadOn) {
    struct Case {
        uint32_t output_rate, frequency, frames_before;
        uint32_t read_ahead_frames, write_margin_frames;
    } cases[] = {
        {8000, 8000, 0, 1025, 2049},    // the passes' frames and the next, for the interpolation
        {8000, 8000, 300, 1025, 2049},
        {44100, 22050, 3, 514, 1026},   // half speed, from halfway into a frame
        {22050, 44100, 5, 2048, 4096},  // double speed
        {44100, 48000, 7, 1116, 2231},
        {48000, 11025, 9, 237, 473},
    };
    constexpr uint32_t kFrames = 8192;
    std::vector<uint8_t> ramp;
    for (uint32_t f = 0; f < kFrames; ++f)
        for (int16_t s : {int16_t(f * 3), int16_t(-int32_t(f) * 3)}) {
            ramp.push_back(uint8_t(uint16_t(s)));
            ramp.push_back(uint8_t(uint16_t(s) >> 8));
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.output_rate << " Hz, from " << c.frames_before);
        // `frames` of output from where frames_before left the cursor; with `other`, the ring from
        // the read-ahead (or the write margin) on, up to the play cursor round the ring, holds
        // other sound.
        auto pass = [&](bool other, bool margin) {
            RecordingAudioDevice dev(c.output_rate);
            EXPECT_TRUE(dev.open());
            auto buf = dev.create_buffer({2, c.frequency, 16, 4}, kFrames * 4);
            EXPECT_TRUE(buf);
            if (!buf) return std::vector<int16_t>{};
            buf->write(0, ramp.data(), uint32_t(ramp.size()));
            buf->play_looping();
            dev.render(c.frames_before);
            uint32_t play = 0, write = 0;
            EXPECT_TRUE(buf->position(play, write));
            EXPECT_EQ(write, play);
            EXPECT_EQ(buf->read_ahead(), c.read_ahead_frames * 4);
            EXPECT_EQ(buf->write_margin(), c.write_margin_frames * 4);
            const uint32_t ahead = margin ? buf->write_margin() : buf->read_ahead();
            if (other) {
                auto loud = constant16(kFrames - ahead / 4, 32767, -32768);
                buf->write((play + ahead) % (kFrames * 4), loud.data(), uint32_t(loud.size()));
            }
            dev.take();
            dev.render(1024);
            if (margin) dev.render(AudioMixer::kPeriodFrames);
            return dev.take();
        };
        for (bool margin : {false, true}) {
            auto same = pass(false, margin);
            EXPECT_EQ(same.size(), margin ? 2048u + 2 * AudioMixer::kPeriodFrames : 2048u);
            EXPECT_TRUE(pass(true, margin) == same) << "margin " << margin;
        }
    }
}

TEST(AudioMixer, EightBitAndMonoSamplesAndHalfSpeedInterpolation) {
    RecordingAudioDevice dev(8000);
    ASSERT_TRUE(dev.open());
    auto buf8 = dev.create_buffer({1, 8000, 8, 1}, 4);
    ASSERT_TRUE(buf8);
    const uint8_t bytes[] = {128, 192, 0, 255};
    buf8->write(0, bytes, 4);
    buf8->play_looping();
    dev.render(4);
    auto out = dev.take();
    const int16_t expect[] = {0, 64 * 256, -128 * 256, 127 * 256};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[size_t(2 * i)], expect[i]);
        EXPECT_EQ(out[size_t(2 * i + 1)], expect[i]);
    }
    // Half speed: every second output frame lies halfway between two.
    buf8->set_frequency(4000);
    dev.render(4);
    out = dev.take();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 32 * 256);
    EXPECT_EQ(out[4], 64 * 256);
}

TEST(AudioMixer, RefusesFormatsItCannotPlayAndClosedDevices) {
    RecordingAudioDevice dev(8000);
    EXPECT_FALSE(dev.create_buffer({2, 8000, 16, 4}, 400));  // not open
    ASSERT_TRUE(dev.open());
    EXPECT_FALSE(dev.create_buffer({3, 8000, 16, 6}, 600));
    EXPECT_FALSE(dev.create_buffer({2, 8000, 24, 6}, 600));
    EXPECT_FALSE(dev.create_buffer({2, 8000, 16, 3}, 600));
    EXPECT_FALSE(dev.create_buffer({2, 50, 16, 4}, 400));
    EXPECT_FALSE(dev.create_buffer({2, 8000, 16, 4}, 402));  // not whole frames
    EXPECT_TRUE(dev.create_buffer({2, 8000, 16, 4}, 400));
    RecordingAudioDevice none;
    none.available = false;
    EXPECT_FALSE(none.open());
}

TEST(AudioMixer, BuffersComeAndGoWhileTheOutputMixes) {
    RecordingAudioDevice dev(8000);
    ASSERT_TRUE(dev.open());
    std::atomic<bool> stop{false};
    std::thread output([&] {
        while (!stop) {
            dev.render(256);
            dev.take();
        }
    });
    auto data = constant16(400, 1000, 1000);
    for (int i = 0; i < 2000; ++i) {
        auto buf = dev.create_buffer({2, 8000, 16, 4}, 1600);
        ASSERT_TRUE(buf);
        buf->write(0, data.data(), uint32_t(data.size()));
        buf->play_looping();
    }
    stop = true;
    output.join();
}

}  // namespace
}  // namespace mixer_test
}  // namespace vantox
