#pragma once
// Modal boxes the engine shows outside its own windows: the system-modal message box and the
// error dialog. Texts are Shift-JIS; the backend converts them for display.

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

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An OK box on top of everything. An empty caption means the system's default caption.
    virtual void message_box(const std::string& caption, const std::string& text) = 0;
    virtual void error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) = 0;
};

}  // namespace vantox
