// The smooth blit's row forms against the per-pixel formulas they stand for: the ink blended
// over the layer, the ink written over it, and the alpha of a row from its four canvas rows.
#include "text/glyph_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "text/glyph.h"

namespace vantox {
namespace glyph_rows_test {
namespace {

constexpr uint32_t kGuard = 0xDEADBEEF;

// The row form on n pixels at offset `at` of a guarded copy, against composite_ink per pixel.
void expect_over_matches(const std::vector<uint32_t>& px, const std::vector<uint8_t>& alpha, size_t at, int64_t n,
                         uint32_t colour) {
    std::vector<uint32_t> fast(px.begin(), px.end());
    fast.push_back(kGuard);
    glyph_ink_row_over(alpha.data() + at, n, colour, fast.data() + at);
    for (size_t i = 0; i < px.size(); ++i) {
        bool in = i >= at && i < at + size_t(n);
        uint32_t want = in ? composite_ink(px[i], alpha[i], colour) : px[i];
        ASSERT_EQ(fast[i], want) << "pixel " << std::hex << px[i] << " alpha " << std::dec << int(alpha[i]) << " colour "
                                 << std::hex << colour << std::dec << " at " << i << " of " << at << "+" << n;
    }
    ASSERT_EQ(fast.back(), kGuard);
}

// Every layer alpha under every ink alpha, with channel distances over a lattice on both sides
// of the colour's channels (0 and 255 take each distance one way, 128 both ways); runs of one
// layer alpha let whole steps of fully covered or uncovered pixels through.
TEST(GlyphRows, InkOverMatchesTheFormulaOverALattice) {
    const uint32_t levels[] = {0, 1, 2, 3, 17, 63, 64, 100, 126, 127, 128, 129, 130, 191, 200, 253, 254, 255};
    constexpr size_t kLevels = std::size(levels);
    std::vector<uint32_t> px(256 * kLevels);
    for (uint32_t A = 0; A < 256; ++A)
        for (size_t j = 0; j < kLevels; ++j) {
            uint32_t ch = levels[j];
            px[A * kLevels + j] = A << 24 | ch << 16 | (255 - ch) << 8 | ch;
        }
    std::vector<uint8_t> alpha(px.size());
    for (uint32_t a = 0; a < 256; ++a) {
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(a + (i / 64) * 37);
        expect_over_matches(px, alpha, 0, int64_t(px.size()), 0x00FF80);
    }
    // Whole runs of one ink alpha: 0, 255 and the soft values between.
    for (uint32_t a : {0u, 1u, 127u, 128u, 254u, 255u}) {
        std::fill(alpha.begin(), alpha.end(), uint8_t(a));
        expect_over_matches(px, alpha, 0, int64_t(px.size()), 0x123456);
    }
}

// Sprite-like ink (runs of 0, 255 and soft alphas) over random pixels, at every offset and
// length around the vector step, so the last pixels of a row take the short path.
TEST(GlyphRows, InkOverMatchesTheFormulaOnASeededRandomRun) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint32_t> px(96);
        std::vector<uint8_t> alpha(px.size());
        for (uint32_t& p : px) p = rng();
        // Every other round the layer holds only alpha 0 and 255, as a cleared layer with text.
        if (round % 2) for (uint32_t& p : px) p = (p & 0x00FFFFFF) | (rng() % 2 ? 0xFF000000u : 0);
        for (size_t i = 0; i < alpha.size();) {
            uint32_t kind = rng() % 3, run = 1 + rng() % 12;
            for (; run > 0 && i < alpha.size(); --run, ++i) alpha[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
        }
        size_t at = rng() % 16;
        int64_t n = int64_t(rng() % 70);
        expect_over_matches(px, alpha, at, n, rng() & 0xFFFFFF);
    }
}

// Each channel's step depends only on the layer alpha, the ink alpha and the signed distance to
// the colour's channel, so one row per layer alpha and ink alpha, its pixels running through
// every channel value towards 255, towards 0 and towards 128, covers every input the vector
// forms (eight and sixteen pixels a step) can meet.
TEST(GlyphRows, InkOverMatchesTheFormulaForEveryAlphaPairAndDistance) {
    std::vector<uint32_t> row(256), want(256);
    std::vector<uint8_t> alpha(256);
    const uint32_t colour = 0xFF0080;
    for (uint32_t A = 0; A < 256; ++A)
        for (uint32_t a = 0; a < 256; ++a) {
            std::fill(alpha.begin(), alpha.end(), uint8_t(a));
            for (uint32_t c = 0; c < 256; ++c) {
                row[c] = A << 24 | c << 16 | c << 8 | c;
                want[c] = composite_ink(row[c], a, colour);
            }
            std::vector<uint32_t> eights = row;
            glyph_ink_row_over(alpha.data(), 256, colour, row.data());
            // Rows of eight take the eight-pixel step where the sixteen-pixel one is used.
            for (size_t i = 0; i < 256; i += 8) glyph_ink_row_over(alpha.data() + i, 8, colour, eights.data() + i);
            for (uint32_t c = 0; c < 256; ++c) {
                ASSERT_EQ(row[c], want[c]) << "layer alpha " << A << " ink alpha " << a << " channel " << c;
                ASSERT_EQ(eights[c], want[c]) << "by eights: layer alpha " << A << " ink alpha " << a << " channel " << c;
            }
        }
}

// Pixels already of the ink's colour take an alpha-only path when a whole step holds only them
// (or pixels of alpha 0): every layer alpha under every ink alpha, in rows where every pixel,
// every other one, or the first of each step is the colour (the others one unit off it in one
// channel or of alpha 0), by sixteens and by eights.
TEST(GlyphRows, InkOverAlphaOnlyStepsMatchTheFormula) {
    const uint32_t colour = 0x20FF81;
    struct Pattern {
        const char* name;
        uint32_t (*pixel)(uint32_t A, uint32_t i);
    };
    const Pattern patterns[] = {
        {"all the colour", [](uint32_t A, uint32_t) { return A << 24 | 0x20FF81u; }},
        {"every other one off by one", [](uint32_t A, uint32_t i) { return A << 24 | (0x20FF81u ^ (i & 1) << 8); }},
        {"first of each step only", [](uint32_t A, uint32_t i) { return A << 24 | (i % 8 ? 0x21FF81u : 0x20FF81u); }},
        {"the colour or alpha 0", [](uint32_t A, uint32_t i) { return i % 3 ? A << 24 | 0x20FF81u : 0x00123456u; }},
    };
    std::vector<uint32_t> row(256), want(256);
    std::vector<uint8_t> alpha(256);
    for (const Pattern& pattern : patterns)
        for (uint32_t A = 0; A < 256; ++A)
            for (uint32_t shift = 0; shift < 256; shift += 51) {
                for (uint32_t i = 0; i < 256; ++i) {
                    row[i] = pattern.pixel(A, i);
                    alpha[i] = uint8_t(i + shift);
                    want[i] = composite_ink(row[i], alpha[i], colour);
                }
                std::vector<uint32_t> eights = row;
                glyph_ink_row_over(alpha.data(), 256, colour, row.data());
                for (size_t i = 0; i < 256; i += 8) glyph_ink_row_over(alpha.data() + i, 8, colour, eights.data() + i);
                for (uint32_t i = 0; i < 256; ++i) {
                    ASSERT_EQ(row[i], want[i]) << pattern.name << ": layer alpha " << A << " ink alpha " << int(alpha[i]);
                    ASSERT_EQ(eights[i], want[i]) << pattern.name << " by eights: layer alpha " << A << " ink alpha "
                                                  << int(alpha[i]);
                }
            }
}

// The copies of a cell against composite_ink copy by copy, row by row, over a guarded layer.
struct CopiesCase {
    const char* name;
    int64_t rows, n, stride;
    std::vector<GlyphInkCopy> copies;
};

std::vector<uint32_t> copies_by_formula(std::vector<uint32_t> px, int64_t pitch, const GlyphInkCell& cell,
                                        const std::vector<GlyphInkCopy>& copies) {
    for (const GlyphInkCopy& c : copies)
        for (int64_t r = 0; r < cell.rows; ++r)
            for (int64_t j = 0; j < c.n; ++j) {
                uint32_t& p = px[size_t((c.y + r) * pitch + c.x + j)];
                p = composite_ink(p, cell.alpha[r * cell.stride + j], cell.colours[r]);
            }
    return px;
}

// An outline's nine copies (each copy's rows shaded, so the copies that overlap differ in
// colour), one copy, copies of different widths (an odd cell cut at the layer's edge), and
// widths around the vector steps, over layers of random, opaque and clear pixels; the pixels
// outside the copies stay as they are.
TEST(GlyphRows, InkCopiesMatchTheFormulaCopyByCopy) {
    auto outline = [](int64_t t, int64_t n) {
        std::vector<GlyphInkCopy> v;
        for (int64_t ox : {t, int64_t(0), -t})
            for (int64_t oy : {-t, int64_t(0), t}) v.push_back({3 + t + ox, 2 + t + oy, n});
        return v;
    };
    std::vector<CopiesCase> cases = {
        {"outline of 24", 28, 24, 40, outline(1, 24)},
        {"outline of 13, thickness 2", 17, 14, 30, outline(2, 14)},
        {"outline of 40, thickness 3", 9, 40, 56, outline(3, 40)},
        {"one copy of 7", 5, 7, 23, {{1, 1, 7}}},
        {"one copy of 1", 3, 1, 17, {{0, 0, 1}}},
        {"widths 8, 16, 15, 17, 33", 6, 33, 49, {{2, 1, 8}, {0, 0, 16}, {5, 3, 15}, {1, 2, 17}, {0, 4, 33}}},
        {"an odd cell cut short", 11, 13, 30, {{4, 3, 14}, {6, 4, 13}, {2, 5, 14}}},
        {"no rows", 0, 24, 40, outline(1, 24)},
    };
    std::mt19937 rng(36);
    for (const CopiesCase& c : cases)
        for (int layer = 0; layer < 3; ++layer)
            for (int round = 0; round < 20; ++round) {
                const int64_t pitch = 64, height = 48;
                std::vector<uint32_t> px(size_t(pitch * height));
                for (uint32_t& p : px) {
                    p = rng();
                    if (layer == 1) p |= 0xFF000000u;
                    if (layer == 2) p &= 0x00FFFFFFu;
                }
                std::vector<uint8_t> alpha(size_t(std::max<int64_t>(c.rows, 1) * c.stride));
                for (size_t i = 0; i < alpha.size();) {
                    uint32_t kind = rng() % 3, run = 1 + rng() % 10;
                    for (; run > 0 && i < alpha.size(); --run, ++i) alpha[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
                }
                // Shaded rows, some of them the colour a layer pixel already has.
                std::vector<uint32_t> colours(size_t(std::max<int64_t>(c.rows, 1)));
                for (size_t r = 0; r < colours.size(); ++r) colours[r] = r % 4 == 3 ? px[r] & 0xFFFFFF : rng() & 0xFFFFFF;
                GlyphInkCell cell{alpha.data(), c.stride, colours.data(), c.rows};
                std::vector<uint32_t> want = copies_by_formula(px, pitch, cell, c.copies);
                glyph_ink_copies_over(cell, c.copies.data(), int(c.copies.size()), px.data(), pitch);
                for (size_t i = 0; i < px.size(); ++i)
                    ASSERT_EQ(px[i], want[i]) << c.name << ", layer " << layer << ", round " << round << ", at "
                                              << i % size_t(pitch) << "," << i / size_t(pitch);
            }
}

// Every layer alpha under every ink alpha through the copies, in each part of a row of 24 (the
// whole step, and the eight pixels two rows take together): 32 copies side by side of a cell of
// 256 rows whose row r holds ink alphas 8 r + j (mod 256) at pixel j, over a layer whose alpha at
// copy c, row r is 8 c + r / 32, its channels running through their values; then 32 more, one
// row down and one pixel right, blending over the first ones' results, in four colours.
TEST(GlyphRows, InkCopiesMatchTheFormulaForEveryAlphaPair) {
    const int64_t n = 24, copies_across = 32, pitch = n * copies_across + 1, rows = 256, stride = n + kGlyphAlphaRowSlack;
    std::vector<uint8_t> alpha(size_t(rows * stride));
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t j = 0; j < n; ++j) alpha[size_t(r * stride + j)] = uint8_t(8 * r + j);
    std::vector<GlyphInkCopy> copies;
    for (int64_t shift = 0; shift < 2; ++shift)
        for (int64_t c = 0; c < copies_across; ++c) copies.push_back({n * c + shift, shift, n});
    for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0xFF0080u, 0x20FF81u}) {
        std::vector<uint32_t> colours(size_t(rows), colour);
        for (int64_t r = 1; r < rows; r += 2) colours[size_t(r)] = colour ^ 0x010101u;
        std::vector<uint32_t> px(size_t(pitch * (rows + 1)));
        for (int64_t y = 0; y <= rows; ++y)
            for (int64_t x = 0; x < pitch; ++x) {
                uint32_t c = uint32_t(x * 7 + y * 3) & 255, A = uint32_t(8 * (x / n) + y / 32) & 255;
                px[size_t(y * pitch + x)] = A << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x55);
            }
        GlyphInkCell cell{alpha.data(), stride, colours.data(), rows};
        std::vector<uint32_t> want = copies_by_formula(px, pitch, cell, copies);
        glyph_ink_copies_over(cell, copies.data(), int(copies.size()), px.data(), pitch);
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], want[i]) << "colour " << std::hex << colour << std::dec << " at " << i % size_t(pitch)
                                      << "," << i / size_t(pitch);
    }
}

TEST(GlyphRows, OpaqueInkIsTheAlphaOverTheColour) {
    std::mt19937 rng(7);
    for (int64_t n = 0; n <= 40; ++n) {
        std::vector<uint8_t> alpha(size_t(n) + 1);
        for (uint8_t& a : alpha) a = uint8_t(rng());
        std::vector<uint32_t> px(size_t(n) + 1, kGuard);
        glyph_ink_row_opaque(alpha.data(), n, 0x00A1B2C3, px.data());
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(px[size_t(i)], uint32_t(alpha[size_t(i)]) << 24 | 0x00A1B2C3u) << n << " " << i;
        ASSERT_EQ(px[size_t(n)], kGuard) << n;
    }
}

// Random canvas bytes, and the all-ink and no-ink bytes, for every pair count up to 40 and row
// lengths from the pair count up: each alpha is the tables' of its 4 x 4 block, and nothing is
// written past the slack. The canvas is exactly four rows, so a read past it is caught.
TEST(GlyphRows, AlphaRowCountsEachBlockOfFourRows) {
    std::mt19937 rng(3);
    for (int64_t pairs = 1; pairs <= 40; ++pairs)
        for (int64_t rb = pairs; rb <= pairs + 9; ++rb) {
            std::vector<uint8_t> canvas(size_t(4 * rb));
            for (uint8_t& b : canvas) {
                uint32_t kind = rng() % 4;
                b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : uint8_t(rng());
            }
            std::vector<uint8_t> alpha(size_t(2 * pairs + kGlyphAlphaRowSlack) + 1, 0xA5);
            glyph_alpha_row(canvas.data(), rb, pairs, alpha.data());
            for (int64_t k = 0; k < pairs; ++k) {
                uint32_t sum = 0;
                for (int64_t r = 0; r < 4; ++r) sum += glyph_coverage(canvas[size_t(k + r * rb)]);
                ASSERT_EQ(alpha[size_t(2 * k)], glyph_alpha(sum >> 8)) << pairs << " " << rb << " " << k;
                ASSERT_EQ(alpha[size_t(2 * k + 1)], glyph_alpha(sum & 255)) << pairs << " " << rb << " " << k;
            }
            ASSERT_EQ(alpha.back(), 0xA5);
        }
}

}  // namespace
}  // namespace glyph_rows_test
}  // namespace vantox
