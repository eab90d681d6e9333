// The program as its users meet it: the vantox executable started as a process on a game
// folder, its exit status, its answer to termination signals and to a missing display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builder/pack_writer.h"
#include "platform/posix/quit_signals.h"
#include "platform/program_run.h"
#include "support/test_game.h"

namespace vantox {
namespace {

using test::Program;
using test::TestGame;
namespace fs = std::filesystem;

// A real pack cut inside its header.
std::vector<uint8_t> cut_update_pack() {
    std::vector<uint8_t> pack;
    EXPECT_TRUE(builder::write_pack({{"a.txt", {'x'}}}, pack));
    pack.resize(12);
    return pack;
}

constexpr int kEndMs = 20000;  // only a guard against a hang: a quit takes a fraction of it

// SIGTERM, SIGINT and SIGHUP quit as a logout does: the engine's shutdown runs and the
// process ends with status 0.
TEST(Program, TerminationSignalsQuitCleanly) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Program p;
        ASSERT_TRUE(p.game.build(TestGame::kMinimalSource));
        p.start_offscreen();
        ASSERT_TRUE(p.wait_until_running()) << p.error_output();
        p.signal(sig);
        ASSERT_TRUE(p.exited(kEndMs));
        ASSERT_TRUE(WIFEXITED(p.status())) << "ended by signal " << WTERMSIG(p.status());
        EXPECT_EQ(WEXITSTATUS(p.status()), 0);
    }
}

// An update pack cut inside its header: the report's dialog waits for the player; once it is
// gone (here ended by a termination signal) the process ends with status 1 instead of staying
// alive without a window.
TEST(Program, AFatalReportAtStartEndsTheProcessWithOne) {
    Program p;
    ASSERT_TRUE(p.game.build(TestGame::kMinimalSource));
    p.game.write_file("update2.vpf", cut_update_pack());
    p.start_offscreen();
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the dialog is up
    p.signal(SIGTERM);
    ASSERT_TRUE(p.exited(kEndMs));
    ASSERT_TRUE(WIFEXITED(p.status())) << "ended by signal " << WTERMSIG(p.status());
    EXPECT_EQ(WEXITSTATUS(p.status()), 1);
}

// Without a display the program says so and how to run without one, and fails; Qt is never
// left to abort.
TEST(Program, NoDisplayIsToldPlainly) {
    const std::vector<std::vector<std::string>> environments = {
        {},                                    // nothing set
        {"QT_QPA_PLATFORM=xcb"},               // asked for X11
        {"DISPLAY=:97"},                       // a server that does not exist
        {"QT_QPA_PLATFORM=wayland"},           // asked for Wayland, none named
    };
    for (const auto& env : environments) {
        SCOPED_TRACE(env.empty() ? std::string("empty") : env[0]);
        Program p;
        p.start(env);
        ASSERT_TRUE(p.exited(kEndMs));
        ASSERT_TRUE(WIFEXITED(p.status())) << "ended by signal " << WTERMSIG(p.status());
        EXPECT_NE(WEXITSTATUS(p.status()), 0);
        std::string err = p.error_output();
        EXPECT_NE(err.find("no display was found"), std::string::npos) << err;
        EXPECT_NE(err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << err;
    }
}

// The signal handlers themselves, in a child process: the first signal is kept for the engine,
// a second one while quitting ends the process by that signal.
TEST(QuitSignals, FirstIsARequestSecondEndsAtOnce) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (!quit_signals::install()) ::_exit(10);
        if (quit_signals::take()) ::_exit(11);
        ::raise(SIGTERM);
        char readable = 0;
        if (!quit_signals::take() || quit_signals::take() || ::read(quit_signals::wake_fd(), &readable, 1) != 1)
            ::_exit(12);
        ssize_t w = ::write(pipe_fds[1], "1", 1);
        (void)w;
        ::raise(SIGINT);
        ::_exit(13);  // not reached
    }
    ::close(pipe_fds[1]);
    char got = 0;
    EXPECT_EQ(::read(pipe_fds[0], &got, 1), 1);  // survived the first
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace vantox
