#pragma once
// A test game's engine with a layer tree and the font list a test injects into the headless
// font source, for the font, glyph and typewriter tests; helpers that read layer pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/headless/font_source_headless.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "script/object_roots.h"
#include "support/test_game.h"
#include "text/fonts.h"
#include "text/message.h"

namespace vantox::test {

// Shift-JIS of a UTF-8 literal.
inline std::string sj(std::string_view utf8) { return utf8_to_sjis(utf8); }

struct TextFixture : ::testing::Test {
    TestGame game;
    HeadlessFontSource& fonts = game.platform().fonts;
    HeadlessClock& clock = game.clock();  // the typewriter's millisecond clock

    Engine& e() { return game.engine(); }

    // A fresh engine with the given font list (empty: a machine without fonts).
    void start(std::vector<InstalledFont> list = {{"Block", 0, 1}}) {
        fonts.fonts = std::move(list);
        fonts.opened.clear();
        fonts.drawn.clear();
        game.reset_engine();
        ASSERT_EQ(init_object_trees(e()), 0);
        // W0 with a body, as start-up gives it, so that drawing marks it dirty.
        ObjectNode* w0 = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        LayerState* s = new_layer_state(e(), w0);
        s->width = 640, s->height = 480;
        init_message_state(e());
        build_font_list(e());
    }

    // A layer below W0 of w x h filled with `fill`.
    ObjectNode* layer(std::string_view path, int32_t w, int32_t h, uint32_t fill = 0) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), path, 0, 0);
        LayerState* s = new_layer_state(e(), n);
        s->width = w;
        s->height = h;
        s->pixels = alloc_pixel_buffer(e(), nullptr, w, h, nullptr);
        uint32_t* p = reinterpret_cast<uint32_t*>(s->pixels);
        std::fill(p, p + size_t(w) * size_t(h), fill);
        return n;
    }
    static uint32_t pixel(ObjectNode* n, int x, int y) {
        LayerState* s = layer_body(n);
        return reinterpret_cast<const uint32_t*>(s->pixels)[size_t(y) * size_t(s->width) + size_t(x)];
    }
    std::vector<int32_t> codes() {
        std::vector<int32_t> out;
        for (auto& r : e().core.errors.reports) out.push_back(r.code);
        return out;
    }
};

}  // namespace vantox::test
