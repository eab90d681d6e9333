/*
 * Runs the layer image command: it resolves source layer A, either a leaf or a group that is
 * composited first, and the optional target B and third layer C, which are created when missing.
 * It then reads the rectangle, output size and margin operands and runs the first operation
 * argument present, in kOperationOrder. text_slot and draw_text return kContinue, so the search
 * goes on after them; any other operation ends the command, and a nonzero result becomes -1. The
 * font slot is reset to 0 only when the search runs out without such an ending.
 */
#include "effects/image_operation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/engine.h"
#include "core/errors.h"
#include "effects/layer_blend.h"
#include "effects/pixel_filters.h"
#include "effects/resize.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "script/args.h"
#include "script/machine_util.h"
#include "tree/object_tree.h"
#include "text/fonts.h"
#include "text/glyph.h"

namespace vantox {

namespace {

using Id = ArgsOf<cmd_layer_image_operation>;

// Both resize output sides must lie in 1..kMaxOutputSide, in whole pixels.
constexpr int64_t kMaxOutputSide = 8192;

// Keeps only the low 32 bits, read as signed: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
int64_t low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int64_t arg_low32(const Engine& e, Id id) { return low32(arg_int(e, id)); }

std::string_view name_of_command(const Engine& e) { return command_name(e, Id::code); }
std::string_view name_of_argument(const Engine& e, Id id) { return argument_name(e, id); }

// The report names both the command and the offending argument.
void report_with_argument(Engine& e, int32_t code, Id id) {
    report_script_error_fmt(e, code, 1, {name_of_command(e), name_of_argument(e, id)});
}

void report_range(Engine& e, Id id, int64_t value, int64_t min, int64_t max) {
    report_script_error_fmt(e, kErrArgOutOfRange, 1, {name_of_command(e), name_of_argument(e, id), value, min, max});
}

// Only the whole-pixel corners count here; the fine_rect arguments alone do not make a rectangle
// "given".
bool rectangle_given(const Engine& e) {
    return arg_present(e, Id("x1")) || arg_present(e, Id("y1")) || arg_present(e, Id("x2")) || arg_present(e, Id("y2"));
}

// Layer B or C: a leaf, made with a fresh body when missing, and marked dirty. Null after a
// report.
ObjectNode* target_layer(Engine& e, Id id) {
    // kind is negative when the path does not resolve, and 1 when it names a group, which cannot
    // be a target.
    std::string path;
    int kind = resolve_object_path(e, path, arg_text(e, id), e.script.layer_folder, false);
    if (kind < 0) return nullptr;
    if (kind == 1) {
        report_script_error_fmt(e, kErrGroupNotLayer, 1, {name_of_command(e), path});
        return nullptr;
    }
    ObjectNode* root = e.script.layer_root.get();
    ObjectNode* node = find_layer_node(e, root, path, kFindLeaf);
    if (!node) {
        // A new node whose body cannot be made is freed, so no leaf without a body is left in the
        // tree.
        node = create_layer_node(e, root, path, 0, 1);
        if (!node) return nullptr;
        if (!new_layer_state(e, node)) {
            free_layer_node(e, node);
            return nullptr;
        }
    } else if (!layer_body(node) && !new_layer_state(e, node)) {
        return nullptr;
    }
    propagate_dirty(node);
    return node;
}

// The command's decoded data arguments.
struct Operands {
    ObjectNode *a = nullptr, *b = nullptr, *c = nullptr;
    int32_t b_indicator = 0;
    int64_t value = 0;
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;         // whole pixels
    int64_t raw_x = 0, raw_y = 0;                   // ids 6 and 7 as given: where A is drawn
    int64_t cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;     // 1/100 pixel
    int64_t out_w = 0, out_h = 0;                   // whole pixels
    int64_t cout_w = 0, cout_h = 0;                 // 1/100 pixel
    int64_t margin[4] = {};                         // left, right, top, bottom
};

// A must have a body. Missing corners default to the whole layer: for 320 x 240 these are 0, 0,
// 319, 239, and the fine corners become 0, 0, 31900, 23900. value is read in full, not cut to 32
// bits.
void read_operands(const Engine& e, Operands& o) {
    const LayerState& a = *layer_body(o.a);
    int64_t w = a.width, h = a.height;
    auto id_or = [&](Id id, int64_t fallback) { return arg_present(e, id) ? arg_low32(e, id) : fallback; };
    o.value = arg_int(e, Id("value"));
    // raw_x and raw_y keep x1 and y1 before clamping, because the draw operations use them as a
    // position.
    o.raw_x = o.x1 = id_or(Id("x1"), 0);
    o.raw_y = o.y1 = id_or(Id("y1"), 0);
    o.x2 = id_or(Id("x2"), w - 1);
    o.y2 = id_or(Id("y2"), h - 1);
    o.cx1 = id_or(Id("fine_rect1"), 100 * o.x1);
    o.cy1 = id_or(Id("fine_rect2"), 100 * o.y1);
    o.cx2 = id_or(Id("fine_rect3"), 100 * o.x2);
    o.cy2 = id_or(Id("fine_rect4"), 100 * o.y2);
    o.out_w = id_or(Id("out_width"), 0);
    o.out_h = id_or(Id("out_height"), 0);
    o.cout_w = id_or(Id("fine_out1"), 100 * o.out_w);
    o.cout_h = id_or(Id("fine_out2"), 100 * o.out_h);
    // The four margins are consecutive arguments in one run, starting at margin1.
    for (int i = 0; i < 4; ++i) o.margin[i] = id_or(Id("margin1").in_run(i), 0);
    bool unclamped = false;
    // Resizes and draws may name coordinates outside A, so their operands are left unclamped.
    for (Id id : {Id("resize_nearest"), Id("resize1"), Id("resize2"), Id("resize3"), Id("resize4"), Id("draw_over"), Id("draw_over_scaled"), Id("mix"), Id("keep_differing"), Id("keep_equal")})
        unclamped |= arg_present(e, id);
    if (unclamped) return;
    // Empty layers clamp to an empty rectangle, which the operations leave alone.
    auto clamp = [](int64_t v, int64_t hi) { return std::max<int64_t>(std::min(v, hi), 0); };
    o.x1 = clamp(o.x1, w - 1);
    o.x2 = clamp(o.x2, w - 1);
    o.y1 = clamp(o.y1, h - 1);
    o.y2 = clamp(o.y2, h - 1);
    // Fine corners clamp to the last whole pixel in hundredths: for w = 320 the limit is 31900.
    o.cx1 = clamp(o.cx1, 100 * w - 100);
    o.cx2 = clamp(o.cx2, 100 * w - 100);
    o.cy1 = clamp(o.cy1, 100 * h - 100);
    o.cy2 = clamp(o.cy2, 100 * h - 100);
}

// Each character of the text drawn into A with the current slot's style, the pen starting at
// the rectangle's corner. Lead bytes as the glyph code has them; a lone lead byte at the end
// is one character.
void draw_text_line(Engine& e, const Operands& o, std::string_view text) {
    // The text is drawn as a single line at y1; each glyph's return value advances the pen along
    // x.
    ensure_font_list(e);
    const TextSlotStyle& s = e.text.slot_styles[e.text.fonts.current_slot % kTextSlots];
    int64_t pen_x = o.x1;
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = uint8_t(text[i]);
        // Lead bytes 0x81..0x9F and 0xE0..0xFC take the next byte with them, but only when a next
        // byte exists.
        size_t n = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && i + 1 < text.size() ? 2 : 1;
        pen_x += draw_glyph(e, text.substr(i, n), s.colour_1, s.colour_2, s.size, s.line_height, s.bold, s.smooth,
                            o.value, pen_x, o.y1, s.transparent_background, o.a);
        i += n;
    }
}

struct FilterOperation {
    Id id;
    // The filter mode handed to apply_pixel_filter.
    int mode;
    // value is compared as its low 32 bits, unsigned, so a negative value such as -1 (0xFFFFFFFF)
    // exceeds every limit.
    uint32_t limit;
    int32_t rectangle_refused;  // the report when a rectangle is given, 0: allowed
};

// The ten filters that take value within a limit, each with its own mode and, for mosaic and
// shuffle, a report for a given rectangle.
constexpr FilterOperation kLimitedFilters[] = {
    {Id("saturation"), kFilterSaturation, 256, 0}, {Id("colour_balance"), kFilterColourBalance, 0xFFFFFF, 0},
    {Id("sepia"), kFilterSepia, 0xFFFFFF, 0}, {Id("brightness"), kFilterBrightness, 256, 0},
    {Id("threshold"), kFilterThreshold, 256, 0}, {Id("flip"), kFilterMirrorVertical, 1, 0},
    {Id("mirror"), kFilterMirrorHorizontal, 1, 0}, {Id("mosaic"), kFilterMosaic, 256, kErrRangeWithMosaic},
    {Id("blur"), kFilterBoxBlur, 256, 0}, {Id("shuffle"), kFilterPixelShuffle, 256, kErrRangeWithShuffle},
    {Id("negative"), kFilterNegative, 1, 0},
};

// The operation of id, or kContinue for the two that let the search go on.
constexpr int kContinue = 0x40000000;

int run_resize(Engine& e, const Operands& o, Id id) {
    int64_t n = arg_low32(e, id);
    // resize1 checks its fine output size in whole pixels (cout_w / 100); the others check out_w
    // and out_h.
    int64_t w = id == Id("resize1") ? o.cout_w / 100 : o.out_w, h = id == Id("resize1") ? o.cout_h / 100 : o.out_h;
    if (w < 1 || w > kMaxOutputSide) {
        report_range(e, Id("out_width"), o.out_w, 1, kMaxOutputSide);
        return -1;
    }
    if (h < 1 || h > kMaxOutputSide) {
        report_range(e, Id("out_height"), o.out_h, 1, kMaxOutputSide);
        return -1;
    }
    // Method 10 for nearest; otherwise 10 times (the id's distance from resize_nearest plus 1),
    // plus the argument's low 32 bits. A distance of 2 with argument 3 gives 33.
    int32_t method = id == Id("resize_nearest") ? 10 : int32_t(low32(10 * (id - Id("resize_nearest") + 1) + n));
    return resize_layer_rect(e, o.a, o.b, o.cx1, o.cy1, o.cx2, o.cy2, o.cout_w, o.cout_h, o.b_indicator, method);
}

// Returns the operation's own result, -1 after a report, or kContinue for text_slot and draw_text.
int run_operation(Engine& e, const Operands& o, Id id) {
    if (id >= Id("resize_nearest") && id <= Id("resize4")) return run_resize(e, o, id);
    if (id == Id("rotate")) {
        if (rectangle_given(e)) {
            report_with_argument(e, kErrRangeWithRotation, Id("rotate"));
            return -1;
        }
        // Rotation uses the angle from value's low 32 bits and method 10 plus the rotate argument.
        return rotate_layer(e, o.a, o.b, o.x1, o.y1, o.x2, o.y2, int32_t(low32(o.value)), o.b_indicator,
                            int32_t(low32(10 + arg_low32(e, Id("rotate")))));
    }
    for (const FilterOperation& f : kLimitedFilters) {
        if (f.id != id) continue;
        uint32_t v = uint32_t(uint64_t(o.value));
        if (v > f.limit) {
            report_range(e, Id("value"), o.value, 0, f.limit);
            return -1;
        }
        if (f.rectangle_refused && rectangle_given(e)) {
            report_with_argument(e, f.rectangle_refused, id);
            return -1;
        }
        return apply_pixel_filter(e, f.mode, o.a, o.b, o.x1, o.y1, o.x2, o.y2, v, o.b_indicator, 0);
    }
    // The fill kind is 1, 2 or 3 by the id's distance from fill_colour; value is passed unchecked.
    if (id >= Id("fill_colour") && id <= Id("fill_argb"))
        return apply_pixel_filter(e, kFilterFill, o.a, o.b, o.x1, o.y1, o.x2, o.y2, o.value, o.b_indicator, id - Id("fill_colour") + 1);
    if (id == Id("text_slot")) {
        set_font_slot(e, arg_low32(e, Id("text_slot")));
        return kContinue;
    }
    if (id == Id("draw_text")) {
        // Without a text argument the command ends at -1.
        if (!arg_present(e, Id("text"))) return -1;
        draw_text_line(e, o, arg_text(e, Id("text")));
        return kContinue;
    }
    if (id >= Id("draw_over") && id <= Id("keep_equal")) {
        // All five layer-to-layer operations need B.
        if (!o.b_indicator) {
            report_with_argument(e, kErrNoDrawTarget, id);
            return -1;
        }
        switch (id.id()) {
            case Id("draw_over").id(): return blit_layer_over(e, o.a, o.b, o.raw_x, o.raw_y, o.x2, o.y2, o.b_indicator);
            case Id("draw_over_scaled").id(): return blit_layer_over_scaled_dest(e, o.a, o.b, o.raw_x, o.raw_y, o.x2, o.y2, o.b_indicator);
            case Id("mix").id():
                // mix without a third layer does nothing and ends with 0.
                if (!o.c) return 0;
                return blend_two_layers(e, o.a, o.b, o.c, o.raw_x, o.raw_y, o.x2, o.y2, o.value, o.b_indicator);
            case Id("keep_differing").id(): return keep_differing_pixels(e, o.a, o.b, o.raw_x, o.raw_y, o.x2, o.y2, o.value, o.b_indicator);
            default: return keep_equal_pixels(e, o.a, o.b, o.raw_x, o.raw_y, o.x2, o.y2, o.value, o.b_indicator);
        }
    }
    if (id == Id("trim")) {
        // trim takes value 0..15 only, checked on its low 32 bits as unsigned.
        if (uint32_t(uint64_t(o.value)) > 15) {
            report_range(e, Id("value"), o.value, 0, 15);
            return -1;
        }
        return trim_transparent_edges(e, o.a, o.b, o.b_indicator, int32_t(o.value & 0xFF));
    }
    if (id == Id("grow"))
        return expand_canvas(e, o.a, o.b, o.b_indicator, o.margin[0], o.margin[1], o.margin[2], o.margin[3]);
    if (id == Id("copy_with_look") || id == Id("copy")) {
        if (!o.b_indicator) {
            report_with_argument(e, kErrNoCopyTarget, id);
            return -1;
        }
        // The copy writes into B over A's clamped rectangle, so B is required.
        return apply_pixel_filter(e, id == Id("copy_with_look") ? kFilterCopyWithAttributes : kFilterCopy, o.a, o.b, o.x1, o.y1, o.x2,
                                  o.y2, o.value, o.b_indicator, 0);
    }
    if (id == Id("swap") || id == Id("swap_look")) {
        if (rectangle_given(e)) {
            report_with_argument(e, kErrRangeWithSwap, id);
            return -1;
        }
        if (!o.b_indicator) {
            report_with_argument(e, kErrNoSwapLayer, id);
            return -1;
        }
        // Mode 1 swaps names and places; mode 2 also swaps the look (see swap_layers).
        return swap_layers(e, o.a, o.b, id == Id("swap") ? 1 : 2);
    }
    // sprite: the paste's failure is logged there and does not stop the script.
    if (o.b_indicator) paste_layer_sprite(e, o.a, o.b);
    return 0;
}

// The operation arguments in the order the command looks for them.
constexpr Id kOperationOrder[] = {
    Id("resize_nearest"), Id("resize1"), Id("resize2"), Id("resize3"),
    Id("resize4"), Id("rotate"), Id("saturation"), Id("colour_balance"),
    Id("sepia"), Id("brightness"), Id("threshold"), Id("flip"),
    Id("mirror"), Id("mosaic"), Id("blur"), Id("shuffle"),
    Id("negative"), Id("fill_colour"), Id("fill_alpha"), Id("fill_argb"),
    Id("text_slot"), Id("draw_text"), Id("draw_over"), Id("draw_over_scaled"),
    Id("mix"), Id("keep_differing"), Id("keep_equal"), Id("trim"),
    Id("grow"), Id("copy_with_look"), Id("copy"), Id("swap"),
    Id("swap_look"), Id("sprite")};

}  // namespace

// Both keys are read before either relink, so b takes a's key from before a moved.
bool swap_layer_positions(ObjectNode* a, ObjectNode* b) {
    if (!a || !b) return false;
    int64_t key_a = a->order_key, key_b = b->order_key;
    relink_tree_node(a, key_b);
    relink_tree_node(b, key_a);
    return true;
}

int swap_layers(Engine&, ObjectNode* a, ObjectNode* b, int mode) {
    // Both nodes are marked dirty while they still stand at their current places in the tree.
    propagate_dirty(a);
    propagate_dirty(b);
    swap_layer_positions(a, b);
    std::swap(a->name, b->name);
    std::swap(a->name_length, b->name_length);
    // Each hash follows its name but keeps its own node's kind, so a group never answers a
    // lookup for a leaf.
    a->name_hash = object_name_hash(a->name, a->kind);
    b->name_hash = object_name_hash(b->name, b->kind);
    LayerState* sa = layer_body(a);
    LayerState* sb = layer_body(b);
    // Missing or shared bodies leave the swap at names and tree places, with success.
    if (!sa || !sb || sa == sb) return 0;
    // Positions swap in both modes; mode 2 adds visibility, opacity, mask and blend mode.
    std::swap(sa->x, sb->x);
    std::swap(sa->y, sb->y);
    if (mode == 2) {
        std::swap(sa->visible, sb->visible);
        std::swap(sa->opacity, sb->opacity);
        std::swap(sa->mask_progress, sb->mask_progress);
        std::swap(sa->mask_softness, sb->mask_softness);
        std::swap(sa->blend_mode, sb->blend_mode);
    }
    return 0;
}

int cmd_layer_image_operation(Engine& e) {
    // A failed argument fetch ends the command before any layer is touched.
    if (fetch_command_args(e, Id::code) < 0) return -1;
    return run_layer_image_operation(e);
}

int run_layer_image_operation(Engine& e) {
    std::string path;
    int kind = resolve_object_path(e, path, arg_text(e, Id("source")), e.script.layer_folder, false);
    if (kind < 0) return -1;
    Operands o;
    // A group path looks up a group node, and any other path looks up a leaf.
    o.a = find_layer_node(e, e.script.layer_root.get(), path, kind == 1 ? kFindGroup : kFindLeaf);
    LayerState* a = layer_body(o.a);
    // A source without a body ends the command quietly with 0.
    if (!a) return 0;
    if (kind == 1) {
        // The group's pixels must show its children as they are now.
        a->whole_dirty = 1;
        a->needs_composite = 1;
        // The update rectangle covers the whole group, inclusive: 0, 0 to width - 1, height - 1.
        a->update_rect = InclusiveRect64{0, 0, int64_t(a->width) - 1, int64_t(a->height) - 1};
        composite_group(e, o.a, 1);
    }
    if (arg_present(e, Id("target")) || arg_present(e, Id("third"))) {
        o.b = target_layer(e, Id("target"));
        if (!o.b) return -1;
        // b_indicator is 2 when a third layer is named, otherwise 1; the operations receive it
        // with B.
        o.b_indicator = arg_present(e, Id("third")) ? 2 : 1;
    }
    if (arg_present(e, Id("third"))) {
        o.c = target_layer(e, Id("third"));
        if (!o.c) return -1;
    }
    read_operands(e, o);
    for (Id id : kOperationOrder) {
        if (!arg_present(e, id)) continue;
        int result = run_operation(e, o, id);
        if (result == kContinue) continue;
        // The first operation that does not continue ends the command, so later operation
        // arguments are ignored.
        return result != 0 ? -1 : 0;
    }
    set_font_slot(e, 0);
    return 0;
}

}  // namespace vantox
