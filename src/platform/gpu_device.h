#pragma once
// The GPU device the display draws window 0 through: a small layer of our own in place of a
// Direct3D 9 device and its effects, with that device's conventions (pre-transformed vertices
// whose pixel centres lie on whole coordinates, top-down B, G, R, A textures, two texture
// stages of the fixed-function combiner, one blend state for colour and alpha alike). A device
// is used by one thread at a time: the one that runs the frame tick, or start-up and shutdown
// while no tick runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace vantox {

// The vertex of every quad: position in back-buffer pixels (z 0, rhw 1), an ARGB colour and
// eight texture coordinates, the taps the filter effects read. 84 bytes, as the device reads it.
struct PresentVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t colour = 0;
    float tex[8][2] = {};
};
static_assert(sizeof(PresentVertex) == 84);

// Texture-stage combiner: what a stage computes from its arguments.
enum class GpuTexOp : uint8_t { disable, select_arg1, modulate, blend_current_alpha };
enum class GpuTexArg : uint8_t { texture, diffuse, tfactor, current };
struct GpuStage {
    GpuTexOp colour_op = GpuTexOp::disable;
    GpuTexArg colour_arg1 = GpuTexArg::texture, colour_arg2 = GpuTexArg::current;
    GpuTexOp alpha_op = GpuTexOp::disable;
    GpuTexArg alpha_arg1 = GpuTexArg::texture, alpha_arg2 = GpuTexArg::current;
};

enum class GpuBlend : uint8_t { zero, one, src_colour, inv_src_colour, src_alpha, inv_src_alpha, dest_colour,
                                inv_dest_colour };
enum class GpuBlendOp : uint8_t { add, rev_subtract, min, max };

// The two filter effects; their parameters are VT_TexSize, VT_TexDiffU and SharpN.
enum class GpuEffect : uint8_t { none, sharpened_bilinear, bicubic };

// What the context says of itself, for the machine report and the start-up checks.
struct GpuFacts {
    std::string vendor, renderer, version, shading_language;
    int32_t major = 0, minor = 0;
    int32_t max_texture_size = 0;
};

using GpuTexture = uint32_t;  // 0: none

// The failure of a context that was made but is older than OpenGL 3.3.
inline constexpr const char* kGpuVersionTooOld = "OpenGL 3.3 is not available";

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    virtual const GpuFacts& facts() const = 0;
    // (Re)makes the back buffer: width x height, A8R8G8B8, no depth, contents undefined.
    virtual bool reset_back_buffer(int32_t width, int32_t height) = 0;
    virtual int32_t back_buffer_width() const = 0;
    virtual int32_t back_buffer_height() const = 0;

    // A width x height texture of 1 to 4 levels, level k max(1, width >> k) x max(1, height >> k),
    // every texel 0; 0 when it cannot be made. Drawing reads level 0 only.
    virtual GpuTexture create_texture(int32_t width, int32_t height, int32_t levels) = 0;
    virtual void release_texture(GpuTexture texture) = 0;
    // Writes the image's pixels at (x, y) of a level of the texture; false on failure.
    virtual bool update_texture(GpuTexture texture, int32_t level, int32_t x, int32_t y, const PixelView& image) = 0;
    // A whole level of a texture as rows of its width; false when there is no such level.
    virtual bool read_texture(GpuTexture texture, int32_t level, std::vector<uint32_t>& pixels, int32_t& width,
                              int32_t& height) = 0;

    // Combiner state: stage 0 and 1 (stage 2 stays off), their textures (point sampled, stage
    // 0 clamped), the texture factor, and what an empty stage's texture reads as.
    virtual void set_texture(int stage, GpuTexture texture) = 0;
    virtual void set_stage(int stage, const GpuStage& state) = 0;
    virtual void set_texture_factor(uint32_t argb) = 0;
    virtual void set_empty_texture_value(int stage, uint32_t argb) = 0;
    virtual void set_alpha_blend(bool on) = 0;
    virtual void set_blend(GpuBlend src, GpuBlend dst, GpuBlendOp op) = 0;

    // Compiles an effect; false with the compiler's words in error. The active effect replaces
    // the combiner while it is set; none gives the combiner back.
    virtual bool create_effect(GpuEffect effect, std::string& error) = 0;
    virtual void set_effect(GpuEffect effect) = 0;
    // An effect parameter by its name (VT_TexSize, VT_TexDiffU, SharpN); unknown names are
    // ignored.
    virtual void set_effect_float2(const char* name, float x, float y) = 0;

    virtual void clear(uint32_t argb) = 0;
    // Two triangles in strip order; false when nothing could be drawn.
    virtual bool draw_strip(const PresentVertex (&vertices)[4]) = 0;
    // Copies the back buffer's top-left width x height pixels into rows of stride bytes.
    virtual bool read_back(uint8_t* pixels, int32_t width, int32_t height, int64_t stride) = 0;
    // Shows src of the back buffer at dst of the window's client area.
    virtual void present(int32_t window, const ScreenRect& src, const ScreenRect& dst) = 0;
    // Lets another thread take the device over at its next call (start-up makes the device,
    // the frame thread draws with it).
    virtual void detach_thread() = 0;
};

// Makes devices on a window's surface. Null, with the reason in failure, when no context with
// OpenGL 3.3 core can be had there.
class GpuHost {
public:
    virtual ~GpuHost() = default;
    virtual std::unique_ptr<GpuDevice> create_device(int32_t window, std::string& failure) = 0;
};

}  // namespace vantox
