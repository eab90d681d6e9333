#include "graphics/image_load.h"

#include <string>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"

namespace vantox {

namespace {

constexpr int kFileBmp = 1, kFilePng = 2, kFileJpeg = 3, kFileGif = 4, kFilePsd = 7;
constexpr int32_t kErrJpegFailed = 100210;
constexpr int32_t kErrGifFailed = 100215;
constexpr int32_t kErrPsd = 100220;
constexpr int32_t kErrUnknownType = 100030;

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
        case kErrOutOfMemory: report_pixel_memory(e, kErrOutOfMemory, name, image.width, image.height); break;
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

int decode_gif_default(std::span<const uint8_t> file, DecodedImage& out) { return decode_gif_bytes(file, out); }

void make_one_pixel(DecodedImage& out) {
    alloc_image(out, 1, 1);
    out.has_alpha = 0;
}

}  // namespace

void report_pixel_memory(Engine& e, int32_t code, std::string_view name, int32_t width, int32_t height) {
    write_log(e, "", "メモリ確保エラーです。[%s](%d, %d)", {name, width, height});
    report_error_fmt(e, code, 1, {name});
}

int decode_bmp(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_bmp_bytes);
}
int decode_png(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_png_bytes);
}
int decode_jpeg(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_jpeg_bytes);
}
int decode_gif(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved) {
    return run_decoder(e, record, out, resolved, decode_gif_default);
}

int reject_psd(Engine& e, FileLoadRecord& record, std::string_view resolved) {
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    record.data = {};
    report_script_error_fmt(e, kErrPsd, 1, {resolved});
    return -1;
}

int load_image_resource(Engine& e, std::string_view name, DecodedImage& out) {
    DecodedImage image;
    FileLoadRecord record;
    std::string resolved;
    int found = name.empty() ? 1 : resolve_resource(e, record, resolved, name, 0);
    if (found < 0) return -1;
    if (found == 1) {
        make_one_pixel(image);
    } else {
        int result = 0;
        switch (record.file_type) {
            case kFileBmp: result = decode_bmp(e, record, image, resolved); break;
            case kFilePng: result = decode_png(e, record, image, resolved); break;
            case kFileJpeg:
                result = decode_jpeg(e, record, image, resolved);
                if (result) report_error(e, kErrJpegFailed, 1);
                break;
            case kFileGif:
                result = decode_gif(e, record, image, resolved);
                if (result) report_error(e, kErrGifFailed, 1);
                break;
            case kFilePsd: return reject_psd(e, record, resolved);
            default:
                // The text names the command that loads images and the name as the script gave it.
                report_error_fmt(e, kErrUnknownType, 1, {"", name});
                return -1;
        }
        if (result) return -1;
    }
    fill_transparent_pixels(image, e.graphics.images.transparent_fill);
    out = std::move(image);
    return 0;
}

}  // namespace vantox
