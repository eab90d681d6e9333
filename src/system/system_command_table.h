#pragma once
// The save, file, CSV, clipboard, message-box, registry and program-end commands.

#include "script/command_binding.h"
#include "system/csv_reader.h"
#include "system/file_commands.h"
#include "system/save_commands.h"
#include "system/ui_commands.h"

namespace vantox {

inline constexpr CommandBinding kSystemCommands[] = {
    {5, "cmd_clipboard_set_text", cmd_clipboard_set_text},
    {6, "cmd_clipboard_get_text", cmd_clipboard_get_text},
    {7, "cmd_load_csv", cmd_load_csv},
    {8, "cmd_count_csv", cmd_count_csv},
    {10, "cmd_message_box", cmd_message_box},
    {12, "cmd_end_program", cmd_end_program},
    {15, "cmd_file_operation", cmd_file_operation},
    {16, "cmd_file_query", cmd_file_query},
    {40, "cmd_save_load", cmd_save_load},
    {61, "cmd_registry_read", cmd_registry_read},
    {69, "cmd_save_write", cmd_save_write},
    {70, "cmd_save_discard", cmd_save_discard},
};

}  // namespace vantox
