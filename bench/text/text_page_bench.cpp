// A full page of message text (400 Japanese characters, smooth, with a 1-pixel outline) drawn
// glyph by glyph into a 1280 x 720 layer, beside FreeType alone rendering the same characters
// at the same size as anti-aliased images. Repeated characters come from the face's cache.
// BM_EnginePage/B/C: B 0 writes each cell over (background alpha 0), 1 blends the ink over what
// the layer holds (the transparent background), which is what makes the nine copies an outline.
// C 1 clears the layer before each page as a new page does, and the clear is timed with it;
// C 0 draws each page over the last one, so every inked pixel already holds partial alpha of
// another colour: the general blend everywhere, which a game meets drawing over a picture.
// G 1 shades the ink from white at the top to light blue at the bottom (each cell row its own
// colour, so the outline's copies shifted up and down differ); G 0 is one colour, the default
// style's white.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/fonts/freetype_font_source.h"
#include "platform/headless/headless_platform.h"
#include "script/object_roots.h"
#include "text/fonts.h"
#include "text/glyph.h"
#include "text/message.h"

namespace {

constexpr int kSize = 24;
constexpr int kCharacters = 400;

// Dialogue-like text: kana with some kanji and punctuation, repeated to a page.
std::vector<std::string> page_characters() {
    const std::string line = vantox::utf8_to_sjis(
        "夕暮れの坂道を、彼女はゆっくりと歩いていた。「今日は、ありがとう」と小さな声で言うと、"
        "風が木々の葉を揺らし、遠くで鐘の音が響いた。私は何も答えられず、ただその背中を見送った。");
    std::vector<std::string> out;
    while (out.size() < size_t(kCharacters))
        for (size_t i = 0; i + 1 < line.size() && out.size() < size_t(kCharacters); i += 2) out.push_back(line.substr(i, 2));
    return out;
}

// The engine with a 1280 x 720 message layer, drawing the page glyph by glyph.
struct EnginePage {
    vantox::HeadlessPlatform host;
    std::unique_ptr<vantox::FontSource> fonts = vantox::make_freetype_font_source();
    std::unique_ptr<vantox::Engine> engine;
    vantox::ObjectNode* layer = nullptr;
    vantox::LayerState* body = nullptr;
    std::vector<std::string> chars = page_characters();

    EnginePage() {
        using namespace vantox;
        host.platform.fonts = fonts.get();
        engine = std::make_unique<Engine>(host.platform);
        Engine& e = *engine;
        init_object_trees(e);
        build_font_list(e);
        layer = create_layer_node(e, e.script.layer_root.get(), "W0/msg", 0, 0);
        body = new_layer_state(e, layer);
        body->width = 1280, body->height = 720;
        body->pixels = alloc_pixel_buffer(e, nullptr, 1280, 720, nullptr);
    }
    void draw(int64_t transparent_background, bool clear, uint32_t colour_2) {
        if (clear) vantox::clear_message_layer(layer);
        int64_t x = 2, y = 2;
        for (const std::string& c : chars) {
            x += vantox::draw_glyph(*engine, c, 0xFFFFFF, colour_2, kSize, kSize + 4, 0, 1, 1, x, y,
                                    transparent_background, layer);
            if (x + kSize + 2 >= 1280) x = 2, y += kSize + 4;
        }
        benchmark::DoNotOptimize(body->pixels);
    }
};

uint32_t shade(int64_t g) { return g ? 0xC0C0FF : 0xFFFFFF; }

void BM_EnginePage(benchmark::State& state) {
    EnginePage page;
    for (auto _ : state) page.draw(state.range(0), state.range(1) != 0, shade(state.range(2)));
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

// FreeType's own anti-aliased rendering of the same characters from the same face.
struct FreeTypePage {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::vector<uint32_t> codes;

    FreeTypePage() {
        FcInit();
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult r;
        FcPattern* m = FcFontMatch(nullptr, p, &r);
        FcChar8* file = nullptr;
        FcPatternGetString(m, FC_FILE, 0, &file);
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, kSize);
        FcPatternDestroy(m);
        FcPatternDestroy(p);
        for (const std::string& c : page_characters()) {
            std::string u = vantox::sjis_to_utf8(c);
            codes.push_back(uint32_t(u[0] & 0x0F) << 12 | uint32_t(u[1] & 0x3F) << 6 | uint32_t(u[2] & 0x3F));
        }
    }
    ~FreeTypePage() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    void render() {
        for (uint32_t c : codes) {
            FT_Load_Char(face, c, FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
};

void BM_FreeTypeAlone(benchmark::State& state) {
    FreeTypePage ft;
    for (auto _ : state) ft.render();
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

// The cleared page (/G as above) and FreeType's page timed in turns within each iteration, so
// a load that comes and goes weighs on both: engine_over_freetype is the ratio of their sums.
void BM_PageInTurnsWithFreeType(benchmark::State& state) {
    EnginePage page;
    FreeTypePage ft;
    double engine_us = 0, freetype_us = 0;
    auto us = [](auto a, auto b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ft.render();
        auto t1 = std::chrono::steady_clock::now();
        page.draw(1, true, shade(state.range(0)));
        auto t2 = std::chrono::steady_clock::now();
        freetype_us += us(t0, t1);
        engine_us += us(t1, t2);
    }
    state.counters["engine_over_freetype"] = engine_us / freetype_us;
}

BENCHMARK(BM_EnginePage)->Args({0, 1, 1})->Args({1, 1, 0})->Args({1, 1, 1})->Args({1, 0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageInTurnsWithFreeType)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
