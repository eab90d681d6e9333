#pragma once
// Helper processes of a test (a bus, a sound server, a recorder, a tray host) end with the test
// that started them: their guard ends them when the test ends, pass or fail, and the kernel
// ends them when the test program dies first (a sanitizer's abort, a crash), which no guard
// outlives.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_process.h"

namespace vantox::test {

// In a freshly forked child: asks for SIGTERM when the test program ends, and ends at once
// when it has ended already.
inline void end_with_parent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
}

// A shell command run as a child of the test (exec'd, so the child is the command itself),
// ended with SIGTERM and waited for when the guard goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& command) {
        const pid_t parent = ::getpid();
        const std::string line = "exec " + command;
        pid_ = ::fork();
        if (pid_ == 0) {
            end_with_parent(parent);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Still running (not yet ended or waited for).
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    // SIGTERM, and SIGKILL for one that is still there after five seconds.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A helper program started with posix_spawn rather than by forking the test: a program whose
// threads run may not fork under ThreadSanitizer. Where setpriv is installed it runs the
// program with the parent-death signal set, so the helper ends with the test program too.
inline std::unique_ptr<vantox::ChildProcess> spawn_helper(const std::string& program,
                                                          const std::vector<std::string>& args) {
    static const bool have_setpriv = ::access("/usr/bin/setpriv", X_OK) == 0;
    if (!have_setpriv) return start_posix_child(program, args, "");
    std::vector<std::string> wrapped{"--pdeathsig", "TERM", "--", program};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return start_posix_child("/usr/bin/setpriv", wrapped, "");
}

// Runs a program to its end, started as spawn_helper starts one: its exit code, or -1 when it
// could not be started or a signal ended it.
inline int run_helper(const std::string& program, const std::vector<std::string>& args) {
    auto child = spawn_helper(program, args);
    if (!child) return -1;
    while (child->running()) ::usleep(1000);
    const ChildEnd end = child->end();
    return end.signal != 0 ? -1 : end.exit_code;
}

}  // namespace vantox::test
