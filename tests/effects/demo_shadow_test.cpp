// The demo's star casts its shadow: a black, blurred copy made by the image-operation
// command, between the cloud and the star.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame.h"
#include "builder/game_source.h"
#include "graphics/layer.h"
#include "support/test_game.h"

namespace vantox::test {
namespace {

namespace fs = std::filesystem;

TEST(DemoShadow, TheStarHasABlurredDarkCopyBelowIt) {
    TestGame game;
    // The folder is found from this source file's location: three levels up is the project root,
    // and demo/source under it holds the demo's game.vts.
    fs::path folder = fs::path(__FILE__).parent_path().parent_path().parent_path() / "demo" / "source";
    std::ifstream in(folder / "game.vts", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    builder::GameSource source;
    builder::BuildOutput out;
    std::string error;
    // The demo is parsed, built and written into the test game's folder before start. If any of
    // the three steps fails, the assertion prints the builder's error text.
    ASSERT_TRUE(builder::parse_game_source(text.str(), source, error, folder.string()) &&
                builder::build_game(source, out, error) && builder::write_build_output(out, game.folder(), error))
        << error;
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    // Moving the clock by 1000 / 60 + 1 = 17 ms puts it just past one 60 Hz frame, so the next
    // run_frame_tick has a frame due and runs the demo's script.
    game.clock().advance(1000 / 60 + 1);
    ASSERT_EQ(run_frame_tick(e), 0);
    ObjectNode* root = e.script.layer_root.get();
    ObjectNode* star = find_layer_node(e, root, "W0/star", kFindLeaf);
    ObjectNode* shadow = find_layer_node(e, root, "W0/shadow", kFindLeaf);
    ASSERT_TRUE(star && shadow);
    EXPECT_EQ(shadow->next, star);  // drawn just below the star
    const LayerState& s = *layer_body(shadow);
    const LayerState& t = *layer_body(star);
    ASSERT_EQ(s.width, t.width);
    ASSERT_EQ(s.height, t.height);
    EXPECT_EQ(s.opacity, 160);
    // Black, its edge softened.
    for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.pixels[4 * i] | s.pixels[4 * i + 1] | s.pixels[4 * i + 2], 0);
    int soft = 0;
    // Counts the pixels whose alpha is neither 0 nor 255. The shadow's RGB is all zero, so these
    // partial alphas are what mark a softened edge, and more than 20 of them are required.
    for (int i = 0; i < s.width * s.height; ++i) soft += s.pixels[4 * i + 3] > 0 && s.pixels[4 * i + 3] < 255;
    EXPECT_GT(soft, 20);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

}  // namespace
}  // namespace vantox::test
