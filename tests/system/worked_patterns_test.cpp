// The worked patterns of the game maker's reference: each one builds as a game source would and,
// played as its steps say, leaves what the reference gives.
// ctest label: threads
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/script_compiler.h"
#include "builder/worked_patterns.h"
#include "graphics/layer.h"
#include "script/variables.h"
#include "support/test_game.h"
#include "tree/object_tree.h"

namespace vantox::test {
namespace worked_patterns_test {
namespace {

// A 24-bit BMP of one colour.
std::vector<uint8_t> plain_bmp(int w, int h) {
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, size = 54 + stride * uint32_t(h);
    std::vector<uint8_t> b(size, 0x80);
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
    return b;
}

// The script machine of a pattern's game as the program starts it: window 0 with its screen,
// images found as .bmp, and a save that waits for its write, so that a step's frames are enough.
void start(TestGame& g, const builder::WorkedPattern& p) {
    Engine& e = g.engine();
    e.core.project.image_order[0] = 2;
    for (const builder::PatternImage& image : p.images)
        g.write_host_file(std::string(image.name) + ".bmp", plain_bmp(image.width, image.height));
    g.prepare_windows();
    ASSERT_EQ(g.start_script(), 0) << p.title;
    ObjectNode* w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
    ASSERT_NE(w0, nullptr);
    LayerState* screen = new_layer_state(e, w0);
    screen->width = 640;
    screen->height = 480;
    e.system.save.write_wait_ms = 600000;
}

void play(TestGame& g, const builder::PatternStep& step) {
    Engine& e = g.engine();
    int64_t& left = e.windows.input.key_counter[1];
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

// One check of a step, as worked_patterns.h writes them.
void check(TestGame& g, const std::string& c, const std::string& where) {
    Engine& e = g.engine();
    for (const char* prefix : {"no layer ", "layer "}) {
        if (c.rfind(prefix, 0) != 0) continue;
        std::string path = "W0/" + c.substr(std::string(prefix).size());
        bool there = find_layer_node(e, e.script.layer_root.get(), path, kFindLeaf) != nullptr;
        EXPECT_EQ(there, prefix[0] == 'l') << where << ": " << c;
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
            ASSERT_FALSE(g.ended()) << where;
            EXPECT_TRUE(g.report_codes().empty()) << where;
            for (const char* c : step.then) check(g, c, where);
        }
    }
}

}  // namespace
}  // namespace worked_patterns_test
}  // namespace vantox::test
