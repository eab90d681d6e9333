// The GIF reader against GIFs written by a plain LZW encoder: indices of every frame, the
// pixels of frame 0, the extension rules, and malformed files.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/image_decode.h"
#include "image_fixtures.h"

namespace vantox {
namespace image_gif_test {
namespace {

using test::GifImageSpec;
using test::GifWriter;

// Builds a colour table of `entries` RGB triples, entry i being (i, 255 - i, i * 3) cut to bytes;
// entry 100, for example, is (100, 155, 44), since 300 wraps to 44. Every entry differs, so a
// wrong index shows up as a wrong pixel.
std::vector<uint8_t> grey_table(int entries) {
    std::vector<uint8_t> t;
    for (int i = 0; i < entries; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    return t;
}

GifImageSpec random_image(int width, int height, int min_code_size, uint32_t seed) {
    GifImageSpec s;
    s.width = width;
    s.height = height;
    s.min_code_size = min_code_size;
    // pattern_bytes gives one byte per pixel in row order. The loop below then makes positions 1
    // and 2 of each group of seven copy position 0, and reduces every value below 2^min_code_size.
    s.indices = test::pattern_bytes(size_t(width) * height, seed);
    // Runs make the string table grow deep chains as well as wide.
    for (size_t i = 0; i < s.indices.size(); ++i)
        s.indices[i] = uint8_t((i % 7 < 3 ? s.indices[i - i % 7] : s.indices[i]) % (1u << min_code_size));
    return s;
}

// Packs table entry `index` as 0xAARRGGBB, with alpha 0 when transparent and 0xFF otherwise. Entry
// 2 of grey_table is (2, 253, 6), which gives 0xFF02FD06. The caller must keep index * 3 + 2
// inside the table.
uint32_t table_pixel(const std::vector<uint8_t>& table, uint8_t index, bool transparent) {
    return (transparent ? 0u : 0xFF000000u) | uint32_t(table[index * 3]) << 16 | uint32_t(table[index * 3 + 1]) << 8 |
           table[index * 3 + 2];
}

// Every minimum code size from 2 to 8, plain and interlaced, on a 37 x 29 image. Because 29 rows
// is not a multiple of 8, the interlace passes end part-way. The seed mcs * 10 + interlaced gives
// each run different data.
TEST(GifDecoder, EveryCodeSizeAndLayoutRoundTrips) {
    for (int mcs = 2; mcs <= 8; ++mcs) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "code size " << mcs << " interlaced " << interlaced);
            GifImageSpec s = random_image(37, 29, mcs, uint32_t(mcs * 10 + interlaced));
            s.interlaced = interlaced;
            // A table of 1 << mcs entries gives every possible index a colour. With no control
            // block, has_alpha must stay 0.
            std::vector<uint8_t> table = grey_table(1 << mcs);
            DecodedImage out;
            ASSERT_EQ(decode_gif_bytes(GifWriter(37, 29, table).image(s).finish(), out), 0);
            ASSERT_EQ(out.gif_frames.size(), 1u);
            EXPECT_EQ(out.gif_frames[0].indices, s.indices);
            EXPECT_EQ(out.has_alpha, 0);
            for (size_t i = 0; i < s.indices.size(); ++i)
                ASSERT_EQ(out.pixels[i], table_pixel(table, s.indices[i], false)) << "pixel " << i;
        }
    }
}

TEST(GifDecoder, FullTableWithoutClearKeepsTwelveBitCodes) {
    // 60000 indices at code size 8 fill the 4096-entry string table. The first decode has the
    // writer keep sending 12-bit codes against the full table. The second has it send a clear
    // instead, and both must give back the same indices.
    GifImageSpec s = random_image(300, 200, 8, 7);
    s.clear_when_full = false;
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(GifWriter(300, 200, grey_table(256)).image(s).finish(), out), 0);
    EXPECT_EQ(out.gif_frames[0].indices, s.indices);
    s.clear_when_full = true;
    ASSERT_EQ(decode_gif_bytes(GifWriter(300, 200, grey_table(256)).image(s).finish(), out), 0);
    EXPECT_EQ(out.gif_frames[0].indices, s.indices);
}

TEST(GifDecoder, AnimationKeepsEveryFrameAndDrawsOnlyTheFirst) {
    std::vector<uint8_t> table = grey_table(16);
    GifWriter w(20, 10, table);
    // Each decoded frame must carry the loop count 3, not only the first.
    w.looping(3);
    std::vector<GifImageSpec> images;
    for (int i = 0; i < 20; ++i) {
        GifImageSpec s = random_image(4 + i % 3, 3, 4, uint32_t(100 + i));
        s.left = i % 5;
        s.top = 2 + i % 4;
        // The test expects the first, third and last arguments back as the frame's disposal, delay
        // and transparent index, so each frame gets disposal i % 4 and delay 10 * i.
        w.control(i % 4, false, 10 * i, 0).image(s);
        images.push_back(s);
    }
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(w.finish(), out), 0);
    ASSERT_EQ(out.gif_frames.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const GifFrame& f = out.gif_frames[size_t(i)];
        EXPECT_EQ(f.indices, images[size_t(i)].indices) << "frame " << i;
        EXPECT_EQ(f.left, images[size_t(i)].left);
        EXPECT_EQ(f.top, images[size_t(i)].top);
        EXPECT_EQ(f.delay, 10 * i);
        EXPECT_EQ(f.disposal, i % 4);
        EXPECT_EQ(f.loop_count, 3);
    }
    // Frame 0 sits at (0, 2), 4 x 3; everything else stays transparent black.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            uint32_t expected = 0;
            // Frame 0 is 4 wide (4 + 0 % 3) at left 0 and top 2, so screen (x, y) maps to frame
            // index (y - 2) * 4 + x. For example, (3, 4) maps to index 11.
            if (x < 4 && y >= 2 && y < 5) expected = table_pixel(table, images[0].indices[size_t((y - 2) * 4 + x)], false);
            ASSERT_EQ(out.pixels[size_t(y * 20 + x)], expected) << x << "," << y;
        }
}

TEST(GifDecoder, TransparencyComesFromTheControlBeforeTheImage) {
    std::vector<uint8_t> table = grey_table(8);
    GifImageSpec s = random_image(6, 5, 3, 5);
    // Setting the first index to 5 makes sure at least one pixel uses the transparent index that
    // the control names.
    s.indices[0] = 5;
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(GifWriter(6, 5, table).control(0, true, 0, 5).image(s).finish(), out), 0);
    EXPECT_EQ(out.has_alpha, 1);
    for (size_t i = 0; i < s.indices.size(); ++i)
        ASSERT_EQ(out.pixels[i], table_pixel(table, s.indices[i], s.indices[i] == 5));
    // A control after image 0 affects only the images after it.
    ASSERT_EQ(decode_gif_bytes(GifWriter(6, 5, table).image(s).control(0, true, 0, 5).image(s).finish(), out), 0);
    // Here the control follows image 0, so frame 0 stays opaque even though its pixel 0 is index
    // 5. Only frame 1 records the transparent flag.
    EXPECT_EQ(out.has_alpha, 0);
    EXPECT_EQ(out.pixels[0] >> 24, 0xFFu);
    EXPECT_EQ(out.gif_frames[0].transparent_flag, 0);
    EXPECT_EQ(out.gif_frames[1].transparent_flag, 1);
}

TEST(GifDecoder, LocalTablesAndTablesTheFileLacks) {
    GifImageSpec s = random_image(4, 4, 2, 9);
    // Four local entries (12 bytes) take the place of the grey global table for this frame. Local
    // entry 2, for example, is (70, 80, 90), which gives 0xFF46505A.
    s.local_table = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(GifWriter(4, 4, grey_table(4)).image(s).finish(), out), 0);
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(out.pixels[i], table_pixel(s.local_table, s.indices[i], false));
    // No table at all: every index is opaque black.
    s.local_table.clear();
    ASSERT_EQ(decode_gif_bytes(GifWriter(4, 4, {}).image(s).finish(), out), 0);
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(out.pixels[i], 0xFF000000u);
}

TEST(GifDecoder, FramesReachingOutsideTheScreenAreClipped) {
    GifImageSpec s = random_image(9, 7, 4, 11);
    s.left = 6;
    s.top = 3;
    std::vector<uint8_t> table = grey_table(16);
    DecodedImage out;
    // A 9 x 7 frame at (6, 3) on an 8 x 5 screen overlaps it in only columns 6 and 7 of rows 3 and
    // 4. Screen (6, 3) is frame index 0, and screen (7, 4) is frame index 1 * 9 + 1 = 10. The
    // frame's own indices are still kept whole.
    ASSERT_EQ(decode_gif_bytes(GifWriter(8, 5, table).image(s).finish(), out), 0);
    EXPECT_EQ(out.gif_frames[0].indices, s.indices);
    EXPECT_EQ(out.pixels[size_t(3 * 8 + 6)], table_pixel(table, s.indices[0], false));
    EXPECT_EQ(out.pixels[size_t(4 * 8 + 7)], table_pixel(table, s.indices[10], false));
    // Index 40 is one past the 8 x 5 screen, so it lies in the spare pixels after the image.
    EXPECT_EQ(out.pixels[size_t(8 * 5)], 0u);  // the spare pixels are untouched
    // A left edge of 60000 puts the whole frame off the screen, so all 40 screen pixels stay 0.
    s.left = 60000;
    ASSERT_EQ(decode_gif_bytes(GifWriter(8, 5, table).image(s).finish(), out), 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out.pixels[size_t(i)], 0u);
}

TEST(GifDecoder, FileStructureRules) {
    std::vector<uint8_t> table = grey_table(4);
    GifImageSpec s = random_image(3, 3, 2, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int expected;
    };
    // finish(false) leaves off the trailer, which the "no trailer" case needs.
    std::vector<uint8_t> cut = GifWriter(3, 3, table).image(s).finish(false);
    std::vector<Case> cases = {
        {"any signature", GifWriter(3, 3, table, "XXXXXX").image(s).finish(), 0},
        {"short comment", GifWriter(3, 3, table).comment("hello").image(s).finish(), 0},
        {"comment of two sub-blocks", GifWriter(3, 3, table).comment(std::string(300, 'c')).image(s).finish(),
         kDecodeFailedQuietly},
        {"no trailer", cut, kDecodeFailedQuietly},
        {"trailer before any image", GifWriter(3, 3, table).finish(), kDecodeFailedQuietly},
        {"unknown extension", GifWriter(3, 3, table).raw({0x21, 0x42}).image(s).finish(), kDecodeFailedQuietly},
        {"unknown block", GifWriter(3, 3, table).raw({0x99}).image(s).finish(), kDecodeFailedQuietly},
        {"screen 8192 wide", GifWriter(8192, 3, table).image(s).finish(), 0},
        {"screen 8192 high", GifWriter(3, 8192, table).image(s).finish(), 0},
        {"screen 8193 wide", GifWriter(8193, 3, table).image(s).finish(), kErrImageTooLarge},
        {"screen 8193 high", GifWriter(3, 8193, table).image(s).finish(), kErrImageTooLarge},
        {"empty file", {}, kDecodeFailedQuietly},
    };
    // Application blocks other than the looping one are passed over by their sub-block lengths.
    std::string xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                      "<?xpacket end='w'?>";
    std::vector<uint8_t> xmp_data(xmp.begin(), xmp.end());
    // After the packet text, the bytes 1, 255, 254 ... 0 and a final 0 are laid so that reading
    // from any of them as a sub-block length lands on the final 0. Value v in the falling run sits
    // 256 - v bytes after the leading 1, and skipping v + 1 bytes reaches offset 257, which is
    // that final 0.
    xmp_data.push_back(1);  // the closing pattern: 1, 255 down to 0, and the terminator
    for (int b = 255; b >= 0; --b) xmp_data.push_back(uint8_t(b));
    xmp_data.push_back(0);
    cases.push_back({"XMP block", GifWriter(3, 3, table).application("XMP DataXMP", xmp_data).image(s).finish(), 0});
    std::vector<uint8_t> profile;
    // 600 pattern bytes, wrapped as sub-blocks, are longer than a single sub-block can hold, so
    // skipping them has to follow more than one length byte.
    test::append_sub_blocks(profile, test::pattern_bytes(600, 3));
    cases.push_back({"colour profile", GifWriter(3, 3, table).application("ICCRGBG1012", profile).image(s).finish(), 0});
    cases.push_back({"editor's gamma note",
                     GifWriter(3, 3, table).application("ImageMagick", {7, 'g', 'a', 'm', 'm', 'a', '=', '1', 0})
                         .image(s).finish(), 0});
    // A plain-text extension with one sub-block is skipped.
    std::vector<uint8_t> text = GifWriter(3, 3, table).raw({0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0,
                                                            2, 'h', 'i', 0}).image(s).finish();
    cases.push_back({"plain text", text, 0});
    // Code sizes above 11 need codes wider than the tables hold.
    GifImageSpec wide = s;
    wide.min_code_size = 12;
    // The same 3 x 3 image declared with code size 12 must fail instead of decoding.
    cases.push_back({"code size 12", GifWriter(3, 3, table).image(wide).finish(), kDecodeFailedQuietly});
    GifImageSpec huge = s;
    huge.width = 8193;
    huge.height = 1;
    // A frame one past the 8192 limit fails even on a 3 x 3 screen, so the frame limit is checked
    // apart from the screen's.
    huge.indices.assign(8193, 0);
    cases.push_back({"frame 8193 wide", GifWriter(3, 3, table).image(huge).finish(), kDecodeFailedQuietly});
    for (const Case& c : cases) {
        DecodedImage out;
        EXPECT_EQ(decode_gif_bytes(c.file, out), c.expected) << c.what;
        // Every case that succeeds was written with `s`, so frame 0 must give back its indices
        // unchanged.
        if (c.expected == 0) {
            EXPECT_EQ(out.gif_frames.at(0).indices, s.indices) << c.what;
        }
    }
}

TEST(GifDecoder, FrameAndSizeLimitsBoundWhatIsKept) {
    std::vector<uint8_t> table = grey_table(4);
    GifWriter w(3, 3, table);
    // Five 3 x 3 frames, 45 indices in all.
    for (int i = 0; i < 5; ++i) w.image(random_image(3, 3, 2, uint32_t(i)));
    std::vector<uint8_t> file = w.finish();
    DecodedImage out;
    GifLimits limits;
    limits.max_frames = 3;
    ASSERT_EQ(decode_gif_bytes(file, out, limits), 0);
    EXPECT_EQ(out.gif_frames.size(), 3u);
    // 44 allows one index fewer than the five frames hold. The test expects a failure even though
    // max_frames is still 3, so frames past the kept count still count against this cap.
    limits.max_total_indices = 5 * 9 - 1;
    EXPECT_EQ(decode_gif_bytes(file, out, limits), kDecodeFailedQuietly);
}

TEST(GifDecoder, LoopCountComesOnlyFromTheLoopingBlock) {
    GifImageSpec s = random_image(3, 3, 2, 1);
    std::vector<uint8_t> note;
    // The data starts like a looping block but sits under another identifier. The loop count must
    // stay 7, as set by the real looping block.
    test::append_sub_blocks(note, {3, 1, 9, 9});  // four bytes, not the looping layout
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(GifWriter(3, 3, grey_table(4)).looping(7).application("XMP DataXMP", note).image(s)
                                   .finish(), out), 0);
    EXPECT_EQ(out.gif_frames.at(0).loop_count, 7);
    EXPECT_EQ(out.gif_frames[0].indices, s.indices);
}

// Frames keep only the rows their data reaches: four frames that declare 8192 x 8192 and bring
// a few codes store a few rows, within a cap far below their declared size.
TEST(GifDecoder, FramesStoreOnlyTheRowsTheirDataReaches) {
    std::vector<uint8_t> table = grey_table(4);
    GifWriter w(16, 16, table);
    GifImageSpec part = random_image(8192, 1, 2, 4);
    // The header is written without a trailer, so the four frames can be appended by hand.
    std::vector<uint8_t> file = w.finish(false);
    for (int f = 0; f < 4; ++f) {
        // Image descriptor: left 0, top 0, width and height stored as the little-endian pair (0,
        // 0x20), which is 0x2000 = 8192, flags 0, then minimum code size 2. Each frame's data
        // holds only one 8192-index row.
        file.insert(file.end(), {0x2C, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 2});
        test::append_sub_blocks(file, test::lzw_encode(part.indices, 2));
    }
    file.push_back(0x3B);
    GifLimits limits;
    // 1 << 20 is 1048576 indices, far below the declared 4 * 8192 * 8192 = 268435456.
    limits.max_total_indices = uint64_t(1) << 20;
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(file, out, limits), 0);
    ASSERT_EQ(out.gif_frames.size(), 4u);
    for (const GifFrame& f : out.gif_frames) {
        EXPECT_EQ(f.width, 8192);
        EXPECT_EQ(f.height, 8192);
        ASSERT_GE(f.indices.size(), part.indices.size());
        EXPECT_LE(f.indices.size(), 4 * part.indices.size());
        EXPECT_TRUE(std::equal(part.indices.begin(), part.indices.end(), f.indices.begin()));
        for (size_t i = part.indices.size(); i < f.indices.size(); ++i) ASSERT_EQ(f.indices[i], 0) << i;
    }
    // Frame 0's first row is drawn from its data, the rows after it as index 0.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(out.pixels[size_t(x)], table_pixel(table, part.indices[size_t(x)], false));
        // Row 15 of the 16 x 16 screen lies past each frame's data, so it shows table entry 0,
        // which is (0, 255, 0), that is 0xFF00FF00.
        EXPECT_EQ(out.pixels[size_t(15 * 16 + x)], table_pixel(table, 0, false));
    }
    // What a file's data makes still counts against the cap.
    limits.max_total_indices = 3 * part.indices.size();
    EXPECT_EQ(decode_gif_bytes(file, out, limits), kDecodeFailedQuietly);
}

// A frame cut short, plain or interlaced: the rows it stores are those a full decode gives.
TEST(GifDecoder, ShortFramesDecodeAsIfStoredWhole) {
    std::vector<uint8_t> table = grey_table(16);
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(testing::Message() << "interlaced " << interlaced);
        GifImageSpec s = random_image(5, 40, 4, 21);
        s.interlaced = interlaced;
        // The image's data stops after its first 7 rows in stream order.
        std::vector<uint8_t> stream;
        if (!interlaced) {
            stream.assign(s.indices.begin(), s.indices.begin() + 35);
        } else {
            // In the interlaced case, the first pass gives rows 0, 8, 16, 24 and 32 (25 indices),
            // and the second pass adds rows 4 and 12, reaching 35.
            for (int y = 0; y < 40 && stream.size() < 35; y += 8)
                stream.insert(stream.end(), s.indices.begin() + y * 5, s.indices.begin() + y * 5 + 5);
            for (int y = 4; stream.size() < 35; y += 8)
                stream.insert(stream.end(), s.indices.begin() + y * 5, s.indices.begin() + y * 5 + 5);
        }
        std::vector<uint8_t> file = GifWriter(5, 40, table).finish(false);
        // The descriptor declares 5 x 40, with flag 0x40 for interlace and code size 4.
        file.insert(file.end(), {0x2C, 0, 0, 0, 0, 5, 0, 40, 0, uint8_t(interlaced ? 0x40 : 0), 4});
        test::append_sub_blocks(file, test::lzw_encode(stream, 4));
        file.push_back(0x3B);
        // Every row the data wrote, at its place; every other row 0.
        std::vector<uint8_t> expected(200, 0);
        // The start rows and steps of the four interlace passes. Pass 0 fills rows 0 to 32 by 8,
        // and the data runs out in pass 1 after rows 4 and 12.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        size_t taken = 0;
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
            for (int y = interlaced ? kStart[pass] : 0; y < 40 && taken < stream.size(); y += interlaced ? kStep[pass] : 1) {
                std::copy(stream.begin() + long(taken), stream.begin() + long(taken + 5), expected.begin() + y * 5);
                taken += 5;
            }
        DecodedImage out;
        ASSERT_EQ(decode_gif_bytes(file, out), 0);
        std::vector<uint8_t> got = out.gif_frames.at(0).indices;
        // A short frame must store fewer than its 200 declared indices. It is padded with zeros
        // here only so it can be compared.
        EXPECT_LT(got.size(), expected.size());
        got.resize(expected.size(), 0);
        EXPECT_EQ(got, expected);
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out.pixels[i], table_pixel(table, expected[i], false)) << i;
    }
}

// Codes written by hand.
std::vector<uint8_t> pack_codes(std::initializer_list<std::pair<int, int>> codes) {
    // Each pair is a code and its bit width, packed in the order given.
    test::CodePacker packer;
    for (auto [code, width] : codes) packer.put(code, width);
    return packer.finish();
}

std::vector<uint8_t> gif_with_stream(int width, int height, const std::vector<uint8_t>& lzw) {
    // grey_table(4) means code size 2, so 4 is the clear code, 5 is the end code and codes start 3
    // bits wide.
    std::vector<uint8_t> file = GifWriter(width, height, grey_table(4)).finish(false);
    // The width and height take one byte each here, so both must stay below 256.
    file.insert(file.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 0, 2});
    test::append_sub_blocks(file, lzw);
    file.push_back(0x3B);
    return file;
}

TEST(GifDecoder, BadCodesStopOnlyTheirRow) {
    // Row 0: a literal, then code 7, which is not in the table; row 1 goes on with the stream.
    std::vector<uint8_t> lzw = pack_codes({{4, 3}, {1, 3}, {7, 3}, {2, 3}, {3, 4}, {5, 4}});
    DecodedImage out;
    ASSERT_EQ(decode_gif_bytes(gif_with_stream(2, 2, lzw), out), 0);
    const std::vector<uint8_t>& idx = out.gif_frames[0].indices;
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[2], 2);
    EXPECT_EQ(idx[3], 3);
    // An end code with one index missing ends the row as if complete.
    lzw = pack_codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
    ASSERT_EQ(decode_gif_bytes(gif_with_stream(3, 1, lzw), out), 0);
    EXPECT_EQ(out.gif_frames[0].indices[0], 1);
    EXPECT_EQ(out.gif_frames[0].indices[1], 2);
}

}  // namespace
}  // namespace image_gif_test
}  // namespace vantox
