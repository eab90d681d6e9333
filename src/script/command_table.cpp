// The command table: which handler runs each of the 101 command codes. A subsystem binds its
// command by replacing cmd_not_available on its line with its handler.

#include "app/frame.h"
#include "core/engine.h"
#include "effects/image_operation.h"
#include "graphics/layer_commands.h"
#include "script/commands.h"
#include "script/data_files.h"
#include "script/machine_commands.h"
#include "sound/flash.h"
#include "sound/movie.h"
#include "sound/sound.h"
#include "system/csv_reader.h"
#include "system/file_commands.h"
#include "system/save_commands.h"
#include "system/ui_commands.h"
#include "text/text_commands.h"
#include "windows/cursor.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_commands.h"

namespace vantox {

namespace {

struct CommandBinding {
    uint8_t code;
    const char* handler_name;  // the handler's name, for traces
    CommandHandler handler;
};

constexpr CommandBinding kBindings[] = {
    {0, "cmd_args_only_0", cmd_args_only_0},
    {1, "cmd_layer_image", cmd_layer_image},
    {2, "cmd_layer_image_operation", cmd_layer_image_operation},
    {3, "cmd_delete_layer", cmd_delete_layer},
    {4, "cmd_query_layer", cmd_query_layer},
    {5, "cmd_clipboard_set_text", cmd_clipboard_set_text},
    {6, "cmd_clipboard_get_text", cmd_clipboard_get_text},
    {7, "cmd_load_csv", cmd_load_csv},
    {8, "cmd_count_csv", cmd_count_csv},
    {9, "cmd_nop", cmd_nop},
    {10, "cmd_message_box", cmd_message_box},
    {11, "cmd_else_if", cmd_else_if},
    {12, "cmd_end_program", cmd_end_program},
    {13, "cmd_set_options", cmd_set_options},
    {14, "cmd_args_only_14", cmd_args_only_14},
    {15, "cmd_file_operation", cmd_file_operation},
    {16, "cmd_file_query", cmd_file_query},
    {17, "cmd_flash_open", cmd_flash_open},
    {18, "cmd_flash_close", cmd_flash_close},
    {19, "cmd_flash_info", cmd_flash_info},
    {20, "cmd_declare_float", cmd_declare_float},
    {21, "cmd_font_set", cmd_font_set},
    {22, "cmd_font_query", cmd_font_query},
    {23, "cmd_frame_rate", cmd_frame_rate},
    {28, "cmd_goto", cmd_goto},
    {29, "cmd_gosub", cmd_gosub},
    {30, "cmd_if", cmd_if},
    {31, "cmd_else_jump", cmd_else_jump},
    {32, "cmd_if_leave", cmd_if_leave},
    {33, "cmd_if_retest", cmd_if_retest},
    {34, "cmd_if_end", cmd_if_end},
    {35, "cmd_input_settings", cmd_input_settings},
    {36, "cmd_declare_int", cmd_declare_int},
    {37, "cmd_nop", cmd_nop},
    {38, "cmd_label_exists", cmd_label_exists},
    {39, "cmd_assign", cmd_assign},
    {40, "cmd_save_load", cmd_save_load},
    {41, "cmd_loop", cmd_loop},
    {42, "cmd_loop_break", cmd_loop_break},
    {43, "cmd_loop_continue", cmd_loop_continue},
    {44, "cmd_loop_end", cmd_loop_end},
    {46, "cmd_math", cmd_math},
    {48, "cmd_menu_define", cmd_menu_define},
    {49, "cmd_menu_open", cmd_menu_open},
    {50, "cmd_menu_delete", cmd_menu_delete},
    {51, "cmd_menu_query", cmd_menu_query},
    {52, "cmd_args_only_52", cmd_args_only_52},
    {53, "cmd_args_only_53", cmd_args_only_53},
    {54, "cmd_args_only_54", cmd_args_only_54},
    {55, "cmd_mouse_cursor", cmd_mouse_cursor},
    {56, "cmd_movie", cmd_movie},
    {57, "cmd_movie_stop", cmd_movie_stop},
    {58, "cmd_movie_info", cmd_movie_info},
    {59, "cmd_args_only_59", cmd_args_only_59},
    {60, "cmd_nop", cmd_nop},
    {61, "cmd_registry_read", cmd_registry_read},
    {62, "cmd_return", cmd_return},
    {63, "cmd_nop", cmd_nop},
    {64, "cmd_message_end", cmd_message_end},
    {65, "cmd_nop", cmd_nop},
    {66, "cmd_nop", cmd_nop},
    {67, "cmd_nop", cmd_nop},
    {69, "cmd_save_write", cmd_save_write},
    {70, "cmd_save_discard", cmd_save_discard},
    {71, "cmd_args_only_71", cmd_args_only_71},
    {72, "cmd_sound", cmd_sound},
    {73, "cmd_sound_delete", cmd_sound_delete},
    {74, "cmd_sound_info", cmd_sound_info},
    {75, "cmd_declare_string", cmd_declare_string},
    {76, "cmd_timer_control", cmd_timer_control},
    {77, "cmd_task_start", cmd_task_start},
    {78, "cmd_task_end", cmd_task_end},
    {79, "cmd_task_info", cmd_task_info},
    {80, "cmd_text_settings", cmd_text_settings},
    {81, "cmd_text_info", cmd_text_info},
    {82, "cmd_tray_icon", cmd_tray_icon},
    {83, "cmd_args_only_83", cmd_args_only_83},
    {84, "cmd_variable_ops", cmd_variable_ops},
    {85, "cmd_variable_info", cmd_variable_info},
    {86, "cmd_print_value", cmd_print_value},
    {87, "cmd_wait", cmd_wait},
    {88, "cmd_window", cmd_window},
    {89, "cmd_window_hide", cmd_window_hide},
    {90, "cmd_window_info", cmd_window_info},
    {91, "cmd_print_literal", cmd_print_literal},
    {92, "cmd_image_archive_load", cmd_image_archive_load},
    {93, "cmd_image_archive_release", cmd_image_archive_release},
    {94, "cmd_image_archive_info", cmd_image_archive_info},
};

}  // namespace

void init_command_table(Engine& e) {
    auto& table = e.script.command_table;
    table.fill(cmd_unassigned);
    for (const CommandBinding& b : kBindings) table[b.code] = b.handler;
}

}  // namespace vantox
