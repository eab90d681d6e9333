/*
 * Fallback script dialogs and clipboard: each reports failure or does nothing, and leaves the text
 * arguments unchanged.
 */
#include "platform/dialogs.h"

namespace vantox {

MessageBoxAnswer Dialogs::ask(const MessageBoxRequest&) { return MessageBoxAnswer::None; }
bool Dialogs::input_text(const InputDialogRequest&, std::string&) { return false; }
bool Dialogs::clipboard_text(std::string&) { return false; }
void Dialogs::set_clipboard_text(const std::string&) {}

}  // namespace vantox
