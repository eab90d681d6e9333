/*
 * Keeps the scripts' menu tree and turns it into menu sets for the platform's menu host: the menu
 * bar, the script popup and the tray menu. The define, query and delete commands work on menu
 * nodes whose bodies are MenuItem objects owned by MenuState. build_menu_items walks a folder
 * depth-first and gives each submenu the next slot from menu_counter, and the finished set is
 * stored in menu_handle_tables. The open command and the tray request only record a PendingPopup;
 * show_popup_menu later tracks a copy of that table and posts the chosen id as a menu_command
 * event. In full-screen, window 0's bar lives on the menu host, which is shown while the cursor is
 * inside the bar's height.
 */
#include "windows/menus.h"

#include <new>
#include <utility>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "graphics/layer_commands.h"
#include "platform/platform.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "tree/object_tree.h"
#include "script/variables.h"
#include "windows/window_proc.h"

namespace vantox {

namespace {

// Indexes into menu_handle_tables, in the order MenuState documents.
constexpr int32_t kBarTable = 0, kPopupTable = 1, kTrayTable = 2;
// The id of the single top entry of a popup set; the tracked menu is its submenu, not this entry.
constexpr uint32_t kPopupTopId = 1;
// Tray icon layers must be exactly this many pixels square, with 4 bytes per pixel.
constexpr int32_t kTraySize = 16;

MenuState& menus_of(Engine& e) { return e.windows.menus; }
// May be null; every caller checks it before use.
MenuHost* host_of(Engine& e) { return e.platform.menus; }

// A script path in one of the trees, resolved against the tree's folder: the normalised path,
// whether it names a group, its parent and the node itself (null when missing). -1 after a
// report (a bad path or a missing folder).
struct TreePath {
    // name is a view into path, so a TreePath must stay where it was filled; a copy or move can
    // leave name pointing into the old string.
    std::string path;
    bool group = false;
    ObjectNode* parent = nullptr;
    ObjectNode* node = nullptr;
    std::string_view name;  // the last segment, inside path
};

// Where the last segment of a normalised path begins.
size_t last_segment_start(std::string_view path) {
    // Steps by Shift-JIS character length, so a trail byte equal to '/' is never taken as a
    // separator. Example: "a/b/c" gives 4 and the name "c"; "abc" gives 0.
    size_t last = 0;
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i))
        if (path[i] == '/' && sjis_char_len(path, i) == 1) last = i + 1;
    return last;
}

int resolve_tree_path(Engine& e, ObjectNode* root, std::string_view folder, std::string_view text, TreePath& out) {
    // A negative kind means the path was bad and already reported; 1 means it names a group.
    int kind = resolve_object_path(e, out.path, text, folder, false);
    if (kind < 0) return -1;
    out.group = kind == 1;
    std::string_view p = out.path;
    size_t last = last_segment_start(p);
    out.name = p.substr(last);
    // A null root also ends with -1.
    out.parent = root ? resolve_parent_node(e, p, root) : nullptr;
    if (!out.parent) return -1;
    // A null node is not an error here: each caller decides whether to create the node or do
    // nothing.
    out.node = find_child_of_kind(out.parent, out.name, out.group ? kFindGroup : kFindLeaf);
    return 0;
}

int resolve_menu_path(Engine& e, std::string_view text, TreePath& out) {
    return resolve_tree_path(e, e.script.menu_root.get(), e.script.menu_folder, text, out);
}

// The result holds at most max bytes, cut by sjis_truncate.
std::string cut_text(std::string_view text, size_t max) {
    std::string s(text);
    sjis_truncate(s, max);
    return s;
}

// Fills a popup set: a top menu whose one item "MENUSET" opens the node's menu. The frame tick
// shows only that submenu.
int build_popup_set(Engine& e, MenuSet& set, const ObjectNode* node) {
    MenuState& m = menus_of(e);
    // Slot 0 gets the top entry, and the counter is set to 1 so the node's items fill slot 1, the
    // submenu that entry points to.
    set.menus.assign(1, {});
    MenuEntry top;
    top.text = "MENUSET";
    top.id = kPopupTopId;
    top.submenu = 1;
    set.menus[0].push_back(top);
    m.menu_counter = 1;
    return build_menu_items(e, set, node);
}

// The first submenu of a set's top menu, -1 when there is none.
int32_t first_submenu(const MenuSet& set) {
    if (set.menus.empty() || set.menus[0].empty()) return -1;
    int32_t sub = set.menus[0][0].submenu;
    // Only a positive index with an existing slot counts.
    return sub > 0 && size_t(sub) < set.menus.size() ? sub : -1;
}

// Redraws all of window 0's screen, used when the menu host stops covering its top.
void mark_screen_dirty(Engine& e) {
    WindowRecord* r = e.windows.window_records[0].get();
    if (LayerState* l = r ? layer_body(r->screen_layer) : nullptr) mark_layer_wholly_dirty(*l);
}

}  // namespace

MenuItem* menu_item(const Engine& e, const ObjectNode* node) {
    if (!node) return nullptr;
    const auto& items = e.windows.menus.items;
    auto it = items.find(node);
    return it == items.end() ? nullptr : it->second.get();
}

// The item is keyed by its node and node->body points into the map, so replacing an entry destroys
// the old item; free_menu_node clears both together.
MenuItem* create_menu_item(Engine& e, ObjectNode* node, std::string_view text) {
    if (!node) return nullptr;
    std::unique_ptr<MenuItem> item(new (std::nothrow) MenuItem);
    if (!item) {
        report_script_error(e, kErrOutOfMemory, 1);
        return nullptr;
    }
    item->text = cut_text(text, menu_text_max);
    MenuItem* raw = item.get();
    menus_of(e).items[node] = std::move(item);
    node->body = raw;
    return raw;
}

// ---------------------------------------------------------------------------------------------
// Building

int build_menu_items(Engine& e, MenuSet& set, const ObjectNode* node) {
    MenuState& m = menus_of(e);
    // Each call claims one slot and advances the counter before filling it. Example: a counter of
    // 126 gives slot 126 and 127; a counter of 127 reaches 128 and fails, so slots 0 to 126 can be
    // used.
    int32_t slot = m.menu_counter;
    if (slot < 0 || ++m.menu_counter >= menu_table_size) return -1;
    // Nested calls add slots beyond this one, so the set only grows to fit.
    if (set.menus.size() <= size_t(slot)) set.menus.resize(size_t(slot) + 1);
    for (const ObjectNode* child = node ? node->first_child : nullptr; child; child = child->next) {
        const MenuItem* item = menu_item(e, child);
        // Nodes without an item and hidden items leave no entry, not even a separator.
        if (!item || item->shown == 0) continue;
        MenuEntry entry;
        entry.id = item->command_id;  // whole: menus here carry any id
        entry.enabled = item->enabled != 0;
        // Only a check mark of exactly 1 shows a tick.
        entry.checked = item->check_mark == 1;
        entry.text = item->text;
        if (entry.text.empty()) {
            entry.enabled = false;  // a separator never opens a submenu
            set.menus[size_t(slot)].push_back(std::move(entry));
            continue;
        }
        // Nothing claims a slot between here and the nested call, so the submenu index is the slot
        // the nested call fills. Example: a bar built with the counter at 0 fills slot 0; its
        // first non-empty folder gets submenu 1 and recursion fills slot 1.
        bool submenu = child->kind == kGroupNode && child->first_child;
        if (submenu) entry.submenu = m.menu_counter;
        set.menus[size_t(slot)].push_back(std::move(entry));
        // A failure deep down fails the whole set; callers then drop the partial set.
        if (submenu && build_menu_items(e, set, child) != 0) return -1;
    }
    return 0;
}

void attach_menu_bar(Engine& e, int32_t window, const MenuSet* bar) {
    MenuState& m = menus_of(e);
    // Only windows 0 to 3 have bars.
    if (window < 0 || window > 3) return;
    m.bar_attached[size_t(window)] = bar ? 1 : 0;
    MenuHost* host = host_of(e);
    if (!host) return;
    if (window == 0 && e.windows.mode.fullscreen) {
        host->set_menu_bar(menu_host_window, bar);
    } else {
        host->set_menu_bar(window, bar);
    }
}

// Moves window 0's bar between its own window and the host: the old place is cleared before table
// 0 is set on the new one. Does nothing when window 0 has no bar.
void place_window0_menu_bar(Engine& e, bool on_host) {
    MenuState& m = menus_of(e);
    MenuHost* host = host_of(e);
    if (!host || !m.bar_attached[0]) return;
    host->set_menu_bar(on_host ? 0 : menu_host_window, nullptr);
    host->set_menu_bar(on_host ? menu_host_window : 0, &m.menu_handle_tables[kBarTable]);
}

int build_menu_bar(Engine& e, std::string_view menu_path, int32_t window) {
    MenuState& m = menus_of(e);
    // An empty path removes the bar and frees table 0.
    if (menu_path.empty()) {
        destroy_menu_table(e, kBarTable);
        attach_menu_bar(e, window, nullptr);
        return 0;
    }
    // The path is already normalised; a trailing '/' names a folder only.
    std::string_view path = menu_path;
    // Safe to read the last byte: the path was checked non-empty above.
    bool group = path.back() == '/';
    if (group) path.remove_suffix(1);
    size_t last = last_segment_start(path);
    ObjectNode* parent = resolve_parent_node(e, path, e.script.menu_root.get());
    if (!parent) return -1;  // a missing folder, reported
    // The window command keeps the path without its folder mark: a folder or an item then.
    ObjectNode* node = find_child_of_kind(parent, path.substr(last), group ? kFindGroup : kFindEither);
    if (!node) {
        report_script_error_fmt(e, kErrObjectMissing, 1, {command_name(e, current_command_code(e)), std::string(menu_path)});
        return -1;
    }
    MenuSet bar;
    m.menu_counter = 0;
    // A failed build reports nothing to the script and keeps the previous table and attachment.
    if (build_menu_items(e, bar, node) != 0) return 0;  // the attached bar stays as it was
    // The bar is attached from the table in MenuState, not the local set, so the host gets a
    // pointer that outlives this call.
    m.menu_handle_tables[kBarTable] = bar;
    attach_menu_bar(e, window, &m.menu_handle_tables[kBarTable]);
    return 0;
}

void destroy_menu_table(Engine& e, int32_t table) {
    if (table < 0 || table >= menu_table_count) return;
    MenuState& m = menus_of(e);
    // Also resets the counter, so the next build starts at slot 0.
    m.menu_handle_tables[size_t(table)] = MenuSet{};
    m.menu_counter = 0;
}

// ---------------------------------------------------------------------------------------------
// Deleting

void free_menu_node(Engine& e, ObjectNode* node) {
    if (!node) return;
    MenuState& m = menus_of(e);
    // Nodes created by commands are destroyed when erased from nodes; nodes of the fixed tree are
    // not in that map and stay alive, only unlinked and without an item.
    unlink_tree_node(node);
    node->parent = nullptr;
    node->body = nullptr;
    m.items.erase(node);
    m.nodes.erase(node);  // nodes of the fixed tree stay with their owner, unlinked
}

void delete_menu_children(Engine& e, ObjectNode* node) {
    if (!node) return;
    // Depth first without recursion: a deep tree from a script cannot exhaust the stack.
    std::vector<ObjectNode*> order;
    std::vector<ObjectNode*> pending;
    for (ObjectNode* c = node->first_child; c; c = c->next) pending.push_back(c);
    while (!pending.empty()) {
        ObjectNode* n = pending.back();
        pending.pop_back();
        order.push_back(n);
        for (ObjectNode* c = n->first_child; c; c = c->next) pending.push_back(c);
    }
    // Children before their parents.
    for (auto it = order.rbegin(); it != order.rend(); ++it) free_menu_node(e, *it);
}

void delete_menu_subtree(Engine& e, ObjectNode* node) {
    delete_menu_children(e, node);
    free_menu_node(e, node);
}

// ---------------------------------------------------------------------------------------------
// Commands

int cmd_menu_define(Engine& e) {
    using Id = ArgsOf<cmd_menu_define>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TreePath p;
    if (resolve_menu_path(e, arg_text(e, Id("path")), p) < 0) return -1;
    ObjectNode* node = p.node;
    int64_t order = 0;
    // The order argument is combined with the node's current key, or 1 for a new node, through the
    // argument's operator.
    if (arg_present(e, Id("order"))) {
        // Wrapping arithmetic: a script's sums and products must not trap.
        int64_t key = combine_value_at_least(arg_operator(e, Id("order")), node ? node->order_key : 1, arg_int(e, Id("order")), 1);
        // Keeps only the low 32 bits as a signed value. Example: 0x100000005 becomes 5.
        order = int64_t(int32_t(uint32_t(uint64_t(key))));
        if (node) relink_tree_node(node, order);
    }
    MenuItem* item = menu_item(e, node);
    // A new node needs both text and an order; either missing is reported and nothing is created.
    if (!node) {
        if (!arg_present(e, Id("text"))) {
            report_script_error_fmt(e, kErrNoMenuText, 1, {command_name(e, Id::code)});
            return -1;
        }
        if (!arg_present(e, Id("order"))) {
            report_script_error_fmt(e, kErrNoDisplayOrder, 1, {command_name(e, Id::code)});
            return -1;
        }
        // The new node is owned by the nodes map, then linked under its parent at the computed
        // order.
        std::unique_ptr<ObjectNode> owned = make_object_node(p.name, p.group ? kGroupNode : kLeafNode);
        node = owned.get();
        menus_of(e).nodes[node] = std::move(owned);
        insert_child_ordered(p.parent, node, order);
        item = create_menu_item(e, node, arg_text(e, Id("text")));
        // When the item cannot be made, the node is unlinked and destroyed again, leaving the tree
        // as it was.
        if (!item) {
            free_menu_node(e, node);
            return -1;
        }
    } else {
        // A folder of the fixed tree gets its item on first use.
        if (!item && !(item = create_menu_item(e, node, ""))) return -1;
        if (arg_present(e, Id("text"))) item->text = cut_text(arg_text(e, Id("text")), menu_text_max);
    }
    // Values are cut to the field widths: a shown value of 256 stores 0 and hides the item.
    if (arg_present(e, Id("shown"))) item->shown = uint8_t(arg_int(e, Id("shown")));
    if (arg_present(e, Id("enabled"))) item->enabled = uint16_t(arg_int(e, Id("enabled")));
    if (arg_present(e, Id("checked"))) item->check_mark = uint8_t(arg_int(e, Id("checked")));
    if (arg_present(e, Id("command"))) item->command_id = arg_int(e, Id("command"));
    return 0;
}

int cmd_menu_open(Engine& e) {
    using Id = ArgsOf<cmd_menu_open>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TreePath p;
    if (resolve_menu_path(e, arg_text(e, Id("path")), p) < 0) return -1;
    // Anything but an open value of 1, or a missing node, does nothing and reports nothing.
    if (!p.node || !arg_present(e, Id("open")) || arg_int(e, Id("open")) != 1) return 0;
    MenuState& m = menus_of(e);
    // The old popup is freed before building; a failed build leaves table 1 empty.
    destroy_menu_table(e, kPopupTable);
    MenuSet set;
    if (build_popup_set(e, set, p.node) != 0) return 0;
    m.menu_handle_tables[kPopupTable] = std::move(set);
    int32_t x = 0, y = 0;
    // Stays 0, 0 when there is no window system.
    if (e.platform.windows) e.platform.windows->cursor_position(-1, x, y);  // screen coordinates
    PendingPopup& popup = e.windows.popup;
    // Only recorded here; show_popup_menu opens it later, relative to the frame origin.
    popup.pending = true;
    popup.menu = kPopupTable;
    popup.x = x - e.display.frame_origin_x;
    popup.y = y - e.display.frame_origin_y;
    return 0;
}

int cmd_menu_delete(Engine& e) {
    using Id = ArgsOf<cmd_menu_delete>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TreePath p;
    if (resolve_menu_path(e, arg_text(e, Id("path")), p) < 0) return -1;
    if (!p.node) return 0;
    // A group takes its whole subtree with it; a leaf frees only itself.
    if (p.group) {
        delete_menu_subtree(e, p.node);
    } else {
        free_menu_node(e, p.node);
    }
    return 0;
}

int cmd_menu_query(Engine& e) {
    using Id = ArgsOf<cmd_menu_query>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TreePath p;
    if (resolve_menu_path(e, arg_text(e, Id("path")), p) < 0) return -1;
    ArgReference ref = arg_reference(e, Id("result"));
    const MenuItem* item = menu_item(e, p.node);
    // A missing node stores 0 whatever was asked.
    if (!p.node) return store_zero_element(e, ref.variable, ref.element) < 0 ? -1 : 0;
    // A node without an item reads the defaults: shown 1, enabled 256, empty text.
    static const MenuItem kNoItem;
    if (!item) item = &kNoItem;
    // The first present selector in this order decides what is stored; with none, nothing is
    // stored and 0 is returned.
    static constexpr Id kOrder[] = {Id("exists"), Id("shown"), Id("enabled"), Id("order"),
                                    Id("checked"), Id("command"), Id("text")};
    int id = 0;
    for (Id k : kOrder)
        if (arg_present(e, k)) {
            id = k.id();
            break;
        }
    int64_t v = 0;
    switch (id) {
    case Id("exists").id(): v = 1; break;
    case Id("shown").id(): v = item->shown; break;
    case Id("enabled").id(): v = item->enabled; break;
    case Id("order").id(): v = p.node->order_key; break;
    case Id("checked").id(): v = item->check_mark; break;
    case Id("command").id(): v = item->command_id; break;
    case Id("text").id(): return store_string_element(e, ref.variable, ref.element, item->text) < 0 ? -1 : 0;
    default: return 0;
    }
    return store_int_element(e, ref.variable, ref.element, v) < 0 ? -1 : 0;
}

int cmd_tray_icon(Engine& e) {
    using Id = ArgsOf<cmd_tray_icon>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    MenuState& m = menus_of(e);
    const LayerState* layer = nullptr;
    if (arg_present(e, Id("icon"))) {
        TreePath p;
        if (resolve_tree_path(e, e.script.layer_root.get(), e.script.layer_folder, arg_text(e, Id("icon")), p) < 0) return -1;
        layer = layer_body(p.node);
        // A missing node or one that is not a layer ends the command with 0, before the tooltip,
        // show and menu arguments are applied.
        if (!layer) return 0;
    }
    // The tooltip is kept, at most 63 bytes, even when show is not given.
    if (arg_present(e, Id("tooltip"))) m.tray.tip = cut_text(arg_text(e, Id("tooltip")), tray_tip_max);
    if (arg_present(e, Id("show"))) {
        if (arg_int(e, Id("show")) == 1) {
            PixelView image;
            const PixelView* icon = nullptr;
            // Reset first, so a failed attempt never leaves a stale custom flag.
            m.tray.custom_icon = 0;
            if (layer) {
                // A wrong size or a layer without pixels is reported, but the icon is still shown
                // with the host's default image.
                if (layer->width != kTraySize || layer->height != kTraySize || !layer->pixels) {
                    show_message_box(e, "", utf8_to_sjis("ICON ERR.\r\nレイヤサイズが %dx%d ではありません。"),
                                     {int64_t(kTraySize), int64_t(kTraySize)});
                } else {
                    // The row stride is the width times 4 bytes.
                    image = PixelView{layer->pixels, kTraySize, kTraySize, int64_t(kTraySize) * 4};
                    icon = &image;
                }
            }
            MenuHost* host = host_of(e);
            // The tray counts as shown only when the host reports success; a missing host also
            // leads to the message box.
            if (host && host->show_tray_icon(m.tray.tip, icon)) {
                m.tray.shown = 1;
                m.tray.custom_icon = icon ? 1 : 0;
            } else {
                // No tray on this desktop: the icon could not be made.
                show_message_box(e, "", utf8_to_sjis("ICON CreateIconIndirect エラー"));
            }
        } else {
            // Any show value but 1 removes the icon.
            remove_tray_icon(e);
        }
    }
    if (arg_present(e, Id("menu"))) {
        TreePath p;
        if (resolve_menu_path(e, arg_text(e, Id("menu")), p) < 0) return -1;
        if (p.node) {
            // The old tray table is freed first, so a failed build leaves table 2 empty.
            destroy_menu_table(e, kTrayTable);
            MenuSet set;
            if (build_popup_set(e, set, p.node) == 0) m.menu_handle_tables[kTrayTable] = std::move(set);
        }
    }
    return 0;
}

void remove_tray_icon(Engine& e) {
    TrayIcon& t = menus_of(e).tray;
    // Nothing to do when no icon is shown.
    if (!t.shown) return;
    t.shown = 0;
    t.custom_icon = 0;
    if (MenuHost* host = host_of(e)) host->remove_tray_icon();
}

// ---------------------------------------------------------------------------------------------
// The menu host, the popup and shutdown

void create_menu_host_window(Engine& e) {
    MenuState& m = menus_of(e);
    MenuHost* host = host_of(e);
    const WindowRecord* w0 = e.windows.window_records[0].get();
    if (!host || !w0) return;
    // The host is created at window 0's base width.
    host->create_menu_host(w0->base_width);
    m.menu_host_created = 1;
}

void destroy_menu_tables(Engine& e) {
    MenuState& m = menus_of(e);
    // Order: free the tables, detach each attached bar, remove the tray icon, then clear the
    // host's bar before destroying it.
    for (int32_t t = 0; t < menu_table_count; ++t) destroy_menu_table(e, t);
    for (int32_t w = 0; w < 4; ++w)
        if (m.bar_attached[size_t(w)]) attach_menu_bar(e, w, nullptr);
    remove_tray_icon(e);
    if (MenuHost* host = host_of(e); host && m.menu_host_created) {
        host->set_menu_bar(menu_host_window, nullptr);
        host->destroy_menu_host();
    }
    m.menu_host_created = 0;
}

void show_popup_menu(Engine& e) {
    WindowsState& w = e.windows;
    PendingPopup& popup = e.windows.popup;
    // A tray request replaces any popup recorded by the open command.
    if (w.tray_popup_request) {
        w.tray_popup_request = 0;
        popup = PendingPopup{true, kTrayTable, w.tray_popup_x, w.tray_popup_y};
    }
    if (!popup.pending) return;
    PendingPopup shown = popup;
    // Each recorded popup is consumed once, even when it cannot be shown.
    popup.pending = false;
    // Only the popup and tray tables can be tracked; the bar table is never a popup.
    if (shown.menu < kPopupTable || shown.menu >= menu_table_count) return;
    // A copy: the window events pumped while the menu is open may rebuild the table.
    MenuSet set = w.menus.menu_handle_tables[size_t(shown.menu)];
    int64_t chosen = 0;
    int32_t sub = first_submenu(set);
    if (MenuHost* host = host_of(e); host && sub > 0) {
        // Like a modal menu loop: the ticks stand still, the windows keep getting their events.
        chosen = host->track_popup(set, sub, shown.x, shown.y, [&e] { return pump_during_pause(e) == 0; });
    }
    // The event is posted even when nothing was chosen or no host exists, so the scripts then see
    // command id 0.
    if (WindowSystem* ws = e.platform.windows) {
        WindowEvent ev;
        ev.kind = WindowEventKind::menu_command;
        ev.window = 0;
        ev.id = chosen;
        ws->post_event(std::move(ev));
    }
}

void update_menu_host_window(Engine& e) {
    MenuState& m = menus_of(e);
    MenuHost* host = host_of(e);
    WindowRecord* r = e.windows.window_records[0].get();
    if (!host || !r) return;
    // Outside full-screen the host is hidden once, then left alone.
    if (!e.windows.mode.fullscreen) {
        if (m.menu_host_shown) {
            host->show_menu_host(false);
            m.menu_host_shown = 0;
        }
        return;
    }
    // Asked only now: measuring a bar loads the desktop's fonts, which the start need not wait for.
    if (m.menu_bar_height == 0) m.menu_bar_height = host->menu_bar_height();
    // Starts from window 0's recorded cursor position.
    int32_t y = r->cursor_y;
    // Near the top the host is shown, but only when window 0 has a bar.
    if (y < m.menu_bar_height) {
        if (!m.menu_host_shown && m.bar_attached[0]) {
            host->show_menu_host(true);
            m.menu_host_shown = 1;
        }
        int32_t cx = 0;
        // y is replaced with the platform's current cursor position in window 0, which the hide
        // check below then uses.
        if (e.platform.windows) e.platform.windows->cursor_position(0, cx, y);
    }
    // Example: with a bar 20 high, y 5 shows the host; a later y of 30 hides it and marks the
    // screen dirty so the covered strip is redrawn.
    if (y >= m.menu_bar_height && m.menu_host_shown) {
        host->show_menu_host(false);
        m.menu_host_shown = 0;
        mark_screen_dirty(e);
    }
}

}  // namespace vantox
