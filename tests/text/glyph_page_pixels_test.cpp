// Pages of outlined, shadowed text over busy backgrounds, pinned by the checksum of every pixel:
// any change to how the smooth glyph copies are drawn or blended must leave these bytes as
// they are. The face draws rings and scattered dots, so the cells hold every level of partial ink.
#include <algorithm>
#include <random>

#include "text/glyph.h"
#include "text_fixture.h"

namespace vantox {
namespace glyph_page_pixels_test {
namespace {

// Each character a ring, a bar and scattered dots seeded by its bytes, cell height tall (half as
// wide for one byte): edges at every angle and lone ink bits, so 4x4 blocks take all counts.
class RingFace : public GlyphFace {
public:
    explicit RingFace(int cell_height) : h_(cell_height) {}
    void draw(std::string_view character, uint8_t* canvas, int side) override {
        uint32_t seed = 2166136261u;
        for (char ch : character) seed = (seed ^ uint8_t(ch)) * 16777619u;
        int w = character.size() >= 2 ? h_ : h_ / 2;
        int64_t cx = w / 2 + int64_t(seed % 5) - 2, cy = h_ / 2 + int64_t(seed / 5 % 5) - 2;
        int64_t r = std::max(2, std::min(w, h_) * 2 / 5), band = std::max(1, h_ / 9);
        int bar = int(seed / 25 % uint32_t(std::max(1, w)));
        int row_bytes = side / 8;
        for (int y = 0; y < h_ && y < side; ++y)
            for (int x = 0; x < w && x < side; ++x) {
                int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                bool ring = d2 >= (r - band) * (r - band) && d2 <= r * r;
                bool stroke = x >= bar && x < bar + band + 1 && y > h_ / 4;
                uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed;
                bool dot = (hash * 2654435761u) >> 27 == 3;
                if (ring || stroke || dot) canvas[y * row_bytes + x / 8] &= uint8_t(~(0x80u >> (x % 8)));
            }
    }

private:
    int h_;
};

class RingFonts : public HeadlessFontSource {
public:
    std::unique_ptr<GlyphFace> open_face(std::string_view, int cell_height, bool) override {
        return std::make_unique<RingFace>(cell_height);
    }
};

uint64_t fnv1a(const uint32_t* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((p[i] >> (8 * b)) & 255)) * 1099511628211ull;
    return h;
}

struct GlyphPagePixels : test::TextFixture {
    RingFonts rings;
    void SetUp() override {
        start();
        rings.fonts = fonts.fonts;
        e().platform.fonts = &rings;
    }
};

// One page: a layer of w x h over a background of the given kind, then each character of the
// text drawn as a shadow copy and an outlined glyph, laid out in lines that run past the
// layer's edges on every side.
struct Page {
    const char* name;
    int32_t w, h;
    int background;  // 0 random alpha, 1 every pixel alpha 0x80, 2 alpha 0 with colour
    int64_t size, line_height, thickness, transparent;
    uint32_t colour_1, colour_2, shadow;
    int64_t x0, y0;  // the first glyph's corner; may lie left of or above the layer
    uint64_t checksum;
};

TEST_F(GlyphPagePixels, PagesKeepTheirPixels) {
    const std::string text = test::sj("夕暮れの坂道を、彼女はゆっくりと歩いていた。A「今日は」") + "iW" +
                             test::sj("風が木々の葉を揺らし、遠くで鐘の音が響いた。");
    const Page pages[] = {
        {"outline over random alpha", 160, 120, 0, 24, 28, 1, 1, 0xFFFFFF, 0xC0C0FF, 0x202040, 0, 0, 15897719016674419047ull},
        {"outline written over", 160, 120, 0, 24, 28, 1, 0, 0xFFFFFF, 0xC0C0FF, 0x202040, 1, 1, 846988296973015771ull},
        {"odd size, thickness 2", 150, 100, 0, 13, 17, 2, 1, 0x30F060, 0x102030, 0x000000, 1, 2, 7049565767404163407ull},
        {"cut at every edge", 101, 67, 0, 23, 26, 1, 1, 0xF0E0D0, 0x0A0B0C, 0x404040, -1, -1, 4214004319168030539ull},
        {"black ink over half alpha", 120, 90, 1, 16, 20, 1, 1, 0x000000, 0xFFFFFFFF, 0x000000, 0, 0, 3362739234537940267ull},
        {"over alpha 0 with colour", 120, 90, 2, 17, 15, 1, 1, 0xFFFFFF, 0xFFFFFFFF, 0x808080, 2, 3, 17571847875162047648ull},
        {"thickness 3, short lines", 130, 80, 0, 9, 6, 3, 1, 0x8040FF, 0xFF4080, 0x204000, 3, 3, 4107993168755349227ull},
    };
    for (const Page& p : pages) {
        ObjectNode* n = layer("W0/page", p.w, p.h);
        auto* px = reinterpret_cast<uint32_t*>(layer_body(n)->pixels);
        std::mt19937 rng(20261215);
        for (int i = 0; i < p.w * p.h; ++i) {
            uint32_t v = rng();
            if (p.background == 1) v = (v & 0x00FFFFFF) | 0x80000000u;
            else if (p.background == 2) v &= 0x00FFFFFF;
            else if (rng() % 2) v = (v & 0x00FFFFFF) | (rng() % 2 ? 0xFF000000u : 0);
            px[i] = v;
        }
        int64_t x = p.x0, y = p.y0;
        for (size_t i = 0; i < text.size();) {
            std::string_view c = std::string_view(text).substr(i);
            size_t len = size_t(glyph_char_length(c));
            c = c.substr(0, len);
            draw_glyph(e(), c, p.shadow, 0xFFFFFFFF, p.size, p.line_height, 0, 1, 0, x + 2, y + 2, p.transparent, n);
            x += draw_glyph(e(), c, p.colour_1, p.colour_2, p.size, p.line_height, 0, 1, p.thickness, x, y,
                            p.transparent, n);
            i += len;
            if (x + p.size / 2 >= p.w) x = p.x0, y += p.line_height;
            if (y >= p.h) break;
        }
        EXPECT_EQ(fnv1a(px, size_t(p.w) * size_t(p.h)), p.checksum) << p.name;
        free_layer_node(e(), n);
    }
}

}  // namespace
}  // namespace glyph_page_pixels_test
}  // namespace vantox
