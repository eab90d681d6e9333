// The script commands' dialogs and the clipboard on the Qt backend (offscreen): the boxes are
// answered by pressing their buttons once they are up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/qt/native_platform.h"

namespace vantox {
namespace {

class QtSystemDialogs : public ::testing::Test {
protected:
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<NativePlatform> native = make_native_platform(argc, argv);
    Dialogs& dialogs = *native->platform.dialogs;
};

TEST_F(QtSystemDialogs, MessageBoxAnswersAreTheButtonsPressed) {
    MessageBoxRequest r;
    r.caption = "cap";
    r.text = "\x82\xA0";  // あ
    r.buttons = MessageBoxRequest::Buttons::YesNoCancel;
    r.default_button = 2;
    QString text;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        default_button = box->standardButton(box->defaultButton());
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.ask(r), MessageBoxAnswer::Cancel);
    EXPECT_EQ(text, QString::fromUtf8("あ"));
    EXPECT_EQ(default_button, QMessageBox::No);

    // Escape closes an OK-only box as OK.
    r.buttons = MessageBoxRequest::Buttons::Ok;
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
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &esc);
        still_open = dialog->isVisible();
        edit->setText(QString::fromUtf8("かな12"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    });
    std::string text;
    ASSERT_TRUE(dialogs.input_text(r, text));
    EXPECT_EQ(max_length, 8);
    EXPECT_EQ(initial, "init");
    EXPECT_TRUE(still_open);
    EXPECT_EQ(text, "\x82\xA9\x82\xC8" "12");
}

TEST_F(QtSystemDialogs, ClipboardRoundTrip) {
    dialogs.set_clipboard_text("\x82\xA0" "ab\r\ncd");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("あab\r\ncd"));
    std::string text;
    ASSERT_TRUE(dialogs.clipboard_text(text));
    EXPECT_EQ(text, "\x82\xA0" "ab\r\ncd");
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(dialogs.clipboard_text(text));
}

}  // namespace
}  // namespace vantox
