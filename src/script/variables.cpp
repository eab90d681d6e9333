#include "script/variables.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/int_math.h"
#include "core/engine.h"
#include "core/errors.h"
#include "script/evaluator.h"

namespace vantox {

VariableRecord* variable_record(Engine& e, int64_t var) {
    auto& t = e.script.variables;
    if (var < 0 || uint64_t(var) >= t.size()) return nullptr;
    return &t[size_t(var)];
}

namespace {

bool in_range(const VariableRecord& v, int64_t element) { return element >= 0 && element < v.element_count; }

// A type-mismatch store; fatal, so the caller's -1 ends the command.
int report_wrong_type(Engine& e) {
    report_script_error(e, 101140, 1);
    return -1;
}

}  // namespace

int64_t get_int_element(Engine& e, int64_t var, int64_t element) {
    if (var >= 0 && var < kFirstUserVariable) return get_sysvar_int(e, int32_t(var), element);
    VariableRecord* v = variable_record(e, var);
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
    if (!v || v->type != 3 || !in_range(*v, element)) return nullptr;
    std::string& slot = v->texts[size_t(element)];
    if (var < kFirstUserVariable) get_sysvar_string(e, int32_t(var), element, slot);
    return &slot;
}

int store_int_element(Engine& e, int64_t var, int64_t element, int64_t value) {
    VariableRecord* v = variable_record(e, var);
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
    for (int i = 0; i < dim_count && i < kMaxDimensions; ++i) {
        int64_t d = int32_t(dims[size_t(i)]);
        if (d < 1) {
            report_script_error(e, 101110, 1);
            return -1;
        }
        count *= d;
        if (count > kMaxElements) {
            report_script_error_fmt(e, 101100, 1, {int64_t(kMaxElements)});
            return -1;
        }
    }
    return count;
}

}  // namespace

int compute_element_count(Engine& e, VariableRecord& v) {
    if (v.dim_count < 0 || v.dim_count > kMaxDimensions) {
        report_script_error(e, 101110, 1);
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
    if (!v || v->type < 1 || v->type > 3) return 0;
    if (n < 1) {
        report_script_error(e, 101110, 1);
        return -1;
    }
    if (n > kMaxElements) {
        report_script_error_fmt(e, 101100, 1, {int64_t(kMaxElements)});
        return -1;
    }
    if (v->type == 1) v->ints.resize(size_t(n), 0);
    if (v->type == 2) v->doubles.resize(size_t(n), 0.0);
    if (v->type == 3) v->texts.resize(size_t(n));
    v->dim_count = 1;
    v->dims.fill(0);
    v->dims[0] = uint32_t(n);
    v->element_count = n;
    return 0;
}

int init_script_variables(Engine& e, int32_t script) {
    ScriptState& s = e.script;
    ByteReader r(s.variable_defs.data(), s.variable_defs.size());
    r.skip(8);
    uint16_t count = r.u16();
    if (r.failed()) {
        report_error_fmt(e, 104010, 1, {"vtbin\\vtv.vbn"});
        return -1;
    }
    std::unique_ptr<char[]> text(new char[4096]);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t scope = r.u8();
        uint16_t def_script = r.u16();
        uint16_t number = r.u16();
        uint8_t type = r.u8();
        uint8_t dim_count = r.u8();
        std::array<uint32_t, 8> dims{};
        if (dim_count > kMaxDimensions) {
            report_error(e, 900070, 1);
            return -1;
        }
        for (int i = 0; i < dim_count; ++i) dims[size_t(i)] = r.u32();
        int64_t ivalue = 0;
        double dvalue = 0;
        std::span<const uint8_t> code;
        if (type == 1) ivalue = r.i64();
        else if (type == 2) dvalue = r.f64();
        else if (type == 3) code = r.bytes(r.u16());
        if (r.failed()) {
            report_error_fmt(e, 104010, 1, {"vtbin\\vtv.vbn"});
            return -1;
        }
        if (number >= s.variables.size()) {
            report_error(e, 900070, 1);
            return -1;
        }
        bool selected = (script == -1 && scope == 1) || (scope == 2 && def_script == script);
        if (!selected) continue;
        VariableRecord& v = s.variables[number];
        v.type = type;
        v.dim_count = int8_t(dim_count);
        v.dims = dims;
        int rc = 0;
        if (type == 1) rc = alloc_int_variable(e, number, ivalue);
        else if (type == 2) rc = alloc_float_variable(e, number, dvalue);
        else if (type == 3) {
            text[0] = 0;
            uint32_t n = eval_string_by_type(e, 3, text.get(), code.data(), uint32_t(code.size()));
            rc = eval_failed(e) ? -1 : alloc_string_variable(e, number, std::string_view(text.get(), n));
        }
        if (rc < 0) return -1;
    }
    return 0;
}

}  // namespace vantox
