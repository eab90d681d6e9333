#pragma once
// The save, file, CSV, clipboard, message-box, registry and program-end commands.

#include "script/command_binding.h"
#include "system/csv_reader.h"
#include "system/file_commands.h"
#include "system/save_commands.h"
#include "system/ui_commands.h"

namespace vantox {

inline constexpr CommandBinding kSystemCommands[] = {
    {"clipset", "cmd_clipboard_set_text", cmd_clipboard_set_text},
    {"clipget", "cmd_clipboard_get_text", cmd_clipboard_get_text},
    {"csvload", "cmd_load_csv", cmd_load_csv},
    {"csvcount", "cmd_count_csv", cmd_count_csv},
    {"msgbox", "cmd_message_box", cmd_message_box},
    {"end", "cmd_end_program", cmd_end_program},
    {"file", "cmd_file_operation", cmd_file_operation},
    {"fileinfo", "cmd_file_query", cmd_file_query},
    {"load", "cmd_save_load", cmd_save_load},
    {"registry", "cmd_registry_read", cmd_registry_read},
    {"save", "cmd_save_write", cmd_save_write},
    {"savedel", "cmd_save_discard", cmd_save_discard},
};

}  // namespace vantox
