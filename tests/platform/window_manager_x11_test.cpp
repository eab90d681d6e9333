// Window 0 under a real window manager (openbox on Xvfb; skipped without an X server, openbox or
// xdotool): the player minimizes it, restores it, moves, maximizes and resizes it through the
// window manager, from a windowed and from a maximized start, and every frame the engine then
// presents reaches the screen, at the game's size while the window is windowed at that size.
// The frames the window manager puts around the engine's windows stand where the engine placed
// them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>

#include "app/hooks.h"
#include "platform/child_process.h"
#include "core/engine.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "platform/qt/window_system_qt.h"
#include "windows/input.h"
#include "windows/screen_layer.h"
#include "windows/window_commands.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox {
namespace window_manager_x11_test {

// Every grab of the X server the engine's window system takes, counted on its way to the server.
std::atomic<int> x_server_grabs{0};

// C linkage makes this the one xcb_grab_server of the program, whatever namespace defines it.
extern "C" xcb_void_cookie_t xcb_grab_server(xcb_connection_t* c) {
    using Grab = xcb_void_cookie_t (*)(xcb_connection_t*);
    static const auto real = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "xcb_grab_server"));
    ++x_server_grabs;
    return real(c);
}

}  // namespace window_manager_x11_test
}  // namespace vantox

namespace vantox {
namespace window_manager_x11_test {
namespace {

xcb_connection_t* x_connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t x_root() { return xcb_setup_roots_iterator(xcb_get_setup(x_connection())).data->root; }

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = x_connection();
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// A window manager names its check window on the root window, and the window exists.
bool window_manager_running() {
    xcb_connection_t* c = x_connection();
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t check = XCB_WINDOW_NONE;
    if (r && xcb_get_property_value_length(r) == 4) std::memcpy(&check, xcb_get_property_value(r), 4);
    free(r);
    if (check == XCB_WINDOW_NONE) return false;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, check), nullptr);
    free(a);
    return a != nullptr;
}

// The window manager has framed the window: its parent is no longer the root window.
bool framed(xcb_window_t window) {
    xcb_connection_t* c = x_connection();
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    bool in_frame = r && r->parent != r->root;
    free(r);
    return in_frame;
}

// Openbox on the test's X server, ended with the test.
class WindowManager {
public:
    WindowManager() {
        QString program = QStandardPaths::findExecutable("openbox");
        if (program.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) return;
        process_ = test::spawn_helper(program.toStdString(), {"--sm-disable"});
        if (!process_) return;
        QElapsedTimer t;
        t.start();
        while (!window_manager_running() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        managing_ = window_manager_running();
    }
    bool ready() { return managing_ && process_ && process_->running(); }

private:
    std::unique_ptr<ChildProcess> process_;  // ended with the guard
    bool managing_ = false;
};

// Where the window manager put the client area, asked of the X server itself.
QPoint client_on_screen(xcb_window_t window) {
    xcb_connection_t* c = x_connection();
    xcb_translate_coordinates_reply_t* r =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x_root(), 0, 0), nullptr);
    QPoint p = r ? QPoint(r->dst_x, r->dst_y) : QPoint();
    free(r);
    return p;
}

// Where the window manager put the frame around the window: the corner of its ancestor just
// below the root window.
QPoint frame_on_screen(xcb_window_t window) {
    xcb_connection_t* c = x_connection();
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        bool top = !r || r->parent == r->root;
        if (!top) window = r->parent;
        free(r);
        if (top) return client_on_screen(window);
    }
}

// Each channel within 2 of the other's: the scaled frame's filter may move the lowest bits.
bool same_colour(uint32_t a, uint32_t b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int((a >> (8 * c)) & 255) - int((b >> (8 * c)) & 255)) > 2) return false;
    return true;
}

// What the player does with xdotool; true when it ran.
bool xdotool(const QStringList& args) {
    std::vector<std::string> words;
    for (const QString& a : args) words.push_back(a.toStdString());
    return test::run_helper(QStandardPaths::findExecutable("xdotool").toStdString(), words) == 0;
}

// The player's maximize button (or its restore): the window manager is asked for the state.
void ask_maximized(xcb_window_t window, bool on) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = atom("_NET_WM_STATE");
    m.data.data32[0] = on ? 1 : 0;
    m.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    m.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    m.data.data32[3] = 2;  // from the player
    xcb_send_event(x_connection(), 0, x_root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(x_connection());
}

class WindowManagerX11 : public ::testing::Test {
protected:
    // One window manager for the suite: one ended leaves the next little to start on.
    static void SetUpTestSuite() {
        if (QGuiApplication::platformName() == "xcb") wm = new WindowManager;
    }
    static void TearDownTestSuite() {
        delete wm;
        wm = nullptr;
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
        if (!wm || !wm->ready()) GTEST_SKIP() << "no window manager (openbox and xdotool) could be started";
        open(1, 1);  // a frame the player can size, as the demo's
    }
    // Window 0 of 160 x 120 at (100, 80), shown, with its frame, once the window manager (if one
    // runs) has taken it in and activated it.
    void open(int32_t frame_style, int32_t resizable) {
        ws.state_settle_ms = 0;  // the player acts long after the start, as here at once
        platform.windows = &ws;
        e = std::make_unique<Engine>(platform);
        install_engine_hooks(*e);
        ASSERT_EQ(allocate_window_records(*e), 0);
        WindowRecord& r = *e->windows.window_records[0];
        r.base_width = 160;
        r.base_height = 120;
        init_window_record(r, "wm");
        e->core.project.frame_style = frame_style;
        e->core.project.resizable = uint8_t(resizable);
        ASSERT_EQ(create_window(*e, r, "game", r.title), 0);
        e->windows.window_exists[0] = 1;
        ws.move_window(0, 100, 80);
        node.body = &body;
        body.width = 160;
        body.height = 120;
        body.pixels = alloc_pixel_buffer(*e, body.pixels, 160, 120, "");
        r.visible = 1;
        r.screen_layer = &node;
        DisplayState& d = e->display;
        d.render_level = 0;
        d.output_width = d.target_width = 160;
        d.output_height = d.target_height = 120;
        ASSERT_EQ(reallocate_scaled_frame(*e), 0);
        ws.set_visible(0, true);
        id = QString::number(ws.widget(0)->winId());
        // The window manager takes the window in, framed, before the player acts.
        ASSERT_TRUE(until([&] { return ws.widget(0)->isVisible(); }));
        if (!window_manager_running()) {
            ASSERT_TRUE(until([&] { return e->windows.mode.monitor_width > 0; }));
            return;
        }
        ASSERT_TRUE(xdotool({"windowactivate", id}));
        ASSERT_TRUE(until([&] { return framed(xcb_window_t(ws.widget(0)->winId())) && e->windows.mode.monitor_width > 0; }));
    }
    void TearDown() override {
        if (e) ws.destroy_window(0);
        e.reset();
    }

    // Runs the window system and the engine's window messages until `done`, for at most 5 s.
    bool until(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            pump_window_events(*e);
            if (done()) break;
            if (t.elapsed() > 5000) return false;
            QThread::msleep(10);
        }
        // What the window manager sends after the change itself.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            pump_window_events(*e);
            QThread::msleep(10);
        }
        return true;
    }

    // Presents a frame of one new colour; true when the screen shows it over the whole output
    // of window 0's client area, and the output has the size wanted.
    void expect_frame_shown(int32_t want_w, int32_t want_h) {
        DisplayState& d = e->display;
        EXPECT_EQ(e->windows.mode.restore_pending, 0);
        if (want_w > 0) {
            EXPECT_EQ(d.output_width, want_w);
            EXPECT_EQ(d.output_height, want_h);
        }
        ASSERT_GT(d.output_width, 0);
        ASSERT_GT(d.output_height, 0);
        colour = (colour * 0x9E3779B1u + 0x123457u) & 0xFFFFFFu;
        for (int i = 0; i < 160 * 120; ++i) {
            uint32_t v = colour | 0xFF000000u;
            std::memcpy(body.pixels + size_t(i) * 4, &v, 4);
        }
        QWidget* w = ws.widget(0);
        int32_t ox = d.frame_origin_x, oy = d.frame_origin_y, ow = d.output_width, oh = d.output_height;
        const int32_t points[][2] = {{ox, oy}, {ox + ow - 1, oy}, {ox, oy + oh - 1}, {ox + ow - 1, oy + oh - 1}, {ox + ow / 2, oy + oh / 2}};
        // Presented each time it is looked for, as each tick presents.
        bool shown = until([&] {
            body.changed = 1;
            body.present_dirty = {0, 0, 159, 119};
            present_window_tick(*e, 0);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QPoint at = client_on_screen(xcb_window_t(w->winId()));
            QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
            for (const auto& p : points)
                if (!same_colour(shot.pixel(p[0], p[1]), colour)) return false;
            return true;
        });
        EXPECT_TRUE(shown) << "frame " << std::hex << colour << " not on the screen at " << ox << "," << oy << " "
                           << ow << "x" << oh << " of a " << std::dec << w->width() << "x" << w->height() << " client";
    }
    // The window manager puts the frame's corner at `at` and leaves it there.
    void expect_frame_stays(xcb_window_t window, QPoint at) {
        until([&] { return frame_on_screen(window) == at; });
        until([] { return true; });
        QPoint frame = frame_on_screen(window), client = client_on_screen(window);
        EXPECT_EQ(frame, at) << "the frame is at " << frame.x() << "," << frame.y() << ", asked at " << at.x() << ","
                             << at.y() << ", its client area at " << client.x() << "," << client.y();
    }
    // Window 1 of 160 x 120, at (0, 0), just shown.
    void show_sub_window() {
        WindowRecord& r = *e->windows.window_records[1];
        r.base_width = 160;
        r.base_height = 120;
        init_window_record(r, "sub");
        ASSERT_EQ(create_window(*e, r, "game1", r.title), 0);
        ws.set_visible(1, true);
    }
    bool minimized() { return ws.is_minimized(0); }
    bool client_is(int32_t cw, int32_t ch) {
        int32_t w = 0, h = 0;
        return ws.client_size(0, w, h) && w == cw && h == ch;
    }
    // The player minimizes window 0, restores it from the task bar and moves it (a maximized
    // window the window manager keeps in its place).
    void minimize_restore_move() {
        ASSERT_TRUE(xdotool({"windowminimize", id}));
        ASSERT_TRUE(until([&] { return minimized(); }));
        ASSERT_TRUE(xdotool({"windowactivate", id}));
        ASSERT_TRUE(until([&] { return !minimized(); }));
        ScreenRect before;
        ASSERT_TRUE(ws.window_rect(0, before));
        ASSERT_TRUE(xdotool({"windowmove", id, QString::number(before.x + 40), QString::number(before.y + 30)}));
        ASSERT_TRUE(until([&] {
            ScreenRect now;
            return e->windows.mode.maximized || (ws.window_rect(0, now) && (now.x != before.x || now.y != before.y));
        }));
    }

    // The player drags the frame larger, the frame follows at the window's size, and keeps
    // showing after a minimize, a restore and a move.
    void resize_minimize_restore_move() {
        ASSERT_TRUE(xdotool({"windowsize", id, "320", "240"}));
        ASSERT_TRUE(until([&] { return client_is(320, 240); }));
        expect_frame_shown(320, 240);
        minimize_restore_move();
        expect_frame_shown(320, 240);
    }

    // The player puts the mouse at `screen`. Read every frame, window 0's client coordinates
    // follow it; the X server is asked only while the mouse is off every window of the engine.
    void expect_mouse_read(QPoint screen, bool over_window) {
        auto window = xcb_window_t(ws.widget(0)->winId());
        int32_t bar = static_cast<int32_t>(ws.widget(0)->height()) - client_height();
        ASSERT_TRUE(xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y())}));
        QPoint want, read;
        EXPECT_TRUE(until([&] {
            // Where the window manager has the window by now.
            want = screen - client_on_screen(window) - QPoint(0, bar);
            ws.cursor_position(0, read.rx(), read.ry());
            return read == want;
        })) << "read " << read.x() << "," << read.y() << ", the mouse at " << want.x() << "," << want.y() << " qt " << (ws.widget(0)->mapFromGlobal(QCursor::pos()) - QPoint(0, bar)).x() << "," << (ws.widget(0)->mapFromGlobal(QCursor::pos()) - QPoint(0, bar)).y();
        set_window_active(*e, rec0(), true);
        int64_t asked = ws.pointer().queries();
        for (int frame = 0; frame < 3; ++frame) {
            poll_input_devices(*e);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(ws.pointer().queries() - asked, over_window ? 0 : 3);
        if (!over_window) {
            EXPECT_EQ(rec0().cursor_outside, 1);
        }
    }
    int32_t client_height() {
        int32_t w = 0, h = 0;
        ws.client_size(0, w, h);
        return h;
    }
    WindowRecord& rec0() { return *e->windows.window_records[0]; }

    static inline WindowManager* wm = nullptr;
    QtWindowSystem ws;
    Platform platform;
    std::unique_ptr<Engine> e;
    ObjectNode node;
    LayerState body;
    QString id;
    uint32_t colour = 0x204060u;
};

TEST_F(WindowManagerX11, WindowedStartKeepsShowingFrames) {
    expect_frame_shown(160, 120);
    minimize_restore_move();
    EXPECT_EQ(e->windows.mode.maximized, 0);
    expect_frame_shown(160, 120);
    resize_minimize_restore_move();
}

TEST_F(WindowManagerX11, MaximizedStartKeepsShowingFramesAndRestoresTheGameSize) {
    xcb_window_t window = xcb_window_t(ws.widget(0)->winId());
    ask_maximized(window, true);
    ASSERT_TRUE(until([&] { return e->windows.mode.maximized == 1 && ws.widget(0)->width() > 160; }));
    expect_frame_shown(0, 0);
    int32_t max_w = e->display.output_width, max_h = e->display.output_height;
    minimize_restore_move();
    // Back from iconic it is maximized as before, at the same size.
    EXPECT_EQ(e->windows.mode.maximized, 1);
    expect_frame_shown(max_w, max_h);
    // Restored from maximized: the game's size again, where the window manager puts it back.
    ask_maximized(window, false);
    ASSERT_TRUE(until([&] { return e->windows.mode.maximized == 0 && client_is(160, 120); }));
    expect_frame_shown(160, 120);
    resize_minimize_restore_move();
}

// The engine places a window by its frame's corner. A change of size made as soon as a window is
// shown (a menu bar set on a new sub-window, a new client size), before the window manager has
// framed it, or window 0's way back from full screen, must leave the frame there, on the screen,
// not the client area with the frame above it.
TEST_F(WindowManagerX11, TheFrameStaysWhereTheEnginePutItThroughChangesOfSize) {
    struct Case {
        const char* name;
        std::function<void(QtWindowSystem&)> change;  // on window 1, just after its show
    };
    const Case cases[] = {
        {"a menu bar", [](QtWindowSystem& w) { w.set_menu_bar_height(1, 19); }},
        {"a new client size", [](QtWindowSystem& w) { w.resize_client(1, 200, 150); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show_sub_window());
        c.change(ws);
        auto window = xcb_window_t(ws.widget(1)->winId());
        ASSERT_TRUE(until([&] { return framed(window) && ws.widget(1)->isVisible(); }));
        expect_frame_stays(window, QPoint(0, 0));
        ws.destroy_window(1);
    }

    SCOPED_TRACE("window 0 back from full screen");
    auto window = xcb_window_t(ws.widget(0)->winId());
    QPoint before = frame_on_screen(window);
    ASSERT_EQ(set_fullscreen_mode(*e, 1), 1);
    ASSERT_TRUE(until([&] { return client_on_screen(window) == QPoint(0, 0) && !client_is(160, 120); }));
    ASSERT_EQ(set_fullscreen_mode(*e, 0), 1);
    ASSERT_TRUE(until([&] { return client_is(160, 120) && client_on_screen(window) != QPoint(0, 0); }));
    expect_frame_stays(window, before);
}

// Window 0 with no window manager and under openbox: the suite starts none, a case that wants
// one starts its own.
class WindowStatesX11 : public WindowManagerX11 {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    }
    // Runs `body` for each case, with openbox running in the cases that ask for it (skipped
    // where it cannot start), window 0 closed after each.
    void for_each_desktop(const std::function<void(bool managed)>& body) {
        for (bool managed : {false, true}) {
            SCOPED_TRACE(managed ? "under openbox" : "with no window manager");
            std::unique_ptr<WindowManager> manager;
            if (managed) {
                manager = std::make_unique<WindowManager>();
                if (!manager->ready()) {
                    std::fprintf(stderr, "openbox and xdotool are needed for the case with a window manager\n");
                    continue;
                }
            }
            body(managed);
            TearDown();
        }
    }
};

// The script's maximize on window 0 the player cannot size (the default): the window takes the
// screen's work area, as the system these games are written for maximizes such a window, whether a
// window manager does it or none runs; the second one restores it, held at its size again.
TEST_F(WindowStatesX11, AMaximizeOfAWindowThePlayerCannotSizeIsOneAndARestoreUndoesIt) {
    for_each_desktop([&](bool) {
        ASSERT_NO_FATAL_FAILURE(open(1, 0));
        WindowRecord& r = *e->windows.window_records[0];
        QWidget* w = ws.widget(0);
        toggle_maximized(*e, r);
        ASSERT_TRUE(until([&] { return w->width() > 320 && e->display.target_width == w->width(); }));
        EXPECT_EQ(e->windows.mode.maximized, 1);
        expect_frame_shown(0, 0);
        EXPECT_GT(e->display.output_height, 120);

        toggle_maximized(*e, r);
        ASSERT_TRUE(until([&] { return e->windows.mode.maximized == 0 && client_is(160, 120); }));
        EXPECT_EQ(w->minimumSize(), w->maximumSize());  // held at its size again
        expect_frame_shown(160, 120);
    });
}

// The X server is held through a change of size only while a frame just shown may still be read
// at the wrong place: not for a frame the window manager has taken in, not for a frameless
// window, never with no window manager to read it.
TEST_F(WindowStatesX11, TheServerIsHeldOnlyForAFrameNotYetSeenWhereItWasPut) {
    for_each_desktop([&](bool managed) {
        for (int32_t frame_style : {1, 0}) {
            SCOPED_TRACE(frame_style ? "with a frame" : "frameless");
            ASSERT_NO_FATAL_FAILURE(open(frame_style, 1));  // sized by the engine, kept in its shape
            x_server_grabs = 0;
            for (int32_t i = 1; i <= 10; ++i) {
                ws.resize_client(0, 160 + 4 * i, 120 + 3 * i);
                ASSERT_TRUE(until([&] { return client_is(160 + 4 * i, 120 + 3 * i); }));
            }
            EXPECT_EQ(x_server_grabs, 0);
            TearDown();
        }
        if (!managed) return;
        // A sub-window sized as soon as it is shown, before openbox framed it, is held.
        ASSERT_NO_FATAL_FAILURE(open(1, 0));
        ASSERT_NO_FATAL_FAILURE(show_sub_window());
        x_server_grabs = 0;
        ws.resize_client(1, 200, 150);
        EXPECT_GE(x_server_grabs, 1);
        ASSERT_TRUE(until([&] { return framed(xcb_window_t(ws.widget(1)->winId())); }));
        ws.destroy_window(1);
    });
}

// The mouse as the engine reads it every frame, windowed, under a menu bar, moved, maximized
// and full screen, and off the window.
TEST_F(WindowManagerX11, TheMouseIsReadFromTheWindowsOwnEvents) {
    auto window = xcb_window_t(ws.widget(0)->winId());
    auto inside = [&](int dx, int dy) {
        int32_t bar = static_cast<int32_t>(ws.widget(0)->height()) - client_height();
        return client_on_screen(window) + QPoint(dx, bar + dy);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"windowed", [] {}},
        {"full screen",
         [&] {
             ASSERT_EQ(set_fullscreen_mode(*e, 1), 1);
             ASSERT_TRUE(until([&] { return client_on_screen(window) == QPoint(0, 0) && !client_is(160, 120); }));
         }},
        {"maximized",
         [&] {
             ASSERT_EQ(set_fullscreen_mode(*e, 0), 1);
             ASSERT_TRUE(until([&] { return client_is(160, 120) && client_on_screen(window) != QPoint(0, 0); }));
             ask_maximized(window, true);
             ASSERT_TRUE(until([&] { return e->windows.mode.maximized == 1 && ws.widget(0)->width() > 160; }));
         }},
        {"under a menu bar",
         [&] {
             ask_maximized(window, false);
             ASSERT_TRUE(until([&] { return e->windows.mode.maximized == 0 && client_is(160, 120); }));
             ws.set_menu_bar_height(0, 20);
             ASSERT_TRUE(until([&] { return client_is(160, 120); }));
         }},
        {"moved by the player",
         [&] {
             QPoint before = client_on_screen(window);
             ASSERT_TRUE(xdotool({"windowmove", id, "300", "200"}));
             ASSERT_TRUE(until([&] { return client_on_screen(window) != before; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        expect_mouse_read(inside(10, 5), true);
        expect_mouse_read(inside(50, 30), true);
        // A full-screen or maximized window covers the screen's corner.
        if (!e->windows.mode.fullscreen && !e->windows.mode.maximized) expect_mouse_read(QPoint(1010, 760), false);
    }
}

// The thread that runs the ticks reads the mouse and the minimized state while the GUI thread
// is busy: neither waits for it. Off the windows, the GUI thread asks the X server later and a
// later read has the answer.
TEST_F(WindowManagerX11, AnotherThreadReadsTheMouseWithoutWaitingForTheGuiThread) {
    auto window = xcb_window_t(ws.widget(0)->winId());
    auto read_on_a_thread = [&] {
        auto read = std::async(std::launch::async, [&] {
            QPoint p;
            ws.cursor_position(0, p.rx(), p.ry());
            EXPECT_FALSE(ws.is_minimized(0));
            return p;
        });
        // The GUI thread runs nothing meanwhile: a read that waited for it would never end.
        bool waited = read.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
        EXPECT_FALSE(waited) << "the read waited for the GUI thread";
        if (waited) until([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return read.get();
    };
    QPoint corner = client_on_screen(window);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(corner.x() + 30), QString::number(corner.y() + 40)}));
    ASSERT_TRUE(until([&] { return read_on_a_thread() == QPoint(30, 40); }));

    ASSERT_TRUE(xdotool({"mousemove", "1000", "750"}));
    ASSERT_TRUE(until([&] { return read_on_a_thread() == QPoint(1000, 750) - corner; }));
}

}  // namespace
}  // namespace window_manager_x11_test
}  // namespace vantox
