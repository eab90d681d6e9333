// The worked patterns of the game maker's reference: each one builds as a game source would and,
// played as its steps say, leaves what the reference gives.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/script_compiler.h"
#include "builder/worked_patterns.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "script/variables.h"
#include "support/test_game.h"
#include "text/glyph.h"
#include "text/state.h"
#include "tree/object_tree.h"
#include "windows/window_proc.h"

namespace vantox::test {
namespace worked_patterns_test {
namespace {

// A 24-bit BMP of one colour (0xRRGGBB).
std::vector<uint8_t> plain_bmp(int w, int h, uint32_t colour) {
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, size = 54 + stride * uint32_t(h);
    std::vector<uint8_t> b(size, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t at = 30; at < 54; ++at) b[at] = 0;
    for (uint32_t y = 0; y < uint32_t(h); ++y)
        for (uint32_t x = 0; x < uint32_t(w); ++x)
            for (uint32_t c = 0; c < 3; ++c) b[54 + y * stride + x * 3 + c] = uint8_t(colour >> (8 * c));
    return b;
}

// The script machine of a pattern's game as the program starts it: window 0 with its screen,
// images found as .bmp, and a save that waits for its write, so that a step's frames are enough.
void start(TestGame& g, const builder::WorkedPattern& p) {
    Engine& e = g.engine();
    e.core.project.image_order[0] = 2;
    for (const builder::PatternImage& image : p.images)
        g.write_host_file(std::string(image.name) + ".bmp", plain_bmp(image.width, image.height, image.colour));
    g.prepare_windows();
    g.open_window(0, 640, 480);
    ASSERT_EQ(g.start_script(), 0) << p.title;
    ObjectNode* w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
    ASSERT_NE(w0, nullptr);
    LayerState* screen = new_layer_state(e, w0);
    screen->width = 640;
    screen->height = 480;
    screen->pixels = alloc_pixel_buffer(e, nullptr, 640, 480, "screen");
    e.system.save.write_wait_ms = 600000;
}

void play(TestGame& g, const builder::PatternStep& step) {
    Engine& e = g.engine();
    int64_t& left = e.windows.input.key_counter[1];
    // What the window procedure does with a click on the close box.
    if (step.close) on_sys_command(e, g.window_record(0), sc_close, WindowShowState::normal);
    if (step.click_x >= 0) {
        g.window_record(0).cursor_x = step.click_x;
        g.window_record(0).cursor_y = step.click_y;
        left = 1;
    }
    for (int k = 0; k < step.frames; ++k) {
        g.run_frames(1);
        left = left > 0 ? -1 : left - 1;
    }
}

// Window 0's picture as the frame tick composes it, 0xAARRGGBB.
std::vector<uint32_t> window_picture(Engine& e) {
    ObjectNode* w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
    LayerState* s = layer_body(w0);
    s->whole_dirty = 1;
    s->needs_composite = 1;
    s->update_rect = InclusiveRect64{0, 0, int64_t(s->width) - 1, int64_t(s->height) - 1};
    EXPECT_EQ(composite_group(e, w0, 0), 0);
    std::vector<uint32_t> out(size_t(s->width) * size_t(s->height));
    std::memcpy(out.data(), s->pixels, out.size() * 4);
    return out;
}

// The message block is `text`, typed out whole from the start of the page's first line (the pen
// stands where the text's characters end from the left edge), waiting for a click.
void check_message(Engine& e, const std::string& text, const std::string& where) {
    const MessageState& m = e.text.message;
    std::string shown(reinterpret_cast<const char*>(m.text.data()), size_t(std::max(m.char_count, 0)));
    EXPECT_EQ(shown, text) << where;
    EXPECT_EQ(m.char_index, m.char_count) << where << ": the text typed out whole";
    EXPECT_EQ(m.at_click, 1) << where << ": waiting for a click";
    EXPECT_EQ(m.pen_y, 0) << where << ": on the first line of the page";
    int64_t end = 0;
    for (size_t i = 0; i < text.size(); i += size_t(glyph_char_length(std::string_view(text).substr(i)))) {
        int32_t w = 0, h = 0;
        ASSERT_EQ(render_glyph(e, std::string_view(text).substr(i), m.size, m.bold, m.smooth, w, h), 0) << where;
        end += w;
    }
    EXPECT_GT(end, 0) << where;
    EXPECT_EQ(m.pen_x, end) << where << ": typed from the left edge";
}

// One check of a step, as worked_patterns.h writes them.
void check(TestGame& g, const std::string& c, const std::string& where) {
    Engine& e = g.engine();
    for (const char* prefix : {"no layer ", "layer "}) {
        if (c.rfind(prefix, 0) != 0) continue;
        std::string path = "W0/" + c.substr(std::string(prefix).size());
        bool group = path.back() == '/';
        if (group) path.pop_back();
        bool there = find_layer_node(e, e.script.layer_root.get(), path, group ? kFindGroup : kFindLeaf) != nullptr;
        EXPECT_EQ(there, prefix[0] == 'l') << where << ": " << c;
        return;
    }
    if (c == "no black") {
        std::vector<uint32_t> picture = window_picture(e);
        size_t black = 0;
        for (uint32_t p : picture) black += (p & 0xFFFFFF) == 0;
        EXPECT_EQ(black, 0u) << where << ": black pixels in window 0";
        return;
    }
    int x = 0, y = 0;
    unsigned colour = 0;
    if (std::sscanf(c.c_str(), "%d,%d is 0x%x", &x, &y, &colour) == 3) {
        std::vector<uint32_t> picture = window_picture(e);
        EXPECT_EQ(picture[size_t(y) * 640 + size_t(x)] & 0xFFFFFF, colour) << where << ": " << c;
        return;
    }
    if (c.rfind("message \"", 0) == 0) return check_message(e, c.substr(9, c.size() - 10), where);
    if (c == "no engine question") {
        EXPECT_EQ(g.windows().questions_asked(), 0) << where;
        return;
    }
    if (c == "the game ends") {
        EXPECT_TRUE(g.ended()) << where;
        return;
    }
    size_t eq = c.find(" == ");
    ASSERT_NE(eq, std::string::npos) << where << ": " << c;
    std::string name = c.substr(0, eq), value = c.substr(eq + 4);
    ASSERT_GE(g.var_number(name), 0) << where << ": " << c;
    if (value[0] == '"')
        EXPECT_EQ(g.text_var(name), value.substr(1, value.size() - 2)) << where << ": " << c;
    else
        EXPECT_EQ(g.int_var(name), std::stoll(value)) << where << ": " << c;
}

TEST(WorkedPatterns, BuildAndPlayAsTheReferenceShows) {
    ASSERT_FALSE(builder::worked_patterns().empty());
    for (const builder::WorkedPattern& p : builder::worked_patterns()) {
        std::string source = builder::pattern_scripts(p);
        // Built with the layout checks of a game source.
        EXPECT_EQ(builder::compile_script_source(source, true).error, "") << p.title;
        TestGame g(source);
        ASSERT_EQ(g.compile_error(), "") << p.title;
        start(g, p);
        for (const builder::PatternStep& step : p.steps) {
            std::string where = std::string(p.title) + ", " + step.player;
            if (step.restart) {
                g.reset_engine();
                start(g, p);
            }
            play(g, step);
            bool ends = std::find(step.then.begin(), step.then.end(), std::string("the game ends")) != step.then.end();
            ASSERT_EQ(g.ended(), ends) << where;
            EXPECT_TRUE(g.report_codes().empty()) << where;
            for (const char* c : step.then) check(g, c, where);
        }
    }
}

}  // namespace
}  // namespace worked_patterns_test
}  // namespace vantox::test
