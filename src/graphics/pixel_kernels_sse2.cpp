// SSE2 forms of the span kernels. A 16-byte step handles four pixels at once; because every
// bulk formula is per byte or per pixel, that gives the bytes of the 8-byte groups exactly, as
// long as the prologue, the groups and the tail fall where the portable forms put them.
#include "graphics/pixel_kernels_vector.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "graphics/pixel_formulas.h"

namespace vantox {

namespace {

using namespace kernel;

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Runs a 16-bit formula f(d, s) on both halves of 16 bytes; the result is limited to 0..255.
template <class F>
inline __m128i per_word(__m128i d, __m128i s, F f) {
    const __m128i z = _mm_setzero_si128();
    __m128i lo = f(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
    __m128i hi = f(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z));
    return _mm_packus_epi16(lo, hi);
}

// Every 16-bit lane of a pixel gets the pixel's byte `c` (0..3).
template <int C>
inline __m128i broadcast_channel(__m128i w) {
    constexpr int sel = C | (C << 2) | (C << 4) | (C << 6);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, sel), sel);
}

// The bulk of a run in 16- and 8-byte steps: `vec` maps (d, s) vectors to the result.
template <class V>
inline void bulk_steps(uint8_t* out, const uint8_t* d, const uint8_t* s, int64_t bytes, V vec) {
    int64_t i = 0;
    for (; i + 16 <= bytes; i += 16) store16(out + i, vec(load16(d + i), load16(s + i)));
    if (i < bytes) store8(out + i, vec(load8(d + i), load8(s + i)));
}

template <class V, class P>
void run_bytes(uint8_t* out, const uint8_t* d, const uint8_t* s, int64_t n, bool align, V vec, P plain) {
    RunSplit r = split_run(out, n, 1, align);
    int64_t i = 0;
    for (; i < r.prologue; ++i) out[i] = plain(d[i], s[i]);
    bulk_steps(out + i, d + i, s + i, r.bulk, vec);
    for (i += r.bulk; i < n; ++i) out[i] = plain(d[i], s[i]);
}

template <class V, class P>
void run_pixels(uint8_t* dst, const uint8_t* src, int64_t n, bool align, V vec, P plain) {
    RunSplit r = split_run(dst, n / 4, 4, align);
    int64_t p = 0;
    for (; p < r.prologue; ++p) plain(dst + 4 * p, src + 4 * p);
    bulk_steps(dst + 4 * p, dst + 4 * p, src + 4 * p, 4 * r.bulk, vec);
    for (p += r.bulk; p < r.prologue + r.bulk + r.tail; ++p) plain(dst + 4 * p, src + 4 * p);
}

// (d * (256 - a) + s * a) >> 8 equals d + (((s - d) * a) >> 8) and stays within 16 bits.
inline __m128i mix_vec(__m128i d, __m128i s, int32_t a, bool l23) {
    if (a == 128) {
        if (l23) return _mm_avg_epu8(d, s);
        const __m128i low7 = _mm_set1_epi8(0x7F);
        return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(d, 1), low7), _mm_and_si128(_mm_srli_epi16(s, 1), low7));
    }
    const __m128i wa = _mm_set1_epi16(int16_t(a)), wd = _mm_set1_epi16(int16_t(256 - a));
    return per_word(d, s, [&](__m128i d16, __m128i s16) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, wd), _mm_mullo_epi16(s16, wa)), 8);
    });
}

template <bool L23>
void mix_bytes(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    run_bytes(dst, dst, src, n, L23, [a](__m128i d, __m128i s) { return mix_vec(d, s, a, L23); },
              [a](int d, int s) { return mix_plain(d, s, a); });
}

template <bool L23>
void lerp_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t t, int64_t n) {
    run_bytes(out, a, b, n, false, [t](__m128i x, __m128i y) { return mix_vec(x, y, t, L23); },
              [t](int x, int y) { return mix_plain(x, y, t); });
}

template <bool L23>
void blend_over(uint8_t* dst, const uint8_t* src, int64_t n) {
    const __m128i c255 = _mm_set1_epi16(255);
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            __m128i sa = broadcast_channel<3>(s16);
            if constexpr (L23) {
                __m128i r = broadcast_channel<2>(s16);
                __m128i ws = _mm_or_si128(_mm_slli_epi16(sa, 8), r);
                __m128i wd = _mm_or_si128(_mm_slli_epi16(_mm_sub_epi16(c255, sa), 8), r);
                return _mm_add_epi16(_mm_mulhi_epu16(s16, ws), _mm_mulhi_epu16(d16, wd));
            } else {
                __m128i half = _mm_srai_epi16(_mm_sub_epi16(s16, d16), 1);
                return _mm_add_epi16(d16, _mm_srai_epi16(_mm_mullo_epi16(half, sa), 7));
            }
        });
    };
    run_pixels(dst, src, n, L23, vec, blend_over_plain);
}

template <bool L23>
void blend_over_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    const __m128i vop = _mm_set1_epi16(int16_t(op));
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            __m128i a = _mm_srli_epi16(_mm_mullo_epi16(broadcast_channel<3>(s16), vop), 8);
            if constexpr (L23) {
                __m128i ts = _mm_srli_epi16(_mm_mullo_epi16(s16, a), 8);
                __m128i td = _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(_mm_set1_epi16(255), a)), 8);
                return _mm_add_epi16(ts, td);
            } else {
                __m128i ts = _mm_mullo_epi16(s16, _mm_add_epi16(a, _mm_set1_epi16(1)));
                __m128i td = _mm_mullo_epi16(d16, _mm_sub_epi16(_mm_set1_epi16(256), a));
                return _mm_srli_epi16(_mm_add_epi16(ts, td), 8);
            }
        });
    };
    auto plain = [op](uint8_t* d, const uint8_t* s) {
        L23 ? blend_over_op_plain_l23(d, s, op) : blend_over_op_plain_l1(d, s, op);
    };
    run_pixels(dst, src, n, L23, vec, plain);
}

// Levels 2/3: only the soft-edged form has a bulk; a hard edge uses the weight table per pixel.
void mask_transition_l23(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights, int32_t p,
                         int32_t q, int64_t n) {
    if (n <= 0) return;
    if (q == 256) {
        mask_table_run(dst, src, mask, weights, n);
        return;
    }
    int32_t base = soft_mask_base(p, q);
    const __m128i vq = _mm_set1_epi16(int16_t(q >> 1)), vbase = _mm_set1_epi16(int16_t(base));
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), one = _mm_set1_epi16(1);
    auto words = [&](__m128i d16, __m128i s16, __m128i m16) {
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(m16, vq), vbase);
        __m128i w = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(v, zero), c255), one);
        return _mm_sub_epi16(_mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(s16, w), 8)),
                             _mm_srli_epi16(_mm_mullo_epi16(d16, w), 8));
    };
    auto vec = [&](__m128i d, __m128i s, __m128i m) {
        __m128i lo = words(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(m, zero));
        __m128i hi = words(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(m, zero));
        return _mm_packus_epi16(lo, hi);
    };
    int64_t bulk = n / 8 * 8, i = 0;
    for (; i + 16 <= bulk; i += 16) store16(dst + i, vec(load16(dst + i), load16(src + i), load16(mask + i)));
    if (i < bulk) {
        store8(dst + i, vec(load8(dst + i), load8(src + i), load8(mask + i)));
        i += 8;
    }
    for (; i < n; ++i) dst[i] = mask_table_byte(dst[i], src[i], weights[mask[i]]);
}

void add_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, dst, src, n, false, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); }, add_sat);
}
void subtract_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, dst, src, n, false, [](__m128i d, __m128i s) { return _mm_subs_epu8(s, d); }, sub_sat);
}
void max_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, dst, src, n, false, [](__m128i d, __m128i s) { return _mm_max_epu8(d, s); },
              [](int d, int s) { return uint8_t(std::max(d, s)); });
}
void min_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, dst, src, n, false, [](__m128i d, __m128i s) { return _mm_min_epu8(d, s); },
              [](int d, int s) { return uint8_t(std::min(d, s)); });
}
// max(0, d - (255 - s)) is d + s - 255 limited below.
void linear_burn_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, dst, src, n, false,
              [](__m128i d, __m128i s) { return _mm_subs_epu8(d, _mm_xor_si128(s, _mm_set1_epi8(-1))); }, linear_burn);
}
void linear_light_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    const __m128i c256 = _mm_set1_epi16(256);
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            return _mm_sub_epi16(_mm_add_epi16(d16, _mm_add_epi16(s16, s16)), c256);
        });
    };
    run_bytes(dst, dst, src, n, false, vec, linear_light);
}
void add_saturate_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    const __m128i vop = _mm_set1_epi16(int16_t(op));
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            return _mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(s16, vop), 8));
        });
    };
    run_bytes(dst, dst, src, n, false, vec, [op](int d, int s) { return add_sat_op_plain(d, s, op); });
}
void multiply_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    if (n <= 0) return;
    const __m128i one = _mm_set1_epi16(1);
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            return _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_add_epi16(s16, one)), 8);
        });
    };
    int64_t groups = n / 4 * 4, i = n / 16 * 16;
    bulk_steps(dst, dst, src, i, vec);
    for (; i < groups; ++i) dst[i] = multiply_group(dst[i], src[i]);
    for (; i < n; ++i) dst[i] = multiply_plain(dst[i], src[i]);
}
template <bool L23>
void screen_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    const __m128i one = _mm_set1_epi16(1);
    auto vec = [&](__m128i d, __m128i s) {
        return per_word(d, s, [&](__m128i d16, __m128i s16) {
            __m128i prod = L23 ? _mm_mullo_epi16(s16, d16) : _mm_mullo_epi16(d16, _mm_add_epi16(s16, one));
            return _mm_sub_epi16(_mm_add_epi16(s16, d16), _mm_srli_epi16(prod, 8));
        });
    };
    run_bytes(dst, dst, src, n, false, vec, [](int d, int s) { return uint8_t(screen_value(d, s)); });
}

}  // namespace

void install_sse2_kernels(PixelKernelTable& t) {
    bool l23 = t.level != KernelLevel::level1;
    t.mix_bytes = l23 ? mix_bytes<true> : mix_bytes<false>;
    t.lerp_bytes = l23 ? lerp_bytes<true> : lerp_bytes<false>;
    t.blend_over = l23 ? blend_over<true> : blend_over<false>;
    t.blend_over_op = l23 ? blend_over_op<true> : blend_over_op<false>;
    t.screen_bytes = l23 ? screen_bytes<true> : screen_bytes<false>;
    if (l23) t.mask_transition = mask_transition_l23;
    t.add_saturate = add_saturate;
    t.add_saturate_op = add_saturate_op;
    t.subtract_saturate = subtract_saturate;
    t.multiply_bytes = multiply_bytes;
    t.max_bytes = max_bytes;
    t.min_bytes = min_bytes;
    t.linear_burn_bytes = linear_burn_bytes;
    t.linear_light_bytes = linear_light_bytes;
}

}  // namespace vantox

#else

namespace vantox {
void install_sse2_kernels(PixelKernelTable&) {}
}  // namespace vantox

#endif
