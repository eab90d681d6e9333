#pragma once
// Encodes the infix expressions of the readable script source into the engine's postfix
// expression code (tokens of an opcode byte, a u16 payload length and the payload).
//
// Grammar, loosest first: || && | ^ & (== != < > <= >=) (+ -) (* / %) unary -, then
//   42  -7  3.5          integer (smallest constant token that holds it) and double constants
//   "text"  'text'       a text; escapes (\n \t \\) are kept for the engine to read
//   name  name[i][j]  name[i, j]  name[]   a variable, an element, the whole variable
//   $32  $34[1]  @1500   a system variable by number, any variable by raw number
//   `name  #name         a reference with that prefix byte
//   str(x)  int(x)       the conversions 's' and 'i'
//   {42 01 00 05}        raw code bytes in hex, copied as they stand (for malformed input)

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantox::builder {

// What a name stands for: its variable number and type (1 int, 2 double, 3 text).
struct VariableSymbol {
    int32_t number = 0;
    uint8_t type = 1;
};
using SymbolLookup = std::function<std::optional<VariableSymbol>(std::string_view name)>;

struct EncodedExpression {
    std::vector<uint8_t> code;
    bool has_double = false;  // a double constant or double variable appears
    bool has_text = false;    // a text appears
    // str() of an integer outside index brackets: in an expression that computes in doubles it
    // gives six decimals ("7.000000"), not "7".
    bool str_of_integer = false;
    // The column of a \" in a text between double quotes (0: none): the engine ends the text
    // there, so a checked source refuses it.
    size_t escaped_quote = 0;
};

// What a game source writes to put a double quote in a text, for the messages that refuse one.
inline constexpr const char* kDoubleQuoteAdvice =
    "a double quote ends the text: to put one in, write the text in single quotes ('say \"hi\"'), or in print "
    "write \\\"";

// Empty error on success.
EncodedExpression encode_expression(std::string_view source, const SymbolLookup& lookup, std::string& error);

// Single tokens, for tests that build code by hand.
std::vector<uint8_t> token(uint8_t opcode, const std::vector<uint8_t>& payload = {});
std::vector<uint8_t> int_constant(int64_t v);
std::vector<uint8_t> double_constant(double v);
std::vector<uint8_t> text_constant(std::string_view text, char delimiter = '"');

// Type of a system variable by number as the engine reads it: 1 int, 2 double, 3 text.
uint8_t system_variable_type(int32_t number);
// Dimensions a system variable gets by default: none, or one of the size the engine indexes.
std::vector<uint32_t> system_variable_dims(int32_t number);

}  // namespace vantox::builder
