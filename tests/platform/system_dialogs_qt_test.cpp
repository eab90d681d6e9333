// The script commands' dialogs and the clipboard on the Qt backend (offscreen): the boxes are
// answered by pressing their buttons once they are up.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/qt/native_platform.h"
#include "platform/qt/window_system_qt.h"

namespace vantox {
namespace system_dialogs_qt_test {
namespace {

class QtSystemDialogs : public ::testing::Test {
protected:
    // These three members are declared before native so they exist when make_native_platform reads
    // them, and they live as long as the fixture, since the Qt application keeps using the argc
    // and argv it was given.
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<NativePlatform> native = make_native_platform(argc, argv);
    // The reference points into native, so it is valid only while the fixture's platform is alive.
    Dialogs& dialogs = *native->platform.dialogs;
};

TEST_F(QtSystemDialogs, MessageBoxAnswersAreTheButtonsPressed) {
    MessageBoxRequest r;
    r.caption = "cap";
    r.text = "\x82\xA0";  // あ
    r.buttons = MessageBoxRequest::Buttons::YesNoCancel;
    // With YesNoCancel, a default_button of 2 is expected to come out as the No button, as the
    // last check shows.
    r.default_button = 2;
    QString text;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // ask blocks in the box's modal loop, so the box is only reachable from a timer that fires
    // inside that loop. An ASSERT failing here leaves only the lambda, not the test.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        default_button = box->standardButton(box->defaultButton());
        // Clicking Cancel ends the modal loop; ask then returns, and the values captured here are
        // read afterwards.
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.ask(r), MessageBoxAnswer::Cancel);
    EXPECT_EQ(text, QString::fromUtf8("あ"));
    EXPECT_EQ(default_button, QMessageBox::No);

    // Escape closes an OK-only box as OK.
    r.buttons = MessageBoxRequest::Buttons::Ok;
    // The key event is delivered straight to the box. An OK-only box is expected to map Escape to
    // Ok rather than to a cancelled answer.
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
    });
    EXPECT_EQ(dialogs.ask(r), MessageBoxAnswer::Ok);
}

TEST_F(QtSystemDialogs, InputDialogEndsOnlyWithOk) {
    InputDialogRequest r;
    r.caption = "cap";
    r.prompt = "prompt";
    r.initial = "init";
    // The limit is expected to reach the line edit as its maximum length of 8.
    r.limit = 8;
    int max_length = 0;
    QString initial;
    bool still_open = false;
    QTimer::singleShot(50, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        max_length = edit->maxLength();
        initial = edit->text();
        // Escape is sent while the dialog is up, and still_open records that it did not close, so
        // only OK can end input_text.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &esc);
        still_open = dialog->isVisible();
        edit->setText(QString::fromUtf8("かな12"));
        // OK is found by its label. If no button reads "OK", nothing ends the dialog and the test
        // hangs.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    });
    std::string text;
    ASSERT_TRUE(dialogs.input_text(r, text));
    EXPECT_EQ(max_length, 8);
    EXPECT_EQ(initial, "init");
    EXPECT_TRUE(still_open);
    // The text typed as UTF-8 comes back converted to the engine's byte encoding.
    EXPECT_EQ(text, "\x82\xA9\x82\xC8" "12");
}

// Boxes owned by window 0 are its children: centred on it and kept above it. A hidden window 0
// owns nothing (the box would hide with it).
TEST_F(QtSystemDialogs, BoxesOwnedByWindowZeroAreCentredOnIt) {
    WindowSystem& ws = *native->platform.windows;
    WindowParams p;
    p.number = 0;
    p.client_width = 640;
    p.client_height = 480;
    p.x = 300;
    p.y = 200;
    ASSERT_TRUE(ws.create_window(p));
    ws.set_visible(0, true);
    // A few event passes let the show take effect before window 0's widget serves as the boxes'
    // owner.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* window0 = static_cast<QtWindowSystem&>(ws).widget(0);
    ASSERT_NE(window0, nullptr);

    struct Seen {
        QWidget* parent = nullptr;
        QPoint centre;
    };
    // Closes the open box by its first button once it is up, noting its owner and centre.
    auto close_box = [](Seen& seen) {
        // seen is captured by reference. This holds because each dialog call below blocks until
        // the box is closed, so the Seen outlives the timer.
        QTimer::singleShot(50, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen.parent = box->parentWidget();
            seen.centre = box->frameGeometry().center();
            auto buttons = box->findChildren<QPushButton*>();
            ASSERT_FALSE(buttons.empty());
            // The first visible, enabled button is clicked, whichever kind of box is open, and
            // that one click closes it.
            for (QPushButton* b : buttons)
                if (b->isVisible() && b->isEnabled()) {
                    b->click();
                    return;
                }
        });
    };
    auto near_window0 = [&](const Seen& seen) {
        QPoint c = window0->frameGeometry().center();
        // Near the middle: a box that grows to its layout's width once shown moves off it a little.
        return std::abs(seen.centre.x() - c.x()) <= 40 && std::abs(seen.centre.y() - c.y()) <= 40;
    };

    Seen error;
    close_box(error);
    ErrorDialogRequest request{"title", "text", ErrorDialogRequest::EditButton::Absent, true};
    dialogs.error_dialog(request, [] {});
    EXPECT_EQ(error.parent, window0);
    EXPECT_TRUE(near_window0(error)) << error.centre.x() << "," << error.centre.y();

    Seen asked;
    close_box(asked);
    MessageBoxRequest r;
    r.caption = "cap";
    r.text = "text";
    r.has_owner = true;
    dialogs.ask(r);
    EXPECT_EQ(asked.parent, window0);
    EXPECT_TRUE(near_window0(asked));

    Seen input;
    close_box(input);
    InputDialogRequest in;
    in.has_owner = true;
    std::string text;
    dialogs.input_text(in, text);
    EXPECT_EQ(input.parent, window0);

    // Without an owner asked for, or with window 0 hidden, the box stands alone.
    Seen alone;
    close_box(alone);
    request.has_owner = false;
    dialogs.error_dialog(request, [] {});
    EXPECT_EQ(alone.parent, nullptr);
    // Hiding window 0 here makes the last case check that a hidden owner is dropped.
    ws.set_visible(0, false);
    Seen hidden;
    close_box(hidden);
    request.has_owner = true;
    dialogs.error_dialog(request, [] {});
    EXPECT_EQ(hidden.parent, nullptr);
}

TEST_F(QtSystemDialogs, ClipboardRoundTrip) {
    // The text set in the engine's encoding should read back from Qt as UTF-8, with its CR LF
    // kept.
    dialogs.set_clipboard_text("\x82\xA0" "ab\r\ncd");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("あab\r\ncd"));
    std::string text;
    ASSERT_TRUE(dialogs.clipboard_text(text));
    EXPECT_EQ(text, "\x82\xA0" "ab\r\ncd");
    // After an empty clipboard, clipboard_text is expected to report failure rather than return an
    // empty string.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(dialogs.clipboard_text(text));
}

}  // namespace
}  // namespace system_dialogs_qt_test
}  // namespace vantox
