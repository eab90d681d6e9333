#pragma once
// The menu tree's item bodies, the menu sets built from it, the tray icon and the menu host.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/menu_host.h"

namespace vantox {

struct ObjectNode;

// The body of a menu node.
struct MenuItem {
    std::string text;  // Shift-JIS, at most 260 bytes; empty makes a separator
    uint8_t shown = 1;
    uint16_t enabled = 256;  // 0 greys the item
    uint8_t check_mark = 0;
    int64_t command_id = 0;  // reaches the scripts whole as the last menu command
};

inline constexpr int32_t menu_table_count = 3;  // 0 menu bar, 1 script popup, 2 tray menu
inline constexpr int32_t menu_table_size = 128;
inline constexpr size_t menu_text_max = 260;
inline constexpr size_t tray_tip_max = 63;

struct TrayIcon {
    uint8_t shown = 0;
    uint8_t custom_icon = 0;
    std::string tip;  // Shift-JIS, the tooltip last given
};

struct MenuState {
    // The sets last built: table 0 the last menu bar, 1 the script popup, 2 the tray menu.
    std::array<MenuSet, menu_table_count> menu_handle_tables;
    // The slot of the menu the next build_menu_items call fills, in the set being built.
    int32_t menu_counter = 0;
    // Which windows show a bar (window 0's goes to the menu host in full-screen).
    std::array<uint8_t, 4> bar_attached{};

    // Menu nodes the commands made, with their items; the folders of the fixed tree ("M0") are
    // owned by the script state and carry an item from here too.
    std::unordered_map<const ObjectNode*, std::unique_ptr<ObjectNode>> nodes;
    std::unordered_map<const ObjectNode*, std::unique_ptr<MenuItem>> items;

    TrayIcon tray;

    int32_t menu_bar_height = 0;  // asked of the host when full screen first needs it; 0 before
    uint8_t menu_host_created = 0;
    uint8_t menu_host_shown = 1;  // so the first tick outside full-screen hides the host
};

}  // namespace vantox
