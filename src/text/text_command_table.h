#pragma once
// The font, text and message commands.

#include "script/command_binding.h"
#include "text/text_commands.h"

namespace vantox {

inline constexpr CommandBinding kTextCommands[] = {
    {"font", "cmd_font_set", cmd_font_set},
    {"fontinfo", "cmd_font_query", cmd_font_query},
    {"msgend", "cmd_message_end", cmd_message_end},
    {"textset", "cmd_text_settings", cmd_text_settings},
    {"textinfo", "cmd_text_info", cmd_text_info},
    {"printvalue", "cmd_print_value", cmd_print_value},
    {"print", "cmd_print_literal", cmd_print_literal},
};

}  // namespace vantox
