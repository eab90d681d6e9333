#pragma once
// Script variables: numbers 0..999 are system variables whose values come from the engine when
// read; from 1000 up, user variables of three types (int64, double, text), each an array of up
// to eight dimensions. Element accessors take a flat element index; one outside the variable
// reads as 0, 0.0 or null and stores nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;
struct VariableRecord;

inline constexpr int64_t kMaxElements = 4000000;
// The memory all variables of the definition file may take together: a file asking for more
// is refused as out of memory before it is made. Sixteen times the largest number array, far
// beyond what games declare, yet a damaged file of a few bytes cannot ask for gigabytes.
inline constexpr uint64_t kMaxDeclaredBytes = uint64_t(512) << 20;
inline constexpr int kMaxDimensions = 8;
inline constexpr int32_t kFirstUserVariable = 1000;

// The record of a variable number, or null when the number lies outside the table.
VariableRecord* variable_record(Engine& e, int64_t var);

int64_t get_int_element(Engine& e, int64_t var, int64_t element);
double get_float_element(Engine& e, int64_t var, int64_t element);
// Null when the variable is not a text variable or the element is out of range. A text system
// variable's current value is copied into its element first.
const std::string* get_string_element(Engine& e, int64_t var, int64_t element);

// 0 stored (or element out of range: -1, nothing stored). A number into a text or undeclared
// variable, or a text into a number variable, reports kErrWrongVariableType (fatal) and gives -1.
int store_int_element(Engine& e, int64_t var, int64_t element, int64_t value);
int store_float_element(Engine& e, int64_t var, int64_t element, double value);
int store_string_element(Engine& e, int64_t var, int64_t element, std::string_view text);
// The zero of the variable's type: "", 0.0 or 0 (queries of things that do not exist).
int store_zero_element(Engine& e, int64_t var, int64_t element);

// Element count from dim_count and dims: 0, or -1 after kErrTooManyElements (over 4,000,000) or
// kErrBadElementCount (a dimension below 1).
int compute_element_count(Engine& e, VariableRecord& v);
// Makes the variable of that type from its current dimensions, every element the initial
// value. 0 or -1 (reported).
int alloc_int_variable(Engine& e, int64_t var, int64_t initial);
int alloc_float_variable(Engine& e, int64_t var, double initial);
int alloc_string_variable(Engine& e, int64_t var, std::string_view initial);
// Resizes a one-dimensional variable to n elements, keeping the first ones; new elements are
// 0, 0.0 or "". n outside 1..4,000,000 reports and changes nothing.
int resize_1d_array(Engine& e, int64_t var, int64_t n);

// Creates the variables of the definitions (vtv.vbn): script -1 the globals, else those of
// that script. 0, or -1 after a report.
int init_script_variables(Engine& e, int32_t script);

// System variable values; element e as the reference gave it.
int64_t get_sysvar_int(Engine& e, int32_t n, int64_t element);
double get_sysvar_double(Engine& e, int32_t n, int64_t element);
void get_sysvar_string(Engine& e, int32_t n, int64_t element, std::string& out);
// Writes by the assignment command: 0, or -1 after kErrReadOnlySystemVariable (fatal) for a
// read-only number.
// Writes to double system variables are ignored.
int set_sysvar_int(Engine& e, int32_t n, int64_t element, int64_t value);
// Notes the start time (system variable 0, elements 8..15) and starts the four script timers.
void record_start_time(Engine& e);
int set_sysvar_string(Engine& e, int32_t n, int64_t element, std::string_view text);

}  // namespace vantox
