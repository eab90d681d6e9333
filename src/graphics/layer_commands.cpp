/*
 * Runs the script commands that create, change, delete and query layers, and those that load, free
 * and query the image archive. Each layer command starts in fetch_layer_command, which decodes the
 * arguments, resolves argument 0 against the current layer folder and looks the node up as a group
 * or a leaf. cmd_layer_image makes a missing node through create_missing_layer, then applies each
 * argument present in a fixed order: order, image, alpha mask, mask path, visibility, opacity,
 * position, size and the remaining attributes. Values that carry an operator go through
 * combine_value or its clamped forms. Every changed attribute sets one flag, and the layer is
 * marked dirty once at the end; moves and resizes also mark it while it still has its old place.
 */
#include "graphics/layer_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/int_math.h"
#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/archive.h"
#include "graphics/compositor.h"
#include "graphics/image_load.h"
#include "graphics/layer.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_commands.h"
#include "script/variables.h"

namespace vantox {

namespace {

// The codes handed to fetch_layer_command, so that one decoder serves four commands.
constexpr int kLayerImage = command_code("layer");
constexpr int kDeleteLayer = command_code("layerdel");
constexpr int kQueryLayer = command_code("layerinfo");
constexpr int kArchiveLoad = command_code("archive");
// The same limit as LayerState::mask_path.
constexpr size_t kStoredPathMax = 260;

// At most 260 bytes, never half of a two-byte character.
std::string stored_path(std::string_view text) {
    // end grows only while each character starts exactly at end and still fits. With 259 single
    // bytes followed by a two-byte character at 259, 259 + 2 > 260, so end stays at 259; later
    // characters start past end and never extend it.
    size_t end = 0;
    for_each_sjis_char(text, [&](size_t i, size_t n) {
        if (i + n <= kStoredPathMax && end == i) end = i + n;
    });
    return std::string(text.substr(0, end));
}

// Keeps the low 32 bits as a signed value: 0xFFFFFFFF becomes -1 and 0x100000005 becomes 5.
int64_t sign_extend_32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The layer that argument 0 names, resolved against the current layer folder and looked up
// with the kind its path gives.
struct ArgumentLayer {
    std::string path;
    ObjectNode* node = nullptr;
    bool group = false;
};

// fetch_layer_command reads the path through Arg<"layer">, so every command it serves must give
// its path argument that same id.
static_assert(Arg<"layerdel">("path").id() == Arg<"layer">("path").id() &&
              Arg<"layerinfo">("path").id() == Arg<"layer">("path").id() &&
              Arg<"archive">("layer").id() == Arg<"layer">("path").id());

// Decodes the command's arguments and finds its layer; -1 after a report (node may be null on
// success).
int fetch_layer_command(Engine& e, int code, ArgumentLayer& layer) {
    using Id = Arg<"layer">;
    if (fetch_command_args(e, code) < 0) return -1;
    // kind < 0 means the path could not be resolved and was reported; kind 1 means the path names
    // a group.
    int kind = resolve_object_path(e, layer.path, arg_text(e, Id("path")), e.script.layer_folder, false);
    if (kind < 0) return -1;
    layer.group = kind == 1;
    // A path that names no node is not an error here; node stays null and each command decides
    // what that means.
    layer.node = find_layer_node(e, e.script.layer_root.get(), layer.path, layer.group ? kFindGroup : kFindLeaf);
    return 0;
}

// Every pixel's alpha takes the blue byte of the mask layer's pixel at the same place.
int apply_mask_image(Engine& e, ObjectNode* node) {
    using Id = ArgsOf<cmd_layer_image>;
    std::string path;
    if (resolve_object_path(e, path, arg_text(e, Id("alpha_from")), e.script.layer_folder, false) < 0) return -1;
    ObjectNode* mask_node = find_layer_node(e, e.script.layer_root.get(), path, kFindLeaf);
    LayerState* mask = layer_body(mask_node);
    LayerState* body = layer_body(node);
    // A missing mask layer, or a layer without pixels on either side, leaves the alpha as it was
    // without a report.
    if (!mask || !mask->pixels || !body->pixels) return 0;
    if (mask->width != body->width || mask->height != body->height) {
        show_message_box(e, "", "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
        // A size mismatch shows a message and asks the engine to close, instead of only reporting
        // a script error.
        request_close(e, CloseReason::LayerMaskSizeMismatch);
        return -1;
    }
    size_t count = size_t(body->width) * size_t(body->height);
    // Byte 0 of a mask pixel is its blue byte (rows are B, G, R, A); byte 4i+3 is the alpha of
    // pixel i.
    for (size_t i = 0; i < count; ++i) body->pixels[4 * i + 3] = mask->pixels[4 * i];
    body->has_alpha = 1;
    return 0;
}

// A group's canvas after argument 5 or 6 changed one side. -1 after a memory report; the
// group keeps its old size then.
int resize_group_canvas(Engine& e, ObjectNode* node, int64_t width, int64_t height) {
    LayerState& body = *layer_body(node);
    // Marks the layer while it still has its old size; the second call below marks it at the new
    // size.
    invalidate_layer_up(node);
    // A side of zero or less is only recorded; the buffer is neither reallocated nor cleared.
    if (width <= 0 || height <= 0) {
        body.width = int32_t(width);
        body.height = int32_t(height);
        return 0;
    }
    // Reallocates the existing buffer; on failure alloc_pixel_buffer leaves it as it was, so the
    // body keeps its old size and pixels.
    uint8_t* pixels = alloc_pixel_buffer(e, body.pixels, width, height, nullptr);
    if (!pixels) return -1;
    body.pixels = pixels;
    body.width = int32_t(width);
    body.height = int32_t(height);
    body.whole_dirty = 1;
    body.needs_composite = 1;
    body.update_rect = InclusiveRect64{0, 0, width - 1, height - 1};
    // A resized group starts clear, and composite_group then redraws it from its children over the
    // whole rectangle.
    std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
    invalidate_layer_up(node);
    composite_group(e, node, 1);
    return 0;
}

// A layer cropped or extended with opaque black to width x height at its top-left corner.
int resize_layer_canvas(Engine& e, ObjectNode* node, int64_t width, int64_t height) {
    LayerState& body = *layer_body(node);
    // Marks the old area before the size changes.
    propagate_dirty(node);
    uint8_t* pixels = alloc_pixel_buffer(e, nullptr, width, height, nullptr);
    if (!pixels) return -1;
    uint32_t* dst = reinterpret_cast<uint32_t*>(pixels);
    std::fill(dst, dst + size_t(width) * size_t(height), 0xFF000000u);
    // Only the overlap is copied. From 100x50 to 80x60, 80 pixels of each of the 50 old rows are
    // copied, and rows 50 to 59 stay opaque black.
    int64_t copy_w = std::min<int64_t>(width, body.width), copy_h = std::min<int64_t>(height, body.height);
    if (body.pixels && copy_w > 0)
        for (int64_t y = 0; y < copy_h; ++y)
            std::memcpy(pixels + size_t(y * width) * 4, body.pixels + size_t(y * body.width) * 4, size_t(copy_w) * 4);
    // The old buffer is freed only after the copy, and only when the new one was obtained.
    std::free(body.pixels);
    body.pixels = pixels;
    body.width = int32_t(width);
    body.height = int32_t(height);
    propagate_dirty(node);
    return 0;
}

// Creates the node the command names when there is none. 1: the command ends with result
// *result; 0: it goes on with *node.
int create_missing_layer(Engine& e, const std::string& path, bool group, int64_t width, int64_t height, int64_t key,
                         ObjectNode** node, int* result) {
    using Id = ArgsOf<cmd_layer_image>;
    std::string_view name = command_name(e, Id::code);
    *result = -1;
    if (group) {
        if (arg_present(e, Id("image")) || arg_present(e, Id("share"))) {
            report_script_error_fmt(e, kErrImageOnGroup, 1, {name});
            return 1;
        }
        // A group without both sizes or without an order is skipped quietly: the command ends with
        // 0 and nothing is created.
        if (!arg_present(e, Id("width")) || !arg_present(e, Id("height")) || key == -1) {
            *result = 0;
            return 1;
        }
        *node = create_group_layer(e, path, width, height, key);
        return *node ? 0 : 1;
    }
    if (!arg_present(e, Id("image")) && !arg_present(e, Id("share"))) {
        // Option flag 1 makes a leaf named with neither image nor share an error; without it the
        // command ends quietly with 0.
        if (e.script.option_flags[1]) {
            report_script_error_fmt(e, kErrNoImageOrShare, 1, {name, path});
        } else {
            *result = 0;
        }
        return 1;
    }
    if (key == -1) {
        report_script_error_fmt(e, kErrNoDisplayOrder, 1, {name});
        return 1;
    }
    ObjectNode* created = create_layer_node(e, e.script.layer_root.get(), path, 0, key);
    if (!created) return 1;
    if (arg_present(e, Id("image"))) {
        // The body starts empty; cmd_layer_image loads the image into it afterwards.
        new_layer_state(e, created);
    } else if (!arg_text(e, Id("share")).empty()) {
        std::string share;
        // The share path is resolved against the layer folder as the main path is; the new node
        // then shows the source's reference-counted body.
        if (resolve_object_path(e, share, arg_text(e, Id("share")), e.script.layer_folder, false) >= 0) {
            ObjectNode* source = find_layer_node(e, e.script.layer_root.get(), share, kFindLeaf);
            if (!source)
                report_script_error_fmt(e, kErrObjectMissing, 1, {name, share});
            else if (layer_body(source))
                share_layer_state(created, layer_body(source));
        }
    }
    // Any failed step, including an empty share text, leaves the node without a body; freeing it
    // keeps the tree free of bodiless layers.
    if (!layer_body(created)) {
        free_layer_node(e, created);
        return 1;
    }
    *node = created;
    return 0;
}

// Sets field from a combined value when it differs; true when it changed.
template <class Field>
bool store_changed(Field& field, int64_t value) {
    // Compared in 64 bits, before the value is converted to the field's type.
    if (int64_t(field) == value) return false;
    field = Field(value);
    return true;
}

}  // namespace

// Operators 1 to 4 are +=, -=, *= and /=. Opacity 200 with += 100 gives 300, limited to 256. For
// /= with an operand of 0 the current value is returned as it was.
int64_t combine_value_clamped(uint32_t op, int64_t current, int64_t operand, int64_t min, int64_t max) {
    int64_t v = combine_value(op, current, operand);
    switch (op) {
        case 1: return std::min(v, max);
        case 2: return std::max(v, min);
        case 3: return std::max(std::min(v, max), min);
        case 4: return operand != 0 ? std::max(std::min(v, max), min) : current;
        default: return v;
    }
}

// An order key of 3 with -= 5 gives -2, raised to 1.
int64_t combine_value_at_least(uint32_t op, int64_t current, int64_t operand, int64_t min) {
    int64_t v = combine_value(op, current, operand);
    switch (op) {
        case 2:
        case 3: return std::max(v, min);
        case 4: return operand != 0 ? std::max(v, min) : current;
        default: return v;
    }
}

ObjectNode* create_group_layer(Engine& e, std::string_view path, int64_t width, int64_t height, int64_t order_key) {
    // Creates the group node before its body; each failure below frees the node, which also
    // releases whatever body it has.
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), path, 1, order_key);
    if (!node) return nullptr;
    LayerState* body = new_layer_state(e, node);
    if (!body) {
        free_layer_node(e, node);
        return nullptr;
    }
    uint8_t* pixels = alloc_pixel_buffer(e, body->pixels, width, height, nullptr);
    if (!pixels) {
        free_layer_node(e, node);
        return nullptr;
    }
    body->pixels = pixels;
    body->width = int32_t(width);
    body->height = int32_t(height);
    // Nothing is cleared for a side of zero or less.
    if (width > 0 && height > 0) std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
    body->needs_composite = 1;
    body->whole_dirty = 1;
    body->update_rect = InclusiveRect64{0, 0, width - 1, height - 1};
    // The new canvas has to reach the groups above it, which are composited from their children.
    invalidate_layer_up(node);
    return node;
}

int cmd_layer_image(Engine& e) {
    using Id = ArgsOf<cmd_layer_image>;
    ArgumentLayer layer;
    if (fetch_layer_command(e, kLayerImage, layer) < 0) return -1;
    const std::string& path = layer.path;
    ObjectNode* node = layer.node;
    bool group = layer.group;
    std::string_view name = command_name(e, Id::code);
    int64_t width = arg_present(e, Id("width")) ? arg_int(e, Id("width")) : -1;
    int64_t height = arg_present(e, Id("height")) ? arg_int(e, Id("height")) : -1;
    bool changed = false;

    int64_t key = -1;
    if (arg_present(e, Id("order"))) {
        // A missing node starts from key 1, so += 4 on a new layer gives 5.
        key = combine_value_at_least(arg_operator(e, Id("order")), node ? node->order_key : 1, arg_int(e, Id("order")), 1);
        if (node) {
            // Also for an unchanged key: the layer then comes above its equals.
            relink_tree_node(node, key);
            // Relinking counts as a change even when the key stays the same, because the layer's
            // place among its equals may move.
            changed = true;
        }
    }
    if (!node) {
        int result = 0;
        // Returns 1 when the command ends here, with its result, including the quiet cases that
        // create nothing.
        if (create_missing_layer(e, path, group, width, height, key, &node, &result)) return result;
    }
    LayerState& body = *layer_body(node);

    if (arg_present(e, Id("image"))) {
        if (group) {
            report_script_error_fmt(e, kErrImageOnGroup, 1, {name});
            return -1;
        }
        // Marks the old pixels before they are replaced by the new image.
        propagate_dirty(node);
        if (load_layer_image(e, body, arg_text(e, Id("image"))) != 0) {
            // A failed image load asks the engine to close as well as failing the command.
            request_close(e, CloseReason::LayerImageLoadFailed);
            return -1;
        }
        changed = true;
    }
    // Runs after the image load, so the mask is applied to the new pixels.
    if (!arg_text(e, Id("alpha_from")).empty() && apply_mask_image(e, node) < 0) return -1;
    if (arg_present(e, Id("mask"))) body.mask_path = stored_path(arg_text(e, Id("mask")));
    if (arg_present(e, Id("visible")) && arg_int(e, Id("visible")) != int64_t(body.visible)) {
        body.visible = uint8_t(arg_int(e, Id("visible")));
        changed = true;
    }
    if (arg_present(e, Id("opacity")))
        changed |= store_changed(body.opacity, combine_value_clamped(arg_operator(e, Id("opacity")), body.opacity, arg_int(e, Id("opacity")), 0, 256));
    for (Id id : {Id("x"), Id("y")}) {
        if (!arg_present(e, id)) continue;
        int64_t& field = id == Id("x") ? body.x : body.y;
        // Wrapped to 32 bits, as layer_x and layer_y read only the low 32 bits: x 10 with += 5
        // gives 15.
        int64_t moved = sign_extend_32(combine_value(arg_operator(e, id), field, arg_int(e, id)));
        if (moved == field) continue;
        // A group marks itself and its ancestors; a leaf uses the general dirty rule. Either way
        // this happens before the field moves, so the old place is marked.
        if (group)
            invalidate_layer_up(node);
        else
            propagate_dirty(node);
        field = moved;
        changed = true;
    }
    if (group) {
        // Width and height are applied one after the other, so the height call sees the width just
        // set.
        if (arg_present(e, Id("width")) && resize_group_canvas(e, node, arg_int(e, Id("width")), body.height) < 0) return -1;
        if (arg_present(e, Id("height")) && resize_group_canvas(e, node, body.width, arg_int(e, Id("height"))) < 0) return -1;
    } else if (arg_present(e, Id("width")) || arg_present(e, Id("height"))) {
        // A leaf's canvas is resized only together with a new image, and then both sides are
        // required; the sizes read at the start are used.
        if (!arg_present(e, Id("image"))) {
            report_script_error_fmt(e, kErrSizeWithoutImage, 1, {name});
            return -1;
        }
        if (!arg_present(e, Id("width")) || !arg_present(e, Id("height"))) {
            report_script_error_fmt(e, kErrBadPathOrSize, 1, {name});
            return -1;
        }
        if (resize_layer_canvas(e, node, width, height) < 0) return -1;
    }
    if (arg_present(e, Id("mask_progress")))
        changed |= store_changed(body.mask_progress,
                                 combine_value_clamped(arg_operator(e, Id("mask_progress")), body.mask_progress, arg_int(e, Id("mask_progress")), 0, 256));
    if (arg_present(e, Id("mask_softness"))) changed |= store_changed(body.mask_softness, int16_t(arg_int(e, Id("mask_softness"))));
    if (arg_present(e, Id("blend"))) changed |= store_changed(body.blend_mode, uint8_t(arg_int(e, Id("blend"))));

    int64_t* draw_params[4] = {&body.draw_param_1, &body.draw_param_2, &body.draw_param_3, &body.draw_param_4};
    // in_run(i) names the i-th argument in the run that starts at draw_param1; the same holds for
    // float_attr1 below.
    for (int i = 0; i < 4; ++i)
        if (arg_present(e, Id("draw_param1").in_run(i)))
            changed |= store_changed(*draw_params[i], combine_value(arg_operator(e, Id("draw_param1").in_run(i)), *draw_params[i], arg_int(e, Id("draw_param1").in_run(i))));
    float* floats[3] = {&body.float_attr_1, &body.float_attr_2, &body.float_attr_3};
    for (int i = 0; i < 3; ++i) {
        if (!arg_present(e, Id("float_attr1").in_run(i))) continue;
        // The float is truncated to an integer, combined and stored back; the change test compares
        // the integers.
        int64_t old = trunc_to_i64(*floats[i]);
        int64_t v = combine_value(arg_operator(e, Id("float_attr1").in_run(i)), old, arg_int(e, Id("float_attr1").in_run(i)));
        *floats[i] = float(v);
        changed |= v != old;
    }
    if (arg_present(e, Id("sprite_param1")))
        changed |= store_changed(body.sprite_param_1, combine_value(arg_operator(e, Id("sprite_param1")), body.sprite_param_1, arg_int(e, Id("sprite_param1"))));
    if (arg_present(e, Id("sprite_param2")))
        changed |= store_changed(body.sprite_param_2, combine_value(arg_operator(e, Id("sprite_param2")), body.sprite_param_2, arg_int(e, Id("sprite_param2"))));
    if (arg_present(e, Id("level")))
        changed |= store_changed(body.level_attr,
                                 combine_value_clamped(arg_operator(e, Id("level")), body.level_attr, arg_int(e, Id("level")), 0, 256));
    if (arg_present(e, Id("colour")))
        changed |= store_changed(body.colour_attr,
                                 combine_value_clamped(arg_operator(e, Id("colour")), body.colour_attr, arg_int(e, Id("colour")), 0, 0x1000000));
    if (arg_present(e, Id("byte_attr"))) changed |= store_changed(body.byte_attr, uint8_t(arg_int(e, Id("byte_attr"))));
    if (arg_present(e, Id("aux_path"))) {
        body.aux_path = stored_path(arg_text(e, Id("aux_path")));
        changed = true;
    }
    if (arg_present(e, Id("draw_level")))
        changed |= store_changed(body.draw_level,
                                 combine_value_clamped(arg_operator(e, Id("draw_level")), body.draw_level, arg_int(e, Id("draw_level")), 0, 256));
    if (arg_present(e, Id("keep_buffer")))
        changed |= store_changed(body.keep_buffer,
                                 combine_value_clamped(arg_operator(e, Id("keep_buffer")), body.keep_buffer, arg_int(e, Id("keep_buffer")), 0, 1));
    // Renders before the final marking, so the dirty rules see the rendered pixels.
    if (arg_present(e, Id("render"))) render_layer_to_pixels(e, node);
    // One marking covers all the attribute changes above.
    if (changed) propagate_dirty(node);
    return 0;
}

int cmd_delete_layer(Engine& e) {
    ArgumentLayer layer;
    if (fetch_layer_command(e, kDeleteLayer, layer) < 0) return -1;
    ObjectNode* node = layer.node;
    // Deleting a missing layer, or a node without a body, succeeds with nothing done.
    if (!node || !layer_body(node)) return 0;
    // Marked before the free, while the node still has a place in the tree.
    propagate_dirty(node);
    // A group goes with everything below it.
    free_layer_node(e, node);
    return 0;
}

namespace {

// The layer's place on its window: its position plus those of its groups below the root.
void window_origin(const ObjectNode* node, int64_t* ox, int64_t* oy) {
    *ox = *oy = 0;
    // Stops at the node whose parent is null, so the root's own position is not added. A layer at
    // x 5 inside a group at x 100 lies at 105.
    for (const ObjectNode* n = node; n && n->parent; n = n->parent) {
        const LayerState* s = layer_body(n);
        if (!s) continue;
        *ox += layer_x(*s);
        *oy += layer_y(*s);
    }
}

int64_t pixel_at(const LayerState& s, int64_t x, int64_t y) {
    const uint8_t* p = s.pixels + size_t(y * s.width + x) * 4;
    // The bytes B, G, R, A become 0xAARRGGBB, so & 0xFFFFFF gives the colour and >> 24 gives the
    // alpha.
    return int64_t(p[0]) | int64_t(p[1]) << 8 | int64_t(p[2]) << 16 | int64_t(p[3]) << 24;
}

// Ids 14..16: the pixel under window n's mouse, or -1.
int64_t query_under_mouse(Engine& e, const ObjectNode* node, ArgsOf<cmd_query_layer> id) {
    using Id = ArgsOf<cmd_query_layer>;
    const LayerState& s = *layer_body(node);
    // The argument's own value picks the window, limited to 0 through 3.
    int64_t n = std::clamp<int64_t>(arg_int(e, id), 0, 3);
    ImageState& images = e.graphics.images;
    WindowPointer w;
    // Without a pointer hook, or when the hook fails, the result is -1.
    if (!images.window_pointer || !images.window_pointer(e, int(n), &w)) return -1;
    // px and py, when given, replace the mouse position.
    int64_t mx = arg_present(e, Id("px")) ? arg_int(e, Id("px")) : w.mouse_x;
    int64_t my = arg_present(e, Id("py")) ? arg_int(e, Id("py")) : w.mouse_y;
    // Points outside the window's base size give -1.
    if (mx < 0 || my < 0 || mx >= w.base_width || my >= w.base_height) return -1;
    int64_t ox, oy;
    window_origin(node, &ox, &oy);
    // The layer rectangle is inclusive: at origin 105 with width 10 it covers 105 through 114.
    if (mx < ox || my < oy || mx > ox + s.width - 1 || my > oy + s.height - 1 || !s.pixels) return -1;
    int64_t px = pixel_at(s, mx - ox, my - oy);
    if (id == Id("colour_at_mouse")) return px & 0xFFFFFF;
    if (id == Id("alpha_at_mouse")) return px >> 24;
    // The full pixel as a signed 32-bit value, so an alpha of 128 or more gives a negative number.
    return int32_t(uint32_t(px));
}

// Id 18: one side of the box around the pixels whose alpha is not 0.
int64_t query_alpha_bounds(const LayerState& s, int64_t selector) {
    // Selectors 1 to 4 are top, bottom, left and right; any other selector gives 0.
    if (selector < 1 || selector > 4) return 0;
    // When no pixel has a non-zero alpha, every side stays -1.
    int64_t top = -1, bottom = -1, left = -1, right = -1;
    if (s.pixels && s.height >= 1)
        for (int64_t y = 0; y < s.height; ++y)
            for (int64_t x = 0; x < s.width; ++x) {
                if (s.pixels[size_t(y * s.width + x) * 4 + 3] == 0) continue;
                // The first pixel hit sets all four sides; rows are scanned downward, so each hit
                // moves bottom and only widens left and right.
                if (top < 0) {
                    top = bottom = y;
                    left = right = x;
                }
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int64_t sides[4] = {top, bottom, left, right};
    return sides[selector - 1];
}

}  // namespace

int cmd_query_layer(Engine& e) {
    using Id = ArgsOf<cmd_query_layer>;
    ArgumentLayer layer;
    if (fetch_layer_command(e, kQueryLayer, layer) < 0) return -1;
    ObjectNode* node = layer.node;
    ArgReference ref = arg_reference(e, Id("result"));
    const LayerState* s = layer_body(node);
    if (!s) {
        // A missing layer stores 0 whatever the selector, so "exists" reads 0.
        store_zero_element(e, ref.variable, ref.element);
        return 0;
    }
    // The first selector given decides.
    static constexpr Id kOrder[] = {Id("exists"),          Id("visible"),        Id("opacity"),
                                    Id("mask_progress"),   Id("mask"),           Id("mask_softness"),
                                    Id("x"),               Id("y"),              Id("order"),
                                    Id("blend"),           Id("width"),          Id("height"),
                                    Id("colour_at_mouse"), Id("alpha_at_mouse"), Id("argb_at_mouse"),
                                    Id("colour_at"),       Id("bounds")};
    // With no selector present, id stays 0 and the default case stores 0.
    int id = 0;
    for (Id k : kOrder)
        if (arg_present(e, k)) {
            id = k.id();
            break;
        }
    int64_t result = 0;
    switch (id) {
        case Id("exists").id(): result = 1; break;
        // Read as a signed byte, so a stored 255 reads as -1.
        case Id("visible").id(): result = int8_t(s->visible); break;
        case Id("opacity").id(): result = s->opacity; break;
        case Id("mask_progress").id(): result = s->mask_progress; break;
        case Id("mask").id(): return store_string_element(e, ref.variable, ref.element, s->mask_path) < 0 ? -1 : 0;
        case Id("mask_softness").id(): result = s->mask_softness; break;
        case Id("x").id(): result = s->x; break;
        case Id("y").id(): result = s->y; break;
        case Id("order").id(): result = node->order_key; break;
        case Id("blend").id(): result = int8_t(s->blend_mode); break;
        case Id("width").id(): result = s->width; break;
        case Id("height").id(): result = s->height; break;
        case Id("colour_at_mouse").id(): result = query_under_mouse(e, node, Id("colour_at_mouse")); break;
        case Id("alpha_at_mouse").id(): result = query_under_mouse(e, node, Id("alpha_at_mouse")); break;
        case Id("argb_at_mouse").id(): result = query_under_mouse(e, node, Id("argb_at_mouse")); break;
        case Id("colour_at").id(): {
            if (!arg_present(e, Id("px")) || !arg_present(e, Id("py"))) {
                report_script_error_fmt(e, kErrPointNeedsXAndY, 1, {command_name(e, Id::code), argument_name(e, Id("colour_at"))});
                return -1;
            }
            int64_t x = arg_int(e, Id("px")), y = arg_int(e, Id("py"));
            result = x < 0 || y < 0 || x >= s->width || y >= s->height || !s->pixels ? -1 : pixel_at(*s, x, y) & 0xFFFFFF;
            break;
        }
        // The bounds selector arrives in the px argument.
        case Id("bounds").id(): result = query_alpha_bounds(*s, arg_int(e, Id("px"))); break;
        default: break;
    }
    return store_int_element(e, ref.variable, ref.element, result) < 0 ? -1 : 0;
}

int cmd_image_archive_load(Engine& e) {
    using Id = ArgsOf<cmd_image_archive_load>;
    ArgumentLayer layer;
    if (fetch_layer_command(e, kArchiveLoad, layer) < 0) return -1;
    // A group path counts as no layer, so naming one is reported as missing.
    ObjectNode* node = layer.group ? nullptr : layer.node;  // a group is no picture layer
    if (arg_present(e, Id("layer")) && !node) {
        report_script_error_fmt(e, kErrObjectMissing, 1, {command_name(e, Id::code), layer.path});
        return -1;
    }
    if (arg_present(e, Id("file"))) {
        // The script's text stays as it is; the copy becomes a game file name.
        std::string name(arg_text(e, Id("file")));
        // Lowercased and given backslash separators before lookup.
        sjis_lowercase(name);
        sjis_replace(name, '/', '\\');
        load_image_archive(e, name);
    }
    // Only the low 32 bits of the index are used, as a signed value.
    if (arg_present(e, Id("index")) && node) decode_archive_image(e, node, int32_t(uint32_t(uint64_t(arg_int(e, Id("index"))))));
    return 0;
}

int cmd_image_archive_release(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_image_archive_release>::code) < 0) return -1;
    // The archive is freed once the arguments have decoded.
    free_image_archive(e);
    return 0;
}

int cmd_image_archive_info(Engine& e) {
    using Id = ArgsOf<cmd_image_archive_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    const ImageArchive& a = e.graphics.images.archive;
    const int64_t values[4] = {a.image_count, int32_t(a.header_value_1), int32_t(a.header_value_2),
                               int32_t(a.header_value_3)};
    const Id selectors[4] = {Id("count"), Id("header1"), Id("header2"), Id("header3")};
    // The first selector present decides; with none present nothing is stored. The header values
    // are read as signed 32-bit.
    for (int k = 0; k < 4; ++k) {
        if (!arg_present(e, selectors[k])) continue;
        ArgReference ref = arg_reference(e, Id("result"));
        return store_int_element(e, ref.variable, ref.element, values[k]) < 0 ? -1 : 0;
    }
    return 0;
}

}  // namespace vantox
