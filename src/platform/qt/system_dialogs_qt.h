#pragma once
// The script commands' dialogs and the clipboard on Qt, each run on the GUI thread through the
// window system's shutdown-safe calls: after shutdown they return as a box that could not be
// shown would.
#include <string>

#include "platform/dialogs.h"

namespace vantox {

class GuiThreadCalls;

MessageBoxAnswer qt_ask(GuiThreadCalls& gui, const MessageBoxRequest& request);
bool qt_input_text(GuiThreadCalls& gui, const InputDialogRequest& request, std::string& text);
bool qt_clipboard_text(GuiThreadCalls& gui, std::string& text);
void qt_set_clipboard_text(GuiThreadCalls& gui, const std::string& text);

}  // namespace vantox
