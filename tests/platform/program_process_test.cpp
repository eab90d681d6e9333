// The program as its users meet it: the vantox executable started as a process on a game
// folder, its exit status, its answer to termination signals and to a missing display.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builder/pack_writer.h"
#include "platform/posix/host_files_posix.h"
#include "platform/posix/quit_signals.h"
#include "platform/program_run.h"
#include "support/test_game.h"

namespace vantox {
namespace program_process_test {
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

using test::kEndMs;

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

// A game whose script never waits holds its frame for ever; one signal of each kind still ends
// it, through the engine's own quit (status 0), well within the bound the signal's watch sets.
TEST(Program, OneSignalEndsAGameWhoseScriptNeverWaits) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Program p;
        ASSERT_TRUE(p.game.build(test::kBusyGameSource));
        p.start_offscreen();
        ASSERT_TRUE(p.wait_until_running()) << p.error_output();
        ASSERT_TRUE(p.wait_for_file("save/started.sd")) << p.error_output();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // deep in the loop
        const auto signalled = std::chrono::steady_clock::now();
        p.signal(sig);
        ASSERT_TRUE(p.exited(kEndMs)) << "still running after one signal";
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_LT(took, std::chrono::milliseconds(quit_signals::kEndMs));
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

// A quit asked for while the program is still starting is the quiet quit too, not the signal's
// default end. The program is held at its first slow step, waiting for its display's answer, by
// a display server that accepts the connection and never answers.
TEST(Program, ASignalWhileStartingIsAQuietQuit) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int display = -1;
    for (int n = 40; n < 100 && display < 0; ++n) {
        addr.sin_port = htons(uint16_t(6000 + n));
        if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) display = n;
    }
    ASSERT_GE(display, 0);
    ASSERT_EQ(::listen(server, 4), 0);
    auto wait_readable = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, kEndMs) == 1;
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Program p;
        p.start({"QT_QPA_PLATFORM=xcb", "DISPLAY=127.0.0.1:" + std::to_string(display)});
        ASSERT_TRUE(wait_readable(server)) << p.error_output();
        int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(connection, 0);
        char request[64];
        ASSERT_TRUE(wait_readable(connection));
        EXPECT_GT(::recv(connection, request, sizeof request, 0), 0);  // the program waits for the answer
        p.signal(sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(connection);  // no display after all: the program ends on its own
        ASSERT_TRUE(p.exited(kEndMs));
        ASSERT_TRUE(WIFEXITED(p.status())) << "ended by signal " << WTERMSIG(p.status());
    }
    ::close(server);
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
        uint64_t readable = 0;
        if (!quit_signals::take() || quit_signals::take() ||
            ::read(quit_signals::wake_fd(), &readable, sizeof readable) != sizeof readable)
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

// Waits up to ms for a forked child; false (and the child killed) when it is still running.
bool child_ended(pid_t pid, int ms, int& status) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// A request nobody takes, in a child whose main thread never comes back to take it: the
// engine's interrupt is run first, and a process that still does not end is ended by the
// signal, but only once the file it is replacing is written whole.
TEST(QuitSignals, AnUntakenRequestInterruptsThenEndsAfterTheFileInFlight) {
    {
        SCOPED_TRACE("the interrupt stops the busy thread, which then quits");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static std::atomic<bool> interrupted{false};
            if (!quit_signals::install()) ::_exit(10);
            quit_signals::set_interrupt([] { interrupted = true; });
            ::raise(SIGHUP);
            while (!interrupted) ::usleep(1000);  // the frame that never comes back
            if (!quit_signals::take()) ::_exit(11);
            quit_signals::set_interrupt({});
            quit_signals::uninstall();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_TRUE(child_ended(pid, kEndMs, status));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    {
        SCOPED_TRACE("nothing answers while a file is being replaced");
        std::string folder = (fs::temp_directory_path() / "vantox-watch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        std::ofstream(folder + "/game.sd") << "old";
        // Written slowly enough to still be in flight when the watch gives up on the process.
        const size_t chunks = 2 * quit_signals::kEndMs / 100;
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!quit_signals::install()) ::_exit(10);
            PosixHostFiles files(folder);
            files.write_chunk = 1024;
            static std::atomic<bool> writing{false};
            files.replace_observer = [](PosixHostFiles::ReplaceStep step, uint64_t) {
                if (step == PosixHostFiles::ReplaceStep::Write) {
                    writing = true;
                    ::usleep(100000);
                }
                return 0;
            };
            const std::vector<uint8_t> bytes(chunks * 1024, 'n');
            std::thread writer([&] { files.replace_file({}, "game.sd", bytes, false); });
            while (!writing) ::usleep(1000);
            ::raise(SIGTERM);
            for (;;) ::pause();
        }
        int status = 0;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(child_ended(pid, kEndMs, status)) << "still running";
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(quit_signals::kEndMs));
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        std::ifstream in(folder + "/game.sd");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(chunks * 1024, 'n'));
        EXPECT_FALSE(fs::exists(folder + "/game.sd.tmp"));
        fs::remove_all(folder);
    }
}

// Under a file-size limit a write past it fails with EFBIG, as a full disk fails one, instead of
// the limit's signal ending the process in the middle of a save; the old file stays whole.
TEST(QuitSignals, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProcess) {
    std::string folder = (fs::temp_directory_path() / "vantox-fsize-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    std::ofstream(folder + "/game.sd") << "old";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!quit_signals::install()) ::_exit(10);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(11);
        PosixHostFiles files(folder);
        const std::vector<uint8_t> bytes(4096, 'x');
        ::_exit(files.replace_file({}, "game.sd", bytes, false) == EFBIG ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(folder + "/game.sd");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_FALSE(fs::exists(folder + "/game.sd.tmp"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace program_process_test
}  // namespace vantox
