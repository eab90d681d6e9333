#pragma once
// The font, text and message commands.

#include "script/command_binding.h"
#include "text/text_commands.h"

namespace vantox {

inline constexpr CommandBinding kTextCommands[] = {
    bind<cmd_font_set>(),
    bind<cmd_font_query>(),
    bind<cmd_message_end>(),
    bind<cmd_text_settings>(),
    bind<cmd_text_info>(),
    bind<cmd_print_value>(),
    bind<cmd_print_literal>(),
};

}  // namespace vantox
