/*
 * Implements the headless menu host as records. Bars are copied into five slots, one for each
 * window 0 to 3 and one for the menu host. choose() searches a stored bar and posts the item's
 * command to the window system given at construction, which must outlive this object. track_popup
 * logs each popup and returns the test's scripted answer. The tray keeps a copy of a 16 by 16
 * icon.
 */
#include "platform/headless/menu_host_headless.h"

#include <cstring>

namespace vantox {

// Searches depth first, and an entry whose text matches is returned before its own submenu is
// searched. Only submenu indexes greater than the current one are followed, so the recursion
// cannot loop back to a parent or to itself.
const MenuEntry* find_menu_entry(const MenuSet& set, int32_t index, std::string_view sjis_text) {
    // Sets come from the engine's builds, whose submenus always lie after their parent menu.
    if (index < 0 || size_t(index) >= set.menus.size()) return nullptr;
    for (const MenuEntry& entry : set.menus[size_t(index)]) {
        if (entry.text == sjis_text) return &entry;
        if (entry.submenu > index)
            if (const MenuEntry* found = find_menu_entry(set, entry.submenu, sjis_text)) return found;
    }
    return nullptr;
}

void HeadlessMenuHost::set_menu_bar(int32_t window, const MenuSet* set) {
    // Only windows 0 to 3 and menu_host_window are accepted; other numbers would otherwise wrap
    // through slot()'s & 3 onto a window's slot.
    if (window != menu_host_window && (window < 0 || window > 3)) return;
    if (set) {
        // The set is copied, so the caller's set need not live past this call.
        bars_[slot(window)] = *set;
    } else {
        bars_[slot(window)].reset();
    }
}

void HeadlessMenuHost::create_menu_host(int32_t width) {
    host_created = true;
    host_shown = false;
    host_width = width;
}

int32_t HeadlessMenuHost::menu_bar_height() { return bar_height; }

bool HeadlessMenuHost::choose(int32_t window, std::string_view sjis_text) {
    const std::optional<MenuSet>& b = bar(window);
    if (!b) return false;
    const MenuEntry* entry = find_menu_entry(*b, 0, sjis_text);
    // The search starts at menus[0], the bar itself. Only enabled leaf items with text can be
    // chosen; an entry with submenu >= 0 opens a menu and is refused.
    if (!entry || !entry->enabled || entry->submenu >= 0 || entry->text.empty()) return false;
    WindowEvent ev;
    ev.kind = WindowEventKind::menu_command;
    // A command from the menu host's bar is reported as window 0.
    ev.window = window == menu_host_window ? 0 : window;
    ev.id = entry->id;
    windows_.post_event(std::move(ev));
    return true;
}

int64_t HeadlessMenuHost::track_popup(const MenuSet& set, int32_t index, int32_t x, int32_t y,
                                       const std::function<bool()>& while_open) {
    // The popup is logged before during_popup runs, so that callback can already find it in
    // popups.
    popups.push_back({set, index, x, y});
    if (during_popup) {
        // The callback is moved out and cleared before it is called, so it runs once and may set a
        // new callback for a later popup.
        auto once = std::move(during_popup);
        during_popup = nullptr;
        once();
    }
    // If while_open returns false the popup closes with 0, as if nothing was chosen. For example,
    // popup_pumps 3 with a callback that returns false on its second call returns 0 after two
    // calls.
    for (int32_t i = 0; i < popup_pumps; ++i)
        if (while_open && !while_open()) return 0;
    return popup_answer;
}

bool HeadlessMenuHost::show_tray_icon(std::string_view sjis_tip, const PixelView* image) {
    if (!tray_available) return false;
    tray_shown = true;
    ++tray_shows;
    tray_tip = sjis_tip;
    tray_custom_icon = image != nullptr;
    tray_icon.clear();
    // Only a 16 by 16 image is copied; any other size still counts as a custom icon but leaves
    // tray_icon empty. Each row copies 64 bytes (16 pixels of 4 bytes) from rows that lie stride
    // bytes apart.
    if (image && image->pixels && image->width == 16 && image->height == 16) {
        tray_icon.resize(256);
        for (int32_t y = 0; y < 16; ++y)
            std::memcpy(&tray_icon[size_t(y) * 16], image->pixels + y * image->stride, 64);
    }
    return true;
}

}  // namespace vantox
