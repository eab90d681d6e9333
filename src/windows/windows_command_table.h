#pragma once
// The window, menu, tray, cursor and input commands.

#include "script/command_binding.h"
#include "windows/cursor.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_commands.h"

namespace vantox {

inline constexpr CommandBinding kWindowsCommands[] = {
    {35, "cmd_input_settings", cmd_input_settings},
    {48, "cmd_menu_define", cmd_menu_define},
    {49, "cmd_menu_open", cmd_menu_open},
    {50, "cmd_menu_delete", cmd_menu_delete},
    {51, "cmd_menu_query", cmd_menu_query},
    {55, "cmd_mouse_cursor", cmd_mouse_cursor},
    {82, "cmd_tray_icon", cmd_tray_icon},
    {88, "cmd_window", cmd_window},
    {89, "cmd_window_hide", cmd_window_hide},
    {90, "cmd_window_info", cmd_window_info},
};

}  // namespace vantox
