#pragma once
// A command's handler is declared with the command it runs for, the one place the two are named:
//
//   VANTOX_COMMAND_HANDLER("window", cmd_window);  // in the handler's header
//
//   int cmd_window(Engine& e) {                     // the handler reads that command's arguments
//       using Id = ArgsOf<cmd_window>;
//       if (fetch_command_args(e, Id::code) < 0) return -1;
//
// and the subsystem's table binds it with bind<cmd_window>() (script/command_binding.h), so a
// handler cannot be bound to one command and read another's arguments.

#include "script/args.h"
#include "script/command_list.h"
#include "script/task.h"

namespace vantox {

struct Engine;

struct HandlerDeclaration {
    int code = -1;  // -1: not declared with a command
    const char* name = "";
};

template <CommandHandler H>
inline constexpr HandlerDeclaration kHandlerDeclaration{};

#define VANTOX_COMMAND_HANDLER(command, handler) \
    int handler(Engine& e);                      \
    template <>                                  \
    inline constexpr HandlerDeclaration kHandlerDeclaration<handler> { command_code(command), #handler }

// The argument ids of the command the handler was declared with.
template <CommandHandler H>
    requires(kHandlerDeclaration<H>.code >= 0)
using ArgsOf = Arg<CommandName(kHandlerDeclaration<H>.code)>;

}  // namespace vantox
