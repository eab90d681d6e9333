/*
 * Drives the GPU path that shows the engine's finished frame. init_direct3d creates the device,
 * logs its facts, refuses a version below 3.3, loads the filter effect and installs the
 * layer-texture hooks in the graphics state; release_direct3d takes the device and the render hook
 * away again. Each present_frame_direct3d call uploads the frame into the frame texture and
 * handles a pending reset request by sizing the back buffer again and remaking the texture. It
 * then draws one quad, placed by place_frame_quad, through the render level's filter effect and
 * presents it. A failed reset drops the engine back to CPU drawing.
 */
#include "display/direct3d.h"

#include <algorithm>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "display/layer_textures.h"
#include "display/present.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace vantox {

namespace {

// Engine texts are Shift-JIS; the sources keep them readable.
void box(Engine& e, const char* caption_utf8, const char* text_utf8) {
    show_message_box(e, utf8_to_sjis(caption_utf8), utf8_to_sjis(text_utf8));
}
void log_line(Engine& e, const char* text_utf8) { write_log(e, "", utf8_to_sjis(text_utf8)); }

// Shown when the device cannot be made because its version is too old, and when the reported
// version is below 3.3. caps_reported limits it to one showing.
constexpr const char* kShaderCheckText =
    "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※DirectX9.0 "
    "に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。\r\n\r\n[Morvane.exe]"
    "を起動して頂き、ゲーム画面拡大時の描画方法を【CPU(バイリニア)】に設定して\r\n起動し直していただければ動作いたします。";

// The back buffer's size: the monitor's in a window (Present shows its top-left output part),
// the target's in full-screen or maximized.
void back_buffer_size(const DisplayState& d, int32_t& w, int32_t& h) {
    const PresentTarget& t = d.present_target;
    bool full = t.fill != FrameFill::window;
    w = full ? d.target_width : t.monitor_width;
    h = full ? d.target_height : t.monitor_height;
}

// The monitor of window 0's centre sets the monitor size (the windows own the lookup).
void pick_monitor(Engine& e) {
    if (e.display.hooks.find_window0_screen) e.display.hooks.find_window0_screen(e);
}

// 24 and 32 bits both name X8R8G8B8, 16 names R5G6B5, and any other depth, such as 15, names
// X1R5G5B5.
const char* mode_format_name(int32_t bits) { return bits >= 24 ? "X8R8G8B8" : bits == 16 ? "R5G6B5" : "X1R5G5B5"; }

}  // namespace

int32_t create_direct3d_device(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    // The monitor is picked first because back_buffer_size reads its size for a windowed target.
    pick_monitor(e);
    std::string failure;
    // With no GPU provider the device stays null and failure stays empty, so the failure path logs
    // no [GL] line.
    if (e.platform.gpu) g.device = e.platform.gpu->create_device(0, failure);
    if (!g.device) {
        if (!failure.empty()) write_log(e, "", "[GL] %s", {failure});
        box(e, "", "[DX]オブジェクトを生成できませんでした。");
        log_line(e, "[DX]オブジェクトを生成できませんでした。");
        // A context below 3.3 is made but cannot serve: the shader check refuses it.
        return failure == kGpuVersionTooOld ? -2 : -1;
    }
    log_line(e, "[DX]オブジェクトを生成しました。");
    // The display modes are logged once while this flag stays set. release_direct3d does not clear
    // it, so making the device again logs nothing new.
    if (!g.adapter_modes_logged) {
        g.adapter_modes_logged = 1;
        MachineFacts facts = e.platform.process ? e.platform.process->machine_facts() : MachineFacts{};
        // Logging stops at index 9999, however many modes are reported.
        for (size_t i = 0; i < facts.display_modes.size() && i <= 9999; ++i) {
            const DisplayModeFact& m = facts.display_modes[i];
            write_log(e, "", "[%3d]%4dx%4d (%dHz) %s",
                      {i, m.width, m.height, m.refresh_hz, mode_format_name(m.bits_per_pixel)});
        }
        log_line(e, "ディスプレイモード取得完了");
    }
    int32_t w = 0, h = 0;
    back_buffer_size(e.display, w, h);
    // A device whose back buffer cannot take the size is released here, so the caller finds no
    // device alongside the -1.
    if (!g.device->reset_back_buffer(w, h)) {
        log_line(e, "[DX]ハードウェアの理想の状態で初期化できませんでした。");
        box(e, "", "[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。");
        log_line(e, "[DX]頂点処理ソフトウェアエミュレーションに失敗しました。");
        g.device.reset();
        return -1;
    }
    log_line(e, "[DX]ハードウェアの理想の状態で初期化成功しました。");
    return 0;
}

int32_t report_direct3d_caps(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    // Runs once while caps_reported stays set. With no device there is nothing to read, and 0
    // means nothing was refused.
    if (g.caps_reported || !g.device) return 0;
    g.caps_reported = 1;
    const GpuFacts& f = g.device->facts();
    write_log(e, "", utf8_to_sjis("■GL_VENDOR = %s"), {f.vendor});
    write_log(e, "", utf8_to_sjis("■GL_RENDERER = %s"), {f.renderer});
    write_log(e, "", utf8_to_sjis("■GL_VERSION = %s"), {f.version});
    write_log(e, "", utf8_to_sjis("■GL_SHADING_LANGUAGE_VERSION = %s"), {f.shading_language});
    // The device reports one max_texture_size, so the width and height lines log the same number.
    write_log(e, "", "MaxTextureWidth = %d", {f.max_texture_size});
    write_log(e, "", "MaxTextureHeight = %d", {f.max_texture_size});
    // Both limits become the smaller of the device's size and kMaxTextureSide.
    g.max_texture_width = g.max_texture_height = std::min(f.max_texture_size, kMaxTextureSide);
    // The version is read as major*10+minor: 3.3 gives 33 and passes, while 3.2 gives 32 and is
    // refused with the box and a result of 1.
    if (f.major * 10 + f.minor < 33) {
        box(e, "環境チェック", kShaderCheckText);
        return 1;
    }
    return 0;
}

int32_t set_device_states(Engine& e) {
    GpuDevice* dev = e.display.direct3d.device.get();
    if (!dev) return 0;
    // No culling, depth or dithering exist on the device; point sampling and clamping are
    // its own. What is left is the blend switch.
    dev->set_alpha_blend(true);
    log_line(e, "デバイス設定完了");
    return 0;
}

int32_t create_filter_effect(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    int32_t level = e.display.render_level;
    // Level 3 picks bicubic, level 2 sharpened bilinear, and any other level none, which needs no
    // effect and returns 0.
    g.filter_effect = level == 3 ? GpuEffect::bicubic : level == 2 ? GpuEffect::sharpened_bilinear : GpuEffect::none;
    if (g.filter_effect == GpuEffect::none || !g.device) return 0;
    std::string error;
    if (!g.device->create_effect(g.filter_effect, error)) {
        if (!error.empty()) write_log(e, "", "[GL] %s", {error});
        // The effect falls back to none before the box, so a later draw never selects an effect
        // that failed to build. init_direct3d turns this -1 into -2.
        g.filter_effect = GpuEffect::none;
        box(e, "", "[エラー] Shader Init Error.");
        return -1;
    }
    return 0;
}

int32_t init_direct3d(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    // Installed before the device is tried, so this hook stays set even when creation fails.
    e.graphics.upload_layer_textures = upload_layer_textures;
    int32_t made = create_direct3d_device(e);
    // -2 means the version is too old: the init line is logged, the shader-check box is shown at
    // most once, and init returns -1 like any other failure.
    if (made == -2) {
        log_line(e, "Direct3D初期化完了");
        if (!g.caps_reported) box(e, "環境チェック", kShaderCheckText);
        g.caps_reported = 1;
        return -1;
    }
    if (made != 0) return -1;
    log_line(e, "Direct3D初期化完了");
    // A nonzero caps result is the refusal below 3.3. init returns -1 without releasing the
    // device.
    if (report_direct3d_caps(e) != 0) return -1;
    log_line(e, "VGA情報取得完了");
    set_device_states(e);
    log_line(e, "初期化完了");
    // A shader failure returns -2, after the log lines of a working device, so callers can tell it
    // from a device failure.
    if (create_filter_effect(e) != 0) return -2;
    // The project's frame texture sides are held to 256..kMaxTextureSide, so a project value of 0
    // gives 256.
    g.frame_texture_width = std::clamp<int32_t>(int32_t(e.core.project.frame_texture_width), 256, kMaxTextureSide);
    g.frame_texture_height = std::clamp<int32_t>(int32_t(e.core.project.frame_texture_height), 256, kMaxTextureSide);
    // The frame texture itself is made by the next present_frame_direct3d call, which sees this
    // flag.
    g.frame_texture_recreate = 1;
    e.graphics.release_layer_textures = release_layer_textures;
    e.graphics.render_layer_to_pixels_hook = render_layer_to_pixels_gpu;
    // Start-up makes the device; the thread that runs the ticks draws with it.
    g.device->detach_thread();
    return 0;
}

int32_t release_direct3d(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    // Cleared first, so graphics no longer renders layers through the GPU once the device goes.
    e.graphics.render_layer_to_pixels_hook = nullptr;
    // Layer tiles die with the device: their slots are emptied wherever they are.
    for (auto& [body, layer] : e.graphics.layer_bodies) layer->textures.fill(nullptr);
    g.device.reset();
    // filled is cleared with the handle, so the next upload after a new device sends a whole
    // frame.
    g.frame_texture = 0;
    g.frame_texture_filled = 0;
    g.filter_effect = GpuEffect::none;
    return 0;
}

void leave_direct3d_thread(Engine& e) {
    if (GpuDevice* dev = e.display.direct3d.device.get()) dev->detach_thread();
}

void fill_present_quad(Engine& e, PresentVertex& v, float x, float y, float z, float u, float t, uint32_t colour) {
    const Direct3DState& g = e.display.direct3d;
    v = PresentVertex{};
    v.x = x, v.y = y, v.z = z, v.rhw = 1.0f, v.colour = colour;
    // du and dv are one texel in each direction: a 1024-wide texture gives du = 1/1024.
    float du = 1.0f / float(g.frame_texture_width), dv = 1.0f / float(g.frame_texture_height);
    auto set = [&v](int i, float a, float b) { v.tex[i][0] = a, v.tex[i][1] = b; };
    // Level 2 samples the texel and its right, lower and lower-right neighbours.
    if (e.display.render_level == 2) {
        set(0, u, t), set(1, u + du, t), set(2, u, t + dv), set(3, u + du, t + dv);
    } else if (e.display.render_level == 3) {
        // Level 3 fills eight pairs: pairs 0..3 in column u-du and pairs 4..7 in column u, each
        // covering rows t-dv, t, t+dv and t+2dv.
        for (int j = 0; j < 4; ++j) {
            set(j, u - du, t + float(j - 1) * dv);
            set(4 + j, u, t + float(j - 1) * dv);
        }
    } else {
        // The combiner reads stage 0's texture through the first coordinate.
        set(0, u, t);
    }
}

FrameQuad place_frame_quad(Engine& e) {
    const DisplayState& d = e.display;
    const Direct3DState& g = d.direct3d;
    int32_t bw = 0, bh = 0;
    window0_base_size(e, bw, bh);
    // A base size of zero or less counts as 1, so none of the divisions below divides by zero.
    double gw = bw > 0 ? bw : 1, gh = bh > 0 ? bh : 1;
    // Integer copies for the fit offsets: igh * target_width / igw is the game height scaled to
    // the target width, rounded down.
    int64_t igw = int64_t(gw), igh = int64_t(gh);
    double W = g.frame_texture_width, H = g.frame_texture_height;
    double tw = d.target_width, th = d.target_height;
    // The whole texture is scaled so that its top-left game part fills the output size.
    if (d.present_target.fill == FrameFill::window) return {0, 0, d.output_width * W / gw, d.output_height * H / gh};
    switch (d.fit_kind) {
        // Example: a 640x480 game in a 1024x512 texture on a 1280x1024 target scales by 2. The
        // quad is 2048x1024 at y = (1024 - 960) / 2 = 32, so the game fills 1280x960 centred
        // vertically.
        case FitKind::target_width: return {0, (th - double(igh * d.target_width / igw)) * 0.5, W * tw / gw, H * tw / gw};
        case FitKind::target_height: return {(tw - double(igw * d.target_height / igh)) * 0.5, 0, W * th / gh, H * th / gh};
        case FitKind::stretched: return {0, 0, tw * W / gw, th * H / gh};
        case FitKind::game_size: break;
    }
    // Game size draws unscaled and centred: 640x480 on 1920x1080 starts at (640, 300).
    return {(tw - gw) * 0.5, (th - gh) * 0.5, W, H};
}

void present_back_buffer(Engine& e) {
    const DisplayState& d = e.display;
    GpuDevice* dev = d.direct3d.device.get();
    if (!dev) return;
    // Full screen and maximised present the whole back buffer. A window presents only its output
    // part from the top-left of the monitor-sized buffer.
    ScreenRect r = d.present_target.fill != FrameFill::window
                       ? ScreenRect{0, 0, dev->back_buffer_width(), dev->back_buffer_height()}
                       : ScreenRect{0, 0, d.output_width, d.output_height};
    dev->present(0, r, r);
}

namespace {

// A reset keeps the context (and every layer's tiles): the back buffer takes the new size, the
// frame texture is made again. false when the device cannot serve any more.
bool reset_device(Engine& e) {
    Direct3DState& g = e.display.direct3d;
    if (!g.device) return false;
    // The texture is released and zeroed here. The caller sets frame_texture_recreate after a
    // successful reset so the next pass makes it again.
    if (g.frame_texture) g.device->release_texture(g.frame_texture);
    g.frame_texture = 0;
    g.frame_texture_filled = 0;
    // The monitor is picked again, because its size sets the windowed back buffer.
    pick_monitor(e);
    int32_t w = 0, h = 0;
    back_buffer_size(e.display, w, h);
    if (!g.device->reset_back_buffer(w, h)) return false;
    set_device_states(e);
    return true;
}

// The Gw x Gh frame into the top-left of the frame texture; what does not fit is left out.
// Over the last frame only its changed part goes, as the CPU path sends only that to the window.
bool upload_frame(Engine& e, const uint8_t* frame, const InclusiveRect64* changed) {
    Direct3DState& g = e.display.direct3d;
    int32_t bw = 0, bh = 0;
    if (!window0_base_size(e, bw, bh) || bw <= 0 || bh <= 0) return false;
    // Only the part that fits is sent: a 1280x720 frame into a 1024x1024 texture sends 1024x720.
    int32_t w = std::min(bw, g.frame_texture_width), h = std::min(bh, g.frame_texture_height);
    // The stride is the frame's own row length, so the columns beyond w are skipped on every row.
    int64_t stride = int64_t(bw) * 4;
    // A partial update happens only when the texture holds an earlier full upload of the same
    // clipped size. Otherwise the whole frame is sent.
    if (changed && g.frame_texture_filled && g.filled_width == w && g.filled_height == h) {
        int64_t x0 = std::max<int64_t>(changed->left, 0), y0 = std::max<int64_t>(changed->top, 0);
        // The inclusive rectangle becomes half-open and is clipped to the sent part: left 10 and
        // right 19 send ten columns.
        int64_t x1 = std::min<int64_t>(changed->right + 1, w), y1 = std::min<int64_t>(changed->bottom + 1, h);
        // An empty change, or one that lies off the texture, sends nothing and counts as success.
        if (x1 <= x0 || y1 <= y0) return true;
        PixelView part{frame + y0 * stride + x0 * 4, int32_t(x1 - x0), int32_t(y1 - y0), stride};
        return g.device->update_texture(g.frame_texture, 0, int32_t(x0), int32_t(y0), part);
    }
    // Cleared before the full upload, so a failure leaves the texture marked unfilled and the next
    // call sends a whole frame again.
    g.frame_texture_filled = 0;
    if (!g.device->update_texture(g.frame_texture, 0, 0, 0, PixelView{frame, w, h, stride})) return false;
    g.frame_texture_filled = 1;
    g.filled_width = w, g.filled_height = h;
    return true;
}

}  // namespace

int32_t present_frame_direct3d(Engine& e, const uint8_t* frame, const InclusiveRect64* changed) {
    DisplayState& d = e.display;
    Direct3DState& g = d.direct3d;
    if (!g.device || !frame) return 0;
    // The loop repeats only after a successful reset. The texture is then made again and, with
    // filled cleared, the frame is uploaded in full.
    for (;;) {
        if (g.frame_texture_recreate) {
            g.frame_texture_recreate = 0;
            g.frame_texture_filled = 0;
            g.frame_texture = g.device->create_texture(g.frame_texture_width, g.frame_texture_height, 1);
            if (!g.frame_texture) {
                box(e, "", "テクスチャを生成できませんでした。");
                return -1;
            }
        }
        if (g.frame_texture && !upload_frame(e, frame, changed)) {
            box(e, "エラー", "サーフェイス転送できませんでした。");
            return -1;
        }
        // exchange reads the request and clears it in one step, so each request causes one reset.
        if (!d.device_reset_request.exchange(0)) break;
        // A failed reset gives up the GPU path: the device is released, the render level becomes
        // 1, Direct3D is switched off, and the player is told.
        if (!reset_device(e)) {
            release_direct3d(e);
            d.render_level = 1;
            d.direct3d_on = 0;
            box(e, "", "GPU描画が出来ませんでした。CPU描画に移行します。");
            return -1;
        }
        g.frame_texture_recreate = 1;
    }
    // While a movie holds the window, the texture is kept current but nothing is drawn or
    // presented.
    if (e.display.movie_holds_window) return 0;
    if (!g.frame_texture) return -1;
    GpuDevice& dev = *g.device;
    FrameQuad q = place_frame_quad(e);
    // A quad over the whole back buffer, drawn without blending, leaves nothing of a clear.
    if (q.x0 > 0 || q.y0 > 0 || q.x0 + q.width < dev.back_buffer_width() || q.y0 + q.height < dev.back_buffer_height())
        dev.clear(0xFF000000u);
    float x0 = float(q.x0), y0 = float(q.y0), x1 = float(q.x0 + q.width), y1 = float(q.y0 + q.height);
    PresentVertex v[4];
    // Vertices go in strip order: bottom-left, bottom-right, top-left, top-right. u and v span the
    // whole texture, set just inside its edges.
    fill_present_quad(e, v[0], x0, y1, 0.0f, -0.00001f, 0.99999f, 0xFFFFFFFFu);
    fill_present_quad(e, v[1], x1, y1, 0.0f, 0.99999f, 0.99999f, 0xFFFFFFFFu);
    fill_present_quad(e, v[2], x0, y0, 0.0f, -0.00001f, -0.00001f, 0xFFFFFFFFu);
    fill_present_quad(e, v[3], x1, y0, 0.0f, 0.99999f, -0.00001f, 0xFFFFFFFFu);
    // Blending is off so the frame replaces what lies beneath it, which lets the clear above be
    // skipped when the quad covers the back buffer.
    dev.set_alpha_blend(false);
    dev.set_texture(0, g.frame_texture);
    dev.set_texture(1, 0);
    dev.set_stage(0, GpuStage{GpuTexOp::select_arg1, GpuTexArg::diffuse, GpuTexArg::current, GpuTexOp::disable,
                              GpuTexArg::texture, GpuTexArg::current});
    dev.set_stage(1, GpuStage{});
    dev.set_effect(g.filter_effect);
    if (g.filter_effect != GpuEffect::none) {
        // VT_TexSize gives the effect the texture's size in texels. Bicubic also gets VT_TexDiffU,
        // a step of two texels across.
        dev.set_effect_float2("VT_TexSize", float(g.frame_texture_width), float(g.frame_texture_height));
        if (d.render_level == 3) dev.set_effect_float2("VT_TexDiffU", 2.0f / float(g.frame_texture_width), 0.0f);
    }
    bool drawn = dev.draw_strip(v);
    // The effect is switched off whether or not the draw succeeded, so later drawing does not run
    // through it.
    dev.set_effect(GpuEffect::none);
    if (!drawn) return -1;
    present_back_buffer(e);
    return 0;
}

}  // namespace vantox
