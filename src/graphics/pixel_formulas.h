#pragma once
// The per-byte and per-pixel formulas of the span kernels, written once and shared by the
// portable forms and the vector forms (which use them for prologues and tails). Internal to
// src/graphics. The unnamed namespace gives each translation unit its own copies: units built
// for different instruction sets must not share one out-of-line copy chosen by the linker.

#include <algorithm>
#include <cstdint>

namespace vantox::kernel {
namespace {

inline uint8_t clamp_byte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// How a run is cut: `prologue` units with the plain formula (levels 2/3 run it until the
// destination is 8-byte aligned), then `bulk` units in 8-byte groups, then `tail` plain units.
struct RunSplit {
    int64_t prologue = 0, bulk = 0, tail = 0;
};

// unit 1 for byte kernels, 4 for pixel kernels; counts in units.
inline RunSplit split_run(const void* dst, int64_t units, int unit, bool align) {
    RunSplit r;
    if (units <= 0) return r;
    if (align) {
        uintptr_t mis = reinterpret_cast<uintptr_t>(dst) & 7;
        if (mis != 0) {
            // A pixel run that is not 4-byte aligned never reaches 8: all of it stays plain.
            int64_t need = unit == 1 ? int64_t(8 - mis) : (mis % 4 == 0 ? 1 : units);
            r.prologue = std::min(units, need);
        }
    }
    int64_t per_group = 8 / unit;
    int64_t rest = units - r.prologue;
    r.bulk = rest / per_group * per_group;
    r.tail = rest - r.bulk;
    return r;
}

// ---- byte formulas ----
inline uint8_t mix_plain(int32_t d, int32_t s, int32_t a) { return uint8_t(d + (((s - d) * a) >> 8)); }
inline uint8_t mix_bulk(int32_t d, int32_t s, int32_t a, bool l23) {
    if (a == 128) return l23 ? uint8_t((d + s + 1) >> 1) : uint8_t((d >> 1) + (s >> 1));
    return mix_plain(d, s, a);
}
inline uint8_t add_sat(int32_t d, int32_t s) { return uint8_t(std::min(255, d + s)); }
inline uint8_t add_sat_op_plain(int32_t d, int32_t s, int32_t op) {
    return uint8_t(d + (((std::min(255, s + d) - d) * op) >> 8));
}
inline uint8_t add_sat_op_bulk(int32_t d, int32_t s, int32_t op) {
    return uint8_t(std::min(255, d + ((s * op) >> 8)));
}
inline uint8_t sub_sat(int32_t d, int32_t s) { return uint8_t(std::max(0, s - d)); }
inline uint8_t multiply_group(int32_t d, int32_t s) { return uint8_t((d * (s + 1)) >> 8); }
inline uint8_t multiply_plain(int32_t d, int32_t s) { return uint8_t(s * d / 255); }
inline int32_t screen_value(int32_t d, int32_t s) { return s + d - s * d / 255; }
inline uint8_t screen_bulk(int32_t d, int32_t s, bool l23) {
    return uint8_t(std::min(255, l23 ? s + d - ((s * d) >> 8) : s + d - ((d * (s + 1)) >> 8)));
}
inline uint8_t screen_op(int32_t d, int32_t s, int32_t op) {
    return uint8_t(d + (((screen_value(d, s) - d) * op) >> 8));
}
inline uint8_t linear_burn(int32_t d, int32_t s) { return clamp_byte(d + s - 255); }
inline uint8_t linear_light(int32_t d, int32_t s) { return clamp_byte(d + 2 * s - 256); }

// Mask transition, levels 2/3 with a soft edge: the weight comes from the mask byte itself,
// in 16-bit arithmetic as the vector form computes it.
inline int32_t soft_mask_base(int32_t p, int32_t q) { return (q >> 1) * p + p - 128 * q; }
inline uint8_t soft_mask_byte(int32_t d, int32_t s, int32_t m, int32_t q, int32_t base) {
    int32_t v = int16_t(uint16_t(uint32_t(m * (q >> 1) + base)));
    int32_t w = std::clamp(v, 0, 255) + 1;
    return clamp_byte(d + ((s * w) >> 8) - ((d * w) >> 8));
}
inline uint8_t mask_table_byte(int32_t d, int32_t s, int32_t w) {
    return w > 1 ? uint8_t(d - (((d - s) * w) >> 8)) : uint8_t(d);
}

// ---- pixel formulas (4 bytes at d and s) ----
// At every level a source pixel of alpha 0 (or of weight 0 at partial opacity) leaves all four
// destination bytes alone, and an opaque source at full opacity lands on exactly its colour: the
// bare formulas would darken the background by 1 around every sprite and draw opaque pixels 1
// below their value. Every other pixel keeps its level's formula, the alpha byte of opaque
// pixels included.
inline void blend_over_plain(uint8_t* d, const uint8_t* s) {
    int32_t w = s[3] + 1;
    if (w == 1) return;
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * w) >> 8));
}
inline uint8_t blend_over_l1_byte(int32_t d, int32_t s, int32_t sa) {
    return clamp_byte(d + ((sa * ((s - d) >> 1)) >> 7));
}
inline void blend_over_bulk_l1(uint8_t* d, const uint8_t* s) {
    int32_t sa = s[3];
    if (sa == 0) return;
    for (int c = 0; c < 4; ++c) d[c] = blend_over_l1_byte(d[c], s[c], sa);
    if (sa == 255) std::copy(s, s + 3, d);
}
inline void blend_over_bulk_l23(uint8_t* d, const uint8_t* s) {
    uint32_t sa = s[3], r = s[2];
    if (sa == 0) return;
    uint32_t ws = 256 * sa + r, wd = 256 * (255 - sa) + r;
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::min<uint32_t>(255, ((s[c] * ws) >> 16) + ((d[c] * wd) >> 16)));
    if (sa == 255) std::copy(s, s + 3, d);
}
// What the level-2/3 bulk writes into the alpha byte of an opaque source pixel, whatever the
// destination: (255 * (65280 + R)) >> 16 is 254 for every R, and (dA * R) >> 16 is 0.
inline constexpr uint8_t kOpaqueAlphaL23 = 254;
inline int32_t over_op_weight(const uint8_t* s, int32_t op) { return (s[3] * op) >> 8; }
inline void blend_over_op_plain_l23(uint8_t* d, const uint8_t* s, int32_t op) {
    int32_t a = over_op_weight(s, op);
    if (a == 0) return;
    int32_t w = (a & 255) + 1;
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * w) >> 8));
}
// The level-1 forms already give d at weight 0; the early return states the rule.
inline void blend_over_op_plain_l1(uint8_t* d, const uint8_t* s, int32_t op) {
    int32_t a = over_op_weight(s, op);
    if (a == 0) return;
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(((d[c] * (256 - a)) >> 8) + ((s[c] * (a + 1)) >> 8));
}
inline void blend_over_op_bulk_l1(uint8_t* d, const uint8_t* s, int32_t op) {
    int32_t a = over_op_weight(s, op);
    if (a == 0) return;
    for (int c = 0; c < 4; ++c) d[c] = uint8_t((s[c] * (a + 1) + d[c] * (256 - a)) >> 8);
}
inline void blend_over_op_bulk_l23(uint8_t* d, const uint8_t* s, int32_t op) {
    int32_t a = over_op_weight(s, op);
    if (a == 0) return;
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::min(255, ((s[c] * a) >> 8) + ((d[c] * (255 - a)) >> 8)));
}
inline void mask_table_pixel(uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* weights) {
    int32_t w = weights[m[0]];
    if (w > 1)
        for (int c = 0; c < 3; ++c) d[c] = mask_table_byte(d[c], s[c], w);
}

inline void mask_table_run(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) mask_table_pixel(dst + i, src + i, mask + i, weights);
}

}  // namespace
}  // namespace vantox::kernel
