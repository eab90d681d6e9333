/*
 * Reads, stores and creates script variables, each kept in the engine's variable table at the
 * index of its number. Number reads below kFirstUserVariable come from the system-variable
 * getters; text reads still need a text record, whose element the getter fills first. Stores
 * convert between int and double and report a fatal wrong-type error for text and number
 * mismatches. init_script_variables walks the vtv.vbn definitions. For the globals it first weighs
 * the whole file against kMaxDeclaredBytes, then creates each selected variable with the alloc
 * functions, which size storage from the dims set just before.
 */
#include "script/variables.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/int_math.h"
#include "core/engine.h"
#include "core/errors.h"
#include "script/evaluator.h"

namespace vantox {

// A negative number or one past the table gives null, so every caller can treat an unknown number
// like an undeclared one.
VariableRecord* variable_record(Engine& e, int64_t var) {
    auto& t = e.script.variables;
    if (var < 0 || uint64_t(var) >= t.size()) return nullptr;
    return &t[size_t(var)];
}

namespace {

bool in_range(const VariableRecord& v, int64_t element) { return element >= 0 && element < v.element_count; }

// A type-mismatch store; fatal, so the caller's -1 ends the command.
int report_wrong_type(Engine& e) {
    report_script_error(e, kErrWrongVariableType, 1);
    return -1;
}

}  // namespace

int64_t get_int_element(Engine& e, int64_t var, int64_t element) {
    // A system number never consults its record: the value comes only from get_sysvar_int,
    // whatever type the record holds.
    if (var >= 0 && var < kFirstUserVariable) return get_sysvar_int(e, int32_t(var), element);
    VariableRecord* v = variable_record(e, var);
    // An unknown number or an element outside 0..element_count-1 reads as 0, and so does a text or
    // undeclared (type 0) record.
    if (!v || !in_range(*v, element)) return 0;
    if (v->type == 1) return v->ints[size_t(element)];
    if (v->type == 2) return trunc_to_i64(v->doubles[size_t(element)]);
    return 0;
}

double get_float_element(Engine& e, int64_t var, int64_t element) {
    if (var >= 0 && var < kFirstUserVariable) return get_sysvar_double(e, int32_t(var), element);
    VariableRecord* v = variable_record(e, var);
    if (!v || !in_range(*v, element)) return 0.0;
    if (v->type == 2) return v->doubles[size_t(element)];
    if (v->type == 1) return double(v->ints[size_t(element)]);
    return 0.0;
}

const std::string* get_string_element(Engine& e, int64_t var, int64_t element) {
    VariableRecord* v = variable_record(e, var);
    // The system value is written into the record's own element, so the returned pointer stays
    // valid after the call until that element is stored again or resized.
    if (!v || v->type != 3 || !in_range(*v, element)) return nullptr;
    std::string& slot = v->texts[size_t(element)];
    if (var < kFirstUserVariable) get_sysvar_string(e, int32_t(var), element, slot);
    return &slot;
}

int store_int_element(Engine& e, int64_t var, int64_t element, int64_t value) {
    VariableRecord* v = variable_record(e, var);
    // A null record is reported as a wrong type too, which is fatal; an out-of-range element gives
    // -1 below with no report.
    if (!v || v->type == 0 || v->type == 3) return report_wrong_type(e);
    if (!in_range(*v, element)) return -1;
    if (v->type == 1) v->ints[size_t(element)] = value;
    else v->doubles[size_t(element)] = double(value);
    return 0;
}

int store_float_element(Engine& e, int64_t var, int64_t element, double value) {
    VariableRecord* v = variable_record(e, var);
    if (!v || v->type == 0 || v->type == 3) return report_wrong_type(e);
    if (!in_range(*v, element)) return -1;
    if (v->type == 1) v->ints[size_t(element)] = trunc_to_i64(value);
    else v->doubles[size_t(element)] = value;
    return 0;
}

int store_zero_element(Engine& e, int64_t var, int64_t element) {
    VariableRecord* v = variable_record(e, var);
    // The store is picked by the record's type; a null or undeclared record falls to
    // store_int_element, which reports the wrong type.
    if (v && v->type == 3) return store_string_element(e, var, element, "");
    if (v && v->type == 2) return store_float_element(e, var, element, 0.0);
    return store_int_element(e, var, element, 0);
}

int store_string_element(Engine& e, int64_t var, int64_t element, std::string_view text) {
    VariableRecord* v = variable_record(e, var);
    if (!v || v->type != 3) return report_wrong_type(e);
    if (!in_range(*v, element)) return -1;
    // The text may be a part of the element itself; build the new value before replacing it.
    std::string copy(text);
    v->texts[size_t(element)] = std::move(copy);
    return 0;
}

namespace {

// The element count of dims without touching the record. -1 after the report.
int64_t count_elements(Engine& e, int dim_count, const std::array<uint32_t, 8>& dims) {
    int64_t count = 1;
    // Dimensions are read as signed 32 bits, so a stored value with the top bit set counts as
    // below 1 and is refused. The count is checked after each product, so with dims {2000, 3000}
    // it stops at 6,000,000, which is over the limit.
    for (int i = 0; i < dim_count && i < kMaxDimensions; ++i) {
        int64_t d = int32_t(dims[size_t(i)]);
        if (d < 1) {
            report_script_error(e, kErrBadElementCount, 1);
            return -1;
        }
        count *= d;
        if (count > kMaxElements) {
            report_script_error_fmt(e, kErrTooManyElements, 1, {int64_t(kMaxElements)});
            return -1;
        }
    }
    return count;
}

}  // namespace

int compute_element_count(Engine& e, VariableRecord& v) {
    // dim_count is checked here because count_elements would only clamp it. A dim_count of 0 runs
    // no loop and gives one element.
    if (v.dim_count < 0 || v.dim_count > kMaxDimensions) {
        report_script_error(e, kErrBadElementCount, 1);
        return -1;
    }
    int64_t n = count_elements(e, v.dim_count, v.dims);
    if (n < 0) return -1;
    v.element_count = n;
    return 0;
}

namespace {

// Gives the variable its type and every element of its current dimensions the initial value.
template <class T>
int alloc_variable(Engine& e, int64_t var, uint8_t type, std::vector<T> VariableRecord::*elements, T initial) {
    VariableRecord* v = variable_record(e, var);
    if (!v) return -1;
    v->type = type;
    // The count comes from the record's current dim_count and dims, so these must be set before
    // the alloc call, as init_script_variables does.
    if (compute_element_count(e, *v) < 0) return -1;
    ((*v).*elements).assign(size_t(v->element_count), std::move(initial));
    return 0;
}

}  // namespace

int alloc_int_variable(Engine& e, int64_t var, int64_t initial) {
    return alloc_variable(e, var, 1, &VariableRecord::ints, initial);
}

int alloc_float_variable(Engine& e, int64_t var, double initial) {
    return alloc_variable(e, var, 2, &VariableRecord::doubles, initial);
}

int alloc_string_variable(Engine& e, int64_t var, std::string_view initial) {
    return alloc_variable(e, var, 3, &VariableRecord::texts, std::string(initial));
}

int resize_1d_array(Engine& e, int64_t var, int64_t n) {
    VariableRecord* v = variable_record(e, var);
    // A null or undeclared record is left untouched and gives 0, not an error.
    if (!v || v->type < 1 || v->type > 3) return 0;
    if (n < 1) {
        report_script_error(e, kErrBadElementCount, 1);
        return -1;
    }
    if (n > kMaxElements) {
        report_script_error_fmt(e, kErrTooManyElements, 1, {int64_t(kMaxElements)});
        return -1;
    }
    if (v->type == 1) v->ints.resize(size_t(n), 0);
    if (v->type == 2) v->doubles.resize(size_t(n), 0.0);
    if (v->type == 3) v->texts.resize(size_t(n));
    v->dim_count = 1;
    // All old dimensions are cleared so that only dims[0] describes the new shape.
    v->dims.fill(0);
    v->dims[0] = uint32_t(n);
    v->element_count = n;
    return 0;
}

namespace {

// One record of the variable-definition file.
struct VariableDef {
    uint8_t scope = 0, type = 0, dim_count = 0;
    uint16_t script = 0, number = 0;
    std::array<uint32_t, 8> dims{};
    int64_t ivalue = 0;
    double dvalue = 0;
    std::span<const uint8_t> code;
};

// Reads the next record; -1 after the damaged-file or bad-variable report.
int read_variable_def(Engine& e, ByteReader& r, VariableDef& d) {
    // Clearing first matters because only dim_count dims and only the value of this type are read.
    // Without it, a record would keep the dims or code of the one before.
    d = VariableDef();
    d.scope = r.u8();
    d.script = r.u16();
    d.number = r.u16();
    d.type = r.u8();
    d.dim_count = r.u8();
    // This is checked before the dims are read, so the loop below never writes past the
    // eight-entry array.
    if (d.dim_count > kMaxDimensions) {
        report_error(e, kErrVariableIndexOutOfTable, 1);
        return -1;
    }
    for (int i = 0; i < d.dim_count; ++i) d.dims[size_t(i)] = r.u32();
    if (d.type == 1) d.ivalue = r.i64();
    else if (d.type == 2) d.dvalue = r.f64();
    else if (d.type == 3) d.code = r.bytes(r.u16());
    if (r.failed()) {
        report_error_fmt(e, kErrFileUnreadable, 1, {"vtbin\\vtv.vbn"});
        return -1;
    }
    // The number indexes s.variables directly when the variable is made, so it must lie inside the
    // table.
    if (d.number >= e.script.variables.size()) {
        report_error(e, kErrVariableIndexOutOfTable, 1);
        return -1;
    }
    return 0;
}

// The element storage of a definition with texts still empty; bad dimensions count nothing
// here and are reported when the variable is made.
uint64_t storage_bytes(const VariableDef& d) {
    if (d.type < 1 || d.type > 3) return 0;
    int64_t count = 1;
    for (int i = 0; i < d.dim_count; ++i) {
        int64_t n = int32_t(d.dims[size_t(i)]);
        if (n < 1) return 0;
        // The count is clamped at kMaxElements so the sum over many records stays small. For
        // example, an int record of 1000 x 1000 weighs 8,000,000 bytes.
        count = std::min(count * n, kMaxElements);
    }
    return uint64_t(count) * (d.type == 3 ? sizeof(std::string) : 8);
}

}  // namespace

int init_script_variables(Engine& e, int32_t script) {
    ScriptState& s = e.script;
    ByteReader r(s.variable_defs.data(), s.variable_defs.size());
    // The first 8 bytes are skipped, and the record count follows them as a u16.
    r.skip(8);
    uint16_t count = r.u16();
    if (r.failed()) {
        report_error_fmt(e, kErrFileUnreadable, 1, {"vtbin\\vtv.vbn"});
        return -1;
    }
    const size_t first = r.pos();
    VariableDef d;
    if (script == -1) {
        // The whole file is weighed before anything is made: what a damaged file asks for is
        // refused, not allocated.
        uint64_t total = 0;
        // Every record is read, not only the global ones, so a damaged record anywhere fails the
        // call before any variable is made.
        for (uint32_t k = 0; k < count; ++k) {
            if (read_variable_def(e, r, d) < 0) return -1;
            total += storage_bytes(d);
        }
        if (total > kMaxDeclaredBytes) {
            report_error(e, kErrOutOfMemory, 1);
            return -1;
        }
        // The reader rewinds to the first record for the creating pass.
        r.seek(first);
    }
    std::unique_ptr<char[]> text(new char[kEvalTextSize]);
    for (uint32_t k = 0; k < count; ++k) {
        if (read_variable_def(e, r, d) < 0) return -1;
        // Scope 1 records are made only for script -1; scope 2 records are made only when their
        // script matches.
        bool selected = (script == -1 && d.scope == 1) || (d.scope == 2 && d.script == script);
        if (!selected) continue;
        VariableRecord& v = s.variables[d.number];
        v.type = d.type;
        v.dim_count = int8_t(d.dim_count);
        v.dims = d.dims;
        uint32_t n = 0;
        if (d.type == 3) {
            text[0] = 0;
            // The initial text is evaluated once into the buffer, and n is its length.
            n = eval_string_by_type(e, 3, {text.get(), kEvalTextSize}, d.code.data(), uint32_t(d.code.size()));
            if (eval_failed(e)) return -1;
            // Each element holds its own copy of the initial text.
            int64_t elements = count_elements(e, d.dim_count, d.dims);
            if (elements < 0) return -1;
            // Text bytes are counted per element because each element gets its own copy. For
            // example, 100 elements with a 20-byte initial text add 2,000 bytes.
            s.declared_variable_bytes += uint64_t(elements) * n;
        }
        s.declared_variable_bytes += storage_bytes(d);
        // The total is not reset here, so the variables of later script calls count against the
        // same limit as the globals.
        if (s.declared_variable_bytes > kMaxDeclaredBytes) {
            report_error(e, kErrOutOfMemory, 1);
            return -1;
        }
        int rc = 0;
        if (d.type == 1) rc = alloc_int_variable(e, d.number, d.ivalue);
        else if (d.type == 2) rc = alloc_float_variable(e, d.number, d.dvalue);
        else if (d.type == 3) rc = alloc_string_variable(e, d.number, std::string_view(text.get(), n));
        if (rc < 0) return -1;
    }
    return 0;
}

}  // namespace vantox
