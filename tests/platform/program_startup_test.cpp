// The program's start-up on a builder-made game, followed through its log (VANTOX_STARTUP_LOG),
// and development mode with the builder as the script compiler.
#include <gtest/gtest.h>

#include "platform/program_run.h"

namespace vantox {
namespace program_startup_test {
namespace {

using test::Program;
using test::TestGame;
namespace fs = std::filesystem;

using test::kEndMs;
using test::logged_steps;
using test::read_text;

TEST(ProgramStartup, TheStepsRunInOrderThenTheGameRuns) {
    Program p;
    ASSERT_TRUE(p.game.build(TestGame::kMinimalSource));
    p.start({"QT_QPA_PLATFORM=offscreen", "VANTOX_STARTUP_LOG=1"});
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    ASSERT_TRUE(p.wait_for_step("first frame presented")) << read_text(p.game.folder() + "info.txt");
    std::vector<std::string> steps = logged_steps(read_text(p.game.folder() + "info.txt"));
    const std::vector<std::string> expected = {
        "arguments",     "engine settings", "pixel kernels",  "probe",        "pack tables",
        "pack index",    "release data",    "globals",        "folder writable", "window records",
        "project settings", "frame buffer", "main window",    "menu host",    "object roots",
        "sound device",  "joysticks",       "script system",  "render workers", "sound thread",
        "drawing device", "first frame presented"};
    EXPECT_EQ(steps, expected);
    p.signal(SIGTERM);
    ASSERT_TRUE(p.exited(kEndMs));
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0);
}

// A development folder: the source, and the builder linked in as its compiler.
void make_development_folder(Program& p, const std::string& source) {
    fs::create_directories(p.game.folder() + "system/ZEVid");
    fs::create_symlink(VANTOX_VTBUILD, p.game.folder() + "system/ZEVid/ZEVid");
    p.game.write_host_file("game.vts", std::vector<uint8_t>(source.begin(), source.end()));
}

TEST(ProgramStartup, ADevelopmentFolderRunsFromItsSource) {
    Program p;
    make_development_folder(p, TestGame::kMinimalSource);
    p.start({"QT_QPA_PLATFORM=offscreen", "VANTOX_STARTUP_LOG=1"});
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    ASSERT_TRUE(p.wait_for_step("drawing device")) << p.error_output();
    std::vector<std::string> steps = logged_steps(read_text(p.game.folder() + "info.txt"));
    EXPECT_NE(std::find(steps.begin(), steps.end(), "script compiler"), steps.end());
    EXPECT_FALSE(fs::exists(p.game.folder() + "vtbin"));
    p.signal(SIGTERM);
    ASSERT_TRUE(p.exited(kEndMs));
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0);
}

// A compile error: the compiler names file and line on the terminal and the program waits at the
// message box that shows it, instead of ending unseen; ended there, it leaves no lock behind (a
// second start gets as far again).
TEST(ProgramStartup, ACompileErrorWaitsAtItsMessageAndLeavesNoLock) {
    Program p;
    std::string source = TestGame::kMinimalSource;
    source += "nonsense here\n";  // line 14
    make_development_folder(p, source);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        p.start({"QT_QPA_PLATFORM=offscreen"});
        bool reported = false;
        for (int i = 0; i < kEndMs / 50 && !reported; ++i) {
            reported = p.error_output().find("game.vts: line 14") != std::string::npos;
            if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(reported) << p.error_output();
        EXPECT_FALSE(p.exited(500));  // the box is up
        p.signal(SIGKILL);
        ASSERT_TRUE(p.exited(kEndMs));
    }
}

// The builder's single-file game: the program with the whole game appended, alone in its
// folder, starts and draws from its own pack.
TEST(ProgramStartup, ASingleFileGameRunsAloneInItsFolder) {
    Program p;
    std::string source = (p.runtime() / "game.vts").string();
    std::ofstream(source) << TestGame::kMinimalSource;
    std::string exe = p.game.folder() + "vantox";
    fs::remove(exe);
    std::string command = std::string("'") + VANTOX_VTBUILD + "' --executable '" + VANTOX_PROGRAM + "' '" + source +
                          "' '" + exe + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
    p.start({"QT_QPA_PLATFORM=offscreen", "VANTOX_STARTUP_LOG=1"});
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    ASSERT_TRUE(p.wait_for_step("first frame presented")) << read_text(p.game.folder() + "info.txt");
    EXPECT_FALSE(fs::exists(p.game.folder() + "vtbin"));
    p.signal(SIGTERM);
    ASSERT_TRUE(p.exited(kEndMs));
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0);
}

// The builder's player folder: the built data beside a copy of the engine and of its modules,
// run by its own engine to the game's end. A link to the engine that stood in the folder (a game
// folder made by hand) is replaced by the copy, not written through.
TEST(ProgramStartup, APlayerFolderRunsOnItsOwn) {
    Program p;
    ASSERT_TRUE(fs::is_symlink(p.game.folder() + "vantox"));
    std::string source = (p.runtime() / "game.vts").string();
    std::ofstream(source) << "[project]\nwidth = 320\nheight = 240\ncaption = player\nsound = 1\n[error_texts]\n"
                             "[scripts]\nvar ran int = 1\nscript 0 main.txt\nlabel SYSTEM_START\nwait frames = 1\n"
                             "save file = \"ran\"; slot = 1; variable = ran\nend\n";
    const fs::path built = fs::path(VANTOX_PROGRAM).parent_path();
    const std::string engine_before = read_text(VANTOX_PROGRAM);
    std::string command = std::string("'") + VANTOX_VTBUILD + "' --player-folder '" + VANTOX_PROGRAM + "' '" + source +
                          "' '" + p.game.folder() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_text(VANTOX_PROGRAM), engine_before);
    for (const char* file : {"vantox", "libvantox_movie.so", "libvantox_flash.so"}) {
        SCOPED_TRACE(file);
        const fs::path copy = fs::path(p.game.folder()) / file;
        if (!fs::exists(built / file)) continue;  // a build without WebEngine has no Flash module
        EXPECT_FALSE(fs::is_symlink(copy));
        EXPECT_TRUE(read_text(copy.string()) == read_text((built / file).string()));
    }
    EXPECT_TRUE((fs::status(p.game.folder() + "vantox").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_TRUE(fs::exists(p.game.folder() + "vtbin/vtcfg.vbn"));
    p.start({"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(p.exited(kEndMs)) << read_text(p.game.folder() + "info.txt");
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0) << p.error_output();
    EXPECT_TRUE(fs::exists(p.game.folder() + "save/ran.sd")) << p.error_output();
}

// A movie asked for on the first tick, before anything loaded the decoder, and one asked for
// just after the first frame, while the decoder may still be loading in the background: each
// plays (the script counts its frames while movieinfo says it plays, and saves the count only
// when it played for a while) and the game then ends by itself.
TEST(ProgramStartup, AMovieAskedForAtTheStartOrWhileTheDecoderLoadsPlays) {
#ifndef VANTOX_FFMPEG
    GTEST_SKIP() << "the ffmpeg tool makes the movie";
#else
    struct Case {
        const char* name;
        const char* before_movie;
    } cases[] = {{"first tick", ""}, {"after the first frame", "wait frames = 1\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        std::string source = std::string("[project]\nwidth = 320\nheight = 240\ncaption = movie\nsound = 0\n"
                                         "[error_texts]\n101000 = argument %d is wrong\n"
                                         "[scripts]\nvar playing int = 1\nvar frames int = 0\n"
                                         "script 0 main.txt\nlabel SYSTEM_START\n") +
                             c.before_movie +
                             "movie file = \"clip.mpg\"; play = 1\n"
                             "loop count = -1; end -> OPENED\n"
                             "movieinfo playing = 1; result = playing\n"
                             "if condition = playing == 0; next @ 0; end -> PLAYING\n"
                             "break\nlabel PLAYING\nendif\n"
                             "let target = frames; value += 1\n"
                             "wait frames = 1\nlabel OPENED\nendloop\n"
                             "if condition = frames >= 10; next @ 0; end -> SHORT\n"
                             "save file = \"played\"; slot = 1; variable = frames\n"
                             "label SHORT\nendif\nend\n"
                             "[movies]\nclip.mpg = 160x120 25 1 0\n"
                             "[packs]\nmovies.vpf = clip.mpg\n";
        ASSERT_TRUE(p.game.build(source));
        p.start({"QT_QPA_PLATFORM=offscreen", "VANTOX_STARTUP_LOG=1"});
        ASSERT_TRUE(p.exited(kEndMs)) << read_text(p.game.folder() + "info.txt");
        EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0) << p.error_output();
        EXPECT_TRUE(fs::exists(p.game.folder() + "save/played.sd")) << read_text(p.game.folder() + "info.txt");
    }
#endif
}

}  // namespace
}  // namespace program_startup_test
}  // namespace vantox
