#pragma once
// The script commands of message text: fonts and slot styles, the print commands that append
// to the message block, the message end that makes the task wait, and the message settings.

namespace vantox {

struct Engine;

int cmd_font_set(Engine& e);       // code 21
int cmd_font_query(Engine& e);     // code 22
int cmd_message_end(Engine& e);    // code 64
int cmd_text_settings(Engine& e);  // code 80
int cmd_text_info(Engine& e);      // code 81
int cmd_print_value(Engine& e);    // code 86
int cmd_print_literal(Engine& e);  // code 91

}  // namespace vantox
