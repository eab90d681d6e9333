#include "platform/process.h"

namespace vantox {

// Backends without a desktop start a program file and know no other handler.
bool ProcessHost::open_with_default(const std::string& target, const std::vector<std::string>& args, bool) {
    return start_detached(target, args);
}

std::string ProcessHost::associated_program(const std::string&) { return {}; }

std::string ProcessHost::config_folder() {
    std::string folder = environment("XDG_CONFIG_HOME");
    if (!folder.empty() && folder[0] == '/') return folder;
    std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

}  // namespace vantox
