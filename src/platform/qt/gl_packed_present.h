#pragma once
// The filter effects drawn four back-buffer pixels to a fragment. On a software renderer the
// cost of a quad lies in what each fragment pays whatever it computes (a call per block of
// pixels, texel fetches gathered lane by lane, colour conversions): here a fragment reads the rows
// of texels its four pixels share as whole words, four texels a word, from a linear copy of the
// frame texture, and writes four finished pixels into an integer target of a quarter of the
// back buffer's width, which reads back as the same bytes (the sharpened effect, where the quad
// magnifies down too, writes several rows of four into as many such targets, which share their
// texel rows and each pixel's column). It serves quads that magnify across (a fragment's four
// pixels then start within four texels of a row) and leave nothing beside them, or only a cleared
// colour.

#include <QOpenGLFunctions_3_3_Core>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gpu_device.h"

namespace vantox {

// A quad's pixels and its texel coordinates, affine in the pixel position.
struct PackedQuad {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // covered pixels, right and bottom exclusive
    double origin_x = 0, origin_y = 0;       // texel coordinates of pixel (0, 0)
    double step_x = 0, step_y = 0;           // per pixel
};

// The quad the strip covers under the device's pixel-centre rule, when its texture coordinate
// 0 follows the axes; false for any other strip.
bool packed_quad_of(const PresentVertex (&v)[4], float tex_w, float tex_h, PackedQuad& quad);

class GlPackedPresent {
public:
    // The functions of the current context; every call below needs it current.
    void attach(QOpenGLFunctions_3_3_Core* gl);
    // Deletes what was made.
    void release();

    // The texture's new level-0 texels into its linear copy, when it has one: the copy then
    // holds them alone until restore() (true), else false and nothing done.
    bool texture_updated(GLuint texture, int32_t x, int32_t y, const PixelView& image);
    // Brings the texture's level 0 up to its copy before it is read as a texture.
    void restore(GLuint texture);
    // Drops the texture's copy (restore() first where the texture lives on).
    void texture_released(GLuint texture);

    // Draws the quad of `texture` through the effect into the packed target of a back buffer
    // of width x height; pixels outside the quad take `outside` (ARGB), which the caller passes
    // only when they hold that colour. false, with nothing drawn, when the quad does not suit.
    bool draw(GpuEffect effect, GLuint texture, const PackedQuad& quad, int32_t width, int32_t height,
              const uint32_t* outside, std::array<float, 2> sharp_n);

    // True while the packed target holds the whole back buffer (since the last draw).
    bool current() const { return current_; }
    void drop() { current_ = false; }
    // Every pixel of the packed target is opaque (the effects write alpha 1; `outside` may not).
    bool opaque() const { return opaque_; }
    // The top-left width x height pixels (B, G, R, A) at `pixels`, rows `stride` bytes apart;
    // width may run up to the target's last whole word. Straight in when width is a multiple of
    // 4 and the rows hold whole words, through a row buffer otherwise.
    bool read(uint8_t* pixels, int32_t width, int32_t height, int64_t stride);
    int32_t packed_width() const { return packed_width_; }

private:
    struct Shadow {
        GLuint buffer = 0, view = 0;
        int32_t width = 0, height = 0;
        bool ahead = false;  // the copy holds texels the texture has not
    };
    Shadow* shadow_of(GLuint texture);
    // `rows`: the defines of the rows a fragment draws.
    GLuint program_for(GpuEffect effect, int32_t tex_w, int32_t tex_h, const std::string& rows, int32_t taps,
                       bool covers);
    // Targets of a quarter of width and 1 / rows of height: target i holds rows i, i + rows, ...
    bool make_target(int32_t width, int32_t height, int32_t rows);
    void release_target();

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    std::map<GLuint, Shadow> shadows_;
    std::map<std::tuple<GpuEffect, int32_t, int32_t, std::string, int32_t, bool>, GLuint> programs_;  // 0: failed to build
    // Back-buffer rows a fragment of the sharpened effect draws where the quad magnifies down
    // (one otherwise), each into its own target: six, which at a scale of 1.5 span four texel
    // rows, each row then taking the same pair in every fragment.
    static constexpr int32_t kSharpenedRows = 6;
    std::array<GLuint, kSharpenedRows> targets_{};
    GLuint framebuffer_ = 0;
    int32_t width_ = 0, height_ = 0, packed_width_ = 0, rows_per_fragment_ = 0;
    bool current_ = false, opaque_ = false;
    std::vector<uint8_t> rows_;
};

}  // namespace vantox
