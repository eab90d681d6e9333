/*
 * Handles the script commands for fonts and message text, each first fetching its arguments and
 * returning -1 if that fails. The font command edits the current slot's style and, for slot 0, the
 * message style that the print commands copy into each op. The print commands append bytes to the
 * message block. The settings command sets the text layer, keys and delay and appends control ops.
 * The message end appends the closing ops and marks the task waiting for update_message_wait. The
 * query commands store one value into the result variable, with the first present argument
 * deciding which.
 */
#include "text/text_commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/byte_reader.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/evaluator.h"
#include "script/machine_util.h"
#include "script/variables.h"
#include "text/fonts.h"
#include "text/glyph.h"
#include "text/message.h"

namespace vantox {

namespace {

constexpr int kFontSet = command_code("font");
constexpr int kFontQuery = command_code("fontinfo");
constexpr size_t kPrintValueMax = 1024;

// The low 32 bits as a signed value: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
int64_t low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// A style value combined with the argument's operator, computed without overflow: + at most
// max, - at least 0, x and / within both, / 0 and the bit operators keep the value.
int64_t combine_style_value(uint32_t op, int64_t b, int64_t v, int64_t max) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    int64_t r = 0;
    switch (op) {
    // Operator 0 returns v as given, with no bound.
    case 0: return v;
    case 1:
        // An add that overflows saturates toward the sign of v, and only the upper bound applies:
        // a size of 20 plus 300 with max 256 gives 256.
        if (__builtin_add_overflow(b, v, &r)) r = v > 0 ? kMax : kMin;
        return std::min(r, max);
    case 2:
        // Subtraction floors at 0, so a size of 20 minus 30 gives 0.
        if (__builtin_sub_overflow(b, v, &r)) r = v < 0 ? kMax : kMin;
        return std::max<int64_t>(r, 0);
    case 3:
        if (__builtin_mul_overflow(b, v, &r)) r = (b < 0) != (v < 0) ? kMin : kMax;
        return std::clamp<int64_t>(r, 0, max);
    case 4:
        // Dividing by 0, or the one quotient that overflows, keeps the old value.
        if (v == 0 || (v == -1 && b == kMin)) return b;
        return std::clamp<int64_t>(b / v, 0, max);
    default: return b;
    }
}

int report_font_number(Engine& e, int code, int id, int64_t n) {
    std::string cmd(command_name(e, code)), arg(argument_name(e, code, id));
    // A number below 1 is reported as too small; one above the count is reported as a missing
    // font, with the count in the message.
    if (n < 1) report_script_error_fmt(e, kErrArgTooSmall, 1, {cmd, arg, n, int64_t(1)});
    else report_script_error_fmt(e, kErrNoSuchFont, 1, {cmd, arg, n, int64_t(get_font_count(e))});
    return -1;
}

bool font_number_ok(const Engine& e, int64_t n) { return n >= 1 && n <= get_font_count(e); }

// The end of a font command: the current slot goes back to 0 whatever happened.
int end_slot_command(Engine& e, int result) {
    // The slot chosen by one font command lasts only for it; the next one starts at slot 0 again.
    e.text.fonts.current_slot = 0;
    return result;
}

int store_int_result(Engine& e, const ArgReference& ref, int64_t value) {
    return store_int_element(e, ref.variable, machine::element_of(ref), value) < 0 ? -1 : 0;
}

}  // namespace

int cmd_font_set(Engine& e) {
    using Id = ArgsOf<cmd_font_set>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // Called before the number check, which compares against get_font_count.
    ensure_font_list(e);
    // The slot is picked first so the style arguments below apply to it.
    if (arg_present(e, Id("slot"))) set_font_slot(e, low32(arg_int(e, Id("slot"))));
    if (arg_present(e, Id("number"))) {
        int64_t n = low32(arg_int(e, Id("number")));
        // Numbers are 1-based; an out-of-range number reports and ends the command with no style
        // change, still resetting the slot.
        if (!font_number_ok(e, n)) return end_slot_command(e, report_font_number(e, kFontSet, Id("number").id(), n));
        set_slot_font_index(e, n - 1);
    }
    if (arg_present(e, Id("face")) && !select_font_by_name(e, arg_text(e, Id("face"))))
        note_unknown_face(e, arg_text(e, Id("face")));
    // Any current_slot is taken modulo 8, so 9 would edit slot 1.
    uint32_t slot = e.text.fonts.current_slot % kTextSlots;
    TextSlotStyle& style = e.text.slot_styles[slot];
    MessageState& m = e.text.message;
    if (arg_present(e, Id("smooth"))) {
        style.smooth = uint8_t(arg_int(e, Id("smooth")));
        // Slot 0 is the message style, so its changes are mirrored into the message state.
        if (slot == 0) m.smooth = style.smooth;
    }
    struct Field {
        Id id;
        int64_t max;
        int64_t base;
    };
    // The bases are the message style's values whichever slot is edited. max bounds the combined
    // result: 0xFFFFFF for colours, 256 for size and line height, 1 for the flags.
    const Field fields[] = {{Id("colour"), 0xFFFFFF, m.colour_1},
                            {Id("colour2"), 0xFFFFFF, m.colour_2},
                            {Id("transparent"), 1, m.transparent_background},
                            {Id("size"), 256, m.size},
                            {Id("line_height"), 256, m.line_height},
                            {Id("bold"), 1, m.bold}};
    for (const Field& f : fields) {
        if (!arg_present(e, f.id)) continue;
        // The combined value is cut to 32 bits before it is stored.
        uint32_t v = uint32_t(uint64_t(combine_style_value(arg_operator(e, f.id), f.base, arg_int(e, f.id), f.max)));
        switch (f.id.id()) {
        case Id("colour").id(): style.colour_1 = v; if (slot == 0) m.colour_1 = v; break;
        case Id("colour2").id(): style.colour_2 = v; if (slot == 0) m.colour_2 = v; break;
        case Id("transparent").id(): style.transparent_background = uint8_t(v); if (slot == 0) m.transparent_background = uint8_t(v); break;
        case Id("size").id(): style.size = v; if (slot == 0) m.size = v; break;
        case Id("line_height").id(): style.line_height = v; if (slot == 0) m.line_height = v; break;
        // The only id left in fields is bold.
        default: style.bold = v; if (slot == 0) m.bold = uint8_t(v); break;
        }
    }
    return end_slot_command(e, 0);
}

int cmd_font_query(Engine& e) {
    using Id = ArgsOf<cmd_font_query>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ensure_font_list(e);
    ArgReference ref = arg_reference(e, Id("result"));
    const MessageState& m = e.text.message;
    // The array is read at each id's distance from smooth, so its entries follow the ids from
    // smooth to bold.
    const int64_t style[] = {m.smooth, m.colour_1, m.colour_2, m.transparent_background, m.size, m.line_height, m.bold};
    // The first present style argument decides the answer, and the rest are not looked at.
    for (Id id = Id("smooth"); id <= Id("bold"); ++id)
        if (arg_present(e, id)) return store_int_result(e, ref, style[id - Id("smooth")]);
    // count must equal 1 to ask for the font count.
    if (arg_present(e, Id("count")) && arg_int(e, Id("count")) == 1) return store_int_result(e, ref, get_font_count(e));
    if (arg_present(e, Id("zero"))) return store_int_result(e, ref, 0);
    if (arg_present(e, Id("measure_width")) || arg_present(e, Id("measure_height"))) {
        int32_t w = 0, h = 0;
        // Without measure text both sides stay 0.
        if (arg_present(e, Id("measure"))) render_glyph(e, arg_text(e, Id("measure")), m.size, m.bold, m.smooth, w, h);
        return store_int_result(e, ref, arg_present(e, Id("measure_width")) ? w : h);
    }
    bool name = arg_present(e, Id("face")) && arg_int(e, Id("face")) == 1;
    bool script = arg_present(e, Id("script")) && arg_int(e, Id("script")) == 1;
    if (name || script) {
        // Without a number the current font is asked for, turned to 1-based.
        int64_t n = arg_present(e, Id("number")) ? low32(arg_int(e, Id("number"))) : int64_t(get_current_font_index(e)) + 1;
        if (!font_number_ok(e, n)) return report_font_number(e, kFontQuery, Id("number").id(), n);
        if (name) return store_string_element(e, ref.variable, machine::element_of(ref), get_font_name(e, n - 1)) < 0 ? -1 : 0;
        return store_int_result(e, ref, get_font_script_flag(e, n - 1));
    }
    // A query with no recognised argument stores 0.
    return store_int_result(e, ref, 0);
}

int cmd_message_end(Engine& e) {
    TaskContext* t = e.script.current_task;
    if (!t) return -1;
    // The first record's first eight bytes, zeros for an instruction without one.
    uint8_t words[8] = {};
    // Copied only when the instruction has at least one record.
    if (machine::record_count(e) >= 1) std::memcpy(words, t->first_records[e.script.current_instruction], 8);
    t->message_word_a = get_u32(words);
    t->message_word_b = get_u32(words + 4);
    MessageState& m = e.text.message;
    // With the typewriter on, the end flags add a click wait, a line feed and a page clear, in
    // that order. R carries the message line height, which its pen move uses.
    if (m.typewriter) {
        if (m.end_flag_c) append_message_op(e, 'C', 0, 0);
        if (m.end_flag_r) append_control_op(e, 'R');
        if (m.end_flag_p) append_message_op(e, 'P', 0, 0);
    } else {
        // With the typewriter off, the block is only dropped once update_message_wait sees the
        // task waiting.
        m.clear_pending = 1;
    }
    // Every block ends with 'E'.
    append_message_op(e, 'E', 0, 0);
    t->waiting_for_text = 1;
    // Returns -1 with waiting_for_text set; update_message_wait releases the task later.
    return -1;
}

int cmd_text_settings(Engine& e) {
    using Id = ArgsOf<cmd_text_settings>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    MessageState& m = e.text.message;
    if (arg_present(e, Id("layer"))) {
        std::string path;
        int kind = resolve_object_path(e, path, arg_text(e, Id("layer")), e.script.layer_folder, false);
        if (kind < 0) return -1;
        // The old layer loses its mark before the lookup, even when the lookup then fails.
        if (LayerState* old = layer_body(m.text_layer)) old->is_message_layer = 0;
        // Comparing the report count before and after the lookup tells whether find_object_node
        // reported an error itself.
        size_t reports = e.core.errors.reports.size();
        // A kind of 1 yields no node and is reported as missing below.
        ObjectNode* node = kind == 1 ? nullptr : find_object_node(e, e.script.layer_root.get(), path, kFindLeaf);
        if (!node && e.core.errors.reports.size() != reports) return -1;  // a missing folder, reported
        if (!node || !layer_body(node)) {
            report_script_error_fmt(e, kErrObjectMissing, 1, {command_name(e, Id::code), path});
            return -1;
        }
        set_text_layer(e, node);
    }
    // Any byte value is stored, but update_message_wait reveals text only when it is 1.
    if (arg_present(e, Id("typewriter"))) m.typewriter = uint8_t(arg_int(e, Id("typewriter")));
    // The eight ids from advance_key1 to skip_key4 fill binding slots 0 to 7 in order.
    for (Id id = Id("advance_key1"); id <= Id("skip_key4"); ++id) {
        if (!arg_present(e, id)) continue;
        int64_t key = low32(arg_int(e, id));
        // 0 is no key; so is an index outside the key table.
        e.text.message_key_bindings[size_t(id - Id("advance_key1"))] = key <= 0 || key >= kNoKey ? kNoKey : int32_t(key);
    }
    if (arg_present(e, Id("delay"))) m.delay = uint32_t(uint64_t(arg_int(e, Id("delay"))));
    if (arg_present(e, Id("clear")) && arg_int(e, Id("clear")) == 1) {
        // clear appends a click op; with the typewriter on, the command stops here with -1 and the
        // arguments after it are not applied.
        append_control_op(e, 'C');
        if (m.typewriter) return -1;
    }
    const char letters[] = {'R', 'P', 'r', 'p'};
    // The ids from wait_line to new_page append 'R', 'P', 'r' and 'p', in that order, for each one
    // set to 1.
    for (Id id = Id("wait_line"); id <= Id("new_page"); ++id)
        if (arg_present(e, id) && arg_int(e, id) == 1) append_control_op(e, letters[id - Id("wait_line")]);
    if (arg_present(e, Id("finish")) && arg_int(e, Id("finish")) == 1) {
        // finish forces clear_pending so the block is emptied now.
        m.clear_pending = 1;
        clear_message_buffers(e);
    }
    // end_flag1 to end_flag3 choose the line, page and click ops that a message end appends.
    if (arg_present(e, Id("end_flag1"))) m.end_flag_r = uint32_t(uint64_t(arg_int(e, Id("end_flag1"))));
    if (arg_present(e, Id("end_flag2"))) m.end_flag_p = uint32_t(uint64_t(arg_int(e, Id("end_flag2"))));
    if (arg_present(e, Id("end_flag3"))) m.end_flag_c = uint32_t(uint64_t(arg_int(e, Id("end_flag3"))));
    return 0;
}

int cmd_text_info(Engine& e) {
    using Id = ArgsOf<cmd_text_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    const MessageState& m = e.text.message;
    const int64_t values[] = {m.typewriter, m.pen_x, m.pen_y, m.at_click, m.end_flag_r, m.end_flag_p, m.end_flag_c};
    // The first present argument picks the stored value; values follows the ids from typewriter to
    // end_flag3.
    for (Id id = Id("typewriter"); id <= Id("end_flag3"); ++id)
        if (arg_present(e, id)) return store_int_result(e, arg_reference(e, Id("result")), values[id - Id("typewriter")]);
    return 0;
}

int cmd_print_value(Engine& e) {
    using Id = ArgsOf<cmd_print_value>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    std::string text;
    int p = e.script.args.id_to_position[0];
    // Position 0 means the value argument is absent and type stays 0. The evaluator type then
    // picks integer (1), real (2) or text (3), and any other type prints nothing.
    uint32_t type = p ? e.script.args.evaluator_type[size_t(p)] : 0;
    if (type == 1) {
        text = std::to_string(arg_eval_int(e, Id("value")));
    } else if (type == 2) {
        char buf[400];
        // %f gives six decimals, so 1.5 prints as 1.500000.
        std::snprintf(buf, sizeof buf, "%f", arg_eval_double(e, Id("value")));
        text = buf;
    } else if (type == 3) {
        std::string buf(kEvalTextSize, '\0');
        uint32_t n = arg_eval_text(e, Id("value"), buf);
        // Text is cut at the reported length or at the first NUL, whichever comes first.
        text.assign(buf.data(), std::min<size_t>(n, std::strlen(buf.data())));
    }
    if (type >= 1 && type <= 3 && eval_failed(e)) return -1;
    MessageState& m = e.text.message;
    // The value must leave the block under 8190 bytes: with 8000 bytes held, 190 more is refused
    // here, though the print command would take them.
    if (int64_t(m.char_count) + int64_t(text.size()) >= kMessageTextMax) {
        report_script_error(e, kErrMessageTooLong, 1);
        return -1;
    }
    // A printed value is also limited to 1024 bytes.
    if (text.size() > kPrintValueMax) {
        report_script_error(e, kErrValueTextTooLong, 1);
        return -1;
    }
    // With value_form, a Shift-JIS pair in a text value is kept, while any other byte outside
    // printable ASCII becomes a space.
    append_message_text(e, text, true);
    return 0;
}

int cmd_print_literal(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_print_literal>::code) < 0) return -1;
    const CommandArgs& a = e.script.args;
    int p = a.id_to_position[0];
    std::string_view bytes;
    // Without the argument, or with no raw bytes, an empty string is appended.
    if (p && a.raw[size_t(p)]) bytes = std::string_view(reinterpret_cast<const char*>(a.raw[size_t(p)]), a.length[size_t(p)]);
    MessageState& m = e.text.message;
    // A literal may fill the block to exactly 8190 bytes.
    if (int64_t(m.char_count) + int64_t(bytes.size()) > kMessageTextMax) {
        report_script_error(e, kErrMessageTooLong, 1);
        return -1;
    }
    append_message_text(e, bytes, false);
    return 0;
}

}  // namespace vantox
