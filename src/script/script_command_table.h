/*
 * Gathers the script machine's built-in command handlers into one constant table of bindings,
 * built at compile time from bind<> calls. Handlers that only take their arguments get one entry
 * each, and the single cmd_nop handler is bound several times under different names.
 */
#pragma once
// The script machine's own commands: declarations, blocks, loops, jumps and calls, tasks and
// waits, variables and math, and the codes that only take their arguments.

#include "script/command_binding.h"
#include "script/commands.h"
#include "script/machine_commands.h"

namespace vantox {

// cmd_nop appears seven times (nop9, nop37, nop60, nop63, nop65, nop66, nop67), each bind given
// its own first name and "cmd_nop" as the second, so one function fills several entries; the eight
// args_only handlers (0, 14, 52, 53, 54, 59, 71, 83) each appear once.
inline constexpr CommandBinding kScriptCommands[] = {
    bind<cmd_args_only_0>(),
    bind<cmd_nop>("nop9", "cmd_nop"),
    bind<cmd_else_if>(),
    bind<cmd_set_options>(),
    bind<cmd_args_only_14>(),
    bind<cmd_declare_float>(),
    bind<cmd_goto>(),
    bind<cmd_gosub>(),
    bind<cmd_if>(),
    bind<cmd_else_jump>(),
    bind<cmd_if_leave>(),
    bind<cmd_if_retest>(),
    bind<cmd_if_end>(),
    bind<cmd_declare_int>(),
    bind<cmd_nop>("nop37", "cmd_nop"),
    bind<cmd_label_exists>(),
    bind<cmd_assign>(),
    bind<cmd_loop>(),
    bind<cmd_loop_break>(),
    bind<cmd_loop_continue>(),
    bind<cmd_loop_end>(),
    bind<cmd_math>(),
    bind<cmd_args_only_52>(),
    bind<cmd_args_only_53>(),
    bind<cmd_args_only_54>(),
    bind<cmd_args_only_59>(),
    bind<cmd_nop>("nop60", "cmd_nop"),
    bind<cmd_return>(),
    bind<cmd_nop>("nop63", "cmd_nop"),
    bind<cmd_nop>("nop65", "cmd_nop"),
    bind<cmd_nop>("nop66", "cmd_nop"),
    bind<cmd_nop>("nop67", "cmd_nop"),
    bind<cmd_args_only_71>(),
    bind<cmd_declare_string>(),
    bind<cmd_timer_control>(),
    bind<cmd_task_start>(),
    bind<cmd_task_end>(),
    bind<cmd_task_info>(),
    bind<cmd_args_only_83>(),
    bind<cmd_variable_ops>(),
    bind<cmd_variable_info>(),
    bind<cmd_wait>(),
};

}  // namespace vantox
