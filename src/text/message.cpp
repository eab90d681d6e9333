/*
 * Keeps the message block, a byte buffer of text with a parallel list of one-letter ops, and plays
 * it back onto the text layer. Each op carries its own size, line height, delay, colours and bold.
 * The append functions fill the block. For a waiting task, update_message_wait runs each tick,
 * reads the advance and skip keys and calls step_typewriter. step_typewriter walks the ops from
 * op_index: it draws characters through check_char_delay and check_line_break and runs the line,
 * page, click and end ops. char_index normally moves with op_index, one or two text bytes per '1'
 * or '2' op, and once every op has run the block is cleared and the task released.
 */
#include "text/message.h"

#include <algorithm>
#include <cstring>

#include "core/engine.h"
#include "base/sjis.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "script/scheduler.h"
#include "script/system_variables.h"
#include "script/task.h"
#include "text/fonts.h"
#include "text/glyph.h"

namespace vantox {

namespace {

// Two-byte characters that must not start a line, that must not end one, and the kept pair.
constexpr uint16_t kNoLineStart[] = {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5,
                                     0x82C1, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
                                     0x8387, 0x8362, 0x8142, 0x8141, 0x8176, 0x8178, 0x816A};
constexpr uint16_t kNoLineEnd[] = {0x8175, 0x8177, 0x8169};
constexpr uint16_t kExclamation = 0x8149, kQuestion = 0x8148;

template <size_t N>
bool listed(const uint16_t (&list)[N], uint16_t c) {
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}

// The two-byte character at byte i of the block, 0 when none is there.
uint16_t char_at(const MessageState& m, int64_t i) {
    // Both bytes must lie inside the block: with char_count 10, an i of 9 gives 0.
    if (i < 0 || i + 1 >= m.char_count) return 0;
    return uint16_t(m.text[size_t(i)] << 8 | m.text[size_t(i + 1)]);
}

bool key_counter_is(const Engine& e, int32_t key, bool held) {
    // With no key-counter hook every key reads 0, so nothing counts as held or pressed.
    int64_t c = e.script.hooks.key_counter ? e.script.hooks.key_counter(e, key) : 0;
    // held asks for any positive count; otherwise the count must be exactly 1.
    return held ? c > 0 : c == 1;
}

// Binding slots 4 to 7 are the skip keys, and any one of them held is enough.
bool skip_key_held(const Engine& e) {
    for (int k = 4; k < 8; ++k)
        if (key_counter_is(e, e.text.message_key_bindings[size_t(k)], true)) return true;
    return false;
}

// Binding slots 0 to 3 are the advance keys.
bool advance_key_pressed(const Engine& e) {
    for (int k = 0; k < 4; ++k)
        if (key_counter_is(e, e.text.message_key_bindings[size_t(k)], false)) return true;
    return false;
}

void resume_from_click(MessageState& m) {
    // resumed makes step_typewriter restart the delay clock, so the time spent at the click wait
    // is not charged to the next character; op_index then steps past the 'C' op that set at_click.
    m.resumed = 1;
    m.at_click = 0;
    m.op_index += 1;
}

// Draws the character at the char index with op's style at the pen and moves both on.
void draw_char_now(Engine& e, ObjectNode* layer, int32_t op, int length) {
    MessageState& m = e.text.message;
    int64_t ci = m.char_index;
    // The byte count handed to the glyph drawer is length, cut to what is left of the block and
    // kept within 0..2; char_index still moves by the full length.
    int n = int(std::clamp<int64_t>(std::min<int64_t>(length, m.char_count - ci), 0, 2));
    std::string_view ch(reinterpret_cast<const char*>(m.text.data()) + ci, size_t(n));
    int32_t advance = draw_glyph(e, ch, m.op_colour_1[size_t(op)], m.op_colour_2[size_t(op)], m.op_size[size_t(op)],
                                 m.op_line_height[size_t(op)], m.op_bold[size_t(op)], m.smooth, 0, m.pen_x, m.pen_y,
                                 m.transparent_background, layer);
    m.pen_x = int32_t(int64_t(m.pen_x) + advance);
    m.char_index = int32_t(ci + length);
    propagate_dirty(layer);
}

}  // namespace

void clear_message_layer(ObjectNode* layer) {
    // Four bytes per pixel; a layer with no body, no pixels or an empty side is left alone.
    LayerState* body = layer_body(layer);
    if (body && body->pixels && body->width > 0 && body->height > 0)
        std::memset(body->pixels, 0, size_t(body->width) * size_t(body->height) * 4);
}

int init_message_state(Engine& e) {
    e.text.message = MessageState{};
    // clear_message_buffers does nothing unless clear_pending is set, so it is set here to make
    // the reset actually empty the buffers.
    e.text.message.clear_pending = 1;
    e.text.show_now = 0;
    e.text.delay_base = 0;
    return clear_message_buffers(e);
}

int clear_message_buffers(Engine& e) {
    MessageState& m = e.text.message;
    // Callers may call this at any time, since it acts only after a clear was asked for.
    if (!m.clear_pending) return 0;
    m.clear_pending = 0;
    m.char_count = m.op_count = m.char_index = m.op_index = 0;
    // The next step_typewriter call restarts the delay clock from now.
    m.resumed = 1;
    // Zeroed so that the NUL-terminated reads of the text and the op letters stop at the start.
    std::fill(m.text.begin(), m.text.end(), 0);
    std::fill(m.op_letters.begin(), m.op_letters.end(), 0);
    std::fill(m.op_size.begin(), m.op_size.end(), 0);
    std::fill(m.op_line_height.begin(), m.op_line_height.end(), 0);
    std::fill(m.op_delay.begin(), m.op_delay.end(), 0);
    std::fill(m.op_colour_1.begin(), m.op_colour_1.end(), 0);
    std::fill(m.op_colour_2.begin(), m.op_colour_2.end(), 0);
    std::fill(m.op_bold.begin(), m.op_bold.end(), 0);
    return 0;
}

bool append_message_op(Engine& e, char letter, int64_t size, int64_t line_height, uint32_t delay, uint32_t colour_1,
                       uint32_t colour_2, uint8_t bold) {
    MessageState& m = e.text.message;
    // At most 8191 ops: with op_count 8190 the op goes to entry 8190 and its terminator to 8191,
    // the last entry of the 8192-entry buffer.
    if (m.op_count < 0 || m.op_count >= kMessageOpMax) return false;
    size_t i = size_t(m.op_count);
    m.op_letters[i] = uint8_t(letter);
    m.op_size[i] = int32_t(size);
    m.op_line_height[i] = int32_t(line_height);
    m.op_delay[i] = delay;
    m.op_colour_1[i] = colour_1;
    m.op_colour_2[i] = colour_2;
    m.op_bold[i] = bold;
    m.op_count += 1;
    m.op_letters[size_t(m.op_count)] = 0;
    return true;
}

void append_message_text(Engine& e, std::string_view bytes, bool value_form) {
    MessageState& m = e.text.message;
    for (size_t i = 0; i < bytes.size();) {
        uint8_t c = uint8_t(bytes[i]);
        // A lead byte at the very end has no partner and is taken as a one-byte character.
        bool two = is_sjis_lead(c) && i + 1 < bytes.size();
        size_t n = two ? 2 : 1;
        // The limit test takes the whole character, so a two-byte character starting at byte 8189
        // is dropped rather than split.
        if (m.char_count < 0 || size_t(m.char_count) + n > size_t(kMessageTextMax)) break;
        for (size_t k = 0; k < n; ++k) {
            uint8_t b = uint8_t(bytes[i + k]);
            if (value_form && !two && (b < 0x20 || b > 0x7E)) b = 0x20;
            m.text[size_t(m.char_count++)] = b;
        }
        // The op takes the style of the moment; the halving rounds down, so a delay of 51 gives 25
        // for a one-byte character.
        append_message_op(e, two ? '2' : '1', m.size, m.line_height, two ? m.delay : m.delay / 2, m.colour_1, m.colour_2,
                          m.bold);
        i += n;
    }
    // char_count never passes 8190 here, so the terminating NUL stays inside the buffer.
    if (m.char_count >= 0 && m.char_count < kMessageBufferSize) m.text[size_t(m.char_count)] = 0;
}

bool append_control_op(Engine& e, char letter) {
    return append_message_op(e, letter, e.text.message.size, e.text.message.line_height);
}

int update_message_wait(Engine& e, TaskContext& task) {
    // Nothing to do unless the task is waiting after a message end.
    if (!task.waiting_for_text) return 0;
    MessageState& m = e.text.message;
    // Only a typewriter value of exactly 1 reveals the block; any other value goes straight to the
    // clear and release below.
    if (m.typewriter == 1 && !m.text_layer) {
        // Nothing can reveal the block: it is dropped as with the typewriter off.
        m.clear_pending = 1;
    } else if (m.typewriter == 1) {
        bool skip = skip_key_held(e);
        // A held skip key passes a click wait at once; otherwise show_now draws the rest of the
        // page without delays until the next click op.
        if (skip) {
            if (m.at_click) resume_from_click(m);
            else e.text.show_now = 1;
        }
        step_typewriter(e);
        // The advance key acts only once the block has ops; it ends a click wait or shows the
        // remaining text at once.
        if (m.op_count > 0 && (advance_key_pressed(e) || skip)) {
            if (m.at_click) resume_from_click(m);
            else if (m.op_index < m.op_count) e.text.show_now = 1;
        }
        // The task keeps waiting while ops remain.
        if (m.op_index < m.op_count) return 0;
        // A block that ran at least one op is marked for clearing, which the next call then
        // performs.
        if (m.op_index > 0) m.clear_pending = 1;
    }
    clear_message_buffers(e);
    task.waiting_for_text = 0;
    return 0;
}

void step_typewriter(Engine& e) {
    MessageState& m = e.text.message;
    ObjectNode* layer = m.text_layer;
    // Without a text layer no op runs at all.
    if (!layer) return;
    bool dirty = false;
    for (;;) {
        if (m.op_index >= m.op_count || m.op_index < 0) {
            e.text.show_now = 0;
            return;
        }
        // After a clear or a click the delay clock starts again from now.
        if (m.resumed) {
            m.resumed = 0;
            e.text.delay_base = script_now_ms(e);
        }
        size_t op = size_t(m.op_index);
        switch (m.op_letters[op]) {
        case '1':
        case '2': {
            // Returns while the character's delay has not run out, leaving op_index on it for the
            // next tick.
            if (check_char_delay(e) != 0) return;
            // Once the rest of the block was skipped there is no text left to draw.
            if (m.char_index >= m.char_count || m.char_index < 0) break;
            // A nonzero result means check_line_break already drew the character or dropped the
            // rest of the text, so no draw happens here.
            if (check_line_break(e, layer) != 0) break;
            draw_char_now(e, layer, m.op_index, m.op_letters[op] == '2' ? 2 : 1);
            dirty = true;
            break;
        }
        case 'R':
        case 'r':
            m.pen_x = 0;
            // A line op moves the pen down by the line height stored with that op.
            m.pen_y = int32_t(int64_t(m.pen_y) + m.op_line_height[op]);
            break;
        case 'P':
        case 'p':
            clear_message_layer(layer);
            m.pen_x = m.pen_y = 0;
            dirty = true;
            break;
        case 'C':
            // The walk stops without advancing op_index; resume_from_click steps past this op.
            m.at_click = 1;
            e.text.show_now = 0;
            return;
        case 'E': break;
        // Any other letter reports damaged message data and ends this tick's walk with op_index
        // unchanged.
        default: report_error(e, kErrMessageDataDamaged, 1); return;
        }
        m.op_index += 1;
        if (dirty) propagate_dirty(layer);
    }
}

int check_char_delay(Engine& e) {
    MessageState& m = e.text.message;
    // There is no wait with show_now set or before the block's first character (char_index 0), so
    // a block starts drawing at once.
    if (e.text.show_now || m.char_index <= 0) return 0;
    uint32_t d = m.op_delay[size_t(m.op_index)];
    // The difference is unsigned, so a wrap of the millisecond clock still gives the elapsed time.
    uint32_t elapsed = script_now_ms(e) - e.text.delay_base;
    if (d > elapsed) return -1;
    // delay_base moves by the delay, not to now, so a late tick catches up. With a delay of 40, a
    // base of 1000 and now at 1090, two characters are drawn (base 1040, then 1080) before the
    // third waits.
    e.text.delay_base += d;
    return 0;
}

int check_line_break(Engine& e, ObjectNode* layer) {
    MessageState& m = e.text.message;
    const LayerState* body = layer_body(layer);
    // Without a layer body both sides are 0, so every character drops the rest of the text.
    int64_t W = body ? body->width : 0, H = body ? body->height : 0;
    size_t op = size_t(m.op_index);
    int64_t s = m.op_size[op], h = m.op_line_height[op];
    auto skip_rest = [&] {
        // Marks every remaining byte as shown; later character ops then draw nothing, while
        // control ops still run.
        m.char_index = m.char_count;
        return 1;
    };
    auto line_feed = [&] {
        m.pen_x = 0;
        m.pen_y = int32_t(int64_t(m.pen_y) + h);
        // After the feed, the rest of the text is dropped when the new line itself does not fit
        // the height.
        return int64_t(m.pen_y) + h + 2 >= H ? skip_rest() : 0;
    };
    int64_t x = m.pen_x, y = m.pen_y;
    bool two_byte = m.op_letters[op] == '2';
    uint16_t c = two_byte ? char_at(m, m.char_index) : 0;
    // The current line does not fit: with height 200 and line height 20, any pen_y of 178 or more
    // drops the rest.
    if (y + h + 2 >= H) return skip_rest();
    // No room for this character: with width 640 and size 20, a pen_x of 618 or more feeds first,
    // and the character is drawn on the new line.
    if (x + s + 2 >= W) return line_feed();
    // Room for this character only (pen_x 598 to 617 in that example): a character that must not
    // start a line is drawn here now, and any other goes to the next line.
    if (x + 2 * s + 2 >= W) {
        if (two_byte && listed(kNoLineStart, c)) {
            draw_char_now(e, layer, m.op_index, 2);
            return 1;
        }
        return line_feed();
    }
    // Within four widths of the edge (pen_x 558 to 597), an exclamation followed by a question op
    // is drawn here as a pair, consuming the second op. A character that must not end a line moves
    // to the next line instead.
    if (x + 4 * s + 2 >= W && two_byte) {
        if (c == kExclamation && m.op_index + 1 < m.op_count && m.op_letters[op + 1] == '2' &&
            char_at(m, int64_t(m.char_index) + 2) == kQuestion) {
            draw_char_now(e, layer, m.op_index, 2);
            draw_char_now(e, layer, m.op_index, 2);
            m.op_index += 1;
            return 1;
        }
        if (listed(kNoLineEnd, c)) return line_feed();
    }
    return 0;
}

void set_text_layer(Engine& e, ObjectNode* node) {
    MessageState& m = e.text.message;
    if (LayerState* old = layer_body(m.text_layer)) old->is_message_layer = 0;
    m.text_layer = node;
    if (LayerState* body = layer_body(node)) body->is_message_layer = 1;
}

void forget_text_layer(Engine& e, const ObjectNode* node) {
    MessageState& m = e.text.message;
    if (!node || m.text_layer != node) return;
    if (LayerState* body = layer_body(m.text_layer)) body->is_message_layer = 0;
    m.text_layer = nullptr;
}

std::string message_buffer_text(const Engine& e, int32_t number) {
    const std::vector<uint8_t>& b = number == sysvar("message_text") ? e.text.message.text : e.text.message.op_letters;
    auto end = std::find(b.begin(), b.end(), 0);
    return std::string(b.begin(), end);
}

void set_message_buffer_text(Engine& e, int32_t number, std::string_view text) {
    std::vector<uint8_t>& b = number == sysvar("message_text") ? e.text.message.text : e.text.message.op_letters;
    size_t n = std::min(text.size(), b.size() - 1);
    std::memcpy(b.data(), text.data(), n);
    b[n] = 0;
}

}  // namespace vantox
