#pragma once
// Decoded forms of the commonest work of the script machine, run inline by the scheduler's loop:
// integer assignments into user variables and the integer arithmetic of their values. Each form
// gives exactly what the general steps give, and answers false, having changed nothing, where
// they must run instead.

#include <cstddef>
#include <cstdint>

#include "base/int_math.h"
#include "core/engine.h"
#include "script/state.h"

namespace vantox {

// A number variable's element as integer arithmetic reads it: 0 outside the variable and for
// variables that hold no number.
inline int64_t element_as_int(const VariableRecord& v, int64_t element) {
    if (element < 0 || element >= v.element_count) return 0;
    if (v.type == 1) return v.ints[size_t(element)];
    if (v.type == 2) return trunc_to_i64(v.doubles[size_t(element)]);
    return 0;
}

// Assignment operator op (0 '=' .. 8 '^=') on a number; division by 0 and operators above 8
// leave it as it was.
inline void apply_int_operator(int64_t& x, uint32_t op, int64_t value) {
    switch (op) {
    case 0: x = value; break;
    case 1: x = wrap_add(x, value); break;
    case 2: x = wrap_sub(x, value); break;
    case 3: x = wrap_mul(x, value); break;
    case 4: if (value != 0) x = int_div(x, value); break;
    case 5: if (value != 0) x = int_rem(x, value); break;
    case 6: x &= value; break;
    case 7: x |= value; break;
    case 8: x ^= value; break;
    default: break;  // outside the format's operators
    }
}

// The value decoded steps leave in entry 0, as eval_int gives it, without touching the
// evaluator; false when a read needs the token loop (a text, or a variable outside the table).
bool int_steps_value(const Engine& e, const FastExpression& fast, int64_t* value);

// Decodes instruction i of the task, an assignment, on its first run: decoded, or left to the
// general steps.
void decode_fast_assignment(Engine& e, const TaskContext& t, uint32_t i, FastAssignment& a);

// Instruction i of the task, an assignment, run through its decoded form: the variable gets what
// the assignment's own steps would give it, no report is possible, and the evaluator is left as
// after a successful evaluation (nothing reads its other fields before the next evaluation
// resets them). False, with nothing done, when the own steps must run.
inline bool run_decoded_assignment(Engine& e, const TaskContext& t, uint32_t i) {
    FastAssignment& a = t.fast_assignments[i];
    if (a.state != DecodeState::decoded) {
        if (a.state != DecodeState::not_decoded) return false;
        decode_fast_assignment(e, t, i, a);
        if (a.state != DecodeState::decoded) return false;
    }
    ScriptState& s = e.script;
    // The load-time and declaration evaluations take other paths through the evaluator.
    if (!s.eval.variables_enabled || s.eval.declaration_mode) return false;
    VariableRecord* vars = s.variables.data();
    size_t count = s.variables.size();
    if (size_t(a.var) >= count) return false;
    VariableRecord& v = vars[size_t(a.var)];
    if (v.type != 1 || v.element_count < 1 || v.ints.empty()) return false;
    int64_t value;
    if (a.shape == AssignedValue::constant) {
        value = a.constant;
    } else if (a.shape == AssignedValue::variable) {
        if (size_t(a.value_var) >= count) return false;
        const VariableRecord& w = vars[size_t(a.value_var)];
        if (w.type == 3) return false;
        value = element_as_int(w, 0);
    } else if (!int_steps_value(e, *a.value, &value)) {
        return false;
    }
    apply_int_operator(v.ints[0], a.op, value);
    s.eval.failed = 0;
    return true;
}

}  // namespace vantox
