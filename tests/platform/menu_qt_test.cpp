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
#include <QProcess>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "app/script_hooks.h"
#include "core/engine.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/qt/menu_host_qt.h"
#include "platform/qt/window_system_qt.h"
#include "script/object_roots.h"
#include "script/variables.h"
#include "windows/menus.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"
#include "platform/qt_pump.h"

namespace vantox {
namespace {

using test::pump_qt;

// An engine on the Qt window system and menu host, with window 0 and the menu tree.
class QtMenuEngine {
public:
    QtMenuEngine() : menus_(ws_) {
        platform_.windows = &ws_;
        platform_.menus = &menus_;
        e_ = std::make_unique<Engine>(platform_);
        install_script_hooks(*e_);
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

// A tray host on the X server the test runs on, ended with the test.
class TrayHost {
public:
    TrayHost() {
        QString program = QStandardPaths::findExecutable("trayer");
        if (program.isEmpty()) return;
        const pid_t parent = ::getpid();
        process_.setChildProcessModifier([parent] { test::end_with_parent(parent); });
        process_.start(program, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64"});
        QElapsedTimer t;
        t.start();
        while (!QSystemTrayIcon::isSystemTrayAvailable() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    ~TrayHost() {
        process_.terminate();
        if (!process_.waitForFinished(2000)) process_.kill();
    }
    bool ready() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    QProcess process_;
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
}  // namespace vantox
