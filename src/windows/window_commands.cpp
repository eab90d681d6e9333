/*
 * Carries out the window, windowhide and windowinfo script commands on the four window records,
 * and gives maximize toggling, flashing, full-screen switching and the clearing of a deleted layer
 * to other code. cmd_window fetches its arguments, checks the window number and sizes, and then
 * applies each present argument in a fixed order. That order is: resizes of an existing window,
 * creation, title, visibility, position, modes, screen layer, menu, shape, drag layer,
 * full-screen, and last minimize and maximize. A failing step returns at once and leaves the
 * earlier steps applied. cmd_window_info answers one query per call into its result variable.
 */
#include "windows/window_commands.h"

#include <algorithm>
#include <string>

#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "tree/object_tree.h"
#include "script/variables.h"
#include "windows/fullscreen.h"
#include "windows/menus.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

constexpr int kWindow = command_code("window");
constexpr int kWindowHide = command_code("windowhide");
constexpr int kWindowInfo = command_code("windowinfo");
constexpr int32_t kDefaultSubWindowSide = 128;
// Check kinds of the argument checks: a window number 0..3, a value of 1 or more.
constexpr uint8_t kCheckWindowNumber = 26, kCheckPositive = 2;

WindowSystem* ws_of(Engine& e) { return e.platform.windows; }

// window_exists holds -1 until create_sub_window sets 1, and only 1 counts.
bool exists(const Engine& e, int32_t n) { return e.windows.window_exists[size_t(n)] == 1; }

// The command's result after storing a query's answer: an element outside the result variable
// takes nothing and the command goes on; a wrong type, which the store reports, fails.
int info_stored(Engine& e, int64_t var, int64_t element, bool text, int rc) {
    // A non-negative store result succeeds. Example: an int query into element 5 of a 3-element
    // int variable fails the store but returns 0, while the same query into a string variable
    // returns -1.
    if (rc >= 0) return 0;
    const VariableRecord* v = variable_record(e, var);
    bool right_type = v && (text ? v->type == 3 : v->type == 1 || v->type == 2);
    return right_type && (element < 0 || element >= v->element_count) ? 0 : -1;
}

// The window number of argument 0, checked whatever the command list says: a number outside
// 0..3 would name no record. -1 after the check's report.
int32_t window_number(Engine& e, int code) {
    using Id = Arg<"window">;
    // The three commands share one id for their window argument, so reading it through
    // cmd_window's Id serves all of them.
    static_assert(Arg<"windowhide">("window").id() == Id("window").id() &&
                  Arg<"windowinfo">("window").id() == Id("window").id());
    int64_t n = arg_int(e, Id("window"));
    // check_argument reports a number outside 0..3, and a negative result stops the command.
    if (check_argument(e, code, Id("window"), n, kCheckWindowNumber) < 0) return -1;
    return int32_t(n);
}

// The layer a path argument names, looked up with the kind its path gives (a trailing '/'
// names a group). -1 when the path cannot be resolved (reported); node null when none.
int find_path_layer(Engine& e, ArgsOf<cmd_window> id, int kind_override, std::string& path, ObjectNode*& node) {
    // resolve_object_path writes the resolved path into path, relative to the layer folder. Its
    // kind 1 is looked up as a group.
    int kind = resolve_object_path(e, path, arg_text(e, id), e.script.layer_folder, false);
    if (kind < 0) return -1;
    // set_screen_layer passes kFindGroup and always looks for a group. Shape and drag pass -1 and
    // follow the path's own kind.
    int find = kind_override >= 0 ? kind_override : kind == 1 ? kFindGroup : kFindLeaf;
    // A missing node is not an error here: callers report it through report_missing_layer when
    // layer_body gives null.
    node = find_layer_node(e, e.script.layer_root.get(), path, find);
    return 0;
}

int report_missing_layer(Engine& e, const std::string& path) {
    report_script_error_fmt(e, kErrObjectMissing, 1, {command_name(e, kWindow), path});
    return -1;
}

int create_sub_window(Engine& e, WindowRecord& r, int32_t n) {
    using Id = ArgsOf<cmd_window>;
    // A new window needs a title, and nothing is created without one.
    if (!arg_present(e, Id("title"))) {
        report_script_error_fmt(e, kErrNoWindowTitle, 1, {command_name(e, Id::code)});
        return -1;
    }
    r.x = r.y = 0;
    // An absent side defaults to 128, so a window given no sizes is 128x128.
    r.base_width = arg_present(e, Id("base_width")) ? int32_t(arg_int(e, Id("base_width"))) : kDefaultSubWindowSide;
    r.base_height = arg_present(e, Id("base_height")) ? int32_t(arg_int(e, Id("base_height"))) : kDefaultSubWindowSide;
    std::string title(arg_text(e, Id("title")));
    // The class name comes from the instance name and the window number.
    if (create_window(e, r, window_class_name(e.core.paths.instance_name, n), title) != 0) return -1;
    // Only windows 1 to 3 are made visible here; window 0 stays as create_window left it.
    if (n > 0) ws_of(e)->set_visible(n, true);
    init_window_record(r, title);
    // The window is marked as existing only after creation succeeded, so after a failed create the
    // next window command tries again.
    e.windows.window_exists[size_t(n)] = 1;
    return 0;
}

// Ids 9 and 10: the client width (or height) the script asks for, the other side following
// the base aspect, at most the monitor's size.
void resize_to_client_side(Engine& e, WindowRecord& r, bool by_width, int64_t value) {
    const WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    int64_t w, h;
    if (by_width) {
        // Example: a base of 640x480 and client_width 1000 give 1000x750 on a 1920-wide monitor.
        // On an 800-wide monitor the width is cut to 800, giving 800x600.
        if (r.base_width <= 0) return;
        // A monitor width of 0 or below puts no limit on the width.
        w = m.monitor_width > 0 ? std::min<int64_t>(value, m.monitor_width) : value;
        h = int64_t(r.base_height) * w / r.base_width;
    } else {
        // A base height of 0 would divide by zero.
        if (r.base_height <= 0) return;
        h = m.monitor_height > 0 ? std::min<int64_t>(value, m.monitor_height) : value;
        w = int64_t(r.base_width) * h / r.base_height;
    }
    // The computed sides are clamped into the int32 range before they reach the platform.
    if (ws) ws->resize_client(r.number, int32_t(std::clamp<int64_t>(w, 0, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(h, 0, INT32_MAX)));
}

int set_screen_layer(Engine& e, WindowRecord& r) {
    using Id = ArgsOf<cmd_window>;
    std::string path;
    ObjectNode* node = nullptr;
    if (find_path_layer(e, Id("screen"), kFindGroup, path, node) < 0) return -1;
    LayerState* body = layer_body(node);
    if (!body) return report_missing_layer(e, path);
    // The window's previous screen layer loses its flag before the new one gains it, so naming the
    // same node again leaves it flagged.
    if (LayerState* old = layer_body(r.screen_layer)) old->is_screen_layer = 0;
    r.screen_layer = node;
    body->is_screen_layer = 1;
    // The node is marked dirty up the tree and over its whole body, so the next frame composites
    // the new layer in full.
    propagate_dirty(node);
    mark_layer_wholly_dirty(*body);
    return 0;
}

void minimize_or_restore(Engine& e, WindowRecord& r, int64_t value) {
    WindowSystem* ws = ws_of(e);
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    // 1 minimizes and hides the window, 0 restores and shows it, and any other value does nothing.
    if (value == 1) {
        if (ws) ws->set_show_state(r.number, WindowShowState::minimized), ws->set_visible(r.number, false);
    } else if (value == 0) {
        // Out of the iconic state before it is shown: a window shown iconic comes back iconic.
        if (ws) ws->set_show_state(r.number, WindowShowState::normal), ws->set_visible(r.number, true);
        // Restoring clears maximized and any pending size restore before set_present_target
        // recomputes the target. It then sets device_reset_request and repaints the window.
        m.restore_pending = 0;
        m.maximized = 0;
        set_present_target(e);
        d.device_reset_request = 1;
        repaint_window(e, r);
    }
}

// Full-screen is allowed when the DirectShow setting is 0, or when it is 1 and no movie holds the
// window. Any other setting refuses it.
bool fullscreen_allowed(const Engine& e) {
    // A movie played through the DirectShow backend holds window 0's size.
    return e.core.settings.movie_backend_directshow == 0 ||
           (e.core.settings.movie_backend_directshow == 1 && !e.display.movie_holds_window);
}

}  // namespace

void toggle_maximized(Engine& e, WindowRecord& r) {
    WindowMode& m = e.windows.mode;
    // A maximized window toggles to restore and any other window to maximize. from is the state
    // on_sys_command sees, and a minimized window counts as minimized before anything else.
    int32_t command = m.maximized ? sc_restore : sc_maximize;
    WindowSystem* ws = ws_of(e);
    WindowShowState from = ws && ws->is_minimized(r.number) ? WindowShowState::minimized
                           : m.maximized                    ? WindowShowState::maximized
                                                            : WindowShowState::normal;
    // A false result from on_sys_command ends the toggle here with no change.
    if (!on_sys_command(e, r, command, from)) return;
    // A restore from iconic brings back the maximized window it was.
    bool maximize = command == sc_maximize || from == WindowShowState::minimized;
    // Without a window system, the show state counts as taken.
    bool taken = !ws || ws->set_show_state(r.number, maximize ? WindowShowState::maximized : WindowShowState::normal);
    // Reaching this needs on_sys_command to have set maximized, since the command was a maximize
    // only while maximized was clear.
    if (!taken && command == sc_maximize && r.number == 0 && m.maximized) {
        // The window stays as it was, and so do the sizes: what the maximize kept goes back,
        // as the restore of a maximized window puts it back.
        m.restore_pending = 1;
        on_window_pos_changed(e, r);
    }
}

int32_t flash_window(Engine& e, int32_t window, int32_t interval_ms, int32_t count) {
    WindowSystem* ws = ws_of(e);
    // The platform takes the count before the interval. The result is 0 on success, and -1 with no
    // window system or when the flash fails.
    return ws && ws->flash_window(window, count, interval_ms) ? 0 : -1;
}

int32_t set_fullscreen_mode(Engine& e, int32_t on) {
    WindowMode& m = e.windows.mode;
    WindowRecord* w0 = window_record(e, 0);
    // Any non-zero value is "on": a second "on" must not keep the full-screen sizes as the
    // windowed ones.
    uint8_t want = on != 0;
    // With no window 0, or with the asked mode already set, this returns 0 and changes nothing. A
    // return of 1 means the mode switched.
    if (!w0 || want == m.fullscreen) return 0;
    // Entering sets the flag before set_present_target recomputes the target and the window is
    // resized. Leaving first puts the window back, then clears full-screen and maximized and
    // recomputes the target.
    if (want) {
        m.fullscreen = 1;
        set_present_target(e);
        enter_fullscreen(e, *w0);
    } else {
        leave_fullscreen(e, *w0);
        m.fullscreen = 0;
        m.maximized = 0;
        set_present_target(e);
    }
    return 1;
}

void forget_window_layer(Engine& e, const ObjectNode* node) {
    if (!node) return;
    // Clears the node from every window's screen layer and from the drag layer; a null node does
    // nothing.
    for (int n = 0; n < 4; ++n)
        if (WindowRecord* r = window_record(e, n); r && r->screen_layer == node) r->screen_layer = nullptr;
    clear_drag_layer_if(e, node);
}

int cmd_window(Engine& e) {
    using Id = ArgsOf<cmd_window>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    int32_t n = window_number(e, kWindow);
    if (n < 0) return -1;
    // Sizes of 0 or below would make a window of nothing and divide by zero below.
    for (Id id : {Id("base_width"), Id("base_height"), Id("client_width"), Id("client_height")})
        if (arg_present(e, id) && check_argument(e, Id::code, id, arg_int(e, id), kCheckPositive) < 0) return -1;
    // The record is looked up only after the checks, and a missing record fails without a report
    // here.
    WindowRecord* rp = window_record(e, n);
    if (!rp) return -1;
    WindowRecord& r = *rp;
    WindowMode& m = e.windows.mode;
    WindowSystem* ws = ws_of(e);
    // Resizes and base-size changes apply only in windowed mode; maximized or full-screen keeps
    // the size that mode set.
    bool windowed = !m.fullscreen && !m.maximized;
    bool base_given = windowed && (arg_present(e, Id("base_width")) || arg_present(e, Id("base_height")));

    // client_width and client_height act only on an existing window. When both are given, the
    // height runs second, so its aspect-derived width wins.
    if (windowed && exists(e, n)) {
        if (arg_present(e, Id("client_width"))) resize_to_client_side(e, r, true, arg_int(e, Id("client_width")));
        if (arg_present(e, Id("client_height"))) resize_to_client_side(e, r, false, arg_int(e, Id("client_height")));
    }
    // A new base size resizes the client only when it differs, and a side not given keeps its old
    // value.
    if (base_given && exists(e, n)) {
        int32_t bw = arg_present(e, Id("base_width")) ? int32_t(arg_int(e, Id("base_width"))) : r.base_width;
        int32_t bh = arg_present(e, Id("base_height")) ? int32_t(arg_int(e, Id("base_height"))) : r.base_height;
        if (bw != r.base_width || bh != r.base_height) {
            r.base_width = bw;
            r.base_height = bh;
            if (ws) ws->resize_client(n, bw, bh);
        }
    }
    // Creation comes after the resize steps, which skip a window that does not exist yet;
    // create_sub_window then takes the base sizes itself.
    if (!exists(e, n) && create_sub_window(e, r, n) < 0) return -1;
    if (arg_present(e, Id("title"))) {
        set_window_title(r, arg_text(e, Id("title")));
        if (ws) ws->set_title(n, r.title);
    }
    if (arg_present(e, Id("opacity"))) r.opacity = int32_t(arg_int(e, Id("opacity")));
    if (arg_present(e, Id("visible"))) {
        // The value is cast to a byte and read signed, so 255 becomes -1 and counts as hidden;
        // only a positive value shows the window. The platform is told only when the value
        // changes.
        int8_t v = int8_t(uint8_t(arg_int(e, Id("visible"))));
        if (v != r.visible && ws) ws->set_visible(n, v > 0);
        r.visible = v;
    }
    if (arg_present(e, Id("x")) || arg_present(e, Id("y"))) {
        if (arg_present(e, Id("x"))) r.x = int32_t(arg_int(e, Id("x")));
        if (arg_present(e, Id("y"))) r.y = int32_t(arg_int(e, Id("y")));
        // Both coordinates go to move_window, and an absent one comes from the record.
        if (ws) ws->move_window(n, r.x, r.y);
    }
    if (arg_present(e, Id("z"))) {
        int64_t z = arg_int(e, Id("z"));
        if (n == 0 && z == 3) {
            report_script_error_fmt(e, kErrNotForWindow0, 1,
                                    {command_name(e, Id::code), argument_name(e, Id("z")), z});
            return -1;
        }
        // z values 0 to 3 pass through and any other value goes as -1. z 3 was already refused for
        // window 0.
        if (ws) ws->set_z_order(n, z == 1 ? 1 : z == 0 ? 0 : z == 2 ? 2 : z == 3 ? 3 : -1);
    }
    if (arg_present(e, Id("maximize_mode"))) r.maximize_mode = uint8_t(arg_int(e, Id("maximize_mode")));
    if (arg_present(e, Id("minimize_mode"))) r.minimize_mode = uint8_t(arg_int(e, Id("minimize_mode")));
    if (arg_present(e, Id("close_mode"))) {
        int64_t v = arg_int(e, Id("close_mode"));
        r.close_mode = uint8_t(v);
        // Window 0 accepts only close modes 0 to 2. The value is cast to a byte first, so 259
        // arrives as 3.
        if (n == 0 && r.close_mode > 2) {
            report_script_error_fmt(e, kErrNotForWindow0, 1,
                                    {command_name(e, Id::code), argument_name(e, Id("close_mode")), v});
            return -1;
        }
    }
    if (arg_present(e, Id("flash_count")))
        flash_window(e, n, arg_present(e, Id("flash_ms")) ? int32_t(arg_int(e, Id("flash_ms"))) : 0, int32_t(arg_int(e, Id("flash_count"))));
    if (arg_present(e, Id("screen")) && set_screen_layer(e, r) < 0) return -1;
    if (arg_present(e, Id("menu"))) {
        // The old path is cleared first, so an empty menu argument leads build_menu_bar to remove
        // the bar.
        r.menu_path.clear();
        std::string_view menu = arg_text(e, Id("menu"));
        if (!menu.empty()) {
            std::string path;
            // A path that cannot be resolved fails before the bar changes, and menu_path is then
            // left empty.
            if (resolve_object_path(e, path, menu, e.script.menu_folder, false) < 0) return -1;
            r.menu_path = path;
        }
        if (build_menu_bar(e, r.menu_path, n) != 0) return -1;
    }
    if (arg_present(e, Id("shape"))) {
        std::string path;
        ObjectNode* node = nullptr;
        // Shape and drag follow the path's own kind, so a trailing '/' names a group.
        if (find_path_layer(e, Id("shape"), -1, path, node) < 0) return -1;
        LayerState* body = layer_body(node);
        if (!body) return report_missing_layer(e, path);
        if (set_window_shape(e, *body) != 0) return 1;
    }
    if (arg_present(e, Id("drag"))) {
        std::string path;
        ObjectNode* node = nullptr;
        if (find_path_layer(e, Id("drag"), -1, path, node) < 0) return -1;
        if (!layer_body(node)) return report_missing_layer(e, path);
        // There is one drag layer for all windows, so each drag argument replaces it, whatever the
        // window number.
        e.windows.drag_layer = DragLayer{1, node};
    }
    // The maximize box is left alone in full-screen.
    if (arg_present(e, Id("maximize_box")) && !m.fullscreen && ws) ws->set_maximize_button(n, arg_int(e, Id("maximize_box")) == 1);
    if (arg_present(e, Id("foreground")) && arg_int(e, Id("foreground")) == 1 && ws) ws->raise_window(n);
    // Only window 0 can go full-screen, and only when fullscreen_allowed. A switch marks its
    // screen layer wholly dirty, so the whole canvas is drawn again.
    if (arg_present(e, Id("fullscreen")) && n == 0 && fullscreen_allowed(e)) {
        if (set_fullscreen_mode(e, int32_t(arg_int(e, Id("fullscreen")) != 0)) == 1)
            if (LayerState* l = layer_body(r.screen_layer)) mark_layer_wholly_dirty(*l);
    }
    // Minimize and maximize run after every other setting, and maximize toggles whatever its
    // value.
    if (arg_present(e, Id("minimize"))) minimize_or_restore(e, r, arg_int(e, Id("minimize")));
    if (arg_present(e, Id("maximize"))) toggle_maximized(e, r);
    return 0;
}

int cmd_window_hide(Engine& e) {
    using Id = ArgsOf<cmd_window_hide>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // With no window argument, the command does nothing.
    if (!arg_present(e, Id("window"))) return 0;
    int32_t n = window_number(e, kWindowHide);
    if (n < 0) return -1;
    // Window 0 cannot be hidden; the refusal is reported with the value 0.
    if (n == 0) {
        report_script_error_fmt(e, kErrHideWindow0, 1,
                                {command_name(e, Id::code), argument_name(e, Id("window")),
                                 int64_t(0)});
        return -1;
    }
    // Only the platform window is hidden; the record's visible flag keeps its value.
    if (WindowSystem* ws = ws_of(e)) ws->set_visible(n, false);
    return 0;
}

int cmd_window_info(Engine& e) {
    using Id = ArgsOf<cmd_window_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    int32_t n = window_number(e, kWindowInfo);
    if (n < 0) return -1;
    ArgReference ref = arg_reference(e, Id("result"));
    int64_t var = ref.variable, element = machine::element_of(ref);
    WindowRecord* r = window_record(e, n);
    // A window that does not exist answers 0 to any query.
    if (!r || !exists(e, n)) {
        store_zero_element(e, var, element);
        return 0;
    }
    // Queries are tried in this order and only the first present one is answered.
    static constexpr Id kOrder[] = {Id("exists"), Id("opacity"), Id("visible"), Id("active"),
                                    Id("title"), Id("x"), Id("y"), Id("base_width"),
                                    Id("base_height"), Id("client_width"), Id("client_height"),
                                    Id("fullscreen"), Id("maximized"), Id("monitor"),
                                    Id("minimized")};
    int id = 0;
    for (Id k : kOrder)
        if (arg_present(e, k)) {
            id = k.id();
            break;
        }
    // With no query given, nothing is stored.
    if (id == 0) return 0;
    WindowSystem* ws = ws_of(e);
    const WindowMode& m = e.windows.mode;
    int64_t value = 0;
    ScreenRect outer;
    int32_t cw = 0, ch = 0;
    switch (id) {
    case Id("exists").id(): value = 1; break;
    case Id("opacity").id(): value = r->opacity; break;
    case Id("visible").id(): value = r->visible; break;
    case Id("active").id(): value = window_active(e, *r); break;
    // The title is stored as text, and info_stored then expects a string variable.
    case Id("title").id(): return info_stored(e, var, element, true, store_string_element(e, var, element, r->title));
    case Id("x").id():
    case Id("y").id():
        // x and y read the frame's outer corner and refresh the record. Without a frame, the last
        // stored value is answered.
        if (ws && ws->window_rect(n, outer)) {
            if (id == Id("x").id()) r->x = outer.x;
            else r->y = outer.y;
        }
        value = id == Id("x").id() ? r->x : r->y;
        break;
    case Id("base_width").id(): value = r->base_width; break;
    case Id("base_height").id(): value = r->base_height; break;
    case Id("client_width").id():
    case Id("client_height").id():
        // The client size comes from the platform; without a window system both sides read 0.
        if (ws) ws->client_size(n, cw, ch);
        value = id == Id("client_width").id() ? cw : ch;
        break;
    case Id("fullscreen").id(): value = m.fullscreen; break;
    case Id("maximized").id(): value = m.maximized; break;
    // monitor answers the screen window 0 was last seen on, whatever the window number.
    case Id("monitor").id(): value = m.monitor_index; break;
    case Id("minimized").id(): value = ws && ws->is_minimized(n) ? 1 : 0; break;
    default: break;
    }
    // Every numeric answer goes through one store, and info_stored turns its result into the
    // command's result.
    return info_stored(e, var, element, false, store_int_element(e, var, element, value));
}

}  // namespace vantox
