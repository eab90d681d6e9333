#include "platform/posix/quit_signals.h"

#include <semaphore.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "base/owned_thread.h"

namespace vantox::quit_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Touched by the handler: lock-free atomics and a descriptor only. One eventfd, not a pipe:
// a start-up under a low descriptor limit has none to spare.
std::atomic<bool> pending{false};
std::atomic<bool> quitting{false};
std::atomic<int> wake{-1};
std::atomic<int> first_signal{0};
// Posted by the first signal (sem_post is safe in a handler) and by the watch's stop.
sem_t alarm;
struct sigaction previous[3];
struct sigaction previous_file_size;
bool installed = false;

std::mutex interrupt_mutex;
std::function<void()> interrupt_call;
std::shared_mutex writes;
OwnedThread watch;

void end_by(int sig) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);  // not reached: the default action of these signals ends the process
}

void on_signal(int sig) {
    if (quitting.exchange(true)) {
        // The second request: the quit path is too slow for the user; end now, by the signal.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    first_signal = sig;
    pending = true;
    int fd = wake.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(fd, &one, sizeof one);
        (void)ignored;
    }
    ::sem_post(&alarm);
}

timespec after_ms(const timespec& start, int ms) {
    timespec t = start;
    t.tv_sec += ms / 1000;
    t.tv_nsec += long(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Waits until the deadline; true when the watch was stopped first.
bool stopped_before(const timespec& deadline) {
    for (;;) {
        if (::sem_clockwait(&alarm, CLOCK_MONOTONIC, &deadline) == 0 || errno == EINTR) {
            if (watch.stop_requested()) return true;
            continue;
        }
        return watch.stop_requested();
    }
}

void run_watch() {
    while (::sem_wait(&alarm) != 0)
        if (errno != EINTR) return;
    if (watch.stop_requested()) return;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    if (stopped_before(after_ms(start, kInterruptMs))) return;
    {
        std::lock_guard<std::mutex> g(interrupt_mutex);
        if (interrupt_call) interrupt_call();
    }
    if (stopped_before(after_ms(start, kEndMs))) return;
    // Nothing brought the process to its end: end it as the signal would have, but never in the
    // middle of replacing a file.
    writes.lock();
    end_by(first_signal.load());
}

}  // namespace

void set_interrupt(std::function<void()> interrupt) {
    std::lock_guard<std::mutex> g(interrupt_mutex);
    interrupt_call = std::move(interrupt);
}

WriteHold::WriteHold() { writes.lock_shared(); }
WriteHold::~WriteHold() { writes.unlock_shared(); }

bool install() {
    if (installed) return false;
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return false;
    if (::sem_init(&alarm, 0, 0) != 0) {
        ::close(fd);
        return false;
    }
    wake = fd;
    pending = false;
    quitting = false;
    first_signal = 0;
    watch.start(run_watch, [] { ::sem_post(&alarm); });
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
    watch.stop();
    ::sem_destroy(&alarm);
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
