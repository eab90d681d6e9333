#pragma once
// The window, menu, tray, cursor and input commands.

#include "script/command_binding.h"
#include "windows/cursor.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_commands.h"

namespace vantox {

inline constexpr CommandBinding kWindowsCommands[] = {
    {"input", "cmd_input_settings", cmd_input_settings},
    {"menu", "cmd_menu_define", cmd_menu_define},
    {"menuopen", "cmd_menu_open", cmd_menu_open},
    {"menudel", "cmd_menu_delete", cmd_menu_delete},
    {"menuinfo", "cmd_menu_query", cmd_menu_query},
    {"cursor", "cmd_mouse_cursor", cmd_mouse_cursor},
    {"tray", "cmd_tray_icon", cmd_tray_icon},
    {"window", "cmd_window", cmd_window},
    {"windowhide", "cmd_window_hide", cmd_window_hide},
    {"windowinfo", "cmd_window_info", cmd_window_info},
};

}  // namespace vantox
