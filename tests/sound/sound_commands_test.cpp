// The script's sound commands on a running sound thread: creating, loading, playing, pausing,
// reading and deleting sounds, their reports, and the start-up and shutdown of the thread.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/entry.h"
#include "script/variables.h"
#include "sound/sound.h"
#include "sound_fixtures.h"
#include "support/test_game.h"

namespace vantox::test {
namespace sound_commands_test {
namespace {

using Codes = std::vector<int32_t>;

// Argument shapes: 0 path, 2 file (text), the rest numbers; info's result goes to id 22.
constexpr const char* kCommands =
    "command 72 sound t n t n n n n n n n n n n\n"
    "command 73 sounddel t\n"
    "command 74 soundinfo t n n n n n n n n n n n n n n n n n n n n n n\n";

// A game whose SYSTEM task runs `lines` once, with sound on and the thread running.
class SoundGame {
public:
    static constexpr const char* kHead = "var r int\nvar q int\nvar s text\nscript 0 a.txt\nlabel SYSTEM_START\n";
    explicit SoundGame(const std::string& lines, bool thread = true)
        : g_(std::string(kCommands) + kHead + lines + "\nyield\n"), thread_(thread) {}
    // The script line of the first of `lines` (the probe commands come first).
    static int first_line() {
        std::string head = std::string(test::kProbeCommands) + kCommands + kHead;
        return int(std::count(head.begin(), head.end(), '\n')) + 1;
    }
    Engine& e() { return g_.engine(); }
    TestGame& g() { return g_; }
    bool run() {
        EXPECT_EQ(g_.compile_error(), "");
        g_.write_file("a.wav", wav16(8000, 2, 8000, ramp));
        g_.write_file("b.wav", wav16(8000, 1, 4000, ramp));
        g_.write_file("t.ogg", ogg_sine(8000, 2, 8000));
        if (g_.start_script() != 0) return false;
        e().core.project.sound = 1;
        create_sound_device(e());
        if (thread_) start_sound_system(e());
        g_.run_frames(1);
        return true;
    }
    int64_t r() { return g_.int_var("r"); }
    SoundRecord* record(const std::string& path) {
        ObjectNode* n = find_object_node(e(), e().script.sound_root.get(), path, kFindEither);
        return sound_record(n);
    }

private:
    TestGame g_;
    bool thread_;
};

TEST(SoundCommands, PlayWithVolumeFadesInToItAndInfoReadsTheSound) {
    struct Case {
        const char* info;
        int64_t value;
    } cases[] = {
        {"1 = 1", 1},   {"2 = 1", 1},      {"3 = 1", 1},     {"4 = 1", 0},     {"6 = 1", 256},
        {"7 = 1", 256}, {"9 = 1", 2},      {"12 = 1", 1000}, {"13 = 1", 0},    {"16 = 1", 1000},
        {"17 = 1", 2},  {"18 = 1", 16},    {"19 = 1", 8000}, {"20 = 1", 32000}, {"21 = 1", 32000},
        {"9 = 1; 16 = 1", 1000},  // the last of the second table wins
        {"5 = 1; 16 = 1", -1},    // the first table decides: the volume, still fading in
    };
    for (const Case& c : cases) {
        SoundGame game(std::string("sound 0 = \"bgm\"; 2 = \"a.wav\"; 10 = 128; 3 = 1; 5 = 1000\n") +
                       "soundinfo 0 = \"bgm\"; " + c.info + "; 22 = r");
        ASSERT_TRUE(game.run());
        if (c.value >= 0) EXPECT_EQ(game.r(), c.value) << c.info;
        else EXPECT_LE(game.r(), 128) << c.info;
        EXPECT_EQ(game.record("S0/bgm")->target_volume, 128);
        EXPECT_EQ(game.g().report_codes(), Codes{}) << c.info;
    }
}

TEST(SoundCommands, InfoOfMissingOrUnloadedSoundsIsZero) {
    SoundGame game(
        "sound 0 = \"none\"\n"
        "soundinfo 0 = \"none\"; 1 = 1; 22 = r\n"
        "stores 0 = s; 1 = \"x\"\n"
        "soundinfo 0 = \"none\"; 8 = 1; 22 = s\n"
        "sound 0 = \"grp/\"\n"
        "soundinfo 0 = \"grp/\"; 15 = 1; 22 = q");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.r(), 0);
    EXPECT_EQ(game.g().text_var("s"), "");
    EXPECT_EQ(game.record("S0/none"), nullptr);  // a path alone creates nothing
    EXPECT_NE(game.record("S0/grp"), nullptr);
    EXPECT_EQ(game.g().int_var("q"), 0);
    EXPECT_EQ(game.g().report_codes(), Codes{});
}

// A sound the game lacks (an optional voice) is no error: the command ends there, the new sound
// exists unloaded and reads so, a loaded one keeps its file, and the maker finds one note per
// file, with the script's line, in the log and on the terminal.
TEST(SoundCommands, AMissingFileLeavesTheSoundUnloadedAndIsNotedOnce) {
    struct Case {
        const char* info;
        int64_t value;
    } cases[] = {{"1 = 1", 0}, {"3 = 1", 0}, {"9 = 1", 0}, {"15 = 1", 0}, {"16 = 1", 0}, {"19 = 1", 0}};
    for (const Case& c : cases) {
        SoundGame game(std::string("sound 0 = \"voice\"; 2 = \"v/001\"; 3 = 1\n"
                                   "sound 0 = \"bgm\"; 2 = \"a.wav\"\n"
                                   "sound 0 = \"bgm\"; 2 = \"V/001.ogg\"\n"  // another name tried
                                   "sound 0 = \"voice\"; 2 = \"v/001\"\n"  // noted already
                                   "soundinfo 0 = \"bgm\"; 1 = 1; 22 = q\n"
                                   "soundinfo 0 = \"voice\"; 8 = 1; 22 = s\n"
                                   "soundinfo 0 = \"voice\"; ") +
                       c.info + "; 22 = r");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.r(), c.value) << c.info;
        EXPECT_EQ(game.g().text_var("s"), "");
        EXPECT_EQ(game.g().int_var("q"), 1);  // bgm keeps a.wav
        ASSERT_NE(game.record("S0/voice"), nullptr);
        EXPECT_EQ(game.record("S0/voice")->state, 0);
        EXPECT_EQ(game.g().report_codes(), Codes{});
        const int line = SoundGame::first_line();
        const std::vector<std::string> notes = {
            "vantox: a.txt line " + std::to_string(line) + ": sound \"v/001\" is not there; the sound stays unloaded",
            "vantox: a.txt line " + std::to_string(line + 2) +
                ": sound \"V/001.ogg\" is not there; the sound stays unloaded"};
        EXPECT_EQ(game.g().platform().process.notes(), notes);
        std::string log = game.g().read_log();
        for (const std::string& note : notes) {
            size_t at = log.find(note.substr(8) + "\n");
            EXPECT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.find(note.substr(8), at + 1), std::string::npos) << log;
        }
    }
}

TEST(SoundCommands, PausedSoundsStillPlayAndANewFileStopsTheOldOne) {
    SoundGame game(
        "sound 0 = \"v\"; 2 = \"a.wav\"; 3 = 1\n"
        "sound 0 = \"v\"; 4 = 1\n"
        "soundinfo 0 = \"v\"; 3 = 1; 22 = r\n"
        "soundinfo 0 = \"v\"; 4 = 1; 22 = q\n"
        "sound 0 = \"w\"; 2 = \"a.wav\"; 3 = 1\n"
        "sound 0 = \"w\"; 2 = \"t.ogg\"\n"
        "soundinfo 0 = \"w\"; 8 = 1; 22 = s");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.r(), 1);
    EXPECT_EQ(game.g().int_var("q"), 1);
    EXPECT_EQ(game.g().text_var("s"), "t.ogg");
    SoundRecord* w = game.record("S0/w");
    EXPECT_EQ(w->state, 1);  // loaded, no longer playing
    EXPECT_EQ(w->kind, 1);
    EXPECT_EQ(game.g().report_codes(), Codes{});
}

TEST(SoundCommands, DeletingAGroupStopsAndRemovesEverythingBelowIt) {
    SoundGame game(
        "sound 0 = \"g/\"\n"
        "sound 0 = \"g/a\"; 2 = \"a.wav\"; 3 = 1\n"
        "sound 0 = \"g/b\"; 2 = \"b.wav\"; 3 = 1; 11 = 100; 12 = 300\n"
        "sound 0 = \"g/b\"; 10 = 50; 9 = 3; 6 = 100; 7 = 200; 8 = 900\n"
        "sounddel 0 = \"g/\"\n"
        "soundinfo 0 = \"g/\"; 1 = 1; 22 = r");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.r(), 0);
    EXPECT_EQ(game.record("S0/g"), nullptr);
    EXPECT_EQ(game.g().report_codes(), Codes{});
    // Nothing queued for the deleted sounds is left to run.
    {
        std::lock_guard<std::recursive_mutex> lock(game.e().core.engine_lock);
        const SoundCommandQueue& q = game.e().sound.queue;
        for (uint32_t i = q.read_index; i != q.write_index; i = (i + 1) % kSoundQueueSlots)
            EXPECT_EQ(q.entries[i].node, nullptr);
    }
}

TEST(SoundCommands, ReportsOfTheSoundCommand) {
    struct Case {
        const char* lines;
        Codes codes;
    } cases[] = {
        {"sound 0 = \"grp/\"; 2 = \"a.wav\"", {101292}},
        {"sound 0 = \"nofolder/x\"; 2 = \"a.wav\"", {100230}},
    };
    for (const Case& c : cases) {
        SoundGame game(c.lines);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g().report_codes(), c.codes) << c.lines;
    }
}

TEST(SoundCommands, WaitsOnAThreadThatDoesNotRunEndWithAReport) {
    SoundGame game("sound 0 = \"v\"; 2 = \"a.wav\"; 3 = 1\nstore 0 = r; 1 = 7", false);
    ASSERT_TRUE(game.run());
    // The sound thread never started: the load's wait gives up, the script goes on.
    EXPECT_EQ(game.r(), 7);
    EXPECT_EQ(game.g().report_codes(), (Codes{110200, 110200}));
}

TEST(SoundCommands, WithoutSoundTheCommandsDoNothing) {
    TestGame g(std::string(kCommands) + "var r int\nvar q int\nscript 0 a.txt\nlabel SYSTEM_START\n"
               "sound 0 = \"v\"; 2 = \"a.wav\"; 3 = 1\nsoundinfo 0 = \"v\"; 1 = 1; 22 = r\nstore 0 = q; 1 = $4\nyield\n");
    g.write_file("a.wav", wav16(8000, 2, 800, ramp));
    ASSERT_EQ(g.start_script(), 0);
    g.engine().core.project.sound = 1;
    g.platform().audio.available = false;  // no device: no sound
    create_sound_device(g.engine());
    start_sound_system(g.engine());
    g.run_frames(1);
    EXPECT_EQ(g.int_var("r"), 0);
    EXPECT_EQ(g.int_var("q"), 0);
    EXPECT_EQ(g.report_codes(), Codes{110010});  // the device, not the commands
}

TEST(SoundStartUp, TheGameStartsTheDeviceThreadAndHiddenSoundAndShutdownEndsThem) {
    TestGame game;
    std::string source = TestGame::kMinimalSource;
    source.replace(source.find("[project]\n"), 10, "[project]\nsound = 1\n");
    ASSERT_TRUE(game.build(source));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    EXPECT_EQ(game.platform().audio.opens, 1);
    EXPECT_EQ(e.sound.sound_enabled, 1);
    ObjectNode* hidden = find_child_of_kind(e.script.sound_root.get(), "ROOT", kFindLeaf);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->order_key, kSilentSoundKey);
    // Its three commands run on the thread: the silent sound plays, endlessly, at level 2.
    int64_t ticket;
    {
        std::lock_guard<std::recursive_mutex> lock(e.core.engine_lock);
        ticket = int64_t(e.sound.queue.queued) - 1;
    }
    ASSERT_EQ(wait_sound_command(e, ticket), 0);
    {
        std::lock_guard<std::recursive_mutex> lock(e.core.engine_lock);
        EXPECT_GE(sound_record(hidden)->state, 2);
        EXPECT_EQ(sound_record(hidden)->target_volume, 2);
    }
    shutdown_engine(e);
    EXPECT_EQ(e.core.sound_thread_state, 1);
    EXPECT_EQ(game.platform().audio.closes, 1);
    EXPECT_EQ(sound_record(hidden)->state, 0);
    EXPECT_TRUE(game.dialogs().message_boxes.empty());
}

// A game without sound has nothing for the thread to do: it sleeps, rather than taking a turn
// every 20 ms, until a command comes, which it then runs.
TEST(SoundStartUp, WithNothingLiveTheThreadSleepsUntilACommandComes) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    ASSERT_EQ(e.sound.sound_enabled, 0);
    ASSERT_TRUE(e.sound.thread.running());
    const uint64_t before = e.sound.thread_signal.beats();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(e.sound.thread_signal.beats() - before, 1u);
    int64_t ticket = enqueue_sound_command(e, e.script.sound_root.get(), 13, 0, {});
    EXPECT_EQ(wait_sound_command(e, ticket), 0);
    shutdown_engine(e);
    EXPECT_EQ(e.core.sound_thread_state, 1);
}

}  // namespace
}  // namespace sound_commands_test
}  // namespace vantox::test
