// The GPU path when the frame thread runs the ticks (tick mode 1): start-up makes the device on
// the main thread, the frame thread draws, presents and resets with it, and shutdown releases
// it on the main thread once the frame thread has ended.
// ctest label: threads
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "app/frame.h"
#include "base/sjis.h"
#include "display/direct3d.h"
#include "display/layer_textures.h"
#include "graphics/layer.h"
#include "platform/qt/gpu_device_gl.h"
#include "platform/qt/window_system_qt.h"
#include "support/test_game.h"

namespace vantox {
namespace frame_thread_test {
namespace {

using test::TestGame;

// Window 0 of a started game on the GPU path with a 4 x 3 picture at (10, 20) of its frame.
class GpuFrameThread : public testing::Test {
protected:
    // false (the test skips) when this machine has no GL 3.3.
    bool start(GuiThreadCalls* gui) {
        host = std::make_unique<QtGpuHost>(&ws, gui);
        game.platform().platform.gpu = host.get();
        EXPECT_TRUE(game.build(std::string(TestGame::kMinimalSource) + "[settings]\ndrawing = 1\n"));
        EXPECT_EQ(game.start(), 0);
        if (!e.display.direct3d_on) return false;
        EXPECT_EQ(e.display.render_level, 2);
        EXPECT_EQ(e.display.direct3d.device->back_buffer_width(), 1920);
        ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/pic", 0, 1);
        LayerState* pic = node ? new_layer_state(e, node) : nullptr;
        if (!pic) return false;
        pic->pixels = alloc_pixel_buffer(e, nullptr, 4, 3, "pic");
        pic->width = 4, pic->height = 3, pic->x = 10, pic->y = 20;
        for (int i = 0; i < 12; ++i) std::memcpy(pic->pixels + 4 * i, "\x10\x20\xC0\xFF", 4);  // B, G, R, A
        propagate_dirty(node);
        return true;
    }

    // Lets the frame thread run (this thread answering its calls to the GUI thread) until the
    // headless clock, which its frame pacing moves, has gone on by some frames; false when it
    // does not within a generous real time.
    bool run_frames(uint32_t frames) {
        uint32_t until = game.clock().now_ms() + frames * 17;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (game.clock().now_ms() < until) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // What start-up does last in tick mode 1, then window 0 moves to the screen the test set
    // and is activated: the move asks for a new back buffer, the activation repaints.
    void run_across_a_move() {
        e.core.project.tick_mode = 1;
        start_frame_thread(e);
        ASSERT_TRUE(run_frames(5));
        WindowEvent move;
        move.kind = WindowEventKind::move;
        ws.post_event(move);
        WindowEvent activate;
        activate.kind = WindowEventKind::activate;
        activate.code = 1;
        ws.post_event(activate);
        ASSERT_TRUE(run_frames(5));
        stop_frame_thread(e);
    }

    // Window 0 shows the picture on black.
    void expect_picture() {
        std::vector<uint32_t> client;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(ws.read_client(0, client, w, h));
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        EXPECT_EQ(client[size_t(20 * w + 10)], 0xFFC02010u);
        EXPECT_EQ(client[size_t(22 * w + 13)], 0xFFC02010u);
        EXPECT_EQ(client[size_t(23 * w + 13)], 0xFF000000u);
        EXPECT_EQ(client[size_t(20 * w + 14)], 0xFF000000u);
    }

    TestGame game;
    Engine& e = game.engine();
    HeadlessWindowSystem& ws = game.windows();
    std::unique_ptr<QtGpuHost> host;
};

TEST_F(GpuFrameThread, DrawsResetsAndHandsTheDeviceBackAtShutdown) {
    if (!start(nullptr)) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    // A second, smaller screen.
    ws.screen_index = 1;
    ws.screen = {1920, 0, 1280, 1024};
    run_across_a_move();

    EXPECT_TRUE(game.dialogs().message_boxes.empty());
    EXPECT_EQ(e.display.direct3d_on, 1);
    EXPECT_EQ(e.display.device_reset_request.load(), 0);
    ASSERT_TRUE(e.display.direct3d.device);
    EXPECT_EQ(e.display.direct3d.device->back_buffer_width(), 1280);
    EXPECT_EQ(e.display.direct3d.device->back_buffer_height(), 1024);
    expect_picture();

    // The ended frame thread has let the device go: this thread reads the same back buffer.
    std::vector<uint32_t> back(640 * 480, 0x12345678u);
    capture_frame(e, reinterpret_cast<uint8_t*>(back.data()), 640, 480);
    EXPECT_EQ(back[20 * 640 + 10] | 0xFF000000u, 0xFFC02010u);
    EXPECT_EQ(back[20 * 640 + 14] | 0xFF000000u, 0xFF000000u);

    shutdown_engine(e);
    EXPECT_FALSE(e.display.direct3d.device);
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_TRUE(game.dialogs().message_boxes.empty());
}

// A new back buffer that cannot be had hands drawing to the CPU on the frame thread, with the
// message; the device goes there, its surface on the GUI thread, and the frame is still shown.
TEST_F(GpuFrameThread, AResetThatFailsThereFallsBackToTheCpu) {
    GuiThreadCalls gui;
    if (!start(&gui)) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ws.screen_index = 1;
    ws.screen = {1920, 0, 1 << 20, 30};  // no device gives a back buffer this wide
    run_across_a_move();

    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_EQ(e.display.render_level, 1);
    EXPECT_FALSE(e.display.direct3d.device);
    ASSERT_EQ(game.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(sjis_to_utf8(game.dialogs().message_boxes[0].text), "GPU描画が出来ませんでした。CPU描画に移行します。");
    expect_picture();
    shutdown_engine(e);
}

}  // namespace
}  // namespace frame_thread_test
}  // namespace vantox
