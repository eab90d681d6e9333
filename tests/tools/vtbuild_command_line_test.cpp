// The builder's command line as a maker meets it: a run that builds nothing fails and says what
// it looked for.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_game.h"

namespace vantox::test {
namespace vtbuild_command_line_test {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so the standard-error text is compared byte for byte as the builder wrote
// it.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In each case {dir} stands for a fresh folder holding: source/ with game.vts (a whole game),
// empty/ (no source), blank.vts (a comment only), no_scripts.vts (an empty [scripts]), games
// the engine could not start (project_only.vts, scripts_only.vts, no_start.vts, narrow.vts),
// split/ (a game in two sources), a file named file, and engine/vantox, a regular file that
// link/vantox points to.
TEST(VtbuildCommandLine, ARunThatWouldBuildNothingFailsSayingWhatItLookedFor) {
    // One builder run: its arguments with {dir} still unexpanded, the exit code it must end with,
    // and what it must print and must not create.
    struct Case {
        const char* name;
        const char* args;
        // Zero only for the split game and for a player folder missing modules, where the message
        // is a warning rather than a failure.
        int exit_code;
        const char* message;      // in its standard error
        const char* left_absent;  // a path the run must not make
    } cases[] = {
        {"a folder without source", "{dir}/empty {dir}/out", 1,
         "vtbuild: {dir}/empty: no game source (*.vts) found", "{dir}/out"},
        {"a source without a section", "{dir}/blank.vts {dir}/out", 1,
         "vtbuild: {dir}/blank.vts: nothing to build: no [section] that makes a game file", "{dir}/out"},
        {"a source that is a device", "/dev/null {dir}/out", 1,
         "vtbuild: /dev/null: neither a game source file nor a folder of them", "{dir}/out"},
        {"a source that is not there", "{dir}/gone.vts {dir}/out", 1, "vtbuild: {dir}/gone.vts: no such file or folder",
         "{dir}/out"},
        {"an empty [scripts]", "{dir}/no_scripts.vts {dir}/out", 1,
         "vtbuild: {dir}/no_scripts.vts: line 4: [scripts] holds no script: a game's lines follow a line such as "
         "script 0 main.txt",
         "{dir}/out"},
        // Games the engine could not start.
        {"[project] alone", "{dir}/project_only.vts {dir}/out", 1,
         "vtbuild: {dir}/project_only.vts: line 1: the game has no [scripts] section, so the engine has nothing to "
         "start: add one with a script (script 0 main.txt) that has the line label SYSTEM_START",
         "{dir}/out"},
        {"[scripts] alone", "{dir}/scripts_only.vts {dir}/out", 1,
         "vtbuild: {dir}/scripts_only.vts: line 2: the game has no [project] section, whose settings the engine "
         "reads first to start: add [project] with at least width = 640 and height = 480",
         "{dir}/out"},
        {"no start label", "{dir}/no_start.vts {dir}/out", 1,
         "vtbuild: {dir}/no_start.vts: line 4: no script defines the label SYSTEM_START, where the engine starts "
         "the game: put label SYSTEM_START before the game's first line",
         "{dir}/out"},
        {"a width the engine refuses", "{dir}/narrow.vts {dir}/out", 1,
         "vtbuild: {dir}/narrow.vts: line 2: width = 64: the engine takes 128 to 8192 (or width = 0 and height = 0 "
         "together: the desktop's size)",
         "{dir}/out"},
        {"[project] and [scripts] in two sources", "{dir}/split {dir}/out", 0, "", "{dir}/out/vtbin/none"},
        {"an output that is a file", "{dir}/source {dir}/file", 1,
         "vtbuild: {dir}/file: not a folder: the game is written into a folder", "{dir}/file/vtcfg.dat"},
        {"a player folder that is a file", "--player-folder {dir}/engine/vantox {dir}/source {dir}/file", 1,
         "vtbuild: {dir}/file: not a folder", "{dir}/file/vantox"},
        {"a single file that is a folder", "--executable {dir}/engine/vantox {dir}/source {dir}/empty", 1,
         "vtbuild: {dir}/empty: a folder: the game is written as one file", "{dir}/empty/vantox"},
        {"a player folder without modules beside the engine",
         "--player-folder {dir}/link/vantox {dir}/source {dir}/out", 0,
         "vtbuild: no libvantox_movie.so in {dir}/engine, the folder of the engine {dir}/link/vantox "
         "({dir}/engine/vantox): the game runs without it",
         "{dir}/out/libvantox_movie.so"},
        {"a single file without modules beside the engine", "--executable {dir}/link/vantox {dir}/source {dir}/game",
         1,
         "vtbuild: no libvantox_movie.so in {dir}/engine, the folder of the engine {dir}/link/vantox "
         "({dir}/engine/vantox): the game runs without it",
         "{dir}/game"},
    };
    // Each case gets its own TestGame, so its folder is fresh and no earlier run's output can meet
    // or spoil a later case's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        // Made canonical so every expanded path is absolute and link-free, the same text in the
        // arguments and in the expected messages.
        const fs::path dir = fs::canonical(game.folder());
        // Replaces every {dir}, five characters long, searching from the start each time:
        // "{dir}/empty {dir}/out" with dir /tmp/g becomes "/tmp/g/empty /tmp/g/out".
        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
            return text;
        };
        fs::create_directories(dir / "source");
        fs::create_directories(dir / "empty");
        fs::create_directories(dir / "engine");
        fs::create_directories(dir / "link");
        std::ofstream(dir / "source" / "game.vts") << TestGame::kMinimalSource;
        std::ofstream(dir / "blank.vts") << "# a game, some day\n";
        std::ofstream(dir / "no_scripts.vts") << "[project]\nwidth = 320\n\n[scripts]\n# to come\n";
        std::ofstream(dir / "file") << "not a folder";
        std::ofstream(dir / "project_only.vts") << "[project]\nwidth = 320\nheight = 240\n";
        std::ofstream(dir / "scripts_only.vts") << "# no project\n" << TestGame::kIdleScripts;
        std::ofstream(dir / "no_start.vts") << "[project]\nwidth = 320\nheight = 240\n[scripts]\nscript 0 main.txt\n"
                                              "label START\nwait frames = 1\n";
        std::ofstream(dir / "narrow.vts") << "[project]\nwidth = 64\nheight = 240\n" << TestGame::kIdleScripts;
        // [project] and [scripts] are split over a.vts and b.vts; the run must succeed and must
        // not write vtbin/none.
        fs::create_directories(dir / "split");
        std::ofstream(dir / "split" / "a.vts") << "[project]\nwidth = 320\nheight = 240\n";
        std::ofstream(dir / "split" / "b.vts") << TestGame::kIdleScripts;
        // A regular file with no libvantox_movie.so beside it, so the two module cases warn about
        // the missing module.
        std::ofstream(dir / "engine" / "vantox") << "an engine";
        // The link lets the messages name both the path given and the engine it resolves to.
        fs::create_symlink(dir / "engine" / "vantox", dir / "link" / "vantox");

        // The builder's path is quoted while the arguments are not, so the shell splits them into
        // separate arguments; standard error goes to a file for the checks below.
        const std::string command = std::string("'") + VANTOX_VTBUILD + "' " + expand(c.args) + " 2>'" +
                                    (dir / "stderr.txt").string() + "'";
        // system returns a wait status; a builder ended by a signal fails the ASSERT below before
        // its exit code is read.
        const int status = std::system(command.c_str());
        const std::string said = read_text(dir / "stderr.txt");
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << said;
        // A substring match, so other lines on standard error do not matter; the split case's
        // empty message matches any output.
        EXPECT_NE(said.find(expand(c.message)), std::string::npos) << said;
        // Confirms the run left no output behind, such as the out folder after a failure or a
        // copied module that was never found.
        EXPECT_FALSE(fs::exists(expand(c.left_absent)));
    }
}

}  // namespace
}  // namespace vtbuild_command_line_test
}  // namespace vantox::test
