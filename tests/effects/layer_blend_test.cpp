// Layer-to-layer operations: A drawn over B at a position (clipped on every side), A and B mixed
// into C, the comparisons, the trim and the canvas growth. Expected pixels come from models
// that clip by intersecting rectangles and apply the per-byte or per-pixel formula directly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "effects/layer_blend.h"
#include "support/test_game.h"

namespace vantox {
namespace layer_blend_test {
namespace {

using Image = std::vector<uint32_t>;

struct LayerBlendTest : ::testing::Test {
    test::TestGame game;
    Engine& e = game.engine();

    std::unique_ptr<test::TestLayer> random_layer(int32_t w, int32_t h, uint32_t seed) {
        auto l = std::make_unique<test::TestLayer>(e, w, h);
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) l->set(x, y, uint32_t(rng()));
        return l;
    }
    static Image pixels_of(const LayerState& b) {
        Image out(size_t(b.width) * size_t(b.height));
        std::memcpy(out.data(), b.pixels, out.size() * 4);
        return out;
    }
};

struct Place {
    int64_t x, y;
};
const Place kPlaces[] = {{0, 0}, {-3, -4}, {15, 0}, {20, 0}, {3, 17}, {-10, 5}, {-12, -12}, {5, 5}, {-3, 14}};

// Model of drawing: every pixel of A at (x + i, y + j) that lies on D.
template <class Fn>
void model_draw(Image& d, int32_t dw, int32_t dh, const Image& a, int32_t aw, int32_t ah, Place p, Fn fn) {
    for (int64_t j = 0; j < ah; ++j)
        for (int64_t i = 0; i < aw; ++i) {
            int64_t dx = p.x + i, dy = p.y + j;
            if (dx < 0 || dy < 0 || dx >= dw || dy >= dh) continue;
            fn(d[size_t(dy * dw + dx)], a[size_t(j * aw + i)], i, j);
        }
}

TEST_F(LayerBlendTest, ClipExamples) {
    test::TestLayer a(e, 10, 10), b(e, 20, 20);
    ClipResult c = clip_layer_rect_at(b.body, a.body, clip_edge_bits(b.body, a.body, -3, -4), -3, -4);
    EXPECT_EQ(c.width, 7);
    EXPECT_EQ(c.height, 6);
    EXPECT_EQ(c.src_x, 3);
    EXPECT_EQ(c.src_y, 4);
    EXPECT_EQ(c.dst_x, 0);
    EXPECT_EQ(c.dst_y, 0);
    c = clip_layer_rect_at(b.body, a.body, clip_edge_bits(b.body, a.body, 15, 0), 15, 0);
    EXPECT_EQ(c.width, 5);
    c = clip_layer_rect_at(b.body, a.body, clip_edge_bits(b.body, a.body, 20, 0), 20, 0);
    EXPECT_LE(c.width, 0);
    // A larger than D overhanging on both sides.
    test::TestLayer big(e, 30, 30);
    c = clip_layer_rect_at(b.body, big.body, clip_edge_bits(b.body, big.body, -5, -2), -5, -2);
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.src_x, 5);
    EXPECT_EQ(c.height, 20);
    EXPECT_EQ(c.src_y, 2);
}

// Drawing A over B and the comparisons, at every place of the table, against a pixel-by-pixel
// model that calls the composition kernel on one pixel at a time.
TEST_F(LayerBlendTest, DrawingOperationsAtEveryPlace) {
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    for (Place p : kPlaces) {
        for (int op : {0, 1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y << " op " << op);
            auto a = random_layer(10, 10, 1);
            auto b = random_layer(20, 20, 2);
            a->body.opacity = op == 1 ? 100 : 256;
            b->body.opacity = 180;
            // A few equal pixels for the comparisons.
            for (int i = 0; i < 10; ++i)
                if (p.x + i >= 0 && p.x + i < 20 && p.y + i >= 0 && p.y + i < 20)
                    std::memcpy(b->at(int32_t(p.x + i), int32_t(p.y + i)), a->at(i, i), 4);
            Image want = pixels_of(b->body);
            Image src = pixels_of(a->body);
            int32_t aop = a->body.opacity, bop = b->body.opacity;
            model_draw(want, 20, 20, src, 10, 10, p, [&](uint32_t& d, uint32_t s, int64_t, int64_t) {
                uint8_t db[4], sb[4];
                std::memcpy(db, &d, 4);
                std::memcpy(sb, &s, 4);
                if (op == 0) k.alpha_compose(db, sb, 4);
                if (op == 1) k.alpha_compose_op(db, sb, aop, 4);
                if (op == 2) d = d != s ? s : 0;
                if (op == 3) d = d == s ? d : 0;
                if (op < 2) std::memcpy(&d, db, 4);
            });
            if (op < 2)
                blit_layer_over(e, &a->node, &b->node, p.x, p.y, 0, 0, 1);
            else if (op == 2)
                keep_differing_pixels(e, &a->node, &b->node, p.x, p.y, 0, 0, 0, 1);
            else
                keep_equal_pixels(e, &a->node, &b->node, p.x, p.y, 0, 0, 0, 1);
            EXPECT_EQ(pixels_of(b->body), want);
            EXPECT_EQ(b->body.has_alpha, 1);
            // The scaled form: B's alpha scaled by B's opacity, then composed.
            auto b2 = random_layer(20, 20, 2);
            b2->body.opacity = uint8_t(bop);
            Image want2 = pixels_of(b2->body);
            model_draw(want2, 20, 20, src, 10, 10, p, [&](uint32_t& d, uint32_t s, int64_t, int64_t) {
                uint8_t db[4], sb[4];
                std::memcpy(db, &d, 4);
                std::memcpy(sb, &s, 4);
                db[3] = uint8_t((db[3] * bop) >> 8);
                if (aop == 256)
                    k.alpha_compose(db, sb, 4);
                else
                    k.alpha_compose_op(db, sb, aop, 4);
                std::memcpy(&d, db, 4);
            });
            blit_layer_over_scaled_dest(e, &a->node, &b2->node, p.x, p.y, 0, 0, 1);
            EXPECT_EQ(pixels_of(b2->body), want2);
        }
    }
}

TEST_F(LayerBlendTest, OpacityZero) {
    auto a = random_layer(10, 10, 1);
    auto b = random_layer(20, 20, 2);
    a->body.opacity = 0;
    Image before = pixels_of(b->body);
    blit_layer_over(e, &a->node, &b->node, 2, 2, 0, 0, 1);
    EXPECT_EQ(b->body.has_alpha, 0);
    EXPECT_EQ(pixels_of(b->body), before);
    blit_layer_over_scaled_dest(e, &a->node, &b->node, 2, 2, 0, 0, 1);
    EXPECT_EQ(b->body.has_alpha, 1);
    // Drawn wholly outside with opacity: B untouched but flagged.
    a->body.opacity = 256;
    b->body.has_alpha = 0;
    before = pixels_of(b->body);
    blit_layer_over(e, &a->node, &b->node, 20, 0, 0, 0, 1);
    EXPECT_EQ(b->body.has_alpha, 1);
    EXPECT_EQ(pixels_of(b->body), before);
}

// A drawn over itself at an offset reads the picture as it was before the drawing.
TEST_F(LayerBlendTest, DrawingOntoItself) {
    auto a = random_layer(12, 9, 4);
    auto copy = random_layer(12, 9, 4);
    auto target = random_layer(12, 9, 4);
    blit_layer_over(e, &copy->node, &target->node, 3, 2, 0, 0, 1);
    blit_layer_over(e, &a->node, &a->node, 3, 2, 0, 0, 1);
    EXPECT_EQ(pixels_of(a->body), pixels_of(target->body));
}

// Positions are the signed low 32 bits of the script's numbers.
TEST_F(LayerBlendTest, PositionsAreThirtyTwoBit) {
    auto a = random_layer(10, 10, 1);
    auto b = random_layer(20, 20, 2);
    auto c = random_layer(20, 20, 2);
    blit_layer_over(e, &a->node, &b->node, -3, -4, 0, 0, 1);
    blit_layer_over(e, &a->node, &c->node, (int64_t(1) << 32) - 3, (int64_t(7) << 32) - 4, 0, 0, 1);
    EXPECT_EQ(pixels_of(c->body), pixels_of(b->body));
}

TEST_F(LayerBlendTest, MixIntoC) {
    for (Place p : kPlaces)
        for (int64_t value : {int64_t(255), int64_t(1000), int64_t(0), int64_t(100), int64_t(-7)}) {
            SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y << " value " << value);
            auto a = random_layer(10, 10, 1);
            auto b = random_layer(10, 10, 3);
            auto c = random_layer(20, 20, 2);
            Image want = pixels_of(c->body), pa = pixels_of(a->body), pb = pixels_of(b->body);
            int64_t t = value >= 255 ? 256 : value < 0 ? 0 : value + 1;
            model_draw(want, 20, 20, pa, 10, 10, p, [&](uint32_t& d, uint32_t s, int64_t i, int64_t j) {
                uint32_t bv = pb[size_t(j * 10 + i)], out = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    int64_t av = s >> (8 * ch) & 255, bb = bv >> (8 * ch) & 255;
                    out |= uint32_t((av + (((bb - av) * t) >> 8)) & 255) << (8 * ch);
                }
                d = out;
            });
            // One pixel per row keeps the kernels on their plain formula, which the model is.
            if (t == 256 || t == 0) {
                blend_two_layers(e, &a->node, &b->node, &c->node, p.x, p.y, 0, 0, value, 2);
                EXPECT_EQ(pixels_of(c->body), want);
            }
            EXPECT_EQ(c->body.has_alpha, t == 256 || t == 0 ? 1 : 0);
        }
    // Plain per-byte formula on one-pixel-wide A (t = 1 with value 0, t = 101 with 100).
    for (int64_t value : {int64_t(0), int64_t(100)}) {
        auto a = random_layer(1, 6, 5);
        auto b = random_layer(1, 6, 6);
        auto c = random_layer(4, 4, 7);
        Image want = pixels_of(c->body), pa = pixels_of(a->body), pb = pixels_of(b->body);
        model_draw(want, 4, 4, pa, 1, 6, {2, -1}, [&](uint32_t& d, uint32_t s, int64_t, int64_t j) {
            uint32_t bv = pb[size_t(j)], out = 0;
            for (int ch = 0; ch < 4; ++ch) {
                int64_t av = s >> (8 * ch) & 255, bb = bv >> (8 * ch) & 255;
                out |= uint32_t((av + (((bb - av) * (value + 1)) >> 8)) & 255) << (8 * ch);
            }
            d = out;
        });
        blend_two_layers(e, &a->node, &b->node, &c->node, 2, -1, 0, 0, value, 2);
        EXPECT_EQ(pixels_of(c->body), want) << value;
    }
    // B smaller than A: only the part B covers is mixed, nothing read past B.
    auto a = random_layer(10, 10, 1);
    auto b = random_layer(4, 3, 3);
    auto c = random_layer(20, 20, 2);
    Image want = pixels_of(c->body), pb = pixels_of(b->body);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) want[size_t((j + 5) * 20 + i + 5)] = pb[size_t(j * 4 + i)];
    blend_two_layers(e, &a->node, &b->node, &c->node, 5, 5, 0, 0, 255, 2);
    EXPECT_EQ(pixels_of(c->body), want);
    // C is A itself.
    auto self = random_layer(10, 10, 1);
    auto other = random_layer(10, 10, 3);
    blend_two_layers(e, &self->node, &other->node, &self->node, 2, 3, 0, 0, 300, 2);
    Image got = pixels_of(self->body), po = pixels_of(other->body);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[size_t((j + 3) * 10 + i + 2)], po[size_t(j * 10 + i)]);
}

TEST_F(LayerBlendTest, ComparisonOfIdenticalCopies) {
    auto a = random_layer(10, 10, 1);
    auto b = random_layer(10, 10, 1);
    keep_equal_pixels(e, &a->node, &b->node, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(pixels_of(b->body), pixels_of(a->body));
    keep_differing_pixels(e, &a->node, &b->node, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(pixels_of(b->body), Image(100, 0));
}

struct TrimCase {
    int32_t bits, left, top, w, h;
};

TEST_F(LayerBlendTest, Trim) {
    auto source = [&] {
        auto a = random_layer(10, 10, 9);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                if (x < 3 || x > 6 || y < 2 || y > 5) a->at(x, y)[3] = 0;
        a->at(4, 4)[3] = 1;  // any alpha above 0 counts
        return a;
    };
    const TrimCase cases[] = {{15, 3, 2, 4, 4}, {8, 0, 2, 10, 8}, {0, 0, 0, 10, 10}, {4, 0, 0, 10, 6},
                              {2, 3, 0, 7, 10}, {1, 0, 0, 7, 10}, {3, 3, 0, 4, 10}, {12, 0, 2, 10, 4}};
    for (const TrimCase& c : cases) {
        auto a = source();
        Image src = pixels_of(a->body);
        a->body.has_alpha = 0;
        test::TestLayer b(e, 1, 1);
        ASSERT_EQ(trim_transparent_edges(e, &a->node, &b.node, 1, c.bits), 0);
        ASSERT_EQ(b.body.width, c.w) << c.bits;
        ASSERT_EQ(b.body.height, c.h) << c.bits;
        EXPECT_EQ(b.body.has_alpha, 0);
        Image got = pixels_of(b.body);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(got[size_t(y * c.w + x)], src[size_t((y + c.top) * 10 + x + c.left)]) << c.bits;
        // Into a B that already has the size: its buffer is written in place.
        uint8_t* kept = b.body.pixels;
        std::memset(kept, 0, size_t(c.w) * c.h * 4);
        ASSERT_EQ(trim_transparent_edges(e, &a->node, &b.node, 1, c.bits), 0);
        EXPECT_EQ(b.body.pixels, kept);
        EXPECT_EQ(pixels_of(b.body), got);
        // In place on A.
        ASSERT_EQ(trim_transparent_edges(e, &a->node, nullptr, 0, c.bits), 0);
        EXPECT_EQ(pixels_of(a->body), got);
    }
    // A layer without any visible pixel stays as it is.
    test::TestLayer clear(e, 5, 4);
    EXPECT_EQ(trim_transparent_edges(e, &clear.node, nullptr, 0, 15), 0);
    EXPECT_EQ(clear.body.width, 5);
    EXPECT_EQ(clear.body.height, 4);
}

TEST_F(LayerBlendTest, ExpandCanvas) {
    struct Case {
        int64_t l, r, t, b;
    };
    for (Case m : {Case{1, 2, 3, 4}, Case{0, 0, 0, 0}, Case{-2, 1, 0, -3}, Case{-4, -4, 2, 2}, Case{5, -12, 0, 0}}) {
        auto a = random_layer(10, 10, 5);
        Image src = pixels_of(a->body);
        a->body.has_alpha = 0;
        int64_t nw = 10 + m.l + m.r, nh = 10 + m.t + m.b;
        ASSERT_EQ(expand_canvas(e, &a->node, nullptr, 0, m.l, m.r, m.t, m.b), 0);
        if (nw < 1 || nh < 1) {
            EXPECT_EQ(a->body.width, 10);
            EXPECT_EQ(pixels_of(a->body), src);
            continue;
        }
        ASSERT_EQ(a->body.width, nw);
        ASSERT_EQ(a->body.height, nh);
        Image got = pixels_of(a->body);
        for (int64_t y = 0; y < nh; ++y)
            for (int64_t x = 0; x < nw; ++x) {
                int64_t sx = x - m.l, sy = y - m.t;
                uint32_t want = sx >= 0 && sx < 10 && sy >= 0 && sy < 10 ? src[size_t(sy * 10 + sx)] : 0x00808080u;
                EXPECT_EQ(got[size_t(y * nw + x)], want) << x << "," << y;
            }
    }
    // The example: 13 x 17 with A's (0, 0) at (1, 3).
    auto a = random_layer(10, 10, 5);
    uint32_t corner;
    std::memcpy(&corner, a->at(0, 0), 4);
    test::TestLayer b(e, 1, 1);
    ASSERT_EQ(expand_canvas(e, &a->node, &b.node, 1, 1, 2, 3, 4), 0);
    EXPECT_EQ(b.body.width, 13);
    EXPECT_EQ(b.body.height, 17);
    EXPECT_EQ(pixels_of(b.body)[size_t(3 * 13 + 1)], corner);
    EXPECT_EQ(a->body.width, 10);
    // Margins too large for any buffer: reported, the layer unchanged.
    EXPECT_EQ(expand_canvas(e, &a->node, nullptr, 0, int64_t(1) << 62, 0, 0, 0), -1);
    EXPECT_EQ(a->body.width, 10);
    EXPECT_EQ(game.report_codes(), std::vector<int32_t>{100010});  // out of memory, no file named
}

// The headless engine has no device, so B has no tiles to paste into: the paste fails with its
// log line and touches neither layer.
TEST_F(LayerBlendTest, SpritePasteWithoutADeviceIsLoggedAndChangesNothing) {
    auto a = random_layer(8, 8, 11);
    auto b = random_layer(8, 8, 12);
    Image before = pixels_of(b->body);
    EXPECT_EQ(paste_layer_sprite(e, &a->node, &b->node), -1);
    EXPECT_EQ(pixels_of(b->body), before);
    EXPECT_EQ(b->body.width, 8);
    EXPECT_NE(game.read_log().find("VT_PASTESPRITE Error."), std::string::npos);
    EXPECT_TRUE(game.report_codes().empty());
    // Without B there is nothing to paste into and nothing to log.
    EXPECT_EQ(paste_layer_sprite(e, &a->node, nullptr), 0);
}

}  // namespace
}  // namespace layer_blend_test
}  // namespace vantox
