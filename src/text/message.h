#pragma once
// The message block and its typewriter. Print and control commands append characters and op
// letters with the style of the moment; the message-end command makes its task wait; each tick
// the scheduler's update_message_wait reveals the block glyph by glyph on the text layer, with
// a delay per character, Japanese line breaking, click waits and the advance and skip keys, and
// releases the task once every op ran.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;
struct ObjectNode;
struct TaskContext;

// The defaults and empty buffers (clear pending set, then cleared).
int init_message_state(Engine& e);
int clear_message_buffers(Engine& e);

// Appends an op with its style and delay; false (nothing appended) when the block holds the
// most ops it can.
bool append_message_op(Engine& e, char letter, int64_t size, int64_t line_height, uint32_t delay = 0,
                       uint32_t colour_1 = 0, uint32_t colour_2 = 0, uint8_t bold = 0);
// Appends the bytes of a print command with one op each in the message style: a two-byte
// character takes the full delay, a one-byte character half of it. value_form replaces bytes
// outside 0x20..0x7E by a space (a lead byte with nothing after it too). Bytes past the block's
// limit are dropped; the commands report before that.
void append_message_text(Engine& e, std::string_view bytes, bool value_form);
// Appends a control op with the message style's size and line height.
bool append_control_op(Engine& e, char letter);

int update_message_wait(Engine& e, TaskContext& task);
void step_typewriter(Engine& e);
int check_char_delay(Engine& e);
int check_line_break(Engine& e, ObjectNode* layer);

// A new page's clear: every pixel of the layer transparent black.
void clear_message_layer(ObjectNode* layer);

// The text layer, as the text settings command and layer deletion change it.
void set_text_layer(Engine& e, ObjectNode* node);
// A layer node that goes away stops being the text layer.
void forget_text_layer(Engine& e, const ObjectNode* node);

// System variables 70 (the block's text) and 71 (its op letters), read up to their NUL and
// written as a copy cut to the buffer.
std::string message_buffer_text(const Engine& e, int32_t number);
void set_message_buffer_text(Engine& e, int32_t number, std::string_view text);

}  // namespace vantox
