// The save commands end to end: scripts stage variables and layers into slots, write files and
// load them back; the bytes of the files are checked against the format.
// ctest label: threads
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "builder/save_writer.h"
#include "save_game.h"
#include "system/save_commands.h"

namespace vantox::test {
namespace save_commands_test {
namespace {

const char* kRoundTrip = R"(
var i int = 0
var d double = 0
var t text = ""
var ai int 2 3
var ad double 2 3
var at text 2 3
script 0 main.txt
label SYSTEM_START
save 1 = 1; 2 = i
save 1 = 2; 2 = d
save 1 = 3; 2 = t
save 1 = 4; 2 = ai[]
save 1 = 5; 2 = ad[]
save 1 = 6; 2 = at[]
save 1 = 7; 2 = at[1][2]
save 1 = 8; 2 = ad[1][1]
save 0 = "roundtrip"
yield
load 0 = "roundtrip"; 1 = 1; 2 = i
load 0 = "roundtrip"; 1 = 2; 2 = d
load 0 = "roundtrip"; 1 = 3; 2 = t
load 0 = "roundtrip"; 1 = 4; 2 = ai[]
load 0 = "roundtrip"; 1 = 5; 2 = ad[]
load 0 = "roundtrip"; 1 = 6; 2 = at[]
yield
load 0 = "roundtrip"; 1 = 7; 2 = at[0][1]
load 0 = "roundtrip"; 1 = 8; 2 = ad[0][2]
yield
)";

TEST(SaveRoundTrip, EveryVariableTypeAndShapeComesBackExactly) {
    SaveGame g(kRoundTrip);
    g.start();
    Engine& e = g.e();
    const int64_t ints[6] = {INT64_MIN, -1, 0, 1, INT64_MAX, 0x0123456789ABCDEF};
    const double doubles[6] = {-0.0, 1.5, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e-310, -3.25};
    // Empty, two-byte characters (trail byte '\'), and one longer than 16 bits can count.
    const std::string texts[6] = {"", "\x95\x5C\x8E\xA6", "a b\nc", std::string(70000, 'x'), "\x83\x5C", "z"};
    store_int_element(e, g.var("i"), 0, INT64_MIN + 7);
    store_float_element(e, g.var("d"), 0, -2.5e300);
    store_string_element(e, g.var("t"), 0, "\x83\x65\x83\x4C\x83\x58\x83\x67");
    for (int k = 0; k < 6; ++k) {
        store_int_element(e, g.var("ai"), k, ints[k]);
        store_float_element(e, g.var("ad"), k, doubles[k]);
        store_string_element(e, g.var("at"), k, texts[k]);
    }
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    ASSERT_TRUE(g.exists("roundtrip.sd"));
    // Everything changed before the loads, so only the file can bring the values back.
    store_int_element(e, g.var("i"), 0, 1);
    store_float_element(e, g.var("d"), 0, 1);
    store_string_element(e, g.var("t"), 0, "changed");
    for (int k = 0; k < 6; ++k) {
        store_int_element(e, g.var("ai"), k, 9);
        store_float_element(e, g.var("ad"), k, 9);
        store_string_element(e, g.var("at"), k, "9");
    }
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.game.int_var("i"), INT64_MIN + 7);
    EXPECT_EQ(g.game.double_var("d"), -2.5e300);
    EXPECT_EQ(g.game.text_var("t"), "\x83\x65\x83\x4C\x83\x58\x83\x67");
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(g.game.int_var("ai", k), ints[k]) << k;
        EXPECT_EQ(std::bit_cast<uint64_t>(g.game.double_var("ad", k)), std::bit_cast<uint64_t>(doubles[k])) << k;
        EXPECT_EQ(g.game.text_var("at", k), texts[k]) << k;
    }
    // One element saved from [1][2] and [1][1] goes back into the element the load names.
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.game.text_var("at", 1), "z");
    EXPECT_EQ(g.game.text_var("at", 0), "");
    EXPECT_EQ(g.game.double_var("ad", 2), 1e-310);
}

// Reads a file the builder wrote from its own description of the format: the loader and the
// independent writer agree.
TEST(SaveRoundTrip, LoadsWhatTheBuilderWrote) {
    SaveGame g(R"(
var n int = 0
var arr double 2
var s text 3
script 0 main.txt
label SYSTEM_START
load 0 = "built"; 1 = 1; 2 = n
load 0 = "built"; 1 = 2; 2 = arr[]
load 0 = "built"; 1 = 900; 2 = s[]
yield
)");
    g.start();
    builder::GameSource source;
    std::string error;
    ASSERT_TRUE(builder::parse_game_source("[saves]\nfile = save/built.sd\n1 = int -42\n2 = double[2] 0.5 -1\n"
                                           "900 = text[3] \"a\" \"\" \"ボール\"\n",
                                           source, error))
        << error;
    builder::BuildOutput out;
    ASSERT_TRUE(builder::build_game(source, out, error)) << error;
    g.write("built.sd", out.at("save\\built.sd"));
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.game.int_var("n"), -42);
    EXPECT_EQ(g.game.double_var("arr", 1), -1.0);
    EXPECT_EQ(g.game.text_var("s", 2), "\x83\x7B\x81\x5B\x83\x8B");
}

// A file an earlier run of the engine wrote, kept as it was: later builds must read it.
TEST(SaveRoundTrip, LoadsASaveFromAnEarlierRun) {
    SaveGame g(R"(
var n int = 0
var words text 2
var grid double 2 2
script 0 main.txt
label SYSTEM_START
load 0 = "earlier"; 1 = 3; 2 = n
load 0 = "earlier"; 1 = 1; 2 = words[]
load 0 = "earlier"; 1 = 2; 2 = grid[]
load 0 = "earlier"; 1 = 4; 3 = "pic"
yield
)");
    g.start();
    g.layer("W0/pic", 1, 1, {0});
    std::ifstream in(std::filesystem::path(VANTOX_SOURCE_ROOT) / "tests" / "system" / "fixtures" / "earlier_run.sd", std::ios::binary);
    g.write("earlier.sd", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.game.int_var("n"), 123456789012345);
    EXPECT_EQ(g.game.text_var("words", 0), "save");
    EXPECT_EQ(g.game.text_var("words", 1), "\x83\x5A\x81\x5B\x83\x75");
    EXPECT_EQ(g.game.double_var("grid", 3), 0.25);
    LayerState* pic = layer_body(g.find("W0/pic"));
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->width, 2);
    ASSERT_EQ(pic->height, 2);
    const uint32_t want[4] = {0xFF0000FF, 0x8000FF00, 0x00808080, 0xFFFFFFFF};
    EXPECT_EQ(std::memcmp(pic->pixels, want, 16), 0);
}


const std::string kIntGame = "var v int = 0\nscript 0 main.txt\nlabel SYSTEM_START\n";

// Script lines that stage the slots named (each holding its slot number in v) and write them.
std::string stage_and_write(const std::vector<int>& slots, const std::string& file) {
    std::string src;
    for (int s : slots) src += "let 0 = v; 1 = " + std::to_string(s) + "\nsave 1 = " + std::to_string(s) + "; 2 = v\n";
    return src + "save 0 = \"" + file + "\"\nyield\n";
}

// The offsets of the records a file holds, walked from 4112, with their slots.
std::vector<std::pair<uint32_t, uint32_t>> walk_records(const std::vector<uint8_t>& b) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t pos = 4112; pos + 16 <= b.size(); pos += 16 + u32_at(b, pos + 8)) out.push_back({u32_at(b, pos), uint32_t(pos)});
    return out;
}

TEST(SaveLayout, NewFileHoldsSlotsInSlotOrder) {
    SaveGame g(kIntGame + stage_and_write({3, 1}, "new"));
    g.start();
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    std::vector<uint8_t> b = g.read("new.sd");
    ASSERT_GE(b.size(), 4112u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VTSD");
    EXPECT_EQ(u32_at(b, 4), 192u);
    EXPECT_EQ(u32_at(b, 8), 2u);
    EXPECT_EQ(u32_at(b, 12), 1024u);
    auto records = walk_records(b);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(1u, 4112u));
    EXPECT_EQ(records[1].first, 3u);
    EXPECT_EQ(table_entry(b, 1), 4112u);
    EXPECT_EQ(table_entry(b, 3), records[1].second);
    EXPECT_EQ(table_entry(b, 2), 0u);
    EXPECT_EQ(records[1].second + 16 + u32_at(b, records[1].second + 8), b.size());
    // Kind and flag bytes of a variable record.
    EXPECT_EQ(b[4112 + 4], 0);
    EXPECT_EQ(b[4112 + 5], 1);
    EXPECT_EQ(b[4112 + 6], 0);
    EXPECT_EQ(b[4112 + 7], 0);
    std::string dump;
    EXPECT_TRUE(builder::dump_save_file(b, dump)) << dump;
    EXPECT_NE(dump.find("slot 3 at"), std::string::npos) << dump;
    EXPECT_NE(dump.find("int 3"), std::string::npos) << dump;
}

TEST(SaveLayout, SlotsNotInTheFileAreAppendedLeavingTheRestInPlace) {
    SaveGame g(kIntGame + stage_and_write({1, 2}, "f") + stage_and_write({7, 5}, "f"));
    g.start();
    ASSERT_EQ(g.run(), 1);
    std::vector<uint8_t> before = g.read("f.sd");
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    std::vector<uint8_t> after = g.read("f.sd");
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 4112, before.end(), after.begin() + 4112));
    EXPECT_EQ(u32_at(after, 8), 4u);
    auto records = walk_records(after);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], std::make_pair(5u, uint32_t(before.size())));
    EXPECT_EQ(records[3].first, 7u);
    for (auto [slot, offset] : records) EXPECT_EQ(table_entry(after, slot), offset) << slot;
}

TEST(SaveLayout, AStagedSlotAlreadyInTheFileIsRewrittenInItsPlace) {
    // Slot 2 gets a longer record the second time (a text), so the records after it move.
    SaveGame g(R"(
var v int = 0
var t text = ""
script 0 main.txt
label SYSTEM_START
let 0 = v; 1 = 1
save 1 = 1; 2 = v
let 0 = v; 1 = 2
save 1 = 2; 2 = v
let 0 = v; 1 = 3
save 1 = 3; 2 = v
save 0 = "r"
yield
save 1 = 2; 2 = t
save 1 = 9; 2 = v
save 0 = "r"
yield
load 0 = "r"; 1 = 2; 2 = t
load 0 = "r"; 1 = 3; 2 = v
yield
)");
    g.start();
    ASSERT_EQ(g.run(), 1);
    store_string_element(g.e(), g.var("t"), 0, std::string(3000, 'q'));
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    std::vector<uint8_t> b = g.read("r.sd");
    auto records = walk_records(b);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].first, 1u);
    EXPECT_EQ(records[1].first, 2u);
    EXPECT_EQ(records[2].first, 3u);
    EXPECT_EQ(records[3].first, 9u);
    EXPECT_EQ(u32_at(b, 8), 4u);
    for (auto [slot, offset] : records) EXPECT_EQ(table_entry(b, slot), offset) << slot;
    store_string_element(g.e(), g.var("t"), 0, "");
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.game.text_var("t"), std::string(3000, 'q'));
    EXPECT_EQ(g.game.int_var("v"), 3);
}

// The whole file, byte for byte, is what the builder's independent writer makes of the same
// records (layout and zlib's level-1 stream alike): written new, then rewritten with a record
// replaced, the records around it kept and one added.
TEST(SaveLayout, FilesAreByteForByteWhatTheBuilderMakes) {
    SaveGame g(R"(
var n int = -5
var d double 3
var t text 2
script 0 main.txt
label SYSTEM_START
save 1 = 4; 2 = t[]
save 1 = 2; 2 = d[]
save 1 = 1; 2 = n
save 0 = "same"
yield
let 0 = n; 1 = 6
save 1 = 2; 2 = n
save 1 = 3; 2 = t[1]
save 0 = "same"
yield
)");
    g.start();
    store_float_element(g.e(), g.var("d"), 1, 0.75);
    store_string_element(g.e(), g.var("t"), 0, "ab");
    store_string_element(g.e(), g.var("t"), 1, "\x83\x7B");
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    const builder::SaveRecordSource first = {1, 0, builder::int_blob({}, {-5})};
    const builder::SaveRecordSource texts = {4, 0, builder::text_blob({2}, {"ab", "\x83\x7B"})};
    EXPECT_EQ(g.read("same.sd"),
              builder::write_save_file({first, {2, 0, builder::double_blob({3}, {0, 0.75, 0})}, texts}));
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.read("same.sd"), builder::write_save_file({first,
                                                           {2, 0, builder::int_blob({}, {6})},
                                                           texts,
                                                           {3, 0, builder::text_blob({}, {"\x83\x7B"})}}));
}

// Layers' records are compressed into the buffers of records an earlier write ended with: what
// those held must not show through, and the files stay byte for byte the builder's. A small
// record never takes such a buffer.
TEST(SaveLayout, RecordsInBuffersOfEarlierWritesAreStillTheBuilders) {
    SaveGame g(R"(
var n int = 7
script 0 main.txt
label SYSTEM_START
save 1 = 1; 3 = "a"
save 1 = 2; 3 = "b"
save 1 = 3; 2 = n
save 0 = "first"
yield
save 1 = 3; 2 = n
save 1 = 2; 3 = "b"
save 1 = 1; 3 = "a"
save 0 = "second"
yield
)");
    g.start();
    // Records of more than 64 KiB even at half the size, and streams longer than the stretch
    // of pages backed ahead of them.
    constexpr int32_t kW = 512, kH = 256;
    std::mt19937 random{11};
    auto noise = [&] {
        std::vector<uint32_t> px(size_t(kW) * kH);
        for (uint32_t& p : px) p = random();
        return px;
    };
    std::vector<uint32_t> a1 = noise(), b1 = noise();
    g.layer("W0/a", kW, kH, a1);
    g.layer("W0/b", kW, kH, b1);
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.read("first.sd"), builder::write_save_file({{1, 1, builder::image_blob(kW, kH, a1)},
                                                            {2, 1, builder::image_blob(kW, kH, b1)},
                                                            {3, 0, builder::int_blob({}, {7})}}));
    const SpareRecords& spares = g.e().system.save.compressor.spares;
    EXPECT_EQ(spares.buffers.size(), 2u);

    // Half the size, and pixels that compress far better than the noise the buffers held.
    std::vector<uint32_t> a2(size_t(kW) * kH / 2, 0xFF336699), b2 = noise();
    for (size_t i = 0; i < a2.size(); i += 7) a2[i] = random();
    free_layer_node(g.e(), g.find("W0/a"));
    g.layer("W0/a", kW, kH / 2, a2);
    std::memcpy(layer_body(g.find("W0/b"))->pixels, b2.data(), b2.size() * 4);
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_EQ(g.read("second.sd"), builder::write_save_file({{1, 1, builder::image_blob(kW, kH / 2, a2)},
                                                             {2, 1, builder::image_blob(kW, kH, b2)},
                                                             {3, 0, builder::int_blob({}, {7})}}));
    // b and a took the two buffers (the variable none), and the write gave them back.
    EXPECT_EQ(spares.buffers.size(), 2u);
}

TEST(SaveNames, LengthFoldersCaseAndExtension) {
    struct Case {
        std::string name;
        int32_t report;     // 0: none
        std::string file;   // the file made, when no report
    };
    const Case cases[] = {
        {std::string(32, 'n'), 0, std::string(32, 'n') + ".sd"},
        {std::string(33, 'n'), 102160, ""},
        {"Slot.SD", 0, "slot.sd"},
        {"Up", 0, "up.sd"},
        {"a/b", 102150, ""},
        {"a\\\\b", 102150, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveGame g("var v int = 1\nscript 0 main.txt\nlabel SYSTEM_START\nsave 0 = \"" + c.name + "\"; 1 = 1; 2 = v\nyield\n");
        g.start();
        g.run();
        if (c.report) {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{c.report});
            EXPECT_FALSE(std::filesystem::exists(g.game.folder() + "save"));
        } else {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{});
            EXPECT_TRUE(g.exists(c.file)) << c.file;
        }
    }
    // A two-byte character whose trail byte is '\\' is no folder.
    SaveGame g(kIntGame);
    std::string name = "\x95\x5C";
    EXPECT_EQ(normalise_save_name(g.e(), 69, name), 0);
    EXPECT_EQ(name, "\x95\x5C.sd");
}

TEST(SaveLoad, RefusalsLeaveTheVariableAsItWas) {
    // Slot 1: a whole 2 x 3 int array; 2: an image; 3: one int; 4: one text.
    builder::SaveRecordSource records[] = {
        {1, 0, builder::int_blob({2, 3}, {1, 2, 3, 4, 5, 6})},
        {2, 1, builder::image_blob(1, 1, {0xFF00FF00})},
        {3, 0, builder::int_blob({}, {77})},
        {4, 0, builder::text_blob({}, {"x"})},
    };
    struct Case {
        std::string statement;
        std::vector<int32_t> reports;
    };
    const Case cases[] = {
        {"load 0 = \"f\"; 1 = 5; 2 = one", {102110}},
        {"load 0 = \"f\"; 1 = 1; 2 = wide[]", {108090}},
        {"load 0 = \"f\"; 1 = 1; 2 = line[]", {108080}},
        {"load 0 = \"f\"; 1 = 1; 2 = one", {108080}},
        {"load 0 = \"f\"; 1 = 2; 2 = one", {108050}},
        {"load 0 = \"f\"; 1 = 3; 3 = \"pic\"", {108100}},
        {"load 0 = \"f\"; 1 = 4; 2 = one", {102120}},
        {"load 0 = \"f\"; 1 = 0; 2 = one", {101000}},
        {"load 0 = \"f\"; 1 = 1025; 2 = one", {101000}},
        {"load 0 = \"missing\"; 1 = 3; 2 = one", {102100}},
        {"load 1 = 3; 2 = one", {102100}},
        {"load 0 = \"f\"; 1 = 3; 3 = \"nothing\"", {101250}},
        {"load 0 = \"f\"; 1 = 3; 3 = \"nogroup/pic\"", {100230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        SaveGame g("var one int = 5\nvar wide int 3 2\nvar line int 6\nscript 0 main.txt\nlabel SYSTEM_START\n" +
                   c.statement + "\nyield\n");
        g.start();
        ObjectNode* pic = g.layer("W0/pic", 1, 1, {0x11223344});
        g.write("f.sd", builder::write_save_file({std::begin(records), std::end(records)}));
        g.run();
        EXPECT_EQ(g.reports(), c.reports);
        EXPECT_EQ(g.game.int_var("one"), 5);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(g.game.int_var("wide", k), 0);
            EXPECT_EQ(g.game.int_var("line", k), 0);
        }
        EXPECT_EQ(g.find("W0/pic"), pic);
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(layer_body(pic)->pixels), 0x11223344u);
    }
}

TEST(SaveStaging, TheSameSlotTwiceIsRefusedUntilWrittenOrDiscarded) {
    SaveGame g(R"(
var v int = 1
script 0 main.txt
label SYSTEM_START
save 1 = 4; 2 = v
save 1 = 4; 2 = v
yield
savedel
save 1 = 4; 2 = v
save 0 = "s"
save 1 = 4; 2 = v
yield
)");
    g.start();
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102170});
    EXPECT_FALSE(g.e().system.save.staged[3].empty());
    g.e().core.errors.reports.clear();
    g.e().core.closing_flag = 0;
    g.run(2);  // the yield after the refused command, then the next pass
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_TRUE(g.exists("s.sd"));
    // Written: staged anew after the write.
    EXPECT_FALSE(g.e().system.save.staged[3].empty());
}

TEST(SaveImage, ALayerComesBackAsANewNodeWithItsSizeAndPixels) {
    SaveGame g(R"(
script 0 main.txt
label SYSTEM_START
save 0 = "img"; 1 = 10; 3 = "g/a"
yield
load 0 = "img"; 1 = 10; 3 = "g/a"
yield
)");
    g.start();
    ObjectNode* group = create_layer_node(g.e(), g.e().script.layer_root.get(), "W0/g", 1, 3);
    LayerState* gb = new_layer_state(g.e(), group);
    gb->width = 32;
    gb->height = 32;
    std::vector<uint32_t> pixels;
    for (uint32_t k = 0; k < 3 * 2; ++k) pixels.push_back(0x01020304u * (k + 1) | (k % 2 ? 0 : 0xFF000000u));
    ObjectNode* a = g.layer("W0/g/a", 3, 2, pixels, 7);
    g.layer("W0/g/b", 1, 1, {0}, 6);
    LayerState& body = *layer_body(a);
    body.x = 5;
    body.y = -4;
    body.opacity = 100;
    body.blend_mode = 9;
    body.has_alpha = 1;
    body.mask_progress = 64;
    body.mask_softness = 12;
    body.mask_path = "W0/m";
    body.visible = 0;
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    // The file holds the layer record whole.
    std::string dump;
    ASSERT_TRUE(builder::dump_save_file(g.read("img.sd"), dump)) << dump;
    EXPECT_NE(dump.find("image 3x2 (x 5, y -4, opacity 100, blend 9, visible 0, alpha 1, mask progress 64, softness 12)"),
              std::string::npos)
        << dump;

    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    ObjectNode* fresh = g.find("W0/g/a");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->order_key, 1);
    EXPECT_EQ(fresh->parent, group);
    EXPECT_EQ(group->first_child, fresh);  // order key 1 sorts before b's 6
    LayerState& loaded = *layer_body(fresh);
    EXPECT_EQ(loaded.width, 3);
    EXPECT_EQ(loaded.height, 2);
    EXPECT_EQ(std::memcmp(loaded.pixels, pixels.data(), pixels.size() * 4), 0);
    // Only the size and the pixels come from the file.
    EXPECT_EQ(loaded.x, 0);
    EXPECT_EQ(loaded.opacity, 256);
    EXPECT_EQ(loaded.blend_mode, 0);
    EXPECT_EQ(loaded.visible, 1);
    EXPECT_EQ(loaded.mask_path, "");
    EXPECT_EQ(gb->needs_composite, 1);
}

TEST(SaveImage, ALayerThatDoesNotExistStagesNothing) {
    SaveGame g("script 0 main.txt\nlabel SYSTEM_START\nsave 1 = 2; 3 = \"ghost\"\nyield\n");
    g.start();
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{101250});
    EXPECT_TRUE(g.e().system.save.staged[1].empty());
}

TEST(SaveLocation, AGameFolderThatCannotBeWrittenSavesInThePlayersDataFolder) {
    SaveGame g(kIntGame + stage_and_write({1}, "away") + "load 0 = \"away\"; 1 = 1; 2 = v\nyield\n");
    g.process().appdata = g.game.folder() + "xdg-data";
    g.e().core.folder_not_writable = 1;
    g.start();
    ASSERT_EQ(g.run(), 1);
    ASSERT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_FALSE(std::filesystem::exists(g.game.folder() + "save"));
    std::string base = save_location(g.e());
    EXPECT_EQ(base.rfind(g.process().appdata + "/vantox/", 0), 0u) << base;
    EXPECT_TRUE(std::filesystem::exists(base + "save/away.sd")) << base;
    std::ifstream log(g.game.folder() + "info.txt");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("save folder: " + base + "save/"), std::string::npos) << text;
    store_int_element(g.e(), g.var("v"), 0, 0);
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.game.int_var("v"), 1);
}

// A save folder that is a link out of the game folder, or out of the player's data folder, is
// refused as a name outside the game folder; nothing is written where it leads.
TEST(SaveLocation, ASaveFolderLinkedOutOfItsFolderIsRefused) {
    for (bool players_folder : {false, true}) {
        SCOPED_TRACE(players_folder);
        SaveGame g(kIntGame + stage_and_write({1}, "away"));
        std::string base = g.game.folder();
        if (players_folder) {
            g.process().appdata = g.game.folder() + "xdg-data";
            g.e().core.folder_not_writable = 1;
            base = save_location(g.e());
        }
        const std::string outside = g.game.folder().substr(0, g.game.folder().size() - 1) + "-outside";
        std::filesystem::create_directories(outside);
        std::filesystem::create_directories(base);
        std::filesystem::create_directory_symlink(outside, base + "save");
        g.start();
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{102200});
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        std::filesystem::remove_all(outside);
    }
}

}  // namespace
}  // namespace save_commands_test
}  // namespace vantox::test
