// BMP reading: every bit depth pixel-exact, and every header and length check.
#include <gtest/gtest.h>

#include "graphics/image_decode.h"
#include "image_fixtures.h"

namespace vantox {
namespace {

using test::BmpShape;
using test::make_bmp;

std::vector<uint32_t> image_pixels(const DecodedImage& image) {
    return std::vector<uint32_t>(image.pixels.begin(), image.pixels.begin() + long(image.width) * image.height);
}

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
}  // namespace vantox
