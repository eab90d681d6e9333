#include <gtest/gtest.h>

#include <algorithm>

#include "platform/app_host.h"
#include "platform/qt/native_platform.h"
#include "platform/window_system.h"

namespace vantox {
namespace qt_platform_test {
namespace {

// The Qt backend under the offscreen platform: the platform owns the window system and the
// joysticks; a window's events wait in the window system's queue, and the quit message comes
// back through the pump.
TEST(QtPlatform, WindowsAreTheWindowSystemsAndQuitGoesThroughThePump) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    auto native = make_native_platform(argc, argv);
    AppHost& app = *native->platform.app;
    ASSERT_NE(native->platform.windows, nullptr);
    ASSERT_NE(native->platform.input, nullptr);
    WindowSystem& ws = *native->platform.windows;
    WindowParams params;
    params.class_name = "test";
    params.title = "caption";
    params.client_width = 320;
    params.client_height = 200;
    ASSERT_TRUE(ws.create_window(params));
    ws.set_visible(0, true);
    ws.raise_window(0);
    EXPECT_FALSE(app.pump_events());
    WindowEvent close;
    close.kind = WindowEventKind::close;
    ws.post_event(close);
    EXPECT_FALSE(app.pump_events());
    std::vector<WindowEvent> events;
    ws.take_events(events);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const WindowEvent& ev) { return ev.kind == WindowEventKind::close; }));
    app.post_quit(4);
    EXPECT_TRUE(app.pump_events());
    EXPECT_EQ(app.exit_code(), 4);
    EXPECT_GT(app.desktop().width, 0);
    ws.destroy_window(0);
    EXPECT_FALSE(ws.window_exists(0));
}

}  // namespace
}  // namespace qt_platform_test
}  // namespace vantox

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"

namespace vantox {
namespace qt_platform_test {
namespace {

// Presses the error dialog's buttons once it is up: edit (when pressable) then quit.
TEST(QtPlatform, ErrorDialogButtonsFollowTheRequest) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    auto native = make_native_platform(argc, argv);
    using Edit = ErrorDialogRequest::EditButton;
    for (Edit state : {Edit::Absent, Edit::Disabled, Edit::Enabled}) {
        int edits = 0;
        bool edit_visible = false, edit_enabled = false;
        QTimer::singleShot(50, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == QString::fromUtf8("編集(&E)")) {
                    edit_visible = b->isVisible();
                    edit_enabled = b->isEnabled();
                    if (edit_visible && edit_enabled) b->click();
                }
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("終了(&X)")) b->click();
        });
        native->platform.dialogs->error_dialog({"title", "text \x83\x41", state, false}, [&] { ++edits; });
        EXPECT_EQ(edit_visible, state != Edit::Absent);
        EXPECT_EQ(edit_enabled && edit_visible, state == Edit::Enabled);
        EXPECT_EQ(edits, state == Edit::Enabled ? 1 : 0);
    }
}

}  // namespace
}  // namespace qt_platform_test
}  // namespace vantox

#include <QIcon>
#include <QImage>
#include <QWidget>

#include "platform/qt/window_system_qt.h"

namespace vantox {
namespace qt_platform_test {
namespace {

// The program's own icon, shipped with it, is every window's icon (and the tray's default).
TEST(QtPlatform, WindowsCarryTheProgramsOwnIcon) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    auto native = make_native_platform(argc, argv);
    QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    QImage image = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.width(), 64);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);        // a transparent corner
    EXPECT_EQ(image.pixel(30, 32), qRgb(255, 255, 255));  // the white mark in the middle
    auto& ws = static_cast<QtWindowSystem&>(*native->platform.windows);
    WindowParams params;
    params.number = 1;
    params.client_width = 32;
    params.client_height = 32;
    ASSERT_TRUE(ws.create_window(params));
    EXPECT_EQ(ws.widget(1)->windowIcon().cacheKey(), icon.cacheKey());
    ws.destroy_window(1);
}

}  // namespace
}  // namespace qt_platform_test
}  // namespace vantox
