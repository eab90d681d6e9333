#include <gtest/gtest.h>

#include <vector>

#include "app/tick_steps.h"
#include "base/sjis.h"
#include "display/direct3d.h"
#include "display/layer_textures.h"
#include "graphics/layer.h"
#include "support/test_game.h"

namespace vantox {
namespace tiling_test {
namespace {

struct TilingCase {
    int64_t size;
    int32_t device_max;
    uint32_t bound;
    std::vector<uint32_t> tiles;
};

TEST(LayerTiling, PowersOfTwoLoweredToTheLimits) {
    const TilingCase cases[] = {
        {1000, 4096, 0, {1024}},     {1030, 4096, 0, {2048}},        {1030, 1024, 0, {1024, 16}},
        {640, 4096, 0, {1024}},      {480, 4096, 0, {512}},          {250, 4096, 100, {100, 100, 64}},
        {5, 4096, 0, {16}},          {8292, 0, 0, {8192, 128}},      {0, 4096, 0, {}},
        {4097, 4096, 3000, {3000, 2048}},
    };
    test::TestGame game;
    for (const TilingCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::array<uint32_t, 32> sizes{};
        uint8_t count = 99;
        ASSERT_EQ(compute_tiling(game.engine(), c.size, c.device_max, c.bound, sizes, count, false), 0);
        EXPECT_EQ(std::vector<uint32_t>(sizes.begin(), sizes.begin() + count), c.tiles);
    }
    EXPECT_TRUE(game.dialogs().message_boxes.empty());
}

// 32 tiles fit the layer's arrays (with the box the count reaching 32 shows); a 33rd is
// refused before anything is written past them.
TEST(LayerTiling, MoreThan32TilesAreRefused) {
    test::TestGame game;
    std::array<uint32_t, 32> sizes{};
    uint8_t count = 0;
    EXPECT_EQ(compute_tiling(game.engine(), 32 * 16, 4096, 16, sizes, count, false), 0);
    EXPECT_EQ(count, 32);
    ASSERT_EQ(game.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(game.dialogs().message_boxes[0].text, "TXNUM Overflow Error.");
    EXPECT_EQ(compute_tiling(game.engine(), 33 * 16, 4096, 16, sizes, count, true), -1);
    EXPECT_EQ(count, 32);
    EXPECT_EQ(game.dialogs().message_boxes.back().text, "TYNUM Overflow Error.");
}

// Without a device nothing is uploaded, drawn or captured, and the pixels stay as they were.
TEST(LayerTextures, NothingHappensWithoutADevice) {
    test::TestGame game;
    Engine& e = game.engine();
    test::TestLayer layer(e, 8, 8);
    layer.set(0, 0, 0x11223344u);
    EXPECT_EQ(upload_layer_textures(e, layer.body, layer.body, 0), -1);
    EXPECT_EQ(draw_layer_d3d(e, &layer.body, 0), 0);
    EXPECT_EQ(capture_frame(e, layer.body.pixels, 8, 8), 0);
    EXPECT_EQ(layer.at(0, 0)[0], 0x44);
    EXPECT_NE(game.read_log().find("VT_D3DDevice Error."), std::string::npos);
}

}  // namespace
}  // namespace tiling_test
}  // namespace vantox

namespace vantox {
namespace tiling_test {
namespace {

// With the GPU path asked for and no way to make a device, start-up says so and drawing stays
// on the CPU for the run.
TEST(Direct3DStart, NoDeviceFallsBackToTheCpu) {
    test::TestGame game;
    game.prepare_windows();
    game.open_window(0, 64, 48);
    Engine& e = game.engine();
    e.core.settings.direct3d_on = 1;
    e.core.settings.render_level = 3;
    init_direct3d_output(e);
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_EQ(e.display.render_level, 1);
    ASSERT_EQ(game.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(sjis_to_utf8(game.dialogs().message_boxes[0].text), "[DX]オブジェクトを生成できませんでした。");
    EXPECT_EQ(present_frame_direct3d(e, nullptr), 0);
}

}  // namespace
}  // namespace tiling_test
}  // namespace vantox
