#pragma once
// A command code's binding to the handler the script machine runs for it. Each subsystem lists
// the bindings of its own commands; the application hands them all to install_command_table.

#include <cstdint>
#include <span>
#include <string_view>

#include "script/command_list.h"
#include "script/task.h"

namespace vantox {

struct Engine;

struct CommandBinding {
    // The command by its name in the command table: {"layer", "cmd_layer_image", cmd_layer_image}.
    consteval CommandBinding(std::string_view command, const char* name, CommandHandler h)
        : code(uint8_t(command_code(command))), handler_name(name), handler(h) {}

    uint8_t code;
    const char* handler_name;  // the handler's name, for traces
    CommandHandler handler;
};

// Fills all 101 slots of the command table: cmd_unassigned, then the handler of each binding
// listed. Codes past the table are left out.
void install_command_table(Engine& e, std::span<const std::span<const CommandBinding>> lists);

}  // namespace vantox
