#include "platform/qt/gpu_device_gl.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/gl_packed_present.h"
#include "platform/qt/gl_program.h"
#include "platform/qt/window_system_qt.h"

namespace vantox {

namespace {

// Direct3D 9 puts pixel centres on whole coordinates, OpenGL half-way between them: every
// position moves by half a pixel, so texel i lands on pixel i exactly. Where an edge then runs
// through pixel centres, which of its pixels are drawn is the driver's choice here (and not
// the same for every framebuffer), while the device draws those on top and left edges and not
// those on bottom and right ones. Moving the positions back by one sub-pixel step more (eps)
// takes every edge off the centres with that choice made; the fragment shaders take the step
// back out of the texture coordinates through their screen derivatives, which are exact for
// the affine coordinates of a quad. The back buffer is drawn top-down (row 0 is the top row),
// so that it reads back without a flip.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_tc0;
layout(location = 3) in vec2 a_tc1;
uniform vec2 u_target;
uniform float u_eps;
// The filters' coordinate 0 in texels, with the sub-pixel step already taken out (the effect
// quad is one affine map, its slopes known when it is drawn).
uniform vec2 u_tc0_step;
uniform vec2 VT_TexSize;
out vec4 v_colour;
// Coordinates 2 to 7 (the filters' further taps) are constant offsets of coordinate 0: the
// filters find those texels from it.
out vec2 v_tc0;
out vec2 v_tc1;
out vec2 v_texel;
void main() {
    vec2 p = (a_position.xy + 0.5 - u_eps) / u_target * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
    v_colour = a_colour;
    v_tc0 = a_tc0;
    v_tc1 = a_tc1;
    v_texel = (a_tc0 - u_tc0_step) * VT_TexSize;
}
)";

// The fixed-function combiner of two texture stages. Ops: 0 disable, 1 select arg1, 2 modulate,
// 3 blend by the current alpha. Arguments: 0 texture, 1 diffuse, 2 texture factor, 3 current.
constexpr const char* kCombinerShader = R"(#version 330 core
in vec4 v_colour;
in vec2 v_tc0;
in vec2 v_tc1;
uniform float u_eps;
// Both coordinates have the slopes of the first: they differ by a constant offset. Every
// sample reads level 0 without the driver working out a level of detail.
vec2 tc(int i) { return (i == 0 ? v_tc0 : v_tc1) - u_eps * (dFdx(v_tc0) + dFdy(v_tc0)); }
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
uniform bool u_bound0;
uniform bool u_bound1;
uniform vec4 u_empty0;
uniform vec4 u_empty1;
uniform vec4 u_tfactor;
uniform ivec3 u_colour_op[2];
uniform ivec3 u_alpha_op[2];
out vec4 frag;
vec4 arg(int a, vec4 tex, vec4 cur) {
    if (a == 0) return tex;
    if (a == 1) return v_colour;
    if (a == 2) return u_tfactor;
    return cur;
}
vec4 combine(int op, vec4 a1, vec4 a2, vec4 cur) {
    if (op == 1) return a1;
    if (op == 2) return a1 * a2;
    return a1 * cur.a + a2 * (1.0 - cur.a);
}
vec4 run_stage(int s, vec4 tex, vec4 cur) {
    ivec3 c = u_colour_op[s], a = u_alpha_op[s];
    vec3 rgb = combine(c.x, arg(c.y, tex, cur), arg(c.z, tex, cur), cur).rgb;
    float alpha = a.x == 0 ? cur.a : combine(a.x, arg(a.y, tex, cur), arg(a.z, tex, cur), cur).a;
    return clamp(vec4(rgb, alpha), 0.0, 1.0);
}
void main() {
    vec4 cur = v_colour;
    if (u_colour_op[0].x != 0) {
        cur = run_stage(0, u_bound0 ? textureLod(u_tex0, tc(0), 0.0) : u_empty0, cur);
        if (u_colour_op[1].x != 0) cur = run_stage(1, u_bound1 ? textureLod(u_tex1, tc(1), 0.0) : u_empty1, cur);
    }
    frag = cur;
}
)";

// What both filter effects share: coordinate 0 at the pixel's centre, in texels. The taps of
// coordinates 1 to 7 lie whole texels from coordinate 0's (the vertex fills them so), so they
// are found from its texel instead of being interpolated and floored one by one; each tap's
// row and column are clamped to the edge once, as the effects' point sampler reads.
constexpr const char* kFilterHead = R"(#version 330 core
in vec2 v_texel;
uniform sampler2D VT_Texture;
uniform vec2 VT_TexSize;
// The window shows the back buffer opaque: the effects leave alpha out of their sums (the
// driver then neither unpacks nor weighs it) and write it as 1.
vec3 tap(int x, int y) { return texelFetch(VT_Texture, ivec2(x, y), 0).rgb; }
out vec4 frag;
)";

// Render level 2: bilinear weights pushed towards the nearer texel by SharpN.
constexpr const char* kSharpenedBody = R"(
uniform vec2 SharpN;
uniform vec2 u_sharp_base;  // 0.5 - 0.5 * SharpN
void main() {
    vec2 first = floor(v_texel);
    vec2 w = clamp((v_texel - first) * SharpN + u_sharp_base, 0.0, 1.0);
    ivec2 at = ivec2(first), last = textureSize(VT_Texture, 0) - 1;
    ivec2 a = clamp(at, ivec2(0), last), b = clamp(at + 1, ivec2(0), last);
    vec3 top = mix(tap(a.x, a.y), tap(b.x, a.y), w.x);
    vec3 bottom = mix(tap(a.x, b.y), tap(b.x, b.y), w.x);
    frag = vec4(mix(top, bottom, w.y), 1.0);
}
)";

// Render level 3: cubic convolution (a = -1) over 4 x 4 point taps; the target clamps. The
// columns of coordinates 0 to 3 and 4 to 7 are taken again VT_TexDiffU further on.
constexpr const char* kBicubicBody = R"(
uniform vec2 VT_TexDiffU;
vec4 weights(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(-t3 + 2.0 * t2 - t, t3 - 2.0 * t2 + 1.0, -t3 + t2 + t, t3 - t2);
}
void main() {
    ivec2 last = textureSize(VT_Texture, 0) - 1;
    vec2 first = floor(v_texel);
    ivec2 at = ivec2(first);
    ivec2 diff = ivec2(floor(VT_TexDiffU * vec2(last + 1) + 0.5));
    vec2 t = v_texel - first;
    vec4 wx = weights(t.x), wy = weights(t.y);
    ivec4 xs = clamp(at.x + ivec4(0, 1, diff.x, diff.x + 1), 0, last.x);
    vec3 sum = vec3(0.0);
    for (int j = 0; j < 4; ++j) {
        int y = clamp(at.y + j, 0, last.y), y2 = clamp(at.y + j + diff.y, 0, last.y);
        vec3 row = tap(xs.x, y) * wx.x + tap(xs.y, y) * wx.y + tap(xs.z, y2) * wx.z + tap(xs.w, y2) * wx.w;
        sum += row * wy[j];
    }
    frag = vec4(sum, 1.0);
}
)";

GLenum gl_blend(GpuBlend b) {
    switch (b) {
        case GpuBlend::zero: return GL_ZERO;
        case GpuBlend::one: return GL_ONE;
        case GpuBlend::src_colour: return GL_SRC_COLOR;
        case GpuBlend::inv_src_colour: return GL_ONE_MINUS_SRC_COLOR;
        case GpuBlend::src_alpha: return GL_SRC_ALPHA;
        case GpuBlend::inv_src_alpha: return GL_ONE_MINUS_SRC_ALPHA;
        case GpuBlend::dest_colour: return GL_DST_COLOR;
        case GpuBlend::inv_dest_colour: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum gl_blend_op(GpuBlendOp op) {
    switch (op) {
        case GpuBlendOp::add: return GL_FUNC_ADD;
        case GpuBlendOp::rev_subtract: return GL_FUNC_REVERSE_SUBTRACT;
        case GpuBlendOp::min: return GL_MIN;
        case GpuBlendOp::max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

std::array<float, 4> rgba_of(uint32_t argb) {
    return {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
            float(argb >> 24) / 255.0f};
}

class GlDevice final : public GpuDevice {
public:
    GlDevice(WindowSystem* windows, GuiThreadCalls* gui, std::unique_ptr<QOffscreenSurface> surface,
             std::unique_ptr<QOpenGLContext> context, bool break_effects)
        : windows_(windows), gui_(gui), surface_(std::move(surface)), context_(std::move(context)),
          break_effects_(break_effects) {}

    ~GlDevice() override {
        if (acquire()) {
            packed_.release();
            for (GLuint t : textures_) gl_->glDeleteTextures(1, &t);
            release_back_buffer();
            for (GLuint p : programs_)
                if (p) gl_->glDeleteProgram(p);
            gl_->glDeleteBuffers(1, &vbo_);
            gl_->glDeleteVertexArrays(1, &vao_);
            context_->doneCurrent();
        }
        // A context taken by a thread that has ended cannot be made current again; its objects
        // go with it.
        context_.reset();
        // The surface goes where it was made: the GUI thread (a fall-back on the frame thread
        // releases the device there). Once that thread takes no more calls it is left behind.
        QCoreApplication* app = QGuiApplication::instance();
        if (!app || !gui_ || QThread::currentThread() == app->thread()) surface_.reset();
        else if (!gui_->call([this] { surface_.reset(); })) (void)surface_.release();
    }

    // Makes the context current; false when another thread holds it.
    bool acquire() {
        if (!context_) return false;
        if (QOpenGLContext::currentContext() == context_.get()) return true;
        if (context_->thread() != QThread::currentThread()) {
            if (context_->thread() != nullptr) return false;
            context_->moveToThread(QThread::currentThread());
        }
        return context_->makeCurrent(surface_.get());
    }

    // Checks the version, compiles the combiner and sets the fixed states. false with the
    // reason when the context cannot serve.
    bool setup(std::string& failure) {
        if (!acquire()) {
            failure = "the context cannot be made current";
            return false;
        }
        auto fmt = context_->format();
        facts_.major = fmt.majorVersion();
        facts_.minor = fmt.minorVersion();
        if (fmt.version() >= qMakePair(3, 3))
            gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context_.get());
        if (gl_ && !gl_->initializeOpenGLFunctions()) gl_ = nullptr;
        auto str = [this](GLenum name) {
            const GLubyte* s = gl_ ? gl_->glGetString(name) : nullptr;
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        if (!gl_ || fmt.version() < qMakePair(3, 3)) {
            failure = kGpuVersionTooOld;
            return false;
        }
        facts_.vendor = str(GL_VENDOR);
        facts_.renderer = str(GL_RENDERER);
        facts_.version = str(GL_VERSION);
        facts_.shading_language = str(GL_SHADING_LANGUAGE_VERSION);
        GLint bits = 4;
        gl_->glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
        eps_ = 1.0f / float(1 << std::clamp(bits, 4, 8));
        GLint max_size = 0;
        gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        facts_.max_texture_size = max_size;
        packed_.attach(gl_);
        programs_[0] = build_program(kCombinerShader, failure);
        if (!programs_[0]) return false;
        gl_->glGenVertexArrays(1, &vao_);
        gl_->glBindVertexArray(vao_);
        gl_->glGenBuffers(1, &vbo_);
        gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(PresentVertex) * 4, nullptr, GL_STREAM_DRAW);
        constexpr GLsizei stride = sizeof(PresentVertex);
        gl_->glEnableVertexAttribArray(0);
        gl_->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PresentVertex, x)));
        // A D3DCOLOR is B, G, R, A in memory.
        gl_->glEnableVertexAttribArray(1);
        gl_->glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                   reinterpret_cast<void*>(offsetof(PresentVertex, colour)));
        for (int i = 0; i < 8; ++i) {
            gl_->glEnableVertexAttribArray(GLuint(2 + i));
            gl_->glVertexAttribPointer(GLuint(2 + i), 2, GL_FLOAT, GL_FALSE, stride,
                                       reinterpret_cast<void*>(offsetof(PresentVertex, tex) + size_t(i) * 8));
        }
        gl_->glDisable(GL_CULL_FACE);
        gl_->glDisable(GL_DEPTH_TEST);
        gl_->glDisable(GL_DITHER);
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return true;
    }

    const GpuFacts& facts() const override { return facts_; }

    bool reset_back_buffer(int32_t width, int32_t height) override {
        if (!acquire() || width <= 0 || height <= 0 || width > facts_.max_texture_size ||
            height > facts_.max_texture_size)
            return false;
        release_back_buffer();
        cleared_ = false;
        gl_->glGenTextures(1, &target_texture_);
        gl_->glBindTexture(GL_TEXTURE_2D, target_texture_);
        // Unsized, so that the driver stores the pixels as they come (B, G, R, A): a sized
        // GL_RGBA8 gets R, G, B, A on Mesa, and every upload and read-back swizzles.
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_->glGenFramebuffers(1, &framebuffer_);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_texture_, 0);
        if (gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            release_back_buffer();
            return false;
        }
        gl_->glViewport(0, 0, width, height);
        width_ = width;
        height_ = height;
        return gl_->glGetError() == GL_NO_ERROR;
    }
    int32_t back_buffer_width() const override { return width_; }
    int32_t back_buffer_height() const override { return height_; }

    GpuTexture create_texture(int32_t width, int32_t height, int32_t levels) override {
        if (!acquire() || width <= 0 || height <= 0 || width > facts_.max_texture_size ||
            height > facts_.max_texture_size || levels < 1 || levels > 4)
            return 0;
        while (gl_->glGetError() != GL_NO_ERROR) {
        }
        GLuint t = 0;
        gl_->glGenTextures(1, &t);
        gl_->glBindTexture(GL_TEXTURE_2D, t);
        std::vector<uint8_t> zero(size_t(width) * size_t(height) * 4, 0);
        // Stored as they come, as the back buffer is.
        for (int32_t k = 0; k < levels; ++k)
            gl_->glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA, std::max(1, width >> k), std::max(1, height >> k), 0, GL_BGRA,
                              GL_UNSIGNED_INT_8_8_8_8_REV, zero.data());
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        // No mip filter: level 0 is what every draw reads.
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (gl_->glGetError() != GL_NO_ERROR) {
            gl_->glDeleteTextures(1, &t);
            return 0;
        }
        textures_.push_back(t);
        return t;
    }

    void release_texture(GpuTexture texture) override {
        for (size_t i = 0; i < textures_.size(); ++i) {
            if (textures_[i] != texture) continue;
            textures_[i] = textures_.back();
            textures_.pop_back();
            for (GpuTexture& bound : bound_)
                if (bound == texture) bound = 0;
            if (acquire()) {
                packed_.texture_released(texture);
                gl_->glDeleteTextures(1, &texture);
            }
            return;
        }
    }

    bool update_texture(GpuTexture texture, int32_t level, int32_t x, int32_t y, const PixelView& image) override {
        if (!acquire() || !texture || level < 0 || !image.pixels || image.width <= 0 || image.height <= 0 ||
            image.stride % 4)
            return false;
        while (gl_->glGetError() != GL_NO_ERROR) {
        }
        // A texture the packed effect reads takes its texels in its copy alone, until it is
        // read as a texture.
        if (level == 0 && packed_.texture_updated(texture, x, y, image)) return gl_->glGetError() == GL_NO_ERROR;
        packed_.restore(texture);
        gl_->glBindTexture(GL_TEXTURE_2D, texture);
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.stride / 4));
        gl_->glTexSubImage2D(GL_TEXTURE_2D, level, x, y, image.width, image.height, GL_BGRA,
                             GL_UNSIGNED_INT_8_8_8_8_REV, image.pixels);
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return gl_->glGetError() == GL_NO_ERROR;
    }

    bool read_texture(GpuTexture texture, int32_t level, std::vector<uint32_t>& pixels, int32_t& width,
                      int32_t& height) override {
        if (!acquire() || !texture || level < 0 || level > 3) return false;
        while (gl_->glGetError() != GL_NO_ERROR) {
        }
        packed_.restore(texture);
        gl_->glBindTexture(GL_TEXTURE_2D, texture);
        GLint max_level = 0, w = 0, h = 0;
        gl_->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max_level);
        if (level > max_level) return false;
        gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0) return false;
        pixels.assign(size_t(w) * size_t(h), 0);
        gl_->glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        width = w;
        height = h;
        return gl_->glGetError() == GL_NO_ERROR;
    }

    void set_texture(int stage, GpuTexture texture) override {
        if (stage >= 0 && stage < 2) bound_[size_t(stage)] = texture;
    }
    void set_stage(int stage, const GpuStage& state) override {
        if (stage >= 0 && stage < 2) stages_[size_t(stage)] = state;
    }
    void set_texture_factor(uint32_t argb) override { tfactor_ = argb; }
    void set_empty_texture_value(int stage, uint32_t argb) override {
        if (stage >= 0 && stage < 2) empty_[size_t(stage)] = argb;
    }
    void set_alpha_blend(bool on) override { blend_on_ = on; }
    void set_blend(GpuBlend src, GpuBlend dst, GpuBlendOp op) override {
        src_ = src;
        dst_ = dst;
        op_ = op;
    }

    bool create_effect(GpuEffect effect, std::string& error) override {
        if (effect == GpuEffect::none) return true;
        if (!acquire()) {
            error = "the context is not current";
            return false;
        }
        GLuint& p = programs_[size_t(effect)];
        if (p) return true;
        std::string source = std::string(kFilterHead) + (effect == GpuEffect::bicubic ? kBicubicBody : kSharpenedBody);
        if (break_effects_) source += "#error the effect is broken on purpose\n";
        p = build_program(source, error);
        return p != 0;
    }
    void set_effect(GpuEffect effect) override { effect_ = effect; }
    void set_effect_float2(const char* name, float x, float y) override {
        std::string n(name);
        if (n == "VT_TexSize") tex_size_ = {x, y};
        else if (n == "VT_TexDiffU") tex_diff_u_ = {x, y};
        else if (n == "SharpN") sharp_n_ = {x, y};
    }

    void clear(uint32_t argb) override {
        if (!acquire() || !framebuffer_) return;
        auto c = rgba_of(argb);
        packed_.drop();
        cleared_ = true;
        cleared_colour_ = argb;
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_->glClearColor(c[0], c[1], c[2], c[3]);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
    }

    bool draw_strip(const PresentVertex (&vertices)[4]) override {
        if (!acquire() || !framebuffer_) return false;
        GLuint program = programs_[size_t(effect_)];
        if (!program) return false;
        if (draw_packed(vertices)) return true;
        // What the packed target holds goes under this draw.
        if (packed_.current() && !unpack_back_buffer()) return false;
        // A texture drawn as a texture keeps no linear copy: its uploads go to it again.
        for (GpuTexture t : bound_) {
            packed_.restore(t);
            packed_.texture_released(t);
        }
        cleared_ = false;
        while (gl_->glGetError() != GL_NO_ERROR) {
        }
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_->glViewport(0, 0, width_, height_);
        gl_->glUseProgram(program);
        gl_->glUniform2f(gl_->glGetUniformLocation(program, "u_target"), float(width_), float(height_));
        gl_->glUniform1f(gl_->glGetUniformLocation(program, "u_eps"), eps_);
        if (effect_ == GpuEffect::none) {
            for (int s = 0; s < 2; ++s) {
                gl_->glActiveTexture(GLenum(GL_TEXTURE0 + s));
                gl_->glBindTexture(GL_TEXTURE_2D, bound_[size_t(s)]);
                std::string k = std::to_string(s);
                gl_->glUniform1i(gl_->glGetUniformLocation(program, ("u_tex" + k).c_str()), s);
                gl_->glUniform1i(gl_->glGetUniformLocation(program, ("u_bound" + k).c_str()), bound_[size_t(s)] != 0);
                auto e = rgba_of(empty_[size_t(s)]);
                gl_->glUniform4f(gl_->glGetUniformLocation(program, ("u_empty" + k).c_str()), e[0], e[1], e[2], e[3]);
                const GpuStage& st = stages_[size_t(s)];
                gl_->glUniform3i(gl_->glGetUniformLocation(program, ("u_colour_op[" + k + "]").c_str()),
                                 int(st.colour_op), int(st.colour_arg1), int(st.colour_arg2));
                gl_->glUniform3i(gl_->glGetUniformLocation(program, ("u_alpha_op[" + k + "]").c_str()),
                                 int(st.alpha_op), int(st.alpha_arg1), int(st.alpha_arg2));
            }
            auto f = rgba_of(tfactor_);
            gl_->glUniform4f(gl_->glGetUniformLocation(program, "u_tfactor"), f[0], f[1], f[2], f[3]);
        } else {
            // The effect samples stage 0's texture by its own parameter.
            gl_->glActiveTexture(GL_TEXTURE0);
            gl_->glBindTexture(GL_TEXTURE_2D, bound_[0]);
            gl_->glUniform1i(gl_->glGetUniformLocation(program, "VT_Texture"), 0);
            gl_->glUniform2f(gl_->glGetUniformLocation(program, "VT_TexSize"), tex_size_[0], tex_size_[1]);
            gl_->glUniform2f(gl_->glGetUniformLocation(program, "VT_TexDiffU"), tex_diff_u_[0], tex_diff_u_[1]);
            gl_->glUniform2f(gl_->glGetUniformLocation(program, "SharpN"), sharp_n_[0], sharp_n_[1]);
            gl_->glUniform2f(gl_->glGetUniformLocation(program, "u_sharp_base"), 0.5f - 0.5f * sharp_n_[0],
                             0.5f - 0.5f * sharp_n_[1]);
            auto step = sub_pixel_step(vertices);
            gl_->glUniform2f(gl_->glGetUniformLocation(program, "u_tc0_step"), step[0], step[1]);
        }
        if (blend_on_) {
            gl_->glEnable(GL_BLEND);
            // One factor pair for colour and alpha alike, as the device blends.
            gl_->glBlendFunc(gl_blend(src_), gl_blend(dst_));
            gl_->glBlendEquation(gl_blend_op(op_));
        } else {
            gl_->glDisable(GL_BLEND);
        }
        gl_->glBindVertexArray(vao_);
        gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl_->glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl_->glActiveTexture(GL_TEXTURE0);
        return gl_->glGetError() == GL_NO_ERROR;
    }

    bool read_back(uint8_t* pixels, int32_t width, int32_t height, int64_t stride) override {
        if (!acquire() || !framebuffer_ || !pixels || width <= 0 || height <= 0 || width > width_ ||
            height > height_ || stride % 4 || stride < int64_t(width) * 4)
            return false;
        if (packed_.current()) return packed_.read(pixels, width, height, stride);
        while (gl_->glGetError() != GL_NO_ERROR) {
        }
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(stride / 4));
        gl_->glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        gl_->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return gl_->glGetError() == GL_NO_ERROR;
    }

    void present(int32_t window, const ScreenRect& src, const ScreenRect& dst) override {
        if (!windows_ || src.width <= 0 || src.height <= 0) return;
        int32_t w = std::min(src.x + src.width, width_), h = std::min(src.y + src.height, height_);
        if (w <= 0 || h <= 0) return;
        // A packed frame shown one to one is read straight into the window's image: it is opaque.
        if (packed_.current() && packed_.opaque() && src.x == 0 && src.y == 0 && dst.x == 0 && dst.y == 0 &&
            src.width == dst.width && src.height == dst.height) {
            bool shown = windows_->write_client(window, [&](const PixelTarget& client) {
                int32_t cw = std::min(w, client.width), ch = std::min(h, client.height);
                return cw > 0 && ch > 0 && packed_.read(client.pixels, cw, ch, client.stride);
            });
            if (shown) return;
        }
        // The packed target reads back in its own whole rows, without a copy.
        int32_t read_w = packed_.current() ? std::min((w + 3) / 4, packed_.packed_width()) * 4 : w;
        int64_t stride = int64_t(read_w) * 4;
        frame_.resize(size_t(stride) * size_t(h));
        bool read = packed_.current() ? packed_.read(frame_.data(), read_w, h, stride)
                                      : read_back(frame_.data(), w, h, stride);
        if (!read) return;
        windows_->blit(window, PixelView{frame_.data(), w, h, stride}, src, dst);
    }

    void detach_thread() override {
        if (!context_ || context_->thread() != QThread::currentThread()) return;
        context_->doneCurrent();
        context_->moveToThread(nullptr);
    }

private:
    // An effect's quad four pixels to a fragment, where it suits (see gl_packed_present.h): the
    // quad covers the back buffer, or the rest of it was cleared. The bicubic effect's second
    // pair of columns must lie two texels on, as the frame presentation sets them.
    bool draw_packed(const PresentVertex (&vertices)[4]) {
        if (effect_ == GpuEffect::none) return false;
        if (effect_ == GpuEffect::bicubic &&
            (std::lround(tex_diff_u_[0] * tex_size_[0]) != 2 || std::lround(tex_diff_u_[1] * tex_size_[1]) != 0))
            return false;
        PackedQuad quad;
        if (!packed_quad_of(vertices, tex_size_[0], tex_size_[1], quad)) return false;
        bool drawn = packed_.draw(effect_, bound_[0], quad, width_, height_, cleared_ ? &cleared_colour_ : nullptr,
                                  sharp_n_);
        if (drawn) cleared_ = false;
        return drawn;
    }

    // Brings what the packed target holds into the back buffer, for draws that go over it.
    bool unpack_back_buffer() {
        int32_t words = packed_.packed_width();
        std::vector<uint8_t> pixels(size_t(words) * 16 * size_t(height_));
        bool read = packed_.read(pixels.data(), words * 4, height_, int64_t(words) * 16);
        packed_.drop();
        if (!read) return false;
        gl_->glBindTexture(GL_TEXTURE_2D, target_texture_);
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, words * 4);
        gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                             pixels.data());
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return gl_->glGetError() == GL_NO_ERROR;
    }

    // What coordinate 0 changes over one sub-pixel step right and down, from the strip's
    // first triangle: the positions move by that step, the coordinates are taken back.
    std::array<float, 2> sub_pixel_step(const PresentVertex (&v)[4]) const {
        double ax = double(v[1].x) - v[0].x, ay = double(v[1].y) - v[0].y;
        double bx = double(v[2].x) - v[0].x, by = double(v[2].y) - v[0].y;
        double det = ax * by - ay * bx;
        if (det == 0) return {0, 0};
        std::array<float, 2> step{};
        for (int c = 0; c < 2; ++c) {
            double da = double(v[1].tex[0][c]) - v[0].tex[0][c], db = double(v[2].tex[0][c]) - v[0].tex[0][c];
            double ddx = (da * by - db * ay) / det, ddy = (db * ax - da * bx) / det;
            step[size_t(c)] = float(eps_ * (ddx + ddy));
        }
        return step;
    }

    GLuint build_program(const std::string& fragment, std::string& error) {
        return build_gl_program(gl_, kVertexShader, fragment.c_str(), error);
    }

    void release_back_buffer() {
        packed_.drop();
        if (framebuffer_) gl_->glDeleteFramebuffers(1, &framebuffer_);
        if (target_texture_) gl_->glDeleteTextures(1, &target_texture_);
        framebuffer_ = target_texture_ = 0;
        width_ = height_ = 0;
    }

    WindowSystem* windows_;
    GuiThreadCalls* gui_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    GpuFacts facts_;
    GLuint vao_ = 0, vbo_ = 0, framebuffer_ = 0, target_texture_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::array<GLuint, 3> programs_{};  // combiner, sharpened bilinear, bicubic
    std::vector<GLuint> textures_;
    std::array<GpuTexture, 2> bound_{};
    std::array<GpuStage, 2> stages_{};
    std::array<uint32_t, 2> empty_{0xFF000000u, 0xFF000000u};
    uint32_t tfactor_ = 0xFFFFFFFFu;
    bool blend_on_ = false;
    GpuBlend src_ = GpuBlend::one, dst_ = GpuBlend::zero;
    GpuBlendOp op_ = GpuBlendOp::add;
    GpuEffect effect_ = GpuEffect::none;
    std::array<float, 2> tex_size_{0, 0}, tex_diff_u_{0, 0}, sharp_n_{1.25f, 1.25f};
    std::vector<uint8_t> frame_;
    GlPackedPresent packed_;
    // The back buffer holds nothing but the colour of the last clear.
    bool cleared_ = false;
    uint32_t cleared_colour_ = 0;
    float eps_ = 1.0f / 16;  // one sub-pixel step of the rasteriser
    bool break_effects_ = false;
};

}  // namespace

QtGpuHost::QtGpuHost(WindowSystem* windows, GuiThreadCalls* gui, GlHostOptions options)
    : windows_(windows), gui_(gui), options_(options) {}

std::unique_ptr<GpuDevice> QtGpuHost::create_device(int32_t, std::string& failure) {
    if (!QGuiApplication::instance()) {
        failure = "no GUI application";
        return nullptr;
    }
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(options_.major, options_.minor);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapInterval(0);
    // The surface belongs to the GUI thread; the context to whoever draws.
    std::unique_ptr<QOffscreenSurface> surface;
    auto make_surface = [&] {
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(format);
        surface->create();
    };
    bool gui_thread = QThread::currentThread() == QGuiApplication::instance()->thread();
    if (gui_thread || !gui_) make_surface();
    else gui_->call(make_surface);
    if (!surface || !surface->isValid()) {
        failure = "no surface for OpenGL";
        return nullptr;
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create()) {
        failure = "no OpenGL context";
        return nullptr;
    }
    // A driver may give another version than the one asked for; an older one cannot serve.
    QSurfaceFormat made = context->format();
    if (made.version() >= qMakePair(3, 3) && made.version() < qMakePair(options_.major, options_.minor)) {
        failure = "no OpenGL context of the version asked for";
        return nullptr;
    }
    auto device =
        std::make_unique<GlDevice>(windows_, gui_, std::move(surface), std::move(context), options_.break_effects);
    if (!device->setup(failure)) return nullptr;
    return device;
}

}  // namespace vantox
