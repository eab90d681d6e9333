#pragma once
// The command table of the game: every subsystem's bindings, put together.

#include <span>

#include "script/command_binding.h"

namespace vantox {

struct Engine;

// One list of bindings per subsystem.
std::span<const std::span<const CommandBinding>> command_binding_lists();

// Fills all 101 slots of the engine's command table from command_binding_lists(); the codes no
// subsystem binds run cmd_unassigned. Before the scripts load.
void init_command_table(Engine& e);

}  // namespace vantox
