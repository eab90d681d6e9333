// The layer image-operation command run as small games: which operation runs, the argument
// checks and their reports, layer B and C lookup and creation, the rectangle rules and the
// layer exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "effects/filter_spans.h"
#include "effects/image_operation.h"
#include "effects/pixel_filters.h"
#include "graphics/layer.h"
#include "support/test_game.h"

namespace vantox {
namespace image_operation_test {
namespace {

using test::TestGame;
using Codes = std::vector<int32_t>;

// Ids 0..56: the three layer paths, 3 unused, the value, the text, then numbers.
std::string command_line() {
    // Declares command 2 as layerop with the types of ids 0..56, then command 1 as layer with its
    // own argument types, so the scripts below can name them.
    std::string line = "command 2 layerop t t t n n t";
    for (int id = 6; id <= 56; ++id) line += " n";
    return line + "\ncommand 1 layer t n n n n n n n n n n n n n n n n n n n n n n n n n n n n t n n t t t n n t n n\n";
}

// Each pixel is opaque, with red = x * 20, green = y * 30 and blue = x + y, from the absolute
// column and row. A copied or moved pixel can therefore be recognised. For example, pixel_of(10,
// 1) = 0xFFC81E0B.
uint32_t pixel_of(int x, int y) { return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | uint32_t(x + y); }

// A game whose SYSTEM task runs `lines` once, with the layers "a" (4 x 3, at x = 10) and "b"
// (2 x 2, at x = 50) and the group "g" made before it starts.
class OpGame {
public:
    // The script declares r, opens script 0 and runs `lines` under SYSTEM_START, then yields.
    explicit OpGame(const std::string& lines)
        : g_(command_line() + "var r int\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines + "\nyield\n") {}
    Engine& e() { return g_.engine(); }
    // The layers and the group are made after the script starts but before any frame runs, so the
    // command finds them on its first frame. run returns false only when the script fails to
    // start.
    bool run() {
        EXPECT_EQ(g_.compile_error(), "");
        if (g_.start_script() != 0) return false;
        make("a", 4, 3, 10, 2);
        make("b", 2, 2, 50, 1);
        make("canvas", 160, 48, 0, 4);
        // The canvas starts fully transparent, so any pixel with a nonzero alpha afterwards is ink
        // from the command.
        std::memset(body("canvas")->pixels, 0, 160 * 48 * 4);
        ObjectNode* g = create_layer_node(e(), e().script.layer_root.get(), "W0/g", kGroupNode, 3);
        new_layer_state(e(), g);
        g_.run_frames(1);
        return true;
    }
    // A leaf of W0.
    ObjectNode* node(std::string_view name) {
        return find_layer_node(e(), e().script.layer_root.get(), "W0/" + std::string(name), kFindLeaf);
    }
    LayerState* body(std::string_view path) { return layer_body(node(path)); }
    std::vector<uint32_t> pixels(std::string_view path) {
        LayerState* s = body(path);
        // Copies width * height 32-bit pixels. A layer without a pixel buffer gives zeros of that
        // size.
        std::vector<uint32_t> p(size_t(s->width) * size_t(s->height));
        if (s->pixels) std::memcpy(p.data(), s->pixels, p.size() * 4);
        return p;
    }
    Codes codes() { return g_.report_codes(); }

private:
    // The node is made under W0 with `key` as its order key. Its pixels come from pixel_of at the
    // absolute column i + x, so "a" at x = 10 starts with pixel_of(10, 0).
    void make(const char* name, int w, int h, int64_t x, int64_t key) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), std::string("W0/") + name, kLeafNode, key);
        LayerState* s = new_layer_state(e(), n);
        s->width = w;
        s->height = h;
        s->x = x;
        s->has_alpha = 1;
        s->pixels = alloc_pixel_buffer(e(), nullptr, w, h, nullptr);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w; ++i) {
                uint32_t p = pixel_of(i + int(x), y);
                std::memcpy(s->pixels + size_t(y * w + i) * 4, &p, 4);
            }
    }
    TestGame g_;
};

// The 4 x 3 image make gives "a", row by row.
std::vector<uint32_t> original_a() {
    std::vector<uint32_t> p;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) p.push_back(pixel_of(x + 10, y));
    return p;
}

TEST(ImageOperationCommand, ArgumentChecksAndTheirReports) {
    struct Case {
        const char* lines;
        Codes codes;
        bool a_unchanged;
    };
    // Each case lists the report codes expected and whether "a" must be left as it was. For
    // operation 29, the value 256 is accepted and changes "a", while 257 and -1 are reported with
    // 101000. A missing layer A gives no report.
    const Case cases[] = {
        {"layerop 0=\"a\"; 29=1; 4=257", {101000}, true},
        {"layerop 0=\"a\"; 29=1; 4=-1", {101000}, true},
        {"layerop 0=\"a\"; 31=1; 4=16777216", {101000}, true},
        {"layerop 0=\"a\"; 41=1; 4=2", {101000}, true},
        {"layerop 0=\"a\"; 43=1; 4=2; 6=0", {101283}, true},
        {"layerop 0=\"a\"; 45=1; 4=2; 9=1", {101284}, true},
        {"layerop 0=\"a\"; 27=1; 8=1", {101282}, true},
        {"layerop 0=\"a\"; 32=1", {101298}, true},
        {"layerop 0=\"a\"; 36=1", {101298}, true},
        {"layerop 0=\"a\"; 52=1", {101296}, true},
        {"layerop 0=\"a\"; 54=1", {101297}, true},
        {"layerop 0=\"a\"; 1=\"b\"; 55=1; 7=0", {101281}, true},
        {"layerop 0=\"a\"; 1=\"g/\"; 39=1", {101291}, true},
        {"layerop 0=\"a\"; 37=1; 4=16", {101000}, true},
        {"layerop 0=\"a\"; 22=1; 16=200; 17=200", {101000}, true},
        {"layerop 0=\"a\"; 24=1; 10=2; 11=8193", {101000}, true},
        {"layerop 0=\"a\"; 23=1; 16=200; 17=200", {}, false},
        {"layerop 0=\"missing\"; 39=1; 4=0", {}, true},
        {"layerop 0=\"a\"; 29=1; 4=256", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        OpGame g(c.lines);
        ASSERT_TRUE(g.run());
        EXPECT_EQ(g.codes(), c.codes);
        if (c.a_unchanged) {
            EXPECT_EQ(g.pixels("a"), original_a());
        }
    }
}

TEST(ImageOperationCommand, TheFirstOperationInTheTableRuns) {
    std::vector<uint32_t> a = original_a();
    // Saturation comes before brightness and the fills.
    OpGame g("layerop 0=\"a\"; 39=1; 49=1; 29=1; 4=0");
    ASSERT_TRUE(g.run());
    std::vector<uint32_t> grey;
    // Ops 39, 49 and 29 are all set, yet only the saturation runs. The expected pixels are
    // therefore each original pixel through saturate_pixel with the value 0.
    for (uint32_t p : a) grey.push_back(saturate_pixel(p, 0));
    EXPECT_EQ(g.pixels("a"), grey);
    EXPECT_TRUE(g.codes().empty());
}

TEST(ImageOperationCommand, RectangleClampingAndCropping) {
    // Starts left of the layer: the rectangle begins at column 0 and is cut at the right.
    OpGame g("layerop 0=\"a\"; 46=1; 6=-20; 8=1; 7=1; 9=99");
    ASSERT_TRUE(g.run());
    LayerState* s = g.body("a");
    EXPECT_EQ(s->width, 2);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(g.pixels("a")[0], pixel_of(10, 1) ^ 0xFFFFFFu);
    // Inverted after clamping: nothing changes.
    OpGame h("layerop 0=\"a\"; 46=1; 6=3; 8=1");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.pixels("a"), original_a());
    EXPECT_EQ(h.body("a")->width, 4);
    // Unclamped when a blend is asked for too: the filter still reads only A.
    OpGame k("layerop 0=\"a\"; 1=\"b\"; 46=1; 32=1; 6=-5; 8=900");
    ASSERT_TRUE(k.run());
    EXPECT_EQ(k.body("b")->width, 4);
    EXPECT_TRUE(k.codes().empty());
}

TEST(ImageOperationCommand, LayerBIsCreatedAndMayBeA) {
    // Copies columns 1..2 of row 0 of "a" into the new layer "new", which is made with order key
    // 1. "a" itself is left unchanged.
    OpGame g("layerop 0=\"a\"; 1=\"new\"; 53=1; 6=1; 8=2; 9=0");
    ASSERT_TRUE(g.run());
    ObjectNode* n = g.node("new");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->order_key, 1);
    EXPECT_EQ(g.pixels("new"), (std::vector<uint32_t>{pixel_of(11, 0), pixel_of(12, 0)}));
    EXPECT_EQ(g.pixels("a"), original_a());

    // With B naming A, operation 44 works on "a" in place: it stays 4 wide, its pixels change, and
    // nothing is reported.
    OpGame h("layerop 0=\"a\"; 1=\"a\"; 44=1; 4=1");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.body("a")->width, 4);
    EXPECT_NE(h.pixels("a"), original_a());
    EXPECT_TRUE(h.codes().empty());
}

TEST(ImageOperationCommand, TextSlotSelection) {
    // With only A named, the text slot stays 0. With B named and 32 set, it becomes 2.
    OpGame g("layerop 0=\"a\"; 50=2");
    ASSERT_TRUE(g.run());
    EXPECT_EQ(g.e().text.fonts.current_slot, 0u);
    OpGame h("layerop 0=\"a\"; 1=\"b\"; 50=2; 32=1");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.e().text.fonts.current_slot, 2u);
    // Drawing text needs the text argument: without it the command ends.
    OpGame k("layerop 0=\"a\"; 50=3; 51=1\nlayerop 0=\"a\"; 46=1\nstore 0=r; 1=5");
    ASSERT_TRUE(k.run());
    EXPECT_TRUE(k.codes().empty());
}

TEST(ImageOperationCommand, TextIsDrawnCharacterByCharacterFromTheRectangleCorner) {
    // Draws "AB" with the rectangle's corner at (8, 4). More than 40 inked pixels are required,
    // and none of them may lie left of column 8 or above row 4.
    OpGame g("layerop 0=\"canvas\"; 5=\"AB\"; 51=1; 6=8; 7=4");
    ASSERT_TRUE(g.run());
    EXPECT_TRUE(g.codes().empty());
    std::vector<uint32_t> p = g.pixels("canvas");
    int inked = 0, left_of_pen = 0, above_pen = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 160; ++x) {
            if (!(p[size_t(y * 160 + x)] >> 24)) continue;
            ++inked;
            left_of_pen += x < 8;
            above_pen += y < 4;
        }
    EXPECT_GT(inked, 40);
    EXPECT_EQ(left_of_pen, 0);
    EXPECT_EQ(above_pen, 0);
    // After the text the search goes on: here to the copy into B.
    OpGame h("layerop 0=\"canvas\"; 1=\"copy\"; 5=\"A\"; 51=1; 53=1");
    ASSERT_TRUE(h.run());
    ASSERT_NE(h.body("copy"), nullptr);
    EXPECT_EQ(h.body("copy")->width, 160);
    // The copy into B is taken after the text is drawn, so it matches the canvas pixel for pixel.
    EXPECT_EQ(h.pixels("copy"), h.pixels("canvas"));
}

TEST(ImageOperationCommand, ExchangeKeepsNamesPlacesAndLooks) {
    // The images change places, but each node keeps its name, x position and order key. "a" now
    // has b's 2-pixel width at x = 10 with key 2, and "b" holds a's original pixels at x = 50.
    OpGame g("layerop 0=\"a\"; 1=\"b\"; 54=1");
    ASSERT_TRUE(g.run());
    LayerState* a = g.body("a");
    LayerState* b = g.body("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 2);  // b's image under the name "a"
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(b->width, 4);
    EXPECT_EQ(b->x, 50);
    EXPECT_EQ(g.node("a")->order_key, 2);
    EXPECT_EQ(g.node("b")->order_key, 1);
    EXPECT_EQ(g.pixels("b"), original_a());

    // Operation 55 with 3 = 0 gives no report and leaves "a" 2 wide at x = 10, the same result as
    // the exchange above. Earlier, 55 with 7 = 0 was reported with 101281.
    OpGame h("layerop 0=\"a\"; 1=\"b\"; 3=0; 55=1");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.codes(), Codes{});
    EXPECT_EQ(h.body("a")->width, 2);
    EXPECT_EQ(h.body("a")->x, 10);
}

TEST(ImageOperationCommand, SwapPositionsWithNullNodes) {
    // Two null nodes give false.
    EXPECT_FALSE(swap_layer_positions(nullptr, nullptr));
}

}  // namespace
}  // namespace image_operation_test
}  // namespace vantox
