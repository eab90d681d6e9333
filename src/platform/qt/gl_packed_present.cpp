#include "platform/qt/gl_packed_present.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/qt/gl_program.h"

namespace vantox {

namespace {

// One triangle over the whole target. The quad's values reach the fragments as flat inputs:
// the software renderer loads a uniform lane by lane in every fragment, a flat input once.
constexpr const char* kVertexShader = R"(#version 330 core
uniform vec2 u_origin;
uniform vec2 u_step;
uniform vec2 SharpN;
uniform ivec4 u_rect;
uniform uint u_outside;
uniform float u_rows;
flat out vec2 v_origin;
flat out vec2 v_step;
flat out vec2 v_sharp;
flat out vec2 v_sharp_base;
flat out ivec4 v_rect;
flat out uint v_outside;
// The target's row plus a half: the driver finds the row from gl_FragCoord.y only through a
// transform it loads for each block of fragments.
noperspective out float v_row;
void main() {
    gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
    v_origin = u_origin;
    v_step = u_step;
    // The sharpened effect's weights in 65536ths across and 256ths down, a half added for rounding.
    v_sharp = SharpN * vec2(65536.0, 256.0);
    v_sharp_base = (0.5 - 0.5 * SharpN) * vec2(65536.0, 256.0) + 0.5;
    v_rect = u_rect;
    v_outside = u_outside;
    v_row = float(gl_VertexID & 2) * u_rows;
}
)";

// Row y of the target is back-buffer row y (the back buffer is drawn top-down), column i its
// pixels 4i to 4i + 3. A texel is a B, G, R, A word; the frame's copy is read four words at a
// time.
constexpr const char* kFragmentHead = R"(
uniform usamplerBuffer u_frame;
flat in vec2 v_origin;
flat in vec2 v_step;
flat in vec2 v_sharp;
flat in vec2 v_sharp_base;
flat in ivec4 v_rect;
flat in uint v_outside;
noperspective in float v_row;
layout(location = 0) out uvec4 frag[ROWS];
// Where the quad covers the target (COVERS) every pixel lies in it.
bool in_rows(int y) { return COVERS == 1 || y >= v_rect.y && y < v_rect.w; }
bool in_columns(int x) { return COVERS == 1 || x >= v_rect.x && x < v_rect.z; }
)";

// Render level 2. A row's texels come from two reads wherever they start. The arithmetic is in
// integers: texels are mixed down as they lie in the word (blue and red in fields of 16 bits, green
// apart) by weights in 256ths, once for the fragment's four pixels, then across channel by channel
// by weights in 65536ths, which keeps every pixel within half a step of the exact mix and needs no
// conversions.
constexpr const char* kSharpenedBody = R"(
// Texels o to o + 4 of row y, o = 2 * o2 + o1 on from the first texel of word w (the last unused
// where TAPS is 4): the rows are whole words long, so all rows share o, and a select on each bit
// of o picks them.
void row(int y, int w, bool o1, bool o2, out uint v[5]) {
    int n = clamp(y, 0, TEX_H - 1) * (ROW_TEXELS / 4) + w;
    uvec4 a = texelFetch(u_frame, n), b = texelFetch(u_frame, n + 1);
    uint h[6] = uint[6](o2 ? a.z : a.x, o2 ? a.w : a.y, o2 ? b.x : a.z, o2 ? b.y : a.w, o2 ? b.z : b.x, o2 ? b.w : b.y);
    for (int j = 0; j < 5; ++j) v[j] = o1 ? h[j + 1] : h[j];
}
// Pixel k of the fragment, rel texels right of the fragment's first texel: its first texel lies
// d on (d <= k, as the quad magnifies; d <= TAPS - 2, which rounding may otherwise pass by a hair,
// and then the weight of the next texel saturates to 1 in its place), given as the masks d >= 1,
// 2, 3; and the weight of the texel after it in 65536ths.
void column(float rel, int k, out bvec3 m, out uint w) {
    float d = k == 0 ? 0.0 : k <= TAPS - 2 ? floor(rel) : min(floor(rel), float(TAPS - 2));
    m = bvec3(k >= 1 && d >= 1.0, k >= 2 && d >= 2.0, k >= 3 && TAPS == 5 && d >= 3.0);
    w = uint(clamp((rel - d) * v_sharp.x + v_sharp_base.x, 0.5, 65536.5));
}
// The weight of the row below t's in 256ths.
uint down_weight(float t) { return uint(clamp((t - floor(t)) * v_sharp.y + v_sharp_base.y, 0.5, 256.5)); }
// The texels at the pixel's first texel (e = 0) or the one after it (e = 1).
uint tap(uint v[5], int e, bvec3 m) { return m.z ? v[e + 3] : m.y ? v[e + 2] : m.x ? v[e + 1] : v[e]; }
// Channels 2^24 times their value plus a half (mixes down mixed across by weights summing to
// 65536, which fits in 32 bits); alpha opaque.
uint pack(uvec3 c) { return 0xFF000000u | c.x >> 24 | (c.y >> 16 & 0xFF00u) | (c.z >> 8 & 0xFF0000u); }
// Rows a and b mixed down, b weighing w / 256: blue and red (fields of 16 bits), and green, each
// 256 times the mix plus a half.
void mix_down(uint a[5], uint b[5], uint w, out uint rb[5], out uint g[5]) {
    for (int j = 0; j < 5; ++j) {
        rb[j] = (a[j] & 0xFF00FFu) * (256u - w) + (b[j] & 0xFF00FFu) * w + 0x800080u;
        g[j] = (a[j] >> 8 & 0xFFu) * (256u - w) + (b[j] >> 8 & 0xFFu) * w + 0x80u;
    }
}
// The pixel's texels of a row mixed down, mixed across by w / 65536 as blue, green and red.
uint across(uint rb[5], uint g[5], bvec3 m, uint w) {
    uint p = tap(rb, 0, m), q = tap(rb, 1, m);
    uvec3 a = uvec3(p & 0xFFFFu, tap(g, 0, m), p >> 16), b = uvec3(q & 0xFFFFu, tap(g, 1, m), q >> 16);
    return pack(a * (65536u - w) + b * w);
}
// What the fragment's pixels share: x, the first pixel; tx, its texel coordinate; x0, the
// fragment's first texel, which lies in word w of a row of the copy at 2 * o2 + o1.
void head(out int x, out float tx, out float x0, out int w, out bool o1, out bool o2) {
    x = 4 * int(gl_FragCoord.x);
    tx = v_origin.x + float(x) * v_step.x;
    // The fragment's first texel is that of its first pixel in the quad.
    x0 = floor(COVERS == 1 ? tx : v_origin.x + float(max(x, v_rect.x)) * v_step.x);
    int c = clamp(int(x0), -1, TEX_W - 1) + LEFT_PAD;
    w = c >> 2;
    o1 = (c & 1) != 0;
    o2 = (c & 2) != 0;
}
// Row r of a fragment takes its pair of texel rows FIRST[r] to LAST[r] rows on from the first
// row's, whichever its position gives.
const int FIRST[ROWS] = int[ROWS](FIRST_OFFSETS), LAST[ROWS] = int[ROWS](LAST_OFFSETS);
struct Row {
    uint v[5];
};
// Back-buffer row y + r: its pair of texel rows picked by selects over the offsets it may take,
// mixed down, then across for each pixel.
uvec4 out_row(int r, int y, int fy, Row rows[SPAN], bvec3 m[4], uint wx[4], bool in_x[4]) {
    float ty = v_origin.y + float(y + r) * v_step.y;
    int o = clamp(int(floor(ty)) - fy, FIRST[r], LAST[r]);
    uint a[5] = rows[FIRST[r]].v, b[5] = rows[FIRST[r] + 1].v;
    for (int i = FIRST[r] + 1; i <= LAST[r]; ++i)
        for (int j = 0; j < 5; ++j) {
            a[j] = o == i ? rows[i].v[j] : a[j];
            b[j] = o == i ? rows[i + 1].v[j] : b[j];
        }
    uint rb[5], g[5];
    mix_down(a, b, down_weight(ty), rb, g);
    bool row_in = in_rows(y + r);
    uvec4 result;
    for (int k = 0; k < 4; ++k) result[k] = row_in && in_x[k] ? across(rb, g, m[k], wx[k]) : v_outside;
    return result;
}
// Back-buffer rows y to y + ROWS - 1 (y = ROWS j), target r holding row y + r. Their texels lie
// in the SPAN rows from fy, the first row's (where a fragment has more than one row the quad
// magnifies down): each texel row is read once, and each pixel's column found once, for all.
void main() {
    int x, w, y = ROWS * int(v_row);
    float tx, x0;
    bool o1, o2;
    head(x, tx, x0, w, o1, o2);
    int fy = int(floor(v_origin.y + float(y) * v_step.y));
    Row rows[SPAN];
    for (int i = 0; i < SPAN; ++i) row(fy + i, w, o1, o2, rows[i].v);
    bvec3 m[4];
    uint wx[4];
    bool in_x[4];
    for (int k = 0; k < 4; ++k) {
        column(tx - x0 + float(k) * v_step.x, k, m[k], wx[k]);
        in_x[k] = in_columns(x + k);
    }
    // A call a row (up to six), not a loop: the compiler may leave a long loop rolled.
    frag[0] = out_row(0, y, fy, rows, m, wx, in_x);
#if ROWS > 1
    frag[1] = out_row(1, y, fy, rows, m, wx, in_x);
#endif
#if ROWS > 2
    frag[2] = out_row(2, y, fy, rows, m, wx, in_x);
#endif
#if ROWS > 3
    frag[3] = out_row(3, y, fy, rows, m, wx, in_x);
#endif
#if ROWS > 4
    frag[4] = out_row(4, y, fy, rows, m, wx, in_x);
#endif
#if ROWS > 5
    frag[5] = out_row(5, y, fy, rows, m, wx, in_x);
#endif
}
)";

// Render level 3. Coordinate 0 lies a texel up and left of the pixel's: its texel is the first
// of the four taps on each axis. A row's seven texels come from three reads.
constexpr const char* kBicubicBody = R"(
vec3 unpack(uint p) { return vec3((uvec3(p) >> uvec3(0u, 8u, 16u)) & 255u); }
// Channels of 0 to 255, rounded; alpha opaque.
uint pack(vec3 c) {
    uvec3 u = uvec3(c + 0.5);
    return 0xFF000000u | u.x | (u.y << 8) | (u.z << 16);
}
// Where texel 0 of row y (clamped to the texture's rows) lies in the copy.
int row_start(int y) { return clamp(y, 0, TEX_H - 1) * ROW_TEXELS + LEFT_PAD; }
// Texels x0 to x0 + 6 of row y (x0 >= -2), clamped to the texture's edges.
void row(int y, int x0, out vec3 c[7]) {
    int n = row_start(y) + clamp(x0, -2, TEX_W - 1);
    uvec4 a = texelFetch(u_frame, n >> 2), b = texelFetch(u_frame, (n >> 2) + 1), e = texelFetch(u_frame, (n >> 2) + 2);
    uint words[12] = uint[12](a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, e.x, e.y, e.z, e.w);
    int o = n & 3;
    for (int j = 0; j < 7; ++j)
        c[j] = unpack(o == 0 ? words[j] : o == 1 ? words[j + 1] : o == 2 ? words[j + 2] : words[j + 3]);
}
vec4 weights(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(-t3 + 2.0 * t2 - t, t3 - 2.0 * t2 + 1.0, -t3 + t2 + t, t3 - t2);
}
void main() {
    int x = 4 * int(gl_FragCoord.x), y = int(v_row);
    float ty = v_origin.y + float(y) * v_step.y;
    float fy = floor(ty);
    vec4 wy = weights(ty - fy);
    int x0 = int(floor(v_origin.x + float(COVERS == 1 ? x : max(x, v_rect.x)) * v_step.x));
    // Each pixel's weights over the row's seven texels.
    float wx[28];
    for (int k = 0; k < 4; ++k) {
        float tx = v_origin.x + float(x + k) * v_step.x;
        float fx = floor(tx);
        vec4 w = weights(tx - fx);
        int d = clamp(int(fx) - x0, 0, 3);
        for (int j = 0; j < 7; ++j) {
            int i = j - d;
            wx[k * 7 + j] = i == 0 ? w.x : i == 1 ? w.y : i == 2 ? w.z : i == 3 ? w.w : 0.0;
        }
    }
    vec3 sum[4] = vec3[4](vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
    for (int r = 0; r < 4; ++r) {
        vec3 c[7];
        row(int(fy) + r, x0, c);
        for (int k = 0; k < 4; ++k) {
            vec3 h = vec3(0.0);
            for (int j = 0; j < 7; ++j) h += wx[k * 7 + j] * c[j];
            sum[k] += wy[r] * h;
        }
    }
    bool row_in = in_rows(y);
    uvec4 result;
    for (int k = 0; k < 4; ++k) {
        bool in_quad = row_in && in_columns(x + k);
        // The target clamps what the effect computes.
        result[k] = in_quad ? pack(clamp(sum[k], 0.0, 255.0)) : v_outside;
    }
    frag[0] = result;
}
)";

// A row of the copy: the first texel twice more before the row and its last six times more after
// it, which is what the effects read beyond the edges (the point sampler clamps), so that no
// fragment treats the edges apart. The rows are a little longer still: rows of a power of two of
// words fall into the same cache sets, and a fragment's block reads many of them. They hold
// whole words, so that a texel lies at the same place in its word on every row.
constexpr int32_t kLeftPad = 2, kRightPad = 6;
int32_t row_texels(int32_t width) { return (width + 3) / 4 * 4 + 16; }

// Repeats the edge texels of rows [y, y + h) of the copy at `rows` (row 0 of the range first).
void fill_pads(uint32_t* rows, int32_t width, int32_t h) {
    int32_t stride = row_texels(width);
    for (int32_t r = 0; r < h; ++r) {
        uint32_t* row = rows + int64_t(r) * stride + kLeftPad;
        std::fill(row - kLeftPad, row, row[0]);
        std::fill(row + width, row + width + kRightPad, row[width - 1]);
    }
}

// The defines of fragments of `rows` back-buffer rows (the quad magnifying down where rows is
// more than one): how many rows on from its first row's each row's pair of texel rows may start,
// over the quad's rows (which the device places in single precision, hence the margin), and so
// how many texel rows a fragment reads.
std::string row_defines(const PackedQuad& q, int32_t height, int32_t rows) {
    std::vector<int32_t> first(size_t(rows), rows), last(size_t(rows), 0);
    double margin = (std::abs(q.origin_y) + std::abs(q.step_y) * height + 1) * 0x1p-20;
    for (int32_t y = std::max(q.y0, 0); rows > 1 && y < std::min(q.y1, height); ++y) {
        size_t r = size_t(y % rows);
        double ty = q.origin_y + y * q.step_y, t0 = q.origin_y + (y - int32_t(r)) * q.step_y;
        first[r] = std::min(first[r], int32_t(std::floor(ty - margin) - std::floor(t0 + margin)));
        last[r] = std::max(last[r], int32_t(std::floor(ty + margin) - std::floor(t0 - margin)));
    }
    std::string firsts, lasts;
    int32_t span = 2;
    for (int32_t r = 0; r < rows; ++r) {
        // Row 0 starts at the first row; no row starts more rows on than it lies.
        int32_t to = std::clamp(last[size_t(r)], 0, r), from = std::clamp(first[size_t(r)], 0, to);
        if (r) {
            firsts += ", ";
            lasts += ", ";
        }
        firsts += std::to_string(from);
        lasts += std::to_string(to);
        span = std::max(span, to + 2);
    }
    return "#define ROWS " + std::to_string(rows) + "\n#define FIRST_OFFSETS " + firsts + "\n#define LAST_OFFSETS " +
           lasts + "\n#define SPAN " + std::to_string(span) + "\n";
}

}  // namespace

bool packed_quad_of(const PresentVertex (&v)[4], float tex_w, float tex_h, PackedQuad& quad) {
    // The strip's first triangle gives the slopes; the fourth vertex closes the parallelogram.
    double ax = double(v[1].x) - v[0].x, ay = double(v[1].y) - v[0].y;
    double bx = double(v[2].x) - v[0].x, by = double(v[2].y) - v[0].y;
    double det = ax * by - ay * bx;
    if (det == 0 || ay != 0 || bx != 0) return false;
    for (int c = 0; c < 2; ++c)
        if (double(v[3].tex[0][c]) - v[2].tex[0][c] != double(v[1].tex[0][c]) - v[0].tex[0][c]) return false;
    if (double(v[3].x) != v[1].x || double(v[3].y) != v[2].y) return false;
    double du_a = double(v[1].tex[0][0]) - v[0].tex[0][0], du_b = double(v[2].tex[0][0]) - v[0].tex[0][0];
    double dv_a = double(v[1].tex[0][1]) - v[0].tex[0][1], dv_b = double(v[2].tex[0][1]) - v[0].tex[0][1];
    // Texture coordinate 0 must follow the axes: u along x, v along y.
    if (du_b != 0 || dv_a != 0) return false;
    double dudx = du_a / ax, dvdy = dv_b / by;
    double left = std::min(v[0].x, v[1].x), right = std::max(v[0].x, v[1].x);
    double top = std::min(v[0].y, v[2].y), bottom = std::max(v[0].y, v[2].y);
    // Pixel centres on the top and left edges are drawn, on the bottom and right ones not.
    constexpr double kLimit = 1 << 24;
    if (!(left > -kLimit && right < kLimit && top > -kLimit && bottom < kLimit)) return false;
    quad.x0 = int32_t(std::ceil(left));
    quad.x1 = int32_t(std::ceil(right));
    quad.y0 = int32_t(std::ceil(top));
    quad.y1 = int32_t(std::ceil(bottom));
    quad.step_x = dudx * tex_w;
    quad.step_y = dvdy * tex_h;
    quad.origin_x = (v[0].tex[0][0] - v[0].x * dudx) * tex_w;
    quad.origin_y = (v[0].tex[0][1] - v[0].y * dvdy) * tex_h;
    return true;
}

void GlPackedPresent::attach(QOpenGLFunctions_3_3_Core* gl) { gl_ = gl; }

void GlPackedPresent::release() {
    if (!gl_) return;
    for (auto& [texture, s] : shadows_) {
        gl_->glDeleteTextures(1, &s.view);
        gl_->glDeleteBuffers(1, &s.buffer);
    }
    shadows_.clear();
    for (auto& [size, p] : programs_)
        if (p) gl_->glDeleteProgram(p);
    programs_.clear();
    release_target();
    current_ = false;
}

GlPackedPresent::Shadow* GlPackedPresent::shadow_of(GLuint texture) {
    auto found = shadows_.find(texture);
    if (found != shadows_.end()) return found->second.buffer ? &found->second : nullptr;
    Shadow& s = shadows_[texture];
    GLint w = 0, h = 0, max_texels = 0;
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl_->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    gl_->glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_texels);
    // Four texels a word of the view, and one word to spare for the last row's second read.
    int32_t stride = row_texels(w);
    int64_t words = int64_t(stride) * h / 4 + 2;
    if (w < 4 || h < 1 || words > max_texels) return nullptr;
    std::vector<uint32_t> texels(size_t(words) * 4, 0);
    gl_->glPixelStorei(GL_PACK_ROW_LENGTH, stride);
    gl_->glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data() + kLeftPad);
    gl_->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    fill_pads(texels.data(), w, h);
    gl_->glGenBuffers(1, &s.buffer);
    gl_->glBindBuffer(GL_TEXTURE_BUFFER, s.buffer);
    gl_->glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(texels.size() * 4), texels.data(), GL_DYNAMIC_DRAW);
    gl_->glGenTextures(1, &s.view);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, s.view);
    gl_->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, s.buffer);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
    gl_->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    s.width = w;
    s.height = h;
    return &s;
}

bool GlPackedPresent::texture_updated(GLuint texture, int32_t x, int32_t y, const PixelView& image) {
    auto found = shadows_.find(texture);
    if (!gl_ || found == shadows_.end() || !found->second.buffer) return false;
    Shadow& s = found->second;
    int32_t w = std::min(image.width, s.width - x), h = std::min(image.height, s.height - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return false;
    gl_->glBindBuffer(GL_COPY_WRITE_BUFFER, s.buffer);
    // Whole rows, pads and all.
    int64_t stride = row_texels(s.width);
    auto* dst = static_cast<uint32_t*>(gl_->glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(int64_t(y) * stride * 4),
                                                              GLsizeiptr(int64_t(h) * stride * 4), GL_MAP_WRITE_BIT));
    if (dst) {
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(dst + r * stride + kLeftPad + x, image.pixels + int64_t(r) * image.stride, size_t(w) * 4);
        if (x == 0 || x + w == s.width) fill_pads(dst, s.width, h);
        gl_->glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        s.ahead = true;
    }
    gl_->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return dst != nullptr;
}

void GlPackedPresent::restore(GLuint texture) {
    auto found = shadows_.find(texture);
    if (!gl_ || found == shadows_.end() || !found->second.ahead) return;
    Shadow& s = found->second;
    s.ahead = false;
    // From the copy's buffer straight into the texture.
    gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s.buffer);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, row_texels(s.width));
    gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.width, s.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         reinterpret_cast<const void*>(uintptr_t(kLeftPad * 4)));
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void GlPackedPresent::texture_released(GLuint texture) {
    auto found = shadows_.find(texture);
    if (found == shadows_.end()) return;
    if (gl_) {
        gl_->glDeleteTextures(1, &found->second.view);
        gl_->glDeleteBuffers(1, &found->second.buffer);
    }
    shadows_.erase(found);
}

GLuint GlPackedPresent::program_for(GpuEffect effect, int32_t tex_w, int32_t tex_h, const std::string& rows,
                                    int32_t taps, bool covers) {
    auto key = std::make_tuple(effect, tex_w, tex_h, rows, taps, covers);
    auto found = programs_.find(key);
    if (found != programs_.end()) return found->second;
    GLuint& p = programs_[key];
    std::string fragment = "#version 330 core\n#define TEX_W " + std::to_string(tex_w) + "\n#define TEX_H " +
                           std::to_string(tex_h) + "\n#define ROW_TEXELS " + std::to_string(row_texels(tex_w)) +
                           "\n#define LEFT_PAD " + std::to_string(kLeftPad) + "\n#define TAPS " +
                           std::to_string(taps) + "\n#define COVERS " + std::to_string(int(covers)) + "\n" + rows +
                           kFragmentHead +
                           (effect == GpuEffect::bicubic ? kBicubicBody : kSharpenedBody);
    std::string error;  // a program that does not build leaves the quad to the per-pixel effects
    p = build_gl_program(gl_, kVertexShader, fragment.c_str(), error);
    return p;
}

void GlPackedPresent::release_target() {
    if (framebuffer_) gl_->glDeleteFramebuffers(1, &framebuffer_);
    for (GLuint& t : targets_)
        if (t) gl_->glDeleteTextures(1, &t);
    framebuffer_ = 0;
    targets_ = {};
    width_ = height_ = packed_width_ = rows_per_fragment_ = 0;
}

bool GlPackedPresent::make_target(int32_t width, int32_t height, int32_t rows) {
    if (framebuffer_ && width == width_ && height == height_ && rows == rows_per_fragment_) return true;
    release_target();
    int32_t packed = (width + 3) / 4, packed_height = (height + rows - 1) / rows;
    gl_->glGenFramebuffers(1, &framebuffer_);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    std::array<GLenum, kSharpenedRows> attachments{};
    for (int32_t i = 0; i < rows; ++i) {
        attachments[size_t(i)] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        gl_->glGenTextures(1, &targets_[size_t(i)]);
        gl_->glBindTexture(GL_TEXTURE_2D, targets_[size_t(i)]);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, packed, packed_height, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                          nullptr);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, attachments[i], GL_TEXTURE_2D, targets_[size_t(i)], 0);
    }
    gl_->glDrawBuffers(rows, attachments.data());
    if (gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release_target();
        return false;
    }
    width_ = width;
    height_ = height;
    packed_width_ = packed;
    rows_per_fragment_ = rows;
    return true;
}

bool GlPackedPresent::draw(GpuEffect effect, GLuint texture, const PackedQuad& q, int32_t width, int32_t height,
                           const uint32_t* outside, std::array<float, 2> sharp_n) {
    if (!gl_ || !texture || width <= 0 || height <= 0) return false;
    // Four pixels of a fragment lie within five texels of a row only while the quad magnifies.
    if (!(q.step_x > 0 && q.step_x <= 1 && q.step_y > 0)) return false;
    bool covers = q.x0 <= 0 && q.y0 <= 0 && q.x1 >= width && q.y1 >= height;
    if (!covers && !outside) return false;
    // No pixel of the quad reads left of the texture's first column but one (two for the
    // bicubic effect, whose coordinate 0 lies a texel further left).
    int32_t leftmost = effect == GpuEffect::bicubic ? -2 : -1;
    if (effect == GpuEffect::none || std::floor(q.origin_x + std::max(q.x0, 0) * q.step_x) < leftmost) return false;
    Shadow* s = shadow_of(texture);
    if (!s) return false;
    // Several rows a fragment where the quad magnifies down, as the frame presentation does.
    int32_t rows = effect == GpuEffect::sharpened_bilinear && q.step_y <= 1 ? kSharpenedRows : 1;
    // A sharpened fragment's four pixels need four texels of a row, not five, while they span two
    // texels at most; a pixel whose first texel rounding moves past them reads the last with the
    // weight of 1 that a sharpening of at least 1 gives near its edge.
    int32_t taps = 3 * q.step_x <= 2 && sharp_n[0] >= 1 ? 4 : 5;
    GLuint program = program_for(effect, s->width, s->height, row_defines(q, height, rows), taps, covers);
    if (!program || !make_target(width, height, rows)) return false;
    while (gl_->glGetError() != GL_NO_ERROR) {
    }
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_->glViewport(0, 0, packed_width_, (height + rows - 1) / rows);
    gl_->glDisable(GL_BLEND);
    gl_->glUseProgram(program);
    gl_->glActiveTexture(GL_TEXTURE2);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, s->view);
    gl_->glUniform1i(gl_->glGetUniformLocation(program, "u_frame"), 2);
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "u_origin"), float(q.origin_x), float(q.origin_y));
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "u_step"), float(q.step_x), float(q.step_y));
    gl_->glUniform2f(gl_->glGetUniformLocation(program, "SharpN"), sharp_n[0], sharp_n[1]);
    gl_->glUniform4i(gl_->glGetUniformLocation(program, "u_rect"), q.x0, q.y0, q.x1, q.y1);
    gl_->glUniform1ui(gl_->glGetUniformLocation(program, "u_outside"), outside ? *outside : 0u);
    gl_->glUniform1f(gl_->glGetUniformLocation(program, "u_rows"), float((height + rows - 1) / rows));
    gl_->glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
    gl_->glActiveTexture(GL_TEXTURE0);
    current_ = gl_->glGetError() == GL_NO_ERROR;
    opaque_ = covers || *outside >> 24 == 0xFFu;
    return current_;
}

bool GlPackedPresent::read(uint8_t* pixels, int32_t width, int32_t height, int64_t stride) {
    if (!gl_ || !current_ || !pixels || width <= 0 || height <= 0 || width > packed_width_ * 4 || height > height_)
        return false;
    while (gl_->glGetError() != GL_NO_ERROR) {
    }
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    int32_t words = (width + 3) / 4, rows = rows_per_fragment_;
    // Whole words per row straight in where the rows allow it, through a row buffer otherwise.
    // Target i holds the rows i, i + rows, ...
    bool direct = width % 4 == 0 && stride % 16 == 0 && stride >= int64_t(words) * 16;
    int64_t row_bytes = direct ? stride : int64_t(words) * 16;
    uint8_t* dst = pixels;
    if (!direct) {
        rows_.resize(size_t(row_bytes) * size_t(height));
        dst = rows_.data();
    }
    gl_->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(row_bytes / 16 * rows));
    for (int32_t i = 0; i < rows && i < height; ++i) {
        gl_->glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
        gl_->glReadPixels(0, 0, words, (height - i + rows - 1) / rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                          dst + i * row_bytes);
    }
    gl_->glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl_->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!direct)
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(pixels + r * stride, rows_.data() + r * row_bytes, size_t(width) * 4);
    return gl_->glGetError() == GL_NO_ERROR;
}

}  // namespace vantox
