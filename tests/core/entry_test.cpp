// ctest label: threads
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builder/game_source.h"
#include "builder/pack_writer.h"
#include "app/entry.h"
#include "core/errors.h"
#include "app/frame.h"
#include "core/log.h"
#include "core/settings.h"
#include "graphics/layer.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "support/test_game.h"
#include "windows/window_proc.h"

namespace vantox {
namespace entry_test {
namespace {

using test::TestGame;

// The player closes window 0 by its frame at the given turn of the loop (and says yes).
void close_at_pump(TestGame& game, int pump) {
    game.platform().app.at_pump[pump] = [&game] {
        WindowEvent ev;
        ev.kind = WindowEventKind::sys_command;
        ev.code = sc_close;
        game.platform().windows.post_event(ev);
    };
}

TEST(Paths, GamePathsAreLowerCasedAndHostPathsKeepTheirCase) {
    TestGame game;
    init_paths(game.engine(), "/Games/My Game/表/vantox");
    const EnginePaths& p = game.engine().core.paths;
    EXPECT_EQ(p.host_exe_folder, "/Games/My Game/表/");
    EXPECT_EQ(p.exe_path, "\\games\\my game\\\x95\x5C\\vantox");
    EXPECT_EQ(p.instance_name, ":games:my game:\x95\x5C:vantox");  // the trail byte 5C stays
    EXPECT_EQ(p.exe_folder, "\\games\\my game\\\x95\x5C\\");
    EXPECT_EQ(p.working_folder, p.exe_folder);
    EXPECT_EQ(p.appdata_folder, "\\home\\player\\.local\\share");
    EXPECT_EQ(p.documents_folder, "\\home\\player\\Documents");
}

TEST(EngineMain, RunsTheLoopUntilTheWindowIsClosed) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    close_at_pump(game, 6);
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
    Engine& e = game.engine();
    EXPECT_EQ(e.core.tick_counter, 5u);
    EXPECT_EQ(e.core.loop_running, 0);
    EXPECT_EQ(e.core.closing_flag, 1);
    EXPECT_EQ(e.windows.window_records[0]->title, "test");
    EXPECT_EQ(game.platform().windows.questions_asked(), 1);  // the close asked first
    EXPECT_FALSE(game.platform().windows.window(0).exists);   // destroyed by the close
    EXPECT_EQ(game.platform().process.current_directory, game.folder());
    EXPECT_TRUE(game.platform().process.locks->held.empty());  // both locks released
    EXPECT_EQ(game.clock().timer_periods_begun, 1);
    EXPECT_EQ(game.clock().timer_periods_ended, 1);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

TEST(SingleInstance, ASecondStartOfOneInstallationBringsTheFirstForward) {
    auto machine = std::make_shared<HeadlessLockTable>();
    TestGame first(machine);
    ASSERT_TRUE(first.build(TestGame::kMinimalSource));
    // The first copy holds its installation's lock as engine_main leaves it while running.
    first.engine().core.installation_mutex =
        first.platform().process.try_lock(installation_lock_name(first.engine()));
    ASSERT_TRUE(first.engine().core.installation_mutex);

    TestGame second(machine);
    second.platform().process.exe = first.folder() + "vantox";  // same installation
    EXPECT_EQ(engine_main(second.engine(), {"vantox"}), 0);
    EXPECT_FALSE(second.platform().windows.window(0).exists);  // never started
    EXPECT_EQ(machine->held.size(), 1u);                 // "vantol1" released again

    ASSERT_EQ(first.start(), 0);
    run_loop_turn(first.engine());
    EXPECT_EQ(first.platform().windows.window(0).raised, 1);
    // A minimised window comes back as it was before it is raised.
    first.platform().windows.set_show_state(0, WindowShowState::minimized);
    first.platform().process.request_activation(installation_lock_name(first.engine()));
    run_loop_turn(first.engine());
    EXPECT_EQ(first.platform().windows.window(0).show_state, WindowShowState::normal);
    EXPECT_EQ(first.platform().windows.window(0).raised, 2);

    // Another installation runs beside it.
    TestGame other(machine);
    ASSERT_TRUE(other.build(TestGame::kMinimalSource));
    close_at_pump(other, 3);
    EXPECT_EQ(engine_main(other.engine(), {"vantox"}), 0);
    EXPECT_EQ(other.engine().core.tick_counter, 2u);
}

// A start whose instance check never ends gives up after a bounded wait.
TEST(SingleInstance, AStartDuringAnotherStartsCheckEndsAtOnce) {
    auto machine = std::make_shared<HeadlessLockTable>();
    TestGame game(machine);
    auto start_lock = game.platform().process.try_lock("vantol1");
    EXPECT_EQ(engine_main(game.engine(), {"vantox"}), 0);
    EXPECT_TRUE(game.engine().core.paths.exe_path.size() > 0);  // from the fixture only
    EXPECT_FALSE(game.platform().windows.window(0).exists);
    EXPECT_EQ(game.engine().core.tick_counter, 0u);
    ASSERT_EQ(machine->waits.size(), 1u);
    EXPECT_EQ(machine->waits[0].first, "vantol1");
    EXPECT_GT(machine->waits[0].second, 0u);
    EXPECT_LE(machine->waits[0].second, 10000u);
}

// Games started together: a start that finds another start's check under way waits for it
// instead of exiting silently.
TEST(SingleInstance, AStartWaitsForAnotherStartsCheck) {
    auto machine = std::make_shared<HeadlessLockTable>();
    TestGame game(machine);
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    auto other_start = game.platform().process.try_lock("vantol1");
    machine->while_waiting = [&other_start](const std::string&) { other_start.reset(); };
    close_at_pump(game, 3);
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
    EXPECT_EQ(machine->waits.size(), 1u);
    EXPECT_EQ(game.engine().core.tick_counter, 2u);
}

// The installation is named by its real host path: folders that differ in case, or in
// characters code page 932 cannot hold, are different installations that run side by side.
TEST(SingleInstance, InstallationsDifferingInCaseOrAccentsRunSideBySide) {
    const std::pair<std::string, std::string> cases[] = {
        {"/games/Game/vantox", "/games/game/vantox"},
        {"/games/caf\xc3\xa9/vantox", "/games/caf\xc3\xa8/vantox"},  // cafe with acute and grave accents
    };
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(b);
        auto machine = std::make_shared<HeadlessLockTable>();
        TestGame first(machine);
        init_paths(first.engine(), a);
        auto held = first.platform().process.try_lock(installation_lock_name(first.engine()));
        ASSERT_TRUE(held);
        TestGame second(machine);
        second.platform().process.exe = b;
        engine_main(second.engine(), {b});
        EXPECT_NE(installation_lock_name(first.engine()), installation_lock_name(second.engine()));
        EXPECT_TRUE(machine->activation_requests.empty());  // not taken for the first
        EXPECT_FALSE(second.engine().core.errors.reports.empty());  // it started (and found no game)
    }
}

TEST(Restart, TheNewProcessStartsAfterEveryLockIsReleased) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    game.platform().app.at_pump[3] = [&game] {
        game.engine().core.restart_requested = 1;
        request_quit(game.engine());
    };
    EXPECT_EQ(engine_main(game.engine(), {"vantox", "/x"}), 0);
    auto& started = game.platform().process.started;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, game.folder() + "vantox");
    EXPECT_TRUE(started[0].args.empty());
    EXPECT_EQ(started[0].locks_held, 0u);
}

TEST(Startup, FailedStartSkipsTheLoopAndShutsDownWithoutWaiting) {
    TestGame game;  // damaged project settings: the start fails, with a fatal report
    game.write_file("vtbin\\vtcfg.vbn", {1, 2, 3});
    EXPECT_EQ(engine_main(game.engine(), {"vantox"}), 1);
    EXPECT_EQ(game.engine().core.tick_counter, 0u);
    EXPECT_TRUE(game.clock().sleeps.empty());
    ASSERT_EQ(game.engine().core.errors.reports.size(), 1u);
    EXPECT_EQ(game.engine().core.errors.reports[0].code, 901020);
}

TEST(Startup, SwitchesThatRunNoGame) {
    {
        TestGame game;
        EXPECT_NE(game.start({"/VTCFG"}), 0);
        auto& started = game.platform().process.started;
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].program, game.folder() + "Morvane.exe");
        EXPECT_EQ(started[0].args, std::vector<std::string>{"/vtcfg"});
    }
    {
        TestGame game;
        EXPECT_NE(game.start({"/Info"}), 0);
        ASSERT_EQ(game.dialogs().error_dialogs.size(), 1u);
        EXPECT_EQ(game.dialogs().error_dialogs[0].title, "License Information");
        EXPECT_NE(game.dialogs().error_dialogs[0].text.find("zlib"), std::string::npos);
        EXPECT_EQ(game.engine().core.closing_flag, 1);
    }
}

TEST(Startup, ArgumentsProbesAndOutputSize) {
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 2000\nheight = 1500\n[error_texts]\n" +
                           std::string(TestGame::kIdleScripts)));
    game.platform().app.desktop_info = {1920, 1080, 24, 59};
    game.platform().process.facts.cpu_count = 4;
    ASSERT_EQ(game.start({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), 0);
    CoreState& c = game.engine().core;
    EXPECT_EQ(c.argument_count, 8);
    EXPECT_EQ(c.arguments[8], "8");
    EXPECT_EQ(game.engine().display.output_width, 960);
    EXPECT_EQ(game.engine().display.output_height, 540);
    EXPECT_EQ(c.desktop_refresh, -1);
    EXPECT_EQ(c.worker_count, 2);
    EXPECT_EQ(c.folder_not_writable, 0);
    // The probe takes the processor's facts alone: asking the sound devices would wait for
    // the sound system to load and start.
    EXPECT_EQ(game.platform().process.machine_facts_asked, 0);

    TestGame few;
    ASSERT_TRUE(few.build(TestGame::kMinimalSource));
    few.platform().process.facts.cpu_count = 1;
    ASSERT_EQ(few.start(), 0);
    EXPECT_EQ(few.engine().core.argument_count, 0);
    EXPECT_EQ(few.engine().core.arguments[1], "");
    EXPECT_EQ(few.engine().core.worker_count, 1);
    EXPECT_EQ(few.engine().display.output_width, 640);
}

TEST(Startup, DesktopSizedWindowWhenTheProjectGivesNone) {
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 0\nheight = 0\n[error_texts]\n" +
                           std::string(TestGame::kIdleScripts)));
    game.platform().app.desktop_info = {1366, 768, 32, 60};
    ASSERT_EQ(game.start(), 0);
    EXPECT_EQ(game.platform().windows.window(0).client_width, 1366);
    EXPECT_EQ(game.engine().display.output_height, 768);
}

TEST(Startup, CreatesWindowZeroHiddenWithTheProjectsSizeAndCaption) {
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 800\nheight = 600\ncaption = ゲーム\n"
                           "frame_style = 1\nresizable = 1\n[error_texts]\n" +
                           std::string(TestGame::kIdleScripts)));
    game.platform().windows.set_work_area({0, 0, 1600, 900});
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    const HeadlessWindow& w = game.platform().windows.window(0);
    ASSERT_TRUE(w.exists);
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(w.params.class_name, e.core.paths.instance_name);
    EXPECT_EQ(w.title, "\x83\x51\x81\x5B\x83\x80");  // Shift-JIS
    EXPECT_EQ(w.client_width, 800);
    EXPECT_EQ(w.client_height, 600);
    EXPECT_EQ(w.params.x, 400);  // centred on the work area
    EXPECT_EQ(w.params.y, 150);
    EXPECT_EQ(w.params.flags, uint32_t(window_resizable));
    EXPECT_EQ(e.windows.window_exists[0], 1);
    EXPECT_EQ(e.windows.window_exists[1], -1);
    WindowRecord& r = *e.windows.window_records[0];
    EXPECT_EQ(r.base_width, 800);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.window_handle, 1);
    // The screen layer: the group "W0" under the layer root, a canvas of window 0's size.
    ASSERT_NE(r.screen_layer, nullptr);
    EXPECT_EQ(r.screen_layer->parent, e.script.layer_root.get());
    LayerState* screen = layer_body(r.screen_layer);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, 800);
    EXPECT_EQ(screen->height, 600);
    EXPECT_NE(screen->pixels, nullptr);
    EXPECT_EQ(e.display.scaled_frame.size(), size_t(800) * 4 * 601 + 4);
    EXPECT_EQ(e.windows.mode.monitor_width, e.core.desktop_width);
    EXPECT_EQ(e.core.project.caption, w.title);
}

// The script system starts last: a game without its compiled data, its error texts or its start
// label reports, asks to quit and never starts its threads; the loop then ends at once.
TEST(Startup, AGameWithoutItsScriptDataReportsAndStops) {
    const std::string project = "[project]\nwidth = 640\nheight = 480\n";
    struct Case {
        std::string source;
        int32_t code;  // the report
        bool without_error_texts = false;  // the built game's vtbin\vte.vbn taken away
    };
    const Case cases[] = {
        {project + "[error_texts]\n101000 = x\n", 0},         // the loader's report of vtc.vbn
        {project + TestGame::kIdleScripts, 0, true},         // nor of vte.vbn
        {project + "[error_texts]\n[scripts]\nscript 0 a.txt\nlabel ELSEWHERE\nwait 0 = 1\n", 108180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TestGame game;
        ASSERT_TRUE(game.build(c.source));
        if (c.without_error_texts) {
            ASSERT_TRUE(std::filesystem::remove(game.folder() + "vtbin/vte.vbn"));
        }
        EXPECT_EQ(game.start(), 1);
        Engine& e = game.engine();
        EXPECT_EQ(e.core.closing_flag, 1);
        EXPECT_EQ(e.windows.window_records[0]->close_mode, 2);
        ASSERT_FALSE(e.core.errors.reports.empty());
        EXPECT_EQ(e.core.errors.reports.back().fatal, 1);
        if (c.code) {
            EXPECT_EQ(e.core.errors.reports.back().code, c.code);
        }
        EXPECT_FALSE(e.app.frame_thread.running());
    }
}

TEST(Startup, WindowCreationFailureShowsTheBox) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    game.platform().windows.creation_fails = true;
    EXPECT_NE(game.start(), 0);
    ASSERT_EQ(game.dialogs().message_boxes.size(), 1u);
}

// The probe never truncates or deletes a file the player has.
TEST(Startup, WritableProbeLeavesAnExistingFileAlone) {
    TestGame game;
    {
        std::ofstream f(game.folder() + "vtcfg.ini");
        f << "mine";
    }
    probe_folder_writable(game.engine());
    EXPECT_EQ(game.engine().core.folder_not_writable, 0);
    std::ifstream in(game.folder() + "vtcfg.ini");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "mine");
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(game.folder())) (void)entry, ++files;
    EXPECT_EQ(files, 1u);

    game.engine().core.paths.host_exe_folder = game.folder() + "no-such-folder/";
    probe_folder_writable(game.engine());
    EXPECT_EQ(game.engine().core.folder_not_writable, 1);
}

// Files the start-up reads and writes beside the executable go through the platform's file
// service, so a test's platform sees every one of them.
class RecordingFiles final : public HostFiles {
public:
    explicit RecordingFiles(HostFiles& inner) : inner_(inner) {}
    std::unique_ptr<HostFile> open_read(std::string_view folder, std::string_view name) override {
        calls.push_back("read " + std::string(folder) + std::string(name));
        return inner_.open_read(folder, name);
    }
    std::unique_ptr<HostWriteFile> open_write(std::string_view folder, std::string_view name,
                                              HostWriteMode mode) override {
        calls.push_back((mode == HostWriteMode::Append ? "append " : "new ") + std::string(folder) + std::string(name));
        return inner_.open_write(folder, name, mode);
    }
    bool remove_file(std::string_view folder, std::string_view name) override {
        calls.push_back("remove " + std::string(folder) + std::string(name));
        return inner_.remove_file(folder, name);
    }
    std::unique_ptr<HostFile> open_executable() override { return inner_.open_executable(); }
    bool list_folder(std::string_view name, std::vector<HostFolderEntry>& out) override {
        return inner_.list_folder(name, out);
    }
    void forget_listings() override { inner_.forget_listings(); }
    std::vector<std::string> calls;

private:
    HostFiles& inner_;
};

TEST(Startup, SettingsProbeAndLogGoThroughThePlatformsFiles) {
    TestGame game;
    PosixHostFiles inner(game.folder());
    RecordingFiles files(inner);
    HostFiles* own_files = game.platform().platform.files;
    game.platform().platform.files = &files;
    Engine& e = game.engine();
    load_engine_settings(e);
    probe_folder_writable(e);
    write_machine_report(e);
    const std::string& f = game.folder();
    ASSERT_GE(files.calls.size(), 5u);
    const std::vector<std::string> first(files.calls.begin(), files.calls.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"read " + f + "vtcfg.dat", "new " + f + "vtcfg.ini",
                                               "remove " + f + "vtcfg.ini", "remove " + f + "info.txt",
                                               "append " + f + "info.txt"}));
    EXPECT_EQ(e.core.folder_not_writable, 0);
    EXPECT_NE(game.read_log().find("OS_VER"), std::string::npos);
    game.platform().platform.files = own_files;
}

// A real pack cut inside its header.
std::vector<uint8_t> cut_update_pack() {
    std::vector<uint8_t> pack;
    EXPECT_TRUE(builder::write_pack({{"a.txt", {'x'}}}, pack));
    pack.resize(12);
    return pack;
}

// An update pack cut inside its header is reported and skipped by the pack index; the fatal
// report must still end the start: no loop, no window, no lock left behind, exit status 1.
TEST(Startup, AFatalReportDuringTheStartEndsIt) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    game.write_file("update2.vpf", cut_update_pack());
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 1);
    Engine& e = game.engine();
    ASSERT_FALSE(e.core.errors.reports.empty());
    EXPECT_EQ(e.core.errors.reports[0].fatal, 1);
    EXPECT_EQ(game.dialogs().error_dialogs.size(), 1u);
    EXPECT_EQ(e.core.tick_counter, 0u);
    EXPECT_FALSE(e.app.frame_thread.running());
    EXPECT_FALSE(game.platform().windows.window(0).exists);
    EXPECT_TRUE(game.platform().process.locks->held.empty());
}

// A fatal report made between ticks (by a window message, say) ends the run through window 0's
// close as a tick's would, and the process says it failed; other reports leave the status alone.
TEST(Loop, ARunEndingOnAFatalReportExitsWithOne) {
    for (uint8_t fatal : {1, 0}) {
        SCOPED_TRACE(int(fatal));
        TestGame game;
        ASSERT_TRUE(game.build(TestGame::kMinimalSource));
        game.platform().app.at_pump[3] = [&game, fatal] { report_error(game.engine(), 101000, fatal); };
        if (!fatal) close_at_pump(game, 6);
        EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), fatal ? 1 : 0);
        EXPECT_FALSE(game.platform().windows.window(0).exists);
        EXPECT_TRUE(game.platform().process.locks->held.empty());
        EXPECT_EQ(game.platform().windows.questions_asked(), fatal ? 0 : 1);
    }
}

// A termination signal (as the platform reports it) quits as window 0's close does, with no
// question, in either tick mode and while the scripts pause for an inactive window.
TEST(Loop, TheSystemsQuitRequestEndsTheRunWithoutAsking) {
    struct Case {
        const char* name;
        int tick_mode;
        bool inactive;
    };
    for (const Case& c : {Case{"main thread", 0, false}, Case{"frame thread", 1, false},
                          Case{"paused", 0, true}, Case{"paused frame thread", 1, true}}) {
        SCOPED_TRACE(c.name);
        TestGame game;
        ASSERT_TRUE(game.build("[project]\nwidth = 640\nheight = 480\ntick_mode = " + std::to_string(c.tick_mode) +
                               "\n[error_texts]\n" + std::string(TestGame::kIdleScripts)));
        if (c.inactive) {
            game.platform().app.at_pump[2] = [&game] {
                WindowEvent ev;
                ev.kind = WindowEventKind::activate;
                ev.code = 0;
                game.platform().windows.post_event(ev);
            };
        }
        game.platform().app.at_pump[8] = [&game] { game.platform().app.quit_request = true; };
        EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
        EXPECT_EQ(game.platform().windows.questions_asked(), 0);
        EXPECT_FALSE(game.platform().windows.window(0).exists);
        EXPECT_TRUE(game.platform().process.locks->held.empty());
        EXPECT_TRUE(game.engine().core.errors.reports.empty());
    }
}

TEST(Loop, AQuitTakenByANestedLoopEndsTheMainLoop) {
    TestGame game;
    game.platform().app.post_quit(3);
    pump_messages(game.engine());
    EXPECT_EQ(game.engine().core.loop_running, 0);
    EXPECT_EQ(game.platform().app.exit_code(), 3);
}

TEST(Shutdown, WithoutThreadsItDoesNotWait) {
    TestGame game;
    shutdown_engine(game.engine());
    EXPECT_TRUE(game.clock().sleeps.empty());
    EXPECT_EQ(game.engine().core.closing_flag, 1);
}

// A close that arrives with closing_flag clear (sent from outside) must not hang shutdown while
// the frame thread runs the ticks.
TEST(Shutdown, EndsTheFrameThreadOnAnOutsideQuit) {
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 640\nheight = 480\ntick_mode = 1\n[error_texts]\n" +
                           std::string(TestGame::kIdleScripts)));
    ASSERT_EQ(game.start(), 0);
    EXPECT_TRUE(game.engine().app.frame_thread.running());
    EXPECT_EQ(game.engine().core.closing_flag, 0);
    shutdown_engine(game.engine());
    EXPECT_FALSE(game.engine().app.frame_thread.running());
    EXPECT_EQ(game.engine().app.frame_thread_state, 1);
}

TEST(Shutdown, TickModeOneRunsTheWholeProcess) {
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 640\nheight = 480\ntick_mode = 1\n[error_texts]\n" +
                           std::string(TestGame::kIdleScripts)));
    close_at_pump(game, 4);
    EXPECT_EQ(engine_main(game.engine(), {"vantox"}), 0);
    EXPECT_EQ(game.engine().app.frame_thread_state, 1);
}

// System variable 0 publishes the start time as year, month, day, weekday.
TEST(Startup, StartTimeInTheOrderSystemVariableZeroPublishes) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    game.clock().time_of_day = {2026, 12, 14, 9, 5, 7, 250, 1};
    ASSERT_EQ(game.start(), 0);
    game.clock().time_of_day = {2027, 1, 2, 3, 4, 5, 6, 6};
    std::vector<int64_t> start, now;
    for (int k = 0; k < 8; ++k) {
        now.push_back(get_sysvar_int(game.engine(), 0, k));
        start.push_back(get_sysvar_int(game.engine(), 0, 8 + k));
    }
    EXPECT_EQ(start, (std::vector<int64_t>{2026, 12, 14, 1, 9, 5, 7, 250}));
    EXPECT_EQ(now, (std::vector<int64_t>{2027, 1, 2, 6, 3, 4, 5, 6}));
}

// The smallest 64-bit ELF file whose one segment covers all of its `size` bytes.
std::vector<uint8_t> tiny_elf(uint32_t size) {
    std::vector<uint8_t> f(size, 0);
    auto put = [&f](size_t at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), f.begin());
    put(32, 64, 8);  // program headers
    put(52, 64, 2);  // header size
    put(54, 56, 2);
    put(56, 1, 2);
    put(64 + 32, size, 8);  // segment file size
    return f;
}

// A game whose executable is a packaged screen saver.
struct SaverGame {
    SaverGame() {
        std::vector<uint8_t> pack;
        EXPECT_TRUE(builder::write_pack({{"a.txt", {'x'}}}, pack));
        EXPECT_TRUE(builder::write_bytes_to_file(game.folder() + "saver.bin",
                                                 builder::write_packaged_executable(tiny_elf(300), pack, {{'B', 'M'}})));
        game.reset_engine(game.folder() + "saver.bin");
    }
    TestGame game;
};

TEST(ExeTrailer, APlainExecutableShowsNoBoxAndAnUnreadableOneShowsFS) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    close_at_pump(game, 6);
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), 0);
    EXPECT_TRUE(game.dialogs().message_boxes.empty());
    EXPECT_EQ(game.engine().files.screensaver_mode, 0);
    EXPECT_EQ(game.engine().windows.screensaver_mode, 0);

    // The run goes on after the box.
    TestGame lost;
    ASSERT_TRUE(lost.build(TestGame::kMinimalSource));
    lost.reset_engine(lost.folder() + "missing");
    close_at_pump(lost, 6);
    EXPECT_EQ(engine_main(lost.engine(), {lost.folder() + "vantox"}), 0);
    ASSERT_EQ(lost.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(lost.dialogs().message_boxes[0].caption, "");
    EXPECT_EQ(lost.dialogs().message_boxes[0].text, "FS");
    EXPECT_EQ(lost.engine().core.tick_counter, 5u);
}

// The screen-saver switches that end the process leave no lock held and start no engine.
TEST(ExeTrailer, ScreenSaverCommandLinesThatEndTheProcess) {
    struct Case {
        std::vector<std::string> args;
        size_t previews, boxes;
    };
    for (const Case& c : {Case{{"saver", "/p", "77"}, 1, 0}, Case{{"saver", "-A", "1"}, 0, 0}, Case{{"saver"}, 0, 1},
                          Case{{"saver", "/c"}, 0, 1}}) {
        SaverGame saver;
        TestGame& game = saver.game;
        EXPECT_EQ(engine_main(game.engine(), c.args), 0) << c.args.size();
        EXPECT_EQ(game.engine().files.screensaver_mode, 1);
        EXPECT_EQ(game.platform().screensaver_preview.calls.size(), c.previews);
        if (c.previews) {
            EXPECT_EQ(game.platform().screensaver_preview.calls[0].parent_window, 77);
        }
        EXPECT_EQ(game.dialogs().message_boxes.size(), c.boxes);
        EXPECT_TRUE(game.platform().process.locks->held.empty());
        EXPECT_FALSE(game.platform().windows.window(0).exists);
        EXPECT_EQ(game.clock().timer_periods_begun, 0);
    }
}

TEST(ExeTrailer, ScreenSaverRunReachesTheWindowCode) {
    SaverGame saver;
    TestGame& game = saver.game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    close_at_pump(game, 6);
    EXPECT_EQ(engine_main(game.engine(), {"saver", "/s"}), 0);
    EXPECT_EQ(game.engine().windows.screensaver_mode, 1);
    EXPECT_TRUE(game.platform().screensaver_preview.calls.empty());
    EXPECT_EQ(game.clock().timer_periods_begun, 1);
}

// A screen saver's window 0 takes the desktop's size, not the project's; a plain run keeps the
// project's.
TEST(ExeTrailer, AScreenSaverTakesTheDesktopSize) {
    for (bool saver_run : {true, false}) {
        SCOPED_TRACE(saver_run);
        SaverGame saver;
        TestGame& game = saver.game;
        if (!saver_run) game.reset_engine();
        ASSERT_TRUE(game.build(TestGame::kMinimalSource));  // a 640 x 480 window
        game.platform().app.desktop_info = {1280, 1024, 32, 60};
        close_at_pump(game, 6);
        EXPECT_EQ(engine_main(game.engine(), {"saver", "/s"}), 0);
        Engine& e = game.engine();
        int32_t w = saver_run ? 1280 : 640, h = saver_run ? 1024 : 480;
        EXPECT_EQ(e.windows.screensaver_mode, saver_run ? 1 : 0);
        EXPECT_EQ(e.core.configured_width, w);
        EXPECT_EQ(e.core.configured_height, h);
        EXPECT_EQ(e.display.output_width, w);
        EXPECT_EQ(e.display.output_height, h);
        EXPECT_EQ(e.windows.window_records[0]->base_width, w);
        EXPECT_EQ(e.windows.window_records[0]->base_height, h);
    }
}

// The builder's single-file game: the engine's own image (a pack it already carried left
// behind), the whole build in one appended pack (a [packs] pack flattened into it, for a pack
// inside the pack is not read), the player's settings and saves left out; it runs from a folder
// holding nothing else.
TEST(ExeTrailer, TheBuildersSingleFileGameRunsFromItsOwnPack) {
    std::string text = std::string(TestGame::kMinimalSource) +
                       "[settings]\noutput_mode = 0\n[packs]\nscripts.vpf = vtbin/vtt.vbn\n";
    builder::GameSource source;
    builder::BuildOutput out;
    std::string error;
    ASSERT_TRUE(builder::parse_game_source(text, source, error)) << error;
    ASSERT_TRUE(builder::build_game(source, out, error, true)) << error;
    EXPECT_EQ(out.count("scripts.vpf"), 0u);
    EXPECT_EQ(out.count("vtbin\\vtt.vbn"), 1u);
    std::vector<uint8_t> old_pack;
    ASSERT_TRUE(builder::write_pack({{"old.txt", {'o'}}}, old_pack));
    std::vector<uint8_t> engine = builder::write_packaged_executable(tiny_elf(300), old_pack);
    std::vector<uint8_t> exe;
    std::vector<std::string> left_out;
    ASSERT_TRUE(builder::write_single_file_game(engine, out, {}, exe, left_out, error)) << error;
    EXPECT_EQ(left_out, std::vector<std::string>{"vtcfg.dat"});
    ASSERT_GT(exe.size(), 304u);
    EXPECT_TRUE(std::equal(engine.begin(), engine.begin() + 300, exe.begin()));
    EXPECT_EQ(std::string(exe.begin() + 300, exe.begin() + 304), "VTER");
    EXPECT_EQ(std::search(exe.begin(), exe.end(), old_pack.begin(), old_pack.end()), exe.end());

    TestGame game;
    ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + "game", exe));
    game.reset_engine(game.folder() + "game");
    close_at_pump(game, 6);
    EXPECT_EQ(engine_main(game.engine(), {game.folder() + "game"}), 0);
    EXPECT_EQ(game.engine().files.packs_appended, 1);
    EXPECT_EQ(game.engine().windows.screensaver_mode, 0);
    EXPECT_EQ(game.engine().core.tick_counter, 5u);  // the scripts ran from the executable
    EXPECT_TRUE(game.report_codes().empty());
    EXPECT_FALSE(std::filesystem::exists(game.folder() + "vtbin"));

    // Not an engine: refused.
    builder::BuildOutput again{{"a.txt", {'a'}}};
    EXPECT_FALSE(builder::write_single_file_game(std::vector<uint8_t>(400, 1), again, {}, exe, left_out, error));
    EXPECT_EQ(error, "the engine is not an ELF executable");
}

}  // namespace
}  // namespace entry_test
}  // namespace vantox
