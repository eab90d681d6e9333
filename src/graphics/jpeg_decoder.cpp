#include "graphics/jpeg_decoder.h"

#include <cstring>

#include <jerror.h>

#include "graphics/image_decode.h"

namespace vantox {

void jpeg_error_exit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

namespace {

void output_message_quietly(j_common_ptr) {}

void jpeg_mem_init_source(j_decompress_ptr) {}

boolean jpeg_mem_fill_input(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void jpeg_mem_skip_input(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = size_t(count) < src->bytes_in_buffer ? size_t(count) : src->bytes_in_buffer;
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void empty_callback(j_decompress_ptr) {}

}  // namespace

void jpeg_install_error_exit(jpeg_decompress_struct& cinfo, JpegErrorManager& errors) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpeg_error_exit;
    errors.pub.output_message = output_message_quietly;
}

void jpeg_point_source(jpeg_decompress_struct& cinfo, JpegMemorySource& source, const uint8_t* data, size_t size) {
    source.data = data;
    source.size = size;
    source.pub.init_source = jpeg_mem_init_source;
    source.pub.fill_input_buffer = jpeg_mem_fill_input;
    source.pub.skip_input_data = jpeg_mem_skip_input;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = empty_callback;
    source.pub.next_input_byte = data;
    source.pub.bytes_in_buffer = size;
    cinfo.src = &source.pub;
}

int jpeg_decode_rows(jpeg_decompress_struct& cinfo, JpegErrorManager& errors, JpegRowSink& sink) {
    if (setjmp(errors.jump)) return kDecodeFailedQuietly;
    jpeg_read_header(&cinfo, TRUE);
    // Same numbers as the plain RGB conversion, straight into the layer's byte order.
    if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    // Checked before libjpeg sizes its own buffers for the image.
    if (cinfo.output_width > uint32_t(kMaxImageSide) || cinfo.output_height > uint32_t(kMaxImageSide)) {
        jpeg_abort_decompress(&cinfo);
        return kErrImageTooLarge;
    }
    jpeg_start_decompress(&cinfo);
    bool bgra = cinfo.out_color_space == JCS_EXT_BGRA;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components + 16, 1);
    int result = sink.begin(int32_t(cinfo.output_width), int32_t(cinfo.output_height), cinfo.output_components, bgra);
    if (result != 0) {
        jpeg_abort_decompress(&cinfo);
        return result;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        int32_t y = int32_t(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
        sink.row(y, row[0]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_abort_decompress(&cinfo);
    return 0;
}

void convert_jpeg_row(const uint8_t* samples, bool bgra, uint32_t* dst, int32_t width) {
    if (bgra) {
        std::memcpy(dst, samples, size_t(width) * 4);
        return;
    }
    for (int32_t x = 0; x < width; ++x) dst[x] = 0xFF000000u | uint32_t(samples[x]) * 0x010101u;
}

namespace {

class ImageSink final : public JpegRowSink {
public:
    explicit ImageSink(DecodedImage& image) : image_(image) {}
    int begin(int32_t width, int32_t height, int32_t, bool bgra) override {
        bgra_ = bgra;
        return alloc_image(image_, width, height) ? 0 : out_of_memory(image_, width, height);
    }
    void row(int32_t y, const uint8_t* samples) override {
        convert_jpeg_row(samples, bgra_, image_.pixels.data() + size_t(y) * size_t(image_.width), image_.width);
    }

private:
    DecodedImage& image_;
    bool bgra_ = false;
};

}  // namespace

int decode_jpeg_bytes(std::span<const uint8_t> file, DecodedImage& out) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegMemorySource source;
    std::memset(&cinfo, 0, sizeof cinfo);
    jpeg_install_error_exit(cinfo, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return kDecodeFailedQuietly;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_point_source(cinfo, source, file.data(), file.size());
    DecodedImage image;
    ImageSink sink(image);
    int result = jpeg_decode_rows(cinfo, errors, sink);
    jpeg_destroy_decompress(&cinfo);
    if (result == 0 || result == kErrOutOfMemory) out = std::move(image);
    return result;
}

}  // namespace vantox
