#pragma once
// The desktop's session bus, which Qt (accessibility, the screen saver's service) and SDL reach
// through libdbus.

namespace vantox {

// Whether libdbus could reach a session bus: one named by `address`
// (DBUS_SESSION_BUS_ADDRESS), the user's own at `runtime_folder`/bus (XDG_RUNTIME_DIR), or
// one that dbus-launch, looked for in `search_path` (PATH) and the system's program folders,
// would find or start. Null stands for an unset variable.
bool session_bus_reachable(const char* address, const char* runtime_folder, const char* search_path);

// Where no session bus can be reached, names none for this process (DBUS_SESSION_BUS_ADDRESS
// "disabled:"), so that libdbus gives up at once. Otherwise, on X11, each first connection
// forks to run a launcher that is not there: SDL's and Qt's, two in every start. A fork leaves
// every page the process has copy-on-write, and the start's writes after it each take a fault.
// Called before SDL and Qt start.
void forgo_unreachable_session_bus();

}  // namespace vantox
