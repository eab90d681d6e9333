// The variable-operation command (conversion between text and numbers, substrings, character
// deletion, width and case conversion, and one-dimensional array resize, insert and delete) and
// the variable-information command (type, dimensions, text length, search).

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/sjis.h"
#include "script/command_list.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

namespace {

// 配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。
constexpr const char* kResizeNot1D =
    "\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xF0\x95\xCF\x8DX\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82"
    "\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5\x82\xCD\x82"
    "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// 変更後の配列サイズが不正です。
constexpr const char* kResizeBadSize =
    "\x95\xCF\x8DX\x8C\xE3\x82\xCC\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B";
// 配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。
constexpr const char* kInsertNot1D =
    "\x94z\x97\xF1\x91}\x93\xFC\x8F\x88\x97\x9D\x82\xF0\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82"
    "\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5\x82\xCD\x82"
    "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// 配列削除処理をしようとしましたが、この変数は１次元配列ではありません。
constexpr const char* kDeleteNot1D =
    "\x94z\x97\xF1\x8D\xED\x8F\x9C\x8F\x88\x97\x9D\x82\xF0\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82"
    "\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5\x82\xCD\x82"
    "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// The type code of a variable (1 integer, 2 decimal, 3 text, as move_element and clear_element
// store them), or 0 when variable_record finds no record.
uint8_t type_of(Engine& e, uint32_t var) {
    const VariableRecord* v = variable_record(e, var);
    return v ? v->type : 0;
}

// An element's text; an element outside the variable reads as the empty text.
std::string text_of(Engine& e, const ArgReference& r) {
    // A null element pointer becomes an empty string, so callers never test for a missing element.
    const std::string* t = get_string_element(e, r.variable, element_of(r));
    return t ? *t : std::string();
}

// Shows the text in a message box with an empty caption and gives -1, so array_ops can report and
// stop in one return statement.
int box(Engine& e, const char* text) {
    show_message_box(e, "", text);
    return -1;
}

// Converts the source element between number and text into the result element; the pair of types
// picks the direction, and any other pair is refused or ignored.
int convert(Engine& e, const ArgReference& src, const ArgReference& dst) {
    uint8_t s = type_of(e, src.variable), r = type_of(e, dst.variable);
    // Number to number and same-type pairs are errors: integer to decimal (1, 2) fails the first
    // test, text to text (3, 3) the second.
    if ((s <= 2 && r < 3) || s == r) {
        report_script_error(e, kErrCannotConvert, 1);
        return -1;
    }
    int64_t del = element_of(dst);
    // Number to text: an integer prints in decimal, a decimal with printf's %f, six places after
    // the point (2.5 becomes "2.500000"); a negative snprintf result stores an empty text.
    if (s == 1 || s == 2) {
        char buf[400];
        int n = s == 1 ? std::snprintf(buf, sizeof buf, "%" PRId64, get_int_element(e, src.variable, element_of(src)))
                       : std::snprintf(buf, sizeof buf, "%f", get_float_element(e, src.variable, element_of(src)));
        store_string_element(e, dst.variable, del, std::string_view(buf, size_t(std::max(n, 0))));
        return 0;
    }
    // Only a text source is left; a source with no record (type 0) with a text result ends here
    // and nothing is stored.
    if (s != 3) return 0;
    std::string text = text_of(e, src);
    bool point = false;
    // Every byte is checked before parsing: a Shift JIS lead byte, a byte of 0x80 or more, or a
    // byte below '.' makes the text not a number, and nothing is stored.
    for (uint8_t c : text) {
        if (is_sjis_lead(c) || c < '.' || c >= 0x80) {
            report_script_error(e, kErrNotANumber, 1);
            return -1;
        }
        point |= c == '.';
    }
    // A '.' anywhere picks the decimal store, otherwise the integer store: "12.5" stores 12.5
    // through strtod, "12" stores 12 through strtoll. The text, not the result variable's type,
    // decides which store is used.
    if (point) store_float_element(e, dst.variable, del, std::strtod(text.c_str(), nullptr));
    else store_int_element(e, dst.variable, del, std::strtoll(text.c_str(), nullptr, 10));
    return 0;
}

// The walk of substring and delete: start o and end e of the characters asked for, or the
// report of a start or count beyond the text.
bool char_span(Engine& e, std::string_view text, int start_code, int count_code, size_t* from, size_t* to) {
    using Id = ArgsOf<cmd_variable_ops>;
    // o walks character by character, each one or two bytes by sjis_char_len, and is clamped to L
    // so a lead byte at the end cannot step past the text.
    size_t L = text.size(), o = 0;
    int64_t n = arg_int(e, Id("first")), c = arg_int(e, Id("count"));
    // Steps first - 1 characters to the start, so first 1 (or anything below) starts at byte 0;
    // with "abc", first 3 stops at byte 2, while first 4 reaches the end and is reported.
    for (int64_t k = 1; k < n; ++k) {
        if (o < L) o = std::min(L, o + sjis_char_len(text, o));
        if (o >= L) {
            report_script_error(e, start_code, 1);
            return false;
        }
    }
    size_t end = o;
    // Each of count characters must start before the end: "abc" with first 2 and count 2 gives
    // bytes 1 to 3 ("bc"), count 3 is reported; a count of 0 or less gives an empty span.
    for (int64_t k = 0; k < c; ++k) {
        if (end >= L) {
            report_script_error(e, count_code, 1);
            return false;
        }
        end = std::min(L, end + sjis_char_len(text, end));
    }
    *from = o;
    *to = end;
    return true;
}

bool text_types_ok(Engine& e, const ArgReference& s, const ArgReference& r) {
    using Id = ArgsOf<cmd_variable_ops>;
    // The source must be a text variable, and the result too when one is given; no result is
    // allowed, because the callers then write back into the source or skip the write.
    if (type_of(e, s.variable) == 3 && (!arg_present(e, Id("result")) || type_of(e, r.variable) == 3)) return true;
    report_script_error(e, kErrTextVariableNeeded, 1);
    return false;
}

// Moves element from into element to, within one variable of any of the three types.
void move_element(VariableRecord& v, size_t to, size_t from) {
    if (v.type == 1) v.ints[to] = v.ints[from];
    else if (v.type == 2) v.doubles[to] = v.doubles[from];
    else if (v.type == 3) v.texts[to] = std::move(v.texts[from]);
}

// Resets element k to its type's empty value (0, 0.0 or the empty text); a record of any other
// type is left as it is.
void clear_element(VariableRecord& v, size_t k) {
    if (v.type == 1) v.ints[k] = 0;
    else if (v.type == 2) v.doubles[k] = 0.0;
    else if (v.type == 3) v.texts[k].clear();
}

// The variable when it is an array of one dimension whose elements exist, else null.
VariableRecord* one_dimensional(Engine& e, uint32_t var) {
    VariableRecord* v = variable_record(e, var);
    if (!v || v->dim_count != 1) return nullptr;
    return v;
}

// Whether the storage of the variable's type holds at least n elements, tested before array_ops
// indexes elements 0 to n - 1; any other type gives false.
bool has_elements(const VariableRecord& v, int64_t n) {
    size_t need = size_t(n);
    if (v.type == 1) return v.ints.size() >= need;
    if (v.type == 2) return v.doubles.size() >= need;
    if (v.type == 3) return v.texts.size() >= need;
    return false;
}

// Runs the resize, insert_at and delete_at steps, each only when given, in that order on the
// source variable; each step looks the record up again, so none relies on a pointer taken before
// resize_1d_array ran.
int array_ops(Engine& e, const ArgReference& src) {
    using Id = ArgsOf<cmd_variable_ops>;
    if (arg_present(e, Id("resize"))) {
        VariableRecord* v = one_dimensional(e, src.variable);
        if (!v) return box(e, kResizeNot1D);
        int64_t n = v->dims[0];
        // The operator given with resize combines the current first-dimension size with the value;
        // a result below 1 is refused, and an unchanged size skips resize_1d_array.
        int64_t m = combine_value(arg_operator(e, Id("resize")), n, arg_int(e, Id("resize")));
        if (m < 1) return box(e, kResizeBadSize);
        if (m != n && resize_1d_array(e, src.variable, m) < 0) return -1;
    }
    if (arg_present(e, Id("insert_at"))) {
        VariableRecord* v = one_dimensional(e, src.variable);
        if (!v) return box(e, kInsertNot1D);
        // n is the smaller of the declared size and element_count. For p below n - 1 the loop
        // shifts elements p .. n - 2 up one place, losing the last, then clears p: n 4, p 1 moves
        // [2] to [3] and [1] to [2], then clears [1].
        int64_t n = std::min<int64_t>(v->dims[0], v->element_count), p = arg_int(e, Id("insert_at"));
        // A position before the first element names none of them.
        if (p >= 0 && n > 0 && has_elements(*v, n)) {
            for (int64_t i = n - 1; i > p; --i) move_element(*v, size_t(i), size_t(i - 1));
            clear_element(*v, size_t(std::min(p, n - 1)));
        }
    }
    if (arg_present(e, Id("delete_at"))) {
        VariableRecord* v = one_dimensional(e, src.variable);
        if (!v) return box(e, kDeleteNot1D);
        int64_t n = std::min<int64_t>(v->dims[0], v->element_count), p = int32_t(uint32_t(uint64_t(arg_int(e, Id("delete_at")))));
        if (p >= 0 && n > 0 && has_elements(*v, n)) {
            // Deleting shifts elements p + 1 .. n - 1 down one place and clears the last: n 4, p 1
            // moves [2] to [1] and [3] to [2], then clears [3]; deleting the last element only
            // clears it.
            if (p >= n - 1) {
                if (p < n) clear_element(*v, size_t(p));
            } else {
                for (int64_t i = p; i <= n - 2; ++i) move_element(*v, size_t(i), size_t(i + 1));
                clear_element(*v, size_t(n - 1));
            }
        }
    }
    return 0;
}

}  // namespace

// The first of convert, substring or delete that is given runs alone and returns; otherwise each
// width or case form given is applied, and the array steps run after them.
int cmd_variable_ops(Engine& e) {
    using Id = ArgsOf<cmd_variable_ops>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ArgReference s = arg_reference(e, Id("source")), r = arg_reference(e, Id("result"));
    bool has_result = arg_present(e, Id("result"));
    // Convert without a result element does nothing and succeeds.
    if (arg_present(e, Id("convert"))) return has_result ? convert(e, s, r) : 0;
    if (arg_present(e, Id("substring")) || arg_present(e, Id("delete"))) {
        if (!text_types_ok(e, s, r)) return -1;
        bool cut = arg_present(e, Id("substring"));
        std::string text = text_of(e, s);
        size_t from, to;
        if (!char_span(e, text, cut ? kErrCutStartBeyondText : kErrDeleteStartBeyondText,
                       cut ? kErrCutLengthBeyondText : kErrDeleteLengthBeyondText, &from, &to))
            return -1;
        // substring keeps the bytes from..to, delete keeps what lies on either side: "abcde" with
        // first 2 and count 2 gives "bc" or "ade".
        std::string out = cut ? text.substr(from, to - from) : text.substr(0, from) + text.substr(to);
        // Without a result the outcome replaces the source element itself.
        const ArgReference& dst = has_result ? r : s;
        store_string_element(e, dst.variable, element_of(dst), out);
        return 0;
    }
    struct Form {
        Id id;
        std::string (*fn)(std::string_view);
    };
    // Forms are tried in this order, each reading the source afresh, so with several given and a
    // result apart from the source, the last one given in this order is what the result keeps.
    static constexpr Form kForms[] = {
        {Id("full_width"), sjis_to_full_width},
        {Id("half_width"), sjis_to_half_width},
        {Id("upper"), sjis_to_upper},
        {Id("lower"), sjis_to_lower}};
    for (const Form& f : kForms) {
        if (!arg_present(e, f.id)) continue;
        if (!text_types_ok(e, s, r)) return -1;
        // Without a result element the conversion has nowhere to go.
        if (has_result) store_string_element(e, r.variable, element_of(r), f.fn(text_of(e, s)));
    }
    // Reached after the forms as well, so one instruction may both change a text's form and run
    // the array steps on the same source.
    return array_ops(e, s);
}

// Without a result it does nothing; otherwise the first selector given, in the order type,
// char_width, dimensions, size1 .. size8, length, find, writes one integer into the result.
int cmd_variable_info(Engine& e) {
    using Id = ArgsOf<cmd_variable_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    if (!arg_present(e, Id("result"))) return 0;
    ArgReference v = arg_reference(e, Id("source")), r = arg_reference(e, Id("result"));
    const VariableRecord* rec = variable_record(e, v.variable);
    // Each answer goes through put, which stores the integer and returns 0, so a branch can return
    // it directly.
    auto put = [&](int64_t x) {
        store_int_element(e, r.variable, element_of(r), x);
        return 0;
    };
    if (arg_present(e, Id("type"))) return put(rec ? rec->type : 0);
    if (arg_present(e, Id("char_width"))) {
        if (type_of(e, v.variable) != 3) {
            report_script_error(e, kErrTextVariableNeeded, 1);
            return -1;
        }
        std::string text = text_of(e, v);
        if (text.empty()) {
            report_script_error_fmt(e, kErrArgEmpty, 1, {command_name(e, Id::code), argument_name(e, Id("char_width"))});
            return -1;
        }
        // A first byte that Shift JIS takes as a lead byte counts as a two-byte character; any
        // other byte counts as one.
        return put(is_sjis_lead(uint8_t(text[0])) ? 2 : 1);
    }
    if (arg_present(e, Id("dimensions"))) return put(rec ? rec->dim_count : 0);
    // The loop pairs the k-th id of the size run with dims[k]; by the argument table size1 is
    // dimension 0, so size3 reads dims[2].
    for (int k = 0; k < 8; ++k)
        if (arg_present(e, Id("size1").in_run(k))) return put(rec ? rec->dims[size_t(k)] : 0);
    if (arg_present(e, Id("length"))) {
        if (type_of(e, v.variable) != 3) {
            report_script_error(e, kErrTextVariableNeeded, 1);
            return -1;
        }
        int64_t count = 0;
        std::string text = text_of(e, v);
        // count rises once for each span for_each_sjis_char hands the callback; that total is the
        // length written.
        for_each_sjis_char(text, [&](size_t, size_t) { ++count; });
        return put(count);
    }
    if (arg_present(e, Id("find"))) {
        // A missing variable or a type outside 1 to 3 answers 0, not -1.
        if (!rec || rec->type < 1 || rec->type > 3) return put(0);
        // The search stops at the smaller of the first dimension's size and element_count, and
        // each comparison also checks that the storage holds index k; the first match's index is
        // written, -1 when none matches.
        int64_t n = std::min<int64_t>(rec->dims[0], rec->element_count);
        // A start before the first element searches from the first.
        int64_t i = std::max<int64_t>(0, int32_t(uint32_t(uint64_t(arg_int(e, Id("from"))))));
        for (; i < n; ++i) {
            size_t k = size_t(i);
            bool hit = rec->type == 1   ? k < rec->ints.size() && rec->ints[k] == arg_int(e, Id("find_int"))
                       : rec->type == 2 ? k < rec->doubles.size() && rec->doubles[k] == double(arg_int(e, Id("find_double")))
                                        : k < rec->texts.size() && rec->texts[k] == arg_text(e, Id("find_text"));
            if (hit) return put(i);
        }
        return put(-1);
    }
    return 0;
}

}  // namespace vantox
