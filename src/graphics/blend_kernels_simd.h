#pragma once
// Vector forms of the generic blend shapes for the modes whose table is a closed formula of
// integer arithmetic (the ones built from products, sums, minima and maxima); the modes with a
// division by a variable or a square root keep their table. Each form computes the table's
// value itself, exactly, and the bytes past the last whole 8-byte group go through the
// portable shape. Internal to src/graphics; included by the instruction-set units after
// pixel_kernels_simd.h.

#include "graphics/blend_modes.h"
#include "graphics/blend_shapes.h"
#include "graphics/pixel_kernels_simd.h"

namespace vantox::simd {
namespace {

// trunc(x / 255) for 0 <= x < 65536.
template <class Q>
inline typename Q::V div255(typename Q::V x) {
    return Q::template srli<7>(Q::mulhi_u(x, Q::set16(0x8081)));
}

// Hard light H(a, b) on 16-bit lanes: a < 128: trunc(2ab / 255); a = 128: b;
// a > 128: 2a - 257 + trunc(b (512 - 2a) / 255). Overlay is H(d, s).
template <class Q>
inline typename Q::V hard_light_words(typename Q::V a, typename Q::V b) {
    auto a2 = Q::add16(a, a);
    auto low = div255<Q>(Q::mullo(a2, b));
    auto high = Q::add16(Q::sub16(a2, Q::set16(257)), div255<Q>(Q::mullo(b, Q::sub16(Q::set16(512), a2))));
    auto mid = Q::cmpeq16(a, Q::set16(128));
    return select<Q>(Q::cmpgt16(Q::set16(128), a), low, select<Q>(mid, b, high));
}

// The mode's F(s, d) on 16-bit lanes holding bytes.
template <int M, class Q>
inline typename Q::V mode_words(typename Q::V s, typename Q::V d) {
    auto z = Q::zero();
    auto c255 = Q::set16(255);
    if constexpr (M == 1) return Q::min16(Q::add16(s, d), c255);
    if constexpr (M == 2) return Q::max16(Q::sub16(s, d), z);
    if constexpr (M == 3) return div255<Q>(Q::mullo(s, d));
    if constexpr (M == 5) return Q::sub16(Q::add16(s, d), div255<Q>(Q::mullo(s, d)));
    if constexpr (M == 6) return Q::max16(s, d);
    if constexpr (M == 7) return Q::min16(s, d);
    if constexpr (M == 8) return Q::max16(Q::sub16(s, d), Q::sub16(d, s));
    if constexpr (M == 9) {
        auto p = div255<Q>(Q::mullo(s, d));
        return Q::sub16(Q::add16(s, d), Q::add16(p, p));
    }
    if constexpr (M == 10) return hard_light_words<Q>(d, s);
    if constexpr (M == 13) return Q::max16(Q::sub16(Q::add16(s, d), c255), z);
    if constexpr (M == 14) return hard_light_words<Q>(s, d);
    if constexpr (M == 17) return Q::max16(Q::min16(Q::sub16(Q::add16(d, Q::add16(s, s)), Q::set16(256)), c255), z);
    if constexpr (M == 18) {
        auto s2 = Q::add16(s, s);
        return select<Q>(Q::cmpgt16(Q::set16(128), s), Q::min16(d, s2), Q::max16(d, Q::sub16(s2, c255)));
    }
}

// (x * w) >> 8 with the product taken in 32 bits (x signed, -255..255; w 0..256), for
// products beyond 16 bits.
template <class Q>
inline typename Q::V mul_shift8(typename Q::V x, typename Q::V w) {
    return Q::or_(Q::template slli<8>(Q::mulhi_s(x, w)), Q::template srli<8>(Q::mullo(x, w)));
}

// Modes whose F(s, d) never falls below d (+1) or never rises above it (-1): their step
// F - d has one sign, so (F - d) * w (w 0..256) fits 16 bits unsigned as |F - d| * w, and
// the arithmetic shift of a negative product is minus the rounded-up shift of its size.
template <int M>
inline constexpr int kStepSign = M == 1 || M == 5 || M == 6 ? 1 : M == 3 || M == 7 || M == 13 ? -1 : 0;

// d + (((F(s, d) - d) * w) >> 8) on 16-bit lanes holding bytes; the result lies between d and
// F, so 0..255.
template <int M, class Q>
inline typename Q::V weigh_mode(typename Q::V s, typename Q::V d, typename Q::V w) {
    if constexpr (M == 5) {
        // Screen's step is s - trunc(s d / 255), never negative.
        auto x = Q::sub16(s, div255<Q>(Q::mullo(s, d)));
        return Q::add16(d, Q::template srli<8>(Q::mullo(x, w)));
    } else if constexpr (kStepSign<M> > 0) {
        return Q::add16(d, Q::template srli<8>(Q::mullo(Q::sub16(mode_words<M, Q>(s, d), d), w)));
    } else if constexpr (kStepSign<M> < 0) {
        // |x| * w + 255 is at most 65535.
        auto size = Q::mullo(Q::sub16(d, mode_words<M, Q>(s, d)), w);
        return Q::sub16(d, Q::template srli<8>(Q::add16(size, Q::set16(255))));
    } else {
        return Q::add16(d, mul_shift8<Q>(Q::sub16(mode_words<M, Q>(s, d), d), w));
    }
}

// A whole run of byte kernels: the 8-byte groups in vector form, the rest by the portable shape.
template <class V, class F>
inline void byte_run(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n, F f,
                     BlendRowFn rest) {
    if (n <= 0) return;
    int64_t bulk = n / 8 * 8;
    bulk_steps<V>(dst, dst, src, nullptr, bulk, f);
    rest(k, dst + bulk, src + bulk, o, n - bulk);
}

template <class V, int M>
struct ClosedMode {
    using S = Shapes<M>;

    // Group 0 at full opacity: every byte is F(s, d).
    static void opaque_full(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
        auto f = [](auto ops, auto d, auto s, auto) {
            using Q = decltype(ops);
            return join_bytes<Q>(mode_words<M, Q>(even_bytes<Q>(s), even_bytes<Q>(d)),
                                 mode_words<M, Q>(odd_bytes<Q>(s), odd_bytes<Q>(d)));
        };
        byte_run<V>(k, dst, src, o, n, f, S::opaque_full);
    }

    // Group 0 at partial opacity: d + (((F - d) * o) >> 8); difference rounds toward zero.
    static void opaque_part(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
        auto f = [o](auto ops, auto d, auto s, auto) {
            using Q = decltype(ops);
            if constexpr (M == 8) {
                return per_word(ops, d, s, d, [o](auto q, auto d16, auto s16, auto) {
                    using Q = decltype(q);
                    // |x| * o < 65536; the sign goes back on after the shift.
                    auto x = Q::sub16(mode_words<M, Q>(s16, d16), d16);
                    auto neg = Q::cmpgt16(Q::zero(), x);
                    auto mag = Q::template srli<8>(Q::mullo(Q::max16(x, Q::sub16(Q::zero(), x)), Q::set16(o)));
                    return Q::add16(d16, Q::sub16(Q::xor_(mag, neg), neg));
                });
            } else {
                auto w = Q::set16(o);
                return join_bytes<Q>(weigh_mode<M, Q>(even_bytes<Q>(s), even_bytes<Q>(d), w),
                                     weigh_mode<M, Q>(odd_bytes<Q>(s), odd_bytes<Q>(d), w));
            }
        };
        byte_run<V>(k, dst, src, o, n, f, S::opaque_part);
    }

    // Group 1: per pixel, colour bytes d + (((F - d) * w) >> 8) with w = sA + 1 at full opacity
    // and (o * (sA + 1)) >> 8 otherwise; alpha kept; a transparent pixel is left alone (w = 0).
    template <bool kFull>
    static void alpha(const PixelKernelTable& k, uint8_t* dst, const uint8_t* src, int32_t o, int64_t n) {
        if (n <= 0) return;
        // Captured by default: o is read only in the partial-opacity form.
        auto f = [=](auto ops, auto d, auto s, auto) {
            using Q = decltype(ops);
            // The odd lanes hold green and alpha: the weight sits in the low word of each pixel
            // and the alpha's lane gets 0; the even lanes (blue, red) get it in both words.
            auto sa = Q::template srli32<24>(s);
            auto w = Q::add16(sa, Q::min16(sa, Q::set32(1)));
            if constexpr (!kFull) w = Q::template srli<8>(Q::mullo(w, Q::set16(o)));
            auto w_even = Q::or_(w, Q::template slli32<16>(w));
            return join_bytes<Q>(weigh_mode<M, Q>(even_bytes<Q>(s), even_bytes<Q>(d), w_even),
                                 weigh_mode<M, Q>(odd_bytes<Q>(s), odd_bytes<Q>(d), w));
        };
        int64_t bulk = n / 8 * 8;
        sprite_steps<V, false>(dst, src, bulk, f, f);
        (kFull ? S::alpha_full : S::alpha_part)(k, dst + bulk, src + bulk, o, n / 4 * 4 - bulk);
    }

    static void install(BlendKernelTable& t, bool opaque_full_generic, bool opaque_part_generic) {
        if (opaque_full_generic) t.opaque[M * 2 + 1] = opaque_full;
        if (opaque_part_generic) t.opaque[M * 2] = opaque_part;
        t.alpha[M * 2 + 1] = alpha<true>;
        t.alpha[M * 2] = alpha<false>;
    }
};

// Modes whose opaque forms are pixel kernels keep them: those are vector forms already, and
// add's partial form differs by level.
template <class V>
void install_blend_vector_kernels(BlendKernelTable& t) {
    ClosedMode<V, 1>::install(t, false, false);
    ClosedMode<V, 2>::install(t, false, true);
    ClosedMode<V, 3>::install(t, false, true);
    ClosedMode<V, 5>::install(t, false, true);
    ClosedMode<V, 6>::install(t, false, true);
    ClosedMode<V, 7>::install(t, false, true);
    ClosedMode<V, 8>::install(t, true, true);
    ClosedMode<V, 9>::install(t, true, true);
    ClosedMode<V, 10>::install(t, true, true);
    ClosedMode<V, 13>::install(t, false, true);
    ClosedMode<V, 14>::install(t, true, true);
    ClosedMode<V, 17>::install(t, false, true);
    ClosedMode<V, 18>::install(t, true, true);
}

}  // namespace
}  // namespace vantox::simd
