#pragma once
// Menus and the tray icon: the menu tree's commands, the menu bars, popups and tray menu built
// from it, and the menu host that carries window 0's bar in full-screen.

#include <cstdint>
#include <string_view>

#include "windows/menu_state.h"
#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

// Command handlers (codes 48, 49, 50, 51 and 82).
VANTOX_COMMAND_HANDLER("menu", cmd_menu_define);
VANTOX_COMMAND_HANDLER("menuopen", cmd_menu_open);
VANTOX_COMMAND_HANDLER("menudel", cmd_menu_delete);
VANTOX_COMMAND_HANDLER("menuinfo", cmd_menu_query);
VANTOX_COMMAND_HANDLER("tray", cmd_tray_icon);

// The node's item, made with this text (cut to 260 bytes); null after report kErrOutOfMemory.
MenuItem* create_menu_item(Engine& e, ObjectNode* node, std::string_view text);
MenuItem* menu_item(const Engine& e, const ObjectNode* node);

// Window n's menu bar from the node the normalised menu path names: 0, or -1 (reported) when
// the path names no node. An empty path removes the bar. The bar is built whole first: a build
// that fails leaves the attached bar as it was.
int build_menu_bar(Engine& e, std::string_view menu_path, int32_t window);
// Appends the menu of the node's shown children at the slot menu_counter names: -1 when the
// set would pass its 127 menus.
int build_menu_items(Engine& e, MenuSet& set, const ObjectNode* node);
// Shows a built bar on window n, or none; window 0's bar goes to the menu host in full-screen.
void attach_menu_bar(Engine& e, int32_t window, const MenuSet* bar);
// Window 0's bar, when it has one, moves to the full-screen menu host or back to the window.
void place_window0_menu_bar(Engine& e, bool on_host);
// Forgets the sets of a table (0 also takes every window's bar away).
void destroy_menu_table(Engine& e, int32_t table);

void delete_menu_subtree(Engine& e, ObjectNode* node);
void delete_menu_children(Engine& e, ObjectNode* node);
void free_menu_node(Engine& e, ObjectNode* node);

void remove_tray_icon(Engine& e);

// Start-up, once window 0 exists: the hidden menu host, as wide as window 0.
void create_menu_host_window(Engine& e);
// Shutdown: every table, bar and the tray icon go, then the menu host.
void destroy_menu_tables(Engine& e);

// Frame tick: the popup a script or the tray asked for, shown as a modal menu that holds the
// tick until the player chose; the choice reaches window 0 as a menu command.
void show_popup_menu(Engine& e);
// Frame tick: in full-screen, the menu host shows while the cursor is on the top row.
void update_menu_host_window(Engine& e);

}  // namespace vantox
