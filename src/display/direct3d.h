#pragma once
// Window 0's frames through the GPU device: the device and its fixed render state, the frame
// texture, the two filter effects and the presentation, with the fall-back to the CPU path
// when the device cannot serve.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rect.h"
#include "platform/gpu_device.h"

namespace vantox {

struct Engine;

struct Direct3DState {
    // The device stands for both the Direct3D object and its device: the context is the one.
    std::unique_ptr<GpuDevice> device;
    GpuTexture frame_texture = 0;
    int32_t frame_texture_width = 256, frame_texture_height = 256;
    uint8_t frame_texture_recreate = 1;
    // The frame texture holds the last frame drawn, of this size: the next one uploads only
    // what changed.
    uint8_t frame_texture_filled = 0;
    int32_t filled_width = 0, filled_height = 0;
    int32_t max_texture_width = 256, max_texture_height = 256;
    GpuEffect filter_effect = GpuEffect::none;
    // Never created by anything; what an empty second stage reads is chosen where it is bound.
    GpuTexture multiply_base_texture = 0, screen_base_texture = 0;
    uint8_t adapter_modes_logged = 0;
    uint8_t caps_reported = 0;
    // The upload's work buffers, of a tile and of its levels 1 to 3: allocated once, only grow.
    std::vector<uint32_t> tile_buffer;
    std::vector<uint32_t> level_buffers[3];
};

// The largest tile and frame texture side, whatever more the driver offers, so that a tiling
// (and where its padding lands) is the same on every machine.
inline constexpr int32_t kMaxTextureSide = 4096;

int32_t create_direct3d_device(Engine& e);
// 0; -1 when no fit device can be had (none, too old a GL, no staging); -2 no effect.
int32_t init_direct3d(Engine& e);
int32_t report_direct3d_caps(Engine& e);
int32_t set_device_states(Engine& e);
int32_t release_direct3d(Engine& e);
// The thread that ran the ticks lets the device go as it ends, so that shutdown can release it.
void leave_direct3d_thread(Engine& e);
int32_t create_filter_effect(Engine& e);

// Draws the frame (Gw x Gh B, G, R, A rows) into window 0 through the filter of the render
// level: 0 drawn or nothing to do, -1 on a failure (after a failed re-creation Direct3D is off
// and the render level 1). `changed`, when given, bounds what differs from the frame drawn last.
int32_t present_frame_direct3d(Engine& e, const uint8_t* frame, const InclusiveRect64* changed = nullptr);
void fill_present_quad(Engine& e, PresentVertex& vertex, float x, float y, float z, float u, float v,
                       uint32_t colour);
void present_back_buffer(Engine& e);

// The quad of the frame texture on the back buffer: origin and extent in back-buffer pixels.
struct FrameQuad {
    double x0 = 0, y0 = 0, width = 0, height = 0;
};
FrameQuad place_frame_quad(Engine& e);

}  // namespace vantox
