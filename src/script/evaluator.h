#pragma once
// The expression evaluator: runs the postfix code of an argument (tokens of an opcode byte, a
// u16 payload length and the payload) on a value stack and gives an integer, a double or a
// text. One evaluator per engine, not re-entrant. The entry is chosen by the argument's
// evaluator type: 1 integer, 2 double, 3 text with integer arithmetic, 4 text with double
// arithmetic. A failing opcode reports its error (fatal) and sets eval.failed; the entries still
// return what entry 0 holds, so callers that act on the value test eval_failed() first.

#include <cstdint>
#include <span>

namespace vantox {

struct Engine;
struct FastExpression;

// Opcode bytes.
namespace op {
inline constexpr uint8_t kText = 'M', kVar = 'H', kElement = 'V', kWhole = 'v', kClose = ')';
inline constexpr uint8_t kI8 = 'B', kI16 = 'W', kI32 = 'I', kI64 = 'L', kF64 = 'F';
inline constexpr uint8_t kNeg = 'R', kToText = 's', kToInt = 'i';
inline constexpr uint8_t kAdd = '+', kSub = '-', kMul = '*', kDiv = '/', kRem = '%';
inline constexpr uint8_t kEq = '=', kNe = '!', kGt = '>', kLt = '<', kGe = 'Z', kLe = 'S';
inline constexpr uint8_t kBitAnd = 'A', kBitOr = 'O', kBitXor = '^', kAnd = '&', kOr = '|';
inline constexpr uint8_t kComma = ',';
}  // namespace op

// The token loop behind every entry; mode 1 int, 2 double, 3 text/int, 4 text/double.
// 0 or -1 (reported).
int run_expression(Engine& e, const uint8_t* code, uint32_t length, uint8_t mode);

int64_t eval_int(Engine& e, const uint8_t* code, uint32_t length);
int64_t eval_float_as_int(Engine& e, const uint8_t* code, uint32_t length);
double eval_int_as_double(Engine& e, const uint8_t* code, uint32_t length);
double eval_float(Engine& e, const uint8_t* code, uint32_t length);
// dest receives the text with its NUL when entry 0 holds one (else it is left as it was), cut
// at a character start to fit; a buffer of kEvalTextSize bytes holds any text whole. Returns the
// length written, or 0.
uint32_t eval_string_int(Engine& e, std::span<char> dest, const uint8_t* code, uint32_t length);
uint32_t eval_string_float(Engine& e, std::span<char> dest, const uint8_t* code, uint32_t length);

// The evaluator tables by evaluator type. A type outside 1..4 reports kErrScriptDataDamaged and
// gives 0.
int64_t eval_int_by_type(Engine& e, uint32_t type, const uint8_t* code, uint32_t length);
double eval_double_by_type(Engine& e, uint32_t type, const uint8_t* code, uint32_t length);
uint32_t eval_string_by_type(Engine& e, uint32_t type, std::span<char> dest, const uint8_t* code, uint32_t length);

// eval_int_by_type through the decoded form of the record's expression (fast may be null):
// the same value and the same evaluator state afterwards, without reading the tokens again.
int64_t eval_int_by_type_cached(Engine& e, uint32_t type, FastExpression* fast, const uint8_t* code,
                                uint32_t length);

// The decoded form of an integer expression (evaluator types 1 and 3), made once from its
// tokens; eval_int_decoded runs it as eval_int would, and gives false, with nothing changed,
// when the token loop must run instead (a form that could not be decoded, a text read, the
// load-time or declaration evaluations).
void decode_int_expression(FastExpression& fast, const uint8_t* code, uint32_t length);
bool eval_int_decoded(Engine& e, const FastExpression& fast, int64_t* value);

// With enable false, reading a variable sets the refusal flag and stops the evaluation without
// a report (used while labels are resolved at load time).
void init_expr_opcodes(Engine& e, bool enable);

bool eval_failed(const Engine& e);

}  // namespace vantox
