// The fontconfig + FreeType source with the IPA fonts the test set-up installs: the list with
// its aliases, and glyphs compared exactly with a scalar model of the reduction, colour, bold
// and thickness rules applied to FreeType's own one-bit image of each character.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <tuple>

#include "platform/fonts/freetype_font_source.h"
#include "script/object_roots.h"
#include "text/glyph.h"
#include "text_fixture.h"

namespace vantox {
namespace installed_fonts_test {
namespace {

using test::sj;

// The file fontconfig gives for a family.
std::string font_file(const char* family) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    FcChar8* file = nullptr;
    std::string out;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) out = reinterpret_cast<char*>(file);
    if (m) FcPatternDestroy(m);
    return out;
}

// A one-bit canvas (true is ink) made from FreeType's image of the character: the face sized so
// that its cell (OS/2 win ascent + descent) is `height` pixels, the image placed at its bearing
// from the cell's top-left corner.
struct Canvas {
    int side = 0;
    std::vector<uint8_t> ink;  // side x side
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < side && y < side && ink[size_t(y * side + x)]; }
};

Canvas freetype_canvas(const std::string& file, uint32_t code, int height, bool bold, int side) {
    Canvas c;
    c.side = side;
    c.ink.assign(size_t(side * side), 0);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int64_t asc = os2->usWinAscent, desc = os2->usWinDescent;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.height = FT_Long(int64_t(height) * 64 * face->units_per_EM / (asc + desc));
    FT_Request_Size(face, &req);
    int baseline = int((2 * asc * height + asc + desc) / (2 * (asc + desc)));
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
    if (bold) FT_Outline_Embolden(&face->glyph->outline, FT_Pos(face->size->metrics.y_ppem * 64 / 24));
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (int y = 0; y < int(bm.rows); ++y)
        for (int x = 0; x < int(bm.width); ++x) {
            int cx = face->glyph->bitmap_left + x, cy = baseline - face->glyph->bitmap_top + y;
            if ((bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1 && cx >= 0 && cy >= 0 && cx < side && cy < side)
                c.ink[size_t(cy * side + cx)] = 1;
        }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return c;
}

struct Style {
    uint32_t colour_1 = 0xFFFFFF, colour_2 = 0xFFFFFFFF;
    int64_t size = 20, line_height = 20, bold = 0, smooth = 1, thickness = 0, transparent = 0;
};

// The rules pixel by pixel: row colours, 4x4 ink counts or single bits, the two backgrounds.
void model_blit(std::vector<uint32_t>& px, int w, int h, const Canvas& c, const Style& s, int64_t x0, int64_t y0) {
    if (x0 < 0 || y0 < 0 || x0 + s.size > w || y0 + s.line_height > h) return;
    int64_t step = 100 * s.line_height / s.size;
    uint32_t c2 = s.colour_2 == 0xFFFFFFFF ? s.colour_1 : s.colour_2;
    int64_t columns = s.smooth ? (s.size + 1) / 2 * 2 : s.size;
    for (int64_t r = 0; r < s.line_height; ++r) {
        int64_t src = (s.smooth ? 400 : 100) * r / step;
        if (src >= (s.smooth ? 4 : 1) * s.line_height) continue;
        uint32_t colour = 0;
        for (int shift : {16, 8, 0}) {
            int64_t a = (s.colour_1 >> shift) & 255, b = (c2 >> shift) & 255;
            int64_t v = s.line_height == 1 ? a : a + r * (b - a) / (s.line_height - 1);
            colour |= uint32_t(uint8_t(v)) << shift;
        }
        for (int64_t i = 0; i < columns && x0 + i < w; ++i) {
            uint32_t& p = px[size_t((y0 + r) * w + x0 + i)];
            if (s.smooth) {
                int count = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) count += c.at(int(4 * i + dx), int(src + dy));
                uint32_t a = count == 16 ? 255 : uint32_t(16 * count);
                if (!s.transparent) {
                    p = a << 24 | colour;
                    continue;
                }
                int64_t A = p >> 24, na = uint8_t(A + a - ((A * (a + 1)) >> 8));
                uint32_t out = uint32_t(na) << 24;
                for (int shift : {16, 8, 0}) {
                    int64_t ch = (p >> shift) & 255, v = (colour >> shift) & 255;
                    out |= uint32_t(uint8_t(ch + (v - ch) * int64_t(a + 1) / (na + 1))) << shift;
                }
                p = out;
            } else if (c.at(int(i), int(src))) {
                p = 0xFF000000u | colour;
            } else if (!s.transparent) {
                p = 0xFF000000u;
            }
        }
    }
}

struct InstalledFonts : test::TextFixture {
    std::unique_ptr<FontSource> source = make_freetype_font_source();
    void SetUp() override {
        ASSERT_FALSE(font_file("IPAGothic").empty()) << "the IPA fonts are not installed";
        game.platform().platform.fonts = source.get();
        game.reset_engine();
        ASSERT_EQ(init_object_trees(e()), 0);
        build_font_list(e());
    }
    int index_of(const std::string& sjis_name) {
        for (int i = 0; i < get_font_count(e()); ++i)
            if (get_font_name(e(), i) == sjis_name) return i;
        return -1;
    }
};

TEST_F(InstalledFonts, ListsFamiliesByTheirJapaneseNamesWithAliases) {
    int gothic = index_of(sj("IPAゴシック"));
    ASSERT_GE(gothic, 0);
    EXPECT_EQ(get_font_script_flag(e(), gothic), 0);
    for (const char* alias : {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"}) {
        int i = index_of(sj(alias));
        ASSERT_GE(i, 0) << alias;
        EXPECT_EQ(get_font_script_flag(e(), i), 0) << alias;
    }
    // Every slot starts on the first default face; its pitch is fixed, the P face's is not.
    EXPECT_EQ(get_current_font_name(e()), sj("ＭＳ ゴシック"));
    EXPECT_EQ(get_current_font_pitch(e()), 0);
    ASSERT_EQ(select_font_by_name(e(), sj("ＭＳ Ｐゴシック")), 1);
    EXPECT_EQ(get_current_font_pitch(e()), 1);
}

// fontconfig gives a family several names (an English and a Japanese one) and a face of a family
// a family name of its own (a condensed face): each finds the entry of the family, which is the
// name read back, and the slot draws that face's glyphs.
TEST_F(InstalledFonts, AFaceIsFoundByEveryNameFontconfigGivesIt) {
    struct Case {
        const char* asked;
        const char* listed;
        bool needed;  // the IPA fonts are part of the set-up; DejaVu is there on most machines
    };
    const Case cases[] = {
        {"IPAPGothic", "IPA Pゴシック", true},
        {"IPAMincho", "IPA明朝", true},
        {"DejaVu Sans Condensed", "DejaVu Sans", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        if (!c.needed && index_of(sj(c.listed)) < 0) continue;
        ASSERT_EQ(select_font_by_name(e(), sj(c.asked)), 1);
        EXPECT_EQ(get_current_font_name(e()), sj(c.listed));
        int32_t w = 0, h = 0;
        ASSERT_EQ(render_glyph(e(), "m", 20, 0, 1, w, h), 0);
        const GlyphCanvas& drawn = e().text.canvases[0];
        Canvas model = freetype_canvas(font_file(c.asked), 'm', 80, false, drawn.side);
        int inked = 0;
        for (int y = 0; y < drawn.side; ++y)
            for (int x = 0; x < drawn.side; ++x) {
                bool ink = !((drawn.pixels[size_t(y * drawn.side / 8 + x / 8)] >> (7 - x % 8)) & 1);
                ASSERT_EQ(ink, model.at(x, y)) << x << "," << y;
                inked += ink;
            }
        EXPECT_GT(inked, 100);
    }
    EXPECT_EQ(select_font_by_name(e(), "ipapgothic"), 0);
}

// The first list is made on the source's own thread while the program starts: it is the same
// list a later call reads afresh, and a source dropped before anyone asks still ends cleanly.
TEST_F(InstalledFonts, TheListMadeAtTheStartIsTheWholeList) {
    auto fields = [](const std::vector<InstalledFont>& list) {
        std::vector<std::tuple<std::string, uint8_t, uint8_t>> out;
        for (const InstalledFont& f : list) out.emplace_back(f.name, f.script_flag, f.pitch_bits);
        return out;
    };
    std::unique_ptr<FontSource> fresh = make_freetype_font_source();
    auto first = fields(fresh->list_fonts());
    auto again = fields(fresh->list_fonts());
    EXPECT_EQ(first, again);
    EXPECT_EQ(int(first.size()), get_font_count(e()));
    for (const char* alias : {"ＭＳ ゴシック", "ＭＳ 明朝"})
        EXPECT_NE(std::find_if(first.begin(), first.end(),
                               [&](const auto& f) { return std::get<0>(f) == sj(alias); }),
                  first.end())
            << alias;
    for (int i = 0; i < 3; ++i) make_freetype_font_source().reset();
}

TEST_F(InstalledFonts, GlyphsMatchTheModelOverFreeTypesOneBitImage) {
    struct Case {
        const char* text;
        const char* family;  // the alias's backing family
        const char* face;
        Style style;
    };
    const Case cases[] = {
        {"あ", "IPAGothic", "ＭＳ ゴシック", {}},
        {"漢", "IPAGothic", "ＭＳ ゴシック", {0xFF0000, 0x0000FF, 24, 30, 0, 1, 0, 0}},
        {"g", "IPAGothic", "ＭＳ ゴシック", {0x336699, 0xFFFFFFFF, 21, 21, 0, 1, 0, 1}},
        {"字", "IPAMincho", "ＭＳ 明朝", {0xFFFFFF, 0x808080, 16, 12, 1, 1, 0, 0}},
        {"Q", "IPAGothic", "ＭＳ ゴシック", {0x00FF00, 0xFFFFFFFF, 20, 20, 0, 0, 0, 0}},
        {"ゆ", "IPAMincho", "標準明朝", {0xFFFF00, 0xFF0000, 17, 20, 1, 0, 0, 1}},
        {"縁", "IPAGothic", "ＭＳ ゴシック", {0x000000, 0xFFFFFFFF, 20, 20, 0, 1, 2, 1}},
        {"A", "IPAPGothic", "ＭＳ Ｐゴシック", {0xFFFFFF, 0xFFFFFFFF, 32, 32, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Style& s = c.style;
        constexpr int W = 80, H = 72;
        ObjectNode* n = layer("W0/t", W, H, 0x40102030);
        ASSERT_EQ(select_font_by_name(e(), sj(c.face)), 1);
        int64_t x = 10, y = 8;
        int32_t advance = draw_glyph(e(), sj(c.text), s.colour_1, s.colour_2, s.size, s.line_height, s.bold, s.smooth,
                                     s.thickness, x, y, s.transparent, n);
        int k = s.smooth ? 4 : 1;
        std::string utf8 = c.text;
        uint32_t code = utf8.size() == 1 ? uint32_t(utf8[0])
                                         : (uint32_t(utf8[0] & 0x0F) << 12 | uint32_t(utf8[1] & 0x3F) << 6 | (utf8[2] & 0x3F));
        Canvas canvas = freetype_canvas(font_file(c.family), code, int(k * s.size), s.bold != 0, glyph_canvas_side(s.size));
        std::vector<uint32_t> expected(size_t(W * H), 0x40102030);
        int64_t t = s.thickness;
        const int64_t dx[] = {t, t, t, 0, 0, 0, -t, -t, -t}, dy[] = {-t, 0, t, -t, 0, t, -t, 0, t};
        for (int j = 0; j < (t ? 9 : 1); ++j) model_blit(expected, W, H, canvas, s, x + dx[j], y + dy[j]);
        int inked = 0;
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                ASSERT_EQ(pixel(n, px, py), expected[size_t(py * W + px)]) << px << "," << py;
                inked += pixel(n, px, py) >> 24 == 255;
            }
        EXPECT_GT(inked, 8);
        // Fixed faces advance by the size (half for one byte); the P face by its ink.
        bool two = utf8.size() > 1;
        if (get_current_font_pitch(e()) == 0) {
            EXPECT_EQ(advance, two ? s.size : s.size / 2);
        } else {
            int right = 0;
            for (int cy = 0; cy < canvas.side; ++cy)
                for (int cx = 0; cx < canvas.side; ++cx)
                    if (canvas.at(cx, cy)) right = std::max(right, cx);
            EXPECT_EQ(advance, std::min<int64_t>(right / k + 4, s.size));
        }
        free_layer_node(e(), n);
    }
    EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace installed_fonts_test
}  // namespace vantox
