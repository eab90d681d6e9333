// Layer bodies, nodes, pixel buffers and the dirty rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/hooks.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "script/object_roots.h"
#include "support/test_game.h"
#include "text/message.h"

namespace vantox {
namespace layer_test {
namespace {

// Each test gets a fresh game. `e` is declared after `game`, so it is bound only after the game is
// built.
struct LayerFixture : ::testing::Test {
    test::TestGame game;
    Engine& e = game.engine();

    // Building the layer and object trees must succeed before any node is made. The first child of
    // root is W0.
    void SetUp() override { ASSERT_EQ(init_object_trees(e), 0); }
    ObjectNode* root() { return e.script.layer_root.get(); }

    // A layer with a body at (x, y) of size w x h.
    ObjectNode* layer(std::string_view path, uint8_t group, int64_t x, int64_t y, int32_t w, int32_t h,
                      int64_t key = 0) {
        ObjectNode* n = create_layer_node(e, root(), path, group, key);
        EXPECT_NE(n, nullptr) << path;
        LayerState* s = new_layer_state(e, n);
        s->x = x;
        s->y = y;
        s->width = w;
        s->height = h;
        return n;
    }
    // Collects the codes of every report raised so far, in order.
    std::vector<int32_t> codes() {
        std::vector<int32_t> out;
        for (auto& r : e.core.errors.reports) out.push_back(r.code);
        return out;
    }
};

bool same_rect(const InclusiveRect64& a, const InclusiveRect64& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(LayerFixture, NewBodiesHaveTheirDefaults) {
    ObjectNode* n = create_layer_node(e, root(), "W0/a", 0, 0);
    LayerState* s = new_layer_state(e, n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ref_count, 1);
    EXPECT_EQ(s->width, 1);
    EXPECT_EQ(s->height, 1);
    EXPECT_EQ(s->opacity, 256);
    EXPECT_EQ(s->mask_progress, 256);
    EXPECT_EQ(s->visible, 1);
    EXPECT_EQ(s->level_attr, 128);
    EXPECT_EQ(s->colour_attr, 0x808080);
    EXPECT_TRUE(s->mask_path.empty());
    // A null node gives no body.
    EXPECT_EQ(new_layer_state(e, nullptr), nullptr);
}

TEST_F(LayerFixture, SharedBodyIsFreedWithItsLastNode) {
    ObjectNode* a = layer("W0/a", 0, 0, 0, 4, 4);
    ObjectNode* b = create_layer_node(e, root(), "W0/b", 0, 1);
    LayerState* body = layer_body(a);
    // share_layer_state hands back the same body and counts the second holder.
    EXPECT_EQ(share_layer_state(b, body), body);
    EXPECT_EQ(body->ref_count, 2);
    body->pixels = alloc_pixel_buffer(e, nullptr, 4, 4, "a");
    // Freeing a drops the count to 1, and the body stays registered because b still holds it.
    free_layer_node(e, a);
    EXPECT_EQ(e.graphics.layer_bodies.count(body), 1u);
    EXPECT_EQ(body->ref_count, 1);
    free_layer_node(e, b);
    EXPECT_EQ(e.graphics.layer_bodies.count(body), 0u);  // ASan/LSan see the rest
    // With both nodes freed, W0 (root's first child) has no children left.
    EXPECT_EQ(root()->first_child->first_child, nullptr);
}

TEST_F(LayerFixture, FreeingAGroupFreesItsSubtree) {
    layer("W0/g", 1, 0, 0, 10, 10);
    layer("W0/g/x", 0, 0, 0, 1, 1);
    ObjectNode* g2 = layer("W0/g/h", 1, 0, 0, 1, 1);
    layer("W0/g/h/y", 0, 0, 0, 1, 1);
    size_t before = e.graphics.layer_nodes.size();
    // g2->parent is g, so this frees g, g/x, g/h and g/h/y: four nodes and all four bodies.
    free_layer_node(e, g2->parent);
    EXPECT_EQ(e.graphics.layer_nodes.size(), before - 4);
    EXPECT_TRUE(e.graphics.layer_bodies.empty());
}

// Whoever keeps a layer node is told when it goes with its group, once, however often the
// engine was connected (the harness connects it, and a start connects it again).
TEST_F(LayerFixture, AFreedLayerIsLetGoByTheTextAndTheWindows) {
    // The hooks are installed once more here. The listener count must stay at 2 rather than grow
    // with each install.
    install_engine_hooks(e);
    EXPECT_EQ(e.graphics.layer_freed_listeners.size(), 2u);
    ObjectNode* group = layer("W0/g", 1, 0, 0, 10, 10);
    ObjectNode* msg = layer("W0/g/msg", 0, 0, 0, 4, 4);
    ObjectNode* drag = layer("W0/g/drag", 0, 0, 0, 4, 4);
    set_text_layer(e, msg);
    // The drag state holds the node directly, so freeing the group must clear it through a
    // listener.
    e.windows.drag_layer = {1, drag};
    free_layer_node(e, group);
    EXPECT_EQ(e.text.message.text_layer, nullptr);
    EXPECT_EQ(e.windows.drag_layer.node, nullptr);
    EXPECT_TRUE(e.graphics.layer_bodies.empty());
}

TEST_F(LayerFixture, LookupKindsAndMissingSegments) {
    layer("W0/same", 0, 0, 0, 1, 1);
    ObjectNode* g = layer("W0/grp", 1, 0, 0, 1, 1);
    ObjectNode* leaf_in_g = layer("W0/grp/in", 0, 0, 0, 1, 1);
    ObjectNode* leaf = find_layer_node(e, root(), "W0/same", kFindLeaf);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(find_layer_node(e, root(), "W0/same", kFindGroup), nullptr);
    EXPECT_EQ(find_layer_node(e, root(), "W0/same", kFindEither), leaf);
    EXPECT_EQ(find_layer_node(e, root(), "W0/grp", kFindLeaf), nullptr);
    EXPECT_EQ(find_layer_node(e, root(), "W0/grp", kFindGroup), g);
    EXPECT_EQ(find_layer_node(e, root(), "W0/grp/in", kFindLeaf), leaf_in_g);
    EXPECT_TRUE(codes().empty());
    // Only the last segment missing: null, no report.
    EXPECT_EQ(find_layer_node(e, root(), "W0/grp/none", kFindLeaf), nullptr);
    EXPECT_TRUE(codes().empty());
    // A missing middle segment is reported, and so is creating below it.
    EXPECT_EQ(find_layer_node(e, root(), "W0/none/x", kFindLeaf), nullptr);
    EXPECT_EQ(create_layer_node(e, root(), "W0/none/x", 0, 0), nullptr);
    EXPECT_EQ(codes(), (std::vector<int32_t>{100230, 100230}));
    EXPECT_EQ(find_layer_node(e, nullptr, "W0", kFindEither), nullptr);
}

TEST_F(LayerFixture, ShiftJisNameWithSlashOrYenTrailByte) {
    // 0x83 0x5C and 0x83 0x2F: the trail bytes are '\' and '/', never a separator.
    const std::string name = "W0/\x83\x5C\x83\x2F";
    ObjectNode* n = layer(name, 0, 0, 0, 1, 1);
    // The stored name is all four bytes, so neither trail byte split the path.
    EXPECT_EQ(n->name, "\x83\x5C\x83\x2F");
    EXPECT_EQ(find_layer_node(e, root(), name, kFindLeaf), n);
}

TEST_F(LayerFixture, PropagateDirtyRules) {
    ObjectNode* w0 = find_layer_node(e, root(), "W0", kFindGroup);
    LayerState* screen = new_layer_state(e, w0);
    screen->width = 640;
    screen->height = 480;
    // g sits at (100, 50) and is 30 x 30. a covers g's columns and rows 0..9 and b covers 20..29,
    // so their union is g's whole 0..29 box.
    ObjectNode* g = layer("W0/g", 1, 100, 50, 30, 30);
    ObjectNode* a = layer("W0/g/a", 0, 0, 0, 10, 10);
    ObjectNode* b = layer("W0/g/b", 0, 20, 20, 10, 10);
    ObjectNode* out = layer("W0/g/out", 0, 30, 0, 5, 5);  // x >= parent width
    LayerState* gs = layer_body(g);

    propagate_dirty(a);
    propagate_dirty(b);
    EXPECT_TRUE(same_rect(gs->update_rect, InclusiveRect64{0, 0, 29, 29}));
    // Two marks still count as one change until the reset.
    EXPECT_EQ(gs->change_count, 1u);
    EXPECT_EQ(gs->changed, 1);
    EXPECT_EQ(layer_body(a)->changed, 0);  // the node's own body is not marked
    // The screen's rectangle is g's box shifted by g's position: 100..129 across and 50..79 down.
    EXPECT_TRUE(same_rect(screen->update_rect, InclusiveRect64{100, 50, 129, 79}));

    reset_dirty_rects(root()->first_child);
    EXPECT_TRUE(same_rect(gs->present_dirty, kEmptyDirtyRect));
    EXPECT_TRUE(same_rect(screen->present_dirty, kEmptyDirtyRect));
    EXPECT_EQ(gs->change_count, 0u);
    EXPECT_EQ(screen->needs_composite, 0);

    // out starts at x = 30, equal to g's width, so g is neither marked nor set to composite. The
    // screen is still marked with g's full rectangle.
    propagate_dirty(out);
    EXPECT_EQ(gs->changed, 0);
    EXPECT_EQ(gs->needs_composite, 0);
    EXPECT_EQ(screen->changed, 1);  // the walk goes on with the parent's rectangle
    EXPECT_TRUE(same_rect(screen->update_rect, InclusiveRect64{100, 50, 129, 79}));
}

TEST_F(LayerFixture, PositionsUseTheLow32Bits) {
    ObjectNode* w0 = find_layer_node(e, root(), "W0", kFindGroup);
    LayerState* screen = new_layer_state(e, w0);
    screen->width = 100;
    screen->height = 100;
    // x is 2^32 + 5, and only its low 32 bits count, giving 5. The inclusive box is 5..8 across
    // and -3..0 down.
    ObjectNode* a = layer("W0/a", 0, int64_t(0x100000000) + 5, -3, 4, 4);
    propagate_dirty(a);
    EXPECT_TRUE(same_rect(screen->update_rect, InclusiveRect64{5, -3, 8, 0}));
}

TEST_F(LayerFixture, InvalidateLayerUpCoversFromTheOrigin) {
    ObjectNode* w0 = find_layer_node(e, root(), "W0", kFindGroup);
    LayerState* screen = new_layer_state(e, w0);
    screen->width = 640;
    screen->height = 480;
    // g spans -50..149 across the screen. The first mark starts its rectangle at 0 rather than
    // -50, and the screen is covered in full.
    ObjectNode* g = layer("W0/g", 1, -50, 0, 200, 100);
    EXPECT_EQ(invalidate_layer_up(g), 0);
    LayerState* gs = layer_body(g);
    EXPECT_TRUE(same_rect(gs->update_rect, InclusiveRect64{0, 0, 149, 99}));
    EXPECT_EQ(gs->needs_composite, 1);
    EXPECT_TRUE(same_rect(screen->update_rect, InclusiveRect64{0, 0, 639, 479}));
    // The second mark widens g's rectangle to -50, and g's change count reaches 2.
    invalidate_layer_up(g);  // a second marking grows by the node's own rectangle
    EXPECT_TRUE(same_rect(gs->update_rect, InclusiveRect64{-50, 0, 149, 99}));
    EXPECT_EQ(gs->change_count, 2u);
}

TEST_F(LayerFixture, PixelBufferSizesAndRefusals) {
    // 640 * 480 * 4 is 1228800. The extra 2564 bytes are one spare row of 2560 plus one spare
    // pixel, and zero size still gets the spare pixel's 4 bytes.
    EXPECT_EQ(pixel_buffer_bytes(640, 480), 1231364);
    EXPECT_EQ(pixel_buffer_bytes(0, 0), 4);
    // 40000 x 40000 wraps in 32 bits to a small size; here it is refused.
    EXPECT_EQ(pixel_buffer_bytes(40000, 40000), -1);
    EXPECT_EQ(pixel_buffer_bytes(-1, 5), -1);
    EXPECT_EQ(pixel_buffer_bytes(INT64_MAX, INT64_MAX), -1);

    uint8_t* p = alloc_pixel_buffer(e, nullptr, 3, 2, "x");
    ASSERT_NE(p, nullptr);
    // Bytes 24..39 of a 3 x 2 buffer are the 12-byte spare row and the 4-byte spare pixel, and
    // they start zeroed.
    for (int i = 24; i < 24 + 16; ++i) EXPECT_EQ(p[i], 0);  // spare row and pixel
    std::memset(p, 7, 24);
    p = alloc_pixel_buffer(e, p, 3, 3, "x");  // grows and keeps the old bytes
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[23], 7);
    // The buffer is released with std::free, so alloc_pixel_buffer must allocate it in a
    // malloc-compatible way.
    std::free(p);
    EXPECT_TRUE(codes().empty());

    // Both refusals return null, each raises a report, and either one sets the closing flag.
    EXPECT_EQ(alloc_pixel_buffer(e, nullptr, 40000, 40000, "big.png"), nullptr);
    EXPECT_EQ(alloc_pixel_buffer(e, nullptr, -4, 4, nullptr), nullptr);
    EXPECT_EQ(codes(), (std::vector<int32_t>{100010, 100010}));  // out of memory, no file named
    EXPECT_EQ(e.core.closing_flag, 1);
}

TEST_F(LayerFixture, TransparentPixelsBecomeMidGrey) {
    ObjectNode* n = layer("W0/a", 0, 0, 0, 3, 2);
    LayerState* s = layer_body(n);
    s->pixels = alloc_pixel_buffer(e, nullptr, 3, 2, "a");
    for (int i = 0; i < 6; ++i) {
        // Only pixel 4 has a non-zero alpha (0x01). The others are alpha 0 and must be replaced,
        // even though their colour bits are set.
        uint32_t v = i == 4 ? 0x01020304u : 0x00FF00FFu;
        std::memcpy(s->pixels + 4 * i, &v, 4);
    }
    fill_transparent_pixels(*s);
    for (int i = 0; i < 6; ++i) {
        uint32_t v;
        std::memcpy(&v, s->pixels + 4 * i, 4);
        // The pixel with alpha 1 keeps its value. Every pixel with alpha 0 is replaced by
        // kTransparentFill.
        EXPECT_EQ(v, i == 4 ? 0x01020304u : kTransparentFill);
    }
}

}  // namespace
}  // namespace layer_test
}  // namespace vantox
