// Declarations of the three variable types and the assignment command with its nine operators.

#include <memory>

#include "base/int_math.h"
#include "base/sjis.h"
#include "script/command_list.h"
#include "script/decoded.h"
#include "script/evaluator.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

namespace {

constexpr uint32_t kTextMax = kEvalTextSize - 1;

// The element's slot, or null when the element lies outside the variable.
template <class T>
T* slot(std::vector<T>& values, const VariableRecord& v, int64_t element) {
    if (element < 0 || element >= v.element_count || size_t(element) >= values.size()) return nullptr;
    return &values[size_t(element)];
}

// The expression code of a record; false (reported) when the record is missing or its code
// lies outside the script.
bool record_code(Engine& e, const uint8_t* record, const uint8_t** code, uint32_t* length) {
    return record && argument_code(e, record, code, length);
}

int declare(Engine& e, int code, uint8_t type) {
    if (fetch_command_args(e, code) < 0) return -1;
    const uint8_t *target = record_at(e, 1), *initial = target ? record_at(e, 2) : nullptr;
    const uint8_t *tcode, *icode;
    uint32_t tlen, ilen;
    if (!record_code(e, target, &tcode, &tlen) || !record_code(e, initial, &icode, &ilen)) return -1;
    EvalState& s = e.script.eval;
    s.declaration_mode = 1;
    eval_int(e, tcode, tlen);
    s.declaration_mode = 0;
    if (eval_failed(e)) return -1;
    // Only a user variable of the table can be declared: a target without a variable (or a
    // system variable) would otherwise re-create another variable's record.
    int32_t var = s.ref_variable;
    VariableRecord* v = var >= kFirstUserVariable ? variable_record(e, var) : nullptr;
    if (!v) {
        report_script_error(e, kErrVariableMissing, 1);
        return -1;
    }
    // Dimensions are checked before the record changes, so a refused declaration leaves the
    // variable as it was.
    VariableRecord shape;
    shape.dim_count = int8_t(s.index_count);
    for (int k = 0; k < s.index_count && k < kMaxDimensions; ++k) shape.dims[size_t(k)] = uint32_t(s.indexes[size_t(k)]);
    if (compute_element_count(e, shape) < 0) return -1;
    uint32_t itype = initial[2];
    int64_t ivalue = 0;
    double dvalue = 0;
    std::unique_ptr<char[]> text(new char[kEvalTextSize]);
    text[0] = 0;
    uint32_t tlength = 0;
    if (type == 1) ivalue = eval_int_by_type(e, itype, icode, ilen);
    else if (type == 2) dvalue = eval_double_by_type(e, itype, icode, ilen);
    else tlength = eval_string_by_type(e, 3, {text.get(), kEvalTextSize}, icode, ilen);
    if (eval_failed(e)) return -1;
    v->dim_count = shape.dim_count;
    v->dims = shape.dims;
    if (type == 1) return alloc_int_variable(e, var, ivalue);
    if (type == 2) return alloc_float_variable(e, var, dvalue);
    return alloc_string_variable(e, var, std::string_view(text.get(), tlength));
}

}  // namespace

int cmd_declare_int(Engine& e) { return declare(e, command_code("int"), 1); }
int cmd_declare_float(Engine& e) { return declare(e, command_code("double"), 2); }
int cmd_declare_string(Engine& e) { return declare(e, command_code("text"), 3); }

namespace {

void apply_int_op(VariableRecord& v, int64_t element, uint32_t op, int64_t value) {
    if (int64_t* x = slot(v.ints, v, element)) apply_int_operator(*x, op, value);
}

// The expression code of a record as argument_code finds it, without its report.
bool code_in_script(const TaskContext& t, const uint8_t* record, const uint8_t** code, uint32_t* length) {
    uint32_t len = get_u32(record + 4), off = get_u32(record + 8);
    if (uint64_t(off) + len > t.argument_data_size) return false;
    *code = t.argument_data + off;
    *length = len;
    return true;
}

}  // namespace

// The decoded form serves an assignment whose target is a user variable named without an index
// and whose value is an integer expression that decodes. Anything else (and every malformed
// instruction, which the own steps report) is left to the own steps.
void decode_fast_assignment(Engine& e, const TaskContext& t, uint32_t i, FastAssignment& a) {
    a.state = DecodeState::general_steps;
    if (t.argument_counts[i] < 2) return;
    const uint8_t* target = t.first_records[i];
    const uint8_t* value = target + formats::kArgumentRecordSize;
    FastExpression* tfast = argument_cache(e, target);
    FastExpression* vfast = argument_cache(e, value);
    const uint8_t *tcode, *vcode;
    uint32_t tlen, vlen;
    if (!tfast || !vfast || !code_in_script(t, target, &tcode, &tlen) || !code_in_script(t, value, &vcode, &vlen))
        return;
    if (target[2] < 1 || target[2] > 4 || (value[2] != 1 && value[2] != 3)) return;
    // The target is decoded for its shape only: the own steps read its value and drop it.
    decode_int_expression(*tfast, tcode, tlen);
    decode_int_expression(*vfast, vcode, vlen);
    if (tfast->state != DecodeState::decoded || tfast->steps.size() != 1 || tfast->steps[0].op != op::kVar ||
        vfast->state != DecodeState::decoded)
        return;
    a.var = tfast->steps[0].var;
    a.op = value[3];
    a.value = vfast;
    a.shape = AssignedValue::steps;
    if (vfast->steps.size() == 1) {
        const FastStep& k = vfast->steps[0];
        a.shape = k.op == op::kVar ? AssignedValue::variable : AssignedValue::constant;
        a.value_var = k.var;
        a.constant = k.value;
    }
    a.state = DecodeState::decoded;
}

void assign_int_op(Engine& e, int64_t var, int64_t element, uint32_t op, int64_t value) {
    if (VariableRecord* v = variable_record(e, var)) apply_int_op(*v, element, op, value);
}

void assign_float_op(Engine& e, int64_t var, int64_t element, uint32_t op, double value) {
    VariableRecord* v = variable_record(e, var);
    double* x = v ? slot(v->doubles, *v, element) : nullptr;
    if (!x) return;
    int64_t a = trunc_to_i64(*x), b = trunc_to_i64(value);
    switch (op) {
    case 0: *x = value; break;
    case 1: *x += value; break;
    case 2: *x -= value; break;
    case 3: *x *= value; break;
    case 4: if (value != 0.0) *x /= value; break;
    case 5: if (b != 0) *x = double(int_rem(a, b)); break;
    case 6: *x = double(a & b); break;
    case 7: *x = double(a | b); break;
    case 8: *x = double(a ^ b); break;
    default: break;
    }
}

int cmd_assign(Engine& e) {
    const TaskContext* t = e.script.current_task;
    uint32_t i = e.script.current_instruction;
    if (t && t->fast_assignments && i < t->instruction_count && run_decoded_assignment(e, *t, i)) return 0;
    const uint8_t *target = record_at(e, 1), *source = target ? record_at(e, 2) : nullptr;
    const uint8_t *tcode, *vcode;
    uint32_t tlen, vlen;
    if (!record_code(e, target, &tcode, &tlen) || !record_code(e, source, &vcode, &vlen)) return -1;
    // The value's record follows the target's, and so does its decoded form.
    FastExpression* tfast = argument_cache(e, target);
    FastExpression* sfast = tfast ? tfast + 1 : nullptr;
    eval_int_by_type_cached(e, target[2], tfast, tcode, tlen);
    // A target that failed (an index out of range) names no element: nothing is written.
    if (eval_failed(e)) return -1;
    int32_t var = e.script.eval.ref_variable;
    int64_t element = int32_t(uint32_t(uint64_t(e.script.eval.ref_element)));
    uint32_t vtype = source[2], op = source[3];
    VariableRecord* v = variable_record(e, var);
    if (!v) {
        report_script_error(e, kErrVariableMissing, 1);
        return -1;
    }
    if (var >= kFirstUserVariable) {
        if (v->type == 1) {
            int64_t value = eval_int_by_type_cached(e, vtype, sfast, vcode, vlen);
            if (eval_failed(e)) return -1;
            apply_int_op(*v, element, op, value);
            return 0;
        }
        if (v->type == 2) {
            double value = eval_double_by_type(e, vtype, vcode, vlen);
            if (eval_failed(e)) return -1;
            assign_float_op(e, var, element, op, value);
            return 0;
        }
        if (v->type == 3 && op <= 1) {
            std::unique_ptr<char[]> buf(new char[kEvalTextSize]);
            buf[0] = 0;
            std::string text;
            if (op == 1) {
                const std::string* old = get_string_element(e, var, element);
                if (old) text = *old;
            }
            uint32_t n = eval_string_by_type(e, vtype, {buf.get(), kEvalTextSize}, vcode, vlen);
            if (eval_failed(e)) return -1;
            // An appended text is cut to the 4095 bytes a text may hold, at a character start.
            text.append(buf.get(), n);
            sjis_truncate(text, kTextMax);
            store_string_element(e, var, element, text);
            return 0;
        }
        report_script_error(e, kErrWrongVariableType, 1);
        return -1;
    }
    if (v->type == 1) {
        int64_t value = eval_int_by_type_cached(e, vtype, sfast, vcode, vlen);
        if (eval_failed(e)) return -1;
        return set_sysvar_int(e, var, element, value) < 0 ? -1 : 0;
    }
    if (v->type == 3) {
        std::unique_ptr<char[]> buf(new char[kEvalTextSize]);
        buf[0] = 0;
        uint32_t n = eval_string_by_type(e, vtype, {buf.get(), kEvalTextSize}, vcode, vlen);
        if (eval_failed(e)) return -1;
        return set_sysvar_string(e, var, element, std::string_view(buf.get(), n)) < 0 ? -1 : 0;
    }
    return 0;
}

}  // namespace vantox
