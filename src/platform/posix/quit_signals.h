#pragma once
// SIGTERM, SIGINT and SIGHUP as the system's request to quit: the first one is kept for the
// engine to take (and wakes whoever watches wake_fd()); a second one while the quit is under
// way ends the process at once, by that signal, for a user who does not want to wait.
//
// SIGXFSZ is ignored while they are installed: a write past a file-size limit fails with EFBIG.
//
// Signal dispositions belong to the process, so this is process-wide state: one installation
// at a time, undone by uninstall().

namespace vantox::quit_signals {

// Installs the handlers; false when they are installed already or the wake descriptor cannot be made.
bool install();
// Restores the dispositions found at install() and closes the wake descriptor.
void uninstall();
// True once after a signal arrived.
bool take();
// Readable (an eventfd: read 8 bytes) after a signal arrived until drain() is called; -1 when
// not installed.
int wake_fd();
void drain();

}  // namespace vantox::quit_signals
