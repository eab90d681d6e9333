/*
 * Gathers the window, menu, tray, cursor and input command handlers into one compile-time table of
 * command bindings.
 */
#pragma once
// The window, menu, tray, cursor and input commands.

#include "script/command_binding.h"
#include "windows/cursor.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_commands.h"

namespace vantox {

// Each entry is built by bind from a handler given as its template argument, so the whole table is
// fixed at compile time.
inline constexpr CommandBinding kWindowsCommands[] = {
    bind<cmd_input_settings>(),
    bind<cmd_menu_define>(),
    bind<cmd_menu_open>(),
    bind<cmd_menu_delete>(),
    bind<cmd_menu_query>(),
    bind<cmd_mouse_cursor>(),
    bind<cmd_tray_icon>(),
    bind<cmd_window>(),
    bind<cmd_window_hide>(),
    bind<cmd_window_info>(),
};

}  // namespace vantox
