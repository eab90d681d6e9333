// PNG and JPEG through the libraries: every PNG colour type and depth with the engine's
// transforms, JPEG against a plain libjpeg RGB decode, and the failures of both.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "base/byte_reader.h"
#include "builder/archive_writer.h"
#include "graphics/image_decode.h"
#include "image_fixtures.h"

namespace vantox {
namespace image_png_jpeg_test {
namespace {

using test::cmyk_jpeg;
using test::image_pixels;
using test::make_png;
using test::PngSpec;

// Packs alpha into the top byte, then red, green and blue, so on a little-endian host the bytes in
// memory read B, G, R, A, the layout the decoder's pixels are compared against.
uint32_t bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

PngSpec rgb_spec(uint32_t w, uint32_t h, int colour_type, uint32_t seed) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colour_type = colour_type;
    // Palette and grey files fall through to one byte per pixel; a 13 x 11 RGB spec, for example,
    // gets 13 * 11 * 3 = 429 pattern bytes.
    int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                   : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    s.rows = test::pattern_bytes(size_t(w) * h * channels, seed);
    return s;
}

// What the engine's transforms make of 8-bit samples: B, G, R, A with grey spread and alpha 255
// where the file has none.
std::vector<uint32_t> expected_8bit(const PngSpec& s) {
    // Walks the spec's own sample bytes one pixel at a time, so it only holds for 8-bit specs
    // where each sample is one byte.
    std::vector<uint32_t> px;
    const uint8_t* p = s.rows.data();
    for (size_t i = 0; i < size_t(s.width) * s.height; ++i) {
        switch (s.colour_type) {
            case PNG_COLOR_TYPE_RGB: px.push_back(bgra(p[0], p[1], p[2])); p += 3; break;
            case PNG_COLOR_TYPE_RGB_ALPHA: px.push_back(bgra(p[0], p[1], p[2], p[3])); p += 4; break;
            case PNG_COLOR_TYPE_GRAY_ALPHA: px.push_back(bgra(p[0], p[0], p[0], p[1])); p += 2; break;
            default: px.push_back(bgra(p[0], p[0], p[0])); p += 1; break;
        }
    }
    return px;
}

TEST(PngDecoder, EightBitColourTypesArePixelExact) {
    struct Case {
        int colour_type;
        uint8_t has_alpha;
    };
    for (Case c : {Case{PNG_COLOR_TYPE_RGB, 0}, Case{PNG_COLOR_TYPE_RGB_ALPHA, 1}, Case{PNG_COLOR_TYPE_GRAY, 0},
                   Case{PNG_COLOR_TYPE_GRAY_ALPHA, 1}}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "colour type " << c.colour_type << " interlaced " << interlaced);
            // Seeding with colour_type + 1 gives each colour type different data, so the grey type
            // (0) still gets seed 1.
            PngSpec s = rgb_spec(13, 11, c.colour_type, uint32_t(c.colour_type + 1));
            s.interlaced = interlaced;
            DecodedImage out;
            ASSERT_EQ(decode_png_bytes(make_png(s), out), 0);
            EXPECT_EQ(out.width, 13);
            EXPECT_EQ(out.height, 11);
            EXPECT_EQ(out.has_alpha, c.has_alpha);
            // The interlaced pass must give the same pixels as the plain one, since both are
            // checked against the same expected list.
            EXPECT_EQ(image_pixels(out), expected_8bit(s));
        }
    }
}

TEST(PngDecoder, PaletteAndTransparentColourExpandToAlpha) {
    PngSpec s;
    s.width = 5;
    s.height = 2;
    s.colour_type = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Palette indices beyond the tRNS list keep full alpha, which is why pixel 2 below stays
    // opaque.
    s.trns_alpha = {255, 0};  // entry 1 transparent, entry 2 has no alpha given: opaque
    s.rows = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0};
    for (bool interlaced : {false, true}) {
        s.interlaced = interlaced;
        DecodedImage out;
        ASSERT_EQ(decode_png_bytes(make_png(s), out), 0);
        EXPECT_EQ(out.has_alpha, 1);
        EXPECT_EQ(out.pixels[0], bgra(10, 20, 30));
        EXPECT_EQ(out.pixels[1], bgra(40, 50, 60, 0));
        EXPECT_EQ(out.pixels[2], bgra(70, 80, 90));
    }
    // Without tRNS the palette has no alpha at all: has_alpha drops to 0 and index 1 comes out
    // opaque.
    s.trns_alpha.clear();
    DecodedImage out;
    ASSERT_EQ(decode_png_bytes(make_png(s), out), 0);
    EXPECT_EQ(out.has_alpha, 0);
    EXPECT_EQ(out.pixels[1], bgra(40, 50, 60));

    // An RGB file with a transparent colour.
    PngSpec rgb = rgb_spec(4, 1, PNG_COLOR_TYPE_RGB, 3);
    rgb.rows = {1, 2, 3, 4, 5, 6, 1, 2, 3, 7, 8, 9};
    rgb.trns_grey = true;
    rgb.trns_colour.red = 1;
    rgb.trns_colour.green = 2;
    rgb.trns_colour.blue = 3;
    // Pixels 0 and 2 match the transparent colour (1, 2, 3) and get alpha 0; the others keep 255.
    ASSERT_EQ(decode_png_bytes(make_png(rgb), out), 0);
    EXPECT_EQ(out.has_alpha, 1);
    EXPECT_EQ(image_pixels(out), (std::vector<uint32_t>{bgra(1, 2, 3, 0), bgra(4, 5, 6), bgra(1, 2, 3, 0), bgra(7, 8, 9)}));
}

TEST(PngDecoder, SmallAndLargeDepthsBecomeEightBits) {
    // 2-bit grey: four pixels a byte, values 0..3 spread to 0, 85, 170, 255.
    PngSpec grey;
    grey.width = 6;
    grey.height = 1;
    grey.bit_depth = 2;
    grey.colour_type = PNG_COLOR_TYPE_GRAY;
    // First byte holds 0, 1, 2, 3; the second holds 3 and 2 for the last two pixels, and its low
    // four bits are padding past width 6.
    grey.rows = {0b00011011, 0b11100000};
    DecodedImage out;
    ASSERT_EQ(decode_png_bytes(make_png(grey), out), 0);
    EXPECT_EQ(out.has_alpha, 0);
    EXPECT_EQ(image_pixels(out), (std::vector<uint32_t>{bgra(0, 0, 0), bgra(85, 85, 85), bgra(170, 170, 170),
                                                         bgra(255, 255, 255), bgra(255, 255, 255), bgra(170, 170, 170)}));
    // 16-bit RGBA keeps the high byte of each sample.
    PngSpec deep;
    deep.width = 2;
    deep.height = 1;
    deep.bit_depth = 16;
    deep.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // Samples are big-endian pairs: red 0x12FF gives 0x12, blue 0x5680 gives 0x56, not 0x57, so
    // the low byte is dropped rather than rounded.
    deep.rows = {0x12, 0xFF, 0x34, 0x01, 0x56, 0x80, 0x78, 0x7F, 0xAB, 0x00, 0xCD, 0xFF, 0xEF, 0x10, 0x01, 0x02};
    ASSERT_EQ(decode_png_bytes(make_png(deep), out), 0);
    EXPECT_EQ(out.has_alpha, 1);
    EXPECT_EQ(image_pixels(out), (std::vector<uint32_t>{bgra(0x12, 0x34, 0x56, 0x78), bgra(0xAB, 0xCD, 0xEF, 0x01)}));
}

TEST(PngDecoder, GammaIsCorrectedTowardTheScreenOnlyWhenTheFileGivesOne) {
    PngSpec s = rgb_spec(16, 16, PNG_COLOR_TYPE_GRAY, 5);
    // Sets the 256 grey samples to 0..255, so pixel v has grey v and every level is checked.
    for (size_t i = 0; i < s.rows.size(); ++i) s.rows[i] = uint8_t(i);
    DecodedImage plain, display, linear;
    ASSERT_EQ(decode_png_bytes(make_png(s), plain), 0);
    EXPECT_EQ(image_pixels(plain), expected_8bit(s));
    // A file gamma of 1/2.2 already suits the screen, so the pixels must stay exactly as stored.
    s.gamma = 1 / 2.2;
    ASSERT_EQ(decode_png_bytes(make_png(s), display), 0);
    EXPECT_EQ(image_pixels(display), expected_8bit(s));
    // A linear file (gamma 1.0) must be brightened: each middle level rises while 0 and 255 stay
    // fixed.
    s.gamma = 1.0;
    ASSERT_EQ(decode_png_bytes(make_png(s), linear), 0);
    // Masks the low (blue) byte; in a grey image it equals red and green.
    for (size_t v = 1; v < 255; ++v) ASSERT_GT(linear.pixels[v] & 0xFF, plain.pixels[v] & 0xFF) << v;
    EXPECT_EQ(linear.pixels[0], bgra(0, 0, 0));
    EXPECT_EQ(linear.pixels[255], bgra(255, 255, 255));
}

TEST(PngDecoder, SizeLimitAndDamagedFiles) {
    // 8192 is accepted and 8193 is not, so the width limit is inclusive at 8192.
    PngSpec wide = rgb_spec(8192, 1, PNG_COLOR_TYPE_GRAY, 1);
    DecodedImage out;
    EXPECT_EQ(decode_png_bytes(make_png(wide), out), 0);
    EXPECT_EQ(out.width, 8192);
    wide = rgb_spec(8193, 1, PNG_COLOR_TYPE_GRAY, 1);
    // Resetting out first is what lets the next check show that a refused size leaves no pixels
    // behind.
    out = {};
    EXPECT_EQ(decode_png_bytes(make_png(wide), out), kErrImageTooLarge);
    EXPECT_TRUE(out.pixels.empty());

    std::vector<uint8_t> good = make_png(rgb_spec(20, 20, PNG_COLOR_TYPE_RGB, 9));
    // Dropping the last 30 bytes removes the 12-byte IEND and cuts into the chunk before it.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
    EXPECT_EQ(decode_png_bytes(truncated, out), kErrPng);
    std::vector<uint8_t> crc = good;
    crc[45] ^= 0xFF;  // inside IDAT
    EXPECT_EQ(decode_png_bytes(crc, out), kErrPng);
    // An empty input and a buffer without the PNG signature fail with the same kErrPng as damaged
    // files.
    EXPECT_EQ(decode_png_bytes(std::vector<uint8_t>{}, out), kErrPng);
    std::vector<uint8_t> not_png(100, 'x');
    EXPECT_EQ(decode_png_bytes(not_png, out), kErrPng);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
std::atomic<size_t> largest_allocation{0};
// Keeps the largest single allocation seen: compare_exchange_weak reloads seen on failure, and the
// loop stops once n is no longer larger.
void note_allocation(const volatile void*, size_t n) {
    size_t seen = largest_allocation.load();
    while (n > seen && !largest_allocation.compare_exchange_weak(seen, n)) {
    }
}
void note_free(const volatile void*) {}
#endif

std::vector<uint8_t> from_hex(std::string_view hex) {
    std::vector<uint8_t> out;
    // Parses two hex digits per byte; a trailing odd digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Builds a chunk whose length field is `declared`, which may exceed data.size(), so a chunk can
// claim more bytes than it carries.
std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& data, uint32_t declared) {
    std::vector<uint8_t> out(8);
    put_u32(out.data(), __builtin_bswap32(declared));
    std::copy(type, type + 4, out.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The PNG CRC covers the type and data but not the length, hence the start at offset 4.
    uint32_t crc = uint32_t(::crc32(0, out.data() + 4, uInt(out.size() - 4)));
    out.resize(out.size() + 4);
    put_u32(out.data() + out.size() - 4, __builtin_bswap32(crc));
    return out;
}

// A chunk's declared length is allocated by libpng before the chunk is read: a short file may
// not make it ask for more than the file could hold, and inflated text stays bounded.
// A target that records what the decoder asked of it and hands out one buffer of its own.
class RecordingTarget final : public DecodeTarget {
public:
    // Counts each request; when refuse is set it returns nullptr to act as an exhausted target,
    // otherwise it fills a fresh buffer with kUntouched so any pixel the decoder never wrote can
    // be spotted.
    uint32_t* pixels(int32_t width, int32_t height) override {
        ++calls;
        if (refuse) return nullptr;
        buffer.assign(layer_buffer_pixels(width, height), kUntouched);
        return buffer.data();
    }
    // Sentinel value placed in every buffer slot before decoding.
    static constexpr uint32_t kUntouched = 0xDEADBEEF;
    bool refuse = false;
    int calls = 0;
    std::vector<uint32_t> buffer;
};

TEST(PngDecoder, DecodesIntoAGivenBufferAsIntoItsOwn) {
    std::vector<uint8_t> rgba = make_png(rgb_spec(9, 6, PNG_COLOR_TYPE_RGB_ALPHA, 3));
    std::vector<uint8_t> files[] = {rgba, test::pattern_png(PNG_COLOR_TYPE_PALETTE, 4, true, true),
                                    test::pattern_png(PNG_COLOR_TYPE_RGB, 8, true, false)};
    for (const std::vector<uint8_t>& file : files) {
        DecodedImage own, info;
        ASSERT_EQ(decode_png_bytes(file, own), 0);
        RecordingTarget target;
        ASSERT_EQ(decode_png_to(file, info, target), 0);
        EXPECT_EQ(target.calls, 1);
        EXPECT_EQ(info.width, own.width);
        EXPECT_EQ(info.height, own.height);
        EXPECT_EQ(info.has_alpha, own.has_alpha);
        // Pixels go to the target's buffer, so the DecodedImage carries only the size and alpha
        // flag.
        EXPECT_TRUE(info.pixels.empty());
        size_t count = size_t(own.width) * size_t(own.height);
        // Only width * height entries are compared, as layer_buffer_pixels may size the buffer
        // differently.
        EXPECT_TRUE(std::equal(own.pixels.begin(), own.pixels.begin() + long(count), target.buffer.begin()));
    }

    // Image data that ends early fails after rows went into the buffer, not before.
    RecordingTarget cut;
    DecodedImage info;
    // Half the image data is cut; the decode fails, yet buffer[0] below shows rows were delivered
    // before the failure.
    EXPECT_EQ(decode_png_to(test::png_with_image_data_cut(rgba, 0.5), info, cut), kErrPng);
    ASSERT_EQ(cut.calls, 1);
    EXPECT_NE(cut.buffer[0], RecordingTarget::kUntouched);

    // A target out of memory gives the size for the report.
    RecordingTarget refusing;
    refusing.refuse = true;
    // Out of memory is reported with width and height already filled in.
    EXPECT_EQ(decode_png_to(rgba, info, refusing), kErrOutOfMemory);
    EXPECT_EQ(info.width, 9);
    EXPECT_EQ(info.height, 6);
}

TEST(PngDecoder, AncillaryChunksCannotAskForUnboundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // Static so the hooks are installed once per process; a nonzero result marks them installed.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
#else
    const bool hooked = false;
#endif
    std::vector<uint8_t> good = make_png(rgb_spec(3, 2, PNG_COLOR_TYPE_RGB, 4));
    // IEND is an empty chunk of 12 bytes (length, type, CRC), so this offset is where the image
    // ends.
    const size_t iend = good.size() - 12;
    std::vector<uint8_t> huge_text = png_chunk("tEXt", {'a', 0, 'b'}, 0x7FF00000);
    // Dropping the CRC leaves the file ending inside a chunk that claims far more data than
    // follows.
    huge_text.resize(huge_text.size() - 4);
    // Text that inflates to 64 MB from a few kilobytes, inside the file with its CRC right.
    std::vector<uint8_t> plain(64u << 20, 'z');
    uLongf packed_size = compressBound(uLong(plain.size()));
    std::vector<uint8_t> packed(packed_size);
    ASSERT_EQ(compress(packed.data(), &packed_size, plain.data(), uLong(plain.size())), Z_OK);
    // Keyword "k", its zero terminator, then compression method 0, followed by the zlib stream.
    std::vector<uint8_t> ztxt = {'k', 0, 0};
    ztxt.insert(ztxt.end(), packed.begin(), packed.begin() + long(packed_size));
    std::vector<uint8_t> bomb = good;
    std::vector<uint8_t> bomb_chunk = png_chunk("zTXt", ztxt, uint32_t(ztxt.size()));
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk, so zTXt comes before the
    // image data.
    bomb.insert(bomb.begin() + 33, bomb_chunk.begin(), bomb_chunk.end());
    std::vector<uint8_t> text_after_image(good.begin(), good.begin() + long(iend));
    text_after_image.insert(text_after_image.end(), huge_text.begin(), huge_text.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result;
    };
    const Case cases[] = {
        {"a tEXt chunk before the image declaring 2 GB",
         from_hex("89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b557ff0000074455874"), kErrPng},
        {"the same after the image data", text_after_image, kErrPng},
        {"a zTXt chunk inflating to 64 MB", bomb, 0},
    };
    for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        largest_allocation = 0;
#endif
        DecodedImage out;
        // The bomb must still decode fully, showing its oversized text is skipped or bounded
        // rather than treated as an error.
        EXPECT_EQ(decode_png_bytes(c.file, out), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(out.width, 3) << c.what;
        }
#if defined(__SANITIZE_ADDRESS__)
        if (hooked) {
            // Under 16 MB means neither the declared length nor the whole inflated text was ever
            // allocated at once.
            EXPECT_LT(largest_allocation.load(), size_t(16) << 20) << c.what;
        }
#endif
    }
    (void)hooked;
}

// The reference decode as layer pixels.
std::vector<uint32_t> reference_jpeg(const std::vector<uint8_t>& file, int* width, int* height) {
    // Turns the reference samples into the same packed layout, with one-component images spread to
    // grey.
    test::JpegSamples ref = test::reference_jpeg(file);
    *width = ref.width;
    *height = ref.height;
    std::vector<uint32_t> px;
    for (size_t i = 0; i < size_t(ref.width) * size_t(ref.height); ++i) {
        const uint8_t* s = &ref.samples[i * size_t(ref.components)];
        px.push_back(ref.components == 3 ? bgra(s[0], s[1], s[2]) : bgra(s[0], s[0], s[0]));
    }
    return px;
}

TEST(JpegDecoder, MatchesAPlainLibjpegDecode) {
    struct Case {
        int width, height, components;
        bool progressive;
    };
    // Mixes widths that are multiples of 8 (1024, 16) with ones that are not (1023, 37, 33),
    // colour with grey, baseline with progressive.
    for (Case c : {Case{1023, 9, 3, false}, Case{1024, 9, 3, false}, Case{37, 21, 3, true}, Case{33, 17, 1, false},
                   Case{16, 16, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " components " << c.components
                                        << " progressive " << c.progressive);
        std::vector<uint8_t> pixels = test::pattern_bytes(size_t(c.width) * c.height * c.components, uint32_t(c.width));
        std::vector<uint8_t> file = builder::encode_archive_jpeg(pixels.data(), c.width, c.height, c.components, 85,
                                                                 c.progressive);
        ASSERT_FALSE(file.empty());
        DecodedImage out;
        ASSERT_EQ(decode_jpeg_bytes(file, out), 0);
        int w = 0, h = 0;
        std::vector<uint32_t> expected = reference_jpeg(file, &w, &h);
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_EQ(out.has_alpha, 0);
        // Exact equality: the decoder must give the same samples as a plain libjpeg RGB decode.
        EXPECT_EQ(image_pixels(out), expected);
    }
}

TEST(JpegDecoder, CmykAndYcckBecomeColour) {
    // Red, blue, half grey and white as inks (255 = full ink); Adobe's files store them inverted.
    const std::vector<std::array<uint8_t, 4>> inks = {{0, 255, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}};
    // Half ink 128 leaves 255 - 128 = 127 of each channel.
    const uint32_t want[] = {bgra(255, 0, 0), bgra(0, 0, 255), bgra(127, 127, 127), bgra(255, 255, 255)};
    struct Case {
        const char* what;
        J_COLOR_SPACE stored;
        bool adobe;
    };
    for (Case c : {Case{"plain CMYK", JCS_CMYK, false}, Case{"Adobe CMYK", JCS_CMYK, true}, Case{"YCCK", JCS_YCCK, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::array<uint8_t, 4>> stored = inks;
        if (c.adobe)
            for (auto& px : stored)
                for (uint8_t& v : px) v = uint8_t(255 - v);
        DecodedImage out;
        ASSERT_EQ(decode_jpeg_bytes(cmyk_jpeg(stored, c.stored, c.adobe), out), 0);
        ASSERT_EQ(out.width, 16);
        ASSERT_EQ(out.height, 64);
        for (size_t band = 0; band < inks.size(); ++band)
            for (int shift : {0, 8, 16, 24}) {
                // The image is four 16 x 16 bands stacked to 64 rows; index band * 256 + 8 * 16 +
                // 8 reads row 8, column 8 of each band, and shifts 0..24 check blue, green, red
                // and alpha.
                int got = int(out.pixels[band * 16 * 16 + 8 * 16 + 8] >> shift & 255);
                // A tolerance of 3 allows for lossy rounding.
                EXPECT_NEAR(got, int(want[band] >> shift & 255), 3) << "band " << band << " byte " << shift / 8;
            }
    }
}

TEST(JpegDecoder, SizeLimitAndDamagedStreams) {
    std::vector<uint8_t> tall_pixels(size_t(8) * 8193, 100);
    std::vector<uint8_t> tall = builder::encode_archive_jpeg(tall_pixels.data(), 8, 8193, 1, 50);
    DecodedImage out;
    // The 8192 limit applies to height as well: 8193 rows are refused, 8192 decode.
    EXPECT_EQ(decode_jpeg_bytes(tall, out), kErrImageTooLarge);
    std::vector<uint8_t> ok_pixels(size_t(8) * 8192, 100);
    EXPECT_EQ(decode_jpeg_bytes(builder::encode_archive_jpeg(ok_pixels.data(), 8, 8192, 1, 50), out), 0);

    std::vector<uint8_t> pixels = test::pattern_bytes(size_t(64) * 64 * 3, 4);
    std::vector<uint8_t> file = builder::encode_archive_jpeg(pixels.data(), 64, 64, 3, 90);
    // A stream cut short ends as if its end marker had come: the rest is decoded from nothing.
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() / 2));
    // Half a stream still returns success at full size, with the missing part filled.
    EXPECT_EQ(decode_jpeg_bytes(cut, out), 0);
    EXPECT_EQ(out.width, 64);
    // Cut where the first scan's data starts, or inside its first rows: no picture, refused
    // before anything of the declared size is made, and at every size the header may declare. A
    // progressive stream has its first rows only once every scan is read.
    std::vector<uint8_t> progressive = builder::encode_archive_jpeg(pixels.data(), 64, 64, 3, 90, true);
    auto first_scan = [](const std::vector<uint8_t>& f) {
        for (size_t i = 0; i + 3 < f.size(); ++i)
            if (f[i] == 0xFF && f[i + 1] == 0xDA) return i + 2 + size_t(f[i + 2] << 8 | f[i + 3]);
        return size_t(0);
    };
    ASSERT_GT(first_scan(file), 0u);
    ASSERT_GT(first_scan(progressive), 0u);
    std::vector<std::vector<uint8_t>> bombs;
    // Baseline cuts at the start of scan data and 20 bytes in; progressive cuts at its first scan
    // and at two-thirds, where not every scan has been read.
    for (size_t keep : {first_scan(file), first_scan(file) + 20})
        bombs.emplace_back(file.begin(), file.begin() + long(keep));
    for (size_t keep : {first_scan(progressive), progressive.size() * 2 / 3})
        bombs.emplace_back(progressive.begin(), progressive.begin() + long(keep));
    for (std::vector<uint8_t>& bomb : bombs) {
        SCOPED_TRACE(testing::Message() << bomb.size() << " bytes");
        EXPECT_EQ(decode_jpeg_bytes(bomb, out), kDecodeFailedQuietly);
        // Finds each SOF0 or SOF2 marker: precision is at i + 4, height at i + 5..6 and width at i
        // + 7..8.
        for (size_t i = 0; i + 8 < bomb.size(); ++i)
            if (bomb[i] == 0xFF && (bomb[i + 1] == 0xC0 || bomb[i + 1] == 0xC2)) {
                bomb[i + 5] = 0x04;  // 2048 x 1024
                bomb[i + 6] = 0x00;
                bomb[i + 7] = 0x08;
                bomb[i + 8] = 0x00;
            }
        // Enlarging the declared size must not change the result, so the refusal comes before an
        // image of that size is made.
        EXPECT_EQ(decode_jpeg_bytes(bomb, out), kDecodeFailedQuietly);
    }
    // The whole progressive file decodes, so the failures above come from the cuts alone.
    EXPECT_EQ(decode_jpeg_bytes(progressive, out), 0);
    std::vector<uint8_t> header_only(file.begin(), file.begin() + 20);
    // Twenty bytes hold only the start of the headers, with no frame or scan.
    EXPECT_EQ(decode_jpeg_bytes(header_only, out), kDecodeFailedQuietly);
    EXPECT_EQ(decode_jpeg_bytes(std::vector<uint8_t>(50, 0x42), out), kDecodeFailedQuietly);
    EXPECT_EQ(decode_jpeg_bytes(std::vector<uint8_t>{}, out), kDecodeFailedQuietly);
}

}  // namespace
}  // namespace image_png_jpeg_test
}  // namespace vantox
