#include "platform/process.h"

namespace vantox {

// Backends without a desktop start a program file and know no other handler.
bool ProcessHost::open_with_default(const std::string& target, const std::vector<std::string>& args, bool) {
    return start_detached(target, args);
}

std::string ProcessHost::associated_program(const std::string&) { return {}; }

}  // namespace vantox
