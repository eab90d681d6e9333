#pragma once
// The life of the process: the single-instance rule, paths, start-up, the message loop,
// shutdown and the self-restart.

#include <string>
#include <vector>

namespace vantox {

struct Engine;

// The whole run: args are the command line (UTF-8), args[0] the program as started. Returns
// the process exit code.
int engine_main(Engine& e, const std::vector<std::string>& args);

// Fills the paths from the executable's host path.
void init_paths(Engine& e, const std::string& host_exe_path);
// The provisional start-up: arguments, settings, probes, project settings, window 0, error
// texts, threads. 0 to run, non-zero to shut down at once.
int init_engine(Engine& e, const std::vector<std::string>& args);
// One turn of the main loop after a drain.
void run_loop_turn(Engine& e);
void shutdown_engine(Engine& e);
// The name of the per-installation lock: the executable's host path as the system spells it,
// so folders whose names differ only in case or in characters code page 932 lacks ("Game" and
// "game", "cafe" with two different accents) are different installations.
std::string installation_lock_name(const Engine& e);

void copy_command_args(Engine& e, const std::vector<std::string>& args);
int probe_system(Engine& e);
// Sets folder_not_writable when no new file can be made in the executable's folder. Never
// touches a file that exists.
int probe_folder_writable(Engine& e);

}  // namespace vantox
