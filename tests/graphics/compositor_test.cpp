// The compositor against an independent scalar reference, with no pool and with one and two
// render workers, plus the cases its rules are defined by.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "graphics/blend_reference.h"
#include "script/object_roots.h"
#include "support/test_game.h"

namespace vantox {
namespace compositor_test {
namespace {

// ---- the reference: a snapshot of the tree, composited by plain loops ----

struct FreeDeleter {
    // Frees with std::free because snapshot allocates pixels with std::malloc; a default
    // unique_ptr would call delete on them.
    void operator()(uint8_t* p) const { std::free(p); }
};

// One layer as the reference sees it, deep-copied from the engine tree by snapshot;
// Reference::composite then changes pixels, has_alpha, present and whole_dirty in place, as the
// engine does to the real tree.
struct RefLayer {
    std::string name;
    bool group = false;
    int64_t x = 0, y = 0;
    int32_t w = 0, h = 0;
    // Opacity runs 0..256 with 256 as full, mode picks a case of reference_mode (above 18 is drawn
    // as 0), and progress 256 leaves a mask with no effect.
    int opacity = 256, mode = 0, visible = 1, has_alpha = 0, progress = 256, softness = 0, skip = 0;
    std::string mask_path;
    bool needs = false, whole_dirty = false;
    // update is the area to recomposite and present the area reported as changed, both inclusive
    // and in the group's own pixel coordinates.
    InclusiveRect64 update{}, present{};
    std::unique_ptr<uint8_t, FreeDeleter> pixels;  // malloc'd like the engine's, so alignment matches
    std::vector<std::unique_ptr<RefLayer>> children;
};

// Copies a node and, recursively, every child that has a layer body, keeping the engine's child
// order; expect_same_groups relies on that order to pair children by position.
std::unique_ptr<RefLayer> snapshot(const ObjectNode* n) {
    auto r = std::make_unique<RefLayer>();
    const LayerState& s = *layer_body(n);
    r->name = n->name;
    r->group = n->kind == kGroupNode;
    r->x = int32_t(s.x);
    r->y = int32_t(s.y);
    r->w = s.width;
    r->h = s.height;
    r->opacity = s.opacity;
    r->mode = s.blend_mode;
    r->visible = s.visible;
    r->has_alpha = s.has_alpha;
    r->progress = s.mask_progress;
    r->softness = s.mask_softness;
    r->skip = s.skip_composite;
    r->mask_path = s.mask_path;
    r->needs = s.needs_composite;
    r->whole_dirty = s.whole_dirty;
    r->update = s.update_rect;
    r->present = s.present_dirty;
    if (s.pixels) {
        // The size is computed in size_t, so width times height times four cannot overflow int
        // first.
        size_t bytes = size_t(s.width) * size_t(s.height) * 4;
        // Four bytes past the image are allocated and left unset; only the image bytes are copied.
        r->pixels.reset(static_cast<uint8_t*>(std::malloc(bytes + 4)));
        std::memcpy(r->pixels.get(), s.pixels, bytes);
    }
    // Children without a layer body are left out here and in expect_same_groups alike, so indices
    // stay aligned.
    for (const ObjectNode* c = n->first_child; c; c = c->next)
        if (layer_body(c)) r->children.push_back(snapshot(c));
    return r;
}

// Builds the weight for each mask byte value from progress p, softness s and opacity o. At s 256
// it is a hard step: p 64 gives 256 for bytes 192 and up, 0 below. Otherwise it is a ramp capped
// at 255 plus one: p 100, s 0 gives 100 + 1 = 101 for every byte, and o 128 then gives (101 * 128)
// >> 8 = 50. There is no lower bound, so with a high softness and a low progress the weights go
// negative.
void reference_weights(int32_t* w, int p, int s, int o) {
    for (int i = 0; i < 256; ++i) {
        int v;
        if (s == 256) {
            v = i >= 256 - p ? 256 : 0;
        } else {
            v = ((i * s) >> 1) + (s >> 1) * p - 128 * s + p;
            v = std::min(v, 255) + 1;
        }
        w[i] = (v * o) >> 8;
    }
}

struct Reference {
    const PixelKernelTable& model;
    RefLayer* screen;  // masks are looked up among its leaves (the current folder)

    // Looks only among the screen's direct children, returns the first non-group leaf of that
    // name, and gives null both when none exists and when it has no pixels, so such a layer is
    // drawn unmasked.
    RefLayer* mask_for(const RefLayer& c) {
        for (auto& m : screen->children)
            if (!m->group && m->name == c.mask_path) return m->pixels ? m.get() : nullptr;
        return nullptr;
    }

    // Draws a group's children into its own pixels over the clamped update rectangle and returns
    // 0, or -1 when a mask's size differs from its layer's. Nested groups get has_alpha 0 and the
    // top group 1, set on entry, so a group that is never visited keeps its old value.
    int composite(RefLayer& g, bool nested) {
        g.has_alpha = nested ? 0 : 1;
        if (!g.pixels || !g.needs || g.w <= 0 || g.h <= 0) return 0;
        // Clamps the update rectangle to the canvas: on a 61 by 47 group, {-5, 3, 100, 10} becomes
        // {0, 3, 60, 10}.
        InclusiveRect64 u{std::clamp<int64_t>(g.update.left, 0, g.w - 1), std::clamp<int64_t>(g.update.top, 0, g.h - 1),
                 std::clamp<int64_t>(g.update.right, 0, g.w - 1), std::clamp<int64_t>(g.update.bottom, 0, g.h - 1)};
        // An inverted rectangle draws nothing, but a pending whole_dirty is still reported as the
        // whole layer.
        if (u.left > u.right || u.top > u.bottom) {
            if (g.whole_dirty) g.present = InclusiveRect64{0, 0, g.w - 1, g.h - 1}, g.whole_dirty = false;
            return 0;
        }
        // present grows to the union of what it already held and the area about to be redrawn.
        g.present = InclusiveRect64{std::min(g.present.left, u.left), std::min(g.present.top, u.top),
                           std::max(g.present.right, u.right), std::max(g.present.bottom, u.bottom)};
        if (g.whole_dirty) g.present = InclusiveRect64{0, 0, g.w - 1, g.h - 1}, g.whole_dirty = false;
        size_t first = 0;
        bool covered = false;
        // Walks from the topmost child down to find the highest one that is visible, normal mode,
        // fully opaque, without alpha, with no active mask, and covering the whole update area.
        // Drawing starts there and the clear is skipped, so nothing below it, nested groups
        // included, is touched.
        for (size_t i = g.children.size(); i-- > 0;) {
            const RefLayer& c = *g.children[i];
            if (c.visible == 1 && c.mode == 0 && c.opacity == 256 && c.has_alpha == 0 &&
                (c.mask_path.empty() || c.progress == 256) && c.x <= u.left && c.y <= u.top &&
                c.x + c.w - 1 >= u.right && c.y + c.h - 1 >= u.bottom) {
                first = i;
                covered = true;
                break;
            }
        }
        // With no such occluder, the update area is first set to zero bytes, so stale canvas bytes
        // never show through.
        if (!covered)
            for (int64_t y = u.top; y <= u.bottom; ++y)
                std::memset(g.pixels.get() + (y * g.w + u.left) * 4, 0, size_t(u.right - u.left + 1) * 4);
        // A nested group is recomposited before the checks that skip drawing it, so its own canvas
        // is brought up to date even when it is hidden or outside the area.
        for (size_t i = first; i < g.children.size(); ++i) {
            RefLayer& c = *g.children[i];
            if (c.group) composite(c, true);
            // The part of the child that falls inside the update area, in the group's coordinates.
            int64_t x0 = std::max(c.x, u.left), x1 = std::min(c.x + c.w - 1, u.right);
            int64_t y0 = std::max(c.y, u.top), y1 = std::min(c.y + c.h - 1, u.bottom);
            if (!c.visible || c.opacity == 0 || (!c.mask_path.empty() && c.progress == 0) || c.skip || x0 > x1 ||
                y0 > y1)
                continue;
            // Only layers with a mask path look one up; a mask that cannot be found leaves m null
            // and the layer is drawn unmasked.
            RefLayer* m = c.mask_path.empty() ? nullptr : mask_for(c);
            if (!c.pixels) continue;
            // At progress 256 the mask has no effect and the layer takes the unmasked path.
            bool masked = m && c.progress < 256;
            int32_t weights[256] = {};
            if (masked) {
                // A size mismatch stops the whole group at once: children after this one are not
                // drawn and earlier ones stay drawn.
                if (m->w != c.w || m->h != c.h) return -1;
                reference_weights(weights, c.progress, c.softness, c.opacity);
            }
            // Picks the branch of reference_row: 0 opaque, 1 weighted by alpha, 2 weighted by
            // mask, 3 weighted by mask times alpha.
            int grp = c.has_alpha == 1 ? (masked ? 3 : 1) : (masked ? 2 : 0);
            int mode = c.mode > 18 ? 0 : c.mode;
            int o = std::clamp(c.opacity, 0, 256);
            // Slot 1 means full opacity: 256 >> 8 is 1, while 0..255 give 0. Group 3 always uses
            // slot 0.
            int slot = grp == 3 ? 0 : o >> 8;
            // The source and the mask rows use the same offsets, which the size check above makes
            // valid; the row length passes to reference_row in bytes, four per pixel.
            for (int64_t y = y0; y <= y1; ++y) {
                uint8_t* d = g.pixels.get() + (y * g.w + x0) * 4;
                const uint8_t* s = c.pixels.get() + ((y - c.y) * c.w + (x0 - c.x)) * 4;
                const uint8_t* mp = masked ? m->pixels.get() + ((y - c.y) * c.w + (x0 - c.x)) * 4 : nullptr;
                blend_reference::reference_row(grp, mode, slot, model, d, s, mp, weights, o, (x1 - x0 + 1) * 4,
                                               c.progress, c.softness);
            }
        }
        return 0;
    }
};

// Compares every group's image bytes between the engine tree and the reference snapshot.
void expect_same_groups(const ObjectNode* n, const RefLayer& r, const std::string& where) {
    // Only groups with pixels are compared, and at most the first differing byte of each is
    // reported, so one bad group gives one failure rather than thousands.
    const LayerState& s = *layer_body(n);
    if (r.group && r.pixels) {
        size_t bytes = size_t(s.width) * size_t(s.height) * 4;
        for (size_t i = 0; i < bytes; ++i)
            if (s.pixels[i] != r.pixels.get()[i]) {
                ADD_FAILURE() << where << ": group " << n->name << " pixel " << i / 4 << " byte " << i % 4 << " is "
                              << int(s.pixels[i]) << ", reference " << int(r.pixels.get()[i]);
                return;
            }
    }
    // k counts only children with a layer body, matching snapshot's choice of children.
    size_t k = 0;
    for (const ObjectNode* c = n->first_child; c; c = c->next)
        if (layer_body(c)) expect_same_groups(c, *r.children[k++], where);
}

// ---- scenes ----

struct CompositorFixture : ::testing::Test {
    test::TestGame game;
    Engine& e = game.engine();
    ObjectNode* w0 = nullptr;

    void SetUp() override {
        // Each test starts from W0 with a 61 by 47 canvas of stale 0x5A bytes and a pending
        // whole-layer report.
        ASSERT_EQ(init_object_trees(e), 0);
        w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        make_group(w0, 0, 0, 61, 47);
    }
    void TearDown() override { stop_render_workers(e); }

    // whole_dirty makes the group's first composite report its whole canvas as changed.
    void make_group(ObjectNode* n, int64_t x, int64_t y, int32_t w, int32_t h) {
        LayerState* s = new_layer_state(e, n);
        s->x = x, s->y = y, s->width = w, s->height = h;
        s->pixels = alloc_pixel_buffer(e, nullptr, w, h, "group");
        std::memset(s->pixels, 0x5A, size_t(w) * h * 4);  // stale bytes the compositor must clear
        s->whole_dirty = 1;
    }
    // All bytes, alpha included, come from rng, so the same seed always gives the same scene.
    ObjectNode* leaf(std::string_view path, int64_t x, int64_t y, int32_t w, int32_t h, std::mt19937& rng,
                     int64_t key) {
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), path, 0, key);
        LayerState* s = new_layer_state(e, n);
        s->x = x, s->y = y, s->width = w, s->height = h;
        s->pixels = alloc_pixel_buffer(e, nullptr, w, h, "leaf");
        for (int64_t i = 0; i < int64_t(w) * h * 4; ++i) s->pixels[i] = uint8_t(rng());
        return n;
    }
    // The colour is copied in native byte order; pixel reads it back the same way, so tests
    // compare whole 32-bit values as written.
    ObjectNode* solid(std::string_view path, int64_t x, int64_t y, int32_t w, int32_t h, uint32_t colour,
                      int64_t key) {
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), path, 0, key);
        LayerState* s = new_layer_state(e, n);
        s->x = x, s->y = y, s->width = w, s->height = h;
        s->pixels = alloc_pixel_buffer(e, nullptr, w, h, "solid");
        for (int64_t i = 0; i < int64_t(w) * h; ++i) std::memcpy(s->pixels + 4 * i, &colour, 4);
        return n;
    }
    // Reads one pixel in the layer's own coordinates, rows of width pixels, four bytes each.
    uint32_t pixel(ObjectNode* n, int64_t x, int64_t y) {
        const LayerState& s = *layer_body(n);
        uint32_t v;
        std::memcpy(&v, s.pixels + (y * s.width + x) * 4, 4);
        return v;
    }
    // Composites the screen in the engine and in the reference and compares.
    int frame(const PixelKernelTable& model, const std::string& where) {
        // The snapshot must be taken before the engine composites, so both start from the same
        // bytes and dirty state; then the return codes, every group's pixels and the reported
        // present area must all match.
        auto ref = snapshot(w0);
        Reference reference{model, ref.get()};
        int want = reference.composite(*ref, false);
        int got = composite_group(e, w0, 0);
        EXPECT_EQ(got, want) << where;
        expect_same_groups(w0, *ref, where);
        const InclusiveRect64& p = layer_body(w0)->present_dirty;
        EXPECT_TRUE(p.left == ref->present.left && p.top == ref->present.top && p.right == ref->present.right &&
                    p.bottom == ref->present.bottom)
            << where;
        return got;
    }
};

// A random scene: a background, leaves of every mode, opacity and alpha kind, masks, a nested
// group partly off-screen, then a run of frames that move and change layers.
void run_random_scenes(CompositorFixture& f, int workers, KernelLevel level) {
    // The engine uses the best kernels the CPU allows at this level, while the reference uses the
    // scalar kernels of the same level, so any difference in the faster kernels or the compositor
    // shows up as a byte mismatch.
    Engine& e = f.e;
    CpuFeatures cpu = detect_cpu_features();
    e.graphics.pixel_kernel_table = best_pixel_kernels(level, cpu);
    PixelKernelTable model = scalar_pixel_kernels(level);
    if (workers > 0) {
        // ASSERT_EQ returns from this function on failure, so no scene runs without its workers.
        ASSERT_EQ(start_render_workers(e, workers), 0);
        e.graphics.render_workers->inline_job_pixels = 0;  // these small scenes go to the workers too
    }
    std::mt19937 rng(1234);  // the same scenes whatever the worker count
    // 256 appears twice, so about a third of the draws are at full opacity; 0 tests the skip and 1
    // to 255 the weighted path.
    const int opacities[] = {0, 1, 128, 255, 256, 256};
    std::vector<ObjectNode*> leaves;
    // The mask is drawn nowhere (hidden) and sized like the layers that use it.
    ObjectNode* mask = f.leaf("W0/m", 0, 0, 13, 9, rng, -100);
    layer_body(mask)->visible = 0;
    leaves.push_back(f.leaf("W0/bg", -3, -2, 70, 30, rng, 0));
    // The group reaches x 69 and y 54, beyond the 61 by 47 screen, so its edges are clipped.
    ObjectNode* g = create_layer_node(e, e.script.layer_root.get(), "W0/g", 1, 50);
    f.make_group(g, 30, 20, 40, 35);
    // Five of the 21 leaves (i % 4 == 3) go into the nested group, seven are masked and sized 13
    // by 9 like the mask, and i % 19 gives each of the 19 modes at least once.
    for (int i = 0; i < 21; ++i) {
        bool in_group = i % 4 == 3;
        std::string path = (in_group ? "W0/g/l" : "W0/l") + std::to_string(i);
        bool masked = i % 3 == 1;
        int32_t w = masked ? 13 : int32_t(1 + rng() % 30), h = masked ? 9 : int32_t(1 + rng() % 25);
        ObjectNode* n = f.leaf(path, int64_t(rng() % 70) - 10, int64_t(rng() % 55) - 10, w, h, rng, int64_t(i % 5));
        LayerState& s = *layer_body(n);
        s.blend_mode = uint8_t(i % 19);  // every mode in every run
        s.opacity = int16_t(opacities[rng() % 6]);
        s.has_alpha = uint8_t(rng() % 2);
        if (masked) {
            s.mask_path = "m";
            // Progress 0 skips the layer and 256 disables the mask, while softness 256 takes the
            // hard-step weights.
            s.mask_progress = int16_t(std::vector<int>{0, 1, 100, 255, 256}[rng() % 5]);
            s.mask_softness = int16_t(std::vector<int>{0, 7, 128, 255, 256}[rng() % 5]);
        }
        leaves.push_back(n);
    }
    // Both groups start fully invalid, the inner one first.
    invalidate_layer_up(g);
    invalidate_layer_up(f.w0);
    // Each step composites, checks and clears the dirty rectangles, then changes one layer on even
    // steps and two on odd ones.
    for (int step = 0; step < 40; ++step) {
        std::string where = "workers " + std::to_string(workers) + " level " + std::to_string(int(level)) +
                            " step " + std::to_string(step);
        EXPECT_EQ(f.frame(model, where), 0);
        reset_dirty_rects(e.script.layer_root->first_child);
        // Change one or two layers the way the commands do.
        for (int c = 0; c < 1 + step % 2; ++c) {
            ObjectNode* n = leaves[rng() % leaves.size()];
            LayerState& s = *layer_body(n);
            // propagate_dirty runs once before the change and once after it, so both states of the
            // layer go through it.
            propagate_dirty(n);
            // Moves the layer, changes its opacity, toggles its visibility, sets a mask progress
            // (ignored by layers without a mask path), or inverts one random byte of its pixels.
            switch (rng() % 5) {
                case 0: s.x += int64_t(rng() % 21) - 10, s.y += int64_t(rng() % 15) - 7; break;
                case 1: s.opacity = int16_t(opacities[rng() % 6]); break;
                case 2: s.visible ^= 1; break;
                case 3: s.mask_progress = int16_t(rng() % 257); break;
                case 4: s.pixels[rng() % (size_t(s.width) * s.height * 4)] ^= 0xFF; break;
            }
            propagate_dirty(n);
        }
    }
}

// These four tests run the same scenes without a pool and with one or two workers, at both kernel
// levels.
TEST_F(CompositorFixture, RandomScenesMatchTheReferenceWithoutPool) {
    run_random_scenes(*this, 0, KernelLevel::level1);
}
TEST_F(CompositorFixture, RandomScenesMatchTheReferenceWithOneWorker) {
    run_random_scenes(*this, 1, KernelLevel::level3);
}
TEST_F(CompositorFixture, RandomScenesMatchTheReferenceWithTwoWorkers) {
    run_random_scenes(*this, 2, KernelLevel::level1);
}
TEST_F(CompositorFixture, RandomScenesMatchTheReferenceWithTwoWorkersLevel3) {
    run_random_scenes(*this, 2, KernelLevel::level3);
}

// A full-screen opaque solid on top must be the only thing drawn; the group below keeps its 0x5A
// bytes and its has_alpha value.
TEST_F(CompositorFixture, OccluderHidesWhatIsBelowIt) {
    ObjectNode* g = create_layer_node(e, e.script.layer_root.get(), "W0/below", 1, 0);
    make_group(g, 0, 0, 10, 10);
    invalidate_layer_up(g);
    ObjectNode* top = solid("W0/top", -5, -5, 100, 100, 0xFF112233, 10);
    invalidate_layer_up(w0);
    ASSERT_EQ(composite_group(e, w0, 0), 0);
    EXPECT_EQ(pixel(w0, 0, 0), 0xFF112233u);
    // The group under the occluder was neither recomposited nor marked drawn.
    EXPECT_EQ(pixel(g, 0, 0), 0x5A5A5A5Au);
    EXPECT_EQ(layer_body(g)->has_alpha, 0);  // never visited: the default stays

    // An occluder under a mask at progress 256 still occludes; at 255 it does not.
    solid("W0/m", 0, 0, 100, 100, 0xFF000000, -1);
    LayerState& t = *layer_body(top);
    t.mask_path = "m";
    t.mask_softness = 256;
    for (int progress : {256, 255}) {
        t.mask_progress = int16_t(progress);
        std::memset(layer_body(g)->pixels, 0x5A, 400);
        reset_dirty_rects(e.script.layer_root->first_child);
        invalidate_layer_up(g);
        invalidate_layer_up(w0);
        ASSERT_EQ(composite_group(e, w0, 0), 0);
        EXPECT_EQ(pixel(g, 0, 0) == 0x5A5A5A5Au, progress == 256) << progress;
    }
}

// The nested group is drawn opaque, so its cleared zero bytes replace the grey background at (10,
// 10) instead of blending; the dot lands at (15, 15) and (9, 9), just outside the group, keeps the
// grey.
TEST_F(CompositorFixture, NestedGroupIsDrawnOpaque) {
    solid("W0/bg", 0, 0, 61, 47, 0xFF808080, 0);
    ObjectNode* g = create_layer_node(e, e.script.layer_root.get(), "W0/g", 1, 1);
    make_group(g, 10, 10, 20, 20);
    solid("W0/g/dot", 5, 5, 2, 2, 0x80FF0000, 0);
    invalidate_layer_up(g);
    invalidate_layer_up(w0);
    ASSERT_EQ(composite_group(e, w0, 0), 0);
    EXPECT_EQ(layer_body(g)->has_alpha, 0);
    EXPECT_EQ(layer_body(w0)->has_alpha, 1);
    EXPECT_EQ(pixel(w0, 10, 10), 0x00000000u);  // the group's cleared pixels replace the parent's
    EXPECT_EQ(pixel(w0, 15, 15), 0x80FF0000u);
    EXPECT_EQ(pixel(w0, 9, 9), 0xFF808080u);
}

// A 5 by 4 mask on a 4 by 4 layer fails the group with one error report; pixel (0, 0) stays at the
// cleared zero, since neither the layer nor the green one after it is drawn.
TEST_F(CompositorFixture, MaskErrors) {
    ObjectNode* a = solid("W0/a", 0, 0, 4, 4, 0xFFFFFFFF, 0);
    solid("W0/m", 0, 0, 5, 4, 0xFFFFFFFF, 1);
    solid("W0/later", 0, 0, 4, 4, 0xFF00FF00, 2);
    LayerState& s = *layer_body(a);
    s.mask_path = "m";
    s.mask_progress = 100;
    invalidate_layer_up(w0);
    EXPECT_EQ(composite_group(e, w0, 0), -1);
    ASSERT_EQ(e.core.errors.reports.size(), 1u);
    EXPECT_EQ(e.core.errors.reports[0].code, 100310);
    EXPECT_EQ(pixel(w0, 0, 0), 0u);  // the layers after it were not drawn

    // A missing mask layer draws unmasked; a path that cannot be resolved stops the group.
    e.core.errors.reports.clear();
    s.mask_path = "nothing";
    reset_dirty_rects(e.script.layer_root->first_child);
    invalidate_layer_up(w0);
    EXPECT_EQ(composite_group(e, w0, 0), 0);
    EXPECT_EQ(pixel(w0, 0, 0), 0xFF00FF00u);
    // A 5000-character path cannot be resolved, and this fails the group rather than drawing
    // unmasked.
    s.mask_path = std::string(5000, 'x') + "/y";
    reset_dirty_rects(e.script.layer_root->first_child);
    invalidate_layer_up(w0);
    EXPECT_EQ(composite_group(e, w0, 0), -1);
}

// At progress 0 the layer is skipped entirely, so the cleared zero stays.
TEST_F(CompositorFixture, MaskAtProgressZeroIsNotDrawn) {
    ObjectNode* a = solid("W0/a", 0, 0, 4, 4, 0xFFFFFFFF, 0);
    solid("W0/m", 0, 0, 4, 4, 0, -1);
    layer_body(a)->mask_path = "m";
    layer_body(a)->mask_progress = 0;
    invalidate_layer_up(w0);
    ASSERT_EQ(composite_group(e, w0, 0), 0);
    EXPECT_EQ(pixel(w0, 1, 1), 0u);
}

// An inverted update draws nothing and leaves the 0x5A bytes, but the whole-layer report from
// make_group still sets present to columns 0..60; a zero width then returns 0 early.
TEST_F(CompositorFixture, EmptyOrInvertedUpdateDoesNothing) {
    LayerState& s = *layer_body(w0);
    s.needs_composite = 1;
    s.update_rect = InclusiveRect64{30, 5, 10, 20};  // inverted
    s.present_dirty = kEmptyDirtyRect;
    EXPECT_EQ(composite_group(e, w0, 0), 0);
    EXPECT_EQ(pixel(w0, 20, 10), 0x5A5A5A5Au);
    EXPECT_EQ(s.present_dirty.left, 0);  // only the whole-layer report from the new canvas
    EXPECT_EQ(s.present_dirty.right, 60);
    s.width = 0;
    s.update_rect = InclusiveRect64{0, 0, 10, 10};
    EXPECT_EQ(composite_group(e, w0, 0), 0);
}

// Leaves a report behind so the test can count calls to the hook.
int fake_render(Engine& e, ObjectNode*) {
    e.core.errors.reports.push_back({1, 0, "rendered"});
    return 0;
}

// Without a hook the call returns 0 and leaves the buffer pointer and its bytes as they were; once
// the hook is set it runs exactly once.
TEST_F(CompositorFixture, RenderLayerToPixelsNeedsTheDisplaysDevice) {
    ObjectNode* a = solid("W0/a", 0, 0, 2, 2, 0xFF010203, 0);
    uint8_t* before = layer_body(a)->pixels;
    EXPECT_EQ(render_layer_to_pixels(e, a), 0);
    EXPECT_EQ(layer_body(a)->pixels, before);
    EXPECT_EQ(pixel(a, 1, 1), 0xFF010203u);
    e.graphics.render_layer_to_pixels_hook = fake_render;
    EXPECT_EQ(render_layer_to_pixels(e, a), 0);
    ASSERT_EQ(e.core.errors.reports.size(), 1u);
}

// Group area 10..29 by 20..39. A 10 by 10 child at (5, 15) covers 5..14 by 15..24 and clips to
// 10..14 by 20..24: 5 by 5, starting 5 pixels into the source. At (25, 35) it clips to 25..29 by
// 35..39 from source 0. A 100 by 100 child at the origin keeps the whole 20 by 20 area, starting
// at source x 10.
TEST(Compositor, ClipEdgeBits) {
    LayerState g, c;
    g.update_rect = InclusiveRect64{10, 20, 29, 39};
    c.x = 5, c.y = 15, c.width = 10, c.height = 10;  // over the left and top edges
    ClipResult r = clip_layer_rect(g, c, 4 | 1);
    EXPECT_EQ(r.src_x, 5);
    EXPECT_EQ(r.src_y, 5);
    EXPECT_EQ(r.dst_x, 10);
    EXPECT_EQ(r.dst_y, 20);
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.height, 5);
    c.x = 25, c.y = 35;  // over the right and bottom edges
    r = clip_layer_rect(g, c, 8 | 2);
    EXPECT_EQ(r.src_x, 0);
    EXPECT_EQ(r.dst_x, 25);
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.height, 5);
    c.x = 0, c.y = 0, c.width = 100, c.height = 100;
    r = clip_layer_rect(g, c, 15);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, 20);
    EXPECT_EQ(r.src_x, 10);
}

// The engine's weights against the values worked out for reference_weights: 256 - 64 = 192 as the
// hard-step threshold, 101 for progress 100 at softness 0, and 50 at half opacity.
TEST(Compositor, MaskWeights) {
    int32_t w[256];
    build_mask_weights(w, 64, 256, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(w[i], i < 192 ? 0 : 256) << i;
    build_mask_weights(w, 100, 0, 256);
    EXPECT_EQ(w[0], 101);
    EXPECT_EQ(w[255], 101);
    build_mask_weights(w, 100, 0, 128);
    EXPECT_EQ(w[7], 50);
    build_mask_weights(w, 10, 200, 256);
    EXPECT_LT(w[0], 0);  // no lower bound: such weights draw nothing
}

// Workers append concurrently, so every push is made under the mutex.
struct RowLog {
    std::mutex mutex;
    std::vector<std::array<int64_t, 3>> calls;  // worker, first, end
};

void log_rows(Engine&, const WorkerJob& job) {
    auto* log = static_cast<RowLog*>(const_cast<void*>(job.params));
    std::lock_guard<std::mutex> lock(log->mutex);
    log->calls.push_back({job.worker_index, job.first_row, job.end_row});
}

// Five rows over two workers split as 0..2 and 2..5. A second start fails while the pool runs.
// Each dispatch of three rows gives exactly two calls, counted as soon as it returns, while zero
// or negative rows give none. After a stop the pointer is null and the caller runs all rows as
// worker 0.
TEST(RenderWorkers, RowsAreSplitBetweenTwoWorkers) {
    test::TestGame game;
    Engine& e = game.engine();
    ASSERT_EQ(start_render_workers(e, 2), 0);
    EXPECT_EQ(start_render_workers(e, 2), -1);
    RowLog log;
    WorkerJob job;
    job.job_code = 41;
    job.run = log_rows;
    job.params = &log;
    dispatch_rows(e, job, 5);
    std::sort(log.calls.begin(), log.calls.end());
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], (std::array<int64_t, 3>{0, 0, 2}));
    EXPECT_EQ(log.calls[1], (std::array<int64_t, 3>{1, 2, 5}));
    log.calls.clear();
    for (int i = 0; i < 200; ++i) dispatch_rows(e, job, 3);
    EXPECT_EQ(log.calls.size(), 400u);
    dispatch_rows(e, job, 0);
    dispatch_rows(e, job, -7);
    EXPECT_EQ(log.calls.size(), 400u);
    // closing_flag is the game's, not the pool's: after a fatal report the workers still draw.
    e.core.closing_flag = 1;
    log.calls.clear();
    dispatch_rows(e, job, 4);
    EXPECT_EQ(log.calls.size(), 2u);
    stop_render_workers(e);
    EXPECT_EQ(e.graphics.render_workers, nullptr);
    stop_render_workers(e);  // a second stop is harmless
    // Without a pool the caller runs every row as worker 0.
    log.calls.clear();
    dispatch_rows(e, job, 4);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], (std::array<int64_t, 3>{0, 0, 4}));
}

// Runs f on a thread of its own and gives it ten seconds: a hang fails the test instead of
// blocking the suite.
void must_end(const std::function<void()>& f) {
    // The promise is shared so the thread keeps it alive. On timeout the process aborts, because a
    // joinable std::thread destroyed without a join calls std::terminate and the hung one cannot
    // be joined.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread t([f, done] {
        f();
        done->set_value();
    });
    if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "did not end";
        std::abort();  // the blocked thread cannot be joined
    }
    t.join();
}

// A fatal report in the middle of a frame sets closing_flag from inside a job; the jobs after it
// and the stop must still end.
TEST(RenderWorkers, ClosingFlagSetInsideAJobDoesNotHangTheStop) {
    // A fresh engine for each worker count; each share sets closing_flag, and both dispatches
    // still give one call per worker before the stop returns.
    for (int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        Platform platform;
        auto e = std::make_unique<Engine>(platform);
        ASSERT_EQ(start_render_workers(*e, workers), 0);
        RowLog log;
        WorkerJob job;
        job.run = [](Engine& e, const WorkerJob& j) {
            e.core.closing_flag = 1;
            log_rows(e, j);
        };
        job.params = &log;
        must_end([&] {
            dispatch_rows(*e, job, 6);
            dispatch_rows(*e, job, 6);  // the next child of the same frame
            stop_render_workers(*e);
        });
        EXPECT_EQ(log.calls.size(), size_t(2 * workers));
        EXPECT_EQ(e->core.closing_flag, 1);
    }
}

// A pool stopped by its owner leaves later jobs to the caller; stop is idempotent.
TEST(RenderWorkers, AStoppedPoolRunsJobsOnTheCaller) {
    // After the pool is stopped directly, twice, a dispatch still splits into shares 0 and 1 over
    // the same rows, now run on the caller.
    Platform platform;
    Engine e(platform);
    ASSERT_EQ(start_render_workers(e, 2), 0);
    RenderWorkers& pool = *e.graphics.render_workers;
    pool.stop();
    pool.stop();
    RowLog log;
    WorkerJob job;
    job.run = log_rows;
    job.params = &log;
    must_end([&] { dispatch_rows(e, job, 5); });
    std::sort(log.calls.begin(), log.calls.end());
    ASSERT_EQ(log.calls.size(), 2u);  // the shares keep their split and numbers
    EXPECT_EQ(log.calls[0], (std::array<int64_t, 3>{0, 0, 2}));
    EXPECT_EQ(log.calls[1], (std::array<int64_t, 3>{1, 2, 5}));
}

// A job of known size too small to pay for a wake-up runs on the caller, as one share; a big
// one is split: share 0 on the caller, share 1 on the pool's thread.
TEST(RenderWorkers, SmallJobsRunOnTheCaller) {
    // At eight pixels per row, (kInlineJobPixels - 1) / 8 rows stay below the inline limit and run
    // as one share on this thread; kInlineJobPixels / 8 rows split into share 0 here and share 1
    // on another thread.
    Platform platform;
    Engine e(platform);
    ASSERT_EQ(start_render_workers(e, 2), 0);
    struct Threads {
        std::mutex mutex;
        std::vector<std::pair<uint32_t, std::thread::id>> shares;
    } threads;
    WorkerJob job;
    job.params = &threads;
    job.run = [](Engine&, const WorkerJob& j) {
        auto* t = static_cast<Threads*>(const_cast<void*>(j.params));
        std::lock_guard<std::mutex> lock(t->mutex);
        t->shares.emplace_back(j.worker_index, std::this_thread::get_id());
    };
    job.width = 8;
    dispatch_rows(e, job, (kInlineJobPixels - 1) / 8);
    ASSERT_EQ(threads.shares.size(), 1u);
    EXPECT_EQ(threads.shares[0].second, std::this_thread::get_id());
    threads.shares.clear();
    dispatch_rows(e, job, kInlineJobPixels / 8);
    std::sort(threads.shares.begin(), threads.shares.end());
    ASSERT_EQ(threads.shares.size(), 2u);
    EXPECT_EQ(threads.shares[0].first, 0u);
    EXPECT_EQ(threads.shares[0].second, std::this_thread::get_id());
    EXPECT_EQ(threads.shares[1].first, 1u);
    EXPECT_NE(threads.shares[1].second, std::this_thread::get_id());
}

// Resetting the engine while two workers run must end them without hanging.
TEST(RenderWorkers, AStateDroppedWithRunningWorkersEndsThem) {
    test::TestGame game;
    ASSERT_EQ(start_render_workers(game.engine(), 2), 0);
    game.reset_engine();  // must not hang or leave a thread running
}

}  // namespace
}  // namespace compositor_test
}  // namespace vantox
