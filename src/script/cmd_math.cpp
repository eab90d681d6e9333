// The math command: one numeric function of an expression, a random integer from a range, or
// the CRC-32 of a text; and the engine's random generator.

#include <cmath>

#include "base/crc32.h"
#include "base/int_math.h"
#include "script/evaluator.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

// Reseeds the engine-wide generator that every later random draw of the math command reads from.
void seed_random(Engine& e, uint32_t seed) { e.script.random_generator.seed(seed); }

// Each call advances the generator once and keeps only the low 32 bits of its output, so a random
// draw never spans more than 2^32 values.
uint32_t generate_random_u32(Engine& e) { return uint32_t(e.script.random_generator()); }

namespace {

using Id = ArgsOf<cmd_math>;

// An operand: a raw argument with its evaluator type.
struct Operand {
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
};

// Looks the argument up through id_to_position, where position 0 means absent. A present argument
// without raw code counts as missing too, and callers treat false as nothing to do, not as an
// error.
bool operand(const Engine& e, Id id, Operand* out) {
    const CommandArgs& a = e.script.args;
    int p = arg_present(e, id) ? a.id_to_position[size_t(id.id())] : 0;
    if (!p || !a.raw[size_t(p)]) return false;
    *out = {a.raw[size_t(p)], a.length[size_t(p)], a.evaluator_type[size_t(p)]};
    return true;
}

using UnaryFn = double (*)(double);

// Tested in this order; the first present runs alone.
constexpr Id kSelectorOrder[] = {Id("sin"), Id("cos"), Id("tan"), Id("asin"),
                                 Id("acos"), Id("sinh"), Id("cosh"), Id("tanh"),
                                 Id("atan"), Id("atan2"), Id("sqrt"), Id("abs"),
                                 Id("exp"), Id("log"), Id("log10"), Id("pow"),
                                 Id("random"), Id("crc32")};

// Only selectors that are plain one-argument double functions get a pointer; captureless lambdas
// convert to UnaryFn. abs, atan2, pow, random and crc32 get null and are handled by their own
// branches in cmd_math.
UnaryFn unary_of(int id) {
    switch (id) {
    case Id("sin").id(): return [](double x) { return std::sin(x); };
    case Id("cos").id(): return [](double x) { return std::cos(x); };
    case Id("tan").id(): return [](double x) { return std::tan(x); };
    case Id("asin").id(): return [](double x) { return std::asin(x); };
    case Id("acos").id(): return [](double x) { return std::acos(x); };
    case Id("sinh").id(): return [](double x) { return std::sinh(x); };
    case Id("cosh").id(): return [](double x) { return std::cosh(x); };
    case Id("tanh").id(): return [](double x) { return std::tanh(x); };
    case Id("atan").id(): return [](double x) { return std::atan(x); };
    case Id("sqrt").id(): return [](double x) { return std::sqrt(x); };
    case Id("exp").id(): return [](double x) { return std::exp(x); };
    case Id("log").id(): return [](double x) { return std::log(x); };
    case Id("log10").id(): return [](double x) { return std::log10(x); };
    default: return nullptr;
    }
}

}  // namespace

int cmd_math(Engine& e) {
    if (fetch_command_args(e, Id::code) < 0) return -1;
    int id = -1;
    // The first present selector in kSelectorOrder wins. With both "cos" and "pow" given, only cos
    // runs, because it comes earlier.
    for (Id s : kSelectorOrder)
        if (arg_present(e, s)) {
            id = s.id();
            break;
        }
    // Without a result variable or a needed operand the operation has nothing to act on.
    if (id < 0 || !arg_present(e, Id("result"))) return 0;
    ArgReference r = arg_reference(e, Id("result"));
    int64_t el = element_of(r);
    // crc32 needs no "a" operand: the text's CRC is stored as an integer that is never negative,
    // since a uint32_t widens to int64_t without sign.
    if (id == Id("crc32").id()) {
        std::string_view text = arg_text(e, Id("text"));
        store_int_element(e, r.variable, el, int64_t(crc32_of(text)));
        return 0;
    }
    Operand a, b;
    if (!operand(e, Id("a"), &a)) return 0;
    // Only these three selectors read a second operand. A missing "b" ends the command with 0 and
    // nothing stored.
    bool two = id == Id("atan2").id() || id == Id("pow").id() || id == Id("random").id();
    if (two && !operand(e, Id("b"), &b)) return 0;
    if (UnaryFn fn = unary_of(id)) {
        // sin and cos always evaluate their operand with eval_float. The other unary functions
        // follow the operand's evaluator type.
        double x = id == Id("sin").id() || id == Id("cos").id() ? eval_float(e, a.code, a.length) : eval_double_by_type(e, a.type, a.code, a.length);
        if (eval_failed(e)) return -1;
        store_float_element(e, r.variable, el, fn(x));
        return 0;
    }
    if (id == Id("abs").id()) {
        // Operand types 1 and 3 take the integer path, negating with wrap_neg and storing an
        // integer. Any other type is taken as a double and stored as a float.
        if (a.type == 1 || a.type == 3) {
            int64_t x = eval_int_by_type(e, a.type, a.code, a.length);
            if (eval_failed(e)) return -1;
            store_int_element(e, r.variable, el, x < 0 ? wrap_neg(x) : x);
        } else {
            double x = eval_double_by_type(e, a.type, a.code, a.length);
            if (eval_failed(e)) return -1;
            store_float_element(e, r.variable, el, std::fabs(x));
        }
        return 0;
    }
    if (id == Id("random").id()) {
        int64_t lo = eval_int_by_type(e, a.type, a.code, a.length);
        if (eval_failed(e)) return -1;
        int64_t hi = eval_int_by_type(e, b.type, b.code, b.length);
        if (eval_failed(e)) return -1;
        // The bounds may come either way round: 5 and 1 become lo 1 and hi 5.
        if (hi < lo) std::swap(lo, hi);
        // The span in unsigned 64 bits: the full range wraps to 0 and takes r as it is.
        uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
        uint64_t rnd = generate_random_u32(e);
        // Example: lo 1, hi 6 gives span 6; rnd 20 gives 20 % 6 = 2, and 3 is stored.
        store_int_element(e, r.variable, el, int64_t(uint64_t(lo) + (span ? rnd % span : rnd)));
        return 0;
    }
    double x = eval_double_by_type(e, a.type, a.code, a.length);
    if (eval_failed(e)) return -1;
    double y = eval_double_by_type(e, b.type, b.code, b.length);
    if (eval_failed(e)) return -1;
    // Only atan2 and pow reach here. For atan2, "a" is the first argument of std::atan2 and "b"
    // the second.
    store_float_element(e, r.variable, el, id == Id("atan2").id() ? std::atan2(x, y) : std::pow(x, y));
    return 0;
}

}  // namespace vantox
