// The Qt window system under QT_QPA_PLATFORM=offscreen: windows, titles, frames grabbed back
// from what the widget paints, events, and calls from another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/qt/window_system_qt.h"

namespace vantox {
namespace window_qt_test {
namespace {


// Each test gets a fresh QtWindowSystem named ws and relies on the QApplication that the global
// test environment creates before any test runs.
class QtWindows : public testing::Test {
protected:
    void pump() {
        // One pass can post further events, such as a show leading to a resize or a state change,
        // so five rounds let such chains settle before a test asserts.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Window n made and shown, its client area w x h.
    void open(int32_t n, int32_t w, int32_t h) {
        WindowParams p;
        p.number = n;
        p.client_width = w;
        p.client_height = h;
        // ASSERT_TRUE fails out of open only, so the calling test keeps running after a failed
        // create.
        ASSERT_TRUE(ws.create_window(p));
        ws.set_visible(n, true);
        pump();
    }
    QtWindowSystem ws;
};

// "ゲーム画面 1" in Shift-JIS.
const std::string sjis_title = "\x83\x51\x81\x5B\x83\x80\x89\xE6\x96\xCA 1";

// Windows 0 to 3 get client areas from 160x120 up to 190x150, and each must report exactly its own
// size. Each Shift-JIS title must come back as the same text in UTF-8, so create_window converts
// it.
TEST_F(QtWindows, FourWindowsWithSizesFlagsAndConvertedTitles) {
    for (int32_t n = 0; n < 4; ++n) {
        WindowParams p;
        p.number = n;
        p.title = sjis_title;
        p.client_width = 160 + 10 * n;
        p.client_height = 120 + 10 * n;
        // Only window 0 is frameless, which the hint check below expects case by case.
        p.flags = n == 0 ? window_frameless : window_resizable;
        ASSERT_TRUE(ws.create_window(p));
        ws.set_visible(n, true);
    }
    pump();
    for (int32_t n = 0; n < 4; ++n) {
        QWidget* w = ws.widget(n);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ゲーム画面 1"));
        int32_t cw = 0, ch = 0;
        ASSERT_TRUE(ws.client_size(n, cw, ch));
        EXPECT_EQ(cw, 160 + 10 * n);
        EXPECT_EQ(ch, 120 + 10 * n);
        EXPECT_EQ(bool(w->windowFlags() & Qt::FramelessWindowHint), n == 0);
    }
    // Window 2 is removed from the middle; window 3 must still be found afterwards.
    ws.destroy_window(2);
    pump();
    EXPECT_FALSE(ws.window_exists(2));
    EXPECT_TRUE(ws.window_exists(3));
    ws.set_title(2, "x");  // a missing window is a no-op
}

// A frame reaches the widget by a blit, or drawn in place by the GUI thread or another one.
TEST_F(QtWindows, PresentedFrameIsWhatTheWidgetPaints) {
    open(0, 64, 48);
    enum class Way { blit, in_place, in_place_from_another_thread };
    for (Way way : {Way::blit, Way::in_place, Way::in_place_from_another_thread}) {
        // The buffer is one 256-byte row plus four bytes larger than the 48 rows the view covers.
        // Only the first 48 rows are drawn or compared.
        std::vector<uint8_t> frame(size_t(64) * 4 * 49 + 4);
        // The pattern shifts by 11 for each way, so a frame left from the previous way cannot
        // pass. Byte 0 is 3 for blit and 14 for in_place.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + 3 + int(way) * 11);
        // The view holds the data pointer, 64x48 pixels and a stride of 64 * 4 bytes.
        const PixelView view{frame.data(), 64, 48, 64 * 4};
        if (way == Way::blit) {
            ws.blit(0, view, {0, 0, 64, 48}, {0, 0, 64, 48});
        } else {
            auto draw = [&](const PixelTarget& client) {
                // A target of any other size makes the writer return false, so drawn stays false
                // and the assert below fails.
                if (client.width != 64 || client.height != 48) return false;
                for (int32_t y = 0; y < 48; ++y)
                    for (int32_t x = 0; x < 64; ++x) {
                        uint32_t v;
                        std::memcpy(&v, &frame[(size_t(y) * 64 + size_t(x)) * 4], 4);
                        // Alpha is forced to opaque because the expected value below is built with
                        // 0xFF alpha for every way, blit included.
                        v |= 0xFF000000u;
                        std::memcpy(client.pixels + y * client.stride + x * 4, &v, 4);
                    }
                return true;
            };
            std::atomic<bool> drawn{false}, finished{false};
            if (way == Way::in_place) {
                drawn = ws.write_client(0, draw);
            } else {
                std::thread t([&] {
                    drawn = ws.write_client(0, draw);
                    finished = true;
                });
                while (!finished) QCoreApplication::processEvents();
                t.join();
            }
            ASSERT_TRUE(drawn);
        }
        pump();
        // grab renders the widget into a pixmap, and converting to RGB32 makes pixel() return
        // 0xFFRRGGBB.
        QImage shown = ws.widget(0)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.width(), 64);
        ASSERT_EQ(shown.height(), 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* px = &frame[(size_t(y) * 64 + size_t(x)) * 4];
                // Bytes are read as blue, green, red, and the fourth byte is ignored. For example,
                // px = {0x03, 0x0A, 0x11, any} gives 0xFF110A03.
                uint32_t want = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
                ASSERT_EQ(shown.pixel(x, y), want) << int(way) << ": " << x << "," << y;
            }
        std::vector<uint32_t> client;
        int32_t w = 0, h = 0;
        // read_client hands back the client pixels. Only the first pixel is compared with the
        // grab.
        ASSERT_TRUE(ws.read_client(0, client, w, h));
        EXPECT_EQ(client[0], shown.pixel(0, 0));
    }
    // No window: the writer is not called.
    bool called = false;
    // The writer would return true if it ran, so a false result together with called still false
    // shows that it never ran.
    EXPECT_FALSE(ws.write_client(2, [&](const PixelTarget&) { return called = true; }));
    EXPECT_FALSE(called);
}

TEST_F(QtWindows, PlayerActionsArriveAsEventRecords) {
    open(1, 32, 32);
    std::vector<WindowEvent> events;
    // This drains the events the open produced, so only the close and the resize below are looked
    // for.
    ws.take_events(events);
    events.clear();
    QWidget* w = ws.widget(1);
    QCloseEvent close;  // not spontaneous: the engine's own close
    QCoreApplication::sendEvent(w, &close);
    // A resize the engine makes itself is still reported, with the new width in x and the height
    // in y.
    ws.resize_client(1, 40, 30);
    pump();
    ws.take_events(events);
    bool saw_close = false, saw_size = false;
    for (const WindowEvent& e : events) {
        if (e.kind == WindowEventKind::close && e.window == 1) saw_close = true;
        if (e.kind == WindowEventKind::size && e.x == 40 && e.y == 30) saw_size = true;
    }
    EXPECT_TRUE(saw_close);
    EXPECT_TRUE(saw_size);
    EXPECT_TRUE(ws.window_exists(1));  // closing is the engine's decision
}

// A restore holds: an iconic state the window system reports just after the engine restored
// and showed the window is its late echo, not the player's minimize; the engine's state comes
// back and nothing is reported. Once the window has settled, the player's minimize is reported.
TEST_F(QtWindows, ALateIconicStateAfterARestoreIsNotThePlayers) {
    open(1, 32, 32);
    // The engine minimizes and hides the window, then restores and shows it, which starts the
    // settle period that the late echo below falls into.
    ws.set_show_state(1, WindowShowState::minimized);
    ws.set_visible(1, false);
    pump();
    ws.set_show_state(1, WindowShowState::normal);
    ws.set_visible(1, true);
    pump();
    std::vector<WindowEvent> events;
    ws.take_events(events);
    events.clear();
    auto minimizes = [&] {
        ws.take_events(events);
        int n = 0;
        for (const WindowEvent& e : events)
            if (e.kind == WindowEventKind::sys_command && e.code == sc_minimize) ++n;
        events.clear();
        return n;
    };

    ws.widget(1)->setWindowState(Qt::WindowMinimized);  // the window system, late
    pump();
    // Inside the settle period the iconic state is undone and no minimize is reported.
    EXPECT_EQ(minimizes(), 0);
    EXPECT_FALSE(ws.is_minimized(1));

    // state_settle_ms is a public field, so the test can make any later change count as settled.
    ws.state_settle_ms = 0;  // long after
    ws.widget(1)->setWindowState(Qt::WindowMinimized);  // the player
    pump();
    EXPECT_EQ(minimizes(), 1);
    EXPECT_TRUE(ws.is_minimized(1));
}

// The player's state changes through the frame are reported after the change, each with the
// state it left: a restore from iconic says so, whatever state the window comes back in.
TEST_F(QtWindows, PlayerStateChangesSayWhatTheyLeft) {
    open(0, 32, 32);
    // With no settle period, each state change below counts as the player's.
    ws.state_settle_ms = 0;
    std::vector<WindowEvent> events;
    ws.take_events(events);
    using S = WindowShowState;
    struct Step {
        // Each step gives the state to set, the one sys_command code expected, and the state
        // expected as left behind.
        Qt::WindowStates to;
        int32_t code;
        WindowShowState from;
    } steps[] = {
        {Qt::WindowMaximized, sc_maximize, S::normal},
        {Qt::WindowMinimized | Qt::WindowMaximized, sc_minimize, S::maximized},
        {Qt::WindowMaximized, sc_restore, S::minimized},
        {Qt::WindowNoState, sc_restore, S::maximized},
        {Qt::WindowMinimized, sc_minimize, S::normal},
        {Qt::WindowNoState, sc_restore, S::minimized},
    };
    // Trace of steps 2 and 3: maximized going to minimized and maximized reports a minimize that
    // left maximized. Going back to maximized reports a restore that left minimized, even though
    // the window returns maximized.
    for (const Step& s : steps) {
        ws.widget(0)->setWindowState(s.to);
        pump();
        events.clear();
        ws.take_events(events);
        int n = 0;
        for (const WindowEvent& e : events) {
            if (e.kind != WindowEventKind::sys_command) continue;
            ++n;
            EXPECT_EQ(e.code, s.code) << int(s.to);
            EXPECT_EQ(e.from, s.from) << int(s.to);
        }
        // Exactly one sys_command must arrive for each change.
        EXPECT_EQ(n, 1) << int(s.to);
    }
}

// Alt, F10 and keys pressed with Alt held arrive as system keys.
TEST_F(QtWindows, SystemKeysAreMarked) {
    open(0, 32, 32);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int32_t vk;
        bool system;
    } cases[] = {{Qt::Key_Z, Qt::NoModifier, 'Z', false},        {Qt::Key_Alt, Qt::AltModifier, 18, true},
                 {Qt::Key_F10, Qt::NoModifier, 121, true},       {Qt::Key_X, Qt::AltModifier, 'X', true},
                 {Qt::Key_F9, Qt::NoModifier, 120, false},       {Qt::Key_X, Qt::ShiftModifier, 'X', false}};
    std::vector<WindowEvent> events;
    for (const Case& c : cases) {
        ws.take_events(events);
        // Draining before each press keeps each case's check to that press alone.
        events.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(ws.widget(0), &press);
        ws.take_events(events);
        bool seen = false;
        for (const WindowEvent& e : events)
            if (e.kind == WindowEventKind::key_down) {
                seen = true;
                EXPECT_EQ(e.code, c.vk) << c.key;
                // Alt held, Alt itself and F10 mark a key as a system key. F9 and Shift do not.
                EXPECT_EQ(e.system_key, c.system) << c.key;
            }
        EXPECT_TRUE(seen) << c.key;
    }
}

TEST(QtKeyMap, QtKeysMapToVirtualKeyCodes) {
    struct Case {
        int key;
        bool keypad;
        int32_t vk;
    } cases[] = {{Qt::Key_A, false, 'A'},  {Qt::Key_7, false, '7'},       {Qt::Key_7, true, 103},
                 {Qt::Key_F1, false, 112}, {Qt::Key_F24, false, 135},     {Qt::Key_Return, false, 13},
                 {Qt::Key_Enter, true, 13}, {Qt::Key_Escape, false, 27},  {Qt::Key_Left, false, 37},
                 {Qt::Key_Down, false, 40}, {Qt::Key_Semicolon, false, 186}, {Qt::Key_Apostrophe, false, 222},
                 {Qt::Key_Exclam, false, '1'}, {Qt::Key_Asterisk, true, 106}, {Qt::Key_yen, false, 220},
                 {Qt::Key_Meta, false, 0}};
    // The keypad flag changes the result for the same key, as with 7. Exclam gives '1', and Meta
    // gives 0.
    for (const Case& c : cases) EXPECT_EQ(qt_key_to_virtual_key(c.key, c.keypad, 0, nullptr), c.vk) << c.key;
    int32_t side = 0;
    // Through the last argument the side-specific code comes back, chosen by the third argument.
    // The general code is still the return value.
    EXPECT_EQ(qt_key_to_virtual_key(Qt::Key_Shift, false, 0xFFE2, &side), 16);
    EXPECT_EQ(side, 161);
    EXPECT_EQ(qt_key_to_virtual_key(Qt::Key_Control, false, 0xFFE3, &side), 17);
    EXPECT_EQ(side, 162);
}

TEST_F(QtWindows, CallsFromAnotherThreadRunOnTheGuiThreadAndShutdownReleasesThem) {
    std::atomic<bool> created{false}, finished{false};
    std::thread t([&] {
        WindowParams p;
        p.number = 3;
        p.title = "sub";
        p.client_width = 20;
        p.client_height = 10;
        // create_window and set_title are called from the worker while the main thread pumps
        // events below.
        created = ws.create_window(p);
        ws.set_title(3, "renamed");
        finished = true;
    });
    while (!finished) QCoreApplication::processEvents();
    EXPECT_TRUE(created);
    t.join();
    EXPECT_EQ(ws.widget(3)->windowTitle(), QString("renamed"));
    // A thread blocked in a call while the GUI thread stops pumping is let go by shutdown.
    std::atomic<bool> returned{false};
    std::thread blocked([&] {
        // The main thread no longer processes events, so this call stays blocked.
        ws.set_visible(3, true);
        returned = true;
    });
    // After 50 ms the call must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // shutdown must let the blocked caller return, or the join below would hang.
    ws.shutdown();
    blocked.join();
    EXPECT_TRUE(returned);
    // The released call must not have left window 3 both present and visible.
    EXPECT_FALSE(ws.window_exists(3) && ws.widget(3)->isVisible());
}

}  // namespace
}  // namespace window_qt_test
}  // namespace vantox
