#include "graphics/image_load.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"
#include "graphics/jpeg_decoder.h"
#include "graphics/layer.h"

namespace vantox {

namespace {

constexpr int kFileBmp = 1, kFilePng = 2, kFileJpeg = 3, kFileGif = 4, kFilePsd = 7;

// Reports a decoder's result the way the engine always has: header and size faults with the
// script's place, format faults and library failures without.
void report_decode_result(Engine& e, int result, const DecodedImage& image, std::string_view name) {
    switch (result) {
        case kErrBmpMagic:
        case kErrBmpOffset:
        case kErrImageTooLarge:
        case kErrBmpTopDown: report_script_error_fmt(e, result, 1, {name}); break;
        case kErrBmpFormat: report_error_fmt(e, result, 1, {name}); break;
        case kErrPng: report_error(e, result, 1); break;
        case kErrOutOfMemory:
            write_log(e, "", "メモリ確保エラーです。[%s](%d, %d)", {name, image.width, image.height});
            report_error_fmt(e, kErrOutOfMemory, 1, {name});
            break;
        default: break;
    }
}

using PureDecoder = int (*)(std::span<const uint8_t>, DecodedImage&);

int run_decoder(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved, PureDecoder decode) {
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    DecodedImage image;
    int result = decode(std::span<const uint8_t>(record.data.data(), record.data.size()), image);
    record.data = {};
    report_decode_result(e, result, image, resolved);
    if (result != 0) return -1;
    out = std::move(image);
    return 0;
}

// Frames only: frame 0 is drawn straight into the layer's new buffer, the size of the logical
// screen, so that a large screen costs one buffer and not two.
int decode_gif_default(std::span<const uint8_t> file, DecodedImage& out) { return decode_gif_frames(file, out); }

// Decodes into the layer's own pixels when they have the picture's size, otherwise into a new
// layer buffer that replaces them once the decode has succeeded. Every pixel comes out opaque;
// rows a short file does not reach get the fill value, as transparent pixels do.
class LayerJpegSink final : public JpegRowSink {
public:
    LayerJpegSink(Engine& e, LayerState& body, const char* name) : e_(e), body_(body), name_(name) {}
    ~LayerJpegSink() { std::free(fresh_); }
    LayerJpegSink(const LayerJpegSink&) = delete;
    LayerJpegSink& operator=(const LayerJpegSink&) = delete;

    bool grey_as_bgra() const override { return true; }
    int begin(int32_t width, int32_t height, int32_t, JpegRows rows) override {
        rows_ = rows;
        width_ = width;
        height_ = height;
        if (body_.pixels && body_.width == width && body_.height == height) {
            pixels_ = body_.pixels;
            return 0;
        }
        fresh_ = alloc_pixel_buffer(e_, nullptr, width, height, name_);
        pixels_ = fresh_;
        return fresh_ ? 0 : kDecodeFailedQuietly;
    }
    uint8_t* target_row(int32_t y) override { return pixels_ + size_t(y) * size_t(width_) * 4; }
    void row(int32_t y, const uint8_t* samples) override {
        convert_jpeg_row(samples, rows_, reinterpret_cast<uint32_t*>(target_row(y)), width_);
    }
    void end(int32_t rows) override {
        auto* from = reinterpret_cast<uint32_t*>(target_row(rows));
        std::fill(from, from + size_t(height_ - rows) * size_t(width_), kTransparentFill);
    }
    // After a successful decode.
    void install() {
        if (fresh_) {
            std::free(body_.pixels);
            body_.pixels = fresh_;
            fresh_ = nullptr;
        }
        body_.width = width_;
        body_.height = height_;
        body_.has_alpha = 0;
    }

private:
    Engine& e_;
    LayerState& body_;
    const char* name_;
    JpegRows rows_ = JpegRows::bgra;
    int32_t width_ = 0, height_ = 0;
    uint8_t* pixels_ = nullptr;
    uint8_t* fresh_ = nullptr;
};

// A new layer buffer for a PNG decode; the layer takes it only once the decode has succeeded.
class LayerDecodeTarget final : public DecodeTarget {
public:
    LayerDecodeTarget() = default;
    ~LayerDecodeTarget() { std::free(fresh_); }
    LayerDecodeTarget(const LayerDecodeTarget&) = delete;
    LayerDecodeTarget& operator=(const LayerDecodeTarget&) = delete;

    uint32_t* pixels(int32_t width, int32_t height) override {
        std::free(fresh_);
        fresh_ = alloc_pixel_buffer_quietly(nullptr, width, height);
        return reinterpret_cast<uint32_t*>(fresh_);
    }
    uint8_t* release() { return std::exchange(fresh_, nullptr); }

private:
    uint8_t* fresh_ = nullptr;
};

// The layer takes a buffer of the layer layout for the image's size.
void adopt_layer_pixels(LayerState& body, uint8_t* pixels, const DecodedImage& image) {
    std::free(body.pixels);
    body.pixels = pixels;
    body.width = image.width;
    body.height = image.height;
    body.has_alpha = image.has_alpha;
}

}  // namespace

int decode_jpeg_into_layer(Engine& e, std::span<const uint8_t> file, LayerState& body, std::string_view name) {
    std::string name_z(name);
    LayerJpegSink sink(e, body, name_z.c_str());
    int result = jpeg_decode_file(file, sink);
    if (result == 0) sink.install();
    report_decode_result(e, result, DecodedImage(), name);
    return result == 0 ? 0 : -1;
}

int decode_bmp(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_bmp_bytes);
}
int decode_png(Engine& e, FileLoadRecord& record, LayerState& body, std::string_view resolved) {
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    LayerDecodeTarget target;
    DecodedImage image;
    int result = decode_png_to(std::span<const uint8_t>(record.data.data(), record.data.size()), image, target);
    record.data = {};
    report_decode_result(e, result, image, resolved);
    if (result != 0) return -1;
    adopt_layer_pixels(body, target.release(), image);
    fill_transparent_pixels(body);
    return 0;
}
int decode_jpeg(Engine& e, FileLoadRecord& record, LayerState& body, std::string_view resolved) {
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    int result = decode_jpeg_into_layer(e, std::span<const uint8_t>(record.data.data(), record.data.size()), body,
                                        resolved);
    record.data = {};
    return result;
}
int decode_gif(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_gif_default);
}

int reject_psd(Engine& e, FileLoadRecord& record, std::string_view resolved) {
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    record.data = {};
    report_script_error_fmt(e, kErrPsdUnsupported, 1, {resolved});
    return -1;
}

int install_layer_image(Engine& e, LayerState& body, DecodedImage&& image, std::string_view name) {
    std::string name_z(name);
    uint8_t* pixels = alloc_pixel_buffer(e, nullptr, image.width, image.height, name_z.c_str());
    if (!pixels) return -1;
    const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    if (image.pixels.empty() && !image.gif_frames.empty()) {
        std::memset(pixels, 0, bytes);
        draw_gif_frame(image.gif_frames[0], reinterpret_cast<uint32_t*>(pixels), image.width, image.height);
    } else {
        std::memcpy(pixels, image.pixels.data(), bytes);
    }
    adopt_layer_pixels(body, pixels, image);
    if (!image.gif_frames.empty()) {
        // Later loads reuse the frame table from the start; records past the new count stay.
        std::shared_ptr<std::vector<GifFrame>> table = std::static_pointer_cast<std::vector<GifFrame>>(body.gif_frames);
        if (!table) table = std::make_shared<std::vector<GifFrame>>();
        if (table->size() < image.gif_frames.size()) table->resize(image.gif_frames.size());
        std::move(image.gif_frames.begin(), image.gif_frames.end(), table->begin());
        body.gif_frames = table;
    }
    fill_transparent_pixels(body);
    return 0;
}

int load_layer_image(Engine& e, LayerState& body, std::string_view name) {
    DecodedImage image;
    FileLoadRecord record;
    std::string resolved;
    ResourceLookup found = name.empty() ? ResourceLookup::missing : resolve_resource(e, record, resolved, name, 0);
    if (found == ResourceLookup::failed) return -1;
    if (found == ResourceLookup::missing) {
        // One transparent pixel; it ends as the fill value. Games rely on that for an image
        // they leave out, so it is only noted.
        if (!name.empty()) note_missing_resource(e, name, 0);
        alloc_image(image, 1, 1);
        resolved = std::string(name);
    } else {
        int result = 0;
        switch (record.file_type) {
            case kFileBmp: result = decode_bmp(e, record, image, resolved); break;
            case kFilePng:
                // Straight into the layer's new buffer: no image of its own and no copy.
                if (decode_png(e, record, body, resolved) != 0) return -1;
                reset_frame_timer(e);
                return 0;
            case kFileJpeg:
                // Straight into the layer: no image of its own and no copy.
                if (decode_jpeg(e, record, body, resolved) != 0) {
                    report_error(e, kErrJpegFailed, 1);
                    return -1;
                }
                reset_frame_timer(e);
                return 0;
            case kFileGif:
                // The layer's buffer is the decoder's: failing to make it is the decoder's failure.
                result = decode_gif(e, record, image, resolved);
                if (result == 0) result = install_layer_image(e, body, std::move(image), resolved);
                if (result) {
                    report_error(e, kErrGifFailed, 1);
                    return result;
                }
                reset_frame_timer(e);
                return 0;
            case kFilePsd: return reject_psd(e, record, resolved);
            default:
                // The text names the command that loads images and the name as the script gave it.
                report_error_fmt(e, kErrUnknownFileType, 1, {"", name});
                return -1;
        }
        if (result) return -1;
    }
    if (install_layer_image(e, body, std::move(image), resolved) != 0) return -1;
    // A long decode is not lateness of the frames.
    reset_frame_timer(e);
    return 0;
}

}  // namespace vantox
