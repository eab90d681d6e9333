// Menus on the Qt backend: bars and popups under QT_QPA_PLATFORM=offscreen, chosen through Qt's
// own actions; the tray icon under X11 with a tray host the test starts, and without a tray.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "app/hooks.h"
#include "core/engine.h"
#include "display/present.h"
#include "graphics/layer.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/qt/menu_host_qt.h"
#include "platform/qt/window_system_qt.h"
#include "script/object_roots.h"
#include "script/variables.h"
#include "windows/menus.h"
#include "windows/screen_layer.h"
#include "windows/window_commands.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"
#include "platform/qt_pump.h"

namespace vantox {
namespace menu_qt_test {
namespace {

using test::pump_qt;

// An engine on the Qt window system and menu host, with window 0 and the menu tree.
class QtMenuEngine {
public:
    QtMenuEngine() : menus_(ws_) {
        platform_.windows = &ws_;
        platform_.menus = &menus_;
        e_ = std::make_unique<Engine>(platform_);
        install_engine_hooks(*e_);
        EXPECT_EQ(allocate_window_records(*e_), 0);
        EXPECT_EQ(init_object_trees(*e_), 0);
        WindowRecord& r = *e_->windows.window_records[0];
        r.base_width = 200;
        r.base_height = 150;
        init_window_record(r, "t");
        EXPECT_EQ(create_window(*e_, r, window_class_name("game", 0), r.title), 0);
        e_->windows.window_exists[0] = 1;
        ws_.set_visible(0, true);
        pump_qt(5);
    }
    ~QtMenuEngine() { destroy_menu_tables(*e_); }

    Engine& e() { return *e_; }
    QtWindowSystem& ws() { return ws_; }
    QtMenuHost& menus() { return menus_; }

    // An item (or a folder, path ending in '/') below "M0", made as the define command does.
    void define(const std::string& path, const std::string& text, int64_t order, int64_t id = 0) {
        bool group = path.back() == '/';
        std::string p = "M0/" + (group ? path.substr(0, path.size() - 1) : path);
        size_t cut = p.rfind('/');
        ObjectNode* parent = find_object_node(*e_, e_->script.menu_root.get(), p.substr(0, cut), kFindGroup);
        ASSERT_NE(parent, nullptr) << path;
        auto owned = make_object_node(p.substr(cut + 1), group ? kGroupNode : kLeafNode);
        ObjectNode* node = owned.get();
        e_->windows.menus.nodes[node] = std::move(owned);
        insert_child_ordered(parent, node, order);
        MenuItem* item = create_menu_item(*e_, node, text);
        ASSERT_NE(item, nullptr);
        item->command_id = id;
    }
    MenuItem& item(const std::string& path) {
        ObjectNode* n = find_object_node(*e_, e_->script.menu_root.get(), "M0/" + path, kFindEither);
        return *menu_item(*e_, n);
    }

private:
    QtWindowSystem ws_;
    QtMenuHost menus_;
    Platform platform_;
    std::unique_ptr<Engine> e_;
};

QAction* action_named(const QList<QAction*>& actions, const QString& text) {
    for (QAction* a : actions)
        if (a->text() == text) return a;
    return nullptr;
}

TEST(MenuBarQt, ItemsChosenThroughQtReachTheScripts) {
    QtMenuEngine q;
    q.define("bar/", "bar", 1);
    q.define("bar/file/", "\x83\x74\x83\x40\x83\x43\x83\x8B(&F)", 1);  // "ファイル(&F)"
    q.define("bar/file/open", "&Open\tCtrl+O", 1, 201);
    q.define("bar/file/sep", "", 2);
    q.define("bar/file/quit", "&Quit", 3, 202);
    q.define("bar/file/grey", "Grey", 4, 203);
    q.define("bar/reset", "&Reset", 2, 204);
    q.item("bar/file/quit").check_mark = 1;
    q.item("bar/file/grey").enabled = 0;
    ASSERT_EQ(build_menu_bar(q.e(), "M0/bar/", 0), 0);
    pump_qt(5);

    QMenuBar* bar = q.menus().menu_bar(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), q.ws().widget(0));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 200);
    QList<QAction*> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QString::fromUtf8("ファイル(&F)"));
    QMenu* file = top[0]->menu();
    ASSERT_NE(file, nullptr);
    QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QString("&Open\tCtrl+O"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[3]->isEnabled());

    items[2]->trigger();
    pump_window_events(q.e());
    EXPECT_EQ(q.e().windows.last_menu_command, 202);
    EXPECT_EQ(get_sysvar_int(q.e(), 80, 0), 202);
    top[1]->trigger();
    pump_window_events(q.e());
    EXPECT_EQ(get_sysvar_int(q.e(), 80, 0), 204);

    // A failed rebuild keeps the bar's widgets and actions as they were.
    q.define("deep/", "deep", 1);
    std::string path = "deep/";
    for (int i = 0; i < 127; ++i) {
        path += "f" + std::to_string(i) + "/";
        q.define(path, "F", 1);
    }
    q.define(path + "leaf", "L", 1);
    EXPECT_EQ(build_menu_bar(q.e(), "M0/deep/", 0), 0);
    pump_qt(5);
    EXPECT_EQ(q.menus().menu_bar(0), bar);
    EXPECT_EQ(bar->actions().size(), 2);
    bar->actions()[1]->trigger();
    pump_window_events(q.e());
    EXPECT_EQ(q.e().windows.last_menu_command, 204);

    // An empty path takes it away.
    ASSERT_EQ(build_menu_bar(q.e(), "", 0), 0);
    pump_qt(5);
    EXPECT_EQ(q.menus().menu_bar(0), nullptr);
}

// Alt alone, or F10, leaves the bar alone (the game reads Alt, the arrows and Enter); Alt with
// the marked letter still opens its menu.
TEST(MenuBarQt, AltOrF10AloneDoesNotActivateTheBar) {
    QtMenuEngine q;
    q.define("bar/", "bar", 1);
    q.define("bar/file/", "&File", 1);
    q.define("bar/file/open", "&Open", 1, 201);
    ASSERT_EQ(build_menu_bar(q.e(), "M0/bar/", 0), 0);
    pump_qt(5);
    QMenuBar* bar = q.menus().menu_bar(0);
    ASSERT_NE(bar, nullptr);
    QWidget* window = q.ws().widget(0);
    window->activateWindow();
    window->setFocus();
    pump_qt(5);
    struct Key {
        int key;
        Qt::KeyboardModifiers held;
        int32_t vk;
    } keys[] = {{Qt::Key_Alt, Qt::AltModifier, 18}, {Qt::Key_F10, Qt::NoModifier, 121}};
    for (const Key& k : keys) {
        // As a key arrives: the shortcut check first, where a bar watching Alt takes note of it.
        QKeyEvent check(QEvent::ShortcutOverride, k.key, k.held);
        QKeyEvent press(QEvent::KeyPress, k.key, k.held);
        QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &check);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        pump_qt(5);
        EXPECT_EQ(bar->activeAction(), nullptr) << k.vk;
        EXPECT_FALSE(bar->hasFocus()) << k.vk;
        // The game saw the key go down and up.
        std::vector<WindowEvent> events;
        q.ws().take_events(events);
        bool down = false, up = false;
        for (const WindowEvent& e : events) {
            if (e.kind == WindowEventKind::key_down && e.code == k.vk) down = true;
            if (e.kind == WindowEventKind::key_up && e.code == k.vk) up = true;
        }
        EXPECT_TRUE(down) << k.vk;
        EXPECT_TRUE(up) << k.vk;
    }
}

// A bar too narrow for its menus shows its overflow button, whose arrow the style reads only
// when the button is drawn: the same arrow as the platform style's own.
TEST(MenuBarQt, TheOverflowButtonHasTheStylesArrow) {
    QtMenuEngine q;
    q.define("bar/", "bar", 1);
    for (int i = 0; i < 12; ++i) {
        std::string path = "bar/menu" + std::to_string(i) + "/";
        q.define(path, "A long menu title " + std::to_string(i), 1);
        q.define(path + "item", "Item", 1, 300 + i);
    }
    ASSERT_EQ(build_menu_bar(q.e(), "M0/bar/", 0), 0);
    pump_qt(5);
    QMenuBar* bar = q.menus().menu_bar(0);
    ASSERT_NE(bar, nullptr);
    auto* overflow = bar->findChild<QToolButton*>();
    ASSERT_NE(overflow, nullptr);
    EXPECT_TRUE(overflow->isVisible());
    auto* style = qobject_cast<QProxyStyle*>(bar->style());
    ASSERT_NE(style, nullptr);
    QIcon arrow = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QImage expected = arrow.pixmap(16, 16).toImage();
    QImage shown = overflow->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(shown, expected);
}

// Chooses the item with this text in the popup open now, once it is open.
void choose_in_popup(const QString& text, const std::function<void()>& while_open) {
    QTimer::singleShot(0, [=] {
        QElapsedTimer t;
        t.start();
        QMenu* open = nullptr;
        while (!(open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_NE(open, nullptr);
        if (while_open) while_open();
        QAction* a = action_named(open->actions(), text);
        ASSERT_NE(a, nullptr);
        // As the player picks it: the item becomes current and Enter chooses it.
        open->setActiveAction(a);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(open, &press);
    });
}

TEST(MenuPopupQt, AModalMenuHoldsTheTicksAndHandsOverTheChoice) {
    QtMenuEngine q;
    Engine& e = q.e();
    q.define("pop/", "pop", 1);
    q.define("pop/go", "Go", 1, 301);
    q.define("pop/stay", "Stay", 2, 302);
    // As the open command builds it: the hidden "MENUSET" item and its submenu.
    MenuSet set;
    set.menus.resize(2);
    set.menus[0].push_back({"MENUSET", 1, true, false, 1});
    set.menus[1].push_back({"Go", 301, true, false, -1});
    set.menus[1].push_back({"Stay", 302, true, false, -1});
    e.windows.menus.menu_handle_tables[1] = set;
    e.windows.popup = PendingPopup{true, 1, 10, 10};

    uint64_t ticks = e.core.tick_counter;
    uint64_t ticks_while_open = ~0ull;
    bool key_while_open = false;
    WindowEvent key;
    key.kind = WindowEventKind::key_down;
    key.code = 'Q';
    q.ws().post_event(key);
    choose_in_popup("Stay", [&] {
        // The menu's loop keeps the window messages going; the tick waits for the choice.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ticks_while_open = e.core.tick_counter;
        key_while_open = e.windows.last_key == 'Q';
    });
    show_popup_menu(e);
    EXPECT_EQ(ticks_while_open, ticks);
    EXPECT_TRUE(key_while_open);
    EXPECT_FALSE(e.windows.popup.pending);
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 302);
    EXPECT_EQ(get_sysvar_int(e, 80, 0), 302);
}

// What the screen shows of w x h pixels at (x, y), as 0xRRGGBB words.
std::vector<uint32_t> screen_pixels(int x, int y, int w, int h) {
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> pixels;
    for (int yy = 0; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx) pixels.push_back(shot.pixel(xx, yy) & 0xFFFFFFu);
    return pixels;
}

void settle(Engine& e) {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        pump_window_events(e);
        QThread::msleep(10);
    }
}

// A menu bar lies above the client area: the client keeps its size, the window grows by the
// bar, and every row of a presented frame shows below the bar, from the red band of its first
// rows to the blue band of its last, in window 0 and a sub-window, and in window 0 again after
// full screen took its bar to the menu host and gave it back.
TEST(MenuBarX11, EveryRowOfTheFrameShowsBelowTheBar) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    constexpr int32_t kW = 200, kH = 150, kBand = 20;
    struct Case {
        const char* name;
        int32_t window;
        bool through_full_screen;
    };
    const Case cases[] = {{"window 0", 0, false}, {"window 2", 2, false}, {"window 0 back from full screen", 0, true}};
    std::vector<uint32_t> frame(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            frame[size_t(y) * kW + size_t(x)] = y < kBand ? 0xFF0000u : y >= kH - kBand ? 0x0000FFu : uint32_t(y << 8 | x);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtMenuEngine q;
        Engine& e = q.e();
        WindowRecord& r = *e.windows.window_records[size_t(c.window)];
        if (c.window != 0) {
            r.base_width = kW;
            r.base_height = kH;
            init_window_record(r, "sub");
            ASSERT_EQ(create_window(e, r, window_class_name("game", c.window), r.title), 0);
            e.windows.window_exists[size_t(c.window)] = 1;
            q.ws().set_visible(c.window, true);
        }
        ASSERT_EQ(e.windows.window_records[0]->base_width, kW);
        ObjectNode node;
        LayerState body;
        node.body = &body;
        body.width = kW;
        body.height = kH;
        body.pixels = alloc_pixel_buffer(e, nullptr, kW, kH, "");
        for (size_t i = 0; i < frame.size(); ++i) {
            uint32_t v = frame[i] | 0xFF000000u;
            std::memcpy(body.pixels + i * 4, &v, 4);
        }
        r.visible = 1;
        r.screen_layer = &node;
        DisplayState& d = e.display;
        d.output_mode = 0;
        d.render_level = 0;
        d.output_width = d.target_width = kW;
        d.output_height = d.target_height = kH;
        ASSERT_EQ(reallocate_scaled_frame(e), 0);
        q.define("bar/", "bar", 1);
        q.define("bar/game", "&Game", 1, 201);
        ASSERT_EQ(build_menu_bar(e, "M0/bar/", c.window), 0);
        settle(e);
        if (c.through_full_screen) {
            create_menu_host_window(e);
            ASSERT_EQ(set_fullscreen_mode(e, 1), 1);
            settle(e);
            // The bar went to the host: the whole screen is the client area.
            EXPECT_EQ(q.menus().menu_bar(0), nullptr);
            QRect screen = QGuiApplication::primaryScreen()->geometry();
            int32_t cw = 0, ch = 0;
            ASSERT_TRUE(q.ws().client_size(0, cw, ch));
            EXPECT_EQ(cw, screen.width());
            EXPECT_EQ(ch, screen.height());
            ASSERT_EQ(set_fullscreen_mode(e, 0), 1);
            settle(e);
        }
        body.changed = 1;
        present_window_tick(e, c.window);
        settle(e);
        QMenuBar* bar = q.menus().menu_bar(c.window);
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->height(), 0);
        int32_t cw = 0, ch = 0;
        ASSERT_TRUE(q.ws().client_size(c.window, cw, ch));
        EXPECT_EQ(cw, kW);
        EXPECT_EQ(ch, kH);
        QRect g = q.ws().widget(c.window)->geometry();
        EXPECT_EQ(g.height(), kH + bar->height());
        EXPECT_EQ(screen_pixels(g.x(), g.y() + bar->geometry().bottom() + 1, kW, kH), frame);
        r.screen_layer = nullptr;
        q.ws().destroy_window(c.window);
    }
}

// The bar's height is measured only when first asked for or shown: it must still be a bar's.
TEST(MenuHostQt, TheHostIsAsHighAsAMenuBar) {
    QtMenuEngine q;
    QMenuBar probe;
    probe.addAction(QStringLiteral("M"));
    const int32_t bar = probe.sizeHint().height();
    ASSERT_GT(bar, 0);
    for (int32_t width : {200, 300}) {
        q.menus().create_menu_host(width);
        q.menus().show_menu_host(true);
        ASSERT_NE(q.menus().host_widget(), nullptr);
        EXPECT_EQ(q.menus().host_widget()->height(), bar);
        EXPECT_EQ(q.menus().host_widget()->width(), width);
        EXPECT_EQ(q.menus().menu_bar_height(), bar);
        q.menus().show_menu_host(false);
    }
    q.menus().destroy_menu_host();
}

TEST(TrayQt, WithoutATrayTheIconIsRefused) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
    QtMenuEngine q;
    EXPECT_FALSE(q.menus().show_tray_icon("tip", nullptr));
    EXPECT_EQ(q.menus().tray_icon(), nullptr);
}

// A tray host on the X server the test runs on, ended with the test. Spawned, not forked: the
// test's threads already run.
class TrayHost {
public:
    TrayHost() {
        QString program = QStandardPaths::findExecutable("trayer");
        if (program.isEmpty()) return;
        process_ = test::spawn_helper(program.toStdString(),
                                      {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64"});
        QElapsedTimer t;
        t.start();
        while (process_ && !QSystemTrayIcon::isSystemTrayAvailable() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    bool ready() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    std::unique_ptr<ChildProcess> process_;  // ended by its destructor
};

TEST(TrayX11, IconAndMenuInARealTray) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    TrayHost tray_host;
    if (!tray_host.ready()) GTEST_SKIP() << "no tray host could be started";
    QtMenuEngine q;
    Engine& e = q.e();
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    for (size_t i = 0; i < 256; ++i) pixels[i * 4 + 2] = pixels[i * 4 + 3] = 255;  // opaque red
    PixelView image{pixels.data(), 16, 16, 64};
    ASSERT_TRUE(q.menus().show_tray_icon("\x83\x65\x83\x58\x83\x67", &image));  // "テスト"
    QSystemTrayIcon* icon = q.menus().tray_icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QString::fromUtf8("テスト"));

    // A right click asks for the tray menu, which the tick shows.
    MenuSet set;
    set.menus.resize(2);
    set.menus[0].push_back({"MENUSET", 1, true, false, 1});
    set.menus[1].push_back({"Open", 401, true, false, -1});
    e.windows.menus.menu_handle_tables[2] = set;
    emit icon->activated(QSystemTrayIcon::Context);
    pump_qt(5);
    pump_window_events(e);
    ASSERT_EQ(e.windows.tray_popup_request, 1);
    choose_in_popup("Open", nullptr);
    show_popup_menu(e);
    pump_window_events(e);
    EXPECT_EQ(e.windows.last_menu_command, 401);

    q.menus().remove_tray_icon();
    pump_qt(5);
    EXPECT_FALSE(icon->isVisible());
}

}  // namespace
}  // namespace menu_qt_test
}  // namespace vantox
