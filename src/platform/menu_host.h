#pragma once
// Menus as the machine shows them: menu bars on the engine windows, the menu host (a bar alone
// at the top of the screen, shown over a full-screen window 0), popup menus at a screen point,
// and the notification-area (tray) icon.
//
// The engine builds every menu set itself and hands it over whole; the backend keeps its own
// copy, so a set the engine rebuilds or drops never pulls a shown menu from under the player.
// Texts are Shift-JIS and converted here: '&' marks the mnemonic letter ("&&" is a plain '&')
// and a tab starts the accelerator text shown at the right. An item the player chooses on a
// bar becomes a menu_command event of the window system, with the item's id, for the bar's
// window (window 0 for the menu host).
//
// Calls may come from any thread; the backend carries them to its GUI thread as the window
// system does.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_system.h"

namespace vantox {

struct MenuEntry {
    std::string text;  // Shift-JIS; empty for a separator
    int64_t id = 0;    // the menu command the item sends, whole
    bool enabled = true;
    bool checked = false;
    int32_t submenu = -1;  // index of the submenu in MenuSet::menus, -1 for a plain item
};

// menus[0] is the top: the bar itself, or the top menu of a popup.
struct MenuSet {
    std::vector<std::vector<MenuEntry>> menus;
};

// The window number the menu host's bar is named by in set_menu_bar.
constexpr int32_t menu_host_window = -1;

class MenuHost {
public:
    virtual ~MenuHost() = default;

    // Window n's menu bar becomes menus[0] of the set; null removes the bar.
    virtual void set_menu_bar(int32_t window, const MenuSet* set) = 0;

    // The menu host: hidden, `width` wide and one bar high at the screen's top-left corner.
    virtual void create_menu_host(int32_t width) = 0;
    // The height of a menu bar.
    virtual int32_t menu_bar_height() = 0;
    virtual void show_menu_host(bool shown) = 0;
    virtual void destroy_menu_host() = 0;

    // Shows menus[index] of the set at the screen point and waits for the player: the id of
    // the chosen item, 0 when none was chosen. While the menu is open `while_open` runs every
    // few milliseconds on the calling thread's behalf; when it returns false the menu closes.
    virtual int64_t track_popup(const MenuSet& set, int32_t index, int32_t x, int32_t y,
                                 const std::function<bool()>& while_open) = 0;

    // The tray icon with its tooltip (Shift-JIS) and a 16 x 16 image, or the program's own icon
    // when image is null. False when the desktop has no tray to show it in. The player's clicks
    // on it arrive as tray events of window 0.
    virtual bool show_tray_icon(std::string_view sjis_tip, const PixelView* image) = 0;
    virtual void remove_tray_icon() = 0;
};

}  // namespace vantox
