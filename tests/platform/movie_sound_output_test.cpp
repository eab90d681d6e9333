// A movie's sound through the real output path in real time, recorded where it leaves the
// program: SDL's disk driver always, and a PulseAudio server's null sink, recorded with parec,
// where both are installed (SoundServer.*, labelled sound-server; it skips without them).
// ctest label: threads
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/posix_clock.h"
#include "platform/sdl/sdl_audio_device.h"
#include "movies/movie_clips.h"
#include "movies/movie_player.h"

namespace vantox::test {
namespace movie_sound_output_test {
namespace {

namespace fs = std::filesystem;

// The demo's kind of movie: MPEG-1 pictures stored about half a second ahead of their MP2 sound.
std::vector<uint8_t> tone_movie() {
    return make_clip("64x48", 25, 44100, 3.0, "-c:v mpeg1video -q:v 6 -c:a mp2 -b:a 96k -f mpeg", "mpg");
}

// Plays the movie to its end on the SDL device of the environment's driver, showing each
// picture as it comes due as the frame tick would; false when the device does not open.
bool play_through_sdl(const std::vector<uint8_t>& clip) {
    SdlAudioDevice device;
    if (!device.open()) return false;
    PosixClock clock;
    {
        MoviePlayer player(&device, clock);
        std::string error;
        EXPECT_TRUE(player.open(clip, 64, 48, error)) << error;
        player.play();
        for (int ms = 0; ms < 10000 && !player.finished(); ms += 5) {
            player.take_due_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(player.finished());
        EXPECT_EQ(player.fault(), "");
        player.stop();
    }
    device.close();
    return true;
}

std::vector<int16_t> read_samples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

// Every quarter second of the three-second tone is heard.
void expect_heard_throughout(const std::vector<int16_t>& rec, uint32_t rate) {
    std::vector<double> loudness = quarter_second_loudness(rec, rate, 12);
    EXPECT_EQ(std::count_if(loudness.begin(), loudness.end(), [](double l) { return l < kToneHeard; }), 0)
        << testing::PrintToString(loudness);
}

TEST(MovieSoundOutput, TheDiskDriverRecordsTheWholeTone) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = tone_movie();
    ASSERT_FALSE(clip.empty());
    fs::path out = fs::temp_directory_path() / ("vantox-movie-sound-" + std::to_string(::getpid()));
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");  // the driver's own pace: a period's time per period
    const bool opened = play_through_sdl(clip);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<int16_t> rec = read_samples(out);
    fs::remove(out);
    ASSERT_TRUE(opened);
    expect_heard_throughout(rec, 44100);
}

// A PulseAudio server of the test's own, in a folder of its own, with a null sink as its only
// output; a child of the test, ended with it.
class PulseServer {
public:
    PulseServer() : dir_(make_dir()), server_(command(dir_)) {
        std::error_code ec;
        for (int i = 0; i < 500 && server_.running() && !fs::exists(dir_ / "run" / "native", ec); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started_ = server_.running() && fs::exists(dir_ / "run" / "native", ec);
    }
    ~PulseServer() {
        server_.stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool started() const { return started_; }
    std::string server() const { return "unix:" + (dir_ / "run" / "native").string(); }
    const fs::path& dir() const { return dir_; }

private:
    static fs::path make_dir() {
        fs::path dir = fs::temp_directory_path() / ("vantox-pulse-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "default.pa") << "load-module module-native-protocol-unix\n"
                                             "load-module module-null-sink sink_name=vantox_null rate=44100\n"
                                             "set-default-sink vantox_null\n";
        return dir;
    }
    static std::string command(const fs::path& dir) {
        return "env HOME='" + dir.string() + "' XDG_RUNTIME_DIR='" + dir.string() + "' PULSE_RUNTIME_PATH='" +
               (dir / "run").string() + "' pulseaudio -n -F '" + (dir / "default.pa").string() +
               "' --exit-idle-time=-1 --daemonize=no --log-target=file:'" + (dir / "log.txt").string() +
               "' >/dev/null 2>&1";
    }

    fs::path dir_;
    ChildProcess server_;
    bool started_ = false;
};

TEST(SoundServer, ANullSinkRecordsTheWholeTone) {
    if (!::getenv("VANTOX_SOUND_SERVER_TEST")) GTEST_SKIP() << "run once, as the ctest entry SoundServer.NullSink";
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    if (std::system("command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no PulseAudio server or parec";
    auto clip = tone_movie();
    ASSERT_FALSE(clip.empty());
    PulseServer server;
    if (!server.started()) GTEST_SKIP() << "the PulseAudio server does not start here";
    const fs::path raw = server.dir() / "recording.raw";
    ChildProcess recorder("env PULSE_SERVER='" + server.server() +
                          "' parec -d vantox_null.monitor --raw --format=s16le --rate=44100 --channels=2 > '" +
                          raw.string() + "' 2>/dev/null");
    ASSERT_TRUE(recorder.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the recorder connects
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ::setenv("PULSE_SERVER", server.server().c_str(), 1);
    const bool opened = play_through_sdl(clip);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("PULSE_SERVER");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sink's latency
    recorder.stop();
    ASSERT_TRUE(opened) << "SDL does not play through the server";
    expect_heard_throughout(read_samples(raw), 44100);
}

}  // namespace
}  // namespace movie_sound_output_test
}  // namespace vantox::test
