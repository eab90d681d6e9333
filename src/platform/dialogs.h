#pragma once
// Modal boxes the engine shows outside its own windows: the system-modal message box and the
// error dialog. Texts are Shift-JIS; the backend converts them for display.

#include <cstdint>
#include <functional>
#include <string>

namespace vantox {

// The error dialog: a read-only text, an edit button and a quit button. The dialog stays open
// when edit is pressed (on_edit runs each time) and closes with quit.
struct ErrorDialogRequest {
    enum class EditButton { Absent, Disabled, Enabled };
    std::string title;
    std::string text;
    EditButton edit_button = EditButton::Absent;
    bool has_owner = false;  // modal to window 0 when it exists
};

// A message box that asks: its buttons, the button focused at first (1..3) and its icon.
struct MessageBoxRequest {
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Information, Question, Warning, Error };
    std::string caption, text;
    Buttons buttons = Buttons::Ok;
    int default_button = 1;
    Icon icon = Icon::None;
    bool has_owner = false;  // modal to window 0 when it exists
};
// The button that closed the box; None when it could not be shown or was closed otherwise.
// Escape answers Cancel where there is one and OK in an OK-only box.
enum class MessageBoxAnswer { None, Ok, Cancel, Yes, No };

// The text-input dialog: one line of text, closed only by its OK button.
struct InputDialogRequest {
    std::string caption, prompt, initial;
    int32_t limit = 0;  // the most characters the field takes; 0: no limit
    bool has_owner = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An OK box on top of everything. An empty caption means the system's default caption.
    virtual void message_box(const std::string& caption, const std::string& text) = 0;
    virtual void error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) = 0;

    // The dialogs and the clipboard of the script commands. Backends without them answer as
    // a system that cannot show them: no answer, no dialog, an empty clipboard.
    virtual MessageBoxAnswer ask(const MessageBoxRequest& request);
    // The text entered (Shift-JIS), or false when the dialog could not be shown.
    virtual bool input_text(const InputDialogRequest& request, std::string& text);
    // The clipboard's text as Shift-JIS; false when it holds none.
    virtual bool clipboard_text(std::string& text);
    virtual void set_clipboard_text(const std::string& text);
};

}  // namespace vantox
