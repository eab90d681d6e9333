#pragma once
// The vector forms of the span kernels, written once over the register type: SSE2 (__m128i),
// AVX2 (__m256i) and AVX-512 (__m512i) translation units instantiate them with their own
// instruction sets. A wide step handles 4, 8 or 16 pixels at once; because every bulk formula is per byte or per pixel,
// that gives the bytes of the 8-byte groups exactly, as long as the prologue, the groups and the
// tail fall where the portable forms put them. Internal to src/graphics; unnamed namespace for
// the reason given in pixel_formulas.h.

#include <immintrin.h>

#include "graphics/pixel_formulas.h"
#include "graphics/pixel_kernels.h"

namespace vantox::simd {
namespace {

using namespace kernel;

// Instruction-set tags (vector types themselves carry attributes templates drop).
struct Sse2 {};
struct Avx2 {};
struct Avx512 {};

template <class Isa>
struct Ops;

template <>
struct Ops<Sse2> {
    using V = __m128i;
    using Half = Sse2;
    static constexpr int kBytes = 16;
    static constexpr bool kByteShuffle = false;
    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const V*>(p)); }
    static void store8(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<V*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V set16(int v) { return _mm_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm_set1_epi8(int8_t(v)); }
    static V lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V packus(V a, V b) { return _mm_packus_epi16(a, b); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mullo(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V mulhi_u(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm_max_epi16(a, b); }
    template <int N> static V srai(V a) { return _mm_srai_epi16(a, N); }
    template <int N> static V srli(V a) { return _mm_srli_epi16(a, N); }
    template <int N> static V slli(V a) { return _mm_slli_epi16(a, N); }
    template <int N> static V srli32(V a) { return _mm_srli_epi32(a, N); }
    template <int N> static V slli32(V a) { return _mm_slli_epi32(a, N); }
    template <int Sel> static V shuffle16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, Sel), Sel); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V adds_u8(V a, V b) { return _mm_adds_epu8(a, b); }
    static V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V max_u8(V a, V b) { return _mm_max_epu8(a, b); }
    static V min_u8(V a, V b) { return _mm_min_epu8(a, b); }
    static V avg_u8(V a, V b) { return _mm_avg_epu8(a, b); }
    static V set32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
    static V cmpeq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V blend(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static V cmpgt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V mulhi_s(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    static uint32_t movemask(V a) { return uint32_t(_mm_movemask_epi8(a)); }
    static constexpr uint32_t kAllLanes = 0xFFFF;
    static constexpr bool kMaskRegisters = false;
};

#if defined(__AVX2__)
template <>
struct Ops<Avx2> {
    using V = __m256i;
    using Half = Sse2;
    static constexpr int kBytes = 32;
    static constexpr bool kByteShuffle = true;
    static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    // The same 16-byte pattern in both lanes; pshufb works within each lane.
    static V pattern(const int8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static V shuffle8(V a, V idx) { return _mm256_shuffle_epi8(a, idx); }
    static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V set16(int v) { return _mm256_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm256_set1_epi8(int8_t(v)); }
    // Unpack and pack both work within 128-bit lanes, so a round trip keeps the byte order.
    static V lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V packus(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mullo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V mulhi_u(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
    template <int N> static V srai(V a) { return _mm256_srai_epi16(a, N); }
    template <int N> static V srli(V a) { return _mm256_srli_epi16(a, N); }
    template <int N> static V slli(V a) { return _mm256_slli_epi16(a, N); }
    template <int N> static V srli32(V a) { return _mm256_srli_epi32(a, N); }
    template <int N> static V slli32(V a) { return _mm256_slli_epi32(a, N); }
    template <int Sel> static V shuffle16(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, Sel), Sel); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V adds_u8(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V subs_u8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V max_u8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V min_u8(V a, V b) { return _mm256_min_epu8(a, b); }
    static V avg_u8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V set32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
    static V cmpeq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    // Not vpblendvb: GCC folds it into a signed-byte comparison that -funsigned-char breaks.
    static V blend(V mask, V a, V b) { return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b)); }
    static V cmpgt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V mulhi_s(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    static uint32_t movemask(V a) { return uint32_t(_mm256_movemask_epi8(a)); }
    static constexpr uint32_t kAllLanes = 0xFFFFFFFF;
    static constexpr bool kMaskRegisters = false;
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
// Compares give masks here; they are widened back to vectors so the formulas stay one text.
template <>
struct Ops<Avx512> {
    using V = __m512i;
    using Half = Avx2;
    static constexpr int kBytes = 64;
    static constexpr __mmask16 kAll16 = 0xFFFF;
    static constexpr bool kByteShuffle = true;
    static V load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static V pattern(const int8_t* p) {
        return _mm512_maskz_broadcast_i32x4(kAll16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static V shuffle8(V a, V idx) { return _mm512_shuffle_epi8(a, idx); }
    static void store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V zero() { return _mm512_setzero_si512(); }
    static V set16(int v) { return _mm512_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm512_set1_epi8(int8_t(v)); }
    static V lo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V hi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V packus(V a, V b) { return _mm512_packus_epi16(a, b); }
    static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V mullo(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V mulhi_u(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V min16(V a, V b) { return _mm512_min_epi16(a, b); }
    static V max16(V a, V b) { return _mm512_max_epi16(a, b); }
    template <int N> static V srai(V a) { return _mm512_srai_epi16(a, N); }
    template <int N> static V srli(V a) { return _mm512_srli_epi16(a, N); }
    template <int N> static V slli(V a) { return _mm512_slli_epi16(a, N); }
    // The zero-masked forms here and below: GCC 12 warns that the plain ones read an undefined
    // register.
    template <int N> static V srli32(V a) { return _mm512_maskz_srli_epi32(kAll16, a, N); }
    template <int N> static V slli32(V a) { return _mm512_maskz_slli_epi32(kAll16, a, N); }
    template <int Sel> static V shuffle16(V a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, Sel), Sel); }
    static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    static V add8(V a, V b) { return _mm512_add_epi8(a, b); }
    static V adds_u8(V a, V b) { return _mm512_adds_epu8(a, b); }
    static V subs_u8(V a, V b) { return _mm512_subs_epu8(a, b); }
    static V max_u8(V a, V b) { return _mm512_max_epu8(a, b); }
    static V min_u8(V a, V b) { return _mm512_min_epu8(a, b); }
    static V avg_u8(V a, V b) { return _mm512_avg_epu8(a, b); }
    static V set32(uint32_t v) { return _mm512_set1_epi32(int32_t(v)); }
    static V cmpeq16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static V cmpeq32(V a, V b) { return _mm512_maskz_set1_epi32(_mm512_cmpeq_epi32_mask(a, b), -1); }
    static V andnot(V a, V b) { return _mm512_maskz_andnot_epi32(kAll16, a, b); }
    // mask ? a : b in one ternary-logic instruction.
    static V blend(V mask, V a, V b) { return _mm512_ternarylogic_epi32(mask, a, b, 0xCA); }
    static V cmpgt16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static V mulhi_s(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    static V set64(uint64_t v) { return _mm512_set1_epi64(int64_t(v)); }
    // Per-pixel tests stay in mask registers: a selection or a branch on them then costs one
    // instruction, where widening them to vectors and back cost four.
    static constexpr bool kMaskRegisters = true;
    static __mmask16 below32(V a, V b) { return _mm512_cmplt_epu32_mask(a, b); }
    static __mmask16 at_least32(V a, V b) { return _mm512_cmpge_epu32_mask(a, b); }
    // m ? a : b by 32-bit lane.
    static V select32(__mmask16 m, V a, V b) { return _mm512_mask_blend_epi32(m, b, a); }
};
#endif

// Formulas are generic lambdas f(ops, d, s[, m]) on vectors of any width, so the wide steps
// and the narrower and 8-byte steps at the end of the bulk compute alike.

// Runs step(ops, i) over the whole 16-byte blocks of [0, bytes): wide steps, then at most one
// step of each narrower width; returns the bytes done.
template <class V, class Step>
inline int64_t vector_steps(int64_t bytes, Step step) {
    using W = Ops<V>;
    int64_t i = 0;
    for (; i + W::kBytes <= bytes; i += W::kBytes) step(W{}, i);
    if constexpr (W::kBytes > 32)
        if (i + 32 <= bytes) {
            step(Ops<typename W::Half>{}, i);
            i += 32;
        }
    if constexpr (W::kBytes > 16)
        if (i + 16 <= bytes) {
            step(Ops<Sse2>{}, i);
            i += 16;
        }
    return i;
}

// The bulk of a run: the vector steps, then one 8-byte group.
template <class V, class F>
inline void bulk_steps(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* m, int64_t bytes, F f) {
    using N = Ops<Sse2>;
    int64_t i = vector_steps<V>(bytes, [&](auto o, int64_t j) {
        using O = decltype(o);
        O::store(out + j, f(o, O::load(d + j), O::load(s + j), m ? O::load(m + j) : O::zero()));
    });
    if (i < bytes) N::store8(out + i, f(N{}, N::load8(d + i), N::load8(s + i), m ? N::load8(m + i) : N::zero()));
}

// Runs a 16-bit formula g(ops, d, s, m) on both halves of the bytes; the result is limited to
// 0..255.
template <class O, class G>
inline typename O::V per_word(O o, typename O::V d, typename O::V s, typename O::V m, G g) {
    auto z = O::zero();
    auto lo = g(o, O::lo8(d, z), O::lo8(s, z), O::lo8(m, z));
    auto hi = g(o, O::hi8(d, z), O::hi8(s, z), O::hi8(m, z));
    return O::packus(lo, hi);
}

template <class V, class F, class P>
void run_bytes(uint8_t* out, const uint8_t* d, const uint8_t* s, int64_t n, bool align, F f, P plain) {
    RunSplit r = split_run(out, n, 1, align);
    int64_t i = 0;
    for (; i < r.prologue; ++i) out[i] = plain(d[i], s[i]);
    bulk_steps<V>(out + i, d + i, s + i, nullptr, r.bulk, f);
    for (i += r.bulk; i < n; ++i) out[i] = plain(d[i], s[i]);
}

// Every 16-bit lane of a pixel gets the pixel's byte C (0..3).
template <int C, class O>
inline typename O::V broadcast_channel(O, typename O::V w) {
    return O::template shuffle16<C | (C << 2) | (C << 4) | (C << 6)>(w);
}

// (d * (256 - a) + s * a) >> 8 equals d + (((s - d) * a) >> 8) and stays within 16 bits.
template <bool L23>
auto mix_formula(int32_t a) {
    return [a](auto o, auto d, auto s, auto) {
        using O = decltype(o);
        if (a == 128) {
            if (L23) return O::avg_u8(d, s);
            auto low7 = O::set8(0x7F);
            return O::add8(O::and_(O::template srli<1>(d), low7), O::and_(O::template srli<1>(s), low7));
        }
        return per_word(o, d, s, d, [a](auto q, auto d16, auto s16, auto) {
            using Q = decltype(q);
            return Q::template srli<8>(Q::add16(Q::mullo(d16, Q::set16(256 - a)), Q::mullo(s16, Q::set16(a))));
        });
    };
}

template <class V, bool L23>
void mix_bytes(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    run_bytes<V>(dst, dst, src, n, L23, mix_formula<L23>(a), [a](int d, int s) { return mix_plain(d, s, a); });
}

template <class V, bool L23>
void lerp_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t t, int64_t n) {
    run_bytes<V>(out, a, b, n, false, mix_formula<L23>(t), [t](int x, int y) { return mix_plain(x, y, t); });
}

// Level 1's byte patterns, which spread each pixel's alpha over its four 16-bit lanes for the
// pixels of the low and the high half of an unpacked register.
inline constexpr int8_t kAlphaLo[16] = {3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1};
inline constexpr int8_t kAlphaHi[16] = {11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1};
// In place: both 16-bit lanes of a pixel get its high word (256 * alpha + red), or its alpha.
inline constexpr int8_t kHighWord[16] = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
inline constexpr int8_t kAlphaWord[16] = {3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1};

// The even bytes (blue, red) and the odd bytes (green, alpha) of every pixel as 16-bit lanes,
// and back. Working on the two halves in place costs a mask and two shifts where unpacking to
// low and high pixels costs five shuffles; the halves must each hold 0..255 to join.
template <class O>
inline typename O::V even_bytes(typename O::V x) {
    return O::and_(x, O::set16(0x00FF));
}
template <class O>
inline typename O::V odd_bytes(typename O::V x) {
    return O::template srli<8>(x);
}
template <class O>
inline typename O::V join_bytes(typename O::V even, typename O::V odd) {
    return O::or_(even, O::template slli<8>(odd));
}

template <class O>
inline typename O::V high_words(typename O::V s) {
    if constexpr (O::kByteShuffle)
        return O::shuffle8(s, O::pattern(kHighWord));
    else
        return O::template shuffle16<0xF5>(s);
}
template <class O>
inline typename O::V alpha_words(typename O::V s) {
    if constexpr (O::kByteShuffle)
        return O::shuffle8(s, O::pattern(kAlphaWord));
    else
        return O::template srli<8>(high_words<O>(s));
}

// ((s * ws) >> 16) + ((d * wd) >> 16) for every byte, with the weights of its pixel in both
// lanes. With ws + wd <= 65790 the sum of the two truncated products never passes 255.
template <class O>
inline typename O::V weigh_pair(typename O::V d, typename O::V s, typename O::V ws, typename O::V wd) {
    auto even = O::add16(O::mulhi_u(even_bytes<O>(s), ws), O::mulhi_u(even_bytes<O>(d), wd));
    auto odd = O::add16(O::mulhi_u(odd_bytes<O>(s), ws), O::mulhi_u(odd_bytes<O>(d), wd));
    return join_bytes<O>(even, odd);
}

// Level 1's blend_over bulk on unpacked 16-bit lanes; sa is the alpha.
template <class Q>
inline typename Q::V blend_over_words_l1(Q, typename Q::V d16, typename Q::V s16, typename Q::V sa) {
    auto half = Q::template srai<1>(Q::sub16(s16, d16));
    return Q::add16(d16, Q::template srai<7>(Q::mullo(half, sa)));
}

// mask ? a : b, for masks whose bytes are all ones or all zeros.
template <class O>
inline typename O::V select(typename O::V mask, typename O::V a, typename O::V b) {
    return O::blend(mask, a, b);
}

inline constexpr uint32_t kAlphaBits = 0xFF000000u;

// Masks of whole pixels: vectors of all-ones pixel lanes, or mask registers where the
// instruction set has them. A pixel's alpha is 0 exactly when the pixel, read as an unsigned
// 32-bit number, is below 2^24, and 255 exactly when it is at least 0xFF000000.
template <class O>
inline auto transparent_pixels(typename O::V s) {
    if constexpr (O::kMaskRegisters)
        return O::below32(s, O::set32(0x01000000u));
    else
        return O::cmpeq32(O::and_(s, O::set32(kAlphaBits)), O::zero());
}
template <class O>
inline auto opaque_pixels(typename O::V s) {
    if constexpr (O::kMaskRegisters)
        return O::at_least32(s, O::set32(kAlphaBits));
    else
        return O::cmpeq32(O::and_(s, O::set32(kAlphaBits)), O::set32(kAlphaBits));
}
template <class O, class M>
inline bool all_pixels(M m) {
    if constexpr (O::kMaskRegisters)
        return m == 0xFFFF;
    else
        return O::movemask(m) == O::kAllLanes;
}
// m ? a : b by pixel.
template <class O, class M>
inline typename O::V select_pixels(M m, typename O::V a, typename O::V b) {
    if constexpr (O::kMaskRegisters)
        return O::select32(m, a, b);
    else
        return O::blend(m, a, b);
}
// The colour bytes of the pixels whose source alpha is 255.
template <class O>
inline typename O::V opaque_colour(typename O::V s) {
    auto a = O::set32(kAlphaBits);
    return O::andnot(a, O::cmpeq32(O::and_(s, a), a));
}

// The bulk of a pixel kernel whose transparent source pixels leave the destination alone, as
// sprites are mostly runs of alpha 0 and 255: a step of transparent pixels only is skipped
// without touching the destination, and with kOpaque a step of opaque pixels only stores
// opaque(o, s). Every other step goes through f, which must give the exact result for any mix
// itself: a branch on whether a step holds alpha 0 or 255 at all would be taken at random on
// photographs and costs more than the selections it saves. The last 8-byte group, half a
// register, goes through f alone.
template <class V, bool kOpaque, class F, class Opaque>
inline void sprite_steps(uint8_t* dst, const uint8_t* src, int64_t bytes, F f, Opaque opaque) {
    using N = Ops<Sse2>;
    auto step = [&](auto o, int64_t i) {
        using O = decltype(o);
        auto s = O::load(src + i);
        if (all_pixels<O>(transparent_pixels<O>(s))) return;
        if constexpr (kOpaque)
            if (all_pixels<O>(opaque_pixels<O>(s))) {
                O::store(dst + i, opaque(o, s));
                return;
            }
        O::store(dst + i, f(o, O::load(dst + i), s, O::zero()));
    };
    int64_t i = vector_steps<V>(bytes, step);
    if (i < bytes) N::store8(dst + i, f(N{}, N::load8(dst + i), N::load8(src + i), N::zero()));
}

template <class V, bool kOpaque, class F, class Opaque, class P>
void run_sprite_pixels(uint8_t* dst, const uint8_t* src, int64_t n, bool align, F f, Opaque opaque, P plain) {
    RunSplit r = split_run(dst, n / 4, 4, align);
    int64_t p = 0;
    for (; p < r.prologue; ++p) plain(dst + 4 * p, src + 4 * p);
    sprite_steps<V, kOpaque>(dst + 4 * p, src + 4 * p, 4 * r.bulk, f, opaque);
    for (p += r.bulk; p < r.prologue + r.bulk + r.tail; ++p) plain(dst + 4 * p, src + 4 * p);
}

template <class V, bool L23>
void blend_over(uint8_t* dst, const uint8_t* src, int64_t n) {
    auto formula = [](auto o, auto d, auto s) {
        using O = decltype(o);
        if constexpr (L23) {
            // 256 * (255 - alpha) + red flips the alpha byte of the word.
            auto ws = high_words<O>(s);
            return weigh_pair<O>(d, s, ws, O::xor_(ws, O::set16(0xFF00)));
        } else if constexpr (O::kByteShuffle) {
            auto z = O::zero();
            return O::packus(blend_over_words_l1(o, O::lo8(d, z), O::lo8(s, z), O::shuffle8(s, O::pattern(kAlphaLo))),
                             blend_over_words_l1(o, O::hi8(d, z), O::hi8(s, z), O::shuffle8(s, O::pattern(kAlphaHi))));
        } else {
            return per_word(o, d, s, d, [](auto q, auto d16, auto s16, auto) {
                return blend_over_words_l1(q, d16, s16, broadcast_channel<3>(q, s16));
            });
        }
    };
    // Level 1 writes an alpha that depends on the destination's; levels 2/3 a constant.
    auto opaque = [](auto o, auto s) {
        using O = decltype(o);
        return O::or_(O::andnot(O::set32(kAlphaBits), s), O::set32(uint32_t(kOpaqueAlphaL23) << 24));
    };
    // Captured by default: opaque serves levels 2/3 only.
    auto f = [=](auto o, auto d, auto s, auto) {
        using O = decltype(o);
        typename O::V r;
        // At levels 2/3 the formula's alpha for an opaque source is a constant, so an opaque
        // pixel is taken whole; level 1 keeps the formula's alpha byte.
        if constexpr (L23)
            r = select_pixels<O>(opaque_pixels<O>(s), opaque(o, s), formula(o, d, s));
        else
            r = select<O>(opaque_colour<O>(s), s, formula(o, d, s));
        return select_pixels<O>(transparent_pixels<O>(s), d, r);
    };
    run_sprite_pixels<V, L23>(dst, src, n, L23, f, opaque, blend_over_plain);
}

// Level 1's blend_over_op bulk on unpacked 16-bit lanes; sa is the alpha. Weight 0 keeps d.
template <class Q>
inline typename Q::V blend_over_op_words_l1(Q, typename Q::V d16, typename Q::V s16, typename Q::V sa, int32_t op) {
    auto a = Q::template srli<8>(Q::mullo(sa, Q::set16(op)));
    auto ts = Q::mullo(s16, Q::add16(a, Q::set16(1)));
    auto td = Q::mullo(d16, Q::sub16(Q::set16(256), a));
    return select<Q>(Q::cmpeq16(a, Q::zero()), d16, Q::template srli<8>(Q::add16(ts, td)));
}

template <class V, bool L23>
void blend_over_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    auto f = [op](auto o, auto d, auto s, auto) {
        using O = decltype(o);
        if constexpr (L23) {
            // (x * a) >> 8 is the high word of x * 256a, and 256 (255 - a) flips the byte of
            // 256a; the weight is ((alpha * op) >> 8) << 8 (at most 65280).
            auto a8 = O::and_(O::mullo(alpha_words<O>(s), O::set16(op)), O::set16(0xFF00));
            auto r = weigh_pair<O>(d, s, a8, O::xor_(a8, O::set16(0xFF00)));
            return select<O>(O::cmpeq16(a8, O::zero()), d, r);
        } else if constexpr (O::kByteShuffle) {
            auto z = O::zero();
            return O::packus(
                blend_over_op_words_l1(o, O::lo8(d, z), O::lo8(s, z), O::shuffle8(s, O::pattern(kAlphaLo)), op),
                blend_over_op_words_l1(o, O::hi8(d, z), O::hi8(s, z), O::shuffle8(s, O::pattern(kAlphaHi)), op));
        } else {
            return per_word(o, d, s, d, [op](auto q, auto d16, auto s16, auto) {
                return blend_over_op_words_l1(q, d16, s16, broadcast_channel<3>(q, s16), op);
            });
        }
    };
    auto plain = [op](uint8_t* d, const uint8_t* s) {
        L23 ? blend_over_op_plain_l23(d, s, op) : blend_over_op_plain_l1(d, s, op);
    };
    run_sprite_pixels<V, false>(dst, src, n, L23, f, f, plain);
}

// Levels 2/3: only the soft-edged form has a bulk; a hard edge uses the weight table per pixel.
template <class V>
void mask_transition_l23(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights, int32_t p,
                         int32_t q, int64_t n) {
    if (n <= 0) return;
    if (q == 256) {
        mask_table_run(dst, src, mask, weights, n);
        return;
    }
    int32_t base = soft_mask_base(p, q), half_q = q >> 1;
    auto f = [base, half_q](auto o, auto d, auto s, auto m) {
        return per_word(o, d, s, m, [base, half_q](auto k, auto d16, auto s16, auto m16) {
            using K = decltype(k);
            auto v = K::add16(K::mullo(m16, K::set16(half_q)), K::set16(base));
            auto w = K::add16(K::min16(K::max16(v, K::zero()), K::set16(255)), K::set16(1));
            return K::sub16(K::add16(d16, K::template srli<8>(K::mullo(s16, w))),
                            K::template srli<8>(K::mullo(d16, w)));
        });
    };
    int64_t bulk = n / 8 * 8;
    bulk_steps<V>(dst, dst, src, mask, bulk, f);
    for (int64_t i = bulk; i < n; ++i) dst[i] = mask_table_byte(dst[i], src[i], weights[mask[i]]);
}

// Byte kernels of one instruction each, and the 16-bit ones.
template <class V>
struct ByteKernels {
    static void add_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
        run_bytes<V>(dst, dst, src, n, false, [](auto o, auto d, auto s, auto) { return decltype(o)::adds_u8(d, s); },
                     add_sat);
    }
    static void subtract_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
        run_bytes<V>(dst, dst, src, n, false, [](auto o, auto d, auto s, auto) { return decltype(o)::subs_u8(s, d); },
                     sub_sat);
    }
    static void max_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        run_bytes<V>(dst, dst, src, n, false, [](auto o, auto d, auto s, auto) { return decltype(o)::max_u8(d, s); },
                     [](int d, int s) { return uint8_t(std::max(d, s)); });
    }
    static void min_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        run_bytes<V>(dst, dst, src, n, false, [](auto o, auto d, auto s, auto) { return decltype(o)::min_u8(d, s); },
                     [](int d, int s) { return uint8_t(std::min(d, s)); });
    }
    // max(0, d - (255 - s)) is d + s - 255 limited below.
    static void linear_burn_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        run_bytes<V>(
            dst, dst, src, n, false,
            [](auto o, auto d, auto s, auto) {
                using O = decltype(o);
                return O::subs_u8(d, O::xor_(s, O::set8(-1)));
            },
            linear_burn);
    }
    static void linear_light_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        auto f = [](auto o, auto d, auto s, auto) {
            return per_word(o, d, s, d, [](auto q, auto d16, auto s16, auto) {
                using Q = decltype(q);
                return Q::sub16(Q::add16(d16, Q::add16(s16, s16)), Q::set16(256));
            });
        };
        run_bytes<V>(dst, dst, src, n, false, f, linear_light);
    }
    static void add_saturate_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
        auto f = [op](auto o, auto d, auto s, auto) {
            return per_word(o, d, s, d, [op](auto q, auto d16, auto s16, auto) {
                using Q = decltype(q);
                return Q::add16(d16, Q::template srli<8>(Q::mullo(s16, Q::set16(op))));
            });
        };
        run_bytes<V>(dst, dst, src, n, false, f, [op](int d, int s) { return add_sat_op_plain(d, s, op); });
    }
    static void multiply_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        if (n <= 0) return;
        auto f = [](auto o, auto d, auto s, auto) {
            return per_word(o, d, s, d, [](auto q, auto d16, auto s16, auto) {
                using Q = decltype(q);
                return Q::template srli<8>(Q::mullo(d16, Q::add16(s16, Q::set16(1))));
            });
        };
        int64_t groups = n / 4 * 4, i = n / 8 * 8;
        bulk_steps<V>(dst, dst, src, nullptr, i, f);
        for (; i < groups; ++i) dst[i] = multiply_group(dst[i], src[i]);
        for (; i < n; ++i) dst[i] = multiply_plain(dst[i], src[i]);
    }
    template <bool L23>
    static void screen_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
        auto f = [](auto o, auto d, auto s, auto) {
            return per_word(o, d, s, d, [](auto q, auto d16, auto s16, auto) {
                using Q = decltype(q);
                auto prod = L23 ? Q::mullo(s16, d16) : Q::mullo(d16, Q::add16(s16, Q::set16(1)));
                return Q::sub16(Q::add16(s16, d16), Q::template srli<8>(prod));
            });
        };
        run_bytes<V>(dst, dst, src, n, false, f, [](int d, int s) { return uint8_t(screen_value(d, s)); });
    }
};

// Replaces the vectorisable slots of a table already filled for its level.
template <class V>
void install_vector_kernels(PixelKernelTable& t) {
    using B = ByteKernels<V>;
    bool l23 = t.level != KernelLevel::level1;
    t.mix_bytes = l23 ? mix_bytes<V, true> : mix_bytes<V, false>;
    t.lerp_bytes = l23 ? lerp_bytes<V, true> : lerp_bytes<V, false>;
    t.blend_over = l23 ? blend_over<V, true> : blend_over<V, false>;
    t.blend_over_op = l23 ? blend_over_op<V, true> : blend_over_op<V, false>;
    t.screen_bytes = l23 ? B::template screen_bytes<true> : B::template screen_bytes<false>;
    if (l23) t.mask_transition = mask_transition_l23<V>;
    t.add_saturate = B::add_saturate;
    t.add_saturate_op = B::add_saturate_op;
    t.subtract_saturate = B::subtract_saturate;
    t.multiply_bytes = B::multiply_bytes;
    t.max_bytes = B::max_bytes;
    t.min_bytes = B::min_bytes;
    t.linear_burn_bytes = B::linear_burn_bytes;
    t.linear_light_bytes = B::linear_light_bytes;
}

}  // namespace
}  // namespace vantox::simd
