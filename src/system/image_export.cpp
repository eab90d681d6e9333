/*
 * Encodes a layer's pixels as BMP, PNG or JPEG bytes in memory, then writes them to a game file.
 * Pixels are 4 bytes each, in rows width * 4 bytes apart, top row first. All three encoders read
 * them as blue, green, red, alpha. Each save_layer_* function encodes first, logging and returning
 * -2 on failure, and only then calls write_export with the whole buffer. libpng and libjpeg report
 * errors by long-jumping back to a setjmp in the matching encode function.
 */
#include "system/image_export.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byte_reader.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "graphics/jpeg_decoder.h"
#include "graphics/layer.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace vantox {

namespace {

constexpr const char* kCreateErrorText = "File Create Error.";

// Also guards the encoders against a null pixel pointer and zero or negative sizes.
bool has_pixels(const LayerState& layer) { return layer.pixels && layer.width >= 1 && layer.height >= 1; }

const uint8_t* layer_row(const LayerState& layer, int32_t y) {
    // Computed in size_t so that a large layer's offset does not overflow int arithmetic.
    return layer.pixels + size_t(y) * size_t(layer.width) * 4;
}

void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        // png_error reaches png_quiet_error, which long-jumps to png_encode's setjmp, so the
        // exception never crosses libpng's C frames.
        png_error(png, "out of memory");
    }
}
void png_no_flush(png_structp) {}
// libpng's messages are never shown: an error long-jumps back, a warning is dropped.
void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// No C++ object with a destructor lives in these two frames: an error long-jumps across them.
bool png_encode(const LayerState& layer, int level, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng long-jumps back after an error, and both structures are
    // then freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_no_flush);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    // Declares 8-bit RGBA, unfiltered interlacing and the default compression.
    png_set_IHDR(png, info, png_uint_32(layer.width), png_uint_32(layer.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    // Set after the header is written, so each BGRA row is written out as RGBA.
    png_set_bgr(png);
    for (int32_t y = 0; y < layer.height; ++y) png_write_row(png, const_cast<png_bytep>(layer_row(layer, y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool jpeg_encode(const LayerState& layer, int quality, unsigned char** data, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpeg_error_exit;
    // volatile keeps the pointer's value reliable after the long-jump, since it is set after
    // setjmp.
    JSAMPLE* volatile row = nullptr;
    if (setjmp(errors.jump)) {
        std::free(row);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer into *data; encode_layer_jpeg frees it.
    jpeg_mem_dest(&cinfo, data, size);
    cinfo.image_width = JDIMENSION(layer.width);
    cinfo.image_height = JDIMENSION(layer.height);
    // Three components: alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    row = static_cast<JSAMPLE*>(std::malloc(size_t(layer.width) * 3));
    if (!row) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = layer_row(layer, int32_t(cinfo.next_scanline));
        JSAMPLE* dst = row;
        for (int32_t x = 0; x < layer.width; ++x, src += 4, dst += 3) {
            // Each pixel's first three bytes are stored in reverse, as R, G, B.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::free(row);
    row = nullptr;
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Puts the bytes into the file; -1 after the box when it cannot be made or written.
int write_export(Engine& e, const std::string& name, const std::vector<uint8_t>& bytes) {
    // Missing host file access counts as a failed write.
    int rc = e.platform.files ? e.platform.files->replace_file(std::string(), name, bytes, false) : -1;
    if (rc == 0) return 0;
    write_log(e, "ERR", "export: %s: error %d", {name, rc});
    show_message_box(e, std::string(), kCreateErrorText);
    return -1;
}

int encode_failed(Engine& e, const std::string& name) {
    write_log(e, "ERR", "export: %s: the image could not be encoded", {name});
    return -2;
}

}  // namespace

bool encode_layer_bmp(const LayerState& layer, std::vector<uint8_t>& out) {
    if (!has_pixels(layer)) return false;
    // Each BMP row is padded to a multiple of 4 bytes. For example, width 5 needs 15 bytes and
    // gets 16.
    uint64_t stride = (uint64_t(layer.width) * 3 + 3) & ~uint64_t(3);
    uint64_t data = stride * uint64_t(layer.height);
    // The file size field is 32 bits, so a larger image is refused.
    if (54 + data > UINT32_MAX) return false;
    try {
        // Zero-filling leaves the row padding and the unset header fields, such as compression, at
        // 0.
        out.assign(size_t(54 + data), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put_u32(h + 2, uint32_t(54 + data));
    put_u32(h + 10, 54);
    put_u32(h + 14, 40);
    put_u32(h + 18, uint32_t(layer.width));
    // A positive height marks a bottom-up bitmap, which is why the rows below start from the last
    // layer row.
    put_u32(h + 22, uint32_t(layer.height));
    h[26] = 1;
    h[28] = 24;
    for (int32_t y = 0; y < layer.height; ++y) {
        const uint8_t* src = layer_row(layer, layer.height - 1 - y);
        uint8_t* dst = h + 54 + size_t(y) * size_t(stride);
        // Copies blue, green and red, which is BMP's own byte order, and drops alpha.
        for (int32_t x = 0; x < layer.width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
    }
    return true;
}

bool encode_layer_png(const LayerState& layer, int level, std::vector<uint8_t>& out) {
    out.clear();
    // Sizes beyond libpng's user limits are refused before encoding.
    if (!has_pixels(layer) || layer.width > int32_t(PNG_USER_WIDTH_MAX) || layer.height > int32_t(PNG_USER_HEIGHT_MAX))
        return false;
    return png_encode(layer, level, &out);
}

bool encode_layer_jpeg(const LayerState& layer, int quality, std::vector<uint8_t>& out) {
    out.clear();
    if (!has_pixels(layer) || layer.width > JPEG_MAX_DIMENSION || layer.height > JPEG_MAX_DIMENSION) return false;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool ok = jpeg_encode(layer, quality, &data, &size);
    try {
        if (ok) out.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Freed whether or not the copy succeeded.
    std::free(data);
    return ok;
}

int save_layer_bmp(Engine& e, const LayerState& layer, const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!encode_layer_bmp(layer, bytes)) return encode_failed(e, name);
    return write_export(e, name, bytes);
}

int save_layer_png(Engine& e, const LayerState& layer, const std::string& name, int level) {
    std::vector<uint8_t> bytes;
    if (!encode_layer_png(layer, level, bytes)) return encode_failed(e, name);
    if (int rc = write_export(e, name, bytes)) return rc;
    // The image is written even when the game is closing; only the result tells the caller.
    return e.core.closing_flag ? 1 : 0;
}

int save_layer_jpeg(Engine& e, const LayerState& layer, const std::string& name, int quality) {
    std::vector<uint8_t> bytes;
    if (!encode_layer_jpeg(layer, quality, bytes)) return encode_failed(e, name);
    return write_export(e, name, bytes);
}

}  // namespace vantox
