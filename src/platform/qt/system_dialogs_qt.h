#pragma once
// The script commands' dialogs and the clipboard on Qt, each run on the GUI thread through the
// window system's shutdown-safe calls: after shutdown they return as a box that could not be
// shown would.
#include <string>

#include "platform/dialogs.h"

class QWidget;

namespace vantox {

class GuiThreadCalls;
class QtWindowSystem;

MessageBoxAnswer qt_ask(QtWindowSystem& windows, const MessageBoxRequest& request);
bool qt_input_text(QtWindowSystem& windows, const InputDialogRequest& request, std::string& text);
// The window a box asked to be owned by window 0 is centred on and kept above: window 0's
// widget while it is shown and not minimised (a box owned by a hidden window could stay hidden
// with it), else none. GUI thread only.
QWidget* qt_dialog_owner(QtWindowSystem& windows, bool has_owner);
bool qt_clipboard_text(GuiThreadCalls& gui, std::string& text);
void qt_set_clipboard_text(GuiThreadCalls& gui, const std::string& text);

}  // namespace vantox
