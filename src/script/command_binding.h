#pragma once
// A command code's binding to the handler the script machine runs for it. Each subsystem lists
// the bindings of its own commands; the application hands them all to install_command_table.

#include <cstdint>
#include <span>
#include <string_view>

#include "script/command_handler.h"
#include "script/command_list.h"
#include "script/task.h"

namespace vantox {

struct Engine;

// Made only by bind below, from the handler's declaration.
struct CommandBinding {
    uint8_t code;
    const char* handler_name;  // the handler's name, for traces
    CommandHandler handler;

private:
    consteval CommandBinding(int command, const char* name, CommandHandler h)
        : code(uint8_t(command)), handler_name(name), handler(h) {}

    template <CommandHandler H>
        requires(kHandlerDeclaration<H>.code >= 0)
    friend consteval CommandBinding bind();
    template <CommandHandler H>
        requires(kHandlerDeclaration<H>.code < 0)
    friend consteval CommandBinding bind(std::string_view command, const char* name);
};

// A handler bound to the command it was declared with (script/command_handler.h): bind<cmd_window>().
template <CommandHandler H>
    requires(kHandlerDeclaration<H>.code >= 0)
consteval CommandBinding bind() {
    return CommandBinding(kHandlerDeclaration<H>.code, kHandlerDeclaration<H>.name, H);
}

// A handler that serves several commands and reads no arguments, declared without a command:
// bind<cmd_nop>("nop9", "cmd_nop").
template <CommandHandler H>
    requires(kHandlerDeclaration<H>.code < 0)
consteval CommandBinding bind(std::string_view command, const char* name) {
    return CommandBinding(command_code(command), name, H);
}

// Fills all 101 slots of the command table: cmd_unassigned, then the handler of each binding
// listed. Codes past the table are left out.
void install_command_table(Engine& e, std::span<const std::span<const CommandBinding>> lists);

}  // namespace vantox
