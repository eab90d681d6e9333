#pragma once
// The vantox program run as a process on a game folder, for tests of the program as its users
// meet it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_game.h"

namespace vantox::test {

namespace fs = std::filesystem;

// How long a test waits for the program to end: only a guard against a hang, a quit takes a
// fraction of it.
inline constexpr int kEndMs = 20000;

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The log's start-up lines (VANTOX_STARTUP_LOG), in order.
inline std::vector<std::string> logged_steps(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (size_t at = line.find("start: "); at != std::string::npos) out.push_back(line.substr(at + 7));
    return out;
}

// A game whose script saves once (save/started.sd) and then loops for ever without waiting,
// so that its first frame never ends.
inline constexpr const char* kBusyGameSource =
    "[project]\nwidth = 320\nheight = 240\ncaption = busy game\n"
    "[scripts]\nvar n int = 7\nscript 0 main.txt\nlabel SYSTEM_START\n"
    "save 0 = \"started\"; 1 = 1; 2 = n\n"
    "loop 0 = -1; 1 -> END\nlet target = n; value += 1\nlabel END\nendloop\n";

// One run of the program: a game folder holding a link to it, a runtime folder of its own (for
// the locks) and its standard error kept in a file.
class Program {
public:
    Program() {
        fs::create_directories(runtime_);
        // As a session's runtime folder is: Qt warns on standard error about any other mode.
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_symlink(VANTOX_PROGRAM, game.folder() + "vantox");
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }

    // env: NAME=VALUE lines replacing the test's environment for the child, which keeps only
    // PATH, HOME and the sanitizer options of it.
    void start(std::vector<std::string> env, std::vector<std::string> args = {}) {
        for (const char* keep : {"PATH", "HOME", "TSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the libraries' own leaks are not ours
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> command;
        if (!hidden_.empty()) {
            // The shell covers each folder, then becomes the program: its process is the one
            // waited for and signalled.
            command = hide_command();
            for (const fs::path& folder : hidden_) command.push_back(folder.string());
            command.push_back("--");
        }
        command.push_back(game.folder() + "vantox");
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Folders the program is not to see, as on a machine without them: each is covered by an
    // empty one in a mount namespace of the program's own (the rest of the system is unchanged).
    void hide(std::vector<fs::path> folders) { hidden_ = std::move(folders); }
    // Whether this system lets a test do that (user or mount namespaces may be refused).
    static bool can_hide_folders() {
        const fs::path probe = fs::temp_directory_path() / ("vantox-hide-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(probe, ec);
        std::string command;
        for (const std::string& word : hide_command()) command += "'" + word + "' ";
        command += "'" + probe.string() + "' -- true 2>/dev/null";
        const int status = std::system(command.c_str());
        fs::remove_all(probe, ec);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void start_offscreen() { start({"QT_QPA_PLATFORM=offscreen"}); }

    // Waits until the program holds its installation lock: its platform, signal handlers
    // included, is up by then.
    // The runtime folder, where the program's locks live.
    const fs::path& runtime() const { return runtime_; }
    bool wait_until_running() {
        for (int i = 0; i < 600; ++i) {
            for (const auto& entry : fs::directory_iterator(runtime_))
                if (entry.path().extension() == ".sock") return true;
            if (exited(0)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Waits until the log names the start-up step (the first frame follows the start at once).
    bool wait_for_step(const std::string& step) {
        for (int i = 0; i < 400; ++i) {
            auto steps = logged_steps(read_text(game.folder() + "info.txt"));
            if (std::find(steps.begin(), steps.end(), step) != steps.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the game folder holds the file (a game path with '/'); false when it does
    // not after a while or the program ended.
    bool wait_for_file(const std::string& name) {
        for (int i = 0; i < 400; ++i) {
            if (fs::exists(game.folder() + name)) return true;
            if (exited(0)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits up to ms for the end; true when the program ended, its status in status().
    bool exited(int ms) {
        for (int waited = 0;; waited += 10) {
            pid_t r = ::waitpid(pid_, &status_, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return true;
            }
            if (r < 0 || waited >= ms) return pid_ < 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int status() const { return status_; }
    std::string error_output() const {
        std::ifstream in(stderr_path());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TestGame game;

private:
    // The words before the folders to hide, "--" and the command to run.
    static std::vector<std::string> hide_command() {
        std::vector<std::string> words{"unshare", "-m"};
        if (::geteuid() != 0) words.insert(words.begin() + 1, "-r");  // a user namespace grants the mounts
        for (const char* word : {"sh", "-c",
                                 "while [ \"$1\" != -- ]; do mount -t tmpfs -o size=64k hidden \"$1\" || exit 97; "
                                 "shift; done; shift; exec \"$@\"",
                                 "sh"})
            words.push_back(word);
        return words;
    }
    std::string stderr_path() const { return (runtime_ / "stderr.txt").string(); }
    fs::path runtime_ = fs::path(game.folder()) / ".runtime";
    pid_t pid_ = -1;
    int status_ = 0;
    std::vector<fs::path> hidden_;
};

}  // namespace vantox::test
