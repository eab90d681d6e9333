// The command table the script machine runs: the bindings it is handed, cmd_unassigned elsewhere.

#include "core/engine.h"
#include "script/command_binding.h"
#include "script/commands.h"

namespace vantox {

void install_command_table(Engine& e, std::span<const std::span<const CommandBinding>> lists) {
    auto& table = e.script.command_table;
    table.fill(cmd_unassigned);
    for (std::span<const CommandBinding> list : lists)
        for (const CommandBinding& b : list)
            if (b.code < table.size()) table[b.code] = b.handler;
}

}  // namespace vantox
