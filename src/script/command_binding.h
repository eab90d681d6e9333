#pragma once
// A command code's binding to the handler the script machine runs for it. Each subsystem lists
// the bindings of its own commands; the application hands them all to install_command_table.

#include <cstdint>
#include <span>

#include "script/task.h"

namespace vantox {

struct Engine;

struct CommandBinding {
    uint8_t code;
    const char* handler_name;  // the handler's name, for traces
    CommandHandler handler;
};

// Fills all 101 slots of the command table: cmd_unassigned, then the handler of each binding
// listed. Codes past the table are left out.
void install_command_table(Engine& e, std::span<const std::span<const CommandBinding>> lists);

}  // namespace vantox
