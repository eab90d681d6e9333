/*
 * Decides whether libdbus could find a session bus and, when it could not, sets
 * DBUS_SESSION_BUS_ADDRESS to "disabled:". The checks run from cheapest to dearest: the address
 * variable, then the bus socket in the runtime folder, then dbus-launch in three fixed folders,
 * then in each PATH entry.
 */
#include "platform/posix/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vantox {

namespace {

bool executable_in(std::string_view folder, const char* name) {
    // An empty entry of PATH is the current folder.
    std::string file = folder.empty() ? std::string(".") : std::string(folder);
    file += '/';
    file += name;
    return ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

bool session_bus_reachable(const char* address, const char* runtime_folder, const char* search_path) {
    if (address) return true;
    struct stat st{};
    if (runtime_folder && *runtime_folder && ::stat((std::string(runtime_folder) + "/bus").c_str(), &st) == 0)
        return true;
    // libdbus runs the launcher from its own installation folder first, then from PATH.
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (executable_in(folder, "dbus-launch")) return true;
    if (!search_path) return false;
    // Walks PATH one entry at a time. "a::b" tests "a", then "" (the current folder), then "b".
    // The last entry has no colon, so npos takes the rest and ends the loop.
    for (std::string_view path = search_path;;) {
        size_t colon = path.find(':');
        if (executable_in(path.substr(0, colon), "dbus-launch")) return true;
        if (colon == std::string_view::npos) return false;
        path.remove_prefix(colon + 1);
    }
}

void forgo_unreachable_session_bus() {
    if (!session_bus_reachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
                               std::getenv("PATH")))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace vantox
