// The cursor command (55) and the cursor's visibility as the input tick carries it out: hiding
// and showing move the display counter one step per change, auto-hide after keyboard use, the
// system shapes, cursors made from layers, and the faults of a bad image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "windows/screen_layer.h"
#include "support/test_game.h"
#include "windows/cursor.h"
#include "windows/menus.h"
#include "windows/window_proc.h"

namespace vantox::test {
namespace cursor_test {
namespace {

using Codes = std::vector<int32_t>;

// A game whose SYSTEM task runs each block of `lines` (split at "yield") on one frame.
class CursorGame {
public:
    explicit CursorGame(const std::string& lines)
        : g("command 55 cursor n n n n n n n n n n t\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines +
            "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n") {
        EXPECT_EQ(g.compile_error(), "");
        g.prepare_windows();
        g.open_window(0, 640, 480);
        g.windows().move_window(0, 100, 100);
        g.windows().set_cursor_screen(200, 200);  // over window 0
        EXPECT_EQ(g.start_script(), 0);
        EXPECT_EQ(init_screen_layer(g.engine()), 0);
    }
    // One frame as the tick runs it: the input step's cursor work, the scripts, the menu host.
    void frame() {
        update_cursor_visibility(g.engine());
        g.run_frames(1);
        update_menu_host_window(g.engine());
    }
    ObjectNode* layer(const std::string& path, int32_t w, int32_t h, bool with_pixels = true) {
        Engine& e = g.engine();
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), path, kLeafNode, 0);
        LayerState* b = new_layer_state(e, n);
        b->width = w;
        b->height = h;
        if (with_pixels) {
            b->pixels = alloc_pixel_buffer(e, nullptr, w, h, "");
            for (int32_t i = 0; i < w * h; ++i) b->pixels[size_t(i) * 4 + 3] = uint8_t(i);
        }
        return n;
    }
    Engine& e() { return g.engine(); }
    HeadlessWindowSystem& ws() { return g.windows(); }

    TestGame g;
};

TEST(Cursor, ModesMoveTheCounterOnceEach) {
    struct Case {
        const char* lines;
        int32_t counter, calls;
        uint8_t shown, auto_hide;
    } cases[] = {
        {"cursor 0 = 0", -1, 1, 0, 0},
        {"cursor 0 = 0\ncursor 0 = 0", -1, 1, 0, 0},  // twice in a row: one step
        {"cursor 0 = 0\nyield\ncursor 0 = 0", -1, 1, 0, 0},
        {"cursor 0 = 0\nyield\ncursor 0 = 2", 0, 2, 1, 0},
        {"cursor 0 = 0\nyield\ncursor 0 = 1", 0, 2, 1, 1},  // auto-hide shows a hidden cursor
        {"cursor 0 = 2", 0, 0, 1, 0},
        {"cursor 0 = 7", 0, 0, 1, 1},  // not a mode: nothing changes
    };
    for (const Case& c : cases) {
        CursorGame game(c.lines);
        for (int i = 0; i < 3; ++i) game.frame();
        EXPECT_EQ(game.ws().cursor_counter, c.counter) << c.lines;
        EXPECT_EQ(game.ws().cursor_show_calls, c.calls) << c.lines;
        EXPECT_EQ(game.e().windows.cursor_shown, c.shown) << c.lines;
        EXPECT_EQ(game.e().windows.cursor_auto_hide, c.auto_hide) << c.lines;
    }
}

TEST(Cursor, AutoHideAfterKeysAndRevealByTheMouse) {
    CursorGame game("cursor 1 = 2500");
    Engine& e = game.e();
    auto& keys = e.windows.input.key_counter;
    game.frame();
    game.g.clock().set_now(1000);
    keys[0] = 1;  // a key went down
    game.frame();
    WindowRecord& w0 = game.g.window_record(0);
    EXPECT_EQ(w0.cursor_hidden, 1);
    EXPECT_EQ(w0.reveal_time, 1000u);
    keys[0] = -1;
    e.core.frame_clock.frame_time = 3500;  // not yet past the delay
    game.frame();
    EXPECT_EQ(e.windows.cursor_shown, 1);
    e.core.frame_clock.frame_time = 3501;
    game.frame();
    EXPECT_EQ(e.windows.cursor_shown, 0);
    EXPECT_EQ(game.ws().cursor_counter, -1);
    // Movement shows it again at the next tick; reveal on move off would keep it hidden.
    keys[7] = 1;
    w0.reveal_on_move = 0;
    game.frame();
    EXPECT_EQ(e.windows.cursor_shown, 0);
    w0.reveal_on_move = 1;
    game.frame();
    EXPECT_EQ(e.windows.cursor_shown, 1);
    EXPECT_EQ(w0.cursor_hidden, 0);
    EXPECT_EQ(game.ws().cursor_counter, 0);
}

TEST(Cursor, ForceVisibleStopsTheTimerAndShowsOnce) {
    CursorGame game("cursor 0 = 0");
    game.frame();
    game.frame();
    ASSERT_EQ(game.ws().cursor_counter, -1);
    game.g.window_record(0).cursor_hidden = 1;
    force_cursor_visible(game.e());
    force_cursor_visible(game.e());
    apply_cursor_visibility(game.e());
    EXPECT_EQ(game.ws().cursor_counter, 0);
    EXPECT_EQ(game.g.window_record(0).cursor_hidden, 0);
    show_cursor_at_shutdown(game.e());
    EXPECT_EQ(game.ws().cursor_counter, 1);
}

// No tick runs while a modal box is open, so a request cannot show the cursor there: every box
// shows a cursor the game hid for its whole life, and the game's choice comes back after it.
TEST(Cursor, ModalBoxesShowAHiddenCursorForTheirWholeLife) {
    enum Open { Script, Quit, Error };
    struct Case {
        const char* name;
        std::string lines;
        Open open;
        int32_t before, during, after, calls;  // counters; steps of the counter in all
    };
    const std::string hide = "cursor 0 = 0\nyield\n";
    const Case cases[] = {
        {"message box", hide + "msgbox 0 = \"c\"; 1 = \"t\"", Script, -1, 0, -1, 3},
        {"input dialog", hide + "msgbox 0 = \"c\"; 1 = \"t\"; 16 = 1", Script, -1, 0, -1, 3},
        {"quit question", hide, Quit, -1, 0, -1, 3},
        {"error dialog", hide, Error, -1, 0, -1, 3},
        // The game's hide was still pending: carried out, then undone for the box.
        {"hide pending", "yield\ncursor 0 = 0\nmsgbox 0 = \"c\"; 1 = \"t\"", Script, 0, 0, -1, 3},
        {"cursor shown", "yield\nmsgbox 0 = \"c\"; 1 = \"t\"", Script, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorGame game(c.lines);
        int32_t during = 99;
        game.g.dialogs().inputs.push_back("x");
        game.g.dialogs().while_shown = [&] { during = game.ws().cursor_counter; };
        game.ws().answer_yes_no(false);
        game.frame();
        if (c.open == Script) {
            update_cursor_visibility(game.e());
            EXPECT_EQ(game.ws().cursor_counter, c.before);
            game.g.run_frames(1);
        } else {
            game.frame();
            EXPECT_EQ(game.ws().cursor_counter, c.before);
            if (c.open == Quit) {
                on_sys_command(game.e(), game.g.window_record(0), sc_close, WindowShowState::normal);
                during = game.ws().cursor_counter_at_question;
            } else {
                show_error_dialog(game.e(), "x");
            }
        }
        EXPECT_EQ(during, c.during);
        EXPECT_EQ(game.ws().cursor_counter, c.after);
        EXPECT_EQ(game.e().windows.cursor_shown, c.after == 0 ? 1 : 0);
        game.frame();
        EXPECT_EQ(game.ws().cursor_counter, c.after);
        EXPECT_EQ(game.ws().cursor_show_calls, c.calls);
    }
}

// The auto-hide timer that had hidden the cursor runs on after the box as it did before.
TEST(Cursor, ABoxKeepsTheAutoHideTimer) {
    CursorGame game("");
    game.frame();
    WindowRecord& w0 = game.g.window_record(0);
    w0.cursor_hidden = 1;
    w0.reveal_time = 1234;
    game.e().windows.cursor_shown = 0;
    game.e().windows.cursor_show_request = 2;
    show_error_dialog(game.e(), "x");
    EXPECT_EQ(w0.cursor_hidden, 1);
    EXPECT_EQ(w0.reveal_time, 1234u);
    EXPECT_EQ(game.ws().cursor_counter, -1);
}

TEST(Cursor, SystemShapesAndPosition) {
    struct Case {
        const char* line;
        int32_t shape;
    } cases[] = {{"cursor 7 = 1", cursor_ibeam}, {"cursor 7 = 3", cursor_cross}, {"cursor 7 = 13", cursor_help},
                 {"cursor 7 = 14", cursor_arrow}, {"cursor 7 = 0", cursor_arrow}};
    for (const Case& c : cases) {
        CursorGame game(c.line);
        game.ws().window(0).system_cursor = -1;
        game.frame();
        EXPECT_EQ(game.ws().window(0).system_cursor, c.shape) << c.line;
    }
    // Positions are window 0's client coordinates plus the frame's origin, not scaled.
    CursorGame game("cursor 5 = 10; 6 = 20");
    game.e().display.frame_origin_x = 7;
    game.e().display.frame_origin_y = 3;
    game.frame();
    EXPECT_EQ(game.ws().cursor_x(), 100 + 17);
    EXPECT_EQ(game.ws().cursor_y(), 100 + 23);
    EXPECT_EQ(game.g.window_record(0).cursor_x, 10);
    EXPECT_EQ(game.g.window_record(0).cursor_y, 20);
}

TEST(Cursor, LayerCursorsAndTheirFaults) {
    const std::string dib = utf8_to_sjis("CURSOR CreateDIBSection エラー");
    const std::string icon = utf8_to_sjis("CURSOR CreateIconIndirect エラー");
    struct Case {
        const char* line;
        bool refuse;
        bool made;
        std::string box;
    } cases[] = {
        {"cursor 10 = \"arrow\"; 8 = 3; 9 = 0x10005", false, true, ""},
        {"cursor 10 = \"big\"", false, false, dib},     // larger than a cursor can be
        {"cursor 10 = \"empty\"", false, false, dib},   // no image (its file was missing)
        {"cursor 10 = \"arrow\"", true, false, icon},  // the system refuses it
        {"cursor 10 = \"none\"", false, false, ""},     // no such layer: nothing
        {"cursor 10 = \"nofolder/x\"", false, false, ""},
    };
    for (const Case& c : cases) {
        CursorGame game(c.line);
        game.layer("W0/arrow", 8, 4);
        game.layer("W0/big", max_cursor_side + 1, 4);
        game.layer("W0/empty", 8, 8, false);
        game.ws().image_cursor_fails = c.refuse;
        game.ws().set_system_cursor(0, cursor_hand);  // the cursor before the command
        game.frame();
        const HeadlessWindow& w = game.ws().window(0);
        EXPECT_EQ(w.image_cursor, c.made) << c.line;
        EXPECT_EQ(game.e().windows.custom_cursor, c.made ? 1 : 0) << c.line;
        if (!c.made) {
            EXPECT_EQ(w.system_cursor, cursor_hand) << c.line;  // stays as it was
        }
        const auto& boxes = game.g.dialogs().message_boxes;
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.line;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.line;
            EXPECT_EQ(boxes[0].text, c.box) << c.line;
        }
        if (c.made) {
            EXPECT_EQ(w.cursor_width, 8);
            EXPECT_EQ(w.cursor_height, 4);
            EXPECT_EQ(w.hot_x, 3);
            EXPECT_EQ(w.hot_y, 5);  // the low 16 bits
            EXPECT_EQ(w.cursor_pixels[5] >> 24, 5u);
        }
    }
}

}  // namespace
}  // namespace cursor_test
}  // namespace vantox::test
