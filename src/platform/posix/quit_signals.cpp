#include "platform/posix/quit_signals.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace vantox::quit_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Touched by the handler: lock-free atomics and a descriptor only. One eventfd, not a pipe:
// a start-up under a low descriptor limit has none to spare.
std::atomic<bool> pending{false};
std::atomic<bool> quitting{false};
std::atomic<int> wake{-1};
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
    int fd = wake.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(fd, &one, sizeof one);
        (void)ignored;
    }
}

}  // namespace

bool install() {
    if (installed) return false;
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return false;
    wake = fd;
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
    ::close(wake.exchange(-1));
    installed = false;
}

bool take() { return pending.exchange(false); }

int wake_fd() { return wake.load(); }

void drain() {
    // One read takes every signal counted so far.
    uint64_t count = 0;
    int fd = wake.load();
    if (fd >= 0) {
        ssize_t ignored = ::read(fd, &count, sizeof count);
        (void)ignored;
    }
}

}  // namespace vantox::quit_signals
