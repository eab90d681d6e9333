// BMP reading: every bit depth pixel-exact, and every header and length check.
#include <gtest/gtest.h>

#include "graphics/image_decode.h"
#include "image_fixtures.h"

namespace vantox {
namespace image_bmp_test {
namespace {

using test::BmpShape;
using test::image_pixels;
using test::make_bmp;

TEST(BmpDecoder, TrueColourIsReadBottomUpPixelExact) {
    BmpShape s;
    s.width = 3;  // 9 bytes a row: padded to 12
    s.height = 2;
    s.pixels = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203};
    DecodedImage out;
    ASSERT_EQ(decode_bmp_bytes(make_bmp(s), out), 0);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.has_alpha, 0);
    EXPECT_EQ(image_pixels(out),
              (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203}));
    // The layer layout: one spare row and one spare pixel, zeroed.
    ASSERT_EQ(out.pixels.size(), size_t(3 * 3 + 1));
    for (size_t i = 6; i < out.pixels.size(); ++i) EXPECT_EQ(out.pixels[i], 0u);

    s.bits = 32;
    s.pixels = {0x80112233, 0x00445566, 0xFF778899, 0x01AABBCC, 0x7FDDEEFF, 0x00010203};
    ASSERT_EQ(decode_bmp_bytes(make_bmp(s), out), 0);
    EXPECT_EQ(out.has_alpha, 1);
    EXPECT_EQ(image_pixels(out), s.pixels);
}

// 32-bit pixels through their colour masks, in the newer headers and after the 40-byte one. The
// pixels of 8-bit fields are what ImageMagick shows for the same files.
TEST(BmpDecoder, ColourMasksPlaceEveryChannel) {
    struct Case {
        const char* what;
        uint32_t info_size;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint32_t word;      // the pixel as stored, little-endian
        uint32_t expected;  // 0xAARRGGBB
        uint8_t has_alpha;
    };
    const std::vector<uint32_t> rgba = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    const std::vector<uint32_t> bgra = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::vector<uint32_t> ten_bits = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    const Case cases[] = {
        // A yellow, half-transparent pixel stored R, G, B, A from the high byte down.
        {"124-byte header, RGBA masks", 124, 3, rgba, 0xFFFF0080, 0x80FFFF00, 1},
        {"108-byte header, RGBA masks", 108, 3, rgba, 0x12345678, 0x78123456, 1},
        {"124-byte header, BGRA masks", 124, 3, bgra, 0x80FFFF00, 0x80FFFF00, 1},
        {"124-byte header without an alpha mask", 124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 0x00102030,
         0xFF102030, 0},
        {"40-byte header, masks after it, no alpha", 40, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00102030,
         0xFF302010, 0},
        // Wider fields give their top 8 bits, narrower ones repeat their bits.
        {"10-bit colours, 2-bit alpha", 124, 3, ten_bits, 0x80000000 | 0x3FF << 20 | 0x200 << 10 | 0x001, 0xAAFF8000, 1},
        {"5-bit fields", 124, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x8000 | 31 << 10 | 16 << 5 | 1, 0xFFFF8408, 1},
        // Without the masks' compression the bytes stand as blue, green, red, alpha.
        {"124-byte header, plain", 124, 0, rgba, 0x11223344, 0x11223344, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpShape s;
        s.bits = 32;
        s.width = 2;
        s.height = 2;
        s.info_size = c.info_size;
        s.compression = c.compression;
        s.masks = c.masks;
        s.pixels = {c.word, 0, 0, c.word};
        DecodedImage out;
        ASSERT_EQ(decode_bmp_bytes(make_bmp(s), out), 0);
        EXPECT_EQ(out.has_alpha, c.has_alpha);
        EXPECT_EQ(out.pixels[0], c.expected);
        EXPECT_EQ(out.pixels[3], c.expected);
        EXPECT_EQ(out.pixels[1], c.has_alpha || c.compression == 0 ? 0u : 0xFF000000u);
    }
}

// The colour table follows the info header, whatever its size.
TEST(BmpDecoder, ColourTableFollowsTheInfoHeader) {
    for (uint32_t info_size : {40u, 108u, 124u}) {
        SCOPED_TRACE(testing::Message() << "header " << info_size);
        BmpShape s;
        s.bits = 8;
        s.width = 3;
        s.height = 1;
        s.info_size = info_size;
        s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        s.colours_used = 4;
        s.pixels = {1, 2, 3};
        DecodedImage out;
        ASSERT_EQ(decode_bmp_bytes(make_bmp(s), out), 0);
        EXPECT_EQ(image_pixels(out), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    }
}

TEST(BmpDecoder, PalettedDepthsAreAlwaysOpaque) {
    struct Case {
        uint16_t bits;
        int32_t width;
        uint32_t colours_used;
        size_t palette_size;
    };
    for (Case c : {Case{1, 17, 0, 2}, Case{4, 9, 0, 16}, Case{8, 5, 0, 256}, Case{8, 5, 12, 12}, Case{4, 3, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " used " << c.colours_used);
        BmpShape s;
        s.bits = c.bits;
        s.width = c.width;
        s.height = 3;
        s.colours_used = c.colours_used;
        for (size_t i = 0; i < c.palette_size; ++i) s.palette.push_back(uint32_t(0xAB000000 | i * 0x010203));
        uint32_t slots = 1u << c.bits;
        for (int32_t i = 0; i < s.width * s.height; ++i) s.pixels.push_back(uint32_t(i * 7 + 1) % slots);
        DecodedImage out;
        ASSERT_EQ(decode_bmp_bytes(make_bmp(s), out), 0);
        EXPECT_EQ(out.has_alpha, 0);
        for (size_t i = 0; i < s.pixels.size(); ++i) {
            uint32_t index = s.pixels[i];
            // The reserved byte is ORed in under an opaque alpha; entries the file lacks are black.
            uint32_t expected = index < c.palette_size ? 0xFF000000u | uint32_t(index * 0x010203) : 0xFF000000u;
            ASSERT_EQ(out.pixels[i], expected) << "pixel " << i;
        }
    }
}

TEST(BmpDecoder, HeaderChecksGiveTheirCodes) {
    auto base = [] {
        BmpShape s;
        s.width = 4;
        s.height = 2;
        return s;
    };
    struct Case {
        const char* what;
        BmpShape shape;
        int expected;
    };
    std::vector<Case> cases;
    BmpShape s = base();
    s.data_offset = 10;
    cases.push_back({"data offset 10", s, kErrBmpOffset});
    s.data_offset = 11;
    cases.push_back({"data offset 11", s, 0});
    s = base();
    s.height = -2;
    cases.push_back({"top-down rows", s, kErrBmpTopDown});
    s = base();
    s.width = -4;
    cases.push_back({"negative width", s, kErrImageTooLarge});
    s = base();
    s.width = 0;
    cases.push_back({"width 0", s, 0});
    s = base();
    s.width = 8192;
    s.height = 1;
    cases.push_back({"width 8192", s, 0});
    s.width = 8193;
    cases.push_back({"width 8193", s, kErrImageTooLarge});
    s = base();
    s.height = 8193;
    cases.push_back({"height 8193", s, kErrImageTooLarge});
    s = base();
    s.bits = 16;
    cases.push_back({"16 bits", s, kErrBmpFormat});
    s = base();
    s.compression = 1;
    cases.push_back({"24 bits compressed is read as plain", s, 0});
    s.bits = 1;
    s.palette = {0, 0xFFFFFF};
    cases.push_back({"1 bit compressed is read as plain", s, 0});
    s.bits = 4;
    cases.push_back({"4 bits compressed", s, kErrBmpFormat});
    s.bits = 8;
    cases.push_back({"8 bits compressed", s, kErrBmpFormat});
    for (const Case& c : cases) {
        DecodedImage out;
        EXPECT_EQ(decode_bmp_bytes(make_bmp(c.shape), out), c.expected) << c.what;
    }
    std::vector<uint8_t> bad = make_bmp(base());
    bad[0] = 'X';
    DecodedImage out;
    EXPECT_EQ(decode_bmp_bytes(bad, out), kErrBmpMagic);
}

TEST(BmpDecoder, ShortFilesAreRefusedWithoutReadingPastThem) {
    BmpShape s;
    s.width = 5;
    s.height = 4;
    s.bits = 8;
    s.palette.assign(256, 0x123456);
    std::vector<uint8_t> whole = make_bmp(s);
    DecodedImage out;
    // Cut inside the headers, the colour table and the last row.
    for (size_t size : {size_t(2), size_t(30), size_t(53), size_t(54 + 100), whole.size() - 1}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        EXPECT_EQ(decode_bmp_bytes(cut, out), kErrBmpFormat) << "size " << size;
    }
    EXPECT_EQ(decode_bmp_bytes(whole, out), 0);
    // A colours-used count beyond the slots reads only the slots.
    whole[46] = 0xFF;
    whole[47] = 0xFF;
    EXPECT_EQ(decode_bmp_bytes(whole, out), 0);
}

}  // namespace
}  // namespace image_bmp_test
}  // namespace vantox
