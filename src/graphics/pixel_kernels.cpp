// Portable forms of the span kernels, one instance per result variant (level 1, levels 2/3).
#include "graphics/pixel_kernels.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/pixel_formulas.h"
#include "graphics/pixel_kernels_vector.h"

namespace vantox {

namespace {

using namespace kernel;

// R[r][c] = trunc(256 c / r), row 0 all 0.
struct ReciprocalTable {
    // Row i, column c holds trunc(256 c / i), the weight that scales a source alpha c against a
    // result alpha i; for example, R[255][128] = 128 and R[128][128] = 256.
    std::array<std::array<uint16_t, 256>, 256> r{};
    ReciprocalTable() {
        // Starting at 1 leaves row 0 as the zeros from the braces, so a result alpha of 0 gives
        // weight 0 and never divides.
        for (int i = 1; i < 256; ++i)
            for (int c = 0; c < 256; ++c) r[i][c] = uint16_t(256 * c / i);
    }
};
const ReciprocalTable& reciprocals() {
    // Built on first use; C++ makes this static's initialisation thread-safe, and the 128 KiB
    // table is then shared read-only.
    static const ReciprocalTable table;
    return table;
}

void clear_span(uint8_t* dst, int64_t n) {
    // The guard keeps a negative count from turning into a huge size_t.
    if (n > 0) std::memset(dst, 0, size_t(n));
}
void fill_span_bytes(uint8_t* dst, int64_t n, uint32_t v) {
    // Only the low byte of v is used.
    if (n > 0) std::memset(dst, int(v & 255), size_t(n));
}
void fill_pixels(uint8_t* dst, int64_t n, uint32_t v) {
    // Copies the four bytes of v in memory order into each whole pixel; for n = 10 it writes 8
    // bytes and leaves the last 2 alone.
    for (int64_t i = 0; i + 4 <= n; i += 4) std::memcpy(dst + i, &v, 4);
}
void copy_span(uint8_t* dst, const uint8_t* src, int64_t n) {
    // memmove, not memcpy, so overlapping source and destination spans still copy correctly.
    if (n > 0) std::memmove(dst, src, size_t(n));
}

// Applies per-byte formulas to a run cut as `split` says.
template <class Plain, class Bulk>
void run_bytes(uint8_t* dst, const uint8_t* src, int64_t n, bool align, Plain plain, Bulk bulk) {
    RunSplit r = split_run(dst, n, 1, align);
    int64_t i = 0;
    // Prologue and tail use the plain formula and the middle uses the bulk formula, so results
    // match the vector forms, which cut the run at the same points.
    for (; i < r.prologue; ++i) dst[i] = plain(dst[i], src[i]);
    for (int64_t end = i + r.bulk; i < end; ++i) dst[i] = bulk(dst[i], src[i]);
    for (; i < n; ++i) dst[i] = plain(dst[i], src[i]);
}

template <class Plain, class Bulk>
void run_pixels(uint8_t* dst, const uint8_t* src, int64_t n, bool align, Plain plain, Bulk bulk) {
    // The split is made in whole pixels (n / 4), so a count of 10 bytes covers 2 pixels and never
    // reaches the last 2 bytes.
    RunSplit r = split_run(dst, n / 4, 4, align);
    int64_t p = 0;
    for (; p < r.prologue; ++p) plain(dst + 4 * p, src + 4 * p);
    for (int64_t end = p + r.bulk; p < end; ++p) bulk(dst + 4 * p, src + 4 * p);
    for (int64_t end = p + r.tail; p < end; ++p) plain(dst + 4 * p, src + 4 * p);
}

template <bool L23>
void mix_bytes(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    run_bytes(dst, src, n, L23, [a](int d, int s) { return mix_plain(d, s, a); },
              [a](int d, int s) { return mix_bulk(d, s, a, L23); });
}

template <bool L23>
void blend_over(uint8_t* dst, const uint8_t* src, int64_t n) {
    // At level 1 the bulk form differs from the one used at levels 2/3; the plain form is the same
    // at every level.
    run_pixels(dst, src, n, L23, blend_over_plain, L23 ? blend_over_bulk_l23 : blend_over_bulk_l1);
}

template <bool L23>
void blend_over_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    auto plain = [op](uint8_t* d, const uint8_t* s) {
        // L23 is a compile-time constant, so each instance keeps only one branch.
        L23 ? blend_over_op_plain_l23(d, s, op) : blend_over_op_plain_l1(d, s, op);
    };
    auto bulk = [op](uint8_t* d, const uint8_t* s) {
        L23 ? blend_over_op_bulk_l23(d, s, op) : blend_over_op_bulk_l1(d, s, op);
    };
    run_pixels(dst, src, n, L23, plain, bulk);
}

template <bool L23>
void mask_transition(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights, int32_t p,
                     int32_t q, int64_t n) {
    if (n <= 0) return;
    // Level 1, or a softness of 256 (a hard edge), takes every byte from the weight table.
    if (!L23 || q == 256) {
        mask_table_run(dst, src, mask, weights, n);
        return;
    }
    int32_t base = soft_mask_base(p, q);
    // Only whole 8-byte groups use the soft formula; for n = 21, 16 bytes are soft and the last 5
    // use the table.
    int64_t bulk = n / 8 * 8, i = 0;
    for (; i < bulk; ++i) dst[i] = soft_mask_byte(dst[i], src[i], mask[i], q, base);
    for (; i < n; ++i) dst[i] = mask_table_byte(dst[i], src[i], weights[mask[i]]);
}

template <bool L23>
void lerp_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t t, int64_t n) {
    // There is no alignment prologue here, unlike mix_bytes: for n = 13, bytes 0..7 use the bulk
    // form and 8..12 the plain form.
    int64_t bulk = n > 0 ? n / 8 * 8 : 0, i = 0;
    for (; i < bulk; ++i) out[i] = mix_bulk(a[i], b[i], t, L23);
    for (; i < n; ++i) out[i] = mix_plain(a[i], b[i], t);
}

void add_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = add_sat(dst[i], src[i]);
}
void add_saturate_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    // align is false here, as in screen_bytes, so the split does not depend on where dst lies.
    run_bytes(dst, src, n, false, [op](int d, int s) { return add_sat_op_plain(d, s, op); },
              [op](int d, int s) { return add_sat_op_bulk(d, s, op); });
}
void subtract_saturate(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = sub_sat(dst[i], src[i]);
}
void multiply_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    // Whole groups of four bytes use multiply_group; for n = 10, 8 bytes do, and the last 2 use
    // multiply_plain.
    int64_t groups = n > 0 ? n / 4 * 4 : 0, i = 0;
    for (; i < groups; ++i) dst[i] = multiply_group(dst[i], src[i]);
    for (; i < n; ++i) dst[i] = multiply_plain(dst[i], src[i]);
}
template <bool L23>
void screen_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    run_bytes(dst, src, n, false, [](int d, int s) { return uint8_t(screen_value(d, s)); },
              [](int d, int s) { return screen_bulk(d, s, L23); });
}
void screen_bytes_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = screen_op(dst[i], src[i], op);
}
void max_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = std::max(dst[i], src[i]);
}
void min_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = std::min(dst[i], src[i]);
}
void linear_burn_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = linear_burn(dst[i], src[i]);
}
void linear_light_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = linear_light(dst[i], src[i]);
}

template <bool L23>
void reduce_2x2(uint8_t* dst, const uint8_t* src, int64_t src_width, int64_t count) {
    // src_width is in pixels; each destination pixel averages a 2x2 block taken from this row and
    // the next.
    const uint8_t* below = src + src_width * 4;
    for (int64_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
            int tl = src[8 * i + c], tr = src[8 * i + 4 + c], bl = below[8 * i + c], br = below[8 * i + 4 + c];
            // Levels 2/3 round each column pair and then the two results, while level 1 truncates
            // the sum of four: 1, 2, 2, 2 gives 2 at levels 2/3 and 1 at level 1.
            dst[4 * i + c] = L23 ? uint8_t((((tl + bl + 1) >> 1) + ((tr + br + 1) >> 1) + 1) >> 1)
                                 : uint8_t((tl + tr + bl + br) >> 2);
        }
}

// Alpha composition onto a destination with its own alpha. With partial opacity the new
// alpha can fall below the source alpha and the colour weight then overshoots 65536; the
// colour is limited to 0..255 instead of wrapping (black over transparent turned white).
void compose_pixel(uint8_t* d, const uint8_t* s) {
    int32_t da = d[3], sa = s[3];
    int32_t oa = (da + sa - da * sa / 255) & 255;
    d[3] = uint8_t(oa);
    // For da = 0 and sa = 128, oa = 128 and w = 256, so the colour becomes the source's; for da =
    // 255 and sa = 128, oa = 255 and w = 128.
    int32_t w = reciprocals().r[oa][sa];
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * w) >> 8));
}
void compose_pixel_op(uint8_t* d, const uint8_t* s, int32_t op) {
    int32_t da = d[3], sa = s[3];
    int32_t oa = (da + (((sa - da * sa / 255) * op) >> 8)) & 255;
    d[3] = uint8_t(oa);
    // For da = 0, sa = 255 and op = 128, oa = 127 and w = 514 * 128 = 65792. Then d = 255 and s =
    // 0 give -1, which clamp_byte turns into 0.
    int64_t w = int64_t(reciprocals().r[oa][sa]) * op;
    for (int c = 0; c < 3; ++c) d[c] = clamp_byte(int32_t(d[c] + (((s[c] - d[c]) * w) >> 16)));
}
// With k = 256 the alpha is kept; with k = 128 an alpha of 255 becomes 127.
void scale_alpha(uint8_t* d, int32_t k) { d[3] = uint8_t(((d[3] * k) >> 8) & 255); }

void alpha_compose(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) compose_pixel(dst + i, src + i);
}
void alpha_compose_op(uint8_t* dst, const uint8_t* src, int32_t op, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) compose_pixel_op(dst + i, src + i, op);
}
void alpha_compose_scaled(uint8_t* dst, const uint8_t* src, int32_t k, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        // The destination alpha is scaled first, so the composition sees the reduced alpha and
        // weighs the source more.
        scale_alpha(dst + i, k);
        compose_pixel(dst + i, src + i);
    }
}
void alpha_compose_scaled_op(uint8_t* dst, const uint8_t* src, int32_t k, int32_t op, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        scale_alpha(dst + i, k);
        compose_pixel_op(dst + i, src + i, op);
    }
}

template <bool L23>
PixelKernelTable scalar_table(KernelLevel level) {
    // All 24 slots are filled; seven of them (mix, blend over and its op form, mask transition,
    // lerp, screen and reduce) depend on L23, and the rest are the same at every level.
    PixelKernelTable t;
    t.level = level;
    t.clear_span = clear_span;
    t.fill_span_bytes = fill_span_bytes;
    t.fill_pixels = fill_pixels;
    t.copy_span = copy_span;
    t.mix_bytes = mix_bytes<L23>;
    t.blend_over = blend_over<L23>;
    t.blend_over_op = blend_over_op<L23>;
    t.mask_transition = mask_transition<L23>;
    t.lerp_bytes = lerp_bytes<L23>;
    t.add_saturate = add_saturate;
    t.add_saturate_op = add_saturate_op;
    t.subtract_saturate = subtract_saturate;
    t.multiply_bytes = multiply_bytes;
    t.screen_bytes = screen_bytes<L23>;
    t.screen_bytes_op = screen_bytes_op;
    t.max_bytes = max_bytes;
    t.min_bytes = min_bytes;
    t.linear_burn_bytes = linear_burn_bytes;
    t.linear_light_bytes = linear_light_bytes;
    t.reduce_2x2 = reduce_2x2<L23>;
    t.alpha_compose = alpha_compose;
    t.alpha_compose_op = alpha_compose_op;
    t.alpha_compose_scaled = alpha_compose_scaled;
    t.alpha_compose_scaled_op = alpha_compose_scaled_op;
    return t;
}

}  // namespace

CpuFeatures detect_cpu_features() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    // Must run before __builtin_cpu_supports. On other architectures every feature stays false, so
    // only level 1 and the portable forms are used.
    __builtin_cpu_init();
    f.sse = __builtin_cpu_supports("sse");
    f.sse2 = __builtin_cpu_supports("sse2");
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.avx2 = __builtin_cpu_supports("avx2");
    // Both are required because the AVX-512 unit is built with both -mavx512f and -mavx512bw.
    f.avx512bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    return f;
}

KernelLevel choose_kernel_level(const CpuFeatures& cpu, bool sse_switch, bool sse2_switch) {
    KernelLevel level = cpu.sse && sse_switch ? KernelLevel::level2 : KernelLevel::level1;
    // The SSE2 setting alone decides level 3; with sse2 and its switch on, the SSE switch does not
    // matter.
    if (cpu.sse2 && sse2_switch) level = KernelLevel::level3;
    return level;
}

PixelKernelTable scalar_pixel_kernels(KernelLevel level) {
    return level == KernelLevel::level1 ? scalar_table<false>(level) : scalar_table<true>(level);
}

PixelKernelTable best_pixel_kernels(KernelLevel level, const CpuFeatures& cpu) {
    // It starts from the portable table because the install functions replace only the vector
    // slots. They do nothing in a unit built without its instruction set, and then the portable
    // forms stay.
    PixelKernelTable t = scalar_pixel_kernels(level);
    if (cpu.avx512bw)
        install_avx512_kernels(t);
    else if (cpu.avx2)
        install_avx2_kernels(t);
    else if (cpu.sse2)
        install_sse2_kernels(t);
    return t;
}

uint8_t* alloc_zeroed(int64_t size) {
    // On targets where size_t is narrower than 64 bits, sizes above SIZE_MAX give null instead of
    // a truncated allocation.
    if (size <= 0 || uint64_t(size) > SIZE_MAX) return nullptr;
    return static_cast<uint8_t*>(std::calloc(size_t(size), 1));
}

void init_pixel_kernels(PixelKernelTable& table, bool sse_switch, bool sse2_switch) {
    CpuFeatures cpu = detect_cpu_features();
    // The whole table is overwritten, including its level.
    table = best_pixel_kernels(choose_kernel_level(cpu, sse_switch, sse2_switch), cpu);
}

}  // namespace vantox
