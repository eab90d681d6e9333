// The archive of paired JPEG images: the builder's archives decoded back, index clamping, the
// alpha flag, buffer reuse, release, and archives whose tables point outside the file.
#include <gtest/gtest.h>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "builder/archive_writer.h"
#include "core/engine.h"
#include "graphics/archive.h"
#include "image_fixtures.h"
#include "image_game.h"

namespace vantox {
namespace image_archive_test {
namespace {

using builder::ArchivePicture;
using builder::ImageArchiveSource;

// Decodes a stream with the fixtures' plain libjpeg reader and keeps only its samples: three bytes
// a pixel for colour streams, one for grey ones.
std::vector<uint8_t> reference_samples(const std::vector<uint8_t>& file) { return test::reference_jpeg(file).samples; }

struct Picture {
    int width, height;
    std::vector<uint8_t> colour_jpeg, alpha_jpeg;
};

// The colour pattern has `components` bytes a pixel and the alpha pattern one; the alpha seed is
// offset by 1000 so its bytes differ from the colour's. Both streams share one size, which the
// decoder needs before it applies alpha.
Picture make_picture(int width, int height, int components, uint32_t seed) {
    Picture p{width, height, {}, {}};
    std::vector<uint8_t> colour = test::pattern_bytes(size_t(width) * height * components, seed);
    std::vector<uint8_t> alpha = test::pattern_bytes(size_t(width) * height, seed + 1000);
    p.colour_jpeg = builder::encode_archive_jpeg(colour.data(), width, height, components, 90);
    p.alpha_jpeg = builder::encode_archive_jpeg(alpha.data(), width, height, 1, 90);
    return p;
}

// The pixels the layer must hold: colour from the colour stream, alpha from the grey one.
std::vector<uint32_t> expected_pixels(const Picture& p, bool with_alpha) {
    std::vector<uint8_t> colour = reference_samples(p.colour_jpeg);
    std::vector<uint8_t> alpha = reference_samples(p.alpha_jpeg);
    // A grey colour stream has one sample a pixel. For example, picture 2 (16 x 16, one component)
    // yields 256 samples and counts as grey, while picture 0 (24 x 16 x 3) yields 1152 samples,
    // not 384.
    bool grey = colour.size() == size_t(p.width) * p.height;
    std::vector<uint32_t> px;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
        // Without an alpha stream every pixel is expected opaque.
        uint32_t a = with_alpha ? alpha[i] : 255;
        uint32_t r = grey ? colour[i] : colour[3 * i], g = grey ? colour[i] : colour[3 * i + 1],
                 b = grey ? colour[i] : colour[3 * i + 2];
        // Packs as 0xAARRGGBB: for a = 255, r = 0x12, g = 0x34, b = 0x56 this gives 0xFF123456.
        px.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    return px;
}

// The fixture has two colour pictures of different sizes and one grey picture, all decoded into
// the single layer node "pic".
class ImageArchiveTest : public test::ImageGame {
protected:
    void SetUp() override {
        ImageGame::SetUp();
        pictures_ = {make_picture(24, 16, 3, 1), make_picture(40, 8, 3, 2), make_picture(16, 16, 1, 3)};
        node_ = layer("pic");
    }

    // The alpha streams go into the archive only when the flag is nonzero; otherwise each
    // picture's alpha stream is empty. The three header values are checked again by the round-trip
    // and release tests.
    std::vector<uint8_t> archive_bytes(uint32_t alpha_flag) {
        ImageArchiveSource source;
        source.alpha_flag = alpha_flag;
        source.header_values[0] = 640;
        source.header_values[1] = 480;
        source.header_values[2] = 0xFFFFFFFF;
        for (const Picture& p : pictures_)
            source.pictures.push_back({p.colour_jpeg, alpha_flag ? p.alpha_jpeg : std::vector<uint8_t>{}});
        return builder::build_image_archive(source);
    }
    // Decodes into the layer; the W0 group's dirty rectangle shows what was marked.
    void decode(int32_t index) {
        // The counters and rectangle are cleared before every decode, so marked() and change_count
        // reflect this one call rather than an accumulation of earlier ones.
        LayerState& w0 = *layer_body(screen_);
        w0.change_count = 0;
        w0.needs_composite = 0;
        w0.update_rect = kEmptyDirtyRect;
        decode_archive_image(e(), node_, index);
    }
    const LayerState& body() const { return *layer_body(node_); }
    std::vector<uint32_t> layer_pixels() const { return pixels_of(body()); }
    InclusiveRect64 marked() const { return layer_body(screen_)->update_rect; }

    std::vector<Picture> pictures_;
    ObjectNode* node_ = nullptr;
};

TEST_F(ImageArchiveTest, RoundTripWithAlphaAndIndexClamping) {
    write("a.vja", archive_bytes(1));
    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    const ImageArchive& a = e().graphics.images.archive;
    EXPECT_EQ(a.image_count, 3);
    EXPECT_EQ(a.header_value_1, 640u);
    EXPECT_EQ(a.header_value_3, 0xFFFFFFFFu);
    struct Case {
        int32_t index;
        size_t picture;
    };
    // Indices are clamped to the range 0 to count - 1: -5 and INT32_MIN fall to picture 0, and 99
    // rises to picture 2.
    for (Case c : {Case{1, 1}, Case{-5, 0}, Case{2, 2}, Case{99, 2}, Case{INT32_MIN, 0}}) {
        SCOPED_TRACE(c.index);
        decode(c.index);
        const Picture& p = pictures_[c.picture];
        EXPECT_EQ(body().width, p.width);
        EXPECT_EQ(body().height, p.height);
        EXPECT_EQ(body().has_alpha, 1);
        EXPECT_EQ(layer_pixels(), expected_pixels(p, true));  // picture 2's colour is grey
    }
    EXPECT_TRUE(e().core.errors.reports.empty());
}

TEST_F(ImageArchiveTest, AlphaFlagDecidesAlphaAndTransparency) {
    struct Case {
        uint32_t flag;
        bool alpha_from_stream;
        uint8_t has_alpha;
    };
    // Flag 1 applies the alpha stream and sets has_alpha. Flag 2 still takes alpha values from the
    // stream, since archive_bytes includes the streams for any nonzero flag, but leaves has_alpha
    // at 0. Flag 0 gives opaque pixels.
    for (Case c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 0}}) {
        SCOPED_TRACE(c.flag);
        write("a.vja", archive_bytes(c.flag));
        ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
        decode(0);
        EXPECT_EQ(body().has_alpha, c.has_alpha);
        EXPECT_EQ(layer_pixels(), expected_pixels(pictures_[0], c.alpha_from_stream));
    }
}

TEST_F(ImageArchiveTest, SameSizeKeepsTheBufferAndANewSizeIsMarkedBothWays) {
    write("a.vja", archive_bytes(1));
    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    decode(0);  // from 1 x 1 to 24 x 16
    // A 24 x 16 picture is marked as the inclusive rectangle 0..23 by 0..15.
    EXPECT_EQ(marked(), (InclusiveRect64{0, 0, 23, 15}));
    const uint8_t* buffer = body().pixels;
    decode(0);
    // A second decode at the same size keeps the same pixel buffer.
    EXPECT_EQ(body().pixels, buffer);
    EXPECT_EQ(marked(), (InclusiveRect64{0, 0, 23, 15}));
    decode(1);  // the old extent and the new one
    // The mark is the union of the old 24 x 16 extent and the new 40 x 8 one: x reaches 39 from
    // the new width, y reaches 15 from the old height.
    EXPECT_EQ(marked(), (InclusiveRect64{0, 0, 39, 15}));
    EXPECT_EQ(body().width, 40);
}

TEST_F(ImageArchiveTest, ReleaseAndReloadKeepTheRightState) {
    write("a.vja", archive_bytes(1));
    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    free_image_archive(e());
    const ImageArchive& a = e().graphics.images.archive;
    EXPECT_EQ(a.image_count, 0);
    EXPECT_EQ(a.header_value_2, 480u);  // header values stay for the info command
    decode(0);  // nothing to decode, nothing marked
    // The layer keeps its initial 1 x 1 size.
    EXPECT_EQ(body().width, 1);
    EXPECT_EQ(layer_body(screen_)->change_count, 0u);

    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    EXPECT_EQ(load_image_archive(e(), "missing.vja"), -1);
    EXPECT_TRUE(a.file_image.empty());  // the first archive is gone although the second failed
    EXPECT_EQ(a.image_count, 0);
    // The reports are checked in the order they were raised.
    EXPECT_EQ(report_codes(), (std::vector<int32_t>{104060, 104010}));
}

TEST_F(ImageArchiveTest, TablesOutsideTheFileAreRefusedBeforeUnscrambling) {
    std::vector<uint8_t> good = archive_bytes(1);
    // The unpatched archive must parse, so each failure below comes from its one change. The
    // layout is: count at byte 8; from byte 32, n offsets, then n colour sizes, then n alpha
    // sizes.
    ASSERT_EQ(parse_image_archive(std::vector<uint8_t>(good), e().graphics.images.archive), 0);
    uint32_t n = 3;
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        put_u32(&b[at], value);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // With n = 3, byte 44 is picture 0's colour size and byte 64 is picture 2's alpha size. The
    // tables end at byte 68, so 67 bytes is one byte short.
    std::vector<Case> cases = {
        {"no pictures", patched(8, 0)},
        {"count beyond the tables", patched(8, 1000)},
        {"count as a negative number", patched(8, 0x80000000u)},
        {"offset past the end", patched(32, uint32_t(good.size()))},
        {"offset that wraps 32 bits", patched(32, 0xFFFFFFF0u)},
        {"colour size past the end", patched(32 + 4 * n, uint32_t(good.size()))},
        {"alpha size past the end", patched(32 + 8 * n + 8, 0xFFFFFFFFu)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"tables cut short", std::vector<uint8_t>(good.begin(), good.begin() + 32 + 12 * n - 1)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        ImageArchive archive;
        // The value 77 is a marker: a refused parse must leave the archive untouched.
        archive.image_count = 77;
        EXPECT_EQ(parse_image_archive(std::vector<uint8_t>(c.bytes), archive), -1) << c.what;
        EXPECT_EQ(archive.image_count, 77) << c.what;
        write("bad.vja", c.bytes);
        EXPECT_EQ(load_image_archive(e(), "bad.vja"), -1) << c.what;
        EXPECT_TRUE(e().graphics.images.archive.file_image.empty()) << c.what;
    }
}

TEST_F(ImageArchiveTest, AStreamCoveringTheTablesDoesNotMoveThem) {
    std::vector<uint8_t> bytes = archive_bytes(1);
    ByteReader r(bytes);
    // Picture 1's offset is read before patching, to check that it survives the load.
    r.seek(32 + 4);
    uint32_t offset1 = r.u32();
    // Picture 0's offset, colour size and alpha size are rewritten, so its stream overlaps the
    // header and the tables.
    put_u32(&bytes[32], 0);                              // picture 0 starts at the header
    put_u32(&bytes[32 + 12], uint32_t(bytes.size()));   // and covers the whole file
    put_u32(&bytes[32 + 24], 0);
    write("a.vja", bytes);
    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    // Picture 1's entry still holds its original offset, because the tables are read before
    // picture 0's stream is unscrambled in place.
    EXPECT_EQ(e().graphics.images.archive.entries[1].offset, offset1);
    for (int32_t i = 0; i < 3; ++i) decode(i);  // garbage to libjpeg, nothing outside the file
    EXPECT_EQ(report_codes(), std::vector<int32_t>{});
}

TEST_F(ImageArchiveTest, BrokenStreamsLeaveTheDecoderUsable) {
    // Picture 0's alpha stream is of another size; picture 1's colour stream is garbage.
    ImageArchiveSource source;
    source.alpha_flag = 1;
    source.pictures.push_back({pictures_[0].colour_jpeg, pictures_[1].alpha_jpeg});
    source.pictures.push_back({std::vector<uint8_t>(300, 0x42), pictures_[1].alpha_jpeg});
    source.pictures.push_back({pictures_[1].colour_jpeg, pictures_[1].alpha_jpeg});
    // A grey picture 8193 rows tall, one row past the 8192 the BMP tests accept.
    std::vector<uint8_t> tall(size_t(8) * 8193, 9);
    source.pictures.push_back({builder::encode_archive_jpeg(tall.data(), 8, 8193, 1, 50), {}});
    write("a.vja", builder::build_image_archive(source));
    ASSERT_EQ(load_image_archive(e(), "a.vja"), 0);
    decode(0);
    // Picture 1's alpha stream is 40 x 8 and picture 0 is 24 x 16.
    EXPECT_EQ(layer_pixels(), expected_pixels(pictures_[0], false));  // alpha of another size is not applied
    decode(1);  // libjpeg error: the layer keeps its size and pixels
    // The width of 24 comes from decode(0).
    EXPECT_EQ(body().width, 24);
    decode(2);
    EXPECT_EQ(layer_pixels(), expected_pixels(pictures_[1], true));
    EXPECT_TRUE(e().core.errors.reports.empty());
    decode(3);  // beyond the size limit: reported, the layer keeps its picture
    EXPECT_EQ(report_codes(), std::vector<int32_t>{100091});
    EXPECT_EQ(layer_pixels(), expected_pixels(pictures_[1], true));
}

TEST(ImageArchiveWriter, LayoutAndScrambling) {
    ImageArchiveSource source;
    source.alpha_flag = 1;
    source.header_values[0] = 7;
    source.pictures.push_back({{1, 2, 3}, {4, 5}});
    source.pictures.push_back({std::vector<uint8_t>(20, 0), {}});
    std::vector<uint8_t> bytes = builder::build_image_archive(source);
    ByteReader r(bytes);
    r.seek(8);
    EXPECT_EQ(r.u32(), 2u);
    EXPECT_EQ(r.u32(), 1u);
    EXPECT_EQ(r.u32(), 7u);
    r.seek(32);
    uint32_t offset0 = r.u32(), offset1 = r.u32();
    // The streams start right after the tables: three tables of two 4-byte entries make 24 bytes.
    EXPECT_EQ(offset0, 32u + 24);
    // Picture 0's colour stream (3 bytes) and alpha stream (2 bytes) lie back to back, so picture
    // 1 starts 5 bytes later.
    EXPECT_EQ(offset1, offset0 + 5);
    EXPECT_EQ(r.u32(), 3u);
    EXPECT_EQ(r.u32(), 20u);
    EXPECT_EQ(r.u32(), 2u);
    EXPECT_EQ(r.u32(), 0u);
    // Each stream is scrambled from its own start.
    EXPECT_EQ(bytes[offset0], 1 ^ formats::kArchiveScramble[0]);
    // Picture 0's alpha stream starts at byte offset0 + 3 and is scrambled with the key's first
    // byte again.
    EXPECT_EQ(bytes[offset0 + 3], 4 ^ formats::kArchiveScramble[0]);
    // The zero bytes expose the key itself, which repeats every 16 bytes.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[offset1 + i], formats::kArchiveScramble[i % 16]);
}

}  // namespace
}  // namespace image_archive_test
}  // namespace vantox
