// The layer commands and the image archive commands, run as small games: every argument form
// of the layer-image command, delete and query, in tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "builder/archive_writer.h"
#include "graphics/layer.h"
#include "graphics/layer_commands.h"
#include "script/machine_commands.h"
#include "image_fixtures.h"
#include "support/test_game.h"

namespace vantox {
namespace layer_commands_test {
namespace {

using Codes = std::vector<int32_t>;
using test::TestGame;

// Argument shapes of the commands under test: t text, n number.
constexpr const char* kCommands =
    "command 1 layer t n n n n n n n n n n n n n n n n n n n n n n n n n t n n t t t n n t n n\n"
    "command 3 layerdel t\n"
    "command 4 layerinfo t n n n n n n n n n n n n n n n n n n n n n\n"
    "command 92 archive t t n\n"
    "command 93 archivefree\n"
    "command 94 archiveinfo n n n n n\n";

// A BMP of w x h whose pixel (x, y) is opaque (x, y, x + y).
std::vector<uint8_t> gradient_bmp(int w, int h) {
    // The pixels are packed as 0x00RRGGBB: red is x, green is y and blue is (x + y) masked to a
    // byte, so blue wraps once x + y passes 255. make_bmp turns the shape into the file bytes.
    test::BmpShape s;
    s.width = w;
    s.height = h;
    // Rows are pushed top to bottom with x varying fastest, so pixel (x, y) sits at index y * w +
    // x. For example, (3, 4) packs to 0x030407, which the image test reads back as 0xFF030407 once
    // it is opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.pixels.push_back(uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x + y) & 255));
    return make_bmp(s);
}

// A game whose SYSTEM task runs `lines` once; W0 gets a 640 x 480 body as start-up gives it.
class LayerGame {
public:
    // Declares the int r, the text s and the double d that the query tests name as targets and
    // read back.
    static constexpr const char* kHead = "var r int\nvar s text\nvar d double\n";
    static constexpr const char* kScriptStart = "script 0 a.txt\nlabel SYSTEM_START\n";
    // The source is built as command shapes, variable declarations, then the script header and
    // label, then `lines`, then a closing yield. Any `vars` therefore go between the head and the
    // script start.
    explicit LayerGame(const std::string& lines, const std::string& vars = "")
        : g_(std::string(kCommands) + kHead + vars + kScriptStart + lines + "\nyield\n") {}
    // The script line of the first of `lines` without vars (the probe commands come first).
    static int first_line() {
        // Counts every newline before the first of `lines`, including the probe commands TestGame
        // puts in front. The +1 is there because script lines count from 1. A non-empty `vars`
        // adds lines that this does not count, so the result only matches when `vars` is empty.
        std::string head = std::string(test::kProbeCommands) + kCommands + kHead + kScriptStart;
        return int(std::count(head.begin(), head.end(), '\n')) + 1;
    }
    TestGame& g() { return g_; }
    Engine& e() { return g_.engine(); }
    // Runs one frame; false when the source did not compile or start.
    bool run() {
        // A compile error is recorded as a non-fatal failure. A failed start instead returns
        // false, so callers wrap run() in ASSERT_TRUE.
        EXPECT_EQ(g_.compile_error(), "");
        if (g_.start_script() != 0) return false;
        // Sets the lookup order for image names given without an extension. The fixtures register
        // "img.bmp" and similar files while the scripts name plain "img".
        const uint8_t order[] = {1, 2, 3, 4};  // png, bmp, jpg, gif
        std::copy(std::begin(order), std::end(order), e().core.project.image_order);
        // W0 gets its body and a 640 x 480 buffer only after the script has started and before the
        // frame runs. The frame's layer commands then find a sized window group above them.
        ObjectNode* w0 = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        LayerState* s = new_layer_state(e(), w0);
        s->width = 640;
        s->height = 480;
        // A null old buffer asks for a fresh buffer, and the null file name leaves no name for an
        // allocation report.
        s->pixels = alloc_pixel_buffer(e(), nullptr, 640, 480, nullptr);
        // One frame is enough because the SYSTEM task runs its lines once and then reaches the
        // yield.
        g_.run_frames(1);
        return true;
    }
    ObjectNode* node(std::string_view path, int kind = kFindLeaf) {
        return find_layer_node(e(), e().script.layer_root.get(), path, kind);
    }
    LayerState* body(std::string_view path, int kind = kFindLeaf) { return layer_body(node(path, kind)); }
    // Reads the 32-bit pixel row-major, with the body's width as the stride. There are no bounds
    // checks, so x and y must lie inside the body.
    uint32_t pixel(std::string_view path, int x, int y) {
        LayerState* s = body(path);
        return reinterpret_cast<const uint32_t*>(s->pixels)[size_t(y) * size_t(s->width) + size_t(x)];
    }

private:
    TestGame g_;
};

TEST(ValueOperators, EveryOperatorAndBound) {
    // Each row gives an operator code, the current value and the operand, then the three results
    // expected from the plain, the clamped and the at-least forms. Codes 0 to 4 set, add,
    // subtract, multiply and divide, judging by the plain column. Codes 5 to 8 leave the current
    // value untouched.
    struct Case {
        uint32_t op;
        int64_t current, operand;
        int64_t plain, clamped, at_least;  // combine_value, _clamped(0, 256), _at_least(1)
    };
    // Code 0 stores the operand unbounded in all three forms (300 and -5 survive). Division
    // truncates toward zero (-7 / 2 is -3), and a zero divisor keeps the current value (50).
    // INT64_MAX + 1 wraps to INT64_MIN in every column. The bounds apply one-sided for add and
    // subtract: 200 + 100 clamps to 256, yet 300 - 10 keeps 290.
    const Case cases[] = {
        {0, 10, 300, 300, 300, 300},      {0, 10, -5, -5, -5, -5},
        {1, 200, 100, 300, 256, 300},     {1, INT64_MAX, 1, INT64_MIN, INT64_MIN, INT64_MIN},
        {2, 10, 50, -40, 0, 1},           {2, 300, 10, 290, 290, 290},
        {3, 100, 3, 300, 256, 300},       {3, 5, -1, -5, 0, 1},
        {4, 100, 3, 33, 33, 33},          {4, -7, 2, -3, 0, 1},
        {4, 50, 0, 50, 50, 50},           {4, INT64_MIN, -1, INT64_MIN, 0, 1},
        {5, 7, 3, 7, 7, 7},               {6, 7, 3, 7, 7, 7},
        {7, 7, 3, 7, 7, 7},               {8, 7, 3, 7, 7, 7},
    };
    for (const Case& c : cases) {
        // The trace names the failing row, since every row runs through the same three
        // expectations.
        SCOPED_TRACE(::testing::Message() << "op " << c.op << " " << c.current << ", " << c.operand);
        EXPECT_EQ(combine_value(c.op, c.current, c.operand), c.plain);
        EXPECT_EQ(combine_value_clamped(c.op, c.current, c.operand, 0, 256), c.clamped);
        EXPECT_EQ(combine_value_at_least(c.op, c.current, c.operand, 1), c.at_least);
    }
}

// Each case makes layer "a" from an 8 x 6 image, then applies its lines to it.
TEST(LayerImageCommand, AttributeArgumentsAndOperators) {
    // One case is the lines applied after creating "a", a reader picking one field of the body,
    // and the value that field must end with.
    struct Case {
        const char* lines;
        std::function<int64_t(const LayerState&)> read;
        int64_t expected;
    };
    // The rows show how each argument stores its number. Argument 4 keeps the signed low 32 bits:
    // 4294967301 is 2^32 + 5, giving 5, and 2147483648 gives INT32_MIN. Arguments 1, 25 and 36
    // keep the low byte (258 gives 2, 300 gives 44, 259 gives 3). Opacity, level and the ranged
    // attributes clamp only under an arithmetic operator, so a plain 2=300 or 23=300 stays 300. %=
    // leaves the value as it was, and 12=77 does not touch opacity.
    const Case cases[] = {
        {"layer 0=\"a\"; 3=5\nlayer 0=\"a\"; 3/=0", [](const LayerState& s) { return s.x; }, 5},
        {"layer 0=\"a\"; 3=5\nlayer 0=\"a\"; 3+=-12", [](const LayerState& s) { return s.x; }, -7},
        {"layer 0=\"a\"; 4=4294967301", [](const LayerState& s) { return s.y; }, 5},
        {"layer 0=\"a\"; 4=2147483648", [](const LayerState& s) { return s.y; }, INT32_MIN},
        {"layer 0=\"a\"; 14=5\nlayer 0=\"a\"; 14*=3", [](const LayerState& s) { return s.draw_param_1; }, 15},
        {"layer 0=\"a\"; 17=-9", [](const LayerState& s) { return s.draw_param_4; }, -9},
        {"layer 0=\"a\"; 21=4\nlayer 0=\"a\"; 21-=10", [](const LayerState& s) { return s.sprite_param_1; }, -6},
        {"layer 0=\"a\"; 22=8\nlayer 0=\"a\"; 22%=3", [](const LayerState& s) { return s.sprite_param_2; }, 8},
        {"layer 0=\"a\"; 2=200\nlayer 0=\"a\"; 2+=100", [](const LayerState& s) { return s.opacity; }, 256},
        {"layer 0=\"a\"; 2=10\nlayer 0=\"a\"; 2-=50", [](const LayerState& s) { return s.opacity; }, 0},
        {"layer 0=\"a\"; 2=300", [](const LayerState& s) { return s.opacity; }, 300},
        {"layer 0=\"a\"; 1=0", [](const LayerState& s) { return s.visible; }, 0},
        {"layer 0=\"a\"; 1=258", [](const LayerState& s) { return s.visible; }, 2},
        {"layer 0=\"a\"; 33=100\nlayer 0=\"a\"; 33-=200", [](const LayerState& s) { return s.mask_progress; }, 0},
        {"layer 0=\"a\"; 35=65537", [](const LayerState& s) { return s.mask_softness; }, 1},
        {"layer 0=\"a\"; 36=259", [](const LayerState& s) { return s.blend_mode; }, 3},
        {"layer 0=\"a\"; 18=7\nlayer 0=\"a\"; 18+=2", [](const LayerState& s) { return int64_t(s.float_attr_1); }, 9},
        {"layer 0=\"a\"; 20=-3", [](const LayerState& s) { return int64_t(s.float_attr_3); }, -3},
        {"layer 0=\"a\"; 23=300", [](const LayerState& s) { return s.level_attr; }, 300},
        {"layer 0=\"a\"; 23=100\nlayer 0=\"a\"; 23+=500", [](const LayerState& s) { return s.level_attr; }, 256},
        {"layer 0=\"a\"; 24+=99999999", [](const LayerState& s) { return s.colour_attr; }, 0x1000000},
        {"layer 0=\"a\"; 25=300", [](const LayerState& s) { return s.byte_attr; }, 44},
        {"layer 0=\"a\"; 27=100\nlayer 0=\"a\"; 27*=-1", [](const LayerState& s) { return s.draw_level; }, 0},
        {"layer 0=\"a\"; 28+=3", [](const LayerState& s) { return s.keep_buffer; }, 1},
        {"layer 0=\"a\"; 12=77", [](const LayerState& s) { return s.opacity; }, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Every case first creates "a" from "img" with order key 1, so each case's own lines act
        // on an existing layer.
        LayerGame game(std::string("layer 0=\"a\"; 29=\"img\"; 7=1\n") + c.lines);
        // The image file must be registered before run(), because the load happens during the
        // frame.
        game.g().compiled_files()["img.bmp"] = gradient_bmp(8, 6);
        ASSERT_TRUE(game.run());
        ASSERT_NE(game.body("W0/a"), nullptr);
        EXPECT_EQ(c.read(*game.body("W0/a")), c.expected);
        // None of these forms, including division by zero and out-of-range values, may raise a
        // report.
        EXPECT_EQ(game.g().report_codes(), Codes{});
    }
}

TEST(LayerImageCommand, PathsAreStoredCutAtCharacters) {
    // The 259 single-byte characters are followed by the two-byte Shift-JIS character 0x82 0xA0
    // and then "xyz". The cut must fall before the lead byte rather than keep half a character.
    std::string long_name(259, 'p');
    // 29="" asks for the one-pixel layer, so only the two path arguments are under test.
    LayerGame game("layer 0=\"a\"; 29=\"\"; 7=1; 34=\"masks/m\"; 26=\"" + long_name + "\x82\xA0xyz\"");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.body("W0/a")->mask_path, "masks/m");
    EXPECT_EQ(game.body("W0/a")->aux_path, long_name);  // the two-byte character would pass 260
}

TEST(LayerImageCommand, ImageLoadsCanvasAndPosition) {
    // Layer b's arguments 5 and 6 give a 100 x 50 canvas for an 80 x 80 image. The image is cut to
    // the canvas height and padded to its width.
    LayerGame game("layer 0=\"a\"; 29=\"img\"; 7=1; 3=10; 4=20\n"
                   "layer 0=\"b\"; 29=\"img\"; 7=1; 5=100; 6=50");
    game.g().compiled_files()["img.bmp"] = gradient_bmp(80, 80);
    ASSERT_TRUE(game.run());
    LayerState* a = game.body("W0/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 80);
    EXPECT_EQ(a->x, 10);
    // 0xFF030407 is the gradient's (3, 4), with red 3, green 4 and blue 7, made opaque.
    EXPECT_EQ(game.pixel("W0/a", 3, 4), 0xFF030407u);
    // Cropped to 50 rows and extended to 100 columns with opaque black.
    LayerState* b = game.body("W0/b");
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 50);
    // (79, 49) is the last source column on the last kept row: red 0x4F is 79, green 0x31 is 49,
    // and blue 0x80 is 79 + 49 = 128.
    EXPECT_EQ(game.pixel("W0/b", 79, 49), 0xFF4F3180u);
    EXPECT_EQ(game.pixel("W0/b", 80, 0), 0xFF000000u);
    EXPECT_EQ(game.pixel("W0/b", 99, 49), 0xFF000000u);
    // The window group was told what changed.
    EXPECT_EQ(game.body("W0", kFindGroup)->needs_composite, 1);
    EXPECT_EQ(game.g().report_codes(), Codes{});
}

// An image the game lacks gives the one-pixel layer without a report, as games expect; the
// maker finds one note per name, with the script's line, in the log and on the terminal. An
// empty name asks for the one pixel and is no note.
TEST(LayerImageCommand, AMissingImageIsOnePixelAndNotedOncePerName) {
    // "bg/title" and "BG/Title" differ only in case and must share one note. "none.png" has an
    // extension yet is missing too, and the empty name on line four is asked for on purpose.
    LayerGame game("layer 0=\"a\"; 29=\"bg/title\"; 7=1\n"
                   "layer 0=\"b\"; 29=\"BG/Title\"; 7=1\n"
                   "layer 0=\"c\"; 29=\"none.png\"; 7=1\n"
                   "layer 0=\"d\"; 29=\"\"; 7=1");
    ASSERT_TRUE(game.run());
    for (const char* path : {"W0/a", "W0/b", "W0/c", "W0/d"}) {
        ASSERT_NE(game.body(path), nullptr) << path;
        EXPECT_EQ(game.body(path)->width, 1) << path;
        // All four layers, including the one with an empty name, get the same one-pixel body
        // filled with kTransparentFill.
        EXPECT_EQ(game.pixel(path, 0, 0), kTransparentFill) << path;
    }
    EXPECT_EQ(game.g().report_codes(), Codes{});
    // Layer a's line is the first script line and layer c's is two lines below it. The notes carry
    // those numbers.
    const int line = LayerGame::first_line();
    const std::vector<std::string> notes = {
        "a.txt line " + std::to_string(line) + ": image \"bg/title\" is not there; the layer is one transparent pixel",
        "a.txt line " + std::to_string(line + 2) + ": image \"none.png\" is not there; the layer is one transparent pixel"};
    // The terminal copy of each note gets a "vantox: " prefix. The log copy is matched without it,
    // each ending in a newline.
    EXPECT_EQ(game.g().platform().process.notes(), (std::vector<std::string>{"vantox: " + notes[0], "vantox: " + notes[1]}));
    std::string log = game.g().read_log();
    for (const std::string& note : notes) EXPECT_NE(log.find(note + "\n"), std::string::npos) << log;
    // The differently cased repeat must leave no trace in the log.
    EXPECT_EQ(log.find("BG/Title"), std::string::npos) << log;
}

TEST(LayerImageCommand, OrderKeys) {
    // Layers a and b take key 5 and c applies += 4 to the starting key of 1. The last line
    // re-states a's key without changing it.
    LayerGame game("layer 0=\"a\"; 29=\"\"; 7=5\nlayer 0=\"b\"; 29=\"\"; 7=5\nlayer 0=\"c\"; 29=\"\"; 7+=4\n"
                   "layer 0=\"a\"; 7=5");
    ASSERT_TRUE(game.run());
    ObjectNode* w0 = game.node("W0", kFindGroup);
    std::vector<std::string> order;
    // Children are listed from first_child along next, the order that the expectation checks.
    for (ObjectNode* n = w0->first_child; n; n = n->next) order.push_back(n->name);
    // c got 1 + 4; re-stating a's key put it above its equals.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(game.node("W0/c")->order_key, 5);
}

TEST(LayerImageCommand, CreationRulesAndErrors) {
    struct Case {
        const char* lines;
        Codes codes;
        const char* created;  // a leaf that must exist afterwards, or ""
        const char* absent;   // a path that must not exist
    };
    // Rows one to five try lines that lack something: only arguments 1=1, an image without order
    // key 7, a missing or empty share source in 30, and an image on a group path. Each is expected
    // to create nothing; option 2=0 silences the first row's report. Rows six and seven are
    // groups: an image on a group is reported, and a group lacking key 7 is silently not made. Row
    // eight sets a width on the creating line and row nine resizes an existing image layer: both
    // report but keep the layer. The last row shares n's body into m.
    const Case cases[] = {
        {"layer 0=\"n\"; 1=1", {101230}, "", "W0/n"},
        {"option 2=0\nlayer 0=\"n\"; 1=1", {}, "", "W0/n"},
        {"layer 0=\"n\"; 29=\"img\"", {100240}, "", "W0/n"},
        {"layer 0=\"n\"; 30=\"nothing\"; 7=1", {101250}, "", "W0/n"},
        {"layer 0=\"n\"; 30=\"\"; 7=1", {}, "", "W0/n"},
        {"layer 0=\"g/\"; 29=\"img\"; 5=10; 6=10; 7=1", {101280}, "", "W0/g"},
        {"layer 0=\"g/\"; 5=10; 6=10", {}, "", "W0/g"},
        {"layer 0=\"n\"; 29=\"img\"; 7=1; 5=100", {100243}, "W0/n", ""},
        {"layer 0=\"n\"; 29=\"img\"; 7=1\nlayer 0=\"n\"; 5=100; 6=10", {100244}, "W0/n", ""},
        {"layer 0=\"n\"; 29=\"img\"; 7=1\nlayer 0=\"m\"; 30=\"n\"; 7=2", {}, "W0/m", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        LayerGame game(c.lines);
        game.g().compiled_files()["img.bmp"] = gradient_bmp(4, 4);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g().report_codes(), c.codes);
        // Empty strings mark cases with nothing to check, so only a non-empty path is looked up.
        if (*c.created) {
            EXPECT_NE(game.body(c.created), nullptr);
        }
        if (*c.absent) {
            // kFindEither makes sure that neither a leaf nor a group was left under that name.
            EXPECT_EQ(game.node(c.absent, kFindEither), nullptr);
        }
    }
}

TEST(LayerImageCommand, GroupsAndSharedBodies) {
    // The group g is 30 x 20 at x = -5, and g/a loads "img" inside it. s shares g/a's body through
    // argument 30, then moves it with 3=40. z is made 16 x 8 and then set to width 0.
    LayerGame game("layer 0=\"g/\"; 5=30; 6=20; 7=1; 3=-5\n"
                   "layer 0=\"g/a\"; 29=\"img\"; 7=1\n"
                   "layer 0=\"s\"; 30=\"g/a\"; 7=2\n"
                   "layer 0=\"s\"; 3=40\n"
                   "layer 0=\"z/\"; 5=16; 6=8; 7=3\n"
                   "layer 0=\"z/\"; 5=0");
    game.g().compiled_files()["img.bmp"] = gradient_bmp(4, 4);
    ASSERT_TRUE(game.run());
    LayerState* g = game.body("W0/g", kFindGroup);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 30);
    EXPECT_EQ(g->height, 20);
    EXPECT_EQ(g->x, -5);
    // The shared body moves for both nodes.
    EXPECT_EQ(game.body("W0/s"), game.body("W0/g/a"));
    EXPECT_EQ(game.body("W0/g/a")->x, 40);
    EXPECT_EQ(game.body("W0/s")->ref_count, 2);
    // A group given width 0 keeps that width and its buffer.
    LayerState* z = game.body("W0/z", kFindGroup);
    EXPECT_EQ(z->width, 0);
    EXPECT_NE(z->pixels, nullptr);
    EXPECT_EQ(game.g().report_codes(), Codes{});
}

TEST(LayerImageCommand, MaskImageSetsAlphaFromBlue) {
    // Layer a takes its alpha from the blue channel of m. Layer b names a mask layer that does not
    // exist, keeps opaque pixels and does not close the game.
    LayerGame same("layer 0=\"m\"; 29=\"mask\"; 7=1\nlayer 0=\"a\"; 29=\"img\"; 7=2; 31=\"m\"\n"
                   "layer 0=\"b\"; 29=\"img\"; 7=3; 31=\"missing\"");
    same.g().compiled_files()["img.bmp"] = gradient_bmp(4, 4);
    same.g().compiled_files()["mask.bmp"] = gradient_bmp(4, 4);
    ASSERT_TRUE(same.run());
    EXPECT_EQ(same.body("W0/a")->has_alpha, 1);
    EXPECT_EQ(same.pixel("W0/a", 2, 1) >> 24, 3u);  // blue of the mask's (2, 1) is 2 + 1
    EXPECT_EQ(same.pixel("W0/b", 2, 1) >> 24, 0xFFu);
    EXPECT_EQ(same.e().core.closing_flag, 0);

    // Here the mask image is 5 x 4 against a 4 x 4 image. The mismatch sets the closing flag and
    // the line after it never runs, so "after" is absent.
    LayerGame other("layer 0=\"m\"; 29=\"mask\"; 7=1\nlayer 0=\"a\"; 29=\"img\"; 7=2; 31=\"m\"\nlayer 0=\"after\"; 29=\"\"; 7=1");
    other.g().compiled_files()["img.bmp"] = gradient_bmp(4, 4);
    other.g().compiled_files()["mask.bmp"] = gradient_bmp(5, 4);
    ASSERT_TRUE(other.run());
    EXPECT_EQ(other.e().core.closing_flag, 1);
    EXPECT_EQ(other.node("W0/after"), nullptr);
}

TEST(DeleteLayerCommand, LayersGroupsAndSharedBodies) {
    // s shares the body of g/h/a, two levels inside g. Deleting "g/" takes the whole subtree, t is
    // deleted directly, "nothing" misses quietly and "x/y" runs through a group that does not
    // exist.
    LayerGame game("layer 0=\"g/\"; 5=10; 6=10; 7=1\nlayer 0=\"g/h/\"; 5=4; 6=4; 7=1\n"
                   "layer 0=\"g/h/a\"; 29=\"img\"; 7=1\nlayer 0=\"s\"; 30=\"g/h/a\"; 7=2\n"
                   "layer 0=\"t\"; 29=\"img\"; 7=3\n"
                   "layerdel 0=\"g/\"\nlayerdel 0=\"t\"\nlayerdel 0=\"nothing\"\nlayerdel 0=\"x/y\"");
    game.g().compiled_files()["img.bmp"] = gradient_bmp(4, 4);
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.node("W0/g", kFindGroup), nullptr);
    EXPECT_EQ(game.node("W0/t"), nullptr);
    // The body shared with the deleted subtree lives on in s, with its pixels.
    ASSERT_NE(game.body("W0/s"), nullptr);
    EXPECT_EQ(game.body("W0/s")->ref_count, 1);
    // 0xFF010203 is the gradient's (1, 2): red 1, green 2, blue 3.
    EXPECT_EQ(game.pixel("W0/s", 1, 2), 0xFF010203u);
    // Only the path through a missing group is an error.
    EXPECT_EQ(game.g().report_codes(), Codes{100230});
}

TEST(QueryLayerCommand, EveryQuery) {
    // Layer a: 8 x 6 gradient at (3, 4), opacity 100, blend 2, mask "mk"; layer t: one pixel
    // with alpha at (5, 7) in a 10 x 10 image.
    std::string setup = "layer 0=\"a\"; 29=\"img\"; 7=9; 3=3; 4=4; 2=100; 36=2; 34=\"mk\"; 33=50; 35=7; 1=1\n"
                        "layer 0=\"t\"; 29=\"dot\"; 7=1\nlayer 0=\"k\"; 29=\"black\"; 7=1\n";
    struct Case {
        const char* query;
        int64_t expected;
    };
    // Queries 3, 4, 5, 6, 8, 10, 11, 12 and 13 read back opacity, x, y, key, mask progress,
    // softness, blend, width and height. 17 reads the colour at (20, 21): the gradient's (2, 1)
    // gives 0x020103, while (8, 0) and (-1, 0) fall outside the body and give -1. With two queries
    // set, both rows expect the lower-numbered one's answer, and no query leaves r at 0.
    const Case cases[] = {
        {"1=1", 1},     {"2=1", 1},          {"3=1", 100},         {"8=1", 50},   {"10=1", 7},
        {"4=1", 3},     {"5=1", 4},          {"6=1", 9},           {"11=1", 2},   {"12=1", 8},
        {"13=1", 6},    {"17=1; 20=2; 21=1", 0x020103},            {"17=1; 20=8; 21=0", -1},
        {"17=1; 20=-1; 21=0", -1},           {"14=0", -1},         {"1=1; 3=1", 1},
        {"", 0},        {"2=1; 12=1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The "; " separator is added only when the case has a query, so the empty case stays a
        // valid line.
        LayerGame game(setup + "layerinfo 0=\"a\"; 19=r" + (*c.query ? "; " : "") + c.query);
        game.g().compiled_files()["img.bmp"] = gradient_bmp(8, 6);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g().int_var("r"), c.expected);
        EXPECT_EQ(game.g().report_codes(), Codes{});
    }
    // Bounding box of the alpha pixels, and a black opaque pixel read as a signed BGRA value.
    test::BmpShape dot;
    dot.width = 10;
    dot.height = 10;
    dot.bits = 32;
    // The pixels are white with alpha 0 except (5, 7), index 7 * 10 + 5, which has alpha 0x80. The
    // alpha box is therefore that one pixel.
    dot.pixels.assign(100, 0x00FFFFFF);
    dot.pixels[7 * 10 + 5] = 0x80FFFFFF;
    test::BmpShape black;
    black.width = 1;
    black.height = 1;
    black.bits = 32;
    black.pixels = {0xFF000000};
    // Selectors 1 and 2 of query 18 give the box's row 7, selectors 3 and 4 its column 5, and 9
    // gives 0. The black pixel read with query 17 gives 0.
    const Case bounds[] = {{"layerinfo 0=\"t\"; 19=r; 18=1; 20=1", 7}, {"layerinfo 0=\"t\"; 19=r; 18=1; 20=2", 7},
                           {"layerinfo 0=\"t\"; 19=r; 18=1; 20=3", 5}, {"layerinfo 0=\"t\"; 19=r; 18=1; 20=4", 5},
                           {"layerinfo 0=\"t\"; 19=r; 18=1; 20=9", 0}, {"layerinfo 0=\"k\"; 19=r; 17=1; 20=0; 21=0", 0}};
    for (const Case& c : bounds) {
        SCOPED_TRACE(c.query);
        LayerGame game(setup + c.query);
        game.g().compiled_files()["img.bmp"] = gradient_bmp(8, 6);
        game.g().compiled_files()["dot.bmp"] = make_bmp(dot);
        game.g().compiled_files()["black.bmp"] = make_bmp(black);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.g().int_var("r"), c.expected);
    }
}

// Reports the pointer at (5, 6) in a 640 x 480 window, only when asked about 1. Any other number
// returns false and leaves out untouched.
bool test_pointer(Engine&, int n, WindowPointer* out) {
    if (n != 1) return false;
    *out = WindowPointer{5, 6, 640, 480};
    return true;
}

TEST(QueryLayerCommand, PixelsUnderTheMouseAndMissingLayers) {
    test::BmpShape px;
    px.width = 4;
    px.height = 4;
    px.bits = 32;
    px.pixels.assign(16, 0x00000000);
    // The pixel is stored at row 2 times width 4 plus column 1. All others stay fully transparent.
    px.pixels[2 * 4 + 1] = 0xFF000000;  // at (1, 2): opaque black
    // Layer p sits at (4, 4), so the hook's pointer at (5, 6) lands on p's (1, 2). The two queries
    // on "none" target a double and a text that were first set to 7 and "x".
    LayerGame game("layer 0=\"p\"; 29=\"px\"; 7=1; 3=4; 4=4\n"
                   "layerinfo 0=\"p\"; 19=r; 16=1\n"
                   "store 0=d; 1=7\nlayerinfo 0=\"none\"; 19=d; 1=1\n"
                   "stores 0=s; 1=\"x\"\nlayerinfo 0=\"none\"; 19=s; 1=1\n"
                   "layerinfo 0=\"p\"; 19=r[0]; 17=1; 20=1\n");
    game.g().compiled_files()["px.bmp"] = make_bmp(px);
    ASSERT_EQ(game.g().compile_error(), "");
    // The pointer hook is set before the frame runs.
    game.e().graphics.images.window_pointer = test_pointer;
    ASSERT_TRUE(game.run());
    // 0xFF000000 read as a signed 32-bit value is -16777216.
    EXPECT_EQ(game.g().int_var("r"), -16777216);  // (5, 6) is the layer's (1, 2)
    // A query on a missing layer zeroes a double target and empties a text target instead of
    // leaving the earlier values.
    EXPECT_EQ(game.g().double_var("d"), 0.0);
    EXPECT_EQ(game.g().text_var("s"), "");
    // The whole script raises exactly one report.
    EXPECT_EQ(game.g().report_codes(), Codes{101295});
}

TEST(ImageArchiveCommands, LoadDecodeInfoAndRelease) {
    builder::ImageArchiveSource source;
    // Three header values are set, and the flag pairs each picture with a grey JPEG used for
    // alpha.
    source.alpha_flag = 1;
    source.header_values[0] = 11;
    source.header_values[1] = 0xFFFFFFFF;
    source.header_values[2] = 33;
    // The two pictures are 12 x 10 and 13 x 10, told apart by width. Each has a three-channel
    // colour JPEG at quality 90 and a one-channel grey one.
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> rgb = test::pattern_bytes(size_t(12 + i) * 10 * 3, uint32_t(i));
        std::vector<uint8_t> grey = test::pattern_bytes(size_t(12 + i) * 10, uint32_t(i + 9));
        source.pictures.push_back({builder::encode_archive_jpeg(rgb.data(), 12 + i, 10, 3, 90),
                                   builder::encode_archive_jpeg(grey.data(), 12 + i, 10, 1, 90)});
    }
    // The archive is loaded, then picture 5 is decoded into layer a. n[0] to n[2] are read before
    // archivefree and n[3], n[4] after it, and the last line decodes into a missing layer.
    LayerGame game("layer 0=\"a\"; 29=\"\"; 7=1\n"
                   "archive 1=\"Pics/Set.VJA\"; 2=1\n"
                   "archive 0=\"a\"; 2=5\n"
                   "archiveinfo 0=n[0]; 1=1\narchiveinfo 0=n[1]; 2=1\narchiveinfo 0=n[2]; 3=1; 1=1\n"
                   "archivefree\narchiveinfo 0=n[3]; 1=1\narchiveinfo 0=n[4]; 4=1\n"
                   "archive 0=\"missing\"; 2=0",
                   "var n int 6\n");
    // The file is registered lower-case with a backslash while the script names "Pics/Set.VJA".
    // Finding it shows that the lookup ignores case and treats '/' as '\'.
    game.g().compiled_files()["pics\\set.vja"] = builder::build_image_archive(source);
    ASSERT_TRUE(game.run());
    LayerState* a = game.body("W0/a");
    EXPECT_EQ(a->width, 13);  // index 5 clamps to the last picture
    EXPECT_EQ(a->has_alpha, 1);
    auto n = [&](int i) { return game.g().int_var("n", i); };
    // n[0] is the picture count, 2.
    EXPECT_EQ(n(0), 2);
    EXPECT_EQ(n(1), 11);
    EXPECT_EQ(n(2), 2);   // the first id present in order 1..4 wins
    EXPECT_EQ(n(3), 0);   // released
    EXPECT_EQ(n(4), 33);  // header values stay
    // The only report comes from decoding into the missing layer.
    EXPECT_EQ(game.g().report_codes(), Codes{101250});
}

}  // namespace
}  // namespace layer_commands_test
}  // namespace vantox
