/*
 * Evaluates the script machine's token-coded expressions. run_expression walks tokens of one
 * opcode byte, a 16-bit little-endian payload length and the payload, and Eval applies each token
 * to the stack kept in the engine's EvalState. The eval_* entries choose a mode (1 integer, 2
 * float, 3 text under integer, 4 text under float) and then read stack entry 0. Texts live in
 * numbered heap buffers taken in order during one evaluation, and an entry refers to its text by
 * that number, with 0 meaning none. A second path decodes integer expressions once into
 * FastExpression steps and runs them without the token loop, leaving the evaluator as the token
 * loop would.
 */
#include "script/evaluator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/int_math.h"
#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "core/errors.h"
#include "script/decoded.h"
#include "script/variables.h"

namespace vantox {

namespace {

// Longest text content; the last byte of each buffer is kept for the terminating zero.
constexpr int kTextMax = kEvalTextSize - 1;
// The deepest stack a decoded expression may need; deeper ones run through the token loop.
constexpr int kFastDepth = 16;
// Every decoded constant, of whatever width and including doubles, carries this one code, so
// run_steps needs a single case for it.
constexpr uint8_t kFastConstant = op::kI64;

// Prefix byte 0x60 gives kind 1, '#' gives kind 2, and any other byte gives 0; the kind is stored
// with the reference.
uint8_t prefix_kind(uint8_t prefix_byte) { return prefix_byte == 0x60 ? 1 : prefix_byte == '#' ? 2 : 0; }

// Little-endian signed read; for example, bytes FE FF FF FF give -2.
int32_t read_i32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// A constant token's payload; false when it is too short.
bool read_constant(uint8_t code, const uint8_t* p, uint16_t n, int64_t* iv, double* dv, bool* is_double) {
    *iv = 0;
    *dv = 0;
    *is_double = false;
    // Narrow widths are sign-extended, so a kI8 payload byte FF gives -1.
    switch (code) {
    case op::kI8: if (n < 1) return false; *iv = int8_t(p[0]); return true;
    case op::kI16: if (n < 2) return false; *iv = int16_t(p[0] | p[1] << 8); return true;
    case op::kI32: if (n < 4) return false; *iv = read_i32(p); return true;
    // The eight payload bytes are read little-endian; a kF64 payload is the bit pattern of a
    // double, copied rather than converted.
    default: {
        if (n < 8) return false;
        uint64_t u = 0;
        for (int k = 7; k >= 0; --k) u = u << 8 | p[k];
        if (code == op::kI64) {
            *iv = int64_t(u);
        } else {
            std::memcpy(dv, &u, 8);
            *is_double = true;
        }
        return true;
    }
    }
}

bool is_comparison(uint8_t code) {
    return code == op::kEq || code == op::kNe || code == op::kGt || code == op::kLt || code == op::kGe ||
           code == op::kLe;
}

// A binary operator under integer arithmetic on two numbers.
int64_t int_binary(uint8_t code, int64_t a, int64_t b) {
    switch (code) {
    case op::kAdd: return wrap_add(a, b);
    case op::kSub: return wrap_sub(a, b);
    case op::kMul: return wrap_mul(a, b);
    case op::kDiv: return int_div(a, b);
    case op::kRem: return int_rem(a, b);
    case op::kBitAnd: return a & b;
    case op::kBitOr: return a | b;
    case op::kBitXor: return a ^ b;
    case op::kAnd: return (a != 0 && b != 0) ? 1 : 0;
    case op::kOr: return (a != 0 || b != 0) ? 1 : 0;
    case op::kEq: return a == b ? 1 : 0;
    case op::kNe: return a != b ? 1 : 0;
    case op::kGt: return a > b ? 1 : 0;
    case op::kLt: return a < b ? 1 : 0;
    case op::kGe: return a >= b ? 1 : 0;
    default: return a <= b ? 1 : 0;
    }
}

// next_text_buffer starts at 1 because buffer number 0 means "no text". Buffers are not freed
// here; they are reused across evaluations.
void reset_state(EvalState& s, uint8_t mode) {
    s.mode = mode;
    s.top = 0;
    s.next_text_buffer = 1;
    s.depth = 0;
    s.index_count = 0;
    s.ref_variable = 0;
    s.ref_element = 0;
    s.ref_whole = 0;
    s.ref_prefix = 0;
    s.stack[0] = EvalEntry{};
    s.failed = 0;
}

struct Eval {
    Engine& e;
    EvalState& s;

    // Float arithmetic applies only in the even modes (2 and 4) and only outside element brackets.
    // In mode 2, the index inside a[...] runs at depth 1 and is therefore computed as an integer.
    bool double_arith() const { return (s.mode & 1) == 0 && s.depth == 0; }

    // Malformed code (short payloads, stack or nesting overflow): the opcode error.
    int bad_code() {
        report_script_error(e, kErrScriptDataDamaged, 1);
        return -1;
    }
    int mixed_types() {
        report_script_error(e, kErrTextWhereNumberNeeded, 1);
        return -1;
    }

    char* text_of(uint16_t n) { return s.text_buffers[n].get(); }

    // The next free text buffer, allocated on first use; 0 when none is left.
    uint16_t take_text_buffer() {
        // Buffers are handed out in increasing order and are given back only by reset_state. An
        // expression can hold at most kEvalTextBuffers-1 texts, intermediate ones included.
        if (s.next_text_buffer >= kEvalTextBuffers) return 0;
        uint16_t n = s.next_text_buffer;
        if (!s.text_buffers[n]) {
            // Allocated on first use and kept across evaluations; nothrow turns an allocation
            // failure into a null pointer.
            s.text_buffers[n].reset(new (std::nothrow) char[kEvalTextSize]);
            if (!s.text_buffers[n]) return 0;
        }
        s.next_text_buffer++;
        return n;
    }

    // Gives the slot a fresh buffer holding text (cut at 4095 bytes); -1 after a stop.
    int set_text(EvalEntry& slot, const char* text, size_t n) {
        // b is 0 both when the buffers are used up and when allocation failed; text_buffer_failure
        // tells the two apart.
        uint16_t b = take_text_buffer();
        if (!b) return text_buffer_failure();
        // The stored length lets concatenation and comparison work without scanning for the zero.
        n = std::min<size_t>(n, kTextMax);
        std::memcpy(text_of(b), text, n);
        text_of(b)[n] = 0;
        s.text_lengths[b] = uint16_t(n);
        // Integer reads of a text entry see 0.
        slot.i = 0;
        slot.text = b;
        return 0;
    }
    int text_buffer_failure() {
        // Running out of buffers counts as malformed code; any other failure was an allocation
        // failure.
        if (s.next_text_buffer >= kEvalTextBuffers) return bad_code();
        request_close(e, CloseReason::OutOfMemory);  // stop without a report, as the engine does
        return -1;
    }

    EvalEntry* push() {
        if (s.top >= kEvalStackSize) return nullptr;
        EvalEntry& n = s.stack[s.top++];
        n = EvalEntry{};
        return &n;
    }

    // A negative number is always missing, and a system variable (below kFirstUserVariable) never
    // counts as missing here. A user variable needs a record.
    bool variable_missing(int32_t var) {
        return var < 0 || (var >= kFirstUserVariable && !variable_record(e, var));
    }

    // The value of a variable element into slot, by the variable's type; other types and
    // elements outside the variable leave the slot at zero.
    int push_variable(int32_t var, int64_t element, EvalEntry& slot, bool as_double) {
        // The slot is zeroed first, so every early return leaves the value 0.
        slot = EvalEntry{};
        VariableRecord* v = variable_record(e, var);
        if (!v) return 0;
        // System variables are read through their getters by record type, converted between
        // integer and double as as_double asks.
        if (var < kFirstUserVariable) {
            if (v->type == 1) {
                int64_t x = get_sysvar_int(e, var, element);
                if (as_double) slot.d = double(x);
                else slot.i = x;
            } else if (v->type == 2) {
                double x = get_sysvar_double(e, var, element);
                if (as_double) slot.d = x;
                else slot.i = trunc_to_i64(x);
            } else if (v->type == 3) {
                std::string text;
                // A report made by the getter is detected by comparing the report count before and
                // after the read.
                size_t reports = e.core.errors.reports.size();
                get_sysvar_string(e, var, element, text);
                // A read that reported (a dropped-file index outside the list) stops here.
                if (e.core.errors.reports.size() != reports) return -1;
                return set_text(slot, text.data(), text.size());
            }
            return 0;
        }
        // For user variables, an element outside the range leaves 0.
        if (element < 0 || element >= v->element_count) return 0;
        size_t k = size_t(element);
        if (v->type == 3) {
            const std::string& t = v->texts[k];
            return set_text(slot, t.data(), t.size());
        }
        // Under integer arithmetic, element_as_int truncates doubles. Under float arithmetic, ints
        // are converted, and any other type leaves 0.
        if (!as_double) slot.i = element_as_int(*v, element);
        else if (v->type == 1) slot.d = double(v->ints[k]);
        else if (v->type == 2) slot.d = v->doubles[k];
        return 0;
    }

    // The element is reset to 0 here; op_close sets it for indexed references.
    void store_reference(int32_t var, uint8_t prefix_byte, uint8_t whole) {
        s.ref_variable = var;
        s.ref_element = 0;
        s.ref_whole = whole;
        s.ref_prefix = prefix_kind(prefix_byte);
    }

    // The first payload byte is the delimiter, and the text runs to that delimiter or to the
    // payload's end. \n and \t are translated, and a backslash before any other byte yields that
    // byte, so a doubled backslash gives one.
    int op_text(const uint8_t* p, uint16_t n) {
        if (n < 1) return bad_code();
        uint8_t delim = p[0];
        char buf[kEvalTextSize];
        size_t len = 0;
        for (size_t i = 1; i < n;) {
            uint8_t c = p[i];
            if (c == delim) break;
            if (c == '\\' && i + 1 < n) {
                uint8_t x = p[i + 1];
                i += 2;
                if (x == delim) break;  // an escaped delimiter still ends the text
                char out = x == 'n' ? '\n' : x == 't' ? '\t' : char(x);
                // Bytes past kTextMax are dropped, but scanning continues so the token's end is
                // still found.
                if (len < kTextMax) buf[len++] = out;
                continue;
            }
            // A Shift JIS pair is copied whole or not at all, so a cut never splits a character,
            // and its trail byte is never taken for the delimiter or a backslash.
            if (is_sjis_lead(c) && i + 1 < n) {
                if (len + 2 <= size_t(kTextMax)) {
                    buf[len++] = char(c);
                    buf[len++] = char(p[i + 1]);
                }
                i += 2;
                continue;
            }
            if (len < kTextMax) buf[len++] = char(c);
            ++i;
        }
        EvalEntry* slot = push();
        if (!slot) return bad_code();
        return set_text(*slot, buf, len);
    }

    // The payload holds a prefix byte followed by the 32-bit variable number at offset 1.
    int op_variable(uint8_t code, const uint8_t* p, uint16_t n) {
        if (n < 5) return bad_code();
        // With variable tokens switched off, the read is refused without a report: refusal_flag is
        // set and the run fails.
        if (!s.variables_enabled) {
            s.refusal_flag = 1;
            return -1;
        }
        int32_t var = read_i32(p + 1);
        // The reference is recorded before the existence check, so it names the variable even when
        // the read fails.
        store_reference(var, p[0], code == op::kWhole);
        // In declaration mode at the top level, a plain kVar pushes nothing and skips the check.
        // kElement skips the check but still opens its brackets.
        bool declaring = s.declaration_mode && s.depth == 0;
        if (code == op::kVar && declaring) return 0;
        if (!(code == op::kElement && declaring) && variable_missing(var)) {
            report_script_error(e, kErrVariableMissing, 1);
            return -1;
        }
        if (code == op::kVar) {
            EvalEntry* slot = push();
            if (!slot) return bad_code();
            return push_variable(var, 0, *slot, double_arith());
        }
        // Opening a bracket remembers the placeholder's slot, the variable and the prefix, so
        // op_close can find the indexes pushed above it. kWhole only pushes the zero placeholder.
        if (code == op::kElement) {
            if (s.depth >= kEvalNesting) return bad_code();
            s.level_slot[size_t(s.depth)] = s.top;
            s.level_variable[size_t(s.depth)] = var;
            s.level_prefix[size_t(s.depth)] = s.ref_prefix;
        }
        if (!push()) return bad_code();
        if (code == op::kElement) s.depth++;
        return 0;
    }

    // The indexes are the entries above the innermost placeholder. For example, a placeholder at
    // slot 3 with top 6 gives two indexes, at slots 4 and 5.
    int op_close() {
        if (s.depth <= 0) return bad_code();
        s.depth--;
        uint16_t slot = s.level_slot[size_t(s.depth)];
        // An operator may have eaten the placeholder itself: that code is malformed.
        int count = int(s.top) - int(slot) - 1;
        if (count < 0 || count > kEvalIndexes) return bad_code();
        s.index_count = 0;
        for (int k = 0; k < count; ++k) {
            const EvalEntry& x = s.stack[size_t(slot + 1 + k)];
            // Indexes must be numbers; a text index fails with the mixed-types error.
            if (x.text) return mixed_types();
            s.indexes[size_t(k)] = uint64_t(x.i);
        }
        s.index_count = uint8_t(count);
        int32_t var = s.level_variable[size_t(s.depth)];
        s.ref_variable = var;
        s.ref_prefix = s.level_prefix[size_t(s.depth)];
        s.ref_whole = 0;
        // At the top level of a declaration, the indexes are left in s.indexes, with no bounds
        // check, no read and the stack as it is.
        if (s.declaration_mode && s.depth == 0) return 0;
        VariableRecord* v = variable_record(e, var);
        int dim_count = v ? std::clamp<int>(v->dim_count, 0, kMaxDimensions) : 0;
        for (int k = 0; k < count; ++k) {
            uint32_t dim = v ? v->dims[size_t(k)] : 0;
            // The check is unsigned: index 5 against a dimension of 5 fails because 5 > 4, and a
            // negative index becomes a huge value and fails too.
            if (uint32_t(s.indexes[size_t(k)]) > dim - 1u) {
                report_script_error(e, kErrIndexOutOfRange, 1);
                return -1;
            }
        }
        // Row-major flattening: each index is multiplied by the product of the later dimensions.
        // With dims {3,4}, indexes {2,1} give 2*4+1 = 9, and a lone index {2} gives 8, since
        // missing trailing indexes count as 0.
        uint64_t element = 0;
        for (int k = 0; k < dim_count; ++k) {
            uint64_t stride = 1;
            for (int j = k + 1; j < dim_count; ++j) stride *= v->dims[size_t(j)];
            uint64_t index = k < count ? s.indexes[size_t(k)] : 0;
            element += index * stride;
        }
        s.ref_element = int64_t(element);
        // The placeholder and the indexes are dropped, and the element's value takes the
        // placeholder's slot.
        s.top = slot;
        EvalEntry* out = push();
        return push_variable(var, int64_t(element), *out, double_arith());
    }

    // The constant is converted to the arithmetic in force; under integer arithmetic a double
    // passes through trunc_to_i64.
    int op_constant(uint8_t code, const uint8_t* p, uint16_t n) {
        int64_t iv;
        double dv;
        bool is_double;
        if (!read_constant(code, p, n, &iv, &dv, &is_double)) return bad_code();
        EvalEntry* slot = push();
        if (!slot) return bad_code();
        if (double_arith()) slot->d = is_double ? dv : double(iv);
        else slot->i = is_double ? trunc_to_i64(dv) : iv;
        return 0;
    }

    // Unary operators work in place on the top entry.
    int op_unary(uint8_t code) {
        if (s.top < 1) return bad_code();
        EvalEntry& x = s.stack[s.top - 1u];
        if (code == op::kNeg) {
            if (double_arith()) x.d = -x.d;
            else x.i = wrap_neg(x.i);
            return 0;
        }
        if (code == op::kToText) {
            // The number is formatted by the current arithmetic, and the entry becomes text; "%f"
            // gives six decimals, so 1.5 becomes "1.500000".
            char buf[400];
            int n = double_arith() ? std::snprintf(buf, sizeof buf, "%f", x.d)
                                   : std::snprintf(buf, sizeof buf, "%" PRId64, x.i);
            return set_text(x, buf, size_t(std::max(n, 0)));
        }
        // kToInt: a number without text keeps its value.
        if (x.text) {
            // Base-10 parse of the leading digits: "12ab" gives 12, and a text with no leading
            // number gives 0.
            x.i = std::strtoll(text_of(x.text), nullptr, 10);
            x.text = 0;
        }
        return 0;
    }

    // Pops the right operand r and writes the result into l, the new top.
    int op_binary(uint8_t code) {
        if (s.top < 2) return bad_code();
        s.top--;
        EvalEntry& r = s.stack[s.top];
        EvalEntry& l = s.stack[s.top - 1u];
        // Text + text appends r into l's buffer, cut at kTextMax. With ln 4090 and rn 10, only 5
        // bytes are taken. r's buffer is not given back.
        if (code == op::kAdd && r.text) {
            if (!l.text) return mixed_types();
            uint16_t ln = s.text_lengths[l.text];
            uint16_t rn = s.text_lengths[r.text];
            size_t take = std::min<size_t>(rn, size_t(kTextMax - ln));
            std::memcpy(text_of(l.text) + ln, text_of(r.text), take);
            s.text_lengths[l.text] = uint16_t(ln + take);
            text_of(l.text)[ln + take] = 0;
            r.text = 0;
            return 0;
        }
        if ((code == op::kEq || code == op::kNe) && r.text) {
            if (!l.text) return mixed_types();
            bool same = s.text_lengths[l.text] == s.text_lengths[r.text] &&
                        std::memcmp(text_of(l.text), text_of(r.text), s.text_lengths[l.text]) == 0;
            // v is 1 for kEq on equal texts or kNe on differing ones, and 0 otherwise.
            int64_t v = (code == op::kEq) == same ? 1 : 0;
            // Both parts, so that either arithmetic reads the result.
            l.i = v;
            l.d = double(v);
            l.text = r.text = 0;
            return 0;
        }
        // A text on the left with a number on the right fails for +, == and !=; other operators
        // read a text entry's numeric parts, which are 0.
        if ((code == op::kAdd || code == op::kEq || code == op::kNe) && l.text) return mixed_types();
        if (!double_arith()) {
            // A text entry compares as its integer part 0.
            if (is_comparison(code)) {
                // The result of a comparison is a number, so the text mark is cleared.
                l.i = int_binary(code, l.text ? 0 : l.i, r.text ? 0 : r.i);
                l.text = 0;
            } else {
                l.i = int_binary(code, l.i, r.i);
            }
            return 0;
        }
        switch (code) {
        case op::kAdd: l.d += r.d; return 0;
        case op::kSub: l.d -= r.d; return 0;
        case op::kMul: l.d *= r.d; return 0;
        // Float division by zero gives 0.0.
        case op::kDiv: l.d = r.d == 0.0 ? 0.0 : l.d / r.d; return 0;
        // Under float arithmetic, remainder and bitwise operators leave l unchanged.
        case op::kRem:
        case op::kBitAnd:
        case op::kBitOr:
        case op::kBitXor: return 0;
        case op::kAnd: l.d = (l.d != 0.0 && r.d != 0.0) ? 1.0 : 0.0; return 0;
        case op::kOr: l.d = (l.d != 0.0 || r.d != 0.0) ? 1.0 : 0.0; return 0;
        default: break;
        }
        // Only comparisons reach this point; the result is 1.0 or 0.0.
        bool v = false;
        switch (code) {
        case op::kEq: v = l.d == r.d; break;
        case op::kNe: v = l.d != r.d; break;
        case op::kGt: v = l.d > r.d; break;
        case op::kLt: v = l.d < r.d; break;
        case op::kGe: v = l.d >= r.d; break;
        default: v = l.d <= r.d; break;
        }
        l.d = v ? 1.0 : 0.0;
        l.text = 0;
        return 0;
    }

    // kComma does nothing, and any unknown opcode is malformed code.
    int step(uint8_t code, const uint8_t* p, uint16_t n) {
        switch (code) {
        case op::kText: return op_text(p, n);
        case op::kVar:
        case op::kElement:
        case op::kWhole: return op_variable(code, p, n);
        case op::kClose: return op_close();
        case op::kI8:
        case op::kI16:
        case op::kI32:
        case op::kI64:
        case op::kF64: return op_constant(code, p, n);
        case op::kNeg:
        case op::kToText:
        case op::kToInt: return op_unary(code);
        case op::kAdd: case op::kSub: case op::kMul: case op::kDiv: case op::kRem:
        case op::kEq: case op::kNe: case op::kGt: case op::kLt: case op::kGe: case op::kLe:
        case op::kBitAnd: case op::kBitOr: case op::kBitXor: case op::kAnd: case op::kOr:
            return op_binary(code);
        case op::kComma: return 0;
        default: return bad_code();
        }
    }
};

}  // namespace

// Each token is three header bytes plus n payload bytes, so a token with n = 4 advances pos by 7.
// A failure sets failed and returns -1, leaving entry 0 as it stood; an empty expression leaves
// the zeroed entry, value 0.
int run_expression(Engine& e, const uint8_t* code, uint32_t length, uint8_t mode) {
    EvalState& s = e.script.eval;
    reset_state(s, mode);
    Eval ev{e, s};
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 3) {
            s.failed = 1;
            return ev.bad_code();
        }
        uint8_t opcode = code[pos];
        uint16_t n = uint16_t(code[pos + 1] | code[pos + 2] << 8);
        // The check is written as a subtraction so pos+3+n cannot overflow; the earlier test
        // guarantees length-pos >= 3.
        if (n > length - pos - 3) {
            s.failed = 1;
            return ev.bad_code();
        }
        if (ev.step(opcode, code + pos + 3, n) != 0) {
            s.failed = 1;
            return -1;
        }
        pos += 3u + n;
    }
    return 0;
}

namespace {

// Copies the text in entry 0, cut at a Shift JIS character boundary to fit dest.size()-1 bytes
// plus the zero, and returns the bytes copied. It returns 0 when entry 0 holds no text or dest is
// empty.
uint32_t copy_text_result(Engine& e, std::span<char> dest) {
    EvalState& s = e.script.eval;
    const EvalEntry& r = s.stack[0];
    if (!r.text || !s.text_buffers[r.text] || dest.empty()) return 0;
    std::string_view text(s.text_buffers[r.text].get(), s.text_lengths[r.text]);
    size_t n = sjis_prefix_length(text, dest.size() - 1);
    std::memcpy(dest.data(), text.data(), n);
    dest[n] = 0;
    return uint32_t(n);
}

}  // namespace

// A failed run still returns whatever entry 0 holds; eval_failed tells the cases apart.
int64_t eval_int(Engine& e, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 1);
    return e.script.eval.stack[0].i;
}
int64_t eval_float_as_int(Engine& e, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 2);
    return trunc_to_i64(e.script.eval.stack[0].d);
}
double eval_int_as_double(Engine& e, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 1);
    return double(e.script.eval.stack[0].i);
}
double eval_float(Engine& e, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 2);
    return e.script.eval.stack[0].d;
}
uint32_t eval_string_int(Engine& e, std::span<char> dest, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 3);
    return copy_text_result(e, dest);
}
uint32_t eval_string_float(Engine& e, std::span<char> dest, const uint8_t* code, uint32_t length) {
    run_expression(e, code, length, 4);
    return copy_text_result(e, dest);
}

namespace {

// Only types 1 to 4 are accepted; any other reports damaged data and marks the evaluation failed.
bool bad_type(Engine& e, uint32_t type) {
    if (type >= 1 && type <= 4) return false;
    report_script_error(e, kErrScriptDataDamaged, 1);
    e.script.eval.failed = 1;
    return true;
}

}  // namespace

// Odd types (1, 3) use integer arithmetic and even types (2, 4) use float. For text, only type 4
// is float.
int64_t eval_int_by_type(Engine& e, uint32_t type, const uint8_t* code, uint32_t length) {
    if (bad_type(e, type)) return 0;
    return type % 2 ? eval_int(e, code, length) : eval_float_as_int(e, code, length);
}
double eval_double_by_type(Engine& e, uint32_t type, const uint8_t* code, uint32_t length) {
    if (bad_type(e, type)) return 0;
    return type % 2 ? eval_int_as_double(e, code, length) : eval_float(e, code, length);
}
uint32_t eval_string_by_type(Engine& e, uint32_t type, std::span<char> dest, const uint8_t* code, uint32_t length) {
    if (bad_type(e, type)) return 0;
    return type == 4 ? eval_string_float(e, dest, code, length) : eval_string_int(e, dest, code, length);
}

namespace {

// The tokens as steps of the integer fast path, or left to the general steps when any token is one the path does
// not take: texts, element references, system variables, and every malformed token (the token
// loop reports those).
// Once per record: kept out of the path that runs the decoded steps.
[[gnu::noinline]] void decode_fast(FastExpression& x, const uint8_t* code, uint32_t length) {
    // general_steps is set first, so every early return leaves it. decode_int_expression decodes
    // only a not_decoded record, so a rejected record is never decoded again.
    x.state = DecodeState::general_steps;
    x.steps.clear();
    // depth follows the stack height the steps would reach.
    int depth = 0;
    int32_t ref = 0;
    uint8_t prefix = 0;
    for (uint32_t pos = 0; pos < length;) {
        if (length - pos < 3) return;
        uint8_t opcode = code[pos];
        uint16_t n = uint16_t(code[pos + 1] | code[pos + 2] << 8);
        if (n > length - pos - 3) return;
        const uint8_t* p = code + pos + 3;
        pos += 3u + n;
        FastStep step;
        step.op = opcode;
        switch (opcode) {
        case op::kI8:
        case op::kI16:
        case op::kI32:
        case op::kI64:
        case op::kF64: {
            int64_t iv;
            double dv;
            bool is_double;
            if (!read_constant(opcode, p, n, &iv, &dv, &is_double)) return;
            step.op = kFastConstant;
            // Doubles are truncated at decode time, as op_constant does under integer arithmetic.
            step.value = is_double ? trunc_to_i64(dv) : iv;
            depth++;
            break;
        }
        case op::kVar:
            if (n < 5) return;
            step.var = read_i32(p + 1);
            // System variables are rejected because their values come from getters.
            if (step.var < kFirstUserVariable) return;
            // ref ends as the last plain variable read, matching what store_reference leaves after
            // the token loop.
            ref = step.var;
            prefix = prefix_kind(p[0]);
            depth++;
            break;
        // A comma emits no step; continue also skips the depth check.
        case op::kComma: continue;
        case op::kNeg:
            if (depth < 1) return;
            break;
        // A binary operator fuses with a directly preceding constant or variable push: [var
        // a][const 3][+] becomes [var a][+ with value 3]. depth still drops by one, since the
        // fused push had raised it.
        case op::kAdd: case op::kSub: case op::kMul: case op::kDiv: case op::kRem:
        case op::kEq: case op::kNe: case op::kGt: case op::kLt: case op::kGe: case op::kLe:
        case op::kBitAnd: case op::kBitOr: case op::kBitXor: case op::kAnd: case op::kOr:
            if (depth < 2) return;
            depth--;
            if (!x.steps.empty()) {
                FastStep& last = x.steps.back();
                if (last.op == kFastConstant || last.op == op::kVar) {
                    last.operand = last.op == kFastConstant ? FastOperand::value : FastOperand::variable;
                    last.op = opcode;
                    continue;
                }
            }
            break;
        default: return;
        }
        // Deeper expressions stay with the general steps, so run_steps' fixed array of kFastDepth
        // entries never overflows.
        if (depth > kFastDepth) return;
        x.steps.push_back(step);
    }
    x.depth = uint8_t(depth);
    x.ref_variable = ref;
    x.ref_prefix = prefix;
    x.state = DecodeState::decoded;
}

// Runs decoded steps into st; false when a variable read needs the token loop (a text, or a
// number outside the table).
[[gnu::always_inline]] inline bool run_steps(const Engine& e, const FastExpression& x, int64_t (&st)[kFastDepth], int* depth) {
    // Only element 0 of a variable is read; a number outside the table or a text variable sends
    // the expression back to the token loop.
    const VariableRecord* vars = e.script.variables.data();
    size_t var_count = e.script.variables.size();
    auto read = [vars, var_count](const FastStep& k, int64_t* out) {
        if (size_t(k.var) >= var_count) return false;
        const VariableRecord& v = vars[size_t(k.var)];
        if (v.type == 3) return false;
        *out = element_as_int(v, 0);
        return true;
    };
    int n = 0;
    // With one step, the result is that step's constant or variable value.
    if (x.steps.size() == 1) {
        // A lone constant or variable, the commonest expression, without the loop's dispatch.
        const FastStep& k = x.steps[0];
        if (k.op == kFastConstant) st[0] = k.value;
        else if (!read(k, &st[0])) return false;
        n = 1;
    } else {
        for (const FastStep& k : x.steps) {
            switch (k.op) {
            case kFastConstant: st[n++] = k.value; break;
            case op::kVar:
                if (!read(k, &st[n])) return false;
                n++;
                break;
            case op::kNeg: st[n - 1] = wrap_neg(st[n - 1]); break;
            default: {
                int64_t r;
                if (k.operand == FastOperand::value) {
                    r = k.value;
                } else if (k.operand == FastOperand::variable) {
                    if (!read(k, &r)) return false;
                } else {
                    // Without an immediate operand, the right value is popped from the stack.
                    r = st[--n];
                }
                // The commonest operators in place, the others through the one table of them.
                int64_t& l = st[n - 1];
                switch (k.op) {
                case op::kAdd: l = wrap_add(l, r); break;
                case op::kSub: l = wrap_sub(l, r); break;
                case op::kMul: l = wrap_mul(l, r); break;
                default: l = int_binary(k.op, l, r); break;
                }
                break;
            }
            }
        }
    }
    *depth = n;
    return true;
}

// Runs decoded steps and leaves the evaluator as the token loop would; false, with nothing
// changed, when a variable read needs the token loop.
bool run_fast(Engine& e, const FastExpression& x, int64_t* result) {
    int64_t st[kFastDepth];
    int n = 0;
    if (!run_steps(e, x, st, &n)) return false;
    EvalState& s = e.script.eval;
    // Integer mode 1 with the steps' entries, top and reference copied in, as the token loop would
    // end. ref_element stays 0 and no text buffer is in use.
    reset_state(s, 1);
    for (int k = 0; k < n; ++k) s.stack[size_t(k)] = EvalEntry{st[k], 0, 0};
    s.top = uint16_t(n);
    s.ref_variable = x.ref_variable;
    s.ref_prefix = x.ref_prefix;
    *result = s.stack[0].i;
    return true;
}

}  // namespace

// EvalState is left untouched; with no entries the value is 0, as a reset entry 0 would give.
bool int_steps_value(const Engine& e, const FastExpression& fast, int64_t* value) {
    int64_t st[kFastDepth];
    int n = 0;
    if (!run_steps(e, fast, st, &n)) return false;
    *value = n > 0 ? st[0] : 0;
    return true;
}

void decode_int_expression(FastExpression& fast, const uint8_t* code, uint32_t length) {
    if (fast.state == DecodeState::not_decoded) decode_fast(fast, code, length);
}

bool eval_int_decoded(Engine& e, const FastExpression& fast, int64_t* value) {
    const EvalState& s = e.script.eval;
    // The decoded path is skipped while variable tokens are off or in declaration mode, because
    // the token loop treats refusal and declarations differently.
    return fast.state == DecodeState::decoded && s.variables_enabled && !s.declaration_mode && run_fast(e, fast, value);
}

// Only the integer types 1 and 3 try the decoded path; otherwise, or when it answers false, the
// token loop runs and reports as usual.
int64_t eval_int_by_type_cached(Engine& e, uint32_t type, FastExpression* fast, const uint8_t* code,
                                uint32_t length) {
    if (fast && (type == 1 || type == 3)) {
        decode_int_expression(*fast, code, length);
        int64_t value;
        if (eval_int_decoded(e, *fast, &value)) return value;
    }
    return eval_int_by_type(e, type, code, length);
}

// Switching off makes every variable token refuse through refusal_flag.
void init_expr_opcodes(Engine& e, bool enable) { e.script.eval.variables_enabled = enable ? 1 : 0; }

bool eval_failed(const Engine& e) { return e.script.eval.failed != 0; }

}  // namespace vantox
