#include "platform/posix/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vantox::quit_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Touched by the handler: lock-free atomics and a descriptor only.
std::atomic<bool> pending{false};
std::atomic<bool> quitting{false};
std::atomic<int> write_end{-1};
int read_end = -1;
struct sigaction previous[3];
struct sigaction previous_file_size;
bool installed = false;

void on_signal(int sig) {
    if (quitting.exchange(true)) {
        // The second request: the quit path is too slow for the user; end now, by the signal.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    pending = true;
    int fd = write_end.load();
    if (fd >= 0) {
        char c = 1;
        ssize_t ignored = ::write(fd, &c, 1);
        (void)ignored;
    }
}

}  // namespace

bool install() {
    if (installed) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    pending = false;
    quitting = false;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &previous[i]);
    // A write past a file-size limit then fails with EFBIG, reported as any failed write,
    // instead of ending the game in the middle of a save.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous_file_size);
    installed = true;
    return true;
}

void uninstall() {
    if (!installed) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    ::sigaction(SIGXFSZ, &previous_file_size, nullptr);
    int w = write_end.exchange(-1);
    ::close(w);
    ::close(read_end);
    read_end = -1;
    installed = false;
}

bool take() { return pending.exchange(false); }

int wake_fd() { return read_end; }

void drain() {
    char buf[16];
    while (read_end >= 0 && ::read(read_end, buf, sizeof buf) > 0) {
    }
}

}  // namespace vantox::quit_signals
