// Movies in window 0: the rectangle and volume laws, the commands' state, and clips made by
// the ffmpeg tool played headless to their end notification, from loose files and packs, with
// the faults of damaged, unknown and oversized movies and the release of everything when
// playback is cut short.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/frame.h"
#include "app/tick_steps.h"
#include "files/pack.h"
#include "script/variables.h"
#include "movies/movie.h"
#include "movies/movie_decoder.h"
#include "movies/movie_player.h"
#include "sound/sound.h"
#include "movie_clips.h"
#include "support/test_game.h"
#include "windows/window_proc.h"

namespace vantox::test {
namespace movie_test {
namespace {

constexpr const char* kCommands =
    "command 88 window n t n n n n n n n n n n n n n n n n n n n t t t t\n"
    "command 56 movie t n n n n n n\n"
    "command 57 moviestop n\n"
    "command 58 movieinfo n n n n n n n\n";

// The picture the tick takes next is in the player's queue: a picture is queued before the
// decoder decodes the one after it.
bool next_picture_queued(MoviePlayer& p) {
    const MovieStats s = p.stats();
    return s.frames_decoded >= s.frames_shown + s.frames_dropped + 2;
}

// A game whose SYSTEM task runs `lines` once and then idles, in a 320 x 240 window with sound.
class MovieGame {
public:
    explicit MovieGame(const std::string& lines, bool directshow = true)
        : g_(std::string(kCommands) + "var p int\nvar c int\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines +
             "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n") {
        EXPECT_EQ(g_.compile_error(), "");
        g_.prepare_windows();
        g_.open_window(0, 320, 240);
        e().core.settings.movie_backend_directshow = directshow ? 1 : 0;
        e().core.project.sound = 1;
        create_sound_device(e());
    }
    Engine& e() { return g_.engine(); }
    TestGame& g() { return g_; }
    MovieState& m() { return e().movies.movie; }
    RecordingAudioDevice& device() { return g_.platform().audio; }
    bool start() { return g_.start_script() == 0 && g_.run_frames(1) == 1; }

    // One 10 ms step: the device plays, the clock moves, the decode thread catches up with the
    // sound played, and the frame tick and the window messages run.
    void step() {
        // The sound the device is given paces the decoder; without it, the pictures must.
        bool sound_paces = false;
        if (MoviePlayer* p = m().player.get()) {
            sound_paces = e().sound.device_open && p->stats().audio_rate != 0;
            // A loaded machine may hold the decode thread back: the device plays only what it
            // was given, as a real one would once the decoder keeps up. The decoder writes no
            // nearer the play cursor than two periods' passes read (about 46 ms), so it is given
            // this step's sound and more ahead of that. The movie's sound starts only once that much
            // is written: until then the device waits longer, lest it play before the movie.
            const int64_t started_us = 50000;
            for (int i = 0; i < 5000 && p->sound_written_us() < elapsed_us_ + started_us && !p->decoded_all() &&
                            sound_paces && (i < 50 || p->sound_written_us() < started_us);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        device().render(device().mixer().output_rate() / 100);
        g_.clock().advance(10);
        elapsed_us_ += 10000;
        if (MoviePlayer* p = m().player.get()) {
            for (int i = 0; i < 5000 && m().playing && p->clock_us() + 1000 < elapsed_us_ && !p->finished(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The next picture of a playing movie is queued before the tick looks for it, however
            // slow the decoder: it has gone on to the picture after, or has decoded everything.
            for (int i = 0; i < 5000 && !sound_paces && m().playing && p->width() > 0 && !p->decoded_all() &&
                            !next_picture_queued(*p);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        movie_playing(e());
        pump_window_events(e());
        g_.run_frames(1);
    }
    // Steps until the movie stopped playing; false when it is still playing after max_ms.
    bool play_to_end(int max_ms = 8000) {
        elapsed_us_ = m().player ? m().player->clock_us() : 0;
        for (int t = 0; t < max_ms; t += 10) {
            step();
            if (!m().playing) return true;
        }
        return false;
    }

private:
    TestGame g_;
    int64_t elapsed_us_ = 0;
};

// Waits, up to five seconds, until the decode thread has decoded n pictures.
bool wait_decoded(MoviePlayer* p, int64_t n) {
    for (int i = 0; i < 5000 && p->stats().frames_decoded < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return p->stats().frames_decoded >= n;
}

// The span between the first and the last sample that is not silence, in output frames.
int64_t sounding_frames(const std::vector<int16_t>& rec) {
    int64_t first = -1, last = -1;
    for (size_t i = 0; i < rec.size(); ++i)
        if (rec[i] != 0) {
            if (first < 0) first = int64_t(i / 2);
            last = int64_t(i / 2);
        }
    return first < 0 ? 0 : last - first + 1;
}

TEST(MovieLaws, RectangleFollowsTheOutputAndThePlayer) {
    struct Case {
        bool ds;
        int32_t mode, out_w, out_h, target_w, target_h, origin_x, origin_y;
        MovieRect movie, want;
    } cases[] = {
        // the whole base size fills the output
        {true, 0, 320, 240, 320, 240, 0, 0, {0, 0, 320, 240}, {0, 0, 320, 240}},
        // output at twice the base size, behind a frame origin
        {true, 0, 640, 480, 640, 480, 7, 9, {100, 50, 320, 240}, {207, 109, 640, 480}},
        {false, 0, 640, 480, 640, 480, 7, 9, {100, 50, 320, 240}, {207, 109, 640, 480}},
        // MCI in output mode 2: fitted into the target with the base aspect ratio, centred
        {false, 2, 320, 240, 800, 480, 0, 0, {0, 0, 320, 240}, {80, 0, 640, 480}},
        {false, 2, 320, 240, 640, 640, 0, 0, {0, 0, 320, 240}, {0, 80, 640, 480}},
        // DirectShow ignores the output mode
        {true, 2, 320, 240, 800, 480, 3, 4, {0, 0, 320, 240}, {3, 4, 320, 240}},
    };
    for (const Case& c : cases) {
        TestGame g;
        g.prepare_windows();
        g.open_window(0, 320, 240);
        DisplayState& d = g.engine().display;
        d.output_mode = c.mode;
        d.output_width = c.out_w;
        d.output_height = c.out_h;
        d.target_width = c.target_w;
        d.target_height = c.target_h;
        d.frame_origin_x = c.origin_x;
        d.frame_origin_y = c.origin_y;
        MovieState& m = g.engine().movies.movie;
        m.x = c.movie.x;
        m.y = c.movie.y;
        m.width = c.movie.width;
        m.height = c.movie.height;
        MovieRect r = map_movie_rect(g.engine(), c.ds);
        EXPECT_EQ(std::vector<int32_t>({r.x, r.y, r.width, r.height}),
                  std::vector<int32_t>({c.want.x, c.want.y, c.want.width, c.want.height}))
            << c.ds << " mode " << c.mode << " target " << c.target_w << "x" << c.target_h;
    }
}

TEST(MovieLaws, VolumeLawsOfBothPlayers) {
    EXPECT_EQ(movie_volume_mci(128), 500);
    EXPECT_EQ(movie_volume_mci(0), 0);
    EXPECT_EQ(movie_volume_mci(256), 1000);
    EXPECT_EQ(movie_volume_millibels(true, 128), -1204);
    EXPECT_EQ(movie_volume_millibels(true, 0), -10000);
    EXPECT_EQ(movie_volume_millibels(true, 256), 0);
    EXPECT_EQ(movie_volume_millibels(false, 128), -602);  // MCI's scale is linear in amplitude
    EXPECT_EQ(movie_volume_millibels(false, 0), -10000);
    EXPECT_EQ(movie_volume_millibels(false, 300), 0);
}

TEST(MovieCommands, NamingAndStoppingKeepOrResetTheState) {
    MovieGame game(
        "movie 0 = \"Movie/Op.MPG\"; 6 = 128\n"
        "movieinfo 3 = 1; 6 = p\nstore 0 = c; 1 = p\n"
        "movie 2 = 10; 4 += 5; 1 = 0\n");
    game.g().write_file("movie\\op.mpg", {1, 2, 3});
    ASSERT_TRUE(game.start());
    EXPECT_EQ(game.g().int_var("c"), 320);  // width defaults to the base width
    EXPECT_EQ(game.m().file_name, "movie\\op.mpg");
    EXPECT_EQ(game.m().x, 10);
    EXPECT_EQ(game.m().width, 325);
    EXPECT_EQ(game.m().height, 240);
    EXPECT_EQ(game.m().volume, 128);
    EXPECT_EQ(game.m().playing, 0);
    EXPECT_TRUE(game.g().report_codes().empty());

    MovieGame stop("movie 0 = \"op.mpg\"; 6 = 128\nmoviestop 0 = 0\nmovieinfo 5 = 1; 6 = p\n");
    stop.g().write_file("op.mpg", {1, 2, 3});
    ASSERT_TRUE(stop.start());
    EXPECT_EQ(stop.m().file_name, "");
    EXPECT_EQ(stop.g().int_var("p"), 256);
}

TEST(MovieCommands, AMissingFileIsFatal) {
    MovieGame game("movie 0 = \"none.mpg\"; 1 = 1\n");
    ASSERT_EQ(game.g().start_script(), 0);
    game.g().run_frames(1);
    EXPECT_EQ(game.g().report_codes(), std::vector<int32_t>({104060}));
    EXPECT_EQ(game.m().playing, 0);
}

struct ClipCase {
    const char* what;
    const char* codecs;
    const char* extension;
    int sample_rate;
    // The decoded sound may be longer by the codec's last frame and its start delay.
    int64_t sound_slack;
};

class MovieClips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(MovieClips, PlayToTheEndNotificationWithEveryFrameAndTheWholeSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    const ClipCase& c = GetParam();
    auto clip = make_clip("64x48", 25, c.sample_rate, 1.0, c.codecs, c.extension);
    ASSERT_FALSE(clip.empty());
    MovieGame game(std::string("movie 0 = \"m.") + c.extension + "\"; 2 = 16; 3 = 8; 4 = 128; 5 = 96; 1 = 1\n");
    game.g().write_file(std::string("m.") + c.extension, clip);
    ASSERT_TRUE(game.start());
    ASSERT_EQ(game.m().playing, 1) << testing::PrintToString(game.g().report_codes());
    EXPECT_TRUE(movie_playing(game.e()));
    EXPECT_EQ(game.e().display.movie_holds_window, 1);
    game.device().take();
    ASSERT_TRUE(game.play_to_end());
    EXPECT_EQ(game.m().player, nullptr);  // released by the end notification
    EXPECT_EQ(game.e().windows.movie_end_notified, 1);
    EXPECT_EQ(game.e().display.movie_holds_window, 0);
    EXPECT_FALSE(movie_playing(game.e()));
    EXPECT_TRUE(game.g().report_codes().empty()) << testing::PrintToString(game.g().report_codes());
    const MovieStats& s = game.m().last_stats;
    EXPECT_EQ(s.frames_decoded, 25);
    EXPECT_EQ(s.frames_shown + s.frames_dropped, 25);
    EXPECT_GT(s.frames_shown, 12);
    const int64_t rate = c.sample_rate;
    EXPECT_EQ(s.audio_rate, uint32_t(rate));
    EXPECT_GE(s.audio_frames, rate);
    EXPECT_LE(s.audio_frames, rate + c.sound_slack);
    // The tone reached the device: about a second of it at the output rate.
    int64_t heard = sounding_frames(game.device().take());
    EXPECT_NEAR(double(heard), 44100.0, 44100.0 * 0.08);
    // The last frame of the test pattern stands at the movie's rectangle, drawn at twice its size.
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(game.g().windows().read_client(0, px, w, h));
    ASSERT_EQ(w, 320);
    int coloured = 0;
    for (int y = 8; y < 8 + 96; ++y)
        for (int x = 16; x < 16 + 128; ++x) coloured += (px[size_t(y * w + x)] & 0xFFFFFF) != 0;
    EXPECT_GT(coloured, 128 * 96 / 2);
    EXPECT_EQ(px[size_t(200 * w + 300)] & 0xFFFFFF, 0u);  // outside the rectangle nothing was drawn
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, MovieClips,
    ::testing::Values(ClipCase{"Mpeg1Mp2", "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg", 44100, 2 * 1152},
                      // Read by FFmpeg's demuxer: a program stream of MPEG-2 pictures.
                      ClipCase{"Mpeg2Mp2", "-c:v mpeg2video -c:a mp2 -f vob", "mpg", 44100, 2 * 1152},
                      ClipCase{"Mpeg1Mp3", "-c:v mpeg1video -c:a libmp3lame -f mpeg", "mpg", 32000, 3 * 1152},
                      ClipCase{"Wmv2Wma", "-c:v wmv2 -c:a wmav2 -f asf", "wmv", 44100, 2 * 2048},
                      ClipCase{"AviPcm", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi", "avi", 22050, 1024}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.what); });

// A steady tone is heard through the whole movie, whatever order the file keeps its pictures
// and sound in: an MPEG-1 program stream stores its pictures about half a second before the
// sound of the same time, and the picture queue, full long before, must not hold the sound back
// until it is too late to play.
TEST(MoviePlayback, ASteadyToneIsHeardInEveryQuarterSecond) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    struct Case {
        const char* what;
        const char* codecs;
        const char* extension;
    } cases[] = {
        {"MPEG-1 and MP2, as the demo's", "-c:v mpeg1video -q:v 6 -c:a mp2 -b:a 96k -f mpeg", "mpg"},
        {"H.264 and AAC", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mp4", "mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = make_clip("320x240", 25, 44100, 3.0, c.codecs, c.extension);
        ASSERT_FALSE(clip.empty());
        MovieGame game(std::string("movie 0 = \"m.") + c.extension + "\"; 1 = 1\n");
        game.g().write_file(std::string("m.") + c.extension, clip);
        game.device().take();
        ASSERT_TRUE(game.start());
        ASSERT_EQ(game.m().playing, 1) << testing::PrintToString(game.g().report_codes());
        ASSERT_TRUE(game.play_to_end());
        EXPECT_TRUE(game.g().report_codes().empty()) << testing::PrintToString(game.g().report_codes());
        std::vector<double> loudness =
            quarter_second_loudness(game.device().take(), game.device().mixer().output_rate(), 12);
        EXPECT_EQ(std::count_if(loudness.begin(), loudness.end(), [](double l) { return l < kToneHeard; }), 0)
            << testing::PrintToString(loudness);
    }
}

TEST(MoviePlayback, AMovieInAPackPlays) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 0, 0.4, "-c:v mpeg1video -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"movie/op.mpg\"; 1 = 1\n");
    game.g().write_pack("data.vpf", {builder::PackWriterEntry{"movie\\op.mpg", clip}});
    ASSERT_EQ(game.g().start_script(), 0);
    init_descramble_tables(game.e().files);  // as start-up does before it reads packs
    ASSERT_EQ(build_pack_index(game.e()), 0);
    ASSERT_EQ(game.e().files.pack_count, 1);
    game.g().run_frames(1);
    ASSERT_EQ(game.m().playing, 1) << testing::PrintToString(game.g().report_codes());
    // Without sound the movie runs on the engine clock.
    ASSERT_TRUE(game.play_to_end());
    EXPECT_EQ(game.m().last_stats.frames_decoded, 10);
    EXPECT_EQ(game.m().last_stats.audio_frames, 0);
    EXPECT_TRUE(game.g().report_codes().empty());
}

TEST(MoviePlayback, TheMciPlayerKeepsTheMovieOpenAfterItsEnd) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 16000, 0.3, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"op.mpg\"; 1 = 1\n", false);
    game.g().write_file("op.mpg", clip);
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.play_to_end());
    EXPECT_NE(game.m().player, nullptr);
    EXPECT_EQ(game.m().mci_open, 1u);
    EXPECT_TRUE(movie_playing(game.e()));  // the tick still holds back until the stop command
}

// A movie holds window 0 while it plays: stopped, it lets go (the player's resize stands and
// full-screen is taken); played again, it holds the window anew.
TEST(MoviePlayback, AStoppedMovieLetsGoOfTheWindow) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("64x48", 25, 44100, 2.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"m.mpg\"; 1 = 1\nyield\nmovie 1 = 0\nyield\nwindow 0 = 0; 13 = 1\nyield\n"
                   "window 0 = 0; 13 = 0\nyield\nmovie 1 = 1\n");
    game.g().write_file("m.mpg", clip);
    Engine& e = game.e();
    e.core.project.resizable = 1;
    HeadlessWindowSystem& ws = game.g().windows();
    auto player_resizes = [&](int32_t w, int32_t h) {
        ws.resize_client(0, w, h);
        WindowEvent size;
        size.kind = WindowEventKind::size;
        size.x = w, size.y = h;
        ws.post_event(size);
        pump_window_events(e);
    };
    ASSERT_TRUE(game.start());
    ASSERT_EQ(game.m().playing, 1);
    EXPECT_EQ(e.display.movie_holds_window, 1);
    player_resizes(400, 300);
    EXPECT_EQ(ws.window(0).client_width, 320);  // held at its size
    game.step();  // stopped
    EXPECT_EQ(game.m().playing, 0);
    EXPECT_EQ(e.display.movie_holds_window, 0);
    EXPECT_FALSE(movie_playing(e));
    player_resizes(400, 300);
    EXPECT_EQ(ws.window(0).client_width, 400);
    EXPECT_EQ(e.display.output_width, 400);
    game.step();
    EXPECT_EQ(e.windows.mode.fullscreen, 1);
    game.step();
    EXPECT_EQ(e.windows.mode.fullscreen, 0);
    game.step();  // played again from the start
    ASSERT_EQ(game.m().playing, 1);
    EXPECT_EQ(e.display.movie_holds_window, 1);
    player_resizes(480, 360);
    EXPECT_EQ(ws.window(0).client_width, 400);
    EXPECT_TRUE(game.g().report_codes().empty()) << testing::PrintToString(game.g().report_codes());
}

// A game that opens with a movie shows its first frame when the movie's first frame reaches
// the window: the start-up trail notes that frame, once, and not the compositor's later one.
TEST(MoviePlayback, TheMoviesFirstFrameIsTheRunsFirstFrame) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 0, 0.3, "-c:v mpeg1video -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"op.mpg\"; 1 = 1\n");
    game.g().write_file("op.mpg", clip);
    game.e().core.startup_log = 1;
    const std::string log = game.g().folder() + "info.txt";
    auto entries = [&] {
        std::ifstream in(log);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line == "start: first frame presented";
        return n;
    };
    ASSERT_TRUE(game.start());
    for (int t = 0; t < 2000 && game.m().player && game.m().player->stats().frames_shown == 0; t += 10) game.step();
    ASSERT_EQ(game.m().playing, 1);
    ASSERT_GT(game.m().player->stats().frames_shown, 0);
    EXPECT_EQ(entries(), 1);
    ASSERT_TRUE(game.play_to_end());
    game.g().run_frames(3);  // the compositor draws again
    EXPECT_EQ(entries(), 1);
}

// The sound clock moves a device period at a time and here the picture starts 200 ms after the
// sound: the first picture still shows at the first frame after it is decoded, with the clock
// standing at 0; the next waits for its time.
TEST(MoviePlayback, TheFirstPictureShowsAsSoonAsItIsDecoded) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 44100, 1.0, "-vf setpts=PTS+0.2/TB -c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"late.mpg\"; 1 = 1\n");
    game.g().write_file("late.mpg", clip);
    ASSERT_TRUE(game.start());
    MoviePlayer* p = game.m().player.get();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(wait_decoded(p, 2));
    for (int i = 0; i < 3; ++i) movie_playing(game.e());
    EXPECT_EQ(p->clock_us(), 0);
    EXPECT_EQ(p->stats().frames_shown, 1);
    EXPECT_EQ(p->stats().frames_dropped, 0);
    ASSERT_TRUE(game.play_to_end());
    EXPECT_EQ(game.m().last_stats.frames_shown + game.m().last_stats.frames_dropped, 25);
}

// A picture that comes due while the tick sleeps out its period is shown then, not at the next
// tick, and the tick keeps its schedule. Silent, the movie runs on the engine clock: its second
// picture is due 40 ms in, and the tick sleeps from 35 to 51.
TEST(MoviePlayback, APictureDueMidPeriodIsShownBeforeThePeriodEnds) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 0, 0.3, "-c:v mpeg1video -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"op.mpg\"; 1 = 1\n");
    game.g().write_file("op.mpg", clip);
    const uint32_t t0 = game.g().clock().now_ms();
    ASSERT_TRUE(game.start());
    MoviePlayer* p = game.m().player.get();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(wait_decoded(p, 2));
    movie_playing(game.e());
    ASSERT_EQ(p->stats().frames_shown, 1);

    FrameClock& fc = game.e().core.frame_clock;
    fc.period_accumulator = 0;  // a 16 ms period at 60 frames per second
    fc.last_frame_time = t0 + 35;
    game.g().clock().set_now(t0 + 35);
    game.g().clock().sleeps.clear();
    std::vector<int64_t> shown_at_sleep;
    game.g().clock().during_wakeable_sleep = [&](uint32_t) {
        shown_at_sleep.push_back(p->stats().frames_shown);
        if (shown_at_sleep.size() > 1) return;
        const uint64_t beats = p->pictures().beats();
        game.g().clock().advance(5);
        for (int i = 0; i < 5000 && p->pictures().beats() == beats; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(run_frame_tick(game.e()), 0);
    game.g().clock().during_wakeable_sleep = nullptr;
    // Shown at 40, before the rest of the period was slept; the period still ends at 51.
    EXPECT_EQ(shown_at_sleep, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(game.g().clock().sleeps, std::vector<uint32_t>{11});
    EXPECT_EQ(fc.last_frame_time, t0 + 51);
    EXPECT_EQ(fc.frame_time, t0 + 51);
    EXPECT_EQ(p->stats().frames_dropped, 0);

    // A tick too late to sleep still shows the picture that came due while it ran, once the
    // decoder has it queued: it beats for it then.
    const uint64_t beats = p->pictures().beats();
    game.g().clock().set_now(t0 + 85);
    ASSERT_GT(p->pictures().wait_beat(beats, 5000), beats);
    fc.last_frame_time = t0 + 51 - 30;
    EXPECT_EQ(pace_frame(game.e()), 0);
    EXPECT_EQ(p->stats().frames_shown, 3);
    EXPECT_EQ(game.g().clock().sleeps, std::vector<uint32_t>{11});
}

// The tick that opens a movie has mostly run past its period: with no time left to sleep, it
// still waits, up to a period, for the movie's first picture and shows it, rather than leave it
// for the next tick. A late tick after that waits for nothing.
TEST(MoviePlayback, ALateTickWaitsForTheMoviesFirstPicture) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 0, 0.3, "-c:v mpeg1video -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    MovieGame game("movie 0 = \"op.mpg\"; 1 = 1\n");
    game.g().write_file("op.mpg", clip);
    ASSERT_TRUE(game.start());
    MoviePlayer* p = game.m().player.get();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->stats().frames_shown, 0);

    std::vector<uint32_t> waits;
    game.g().clock().during_wakeable_sleep = [&](uint32_t ms) {
        waits.push_back(ms);
        for (int i = 0; i < 5000 && p->pictures().beats() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    FrameClock& fc = game.e().core.frame_clock;
    fc.period_accumulator = 0;  // a 16 ms period at 60 frames per second
    fc.last_frame_time = game.g().clock().now_ms() - 40;
    EXPECT_EQ(pace_frame(game.e()), 0);
    EXPECT_EQ(p->stats().frames_shown, 1);
    EXPECT_EQ(waits, std::vector<uint32_t>{16});

    waits.clear();
    fc.last_frame_time = game.g().clock().now_ms() - 40;
    EXPECT_EQ(pace_frame(game.e()), 0);
    EXPECT_TRUE(waits.empty());
    game.g().clock().during_wakeable_sleep = nullptr;
}

// Faults: every case is reported, and the movie ends with its notification.
TEST(MoviePlayback, BrokenMoviesAreReportedAndEnd) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto mpg = make_clip("64x48", 25, 44100, 1.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    auto mjpeg = make_clip("64x48", 25, 0, 0.2, "-c:v mjpeg -f avi", "avi");
    auto wide = make_clip("4112x16", 5, 0, 0.2, "-c:v rawvideo -pix_fmt gray -f avi", "avi");
    ASSERT_FALSE(mpg.empty());
    ASSERT_FALSE(mjpeg.empty());
    ASSERT_FALSE(wide.empty());
    std::vector<uint8_t> garbage(8192);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 2654435761u >> 13);
    std::vector<uint8_t> unknown = mjpeg;
    for (size_t i = 0; i + 4 <= unknown.size(); ++i)
        if (std::memcmp(&unknown[i], "MJPG", 4) == 0) std::memcpy(&unknown[i], "QQQQ", 4);
    // A sound stream stating a rate no sound has (the resampler would work on it for minutes).
    auto pcm = make_clip("32x24", 25, 22050, 0.3, "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi", "avi");
    ASSERT_FALSE(pcm.empty());
    std::vector<uint8_t> fast = pcm;
    const uint8_t rate[4] = {0x22, 0x56, 0, 0}, huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};  // 22050, 2^31 - 1
    for (size_t i = 0; i + 4 <= fast.size(); ++i)
        if (std::memcmp(&fast[i], rate, 4) == 0) std::memcpy(&fast[i], huge, 4);
    std::vector<uint8_t> smashed = mpg;
    for (size_t i = smashed.size() / 3; i < smashed.size() / 3 + 6000; ++i) smashed[i] = uint8_t(i * 77);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool at_start;  // reported at once, else when the movie ends
    } cases[] = {
        {"garbage", garbage, true},
        {"unknown codec", unknown, true},
        {"huge frame", wide, true},
        {"sample rate beyond any sound", fast, true},
        {"empty", {}, true},
        {"damaged in the middle", smashed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieGame game("movie 0 = \"m.mpg\"; 1 = 1\n");
        game.g().write_file("m.mpg", c.bytes);
        ASSERT_TRUE(game.start());
        if (c.at_start) {
            EXPECT_EQ(game.m().playing, 0);
            EXPECT_EQ(game.m().player, nullptr);
        }
        ASSERT_TRUE(game.play_to_end());
        EXPECT_EQ(game.g().report_codes(), std::vector<int32_t>({101520}));
        EXPECT_EQ(game.e().windows.movie_end_notified, 1);
        EXPECT_FALSE(movie_playing(game.e()));
    }
}

// The first sound packet of this movie is damaged (its frame header's sync is gone): the
// decoder refuses it and goes on with the next, the sound starting one frame late. The movie
// plays as it should, so its end brings no report, only a line in the log (damage it never got
// past is still reported: "damaged in the middle" above).
TEST(MoviePlayback, DamageTheDecoderGotPastIsALogLineNotAReport) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto mpg = make_clip("64x48", 25, 44100, 1.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(mpg.empty());
    const uint8_t audio_packet[4] = {0, 0, 1, 0xC0};
    auto packet = std::search(mpg.begin(), mpg.end(), audio_packet, audio_packet + 4);
    ASSERT_NE(packet, mpg.end());
    auto sync = std::adjacent_find(packet, mpg.end(), [](uint8_t a, uint8_t b) { return a == 0xFF && (b & 0xE0) == 0xE0; });
    ASSERT_NE(sync, mpg.end());
    *sync = 0;
    MovieGame game("movie 0 = \"m.mpg\"; 1 = 1\n");
    game.g().write_file("m.mpg", mpg);
    ASSERT_TRUE(game.start());
    ASSERT_EQ(game.m().playing, 1);
    ASSERT_TRUE(game.play_to_end());
    EXPECT_TRUE(game.g().report_codes().empty()) << testing::PrintToString(game.g().report_codes());
    EXPECT_EQ(game.e().windows.movie_end_notified, 1);
    const std::string log = game.g().read_log();
    EXPECT_NE(log.find("movie m.mpg: damaged packet in the movie's sound, decoding went on"), std::string::npos) << log;
    EXPECT_EQ(game.m().last_stats.frames_decoded, 25);
    EXPECT_GE(game.m().last_stats.audio_frames, 44100 - 1152);
}

TEST(MoviePlayback, ATruncatedMoviePlaysWhatItHasAndEnds) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto mpg = make_clip("64x48", 25, 44100, 1.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(mpg.empty());
    mpg.resize(mpg.size() / 3);
    MovieGame game("movie 0 = \"m.mpg\"; 1 = 1\n");
    game.g().write_file("m.mpg", mpg);
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.play_to_end());
    const MovieStats& s = game.m().last_stats;
    EXPECT_GT(s.frames_decoded, 0);
    EXPECT_TRUE(s.frames_decoded < 25 || s.audio_frames < 44100) << s.frames_decoded << " " << s.audio_frames;
    EXPECT_EQ(s.frames_shown + s.frames_dropped, s.frames_decoded);
}

// Stopping, closing window 0 and shutting down mid-movie end the decode thread and give the
// sound ring back; a stopped movie holds its frame and sound.
TEST(MoviePlayback, CuttingPlaybackShortReleasesEverything) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("64x48", 25, 44100, 2.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        MovieGame game("movie 0 = \"m.mpg\"; 1 = 1\n");
        game.g().write_file("m.mpg", clip);
        ASSERT_TRUE(game.start());
        for (int i = 0; i < 20; ++i) game.step();
        ASSERT_NE(game.m().player, nullptr);
        int64_t at = game.m().player->clock_us();
        EXPECT_GT(at, 0);
        if (how == 0) {
            // What the stop request does: the movie holds where it is, its objects kept.
            game.m().player->pause();
            game.m().playing = 0;
            for (int i = 0; i < 5; ++i) game.step();
            ASSERT_NE(game.m().player, nullptr);
            EXPECT_LE(game.m().player->clock_us(), at + 20000);
            release_movie(game.e());
        } else if (how == 1) {
            WindowEvent close;
            close.kind = WindowEventKind::close;
            close.window = 0;
            game.g().windows().post_event(close);
            pump_window_events(game.e());
        } else {
            release_subsystems(game.e());
        }
        EXPECT_EQ(game.m().player, nullptr);
        EXPECT_EQ(game.m().playing, 0);
        EXPECT_FALSE(movie_playing(game.e()));
        // Nothing plays into the device any more.
        game.device().take();
        game.device().render(4410);
        EXPECT_EQ(sounding_frames(game.device().take()), 0);
    }
}

// A movie's sound ring on the recording device whose every write is checked against where a
// mix pass may be reading: nothing may land within the read-ahead of the cursor its writer last
// read, moved on by any pass run since. The writer's first look at the cursor once the ring
// plays can be held while the output plays on; from then, for some writes of sound ahead of
// the cursor, a whole mix() call runs between the writer's read of the cursor and its write,
// while the output is held.
class WatchedRing final : public AudioBuffer {
public:
    // pass: one mix() call of the output, run on the writer's thread; passes_over: the output
    // may run on its own again.
    WatchedRing(std::unique_ptr<AudioBuffer> ring, std::function<void()> pass, std::function<void()> passes_over)
        : ring_(std::move(ring)), pass_(std::move(pass)), passes_over_(std::move(passes_over)) {}
    ~WatchedRing() override { release(); }
    uint32_t size() const override { return ring_->size(); }
    bool write(uint32_t offset, const uint8_t* data, uint32_t size) override {
        // The write's start, counted from the cursor a pass starts at round the ring.
        auto from_play = [&] { return (offset + ring_->size() - play_seen_) % ring_->size(); };
        // Sound ahead of the cursor, not the silence put behind it.
        const bool interposed = passes_left_ > 0 && from_play() < ring_->size() / 2;
        if (interposed) {
            pass_();
            uint32_t unused = 0;
            ring_->position(play_seen_, unused);
        }
        if (started_) {
            const uint32_t ahead = ring_->read_ahead();
            if (from_play() < ahead || from_play() + size > ring_->size()) ++under_a_pass;
            if (from_play() == ahead) ++at_the_read_ahead;
        }
        const bool ok = ring_->write(offset, data, size);
        if (interposed && --passes_left_ == 0) {
            passes_done = true;
            passes_over_();
        }
        return ok;
    }
    bool position(uint32_t& play, uint32_t& write) override {
        if (started_ && !held_once_) {
            held_once_ = true;
            std::unique_lock<std::mutex> lock(mutex_);
            holding_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
            passes_left_ = 8;
        }
        bool ok = ring_->position(play, write);
        play_seen_ = play;
        return ok;
    }
    uint32_t read_ahead() const override { return ring_->read_ahead(); }
    uint32_t write_margin() const override { return ring_->write_margin(); }
    bool play_looping() override {
        started_ = true;
        return ring_->play_looping();
    }
    void stop() override { ring_->stop(); }
    void set_volume(int32_t millibels) override { ring_->set_volume(millibels); }
    void set_pan(int32_t millibels) override { ring_->set_pan(millibels); }
    void set_frequency(uint32_t hz) override { ring_->set_frequency(hz); }

    // For the test's thread: whether the writer is held, its release, and the frames played.
    bool wait_holding() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_; });
    }
    void release() {
        std::lock_guard<std::mutex> g(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    uint32_t play_frame() {
        uint32_t play = 0, write = 0;
        ring_->position(play, write);
        return play / 4;
    }

    std::atomic<int> under_a_pass{0}, at_the_read_ahead{0};
    // The writes with a mix() call before them are over.
    std::atomic<bool> passes_done{false};

private:
    std::unique_ptr<AudioBuffer> ring_;
    std::function<void()> pass_, passes_over_;
    std::atomic<bool> started_{false};
    // The writer's thread only.
    bool held_once_ = false;
    int passes_left_ = 0;
    uint32_t play_seen_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false, released_ = false;
};

class WatchedAudioDevice final : public AudioDevice {
public:
    bool open() override { return output.open(); }
    void close() override { output.close(); }
    std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t bytes) override {
        auto inner = output.create_buffer(format, bytes);
        if (!inner) return nullptr;
        auto watched = std::make_unique<WatchedRing>(
            std::move(inner), [this] { mix(AudioMixer::kPeriodFrames); }, [this] { hold_output(false); });
        ring = watched.get();
        return watched;
    }
    // One mix() call of the output, from whichever thread: never two at once. The output's own
    // calls are left out while it is held.
    void mix(uint32_t frames, bool own = false) {
        std::lock_guard<std::mutex> g(mutex_);
        if (own && output_held_) return;
        output.render(frames);
        output.take();
    }
    // Once this returns, no call of the output's own runs until it is let go.
    void hold_output(bool held) {
        std::lock_guard<std::mutex> g(mutex_);
        output_held_ = held;
    }
    RecordingAudioDevice output{44100};
    WatchedRing* ring = nullptr;

private:
    std::mutex mutex_;
    bool output_held_ = false;
};

// The movie's sound starts while the output mixes on a thread of its own, the ring runs dry
// while its writer is held, and is written again, first with a mix() call run between the
// writer's read of the cursor and its write: never where a pass may be reading.
TEST(MoviePlayback, TheSoundRingIsNeverWrittenWhereAMixMayBeReading) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("64x48", 25, 44100, 1.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    WatchedAudioDevice device;
    ASSERT_TRUE(device.open());
    // Ten times as fast as it would play while the writer is held, then held itself while the
    // writer runs the passes, then about as fast as it would play.
    std::atomic<bool> stop{false}, fast{true};
    std::thread output([&] {
        while (!stop) {
            device.mix(fast ? 441 : 44, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    HeadlessClock clock;
    {
        MoviePlayer player(&device, clock);
        std::string error;
        ASSERT_TRUE(player.open(clip, 64, 48, error)) << error;
        ASSERT_NE(device.ring, nullptr);
        player.play();
        ASSERT_TRUE(device.ring->wait_holding());
        // Well past what was written, and well within the ring's second.
        const int64_t written = player.sound_written_us() * 44100 / 1000000;
        for (int i = 0; i < 5000 && device.ring->play_frame() < written + 4410; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(device.ring->play_frame(), written + 4410);
        fast = false;
        device.hold_output(true);
        device.ring->release();
        for (int i = 0; i < 10000 && !player.finished(); ++i) {
            player.take_due_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(player.finished());
        EXPECT_TRUE(device.ring->passes_done);
        EXPECT_EQ(player.fault(), "");
        EXPECT_EQ(device.ring->under_a_pass, 0);
        EXPECT_GT(device.ring->at_the_read_ahead, 0);  // the ring ran dry and was written again
        player.stop();
    }
    stop = true;
    output.join();
}

// The start-up's warm-up runs beside the first movie's open and decode: nothing it touches is
// shared with a decoder, and the movie decodes whole.
TEST(MovieDecoder, WarmingUpBesideADecoderChangesNothing) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("32x24", 25, 44100, 0.4, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    std::thread warm([] { MovieDecoder::warm_up(); });
    MovieDecoder d;
    std::string error;
    bool opened = d.open(clip, MovieDecoderOptions{64, 48, 1, nullptr}, error);
    int pictures = 0;
    MovieFrame f;
    std::vector<int16_t> s;
    for (MovieDecoder::Result r; opened && (r = d.next(f, s)) != MovieDecoder::end;) {
        ASSERT_NE(r, MovieDecoder::fault) << d.fault_text();
        pictures += r == MovieDecoder::video;
    }
    warm.join();
    MovieDecoder::warm_up();
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(pictures, 10);
    EXPECT_GT(s.size(), 0u);
    EXPECT_EQ(d.fault_text(), "");
}

// Asked for one kind only, the decoder holds the other kind's packets up to its bound, then
// asks for that kind to be taken first; whatever order the kinds are asked in, every picture
// and the same sound come out.
TEST(MovieDecoder, AKindNotWantedIsHeldUpToItsBoundAndNothingIsLost) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("64x48", 25, 44100, 1.0, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    std::string error;
    MovieFrame f;
    MovieDecoder whole;
    ASSERT_TRUE(whole.open(clip, MovieDecoderOptions{64, 48, 1, nullptr}, error)) << error;
    std::vector<int16_t> sound;
    int pictures = 0;
    for (MovieDecoder::Result r; (r = whole.next(f, sound)) != MovieDecoder::end;) pictures += r == MovieDecoder::video;
    ASSERT_EQ(pictures, 25);

    MovieDecoderOptions options{64, 48, 1, nullptr};
    options.max_held_bytes = 4096;
    MovieDecoder d;
    ASSERT_TRUE(d.open(clip, options, error)) << error;
    std::vector<int16_t> s;
    MovieDecoder::Result r;
    while ((r = d.next(f, s, MovieDecoder::want_audio)) == MovieDecoder::audio) {
    }
    EXPECT_EQ(r, MovieDecoder::wait);
    EXPECT_LT(s.size(), sound.size());
    int got = 0;
    while ((r = d.next(f, s, MovieDecoder::want_video)) == MovieDecoder::video) ++got;
    EXPECT_EQ(r, MovieDecoder::wait);
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 25);
    while ((r = d.next(f, s)) != MovieDecoder::end) {
        ASSERT_NE(r, MovieDecoder::fault) << d.fault_text();
        ASSERT_NE(r, MovieDecoder::wait);
        got += r == MovieDecoder::video;
    }
    EXPECT_EQ(got, 25);
    EXPECT_TRUE(s == sound);
    EXPECT_EQ(d.fault_text(), "");
}

// Every picture's time and all the sound of a clip, decoded at 64x48.
struct Decoded {
    bool opened = false;
    std::string error;
    std::vector<int64_t> times;
    std::vector<int16_t> sound;
};

Decoded decode_whole(const std::vector<uint8_t>& clip) {
    Decoded out;
    MovieDecoder d;
    out.opened = d.open(clip, MovieDecoderOptions{64, 48, 1, nullptr}, out.error);
    MovieFrame f;
    for (MovieDecoder::Result r; out.opened && (r = d.next(f, out.sound)) != MovieDecoder::end;) {
        EXPECT_NE(r, MovieDecoder::fault) << d.fault_text();
        if (r == MovieDecoder::fault) break;
        if (r == MovieDecoder::video) out.times.push_back(f.pts_us);
    }
    return out;
}

// A program stream's 90 kHz clock wraps at 33 bits, some 26.5 hours: a movie whose encoder
// started the clock shortly before plays as the same movie started at 0, its times going on
// past the wrap.
TEST(MovieDecoder, AClockThatWrapsPlaysOnAsIfItDidNot) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    const std::string codecs = "-c:v mpeg1video -c:a mp2 -f mpeg";
    const double wrap = double(int64_t(1) << 33) / 90000;
    for (double before : {0.5, 1.2}) {  // the muxer sets the first time 0.5 s on
        auto plain = make_clip("32x24", 25, 44100, 1.0, codecs, "mpg");
        auto wrapping = make_clip("32x24", 25, 44100, 1.0, "-output_ts_offset " + std::to_string(wrap - before) + " " + codecs,
                                  "mpg");
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(wrapping.empty());
        const Decoded a = decode_whole(plain), b = decode_whole(wrapping);
        ASSERT_TRUE(a.opened) << a.error;
        ASSERT_TRUE(b.opened) << b.error;
        ASSERT_EQ(a.times.size(), 25u);
        EXPECT_EQ(b.times, a.times) << before;
        EXPECT_EQ(b.sound.size(), a.sound.size()) << before;
    }
}

// A frame rate code that names no rate the reader knows is left to FFmpeg's demuxer, which
// takes the rate from the times: the movie plays rather than being refused.
TEST(MovieDecoder, AnUnknownFrameRateCodeIsLeftToFFmpeg) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    const auto clip = make_clip("32x24", 25, 44100, 0.4, "-c:v mpeg1video -c:a mp2 -f mpeg", "mpg");
    ASSERT_FALSE(clip.empty());
    for (uint8_t code : {0x0, 0x9, 0xF}) {
        std::vector<uint8_t> bytes = clip;
        int headers = 0;
        for (size_t i = 0; i + 8 < bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
                bytes[i + 7] = uint8_t((bytes[i + 7] & 0xF0) | code);
                ++headers;
            }
        ASSERT_GT(headers, 0);
        const Decoded d = decode_whole(bytes);
        ASSERT_TRUE(d.opened) << int(code) << ": " << d.error;
        EXPECT_EQ(d.times.size(), 10u) << int(code);
        EXPECT_GT(d.sound.size(), 0u) << int(code);
    }
}

TEST(MovieDecoder, DecodesEveryFrameAtItsTime) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg tool";
    auto clip = make_clip("64x48", 25, 0, 1.0, "-c:v rawvideo -pix_fmt bgr24 -f avi", "avi");
    MovieDecoder d;
    std::string error;
    ASSERT_TRUE(d.open(clip, MovieDecoderOptions{32, 24, 1, nullptr}, error)) << error;
    EXPECT_EQ(d.source_width(), 64);
    EXPECT_EQ(d.width(), 32);
    EXPECT_FALSE(d.has_audio());
    MovieFrame f;
    std::vector<int16_t> s;
    std::vector<int64_t> times;
    for (MovieDecoder::Result r; (r = d.next(f, s)) != MovieDecoder::end;) {
        ASSERT_EQ(r, MovieDecoder::video);
        EXPECT_EQ(f.pixels.size(), 32u * 24u * 4u);
        times.push_back(f.pts_us);
    }
    ASSERT_EQ(times.size(), 25u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], int64_t(i) * 40000);
    EXPECT_EQ(d.next(f, s), MovieDecoder::end);
}

}  // namespace
}  // namespace movie_test
}  // namespace vantox::test
