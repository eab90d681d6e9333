#pragma once
// The script commands of message text: fonts and slot styles, the print commands that append
// to the message block, the message end that makes the task wait, and the message settings.

#include "script/command_handler.h"

namespace vantox {

struct Engine;

VANTOX_COMMAND_HANDLER("font", cmd_font_set);
VANTOX_COMMAND_HANDLER("fontinfo", cmd_font_query);
VANTOX_COMMAND_HANDLER("msgend", cmd_message_end);
VANTOX_COMMAND_HANDLER("textset", cmd_text_settings);
VANTOX_COMMAND_HANDLER("textinfo", cmd_text_info);
VANTOX_COMMAND_HANDLER("printvalue", cmd_print_value);
VANTOX_COMMAND_HANDLER("print", cmd_print_literal);

}  // namespace vantox
