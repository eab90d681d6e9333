#pragma once
// The GPU device on OpenGL 3.3 core through Qt. The back buffer is a framebuffer object drawn
// top-down; presenting copies its rectangle into the window through the window system, so the
// window shows the same pixels on every backend and a capture reads what was drawn.

#include <memory>

#include "platform/gpu_device.h"

namespace vantox {

class GuiThreadCalls;

struct GlHostOptions {
    // The context asked for; tests ask for one no driver gives to see the fall-back.
    int32_t major = 3, minor = 3;
    // Tests: the filter effects fail to compile, to see what start-up does then.
    bool break_effects = false;
};

class QtGpuHost final : public GpuHost {
public:
    // windows: where presented frames go. gui: how another thread reaches the GUI thread to
    // make the surface there (null: the caller is the GUI thread). A QGuiApplication must exist.
    QtGpuHost(WindowSystem* windows, GuiThreadCalls* gui, GlHostOptions options = {});
    std::unique_ptr<GpuDevice> create_device(int32_t window, std::string& failure) override;

private:
    WindowSystem* windows_;
    GuiThreadCalls* gui_;
    GlHostOptions options_;
};

}  // namespace vantox
