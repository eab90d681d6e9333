/*
 * One constant array of bindings, each made by bind from a command handler, so that every command
 * this subsystem serves can be registered from a single table.
 */
#pragma once
// The save, file, CSV, clipboard, message-box, registry and program-end commands.

#include "script/command_binding.h"
#include "system/csv_reader.h"
#include "system/file_commands.h"
#include "system/save_commands.h"
#include "system/ui_commands.h"

namespace vantox {

inline constexpr CommandBinding kSystemCommands[] = {
    bind<cmd_clipboard_set_text>(),
    bind<cmd_clipboard_get_text>(),
    bind<cmd_load_csv>(),
    bind<cmd_count_csv>(),
    bind<cmd_message_box>(),
    bind<cmd_end_program>(),
    bind<cmd_file_operation>(),
    bind<cmd_file_query>(),
    bind<cmd_save_load>(),
    bind<cmd_registry_read>(),
    bind<cmd_save_write>(),
    bind<cmd_save_discard>(),
};

}  // namespace vantox
