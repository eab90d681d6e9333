#include <gtest/gtest.h>

#include "platform/app_host.h"
#include "platform/qt/native_platform.h"

namespace vantox {
namespace {

// The Qt backend under the offscreen platform: the window's close goes to the engine, and the
// quit message comes back through the pump.
TEST(QtPlatform, MainWindowCloseAndQuitGoThroughThePump) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    auto native = make_native_platform(argc, argv);
    AppHost& app = *native->platform.app;
    int closes = 0;
    ASSERT_TRUE(app.create_main_window("caption", 320, 200, [&] { ++closes; }));
    app.show_main_window();
    app.raise_main_window();
    EXPECT_FALSE(app.pump_events());
    app.post_close_main_window();
    EXPECT_FALSE(app.pump_events());
    EXPECT_EQ(closes, 1);
    app.post_quit(4);
    EXPECT_TRUE(app.pump_events());
    EXPECT_EQ(app.exit_code(), 4);
    EXPECT_GT(app.desktop().width, 0);
    app.destroy_main_window();
    EXPECT_FALSE(app.main_window_exists());
}

}  // namespace
}  // namespace vantox

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"

namespace vantox {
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
}  // namespace vantox
