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
// The start-up, in its fixed order: arguments, settings, probes, the switches that run no game,
// the pack index, development mode, the tables, project settings, window 0, the menu host, the
// object trees, devices, the script system, the threads and the drawing device. 0 to run,
// non-zero to shut down at once (the step's report made; closing_flag set).
int init_engine(Engine& e, const std::vector<std::string>& args);
// The one-time tables (random seeds, key transitions, option flags, message state, fonts);
// idempotent, and run early by development mode while the compiler works.
void init_globals(Engine& e);
// A host path as a game path: Shift-JIS, '\' separators; a host folder as a game folder:
// lower case as well, ending in '\'.
std::string game_path_of(const std::string& host);
std::string game_folder_path(const std::string& host_folder);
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
