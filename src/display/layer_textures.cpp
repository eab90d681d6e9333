/*
 * Holds layers on the GPU as grids of tiles, draws them with per-blend-mode device states, and
 * reads the back buffer back into a layer. upload_layer_textures cuts each axis with
 * compute_tiling and makes four-level textures. It then refills each tile through refill_tile,
 * which copies the covered source rows into the shared tile buffer and rebuilds levels 1 to 3 from
 * them. draw_layer_d3d walks the same grid, sets the states that mode_state gives for the mode,
 * and draws one quad per tile. Tile handles live in the layer's texture slots, and the work
 * buffers are shared through Direct3DState, so uploads run one at a time.
 */
#include "display/layer_textures.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "display/direct3d.h"
#include "display/present.h"
#include "graphics/row_workers.h"
#include "effects/resize.h"
#include "graphics/layer.h"
#include "platform/gpu_device.h"

namespace vantox {

namespace {

// Tile handles round-trip through uintptr_t in the layer's pointer slots; tile_of and set_tile
// must stay each other's inverse, and a null slot reads as handle 0.
GpuTexture tile_of(const LayerState& l, size_t i) { return GpuTexture(reinterpret_cast<uintptr_t>(l.textures[i])); }
void set_tile(LayerState& l, size_t i, GpuTexture t) { l.textures[i] = reinterpret_cast<void*>(uintptr_t(t)); }

constexpr const char* kTextureFailureText =
    "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n一度ゲームを終了してから"
    "「Morvane.exe」を起動していただき、\r\n「ミップマップを生成する」の項目のチェックが付いている場合は\r\n外すことで解決す"
    "る場合があります。\r\n\r\nまたそれでも解決しない場合、プリセット設定を 4 に変更してください。\r\n(ただしDirect3Dを使用しない"
    "ため演出精度は低くなります)";

// The states of one blend mode: combiner stages, blend factors, texture factor and what the
// never-created second-stage texture reads as.
struct ModeState {
    GpuStage stage0, stage1;
    GpuBlend src, dst;
    GpuBlendOp op;
    bool sets_factor;
    uint32_t factor;  // the mode's texture factor; normal's comes from the opacity
    uint32_t empty1;
};

// One-letter names for the combiner arguments, so that the stage tables below fit on a line.
constexpr GpuTexArg T = GpuTexArg::texture, D = GpuTexArg::diffuse, F = GpuTexArg::tfactor, C = GpuTexArg::current;
constexpr GpuTexOp kOff = GpuTexOp::disable, kSel = GpuTexOp::select_arg1, kMod = GpuTexOp::modulate,
                   kBlend = GpuTexOp::blend_current_alpha;
// kDisabled switches off both the colour and alpha operations of a stage; kTimesDiffuse multiplies
// the texel by the vertex colour in both.
constexpr GpuStage kDisabled{kOff, T, C, kOff, T, C};
constexpr GpuStage kTimesDiffuse{kMod, T, D, kMod, T, D};

// Modes 0, 1, 2, 3, 5, 6, 7 and 9 have a form on the device; the others draw as normal.
ModeState mode_state(int mode, int32_t o) {
    switch (mode) {
        // Additive: the source is weighted by its alpha and added to the target.
        case 1: return {{kSel, T, C, kMod, T, D}, kDisabled, GpuBlend::src_alpha, GpuBlend::one, GpuBlendOp::add, false, 0, 0};
        // Reverse subtract with a zero source factor leaves target × (1 − source colour).
        case 2: return {kTimesDiffuse, kDisabled, GpuBlend::zero, GpuBlend::inv_src_colour, GpuBlendOp::rev_subtract, false, 0, 0};
        // An empty second stage reads white here: transparent texels leave the target as it is.
        case 3: return {{kMod, T, D, kSel, T, C}, {kBlend, C, T, kSel, C, C}, GpuBlend::zero, GpuBlend::src_colour,
                        GpuBlendOp::add, true, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // And black here: screen then adds nothing where the texels are transparent.
        case 5: return {kTimesDiffuse, {kBlend, C, T, kSel, C, C}, GpuBlend::inv_dest_colour, GpuBlend::one,
                        GpuBlendOp::add, false, 0, 0xFF000000u};
        // Lighten and darken keep the per-channel max or min of source and target.
        case 6: return {kTimesDiffuse, kDisabled, GpuBlend::one, GpuBlend::one, GpuBlendOp::max, false, 0, 0};
        // The second stage mixes the current colour with the white factor by the current alpha, so
        // a transparent texel becomes white and min leaves the target unchanged.
        case 7: return {kTimesDiffuse, {kBlend, C, F, kSel, C, C}, GpuBlend::one, GpuBlend::one, GpuBlendOp::min, true,
                        0xFFFFFFFFu, 0};
        // The target becomes source × (1 − target) + target × (1 − source).
        case 9: return {kTimesDiffuse, kDisabled, GpuBlend::inv_dest_colour, GpuBlend::inv_src_colour, GpuBlendOp::add,
                        false, 0, 0};
        default:
            // Normal: colour is the texel, alpha is texel alpha times the factor, whose alpha byte
            // is the opacity; o = 128 gives factor 0x80000000.
            return {{kSel, T, C, kMod, T, F}, kDisabled, GpuBlend::src_alpha, GpuBlend::inv_src_alpha, GpuBlendOp::add,
                    true, uint32_t(o) << 24, 0};
    }
}

// Level 0 plus three reductions; the texture creation in upload_layer_textures and the level loops
// in refill_tile all use this count.
constexpr int32_t kTileLevels = 4;

// A tile of the tiling over the image: the image (rows of w pixels, w x h), the tile's place
// and size.
struct TileArea {
    const uint32_t* image;
    int64_t w, h, x0, y0, tw, th;
};

// Only grows the buffer, so its contents and earlier pointers survive a call that needs no more
// room. On bad_alloc it shows the out-of-memory box and returns false.
bool grow(Engine& e, std::vector<uint32_t>& buffer, size_t need) {
    if (buffer.size() >= need) return true;
    try {
        buffer.resize(need);
    } catch (const std::bad_alloc&) {
        show_message_box(e, "", utf8_to_sjis("メモリ不足エラー."));
        return false;
    }
    return true;
}

// Refills [left, right) x [top, bottom) of a tile's level 0 and what that changes of levels 1
// to 3. Level k is level 0 box-reduced by f = tw / (its width) in both axes, block (x, y)
// averaging level-0 pixels [x f, x f + f) x [y f, y f + f): whole rows of blocks are reduced
// again, from the tile rows they cover, which the tile buffer holds at their full width. -1
// when a work buffer cannot be had.
int32_t refill_tile(Engine& e, GpuTexture tile, const TileArea& a, int64_t left, int64_t top, int64_t right,
                    int64_t bottom) {
    Direct3DState& g = e.display.direct3d;
    GpuDevice& dev = *g.device;
    struct Level {
        int64_t width, height, factor, first_row, end_row;
    };
    std::array<Level, kTileLevels> levels{};
    // Finds the level-0 band that must be read. Example, with tw = th = 256 and rows 10 to 20:
    // level 1 needs rows 5..10 (band 10..20), level 2 rows 2..5 (band 8..20), and level 3 rows
    // 1..3 (band 8..24).
    int64_t band_top = top, band_bottom = bottom;
    for (int32_t k = 1; k < kTileLevels; ++k) {
        Level& l = levels[size_t(k)];
        l.width = std::max<int64_t>(1, a.tw >> k);
        l.height = std::max<int64_t>(1, a.th >> k);
        l.factor = a.tw / l.width;
        // Clamped so that a refill near the tile's bottom never names rows past the level's
        // height.
        l.first_row = std::min(top / l.factor, l.height);
        l.end_row = std::min((bottom - 1) / l.factor + 1, l.height);
        if (l.first_row >= l.end_row) continue;
        band_top = std::min(band_top, l.first_row * l.factor);
        band_bottom = std::max(band_bottom, std::min(a.th, l.end_row * l.factor));
    }
    // The buffer holds the whole band at full tile width, because the reductions read whole rows.
    if (!grow(e, g.tile_buffer, size_t(a.tw * (band_bottom - band_top)))) return -1;
    for (int64_t y = band_top; y < band_bottom; ++y) {
        uint32_t* out = g.tile_buffer.data() + (y - band_top) * a.tw;
        int64_t iy = a.y0 + y;
        // Beyond the image's right or bottom edge the tile carries the transparent fill.
        int64_t inside = iy < a.h ? std::clamp<int64_t>(a.w - a.x0, 0, a.tw) : 0;
        if (inside > 0) std::copy_n(a.image + iy * a.w + a.x0, inside, out);
        std::fill(out + inside, out + a.tw, kTransparentFill);
    }
    auto upload = [&](int32_t level, int64_t x, int64_t y, const uint32_t* pixels, int64_t width, int64_t height,
                      int64_t stride) {
        PixelView view{reinterpret_cast<const uint8_t*>(pixels), int32_t(width), int32_t(height), stride * 4};
        if (!dev.update_texture(tile, level, int32_t(x), int32_t(y), view))
            write_log(e, "", utf8_to_sjis("サーフェイス転送できませんでした。"));
    };
    // Level 0 gets only the asked rectangle, read from the band with a stride of the tile width.
    upload(0, left, top, g.tile_buffer.data() + (top - band_top) * a.tw + left, right - left, bottom - top, a.tw);
    EngineRowWorkers workers(e);
    for (int32_t k = 1; k < kTileLevels; ++k) {
        const Level& l = levels[size_t(k)];
        int64_t rows = l.end_row - l.first_row;
        if (rows <= 0) continue;
        std::vector<uint32_t>& out = g.level_buffers[size_t(k - 1)];
        if (!grow(e, out, size_t(l.width * rows))) return -1;
        // These are the level-0 rows that feed this level's rows, capped at the tile height.
        int64_t from = l.first_row * l.factor, to = std::min(a.th, l.end_row * l.factor);
        const uint32_t* in = g.tile_buffer.data() + (from - band_top) * a.tw;
        dispatch_reduce_job(workers, e.graphics.pixel_kernel_table.reduce_2x2, reinterpret_cast<uint8_t*>(out.data()),
                            reinterpret_cast<const uint8_t*>(in), 0, 0, a.tw - 1, to - from - 1, int32_t(a.tw),
                            int32_t(to - from), int32_t(l.width), int32_t(rows));
        // Reduced rows always span the level's full width, so they go up at column 0.
        upload(k, 0, l.first_row, out.data(), l.width, rows, l.width);
    }
    return 0;
}

// Must match the cases of mode_state; draw_layer_d3d uses it to pick the vertex colour.
bool has_gpu_form(int mode) {
    return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 7 || mode == 9;
}

}  // namespace

int32_t compute_tiling(Engine& e, int64_t size, int32_t device_max, uint32_t bound, std::array<uint32_t, 32>& sizes,
                       uint8_t& count, bool rows) {
    count = 0;
    int64_t remaining = size;
    while (remaining > 0) {
        if (count == 32) return -1;
        // Example: size 5000 with device maximum 4096 gives 8192, lowered to 4096, then 1024 for
        // the remaining 904. That is two tiles, the last padded by 120. A size of 0 yields no
        // tiles and returns 0.
        int64_t tile = 16;
        while (tile < remaining && tile < 8192) tile *= 2;
        if (device_max > 0 && device_max < tile) tile = device_max;
        if (bound > 0 && int64_t(bound) < tile) tile = bound;
        sizes[count++] = uint32_t(tile);
        remaining -= tile;
        if (count == 32) show_message_box(e, "", rows ? "TYNUM Overflow Error." : "TXNUM Overflow Error.");
    }
    return 0;
}

void release_layer_textures(Engine& e, LayerState& layer) {
    GpuDevice* dev = e.display.direct3d.device.get();
    for (size_t i = 0; i < layer.textures.size(); ++i) {
        // Without a device nothing is released, but the slots are still cleared.
        if (dev && layer.textures[i]) dev->release_texture(tile_of(layer, i));
        layer.textures[i] = nullptr;
    }
}

int32_t upload_layer_textures(Engine& e, LayerState& target, const LayerState& source, int keep,
                              const InclusiveRect64* dirty) {
    Direct3DState& g = e.display.direct3d;
    GpuDevice* dev = g.device.get();
    if (!dev) return -1;
    // With keep 0 the old tiles go first; the new ones may differ in count and size.
    if (keep == 0) release_layer_textures(e, target);
    int64_t w = target.width, h = target.height;
    // The source is read over the target's size, rows of the target's width.
    if (w <= 0 || h <= 0 || !source.pixels || int64_t(source.width) * source.height < w * h) return -1;
    uint8_t cols = 0, rows = 0;
    if (compute_tiling(e, w, g.max_texture_width, target.max_tile_width, target.tile_widths, cols, false) != 0 ||
        compute_tiling(e, h, g.max_texture_height, target.max_tile_height, target.tile_heights, rows, true) != 0 ||
        int32_t(cols) * rows > 256) {
        // Zero counts leave draw_layer_d3d nothing to walk after a failed tiling.
        target.tile_columns = target.tile_rows = 0;
        return -1;
    }
    target.tile_columns = cols;
    target.tile_rows = rows;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(source.pixels);
    int64_t y0 = 0;
    for (int r = 0; r < rows; ++r) {
        int64_t th = target.tile_heights[size_t(r)], x0 = 0;
        for (int c = 0; c < cols; ++c) {
            int64_t tw = target.tile_widths[size_t(c)];
            size_t slot = size_t(r) * cols + size_t(c);
            // The part of the tile to fill: all of it, or what the dirty rectangle covers.
            int64_t left = 0, top = 0, right = tw, bottom = th;
            // Example: dirty columns 300 to 310 on the tile at x0 = 256 with tw = 256 give left 44
            // and right 55. A tile outside the rectangle ends up with left ≥ right and is skipped.
            if (keep && dirty) {
                left = std::clamp<int64_t>(dirty->left - x0, 0, tw);
                top = std::clamp<int64_t>(dirty->top - y0, 0, th);
                right = std::clamp<int64_t>(dirty->right + 1 - x0, 0, tw);
                bottom = std::clamp<int64_t>(dirty->bottom + 1 - y0, 0, th);
            }
            GpuTexture tile = tile_of(target, slot);
            // A failed creation returns at once, leaving the tiles made so far in their slots.
            if (keep == 0) {
                tile = dev->create_texture(int32_t(tw), int32_t(th), kTileLevels);
                if (!tile) {
                    show_message_box(e, "", utf8_to_sjis(kTextureFailureText));
                    write_log(e, "", utf8_to_sjis("[DX]テクスチャを生成できませんでした。"));
                    return -1;
                }
                set_tile(target, slot, tile);
            }
            if (tile && left < right && top < bottom &&
                refill_tile(e, tile, TileArea{src, w, h, x0, y0, tw, th}, left, top, right, bottom) != 0)
                return -1;
            x0 += tw;
        }
        y0 += th;
    }
    // Rounds both parameters to float precision; for example, 16777217 becomes 16777216.
    target.sprite_param_1 = int64_t(float(target.sprite_param_1));
    target.sprite_param_2 = int64_t(float(target.sprite_param_2));
    return 0;
}

int32_t draw_layer_d3d(Engine& e, LayerState* layer, int blend_mode) {
    GpuDevice* dev = e.display.direct3d.device.get();
    if (!layer || !layer->textures[0] || !dev) return 0;
    int32_t o = std::clamp<int32_t>(layer->opacity, 0, 255);
    // With a form, the opacity goes into all four bytes (o = 128 gives 0x80808080); the other
    // modes use opaque black.
    uint32_t colour = has_gpu_form(blend_mode) ? uint32_t(o) * 0x01010101u : 0xFF000000u;
    // Positions are in hundredths of a pixel and the scale is in hundredths of a percent:
    // draw_param_3 = 10000 draws each tile at its own width.
    float x = float(double(layer->draw_param_1) / 100.0), y = float(double(layer->draw_param_2) / 100.0);
    float sx = float(double(layer->draw_param_3) / 100.0), sy = float(double(layer->draw_param_4) / 100.0);
    ModeState m = mode_state(blend_mode, o);
    // The half-pixel shift lines texel centres up with pixel centres.
    float top = y - 0.5f;
    for (int r = 0; r < layer->tile_rows; ++r) {
        float height = float(layer->tile_heights[size_t(r)]) * sy / 100.0f;
        float left = x - 0.5f;
        for (int c = 0; c < layer->tile_columns; ++c) {
            float width = float(layer->tile_widths[size_t(c)]) * sx / 100.0f;
            GpuTexture tile = tile_of(*layer, size_t(r) * layer->tile_columns + size_t(c));
            if (!tile) {
                write_log(e, "", "SetTexture Error.");
                return -1;
            }
            PresentVertex v[4];
            // Strip order is bottom-left, bottom-right, top-left, top-right. UVs span 0 to 1, so
            // the padding of the last tile in each row or column is drawn too.
            fill_present_quad(e, v[0], left, top + height, 0.0f, 0.0f, 1.0f, colour);
            fill_present_quad(e, v[1], left + width, top + height, 0.0f, 1.0f, 1.0f, colour);
            fill_present_quad(e, v[2], left, top, 0.0f, 0.0f, 0.0f, colour);
            fill_present_quad(e, v[3], left + width, top, 0.0f, 1.0f, 0.0f, colour);
            dev->set_texture(0, tile);
            // Modes 3 and 5 bind the base textures, which are never created, so the empty value
            // set below decides what their second stage reads.
            dev->set_texture(1, blend_mode == 3   ? e.display.direct3d.multiply_base_texture
                                : blend_mode == 5 ? e.display.direct3d.screen_base_texture
                                                  : 0);
            dev->set_alpha_blend(true);
            dev->set_stage(0, m.stage0);
            dev->set_stage(1, m.stage1);
            // Every state is set again for each tile, so the state left by an earlier mode never
            // carries over.
            dev->set_empty_texture_value(1, m.empty1);
            if (m.sets_factor) dev->set_texture_factor(m.factor);
            dev->set_blend(m.src, m.dst, m.op);
            dev->set_effect(GpuEffect::none);
            if (!dev->draw_strip(v)) {
                write_log(e, "", "DrawPrimitiveUP Error.");
                return -1;
            }
            left += width;
        }
        top += height;
    }
    return 0;
}

int32_t capture_frame(Engine& e, uint8_t* pixels, int32_t width, int32_t height) {
    GpuDevice* dev = e.display.direct3d.device.get();
    if (!dev) {
        write_log(e, "", "VT_D3DDevice Error.");
        return 0;
    }
    // A back buffer smaller than the capture gives nothing; the pixels stay as they were.
    dev->read_back(pixels, width, height, int64_t(width) * 4);
    return 0;
}

int render_layer_to_pixels_gpu(Engine& e, ObjectNode* node) {
    GpuDevice* dev = e.display.direct3d.device.get();
    LayerState* layer = layer_body(node);
    if (!dev) {
        write_log(e, "", "VT_D3DDevice Error.");
        return 0;
    }
    int32_t bw = 0, bh = 0;
    // Without window 0's size there is no capture size, and the layer is left alone.
    if (!layer || !window0_base_size(e, bw, bh)) return 0;
    // The layer is drawn alone on opaque black; the result of draw_layer_d3d is not checked.
    dev->clear(0xFF000000u);
    draw_layer_d3d(e, layer, layer->blend_mode);
    // A failure is logged and reported (kErrOutOfMemory) there; the layer stays as it was.
    uint8_t* fresh = alloc_pixel_buffer(e, nullptr, bw, bh, nullptr);
    if (!fresh) return 0;
    std::free(layer->pixels);
    layer->pixels = fresh;
    layer->width = bw;
    layer->height = bh;
    propagate_dirty(node);
    capture_frame(e, layer->pixels, layer->width, layer->height);
    return 0;
}

}  // namespace vantox
