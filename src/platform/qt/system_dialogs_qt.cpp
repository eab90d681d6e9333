/*
 * Runs the engine's modal boxes, input prompt and clipboard access on the GUI thread through the
 * window system's GUI-thread calls, converting Shift JIS text to and from Qt strings. Each box is
 * made on the heap with qt_dialog_owner as parent and watched by a QPointer. If the owner window
 * is destroyed while exec runs, it takes the box along and the pointer turns null, so the result
 * keeps its default instead of being read from destroyed widgets.
 */
#include "platform/qt/system_dialogs_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "base/sjis.h"
#include "platform/qt/window_system_qt.h"

namespace vantox {

namespace {

QString from_sjis(const std::string& s) { return QString::fromStdString(sjis_to_utf8(s)); }

// OK is the only way out: no close button, Escape ignored.
class InputDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

// Error maps to Qt's Critical icon; None, and any value not listed, gives no icon.
QMessageBox::Icon icon_of(MessageBoxRequest::Icon icon) {
    switch (icon) {
    case MessageBoxRequest::Icon::Information: return QMessageBox::Information;
    case MessageBoxRequest::Icon::Question: return QMessageBox::Question;
    case MessageBoxRequest::Icon::Warning: return QMessageBox::Warning;
    case MessageBoxRequest::Icon::Error: return QMessageBox::Critical;
    case MessageBoxRequest::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Window 0 owns a box only when the request asks for it and the window is visible and not
// minimized; otherwise the box is top-level and not tied to a window the user cannot see.
QWidget* qt_dialog_owner(QtWindowSystem& windows, bool has_owner) {
    QWidget* w = has_owner ? windows.widget(0) : nullptr;
    return w && w->isVisible() && !w->isMinimized() ? w : nullptr;
}

MessageBoxAnswer qt_ask(QtWindowSystem& windows, const MessageBoxRequest& request) {
    MessageBoxAnswer answer = MessageBoxAnswer::None;
    windows.gui_calls().call([&] {
        using B = MessageBoxRequest::Buttons;
        std::vector<QMessageBox::StandardButton> buttons;
        switch (request.buttons) {
        case B::Ok: buttons = {QMessageBox::Ok}; break;
        case B::OkCancel: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
        case B::YesNo: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
        case B::YesNoCancel: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
        }
        // On the heap: the owner, should it go while the box is open, takes the box with it.
        QPointer<QMessageBox> guard = new QMessageBox(icon_of(request.icon), from_sjis(request.caption),
                                                      from_sjis(request.text), QMessageBox::NoButton,
                                                      qt_dialog_owner(windows, request.has_owner));
        QMessageBox& box = *guard;
        for (QMessageBox::StandardButton b : buttons) box.addButton(b);
        // default_button counts from 1: with YesNoCancel, 2 picks index 1 (No), while 0 or 4 fall
        // back to index 0 (Yes).
        size_t first = request.default_button >= 1 && size_t(request.default_button) <= buttons.size()
                           ? size_t(request.default_button - 1)
                           : 0;
        box.setDefaultButton(buttons[first]);
        // Escape presses Ok in an Ok box and Cancel wherever there is one; YesNo gets no escape
        // button here.
        if (request.buttons == B::Ok) box.setEscapeButton(QMessageBox::Ok);
        if (request.buttons == B::OkCancel || request.buttons == B::YesNoCancel) box.setEscapeButton(QMessageBox::Cancel);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
        // The owner went and took the box along: answer stays None and there is nothing left to
        // delete.
        if (!guard) return;
        // Any other result of the click leaves the answer None.
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok: answer = MessageBoxAnswer::Ok; break;
        case QMessageBox::Cancel: answer = MessageBoxAnswer::Cancel; break;
        case QMessageBox::Yes: answer = MessageBoxAnswer::Yes; break;
        case QMessageBox::No: answer = MessageBoxAnswer::No; break;
        default: break;
        }
        delete guard.data();
    });
    return answer;
}

bool qt_input_text(QtWindowSystem& windows, const InputDialogRequest& request, std::string& text) {
    bool shown = false;
    windows.gui_calls().call([&] {
        // The title hint without the close hint gives a title bar with no close button.
        QPointer<InputDialog> guard = new InputDialog(qt_dialog_owner(windows, request.has_owner),
                                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        InputDialog& dialog = *guard;
        dialog.setWindowTitle(from_sjis(request.caption));
        auto* prompt = new QLabel(from_sjis(request.prompt));
        prompt->setAlignment(Qt::AlignCenter);
        prompt->setWordWrap(true);
        auto* edit = new QLineEdit(from_sjis(request.initial));
        // A limit of 0 or less keeps the line edit's own maximum length.
        if (request.limit > 0) edit->setMaxLength(request.limit);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(prompt);
        layout->addWidget(edit);
        layout->addLayout(buttons);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Focus starts in the field, and with OK as the default button, Enter accepts.
        edit->setFocus();
        // shown is set before exec, so true is returned even when the owner takes the dialog
        // along; text is then left as the caller passed it.
        shown = true;
        dialog.exec();
        if (!guard) return;
        // The edited text goes back as Shift JIS.
        text = utf8_to_sjis(edit->text().toStdString());
        delete guard.data();
    });
    return shown;
}

bool qt_clipboard_text(GuiThreadCalls& gui, std::string& text) {
    bool has = false;
    gui.call([&] {
        QString t = QGuiApplication::clipboard()->text();
        // has reports whether the clipboard held text; text is overwritten either way, and is
        // empty when there was none.
        has = !t.isEmpty();
        text = utf8_to_sjis(t.toStdString());
    });
    return has;
}

void qt_set_clipboard_text(GuiThreadCalls& gui, const std::string& text) {
    gui.call([&] { QGuiApplication::clipboard()->setText(from_sjis(text)); });
}

}  // namespace vantox
