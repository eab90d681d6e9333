#pragma once
// SIGTERM, SIGINT and SIGHUP as the system's request to quit: the first one is kept for the
// engine to take (and wakes whoever watches wake_fd()); a second one while the quit is under
// way ends the process at once, by that signal, for a user who does not want to wait.
//
// The first one also starts a watch, on a thread of its own, for a program whose frame never
// comes back to take the request (a script that never waits): after kInterruptMs the
// interrupt set by the engine runs; when the process still lives kEndMs after the signal, it
// ends by that signal, once any file being replaced (a save) is written whole.
//
// SIGXFSZ is ignored while they are installed: a write past a file-size limit fails with EFBIG.
//
// Signal dispositions belong to the process, so this is process-wide state: one installation
// at a time, undone by uninstall().

#include <functional>

namespace vantox::quit_signals {

inline constexpr int kInterruptMs = 500;
inline constexpr int kEndMs = 5000;

// Installs the handlers; false when they are installed already or the wake descriptor cannot be made.
bool install();
// Restores the dispositions found at install(), ends the watch and closes the wake descriptor.
void uninstall();
// True once after a signal arrived.
bool take();
// Readable (an eventfd: read 8 bytes) after a signal arrived until drain() is called; -1 when
// not installed.
int wake_fd();
void drain();

// What the watch runs, on its thread, when the request has not ended the process kInterruptMs
// after the signal: it must only ask the running frame to stop (an atomic store). Empty clears
// it; once set_interrupt returns, the one it replaced is not running and never runs again.
void set_interrupt(std::function<void()> interrupt);

// While one lives on any thread, the watch's end of the process waits for it: files replaced
// whole take one, so that a save in flight is finished first.
class WriteHold {
public:
    WriteHold();
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
};

}  // namespace vantox::quit_signals
