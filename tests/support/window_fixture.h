#pragma once
// An engine on the headless window system with the four window records allocated, and screen
// layers made by hand for presentation and input tests.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/headless/input_devices_headless.h"
#include "platform/headless/window_system_headless.h"
#include "platform/platform.h"
#include "windows/window_records.h"

namespace vantox::test {

// A layer node with its own body and a full pixel buffer.
struct TestLayer {
    ObjectNode node;
    LayerState body;

    TestLayer(Engine& e, int32_t w, int32_t h) {
        node.body = &body;
        node.kind = kGroupNode;
        body.width = w;
        body.height = h;
        body.pixels = alloc_pixel_buffer(e, nullptr, w, h, "");
        std::memset(body.pixels, 0, size_t(pixel_buffer_bytes(w, h)));
    }
    TestLayer(const TestLayer&) = delete;
    TestLayer& operator=(const TestLayer&) = delete;
    uint8_t* at(int32_t x, int32_t y) { return body.pixels + (size_t(y) * size_t(body.width) + size_t(x)) * 4; }
    void set(int32_t x, int32_t y, uint32_t bgra) {
        for (int i = 0; i < 4; ++i) at(x, y)[i] = uint8_t(bgra >> (8 * i));
    }
};

class WindowFixture : public testing::Test {
protected:
    WindowFixture() {
        platform.windows = &ws;
        platform.input = &input;
        EXPECT_EQ(allocate_window_records(e), 0);
        e.display.monitor_width = 1920;
        e.display.monitor_height = 1080;
    }

    WindowRecord& rec(int32_t n) { return *e.windows.window_records[size_t(n)]; }

    // Creates window n with a base size, as start-up (window 0) or the window command would.
    WindowRecord& open_window(int32_t n, int32_t w, int32_t h, const std::string& title = "t") {
        WindowRecord& r = rec(n);
        r.base_width = w;
        r.base_height = h;
        init_window_record(r, title);
        EXPECT_EQ(create_window(e, r, window_class_name("game", n), r.title), 1);
        e.windows.window_exists[size_t(n)] = 1;
        if (n == 0) {
            e.display.output_width = e.display.target_width = w;
            e.display.output_height = e.display.target_height = h;
        }
        return r;
    }

    HeadlessWindowSystem ws;
    HeadlessInputDevices input;
    Platform platform;
    Engine e{platform};
};

}  // namespace vantox::test
