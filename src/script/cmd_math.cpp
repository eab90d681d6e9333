// The math command: one numeric function of an expression, a random integer from a range, or
// the CRC-32 of a text; and the engine's random generator.

#include <cmath>

#include "base/crc32.h"
#include "base/int_math.h"
#include "script/arg_ids.h"
#include "script/command_list.h"
#include "script/evaluator.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

void seed_random(Engine& e, uint32_t seed) { e.script.random_generator.seed(seed); }

uint32_t generate_random_u32(Engine& e) { return uint32_t(e.script.random_generator()); }

namespace {

constexpr int kMath = command_code("math");

// An operand: a raw argument with its evaluator type.
struct Operand {
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
};

bool operand(const Engine& e, int id, Operand* out) {
    const CommandArgs& a = e.script.args;
    int p = arg_present(e, id) ? a.id_to_position[size_t(id)] : 0;
    if (!p || !a.raw[size_t(p)]) return false;
    *out = {a.raw[size_t(p)], a.length[size_t(p)], a.evaluator_type[size_t(p)]};
    return true;
}

using UnaryFn = double (*)(double);

// Tested in this order; the first present runs alone.
constexpr int kSelectorOrder[] = {math_args::sin, math_args::cos, math_args::tan, math_args::asin,
                                  math_args::acos, math_args::sinh, math_args::cosh, math_args::tanh,
                                  math_args::atan, math_args::atan2, math_args::sqrt, math_args::abs,
                                  math_args::exp, math_args::log, math_args::log10, math_args::pow,
                                  math_args::random, math_args::crc32};

UnaryFn unary_of(int id) {
    switch (id) {
    case math_args::sin: return [](double x) { return std::sin(x); };
    case math_args::cos: return [](double x) { return std::cos(x); };
    case math_args::tan: return [](double x) { return std::tan(x); };
    case math_args::asin: return [](double x) { return std::asin(x); };
    case math_args::acos: return [](double x) { return std::acos(x); };
    case math_args::sinh: return [](double x) { return std::sinh(x); };
    case math_args::cosh: return [](double x) { return std::cosh(x); };
    case math_args::tanh: return [](double x) { return std::tanh(x); };
    case math_args::atan: return [](double x) { return std::atan(x); };
    case math_args::sqrt: return [](double x) { return std::sqrt(x); };
    case math_args::exp: return [](double x) { return std::exp(x); };
    case math_args::log: return [](double x) { return std::log(x); };
    case math_args::log10: return [](double x) { return std::log10(x); };
    default: return nullptr;
    }
}

}  // namespace

int cmd_math(Engine& e) {
    if (fetch_command_args(e, kMath) < 0) return -1;
    int id = -1;
    for (int s : kSelectorOrder)
        if (arg_present(e, s)) {
            id = s;
            break;
        }
    // Without a result variable or a needed operand the operation has nothing to act on.
    if (id < 0 || !arg_present(e, math_args::result)) return 0;
    ArgReference r = arg_reference(e, math_args::result);
    int64_t el = element_of(r);
    if (id == math_args::crc32) {
        std::string_view text = arg_text(e, math_args::text);
        store_int_element(e, r.variable, el, int64_t(crc32_of(text)));
        return 0;
    }
    Operand a, b;
    if (!operand(e, math_args::a, &a)) return 0;
    bool two = id == math_args::atan2 || id == math_args::pow || id == math_args::random;
    if (two && !operand(e, math_args::b, &b)) return 0;
    if (UnaryFn fn = unary_of(id)) {
        double x = id == math_args::sin || id == math_args::cos ? eval_float(e, a.code, a.length) : eval_double_by_type(e, a.type, a.code, a.length);
        if (eval_failed(e)) return -1;
        store_float_element(e, r.variable, el, fn(x));
        return 0;
    }
    if (id == math_args::abs) {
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
    if (id == math_args::random) {
        int64_t lo = eval_int_by_type(e, a.type, a.code, a.length);
        if (eval_failed(e)) return -1;
        int64_t hi = eval_int_by_type(e, b.type, b.code, b.length);
        if (eval_failed(e)) return -1;
        if (hi < lo) std::swap(lo, hi);
        // The span in unsigned 64 bits: the full range wraps to 0 and takes r as it is.
        uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
        uint64_t rnd = generate_random_u32(e);
        store_int_element(e, r.variable, el, int64_t(uint64_t(lo) + (span ? rnd % span : rnd)));
        return 0;
    }
    double x = eval_double_by_type(e, a.type, a.code, a.length);
    if (eval_failed(e)) return -1;
    double y = eval_double_by_type(e, b.type, b.code, b.length);
    if (eval_failed(e)) return -1;
    store_float_element(e, r.variable, el, id == math_args::atan2 ? std::atan2(x, y) : std::pow(x, y));
    return 0;
}

}  // namespace vantox
