// Sounds that fail on the sound thread of a running game, in both tick modes, with the dialogs
// needing the GUI thread (the test's) as a toolkit's do: the report shows at once, never while
// its thread holds the engine lock, nothing stalls or freezes, and a fatal one ends the run with
// exit status 1. Something other than a file where a sound file should be is a fatal report;
// a sound the game cannot play is reported and the game goes on.
// ctest label: threads
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/entry.h"
#include "builder/pack_writer.h"
#include "platform/headless/host_files_faults.h"
#include "sound/sound.h"
#include "sound_fixtures.h"
#include "support/test_game.h"

namespace vantox::test {
namespace sound_faults_test {
namespace {

using Codes = std::vector<int32_t>;

// A game that plays "s.wav" (or the file given) at its start, then idles; sound on.
std::string sound_game(int tick_mode, const std::string& file = "s") {
    return "[project]\nwidth = 640\nheight = 480\nsound = 1\ntick_mode = " + std::to_string(tick_mode) +
           "\n[error_texts]\n[scripts]\ncommand 72 sound t n t n n n n n n n n n n\nscript 0 main.txt\n"
           "label SYSTEM_START\nsound 0 = \"s\"; 2 = \"" + file + "\"; 3 = 1\n"
           "loop 0 = -1; 1 -> END\nwait 0 = 1\nlabel END\nendloop\n";
}

// Dialogs need this thread; each one checks, while it shows, that another thread could take
// the engine lock (its reporting thread does not hold it).
struct GuiWatch {
    explicit GuiWatch(TestGame& game) {
        game.platform().gui_calls.set_owner(std::this_thread::get_id());
        game.platform().gui_calls.limit_ms = 15000;
        Engine& e = game.engine();
        game.dialogs().while_shown = [this, &e] {
            std::thread probe([&] {
                if (e.core.engine_lock.try_lock()) e.core.engine_lock.unlock();
                else ++shown_under_lock;
            });
            probe.join();
        };
    }
    std::atomic<int> shown_under_lock{0};
};

std::vector<uint8_t> damaged_pack(bool claim_4gb, std::vector<uint8_t> wav) {
    std::vector<uint8_t> pack;
    std::vector<builder::PackLayoutEntry> layout;
    EXPECT_TRUE(builder::write_pack({{"s.wav", wav, 0xFF, false, false}}, pack, &layout));
    if (claim_4gb) {
        // The unpacked size in the index: behind the CRC, the name's length byte, the name,
        // the type and the compression.
        size_t at = layout[0].index_position + 4 + 1 + 5 + 1 + 1;
        std::fill(pack.begin() + long(at), pack.begin() + long(at) + 4, 0xFF);
    } else {
        pack[layout[0].data_position + 100] ^= 0xFF;  // and no repair record
    }
    return pack;
}

TEST(SoundFaults, AFailureOnTheSoundThreadShowsAtOnceAndEndsTheRunInBothTickModes) {
    const auto good = wav16(8000, 2, 8000, ramp);
    struct Case {
        const char* what;
        std::function<void(TestGame&, FaultyHostFiles&)> make;
        Codes first;  // the reports the run begins with
    } cases[] = {
        {"a WAV of 2 GB",
         [&](TestGame& g, FaultyHostFiles& f) {
             g.write_file("s.wav", good);
             f.claimed_path = "s.wav";
             f.claimed_size = uint64_t(2) << 30;
         },
         {104030, -1020}},
        {"a pack entry damaged beyond repair",
         [&](TestGame& g, FaultyHostFiles&) { g.write_host_file("data.vpf", damaged_pack(false, good)); },
         {104100, -1020}},
        {"a pack entry claiming 4 GB",
         [&](TestGame& g, FaultyHostFiles&) { g.write_host_file("data.vpf", damaged_pack(true, good)); },
         {104100, -1020}},
        {"a WAV with a broken header",
         [&](TestGame& g, FaultyHostFiles&) { g.write_file("s.wav", std::vector<uint8_t>(200, 'R')); },
         {-10040}},
    };
    for (int tick_mode : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", tick mode " + std::to_string(tick_mode));
            TestGame game;
            ASSERT_TRUE(game.build(sound_game(tick_mode)));
            FaultyHostFiles faulty(*game.engine().platform.files);
            game.engine().platform.files = &faulty;
            c.make(game, faulty);
            GuiWatch watch(game);
            EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 1);
            Codes codes = game.report_codes();
            codes.resize(std::min(codes.size(), c.first.size()));
            EXPECT_EQ(codes, c.first);
            // Neither the queue's watchdog nor a wait that gave up, and no box behind a lock.
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 110200), 0);
            EXPECT_EQ(game.platform().gui_calls.gave_up, 0);
            EXPECT_EQ(watch.shown_under_lock, 0);
            EXPECT_EQ(game.dialogs().message_boxes.size(), 1u);
            EXPECT_FALSE(game.platform().windows.window(0).exists);
        }
    }
}

// The main thread waits for the load while the sound thread reports: it shows the report
// itself (it is the GUI thread), then the script goes on.
TEST(SoundFaults, ASoundWhoseSamplesNoBufferPlaysIsReportedAndTheGameGoesOn) {
    TestGame game("command 72 sound t n t n n n n n n n n n n\nvar r int\nscript 0 a.txt\nlabel SYSTEM_START\n"
                  "sound 0 = \"a\"; 2 = \"six.wav\"; 3 = 1\nsound 0 = \"b\"; 2 = \"ok.wav\"; 3 = 1\n"
                  "store 0 = r; 1 = 7\nyield\n");
    game.write_file("six.wav", riff({{"fmt ", fmt_body(1, 6, 8000, 16)}, {"data", std::vector<uint8_t>(1200)}}));
    game.write_file("ok.wav", wav16(8000, 2, 8000, ramp));
    GuiWatch watch(game);
    ASSERT_EQ(game.start_script(), 0);
    Engine& e = game.engine();
    e.core.project.sound = 1;
    create_sound_device(e);
    start_sound_system(e);
    game.run_frames(1);
    EXPECT_EQ(game.int_var("r"), 7);
    EXPECT_EQ(game.report_codes(), Codes{104010});
    EXPECT_EQ(e.core.closing_flag, 0);
    EXPECT_EQ(game.platform().gui_calls.gave_up, 0);
    EXPECT_EQ(watch.shown_under_lock, 0);
    ObjectNode* b = find_object_node(e, e.script.sound_root.get(), "S0/b", kFindEither);
    ObjectNode* a = find_object_node(e, e.script.sound_root.get(), "S0/a", kFindEither);
    std::lock_guard<std::recursive_mutex> lock(e.core.engine_lock);
    EXPECT_GE(sound_record(b)->state, 2);
    EXPECT_EQ(sound_record(a)->state, 0);
    EXPECT_EQ(sound_record(a)->file_name, "");
}

// A file the game lacks is one it goes without (see the sound commands' tests); something else
// in its place is a broken game folder.
TEST(SoundFaults, SomethingElseInASoundFilesPlaceIsAFatalReport) {
    struct Case {
        const char* what;
        std::function<void(TestGame&)> make;
    } cases[] = {
        {"a folder in its place", [](TestGame& g) { std::filesystem::create_directories(g.folder() + "s.wav"); }},
        {"a FIFO in its place", [](TestGame& g) { ASSERT_EQ(::mkfifo((g.folder() + "s.wav").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame game;
        ASSERT_TRUE(game.build(sound_game(0, "s.wav")));
        c.make(game);
        EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 1);
        EXPECT_EQ(game.report_codes(), Codes{104060});
    }
}

// A whole game that lacks its sound runs on without a report and says so once on the terminal.
TEST(SoundFaults, AGameWithoutItsSoundFileRunsOn) {
    TestGame game;
    ASSERT_TRUE(game.build(sound_game(0, "s.wav")));
    game.platform().app.at_pump[6] = [&game] { game.platform().app.quit_request = true; };
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
    EXPECT_EQ(game.report_codes(), Codes{});
    // The line of the game source that holds the sound command.
    EXPECT_EQ(game.platform().process.notes(),
              std::vector<std::string>{"vantox: main.txt line 11: sound \"s.wav\" is not there; the sound stays unloaded"});
}

// A machine whose sound device does not open: said once, when the game has its texts, and the
// game runs on without sound.
TEST(SoundFaults, ASoundDeviceThatDoesNotOpenIsReported) {
    TestGame game;
    ASSERT_TRUE(game.build(sound_game(0)));
    game.write_file("s.wav", wav16(8000, 2, 800, ramp));
    game.platform().audio.available = false;
    game.platform().app.at_pump[6] = [&game] { game.platform().app.quit_request = true; };
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
    EXPECT_EQ(game.report_codes(), Codes{110010});
    ASSERT_EQ(game.dialogs().error_dialogs.size(), 1u);
    EXPECT_NE(game.dialogs().error_dialogs[0].text.find("\x83T\x83" "E\x83\x93\x83h"), std::string::npos);  // サウンド
    EXPECT_EQ(game.engine().sound.sound_enabled, 0);
}

}  // namespace
}  // namespace sound_faults_test
}  // namespace vantox::test
