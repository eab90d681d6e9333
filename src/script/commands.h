#pragma once
// Command handlers of the script machine. A handler reads the current task and instruction,
// returns 0 to go on with the next instruction or non-zero (normally -1) to end the task's run
// for this pass; only the low byte counts.

#include "script/command_handler.h"

namespace vantox {

struct Engine;

// kErrUnknownCommand (fatal, at the script's line, with the code): the code belongs to no command.
int cmd_unassigned(Engine& e);
// Does nothing; also what the expression opcode ',' does.
int cmd_nop(Engine& e);
// For commands of parts of the engine that are not built yet: decodes the arguments and
// reports (kErrUnknownCommand, not fatal, with the command's name) that the command is not available;
// the task goes on.
int cmd_not_available(Engine& e);

// Handlers whose only work is decoding their arguments (codes 0, 14, 52, 53, 54, 59, 71, 83).
VANTOX_COMMAND_HANDLER("args0", cmd_args_only_0);
VANTOX_COMMAND_HANDLER("args14", cmd_args_only_14);
VANTOX_COMMAND_HANDLER("args52", cmd_args_only_52);
VANTOX_COMMAND_HANDLER("args53", cmd_args_only_53);
VANTOX_COMMAND_HANDLER("args54", cmd_args_only_54);
VANTOX_COMMAND_HANDLER("args59", cmd_args_only_59);
VANTOX_COMMAND_HANDLER("args71", cmd_args_only_71);
VANTOX_COMMAND_HANDLER("args83", cmd_args_only_83);
// Code 13: option_flags[k - 1] = low byte of argument k, for the ids 2..95 present.
VANTOX_COMMAND_HANDLER("option", cmd_set_options);

}  // namespace vantox
