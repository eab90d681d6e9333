// The bridge the engine adds to a Flash movie before the player loads it: where it goes, what
// is passed on untouched, and the refusal of malformed movies (lengths that lie, cut tags,
// damaged compression) at the read that finds them.
#include <gtest/gtest.h>

#include <zlib.h>

#include "base/byte_reader.h"
#include "builder/swf_writer.h"
#include "movies/flash_bridge.h"

namespace vantox::test {
namespace flash_bridge_test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Tag {
    uint16_t code;
    size_t start, body;  // offsets of the header and the body in the movie
    uint32_t length;
};

// The tags of an uncompressed movie, as a player walks them.
std::vector<Tag> tags_of(const Bytes& m) {
    ByteReader r(m);
    r.seek(8);
    const uint32_t bits = uint32_t(r.u8()) >> 3;
    r.seek(8 + (5 + 4 * bits + 7) / 8 + 4);
    std::vector<Tag> tags;
    while (r.ok() && !r.at_end()) {
        Tag t{};
        t.start = r.pos();
        uint16_t h = r.u16();
        t.code = h >> 6;
        t.length = h & 63;
        if (t.length == 63) t.length = r.u32();
        t.body = r.pos();
        r.skip(t.length);
        if (r.ok()) tags.push_back(t);
        if (t.code == 0) break;
    }
    EXPECT_TRUE(r.ok());
    return tags;
}

Bytes inflate_all(const Bytes& cws) {
    uLongf size = get_u32(cws.data() + 4) - 8;
    Bytes body(size);
    EXPECT_EQ(uncompress(body.data(), &size, cws.data() + 8, uLong(cws.size() - 8)), Z_OK);
    Bytes out(cws.begin(), cws.begin() + 8);
    out[0] = 'F';
    out.insert(out.end(), body.begin(), body.begin() + long(size));
    return out;
}

TEST(FlashBridge, GoesIntoFrameOneAfterTheFileAttributes) {
    struct Case {
        const char* name;
        builder::TestSwf swf;
        size_t tag_index;  // where the bridge lands among the tags
        Bytes actions;
    };
    builder::TestSwf plain, compressed, bare, v6;
    compressed.compressed = true;
    bare.file_attributes = false;
    v6.version = 6;
    v6.file_attributes = false;
    for (const Case& c : {Case{"plain", plain, 1, flash_bridge_actions()},
                          Case{"compressed", compressed, 1, flash_bridge_actions()},
                          Case{"no file attributes", bare, 0, flash_bridge_actions()},
                          Case{"version 6, loading the bridge", v6, 0, flash_bridge_loader_actions()}}) {
        SCOPED_TRACE(c.name);
        Bytes file = builder::write_test_swf(c.swf);
        Bytes original = c.swf.compressed ? inflate_all(file) : file;
        Bytes movie;
        FlashBridge bridge{};
        std::string why;
        ASSERT_TRUE(prepare_flash_movie(file, movie, bridge, why)) << why;
        EXPECT_EQ(bridge, FlashBridge::added);
        ASSERT_GE(movie.size(), 8u);
        EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "FWS");
        EXPECT_EQ(get_u32(movie.data() + 4), movie.size());
        std::vector<Tag> before = tags_of(original), after = tags_of(movie);
        ASSERT_EQ(after.size(), before.size() + 1);
        const Tag& added = after[c.tag_index];
        EXPECT_EQ(added.code, 12);
        EXPECT_EQ(Bytes(movie.begin() + long(added.body), movie.begin() + long(added.body + added.length)), c.actions);
        // Every byte of the movie is still there, in order, around the one new tag.
        Bytes rest(movie.begin() + 8, movie.begin() + long(added.start));
        rest.insert(rest.end(), movie.begin() + long(added.body + added.length), movie.end());
        EXPECT_EQ(rest, Bytes(original.begin() + 8, original.end()));
    }
}

TEST(FlashBridge, MoviesThatCannotRunItPassAsTheyAre) {
    builder::TestSwf as3, old;
    as3.version = 10;
    as3.as3 = true;
    old.version = 4;
    old.file_attributes = false;
    old.variable.clear();  // version 4 has no typed pushes
    Bytes lzma = builder::write_test_swf({});
    lzma[0] = 'Z';
    struct Case {
        const char* name;
        Bytes file;
        FlashBridge bridge;
    };
    for (const Case& c : {Case{"ActionScript 3", builder::write_test_swf(as3), FlashBridge::as3},
                          Case{"version 4", builder::write_test_swf(old), FlashBridge::old},
                          Case{"LZMA", lzma, FlashBridge::lzma}}) {
        SCOPED_TRACE(c.name);
        Bytes movie;
        FlashBridge bridge{};
        std::string why;
        ASSERT_TRUE(prepare_flash_movie(c.file, movie, bridge, why)) << why;
        EXPECT_EQ(bridge, c.bridge);
        EXPECT_EQ(movie, c.file);
    }
}

// The bridge's actions are whole records: the guard jumps exactly to the end marker, each
// function's body lies within what follows its header, and nothing reads past the end.
TEST(FlashBridge, ActionsAreWellFormed) {
    Bytes a = flash_bridge_actions();
    ByteReader r(a);
    size_t guard_target = 0;
    std::vector<size_t> function_ends;
    while (r.ok() && !r.at_end()) {
        uint8_t code = r.u8();
        if (code == 0) break;
        if (code < 0x80) continue;
        uint16_t length = r.u16();
        size_t end = r.pos() + length;
        if (code == 0x9D) guard_target = end + uint16_t(r.u16());
        if (code == 0x9B) {
            r.cstring();
            uint16_t params = r.u16();
            for (uint16_t i = 0; i < params; ++i) r.cstring();
            function_ends.push_back(end + r.u16());
        }
        r.seek(end);
    }
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.pos(), a.size());  // the end marker is the last byte
    EXPECT_EQ(guard_target, a.size() - 1);
    EXPECT_EQ(function_ends.size(), 4u);  // the watcher and three callbacks
    for (size_t end : function_ends) EXPECT_LT(end, a.size());
}

// The movie that older movies load: a whole version-8 movie whose frame 1 holds the bridge.
TEST(FlashBridge, TheBridgeMovieIsAMovieOfTheBridge) {
    Bytes m = flash_bridge_movie();
    ASSERT_GE(m.size(), 8u);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), std::string("FWS\x08"));
    EXPECT_EQ(get_u32(m.data() + 4), m.size());
    std::vector<Tag> tags = tags_of(m);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>({tags[0].code, tags[1].code, tags[2].code, tags[3].code}),
              std::vector<uint16_t>({69, 12, 1, 0}));
    EXPECT_EQ(Bytes(m.begin() + long(tags[1].body), m.begin() + long(tags[1].body + tags[1].length)), flash_bridge_actions());
}

TEST(FlashBridge, MalformedMoviesAreRefused) {
    Bytes good = builder::write_test_swf({});
    builder::TestSwf cws_swf;
    cws_swf.compressed = true;
    Bytes cws = builder::write_test_swf(cws_swf);
    auto with = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // A tag of a long header whose length runs far past the end.
    Bytes huge_tag(good.begin(), good.begin() + 8 + 9 + 4 + 6);  // header, rectangle, rate, count, attributes
    huge_tag.insert(huge_tag.end(), {0xFF, 0x03, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    };
    const Case cases[] = {
        {"empty", {}, "not a Flash movie"},
        {"short header", Bytes(good.begin(), good.begin() + 7), "not a Flash movie"},
        {"other signature", with(good, 0, {'G', 'I', 'F'}), "not a Flash movie"},
        {"header only", Bytes(good.begin(), good.begin() + 8), "header is cut short"},
        {"rectangle wider than the file", with(Bytes(good.begin(), good.begin() + 12), 8, {0xF8}), "header is cut short"},
        {"cut in a tag", Bytes(good.begin(), good.end() - 20), "tag runs past"},
        {"long tag past the end", huge_tag, "tag runs past"},
        {"compressed length below the header", with(cws, 4, {4, 0, 0, 0}), "out of range"},
        {"compressed length too large", with(cws, 4, {0xFF, 0xFF, 0xFF, 0xFF}), "out of range"},
        {"compressed stream damaged", with(cws, 8, {0xFF, 0xFF, 0xFF, 0xFF}), "damaged"},
        {"compressed stream cut short", Bytes(cws.begin(), cws.begin() + long(cws.size() / 2)), "cut short"},
        {"length 0", with(good, 4, {0, 0, 0, 0}), "length is out of range"},
        {"length 4 GB", with(good, 4, {0xFF, 0xFF, 0xFF, 0xFF}), "length is out of range"},
        {"LZMA length 0", with(with(good, 0, {'Z'}), 4, {0, 0, 0, 0}), "length is out of range"},
        {"version 0", with(good, 3, {0}), "version is out of range"},
        {"version 255", with(good, 3, {255}), "version is out of range"},
        {"compressed version 255", with(cws, 3, {255}), "version is out of range"},
        {"LZMA version 0", with(with(good, 0, {'Z'}), 3, {0}), "version is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes movie;
        FlashBridge bridge{};
        std::string why;
        EXPECT_FALSE(prepare_flash_movie(c.file, movie, bridge, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace flash_bridge_test
}  // namespace vantox::test
