#pragma once
// The font, text and message commands.

#include "script/command_binding.h"
#include "text/text_commands.h"

namespace vantox {

inline constexpr CommandBinding kTextCommands[] = {
    {21, "cmd_font_set", cmd_font_set},
    {22, "cmd_font_query", cmd_font_query},
    {64, "cmd_message_end", cmd_message_end},
    {80, "cmd_text_settings", cmd_text_settings},
    {81, "cmd_text_info", cmd_text_info},
    {86, "cmd_print_value", cmd_print_value},
    {91, "cmd_print_literal", cmd_print_literal},
};

}  // namespace vantox
