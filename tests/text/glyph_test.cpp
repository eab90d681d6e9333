// The glyph rasteriser on the headless block face: the reduction and colour rules, the clip,
// thickness, measuring, and the sizes that draw nothing.
#include "text/glyph.h"

#include <random>

#include "text_fixture.h"

namespace vantox {
namespace glyph_test {
namespace {

using test::sj;

struct Glyphs : test::TextFixture {
    void SetUp() override { start(); }  // one fixed-pitch face
    uint32_t alpha(ObjectNode* n, int x, int y) { return pixel(n, x, y) >> 24; }
};

TEST(GlyphTables, SideCoverageAndAlpha) {
    const std::pair<int, int> sides[] = {{0, 64}, {7, 64}, {8, 96}, {15, 96}, {16, 128}, {23, 128}, {20, 128}, {256, 1088}};
    for (auto [s, side] : sides) EXPECT_EQ(glyph_canvas_side(s), side) << s;
    EXPECT_EQ(glyph_coverage(0xFF), 0u);
    EXPECT_EQ(glyph_coverage(0x00), 0x404u);
    EXPECT_EQ(glyph_coverage(0x7E), 0x101u);
    EXPECT_EQ(glyph_coverage(0x0F), 0x400u);
    EXPECT_EQ(glyph_alpha(0), 0);
    EXPECT_EQ(glyph_alpha(15), 240);
    EXPECT_EQ(glyph_alpha(16), 255);
}

// The ink mix without a division per channel gives the divided formula's result for every
// layer alpha and ink alpha, over channel pairs at the edges and in the middle.
TEST(GlyphTables, InkMixEqualsTheDividedFormula) {
    auto divided = [](uint32_t old, uint32_t a, uint32_t colour) {
        int64_t A = old >> 24;
        int64_t na = uint8_t(A + a - ((A * (a + 1)) >> 8));
        uint32_t out = uint32_t(na) << 24;
        for (int shift : {16, 8, 0}) {
            int64_t ch = (old >> shift) & 255, v = (colour >> shift) & 255;
            out |= uint32_t(uint8_t(ch + ((v - ch) * int64_t(a + 1)) / (na + 1))) << shift;
        }
        return out;
    };
    const uint32_t levels[] = {0, 1, 2, 17, 127, 128, 200, 254, 255};
    for (uint32_t A = 0; A < 256; ++A)
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t ch : levels)
                for (uint32_t v : levels) {
                    uint32_t old = A << 24 | ch << 16 | v << 8 | (255 - ch);
                    uint32_t colour = v << 16 | ch << 8 | (255 - v);
                    ASSERT_EQ(composite_ink(old, a, colour), divided(old, a, colour)) << A << " " << a << " " << ch << " " << v;
                }
}

TEST_F(Glyphs, SmoothCellIsWholeInkAlphaOverTheRowColour) {
    ObjectNode* n = layer("W0/t", 64, 40, 0x12345678);
    // "A" inks the left half of its cell, a two-byte character all of it.
    EXPECT_EQ(draw_glyph(e(), "A", 0x102030, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, n), 10);
    EXPECT_EQ(draw_glyph(e(), sj("あ"), 0x102030, 0xFFFFFFFF, 20, 20, 0, 1, 0, 30, 0, 0, n), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(pixel(n, x, y), (x < 10 ? 0xFF102030u : 0x00102030u)) << x << "," << y;
            EXPECT_EQ(pixel(n, 30 + x, y), 0xFF102030u);
        }
    EXPECT_EQ(pixel(n, 20, 0), 0x12345678u);
    EXPECT_EQ(pixel(n, 0, 20), 0x12345678u);
    EXPECT_EQ(layer_body(n)->has_alpha, 1);
}

TEST_F(Glyphs, RowColoursRunFromColourOneToColourTwo) {
    ObjectNode* n = layer("W0/t", 16, 16);
    draw_glyph(e(), sj("あ"), 0xFF0000, 0x0000FF, 5, 5, 0, 1, 0, 0, 0, 0, n);
    const uint32_t r[] = {255, 192, 128, 64, 0}, b[] = {0, 63, 127, 191, 255};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(pixel(n, 2, y), 0xFF000000u | r[y] << 16 | b[y]) << y;
    draw_glyph(e(), sj("あ"), 0x00FF00, 0xFFFFFFFF, 5, 1, 0, 0, 0, 8, 0, 0, n);
    EXPECT_EQ(pixel(n, 8, 0), 0xFF00FF00u);  // a line height of 1 takes colour 1
}

TEST_F(Glyphs, LineHeightStretchesOrCutsTheGlyph) {
    ObjectNode* n = layer("W0/t", 64, 64, 0x11111111);
    // Twice the size: row r reads canvas rows 2r..2r+3, so the last row holds half a block.
    draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 20, 40, 0, 1, 0, 0, 0, 0, n);
    for (int y = 0; y < 39; ++y) EXPECT_EQ(alpha(n, 5, y), 255u) << y;
    EXPECT_EQ(alpha(n, 5, 39), 128u);
    // Half the size: only rows 0..4 of 10 are written, in both forms.
    for (int smooth : {1, 0}) {
        ObjectNode* m = layer(smooth ? "W0/s" : "W0/m", 32, 32, 0x11111111);
        draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 20, 10, 0, smooth, 0, 0, 0, 0, m);
        for (int y = 0; y < 10; ++y) EXPECT_EQ(pixel(m, 3, y), y < 5 ? 0xFFFFFFFFu : 0x11111111u) << smooth << "," << y;
    }
}

TEST_F(Glyphs, MonoWithBackgroundIsOpaqueBlackAroundTheInk) {
    ObjectNode* n = layer("W0/t", 32, 32, 0xFFFFFFFF);
    draw_glyph(e(), "A", 0x00FF00, 0xFFFFFFFF, 20, 20, 0, 0, 0, 0, 0, 0, n);
    EXPECT_EQ(pixel(n, 9, 19), 0xFF00FF00u);
    EXPECT_EQ(pixel(n, 10, 0), 0xFF000000u);
    EXPECT_EQ(pixel(n, 19, 19), 0xFF000000u);
    EXPECT_EQ(pixel(n, 20, 0), 0xFFFFFFFFu);
    // With a transparent background only the ink is written.
    ObjectNode* m = layer("W0/u", 32, 32, 0x12345678);
    draw_glyph(e(), "A", 0x00FF00, 0xFFFFFFFF, 20, 20, 0, 0, 0, 0, 0, 1, m);
    EXPECT_EQ(pixel(m, 9, 19), 0xFF00FF00u);
    EXPECT_EQ(pixel(m, 10, 0), 0x12345678u);
}

TEST_F(Glyphs, SmoothOverTheLayerBlendsByItsAlpha) {
    ObjectNode* n = layer("W0/t", 32, 32, 0x80404040);
    draw_glyph(e(), "A", 0x102030, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 1, n);
    EXPECT_EQ(pixel(n, 0, 0), 0xFF102030u);  // full ink covers
    // No ink over alpha 0x80: alpha stays, and the colour moves by (v - ch) / 129, here 0.
    EXPECT_EQ(pixel(n, 15, 0), 0x80404040u);
    ObjectNode* m = layer("W0/u", 32, 32, 0x00000000);
    draw_glyph(e(), "A", 0x102030, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 1, m);
    EXPECT_EQ(pixel(m, 15, 0), 0x00102030u);  // no ink over nothing takes the colour
}

TEST_F(Glyphs, CellsOutsideTheLayerAreSkippedWhole) {
    ObjectNode* n = layer("W0/t", 40, 40, 0x11111111);
    LayerState* parent = layer_body(n->parent);
    ASSERT_NE(parent, nullptr);
    draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 20, 20, 0, 1, 0, 20, 0, 0, n);
    EXPECT_EQ(alpha(n, 39, 0), 255u);  // x = width - size is drawn
    const int64_t outside[][2] = {{21, 0}, {-1, 0}, {0, -1}, {0, 21}, {INT64_MAX - 5, 0}, {0, INT64_MIN + 5}};
    for (auto& o : outside) {
        ObjectNode* m = layer("W0/u", 40, 40, 0x11111111);
        parent->changed = 0;
        layer_body(m)->has_alpha = 0;
        draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 20, 20, 0, 1, 0, o[0], o[1], 0, m);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(pixel(m, x, y), 0x11111111u);
        EXPECT_EQ(parent->changed, 0);
        EXPECT_EQ(layer_body(m)->has_alpha, 1);
        free_layer_node(e(), m);
    }
}

TEST_F(Glyphs, ThicknessDrawsNineCopiesAndKeepsTheAdvance) {
    ObjectNode* n = layer("W0/t", 32, 32, 0);
    EXPECT_EQ(draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 4, 4, 0, 0, 2, 10, 10, 1, n), 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool inked = x >= 8 && x < 16 && y >= 8 && y < 16;
            ASSERT_EQ(pixel(n, x, y), inked ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    // A copy that leaves the layer is skipped alone.
    ObjectNode* m = layer("W0/u", 32, 32, 0);
    draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 4, 4, 0, 0, 2, 0, 10, 1, m);
    EXPECT_EQ(pixel(m, 0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(m, 5, 8), 0xFFFFFFFFu);
}

// The smooth blit pixel by pixel, each pair's alpha from the tables and each pixel written or
// blended on its own: the model the row forms must match byte for byte.
void model_smooth_blit(const GlyphCanvas& c, uint32_t c1, uint32_t c2, int64_t size, int64_t lh, int64_t x, int64_t y,
                       bool transparent, std::vector<uint32_t>& px, int64_t width, int64_t height) {
    if (y < 0 || y + lh - 1 >= height || x < 0 || x + size - 1 >= width || lh <= 0) return;
    int64_t step = 100 * lh / size, rb = c.side / 8, pairs = (size + 1) / 2;
    if (step <= 0) return;
    if (c2 == 0xFFFFFFFF) c2 = c1;
    for (int64_t r = 0; r < lh; ++r) {
        int64_t s = 400 * r / step;
        if (s >= 4 * lh || s + 3 >= c.side) continue;
        uint32_t colour = 0;
        for (int shift : {16, 8, 0}) {
            int64_t a = (c1 >> shift) & 255, b = (c2 >> shift) & 255;
            colour |= uint32_t(uint8_t(lh <= 1 ? a : a + r * (b - a) / (lh - 1))) << shift;
        }
        for (int64_t k = 0; k < pairs; ++k) {
            uint32_t sum = 0;
            for (int64_t i = 0; i < 4; ++i) sum += glyph_coverage(c.pixels[size_t((s + i) * rb + k)]);
            uint32_t a[2] = {glyph_alpha(sum >> 8), glyph_alpha(sum & 255)};
            for (int64_t j = 0; j < 2; ++j) {
                if (j == 1 && k == pairs - 1 && x + 2 * pairs - 1 >= width) break;
                uint32_t& p = px[size_t((y + r) * width + x + 2 * k + j)];
                p = transparent ? composite_ink(p, a[j], colour) : a[j] << 24 | colour;
            }
        }
    }
}

struct SmoothBlits : Glyphs {
    static constexpr int kW = 80, kH = 72;
    std::mt19937 rng{20261215};
    GlyphCanvas& canvas() { return e().text.canvases[e().text.fonts.current_slot % kTextSlots]; }
    // A layer of random pixels, half of them of alpha 0 or 255, and its copy for the model.
    ObjectNode* random_layer(std::vector<uint32_t>& copy) {
        ObjectNode* n = layer("W0/r", kW, kH);
        auto* p = reinterpret_cast<uint32_t*>(layer_body(n)->pixels);
        for (int i = 0; i < kW * kH; ++i) {
            uint32_t v = rng();
            p[i] = rng() % 2 ? v : (v & 0x00FFFFFF) | (rng() % 2 ? 0xFF000000u : 0);
        }
        copy.assign(p, p + kW * kH);
        return n;
    }
    void expect_layer(ObjectNode* n, const std::vector<uint32_t>& model, const std::string& what) {
        for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(pixel(n, i % kW, i / kW), model[size_t(i)]) << what << " at " << i % kW << "," << i / kW;
    }
};

// Random canvas bits (runs of ink, of background and of noise) blitted at sizes odd and even,
// line heights that stretch and cut, both backgrounds, and at the layer's right edge.
TEST_F(SmoothBlits, MatchThePerPixelModel) {
    const int64_t sizes[] = {1, 2, 5, 7, 8, 16, 23, 24, 33};
    for (int64_t size : sizes)
        for (int64_t lh : {size, size + 4, 2 * size, (size + 1) / 2})
            for (int transparent : {0, 1}) {
                int32_t w = 0, h = 0;
                ASSERT_EQ(render_glyph(e(), sj("あ"), size, 0, 1, w, h), 0);
                GlyphCanvas& c = canvas();
                for (size_t i = 0; i < c.pixels.size();) {
                    uint32_t kind = rng() % 3, run = 1 + rng() % 6;
                    for (; run > 0 && i < c.pixels.size(); --run, ++i) c.pixels[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : uint8_t(rng());
                }
                std::vector<uint32_t> model;
                ObjectNode* n = random_layer(model);
                const int64_t xs[] = {0, 3, kW - size, kW - size - 1};
                for (int64_t x : xs) {
                    int64_t y = int64_t(rng() % 8);
                    blit_glyph_smooth(e(), 0x20A0F0, 0xF03010, size, lh, x, y, transparent, n);
                    model_smooth_blit(c, 0x20A0F0, 0xF03010, size, lh, x, y, transparent, model, kW, kH);
                }
                expect_layer(n, model, "size " + std::to_string(size) + " lh " + std::to_string(lh) + " t " + std::to_string(transparent));
                free_layer_node(e(), n);
            }
}

// The nine copies of a thick glyph, made from one reading of the canvas, land as nine blits of
// the model in their order, with the copies that leave the layer skipped.
TEST_F(SmoothBlits, NineCopiesMatchNineBlitsOfTheModel) {
    struct Case {
        const char* text;
        int64_t size, lh, thickness, x, y;
    };
    const Case cases[] = {{"A", 5, 7, 1, 10, 10}, {"A", 9, 9, 2, 20, 20}, {"\x82\xA0", 8, 12, 1, 0, 5},
                          {"\x82\xA0", 24, 28, 1, 30, 30}, {"A", 7, 5, 3, kW - 7, 2}, {"\x82\xA0", 6, 6, 1, 40, kH - 6}};
    for (const Case& k : cases)
        for (int transparent : {0, 1}) {
            std::vector<uint32_t> model;
            ObjectNode* n = random_layer(model);
            draw_glyph(e(), k.text, 0xFFFFFF, 0x4080C0, k.size, k.lh, 0, 1, k.thickness, k.x, k.y, transparent, n);
            const int64_t t = k.thickness, dx[3] = {t, 0, -t}, dy[3] = {-t, 0, t};
            for (int64_t ox : dx)
                for (int64_t oy : dy)
                    model_smooth_blit(canvas(), 0xFFFFFF, 0x4080C0, k.size, k.lh, k.x + ox, k.y + oy, transparent, model, kW, kH);
            expect_layer(n, model, std::string(k.text) + " size " + std::to_string(k.size) + " t " + std::to_string(transparent));
            free_layer_node(e(), n);
        }
}

TEST_F(Glyphs, MeasuringByPitch) {
    struct Case {
        uint8_t pitch_bits;
        const char* text;
        int64_t size;
        int smooth;
        int32_t width, height;
    };
    const Case cases[] = {
        {1, "A", 20, 1, 10, 20},   {1, "\x82\xA0", 20, 1, 20, 20}, {1, " ", 21, 0, 10, 21},
        {0, "A", 20, 1, 13, 20},   {0, "A", 20, 0, 13, 20},         {0, " ", 20, 1, 4, 4},
        {0, " ", 3, 1, 3, 3},      {3, "A", 20, 1, 4, 4},           {0, "\x82\xA0", 8, 1, 8, 8},
    };
    for (const Case& c : cases) {
        start({{"f", 0, c.pitch_bits}});
        int32_t w = -1, h = -1;
        EXPECT_EQ(render_glyph(e(), c.text, c.size, 0, c.smooth, w, h), 0);
        EXPECT_EQ(w, c.width) << int(c.pitch_bits) << " " << c.text << " " << c.size;
        EXPECT_EQ(h, c.height) << int(c.pitch_bits) << " " << c.text << " " << c.size;
    }
}

TEST_F(Glyphs, SizesTheCanvasCannotHoldAndAZeroStepDrawNothing) {
    struct Case {
        int64_t size, line_height;
    };
    const Case cases[] = {{0, 20}, {257, 20}, {-4, 20}, {100000, 20}, {200, 1}, {20, 0}, {20, -3}};
    for (const Case& c : cases) {
        ObjectNode* n = layer("W0/t", 300, 300, 0x11111111);
        for (int smooth : {0, 1}) draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, c.size, c.line_height, 0, smooth, 0, 0, 0, 0, n);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(pixel(n, x, y), 0x11111111u) << c.size << " " << c.line_height;
        int32_t w = -1, h = -1;
        render_glyph(e(), "A", c.size, 0, 1, w, h);
        if (c.size < 1 || c.size > 256) {
            EXPECT_EQ(w, 0);
        }
        free_layer_node(e(), n);
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(Glyphs, AnOddSizeAtTheRightEdgeStaysInItsRow) {
    ObjectNode* n = layer("W0/t", 10, 6, 0x11111111);
    // Size 5 at x 5: the sixth column of the last pair would be the next row's first pixel.
    draw_glyph(e(), sj("あ"), 0xFFFFFF, 0xFFFFFFFF, 5, 5, 0, 1, 0, 5, 0, 0, n);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(pixel(n, 9, y), 0xFFFFFFFFu) << y;
    for (int y = 1; y < 6; ++y) EXPECT_EQ(pixel(n, 0, y), 0x11111111u) << y;
    // One column further in, the extra column lies in the row and is written.
    draw_glyph(e(), sj("あ"), 0x0000FF, 0xFFFFFFFF, 5, 5, 0, 1, 0, 0, 0, 0, n);
    EXPECT_EQ(pixel(n, 5, 1), 0x000000FFu);
}

TEST_F(Glyphs, ALeadByteAtTheEndOfTheTextHasNoInk) {
    ObjectNode* n = layer("W0/t", 32, 32, 0x11111111);
    EXPECT_EQ(draw_glyph(e(), "\x82", 0xFFFFFF, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, n), 10);
    EXPECT_EQ(pixel(n, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(draw_glyph(e(), std::string_view("\x82\0", 2), 0xFFFFFF, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, n), 10);
    EXPECT_EQ(pixel(n, 0, 0), 0x00FFFFFFu);
    EXPECT_TRUE(fonts.drawn.empty());
}

TEST_F(Glyphs, FacesAreMadeAgainOnlyWhenTheKeysChange) {
    ObjectNode* n = layer("W0/t", 64, 64);
    for (int k = 0; k < 3; ++k) draw_glyph(e(), "A", 0xFFFFFF, 0xFFFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, n);
    EXPECT_EQ(fonts.opened.size(), 1u);
    draw_glyph(e(), "A", 0xFFFFFF, 0xFFFFFFFF, 20, 20, 1, 1, 0, 0, 0, 0, n);  // bold
    draw_glyph(e(), "A", 0xFFFFFF, 0xFFFFFFFF, 20, 20, 1, 0, 0, 0, 0, 0, n);  // font height 20
    EXPECT_EQ(fonts.opened.size(), 3u);
    // A face that cannot be made is reported (fatal) and nothing is drawn or measured.
    fonts.refuse_faces = true;
    ObjectNode* m = layer("W0/u", 64, 64, 0x11111111);
    EXPECT_EQ(draw_glyph(e(), "A", 0xFFFFFF, 0xFFFFFFFF, 24, 20, 0, 1, 0, 0, 0, 0, m), 0);
    EXPECT_EQ(pixel(m, 0, 0), 0x11111111u);
    EXPECT_EQ(codes(), std::vector<int32_t>{102040});
}

}  // namespace
}  // namespace glyph_test
}  // namespace vantox
