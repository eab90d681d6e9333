// The GPU path when the frame thread runs the ticks (tick mode 1): start-up makes the device on
// the main thread, the frame thread draws, presents and resets with it, and shutdown releases
// it on the main thread once the frame thread has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "app/frame.h"
#include "display/direct3d.h"
#include "display/layer_textures.h"
#include "graphics/layer.h"
#include "platform/qt/gpu_device_gl.h"
#include "support/test_game.h"

namespace vantox {
namespace {

using test::TestGame;

// Lets the frame thread run until the headless clock, which its frame pacing moves, has gone
// on by some frames; false when it does not within a generous real time.
bool run_frames(TestGame& game, uint32_t frames) {
    uint32_t until = game.clock().now_ms() + frames * 17;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (game.clock().now_ms() < until) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(GpuFrameThread, DrawsResetsAndHandsTheDeviceBackAtShutdown) {
    TestGame game;
    ASSERT_TRUE(game.build(std::string(TestGame::kMinimalSource) + "[settings]\ndrawing = 1\n"));
    HeadlessWindowSystem& ws = game.windows();
    QtGpuHost host(&ws, nullptr);
    game.platform().platform.gpu = &host;
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    if (!e.display.direct3d_on) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_EQ(e.display.render_level, 2);
    EXPECT_EQ(e.display.direct3d.device->back_buffer_width(), 1920);

    // A 4 x 3 picture at (10, 20) of window 0's frame.
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/pic", 0, 1);
    ASSERT_NE(node, nullptr);
    LayerState* pic = new_layer_state(e, node);
    ASSERT_NE(pic, nullptr);
    pic->pixels = alloc_pixel_buffer(e, nullptr, 4, 3, "pic");
    ASSERT_NE(pic->pixels, nullptr);
    pic->width = 4, pic->height = 3, pic->x = 10, pic->y = 20;
    for (int i = 0; i < 12; ++i) std::memcpy(pic->pixels + 4 * i, "\x10\x20\xC0\xFF", 4);  // B, G, R, A
    propagate_dirty(node);
    // Window 0 will be found on a second, smaller screen when it moves.
    ws.screen_index = 1;
    ws.screen = {1920, 0, 1280, 1024};

    // What start-up does last in tick mode 1.
    e.core.project.tick_mode = 1;
    start_frame_thread(e);
    ASSERT_TRUE(run_frames(game, 5));
    // The move to the other screen asks for a new back buffer; the activation repaints, which
    // resets the device and draws on the frame thread.
    WindowEvent move;
    move.kind = WindowEventKind::move;
    ws.post_event(move);
    WindowEvent activate;
    activate.kind = WindowEventKind::activate;
    activate.code = 1;
    ws.post_event(activate);
    ASSERT_TRUE(run_frames(game, 5));
    stop_frame_thread(e);

    EXPECT_TRUE(game.dialogs().message_boxes.empty());
    EXPECT_EQ(e.display.direct3d_on, 1);
    EXPECT_EQ(e.display.device_reset_request.load(), 0);
    ASSERT_TRUE(e.display.direct3d.device);
    EXPECT_EQ(e.display.direct3d.device->back_buffer_width(), 1280);
    EXPECT_EQ(e.display.direct3d.device->back_buffer_height(), 1024);
    std::vector<uint32_t> client;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ws.read_client(0, client, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(client[size_t(20 * w + 10)], 0xFFC02010u);
    EXPECT_EQ(client[size_t(22 * w + 13)], 0xFFC02010u);
    EXPECT_EQ(client[size_t(23 * w + 13)], 0xFF000000u);
    EXPECT_EQ(client[size_t(20 * w + 14)], 0xFF000000u);

    // The ended frame thread has let the device go: this thread reads the same back buffer.
    std::vector<uint32_t> back(size_t(w) * size_t(h), 0x12345678u);
    capture_frame(e, reinterpret_cast<uint8_t*>(back.data()), w, h);
    EXPECT_EQ(back[size_t(20 * w + 10)] | 0xFF000000u, 0xFFC02010u);
    EXPECT_EQ(back[size_t(20 * w + 14)] | 0xFF000000u, 0xFF000000u);

    shutdown_engine(e);
    EXPECT_FALSE(e.display.direct3d.device);
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_TRUE(game.dialogs().message_boxes.empty());
}

}  // namespace
}  // namespace vantox
