#pragma once
// Test double of the menu host: keeps each window's bar, the menu host and the tray icon as
// records; a test chooses bar items (as the player would) and answers popups.

#include <array>
#include <optional>

#include "platform/headless/window_system_headless.h"
#include "platform/menu_host.h"

namespace vantox {

class HeadlessMenuHost final : public MenuHost {
public:
    explicit HeadlessMenuHost(HeadlessWindowSystem& windows) : windows_(windows) {}

    void set_menu_bar(int32_t window, const MenuSet* set) override;
    void create_menu_host(int32_t width) override;
    int32_t menu_bar_height() override;
    void show_menu_host(bool shown) override { host_shown = shown; }
    void destroy_menu_host() override { host_created = false, host_shown = false; }
    int64_t track_popup(const MenuSet& set, int32_t index, int32_t x, int32_t y,
                         const std::function<bool()>& while_open) override;
    bool show_tray_icon(std::string_view sjis_tip, const PixelView* image) override;
    void remove_tray_icon() override { tray_shown = false; }

    // The bar of window 0..3, or of the menu host (menu_host_window); empty when none.
    const std::optional<MenuSet>& bar(int32_t window) const { return bars_[slot(window)]; }
    // Chooses the item with this text on the window's bar (searched through its submenus) as
    // the player would: its menu command reaches the window system. False when there is no
    // such enabled item.
    bool choose(int32_t window, std::string_view sjis_text);

    // The menu host.
    bool host_created = false, host_shown = false;
    int32_t host_width = 0;
    int32_t bar_height = 20;

    // Popups: each one shown, and how the test answers them.
    struct Popup {
        MenuSet set;
        int32_t index = 0, x = 0, y = 0;
    };
    std::vector<Popup> popups;
    int64_t popup_answer = 0;  // the id chosen; 0 for none
    int32_t popup_pumps = 1;    // how often the popup lets the engine pump while open
    std::function<void()> during_popup;  // runs once while a popup is open

    // The tray.
    bool tray_available = true;
    bool tray_shown = false;
    int32_t tray_shows = 0;  // successful show calls
    std::string tray_tip;    // Shift-JIS
    bool tray_custom_icon = false;
    std::vector<uint32_t> tray_icon;  // 16 x 16 pixels of the custom icon

private:
    static size_t slot(int32_t window) { return window == menu_host_window ? 4 : size_t(window & 3); }
    HeadlessWindowSystem& windows_;
    std::array<std::optional<MenuSet>, 5> bars_;
};

// Finds an item by text in menus[index] of a set and below; null when there is none.
const MenuEntry* find_menu_entry(const MenuSet& set, int32_t index, std::string_view sjis_text);

}  // namespace vantox
