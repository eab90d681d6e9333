// Menus and the tray icon on the headless platform: the menu tree's commands, the bars, popups
// and tray menu built from it, and what the player's choices leave for the scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_game.h"
#include "base/sjis.h"
#include "graphics/layer.h"
#include "script/variables.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_proc.h"

namespace vantox {
namespace menus_test {
namespace {

using test::TestGame;
using Codes = std::vector<int32_t>;

// A script game whose SYSTEM task runs `lines` once, with window 0 open.
class MenuGame {
public:
    explicit MenuGame(const std::string& lines, const std::string& header = "")
        : g_(header + "var r int\nvar s text\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines + "\nyield\n") {
        EXPECT_EQ(g_.compile_error(), "");
        g_.prepare_windows();
        g_.open_window(0, 320, 240);
    }
    bool run() {
        if (g_.start_script() != 0) return false;
        // Window 0's screen as start-up makes it, for the layers a test draws its icons in.
        ObjectNode* w0 = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        LayerState* screen = new_layer_state(e(), w0);
        screen->width = 320;
        screen->height = 240;
        screen->pixels = alloc_pixel_buffer(e(), nullptr, 320, 240, nullptr);
        g_.run_frames(1);
        return true;
    }
    TestGame& g() { return g_; }
    Engine& e() { return g_.engine(); }
    HeadlessMenuHost& host() { return g_.platform().menus; }
    Codes codes() { return g_.report_codes(); }

private:
    TestGame g_;
};

// The item texts of one menu of a set, separators as "-", submenus as "name>".
std::vector<std::string> texts(const MenuSet& set, int32_t index) {
    std::vector<std::string> out;
    for (const MenuEntry& m : set.menus.at(size_t(index)))
        out.push_back(m.text.empty() ? "-" : m.submenu >= 0 ? m.text + ">" : m.text);
    return out;
}

constexpr const char* kLayerShape =
    "command 1 layer t n n n n n n n n n n n n n n n n n n n n n n n n n t n n t t t n n t n n\n";

constexpr const char* kFileMenu =
    "menu 0=\"bar/\"; 1=\"bar\"; 2=1\n"
    "menu 0=\"bar/file/\"; 1=\"&File\"; 2=1\n"
    "menu 0=\"bar/file/open\"; 1=\"&Open\\tCtrl+O\"; 2=1; 6=101\n"
    "menu 0=\"bar/file/sep\"; 1=\"\"; 2=2; 5=1\n"
    "menu 0=\"bar/file/quit\"; 1=\"&Quit\"; 2=3; 6=102; 5=1\n"
    "menu 0=\"bar/file/gone\"; 1=\"Gone\"; 2=4; 3=0; 6=103\n"
    "menu 0=\"bar/file/grey\"; 1=\"Grey\"; 2=5; 4=0; 6=104\n"
    "menu 0=\"bar/empty/\"; 1=\"Empty\"; 2=2; 6=105\n"
    "menu 0=\"bar/blank/\"; 1=\"\"; 2=3\n"
    "menu 0=\"bar/blank/x\"; 1=\"X\"; 2=1\n"
    "menu 0=\"bar/help\"; 1=\"Help\"; 2=4; 6=106\n";

TEST(MenuTree, DefineAndQueryEveryProperty) {
    struct Case {
        const char* query;
        int64_t value;
    };
    const Case cases[] = {
        {"3=1", 1}, {"5=1", 0}, {"6=1", 256}, {"4=1", 7}, {"7=1", 1}, {"8=1", 65535},
        // The first present property wins: exists before all others, order before the mark.
        {"8=1; 3=1", 1}, {"7=1; 4=1", 7},
    };
    for (const Case& c : cases) {
        MenuGame m("menu 0=\"a\"; 1=\"Item\"; 2=7; 3=0; 5=1; 6=65535\nmenuinfo 0=r; 1=\"a\"; " + std::string(c.query));
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.g().int_var("r"), c.value) << c.query;
        EXPECT_EQ(m.codes(), Codes{}) << c.query;
    }
    MenuGame m("menu 0=\"a\"; 1=\"Item\"; 2=7\nmenu 0=\"a\"; 1=\"Renamed\"\nmenuinfo 0=s; 1=\"a\"; 2=1\n"
               "menuinfo 0=r; 1=\"missing\"; 3=1");
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.g().text_var("s"), "Renamed");
    EXPECT_EQ(m.g().int_var("r"), 0);
    EXPECT_EQ(m.codes(), Codes{});

    MenuGame wrong("menu 0=\"a\"; 1=\"Item\"; 2=7\nmenuinfo 0=s; 1=\"a\"; 3=1");
    ASSERT_TRUE(wrong.run());
    EXPECT_EQ(wrong.codes(), Codes{101140});
}

TEST(MenuTree, OrderArithmeticIsRaisedWrappedAndNeverTraps) {
    struct Case {
        const char* define;
        int64_t order;
    };
    const Case cases[] = {
        {"menu 0=\"a\"; 1=\"A\"; 2-=5", 1},  // base 1 for a new item
        {"menu 0=\"a\"; 1=\"A\"; 2=10\nmenu 0=\"a\"; 2+=5", 15},
        {"menu 0=\"a\"; 1=\"A\"; 2=10\nmenu 0=\"a\"; 2*=-3", 1},
        {"menu 0=\"a\"; 1=\"A\"; 2=10\nmenu 0=\"a\"; 2/=0", 10},
        {"menu 0=\"a\"; 1=\"A\"; 2=10\nmenu 0=\"a\"; 2/=3", 3},
        {"menu 0=\"a\"; 1=\"A\"; 2=-7", -7},  // an assignment is not raised
        // Only the low 32 bits are kept, sign-extended.
        {"menu 0=\"a\"; 1=\"A\"; 2=4294967297", 1},
        {"menu 0=\"a\"; 1=\"A\"; 2=2147483647\nmenu 0=\"a\"; 2+=1", -2147483648LL},
        // Products and sums past 64 bits wrap instead of trapping.
        {"menu 0=\"a\"; 1=\"A\"; 2=3\nmenu 0=\"a\"; 2*=9223372036854775807", -3},
        {"menu 0=\"a\"; 1=\"A\"; 2=-1\nmenu 0=\"a\"; 2+=-9223372036854775807 - 1", -1},
        {"menu 0=\"a\"; 1=\"A\"; 2=-1\nmenu 0=\"a\"; 2/=-9223372036854775807 - 1", 1},
    };
    for (const Case& c : cases) {
        MenuGame m(std::string(c.define) + "\nmenuinfo 0=r; 1=\"a\"; 4=1");
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.g().int_var("r"), c.order) << c.define;
        EXPECT_EQ(m.codes(), Codes{}) << c.define;
    }
    // An existing item moves among its siblings with its new order.
    MenuGame m("menu 0=\"p/\"; 1=\"P\"; 2=1\nmenu 0=\"p/a\"; 1=\"A\"; 2=1\nmenu 0=\"p/b\"; 1=\"B\"; 2=2\n"
               "menu 0=\"p/a\"; 2+=5");
    ASSERT_TRUE(m.run());
    ASSERT_EQ(build_menu_bar(m.e(), "M0/p/", 0), 0);
    EXPECT_EQ(texts(*m.host().bar(0), 0), (std::vector<std::string>{"B", "A"}));
}

TEST(MenuTree, RefusalsOfDefine) {
    struct Case {
        const char* lines;
        Codes codes;
    };
    const Case cases[] = {
        {"menu 0=\"a\"; 2=1", {100260}},
        {"menu 0=\"a\"; 1=\"A\"", {100240}},
        {"menu 0=\"nofolder/a\"; 1=\"A\"; 2=1", {100230}},
    };
    for (const Case& c : cases) {
        MenuGame m(std::string(c.lines) + "\nmenuinfo 0=r; 1=\"a\"; 3=1");
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.codes(), c.codes) << c.lines;
        EXPECT_EQ(m.e().script.menu_root->first_child->child_count, 0u) << c.lines;
    }
}

// Menus here carry any command id: one above 16 or 32 bits, or below 0, reaches the scripts
// whole from a bar and from a popup, with no report.
TEST(MenuTree, LargeAndNegativeCommandIdsWork) {
    const int64_t ids[] = {70000, 4294967296 + 5, -1};
    MenuGame m("menu 0=\"big/\"; 1=\"big\"; 2=1\n"
               "menu 0=\"big/a\"; 1=\"A\"; 2=1; 6=70000\n"
               "menu 0=\"big/b\"; 1=\"B\"; 2=2; 6=4294967301\n"
               "menu 0=\"big/c\"; 1=\"C\"; 2=3; 6=-1\n"
               "menuinfo 0=r; 1=\"big/b\"; 8=1\n"
               "menuopen 0=\"big/\"; 1=1");
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.codes(), Codes{});
    EXPECT_EQ(m.g().int_var("r"), ids[1]);
    ASSERT_EQ(build_menu_bar(m.e(), "M0/big/", 0), 0);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m.host().choose(0, names[i]));
        pump_window_events(m.e());
        EXPECT_EQ(m.e().windows.last_menu_command, ids[i]) << names[i];
    }
    ASSERT_TRUE(m.e().windows.popup.pending);
    m.host().popup_answer = ids[1];
    show_popup_menu(m.e());
    pump_window_events(m.e());
    EXPECT_EQ(m.e().windows.last_menu_command, ids[1]);
}

TEST(MenuTree, DeleteTakesAFolderWithItsDescendantsOrOneItem) {
    MenuGame m(std::string(kFileMenu) + "menudel 0=\"bar/file/\"\nmenudel 0=\"bar/help\"\nmenudel 0=\"bar/none\"");
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.codes(), Codes{});
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/", 0), 0);
    EXPECT_EQ(texts(*m.host().bar(0), 0), (std::vector<std::string>{"Empty", "-"}));
    // bar, empty, blank, blank/x are left.
    EXPECT_EQ(m.e().windows.menus.nodes.size(), 4u);
    EXPECT_EQ(m.e().windows.menus.items.size(), 4u);
}

TEST(MenuBar, BuildsSeparatorsSubmenusAndStates) {
    MenuGame m(kFileMenu);
    ASSERT_TRUE(m.run());
    ASSERT_EQ(m.codes(), Codes{});
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/", 0), 0);
    const MenuSet& bar = *m.host().bar(0);
    // A folder without children is a plain item; empty text is a separator even on a folder.
    EXPECT_EQ(texts(bar, 0), (std::vector<std::string>{"&File>", "Empty", "-", "Help"}));
    ASSERT_EQ(bar.menus.size(), 2u);
    EXPECT_EQ(texts(bar, 1), (std::vector<std::string>{"&Open\tCtrl+O", "-", "&Quit", "Grey"}));
    EXPECT_EQ(bar.menus[1][0].id, 101u);
    EXPECT_TRUE(bar.menus[1][2].checked);
    EXPECT_FALSE(bar.menus[1][3].enabled);
    EXPECT_EQ(bar.menus[0][1].id, 105u);

    // The player's choice becomes the last menu command, which scripts read and reset.
    ASSERT_TRUE(m.host().choose(0, "&Quit"));
    EXPECT_FALSE(m.host().choose(0, "Grey"));
    pump_window_events(m.e());
    EXPECT_EQ(get_sysvar_int(m.e(), 80, 0), 102);
    EXPECT_EQ(set_sysvar_int(m.e(), 80, 0, 0), 0);
    EXPECT_EQ(m.e().windows.last_menu_command, 0);

    // A leaf path (without the folder mark the window command drops) finds the folder too.
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/file", 1), 0);
    EXPECT_EQ(texts(*m.host().bar(1), 0)[0], "&Open\tCtrl+O");
    // An empty path takes the bar away; a missing node is reported.
    ASSERT_EQ(build_menu_bar(m.e(), "", 1), 0);
    EXPECT_FALSE(m.host().bar(1).has_value());
    EXPECT_EQ(build_menu_bar(m.e(), "M0/nothing", 1), -1);
    EXPECT_EQ(m.codes(), Codes{101250});
}

TEST(MenuBar, DefiningChangesNothingShownUntilTheBarIsBuiltAgain) {
    MenuGame m(std::string(kFileMenu) + "yield\nmenu 0=\"bar/help\"; 1=\"Support\"\nmenu 0=\"bar/new\"; 1=\"New\"; 2=9");
    ASSERT_TRUE(m.run());
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/", 0), 0);
    m.g().run_frames(1);
    EXPECT_EQ(texts(*m.host().bar(0), 0).back(), "Help");
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/", 0), 0);
    EXPECT_EQ(texts(*m.host().bar(0), 0), (std::vector<std::string>{"&File>", "Empty", "-", "Support", "New"}));
}

// n nested folders under "name/", each with one item, so a bar of it needs n submenus.
std::string nested_folders(const std::string& name, int n) {
    std::string path = name + "/";
    std::string lines = "menu 0=\"" + path + "\"; 1=\"" + name + "\"; 2=1\n";
    for (int i = 0; i < n; ++i) {
        path += "f" + std::to_string(i) + "/";
        lines += "menu 0=\"" + path + "\"; 1=\"F" + std::to_string(i) + "\"; 2=1\n";
    }
    return lines + "menu 0=\"" + path + "leaf\"; 1=\"Leaf\"; 2=1\n";
}

TEST(MenuBar, AFailedBuildLeavesTheAttachedBarWhole) {
    MenuGame m(std::string(kFileMenu) + nested_folders("fits", 126) + nested_folders("over", 127));
    ASSERT_TRUE(m.run());
    ASSERT_EQ(m.codes(), Codes{});
    // The bar and 126 submenus fit.
    ASSERT_EQ(build_menu_bar(m.e(), "M0/fits/", 0), 0);
    EXPECT_EQ(m.host().bar(0)->menus.size(), 127u);
    // One more does not: the build goes on without a report and the bar shown stays, working.
    ASSERT_EQ(build_menu_bar(m.e(), "M0/bar/", 0), 0);
    EXPECT_EQ(build_menu_bar(m.e(), "M0/over/", 0), 0);
    EXPECT_EQ(texts(*m.host().bar(0), 0), (std::vector<std::string>{"&File>", "Empty", "-", "Help"}));
    ASSERT_TRUE(m.host().choose(0, "&Open\tCtrl+O"));
    pump_window_events(m.e());
    EXPECT_EQ(m.e().windows.last_menu_command, 101);
    EXPECT_EQ(m.codes(), Codes{});
}

TEST(MenuPopup, OpensAtTheCursorAndHoldsTheTicksUntilChosen) {
    MenuGame m(std::string(kFileMenu) + "menuopen 0=\"bar/file/\"; 1=1\nmenuopen 0=\"bar/none/\"; 1=1");
    m.g().windows().set_cursor_screen(300, 200);
    m.e().display.frame_origin_x = 20;
    m.e().display.frame_origin_y = 10;
    ASSERT_TRUE(m.run());
    ASSERT_EQ(m.codes(), Codes{});
    ASSERT_TRUE(m.e().windows.popup.pending);

    Engine& e = m.e();
    uint64_t ticks = e.core.tick_counter;
    bool seen_open = false;
    m.host().popup_answer = 102;
    m.host().popup_pumps = 3;
    // While the menu is open the windows still get their events, and no tick runs.
    m.host().during_popup = [&] {
        WindowEvent key;
        key.kind = WindowEventKind::key_down;
        key.code = 'K';
        m.g().windows().post_event(key);
        seen_open = true;
    };
    show_popup_menu(e);
    EXPECT_TRUE(seen_open);
    EXPECT_EQ(e.core.tick_counter, ticks);
    EXPECT_EQ(e.windows.last_key, 'K');
    EXPECT_FALSE(e.windows.popup.pending);
    ASSERT_EQ(m.host().popups.size(), 1u);
    const auto& p = m.host().popups[0];
    EXPECT_EQ(p.x, 280);
    EXPECT_EQ(p.y, 190);
    // Only the submenu of the hidden "MENUSET" item shows.
    EXPECT_EQ(p.set.menus[0][0].text, "MENUSET");
    EXPECT_EQ(texts(p.set, p.index), (std::vector<std::string>{"&Open\tCtrl+O", "-", "&Quit", "Grey"}));
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 102);

    // Closed without a choice: the command 0 arrives.
    e.windows.popup.pending = true;
    m.host().popup_answer = 0;
    show_popup_menu(e);
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 0);

    // A run that ends while the menu is open closes it.
    e.windows.popup.pending = true;
    m.host().popup_answer = 101;
    e.windows.quit_posted = 1;
    show_popup_menu(e);
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 0);
}

TEST(TrayIcon, ShowsWithItsTipIconAndMenu) {
    MenuGame m(std::string(kFileMenu) +
               "layer 0=\"i16/\"; 5=16; 6=16; 7=1\nlayer 0=\"i32/\"; 5=32; 6=32; 7=2\n"
               "tray 0=1; 1=\"123456789012345678901234567890123456789012345678901234567890ABCDEF\"; 2=\"i16/\"; "
               "3=\"bar/file/\"\nyield\n"
               "tray 0=1; 2=\"i32/\"\nyield\n"
               "tray 0=1; 1=\"never\"; 2=\"nolayer\"\nyield\n"
               "tray 0=0",
               kLayerShape);
    ASSERT_TRUE(m.run());
    Engine& e = m.e();
    ASSERT_EQ(m.codes(), Codes{});
    HeadlessMenuHost& h = m.host();
    EXPECT_TRUE(h.tray_shown);
    EXPECT_TRUE(h.tray_custom_icon);
    EXPECT_EQ(h.tray_icon.size(), 256u);
    EXPECT_EQ(h.tray_tip, "123456789012345678901234567890123456789012345678901234567890ABC");

    // A 32 x 32 layer: the size box, then the program's icon.
    m.g().run_frames(1);
    ASSERT_EQ(m.g().dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(m.g().dialogs().message_boxes[0].text, utf8_to_sjis("ICON ERR.\r\nレイヤサイズが 16x16 ではありません。"));
    EXPECT_TRUE(h.tray_shown);
    EXPECT_FALSE(h.tray_custom_icon);
    EXPECT_EQ(h.tray_shows, 2);

    // A layer that does not exist ends the command before anything else.
    m.g().run_frames(1);
    EXPECT_EQ(h.tray_shows, 2);
    EXPECT_EQ(h.tray_tip, "123456789012345678901234567890123456789012345678901234567890ABC");

    // A right click on the icon opens the tray menu at the cursor.
    WindowEvent click;
    click.kind = WindowEventKind::tray;
    click.code = tray_right_up;
    m.g().windows().post_event(click);
    pump_window_events(e);
    h.popup_answer = 101;
    show_popup_menu(e);
    ASSERT_EQ(h.popups.size(), 1u);
    EXPECT_EQ(texts(h.popups[0].set, h.popups[0].index)[2], "&Quit");
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 101);

    m.g().run_frames(1);
    EXPECT_FALSE(h.tray_shown);
    EXPECT_EQ(e.windows.menus.tray.shown, 0);
}

TEST(TrayIcon, WithoutATrayTheIconCannotBeMadeAndWindowZeroTakesItAway) {
    MenuGame m("tray 0=1; 1=\"tip\"\nyield\ntray 0=1");
    m.host().tray_available = false;
    ASSERT_TRUE(m.run());
    ASSERT_EQ(m.g().dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(m.g().dialogs().message_boxes[0].text, "ICON CreateIconIndirect \x83\x47\x83\x89\x81\x5B");
    EXPECT_EQ(m.e().windows.menus.tray.shown, 0);

    m.host().tray_available = true;
    m.g().run_frames(1);
    EXPECT_TRUE(m.host().tray_shown);
    on_close(m.e(), m.g().window_record(0));
    EXPECT_FALSE(m.host().tray_shown);
}

TEST(MenuHost, ShownInFullScreenWhileTheCursorIsOnTheTopRow) {
    MenuGame m(kFileMenu);
    ASSERT_TRUE(m.run());
    Engine& e = m.e();
    create_menu_host_window(e);
    HeadlessMenuHost& h = m.host();
    EXPECT_TRUE(h.host_created);
    EXPECT_EQ(h.host_width, 320);
    // Outside full-screen the first tick hides it, and the bar's height is not yet asked for.
    h.host_shown = true;
    update_menu_host_window(e);
    EXPECT_FALSE(h.host_shown);
    EXPECT_EQ(e.windows.menus.menu_bar_height, 0);

    e.windows.mode.fullscreen = 1;
    WindowRecord& r = m.g().window_record(0);
    r.cursor_y = 5;
    update_menu_host_window(e);
    EXPECT_FALSE(h.host_shown);  // no bar yet
    EXPECT_EQ(e.windows.menus.menu_bar_height, 20);
    ASSERT_EQ(build_menu_bar(e, "M0/bar/", 0), 0);
    EXPECT_TRUE(h.bar(menu_host_window).has_value());
    m.g().windows().set_cursor_screen(10, 5);
    update_menu_host_window(e);
    EXPECT_TRUE(h.host_shown);
    ASSERT_TRUE(h.choose(menu_host_window, "Help"));
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 106);
    r.cursor_y = 100;
    update_menu_host_window(e);
    EXPECT_FALSE(h.host_shown);

    destroy_menu_tables(e);
    EXPECT_FALSE(h.host_created);
    EXPECT_FALSE(h.bar(menu_host_window).has_value());
}

}  // namespace
}  // namespace menus_test
}  // namespace vantox
