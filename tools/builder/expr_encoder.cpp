/*
 * Compiles one source expression into a postfix byte string for the script machine: each operand
 * is emitted as a token, and its operator follows it. The Parser is a recursive descent with one
 * method per precedence level, lowest first. It fills one EncodedExpression, recording along the
 * way whether doubles or texts appear. Names are resolved through the caller's SymbolLookup, and
 * system variables by number through kSystemVariableRows. encode_expression drives the Parser and
 * rejects any text left over after a complete expression.
 */
#include "builder/expr_encoder.h"

#include <cctype>
#include <cstring>

#include "base/sjis.h"
#include "script/system_variables.h"

namespace vantox::builder {

// Every token is laid out as the opcode, the payload length as two little-endian bytes, then the
// payload, so a reader can skip a token it does not handle.
std::vector<uint8_t> token(uint8_t opcode, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> t;
    t.reserve(3 + payload.size());
    t.push_back(opcode);
    t.push_back(uint8_t(payload.size()));
    t.push_back(uint8_t(payload.size() >> 8));
    for (uint8_t b : payload) t.push_back(b);
    return t;
}

// Picks the narrowest signed width that holds v, and writes the payload little-endian in two's
// complement. For example, 300 falls outside -128..127 but inside the W range, so it becomes 'W',
// 02 00, 2C 01; -1 becomes 'B', 01 00, FF.
std::vector<uint8_t> int_constant(int64_t v) {
    std::vector<uint8_t> p;
    uint8_t op;
    int bytes;
    if (v >= -128 && v <= 127) op = 'B', bytes = 1;
    else if (v >= -32768 && v <= 32767) op = 'W', bytes = 2;
    else if (v >= INT32_MIN && v <= INT32_MAX) op = 'I', bytes = 4;
    else op = 'L', bytes = 8;
    for (int k = 0; k < bytes; ++k) p.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    return token(op, p);
}

// The payload holds the raw IEEE bits of v, low byte first.
std::vector<uint8_t> double_constant(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    std::vector<uint8_t> p;
    for (int k = 0; k < 8; ++k) p.push_back(uint8_t(u >> (8 * k)));
    return token('F', p);
}

// The delimiter is kept on both sides of the bytes, so the engine can tell a "..." text from a
// '...' text.
std::vector<uint8_t> text_constant(std::string_view text, char delimiter) {
    std::vector<uint8_t> p;
    p.reserve(text.size() + 2);
    p.push_back(uint8_t(delimiter));
    for (char c : text) p.push_back(uint8_t(c));
    p.push_back(uint8_t(delimiter));
    return token('M', p);
}

namespace {

// The table's row of system variable n, or null for a number it does not hold.
const SystemVariableRow* system_variable_row_of(int32_t n) {
    // A row covers the run number..last_number, so a number anywhere inside an array of system
    // variables finds its row.
    for (const SystemVariableRow& r : kSystemVariableRows)
        if (n >= r.number && n <= r.last_number) return &r;
    return nullptr;
}

}  // namespace

uint8_t system_variable_type(int32_t n) {
    const SystemVariableRow* r = system_variable_row_of(n);
    // Type codes are 1 int, 2 double and 3 text. Rows with a type other than 'i' or 'd' count as
    // text, and a number with no row counts as int.
    return !r || r->type == 'i' ? 1 : r->type == 'd' ? 2 : 3;
}

std::vector<uint32_t> system_variable_dims(int32_t n) {
    const SystemVariableRow* r = system_variable_row_of(n);
    // An array row gives one dimension of its element count; a scalar or unknown number gives no
    // dimensions.
    if (!r || r->elements == 0) return {};
    return {uint32_t(r->elements)};
}

namespace {

// Walks s with cursor i and appends tokens to out.code as it goes. On failure the methods return
// false and leave whatever was already emitted in place.
struct Parser {
    std::string_view s;
    const SymbolLookup& lookup;
    std::string& error;
    EncodedExpression out;
    size_t i = 0;
    int brackets = 0;  // index brackets open

    void emit(const std::vector<uint8_t>& t) { out.code.insert(out.code.end(), t.begin(), t.end()); }
    void emit_op(uint8_t op) { emit(token(op)); }
    bool fail(const std::string& what) {
        // Only the first failure is kept, because callers further up the recursion fail again on
        // their way out; the column is 1-based.
        if (error.empty()) error = what + " at column " + std::to_string(i + 1);
        return false;
    }
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    bool take(std::string_view t) {
        blanks();
        if (s.substr(i, t.size()) != t) return false;
        i += t.size();
        return true;
    }
    // Takes a one-character operator unless it starts the two-character one.
    bool take_single(char c, char not_next) {
        blanks();
        // Needed because take("|") would also match the first half of "||". For example, in "a|b"
        // the '|' is taken, while in "a||b" it is left for logic_or.
        if (i < s.size() && s[i] == c && !(i + 1 < s.size() && (s[i + 1] == not_next || s[i + 1] == c))) {
            ++i;
            return true;
        }
        return false;
    }

    // Precedence, lowest first: ||, &&, |, ^, &, comparisons, + and -, then * / %, then unary
    // minus. Every binary level is left-associative. For example, "1+2*3" emits 1 2 3 '*' '+'.
    bool expr() { return logic_or(); }
    bool logic_or() {
        if (!logic_and()) return false;
        while (take("||")) {
            if (!logic_and()) return false;
            emit_op('|');
        }
        return true;
    }
    bool logic_and() {
        if (!bit_or()) return false;
        while (take("&&")) {
            if (!bit_or()) return false;
            emit_op('&');
        }
        return true;
    }
    bool bit_or() {
        if (!bit_xor()) return false;
        while (take_single('|', '|')) {
            if (!bit_xor()) return false;
            emit_op('O');
        }
        return true;
    }
    bool bit_xor() {
        if (!bit_and()) return false;
        while (take("^")) {
            if (!bit_and()) return false;
            emit_op('^');
        }
        return true;
    }
    bool bit_and() {
        if (!compare()) return false;
        while (take_single('&', '&')) {
            if (!compare()) return false;
            emit_op('A');
        }
        return true;
    }
    bool compare() {
        if (!additive()) return false;
        for (;;) {
            uint8_t op;
            // Two-character operators are tried first, so that "<=" is not read as "<" followed by
            // a stray "=".
            if (take("==")) op = '=';
            else if (take("!=")) op = '!';
            else if (take("<=")) op = 'S';
            else if (take(">=")) op = 'Z';
            else if (take("<")) op = '<';
            else if (take(">")) op = '>';
            else return true;
            if (!additive()) return false;
            emit_op(op);
        }
    }
    bool additive() {
        if (!multiplicative()) return false;
        for (;;) {
            uint8_t op;
            if (take("+")) op = '+';
            else if (take("-")) op = '-';
            else return true;
            if (!multiplicative()) return false;
            emit_op(op);
        }
    }
    bool multiplicative() {
        if (!unary()) return false;
        for (;;) {
            uint8_t op;
            if (take("*")) op = '*';
            else if (take("/")) op = '/';
            else if (take("%")) op = '%';
            else return true;
            if (!unary()) return false;
            emit_op(op);
        }
    }
    bool unary() {
        blanks();
        // A minus directly before a digit is folded into the constant, so "-5" becomes one B token
        // FB and "-128" still fits in one byte. Any other operand is negated with 'R'. A binary
        // minus never reaches this point, because additive takes it first.
        if (take("-")) {
            blanks();
            if (i < s.size() && std::isdigit(uint8_t(s[i]))) return number(true);
            if (!unary()) return false;
            emit_op('R');
            return true;
        }
        return primary();
    }
    bool number(bool negative) {
        size_t start = i;
        bool is_double = false;
        // Hex digits and 'x' are taken as well, so "0x1F" is scanned as one number. A '.' anywhere
        // makes the number a double.
        while (i < s.size() && (std::isdigit(uint8_t(s[i])) || s[i] == '.' || s[i] == 'x' || s[i] == 'X' ||
                                std::isxdigit(uint8_t(s[i])))) {
            if (s[i] == '.') is_double = true;
            ++i;
        }
        std::string text(s.substr(start, i - start));
        if (negative) text = "-" + text;
        if (is_double) {
            emit(double_constant(std::strtod(text.c_str(), nullptr)));
            out.has_double = true;
        } else {
            char* end = nullptr;
            // Base 0 follows the C prefixes: "0x" means hex and a leading 0 means octal, so "010"
            // is 8.
            long long v = std::strtoll(text.c_str(), &end, 0);
            if (*end) {
                // Values above INT64_MAX written in hex keep their bits.
                v = (long long)std::strtoull(text.c_str(), &end, 0);
                if (*end) return fail("bad number " + text);
            }
            emit(int_constant(v));
        }
        return true;
    }
    bool text_literal() {
        char delim = s[i++];
        size_t start = i;
        while (i < s.size() && s[i] != delim) {
            // A two-byte character may end in '\\'; it is no escape.
            if ((s[i] == '\\' || is_sjis_lead(uint8_t(s[i]))) && i + 1 < s.size()) ++i;
            ++i;
        }
        if (i >= s.size()) return fail("unterminated text");
        std::string_view body = s.substr(start, i - start);
        // The engine ends a text at its delimiter, backslash or not; a name or a quote right
        // after the end means the text went on.
        if (size_t at = body.find(std::string{'\\', delim}); delim == '"' && at != body.npos && !out.escaped_quote)
            out.escaped_quote = start + at + 1;
        ++i;
        size_t after = i;
        blanks();
        // Only the next character is examined; i is then put back to just after the closing
        // delimiter. For example, in "say "hi"" the text closes before h, and the error points at
        // that quote.
        bool went_on = i < s.size() && (std::isalnum(uint8_t(s[i])) || s[i] == '_' || s[i] == '"' || s[i] == '\'' ||
                                        uint8_t(s[i]) >= 0x80);
        i = after;
        if (delim == '"' && went_on) return fail_quote(after - 1);
        // The body goes out as written, backslashes included.
        emit(text_constant(body, delim));
        out.has_text = true;
        return true;
    }
    bool raw_bytes() {
        // Hex pairs between braces are copied straight into the code with no token header, and
        // spaces are allowed between them. For example, "{0A 1b}" gives the bytes 0A 1B. An odd
        // digit count fails.
        ++i;
        std::string hex;
        while (i < s.size() && s[i] != '}') {
            if (std::isxdigit(uint8_t(s[i]))) hex += s[i];
            else if (s[i] != ' ') return fail("bad raw byte");
            ++i;
        }
        if (i >= s.size() || hex.size() % 2) return fail("bad raw bytes");
        ++i;
        for (size_t k = 0; k < hex.size(); k += 2) out.code.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
        return true;
    }
    // The message for a double quote inside a text, at column at.
    bool fail_quote(size_t at) {
        i = at;
        return fail(kDoubleQuoteAdvice);
    }
    bool conversion(uint8_t op) {
        if (!take("(")) return fail("expected (");
        // has_double is cleared for the inner expression so that str( can tell whether its own
        // argument holds a double, then merged back so the outer flag is kept.
        bool had_double = out.has_double;
        out.has_double = false;
        if (!expr()) return false;
        if (!take(")")) return fail("expected )");
        // Set only outside index brackets, so that str of an index expression does not mark the
        // whole expression.
        if (op == 's' && !out.has_double && brackets == 0) out.str_of_integer = true;
        out.has_double = out.has_double || had_double;
        emit_op(op);
        if (op == 's') out.has_text = true;
        return true;
    }
    bool primary() {
        blanks();
        if (i >= s.size()) return fail("expression ends early");
        char c = s[i];
        if (std::isdigit(uint8_t(c))) return number(false);
        if (c == '"' || c == '\'') return text_literal();
        if (c == '{') return raw_bytes();
        if (c == '(') {
            ++i;
            if (!expr()) return false;
            if (!take(")")) return fail("expected )");
            return true;
        }
        uint8_t prefix = 0;
        // A ` or # prefix is kept as the first payload byte; without one that byte is 0.
        if (c == '`' || c == '#') {
            prefix = uint8_t(c);
            ++i;
        }
        VariableSymbol sym;
        if (i < s.size() && (s[i] == '$' || s[i] == '@')) {
            bool system = s[i] == '$';
            ++i;
            size_t start = i;
            // $n reads a system variable and @n a user variable; the number may be negative. A
            // lookup of "@n" can override the type that comes from the number.
            if (i < s.size() && s[i] == '-') ++i;
            while (i < s.size() && std::isdigit(uint8_t(s[i]))) ++i;
            if (start == i) return fail("expected a variable number");
            sym.number = int32_t(std::stoll(std::string(s.substr(start, i - start))));
            sym.type = system ? system_variable_type(sym.number) : 1;
            if (auto known = lookup(std::string("@") + std::to_string(sym.number))) sym.type = known->type;
        } else {
            size_t start = i;
            while (i < s.size() && (std::isalnum(uint8_t(s[i])) || s[i] == '_' || uint8_t(s[i]) >= 0x80)) ++i;
            std::string_view name = s.substr(start, i - start);
            if (name.empty()) return fail("unexpected character");
            blanks();
            // str and int act as conversions only when written without a prefix and followed by
            // "(", so variables with those names stay usable.
            if ((name == "str" || name == "int") && prefix == 0 && i < s.size() && s[i] == '(')
                return conversion(name == "str" ? 's' : 'i');
            auto found = lookup(name);
            if (!found) return fail("unknown variable " + std::string(name));
            sym = *found;
        }
        if (sym.type == 2) out.has_double = true;
        if (sym.type == 3) out.has_text = true;
        std::vector<uint8_t> payload{prefix};
        for (int k = 0; k < 4; ++k) payload.push_back(uint8_t(uint32_t(sym.number) >> (8 * k)));
        // "[]" (with no blank inside) names the whole array as 'v', and a bare name gives 'H'.
        // Otherwise 'V' starts an indexed access that ')' closes.
        if (take("[]")) {
            emit(token('v', payload));
            return true;
        }
        if (!take("[")) {
            emit(token('H', payload));
            return true;
        }
        emit(token('V', payload));
        bool first = true;
        ++brackets;
        for (;;) {
            // Indexes are separated by ',' tokens, and "a[i][j]" encodes the same as "a[i,j]": V,
            // i, ',', j, ')'.
            if (!first) emit_op(',');
            first = false;
            if (!expr()) return false;
            if (take(",")) continue;
            if (!take("]")) return fail("expected ]");
            if (take("[")) continue;
            break;
        }
        --brackets;
        emit_op(')');
        return true;
    }
};

}  // namespace

EncodedExpression encode_expression(std::string_view source, const SymbolLookup& lookup, std::string& error) {
    error.clear();
    Parser p{source, lookup, error, {}};
    p.blanks();
    // An empty or blank source gives an empty expression with no error.
    if (p.i == source.size()) return {};
    if (p.expr()) {
        p.blanks();
        if (p.i != source.size()) p.fail("unexpected text");
    }
    // On failure the partly filled output is still returned, so callers must check error rather
    // than the code.
    return std::move(p.out);
}

}  // namespace vantox::builder
