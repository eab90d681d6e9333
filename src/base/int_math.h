#pragma once
// Script arithmetic on 64-bit integers. Scripts can overflow and divide by anything, so every
// operation here has one defined result: sums and products wrap, division by zero gives 0,
// INT64_MIN / -1 wraps to INT64_MIN, and a double that has no int64 value becomes INT64_MIN,
// the value the x86 conversion produced for such inputs.

#include <cmath>
#include <cstdint>

namespace vantox {

inline int64_t wrap_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t wrap_sub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t wrap_mul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t wrap_neg(int64_t a) { return int64_t(0 - uint64_t(a)); }
inline uint64_t abs_u64(int64_t a) { return a < 0 ? 0 - uint64_t(a) : uint64_t(a); }

inline int64_t int_div(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap_neg(a);
    return a / b;
}

inline int64_t int_rem(int64_t a, int64_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Truncation toward zero; NaN and values outside int64 give INT64_MIN.
inline int64_t trunc_to_i64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(d);
}

inline int32_t trunc_to_i32(double d) {
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
}

}  // namespace vantox
