// Images into layers through the file loader: each format by the project's extension order,
// the transparent fill, the one-pixel result, the reports of failed loads and that a failed
// load leaves the layer as it was, and JPEG files decoded in place.
#include <gtest/gtest.h>

#include <memory>

#include "app/frame.h"
#include "builder/archive_writer.h"
#include "files/loader.h"
#include "graphics/image_load.h"
#include "image_fixtures.h"
#include "image_game.h"
#include "platform/headless/headless_platform.h"

namespace vantox {
namespace image_load_test {
namespace {

using Codes = std::vector<int32_t>;

class LoadLayerImage : public test::ImageGame {
protected:
    void SetUp() override {
        ImageGame::SetUp();
        node_ = layer("a");
    }
    LayerState& body() { return *layer_body(node_); }

    // What the layer must hold: the pure decoder's pixels with transparent ones filled.
    static std::vector<uint32_t> filled(const DecodedImage& image) {
        std::vector<uint32_t> px(image.pixels.begin(), image.pixels.begin() + long(image.width) * image.height);
        for (uint32_t& p : px)
            if ((p >> 24) == 0) p = kTransparentFill;
        return px;
    }

    ObjectNode* node_ = nullptr;
};

std::vector<uint8_t> jpeg_file(int w, int h, int components, bool progressive) {
    std::vector<uint8_t> px = test::pattern_bytes(size_t(w) * h * components, uint32_t(w + h));
    return builder::encode_archive_jpeg(px.data(), w, h, components, 80, progressive);
}

std::vector<uint8_t> gif_file(bool transparent, bool interlaced, int frames) {
    std::vector<uint8_t> table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)});
    test::GifWriter w(9, 7, table);
    if (transparent) w.control(0, true, 5, 3);
    for (int f = 0; f < frames; ++f) {
        test::GifImageSpec s;
        s.width = 9;
        s.height = 7;
        s.interlaced = interlaced;
        s.min_code_size = 4;
        for (uint8_t v : test::pattern_bytes(63, uint32_t(f + 1))) s.indices.push_back(v % 16);
        w.image(s);
    }
    return w.finish();
}

std::vector<uint8_t> bmp_file(uint16_t bits, bool with_transparent) {
    test::BmpShape s;
    s.width = 6;
    s.height = 4;
    s.bits = bits;
    for (int i = 0; i < 24; ++i) s.pixels.push_back(uint32_t(i * 0x0A0B0C) | (with_transparent && i % 5 == 0 ? 0 : 0xC0000000u));
    return make_bmp(s);
}

// A GIF of a square screen (black and white) whose frames each declare 8192 x 8192 with code
// size 2, each followed by the data given (sub-blocks and their terminator).
std::vector<uint8_t> large_frames_gif(int screen, std::initializer_list<std::vector<uint8_t>> frames,
                                      bool trailer = true) {
    std::vector<uint8_t> f = test::GifWriter(screen, screen, {0, 0, 0, 255, 255, 255}).finish(false);
    for (const std::vector<uint8_t>& data : frames) {
        f.insert(f.end(), {0x2C, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 2});
        f.insert(f.end(), data.begin(), data.end());
    }
    if (trailer) f.push_back(0x3B);
    return f;
}

std::vector<uint8_t> gif_data(const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out;
    test::append_sub_blocks(out, test::lzw_encode(indices, 2));
    return out;
}

TEST_F(LoadLayerImage, EveryFormatLoadsPixelExact) {
    using Decoder = int (*)(std::span<const uint8_t>, DecodedImage&);
    auto gif = [](std::span<const uint8_t> f, DecodedImage& out) { return decode_gif_bytes(f, out); };
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        Decoder decode;
        uint8_t has_alpha;
    };
    std::vector<Case> cases = {
        {"bmp24.bmp", bmp_file(24, false), decode_bmp_bytes, 0},
        {"bmp32.bmp", bmp_file(32, true), decode_bmp_bytes, 1},
        {"palette.png", test::pattern_png(PNG_COLOR_TYPE_PALETTE, 2, false, false), decode_png_bytes, 0},
        {"palette_trns.png", test::pattern_png(PNG_COLOR_TYPE_PALETTE, 4, true, true), decode_png_bytes, 1},
        {"grey.png", test::pattern_png(PNG_COLOR_TYPE_GRAY, 8, false, false), decode_png_bytes, 0},
        {"grey16.png", test::pattern_png(PNG_COLOR_TYPE_GRAY, 16, true, false), decode_png_bytes, 0},
        {"rgba16.png", test::pattern_png(PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false), decode_png_bytes, 1},
        {"rgb_interlaced.png", test::pattern_png(PNG_COLOR_TYPE_RGB, 8, true, false), decode_png_bytes, 0},
        {"baseline.jpg", jpeg_file(21, 13, 3, false), decode_jpeg_bytes, 0},
        {"progressive.jpg", jpeg_file(21, 13, 3, true), decode_jpeg_bytes, 0},
        {"grey_jpeg.jpg", jpeg_file(8, 9, 1, false), decode_jpeg_bytes, 0},
        {"frames.gif", gif_file(false, false, 3), gif, 0},
        {"transparent_interlaced.gif", gif_file(true, true, 1), gif, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.bytes);
        DecodedImage expected;
        ASSERT_EQ(c.decode(c.bytes, expected), 0);
        // Named without its extension, as scripts name images.
        std::string name(c.file, std::string_view(c.file).rfind('.'));
        ASSERT_EQ(load_layer_image(e(), body(), name), 0);
        EXPECT_EQ(body().width, expected.width);
        EXPECT_EQ(body().height, expected.height);
        EXPECT_EQ(body().has_alpha, c.has_alpha);
        EXPECT_EQ(pixels_of(body()), filled(expected));
        // The spare row and pixel are zero.
        const uint32_t* p = reinterpret_cast<const uint32_t*>(body().pixels);
        for (int i = 0; i <= body().width; ++i) ASSERT_EQ(p[size_t(body().width) * body().height + size_t(i)], 0u);
    }
    EXPECT_EQ(report_codes(), Codes{});
}

TEST_F(LoadLayerImage, TransparentPixelsCarryTheFillValue) {
    write("t.bmp", bmp_file(32, true));
    ASSERT_EQ(load_layer_image(e(), body(), "t"), 0);
    std::vector<uint32_t> px = pixels_of(body());
    EXPECT_EQ(px[0], 0x00808080u);
    EXPECT_EQ(px[5], 0x00808080u);
    EXPECT_EQ(px[1], 0xC00A0B0Cu);
}

TEST_F(LoadLayerImage, MissingOrEmptyNamesGiveOneTransparentPixel) {
    for (const char* name : {"", "nothing", "none.png"}) {
        SCOPED_TRACE(name);
        body().has_alpha = 1;
        ASSERT_EQ(load_layer_image(e(), body(), name), 0);
        EXPECT_EQ(body().width, 1);
        EXPECT_EQ(body().height, 1);
        EXPECT_EQ(body().has_alpha, 0);
        EXPECT_EQ(pixels_of(body()), std::vector<uint32_t>{kTransparentFill});
    }
    EXPECT_EQ(report_codes(), Codes{});
}

TEST_F(LoadLayerImage, TheProjectOrderChoosesAmongExtensions) {
    write("bg.bmp", bmp_file(24, false));
    write("bg.png", test::pattern_png(PNG_COLOR_TYPE_GRAY, 8, false, false));
    ASSERT_EQ(load_layer_image(e(), body(), "BG"), 0);
    EXPECT_EQ(body().width, 7);  // png is code 1
    const uint8_t order[] = {2, 1, 0, 0};
    std::copy(std::begin(order), std::end(order), e().core.project.image_order);
    ASSERT_EQ(load_layer_image(e(), body(), "bg"), 0);
    EXPECT_EQ(body().width, 6);
}

TEST_F(LoadLayerImage, FailuresReportAndLeaveTheLayerAsItWas) {
    std::vector<uint8_t> tall_px(size_t(8) * 8193, 7);
    std::vector<uint8_t> good_png = test::pattern_png(PNG_COLOR_TYPE_RGB, 8, false, false);
    std::vector<uint8_t> good_jpeg = jpeg_file(16, 16, 3, false);
    std::vector<uint8_t> good_bmp = bmp_file(24, false);
    test::BmpShape wide;
    wide.width = 8193;
    wide.height = 1;
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        Codes codes;
    };
    std::vector<Case> cases = {
        {"wide.bmp", make_bmp(wide), {100091}},
        {"short.bmp", std::vector<uint8_t>(good_bmp.begin(), good_bmp.begin() + 60), {100090}},
        {"magic.bmp", std::vector<uint8_t>(60, 'x'), {100070}},
        {"cut.png", std::vector<uint8_t>(good_png.begin(), good_png.end() - 20), {100200}},
        // Fails after some rows are in the new buffer.
        {"half.png", test::png_with_image_data_cut(good_png, 0.5), {kErrPng}},
        {"cut.jpg", std::vector<uint8_t>(good_jpeg.begin(), good_jpeg.begin() + 30), {100210}},
        {"tall.jpg", builder::encode_archive_jpeg(tall_px.data(), 8, 8193, 1, 50), {100091, 100210}},
        {"long_comment.gif",
         test::GifWriter(3, 3, {1, 2, 3}).comment(std::string(400, 'c')).finish(), {100215}},
        {"big.gif", test::GifWriter(8193, 3, {1, 2, 3}).finish(), {100091, 100215}},
        // Frames of 8192 x 8192 whose data ends before giving an index: no picture, refused
        // before a layer of the screen's size is made.
        {"no_blocks.gif", large_frames_gif(8192, {{0}, {0}, {0}, {0}}), {100215}},
        {"clear_end.gif", large_frames_gif(8192, {gif_data({}), gif_data({}), gif_data({})}), {100215}},
        {"cut_in_data.gif", large_frames_gif(8192, {{2, 0x4C}}, false), {100215}},
    };
    write("ok.bmp", bmp_file(24, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(load_layer_image(e(), body(), "ok"), 0);
        const uint8_t* before = body().pixels;
        e().core.errors.reports.clear();
        e().core.closing_flag = 0;
        write(c.file, c.bytes);
        EXPECT_EQ(load_layer_image(e(), body(), c.file), -1);
        EXPECT_EQ(report_codes(), c.codes);
        EXPECT_EQ(e().core.closing_flag, 1);
        EXPECT_EQ(body().pixels, before);
        EXPECT_EQ(body().width, 6);
        EXPECT_EQ(body().height, 4);
    }
}

TEST_F(LoadLayerImage, JpegDecodesIntoTheLayersOwnPixelsWhenTheSizeIsTheSame) {
    std::vector<uint8_t> first = jpeg_file(64, 48, 3, false), whole = jpeg_file(64, 48, 3, true);
    // A stream cut inside its scan still decodes; what it does not reach is the decoder's.
    std::vector<uint8_t> cut(first.begin(), first.begin() + long(first.size() * 2 / 3));
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool same_buffer;
    };
    std::vector<Case> cases = {
        {"first.jpg", first, false},   // the layer starts as one pixel
        {"whole.jpg", whole, true},
        {"cut.jpg", cut, true},
        {"grey.jpg", jpeg_file(8, 9, 1, false), false},
        {"grey2.jpg", jpeg_file(8, 9, 1, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.bytes);
        DecodedImage expected;
        ASSERT_EQ(decode_jpeg_bytes(c.bytes, expected), 0);
        const uint8_t* before = body().pixels;
        body().has_alpha = 1;
        ASSERT_EQ(load_layer_image(e(), body(), c.file), 0);
        EXPECT_EQ(body().pixels == before, c.same_buffer);
        EXPECT_EQ(body().width, expected.width);
        EXPECT_EQ(body().height, expected.height);
        EXPECT_EQ(body().has_alpha, 0);
        EXPECT_EQ(pixels_of(body()), filled(expected));
        const uint32_t* p = reinterpret_cast<const uint32_t*>(body().pixels);
        for (int i = 0; i <= body().width; ++i) ASSERT_EQ(p[size_t(body().width) * body().height + size_t(i)], 0u);
    }
    EXPECT_EQ(report_codes(), Codes{});
}

TEST_F(LoadLayerImage, PsdFilesAreLoadedAndRefused) {
    write("p.psd", std::vector<uint8_t>(10, 1));
    FileLoadRecord record;
    ASSERT_EQ(find_loose_file(e(), record, "p.psd", true), 1);
    EXPECT_EQ(record.file_type, 7);
    EXPECT_EQ(reject_psd(e(), record, "p.psd"), -1);
    EXPECT_EQ(report_codes(), Codes{100220});
}

TEST_F(LoadLayerImage, GifFramesStayWithTheBodyAndAreReusedFromTheStart) {
    write("three.gif", gif_file(false, false, 3));
    write("one.gif", gif_file(true, false, 1));
    ASSERT_EQ(load_layer_image(e(), body(), "three"), 0);
    auto frames = std::static_pointer_cast<std::vector<GifFrame>>(body().gif_frames);
    ASSERT_EQ(frames->size(), 3u);
    std::vector<uint8_t> third = (*frames)[2].indices;
    ASSERT_EQ(load_layer_image(e(), body(), "one"), 0);
    EXPECT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[0].transparent_flag, 1);
    EXPECT_EQ((*frames)[2].indices, third);
}

// A small GIF whose frames declare 8192 x 8192 and bring little data: one index of real data
// keeps the layer of the logical screen, whatever else the frames lack (the refused ones are
// among the failures above).
TEST_F(LoadLayerImage, GifFramesWithSomeDataKeepTheirScreen) {
    const std::vector<uint8_t> none = {0}, clear_end = gif_data({}), one = gif_data({1});
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        uint32_t first_pixel;
    };
    const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    std::vector<Case> cases = {
        {"one_index_each.gif", large_frames_gif(512, {one, one, one, one}), white},
        {"later_frame.gif", large_frames_gif(512, {none, clear_end, one}), black},
    };
    ASSERT_EQ(cases[0].bytes.size(), 80u);  // the 80-byte file, with a smaller screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.bytes);
        ASSERT_EQ(load_layer_image(e(), body(), c.file), 0);
        EXPECT_EQ(report_codes(), Codes{});
        ASSERT_EQ(body().width, 512);
        ASSERT_EQ(body().height, 512);
        const uint32_t* p = reinterpret_cast<const uint32_t*>(body().pixels);
        EXPECT_EQ(p[0], c.first_pixel);
        EXPECT_EQ(p[1], black);
        EXPECT_EQ(p[size_t(512) * 512 - 1], black);
    }
}

// A load that took long is not lateness: every successful load, of each format and of the one
// transparent pixel, starts the frame pacing anew, so the next tick sleeps out its period and
// draws instead of catching up; a failed load leaves the pacing as it was.
TEST_F(LoadLayerImage, ALoadRestartsTheFramePacing) {
    std::vector<uint8_t> png = test::pattern_png(PNG_COLOR_TYPE_RGB, 8, false, false);
    struct Case {
        const char* file;  // written under this name, loaded without the extension
        std::vector<uint8_t> bytes;
        bool loads;
    };
    std::vector<Case> cases = {
        {"a.bmp", bmp_file(24, false), true},
        {"b.png", png, true},
        {"c.jpg", jpeg_file(16, 8, 3, false), true},
        {"d.gif", gif_file(true, false, 2), true},
        {"", {}, true},
        {"missing", {}, true},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.end() - 20), false},
        {"cut.jpg", std::vector<uint8_t>(10, 0xFF), false},
    };
    FrameClock& fc = e().core.frame_clock;
    fc.frames_per_second = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) write(c.file, c.bytes);
        std::string name(std::string_view(c.file).substr(0, std::string_view(c.file).find('.')));
        fc.last_frame_time = 1000;
        game.clock().set_now(1500);  // the decode took half a second past the frame's start
        EXPECT_EQ(load_layer_image(e(), body(), name), c.loads ? 0 : -1);
        EXPECT_EQ(fc.last_frame_time, c.loads ? 1500u : 1000u);
        if (!c.loads) continue;
        size_t sleeps = game.clock().sleeps.size();
        EXPECT_EQ(pace_frame(e()), 0);
        ASSERT_EQ(game.clock().sleeps.size(), sleeps + 1);
        EXPECT_GE(game.clock().sleeps.back(), 16u);
    }
}

}  // namespace
}  // namespace image_load_test
}  // namespace vantox
