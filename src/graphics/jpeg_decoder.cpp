/*
 * Decodes in-memory JPEG data with libjpeg. Errors long-jump back to a setjmp instead of ending
 * the process. A memory source feeds the whole buffer at once and ends a short stream with an
 * end-of-image marker. jpeg_decode_rows reads the header and picks the output colour space. It
 * decodes the first rows into a scratch buffer before the sink allocates anything, then writes the
 * remaining rows either straight into the sink's rows or through convert_jpeg_row. ImageSink is
 * the sink for a DecodedImage; decode_jpeg_bytes runs it and hands the image to its caller on
 * success and on out-of-memory.
 */
#include "graphics/jpeg_decoder.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

#include "graphics/image_decode.h"

namespace vantox {

// pub is the manager's first member, so the err pointer also reaches jump; the long jump means
// libjpeg's default exit never runs.
void jpeg_error_exit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

namespace {

// Drops every message, including the end-of-file warning raised by the fill function below.
void output_message_quietly(j_common_ptr) {}

void jpeg_mem_init_source(j_decompress_ptr) {}

// libjpeg calls this only when the buffer is used up, which here means the whole file has been
// read. Rather than fail, it sets ran_out and supplies a two-byte end-of-image marker, so the
// decoder ends the image. The marker is static, so the pointer stays valid after this returns.
boolean jpeg_mem_fill_input(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    reinterpret_cast<JpegMemorySource*>(cinfo->src)->ran_out = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// A skip is clamped to what remains; skipping past the end empties the buffer, so the next read
// reaches the fill function and ends the image.
void jpeg_mem_skip_input(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = size_t(count) < src->bytes_in_buffer ? size_t(count) : src->bytes_in_buffer;
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void empty_callback(j_decompress_ptr) {}

}  // namespace

// Must come before jpeg_create_decompress, since libjpeg needs the error manager in place before
// creation can report anything.
void jpeg_install_error_exit(jpeg_decompress_struct& cinfo, JpegErrorManager& errors) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpeg_error_exit;
    errors.pub.output_message = output_message_quietly;
}

// cinfo.src points into `source`, so the source must outlive the decode; init_source has nothing
// to do because all the data is available from the start.
void jpeg_point_source(jpeg_decompress_struct& cinfo, JpegMemorySource& source, const uint8_t* data, size_t size) {
    source.data = data;
    source.size = size;
    source.ran_out = false;
    source.pub.init_source = jpeg_mem_init_source;
    source.pub.fill_input_buffer = jpeg_mem_fill_input;
    source.pub.skip_input_data = jpeg_mem_skip_input;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = empty_callback;
    source.pub.next_input_byte = data;
    source.pub.bytes_in_buffer = size;
    cinfo.src = &source.pub;
}

namespace {

// Rows per jpeg_read_scanlines call: libjpeg returns at most one iMCU row (8 or 16 lines) at once.
constexpr int kRowsPerCall = 16;

// Maps the chosen output colour space to the row format; any space that is not BGRA or CMYK is
// treated as grey samples.
JpegRows output_rows(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.out_color_space) {
        case JCS_EXT_BGRA: return JpegRows::bgra;
        // Adobe's writers store inverted inks and say so with their marker.
        case JCS_CMYK: return cinfo.saw_Adobe_marker ? JpegRows::inverted_cmyk : JpegRows::cmyk;
        default: return JpegRows::grey;
    }
}

}  // namespace

int jpeg_decode_rows(jpeg_decompress_struct& cinfo, JpegErrorManager& errors, JpegRowSink& sink) {
    // This jump target replaces the one set by the caller, so a libjpeg error anywhere below
    // returns here; the object is then left mid-decode.
    if (setjmp(errors.jump)) return kDecodeFailedQuietly;
    jpeg_read_header(&cinfo, TRUE);
    // Same numbers as the plain RGB conversion, straight into the layer's byte order. Four-
    // component images come as CMYK (YCCK converted by libjpeg) and are turned into colour here.
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            // A sink that wants colour gets grey expanded to BGRA by libjpeg; otherwise grey stays
            // one sample per pixel and convert_jpeg_row replicates it.
            if (sink.grey_as_bgra()) cinfo.out_color_space = JCS_EXT_BGRA;
            break;
        case JCS_CMYK:
        case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
        default:
            // Only the RGB default is switched to BGRA, which libjpeg-turbo writes with an alpha
            // byte of 0xFF, so the rows are already opaque layer pixels.
            if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGRA;
            break;
    }
    // Computes the final output size here, so the size check below sees the same width and height
    // that start_decompress will use.
    jpeg_calc_output_dimensions(&cinfo);
    // Checked before libjpeg sizes its own buffers for the image.
    if (cinfo.output_width > uint32_t(kMaxImageSide) || cinfo.output_height > uint32_t(kMaxImageSide)) {
        jpeg_abort_decompress(&cinfo);
        return kErrImageTooLarge;
    }
    jpeg_start_decompress(&cinfo);
    JpegRows rows = output_rows(cinfo);
    // The first rows go into a buffer of their own, so that nothing of the image's size is made
    // before they show that the stream holds more than a header. A multi-scan stream has read
    // all its data by now; a single scan has read the first rows' data.
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   cinfo.output_width * cinfo.output_components, kRowsPerCall);
    // first is the number of rows actually decoded, at most one iMCU row, and it may be fewer than
    // kRowsPerCall.
    JDIMENSION first = jpeg_read_scanlines(&cinfo, buffer, kRowsPerCall);
    // A file cut off after its header runs out here with rows still missing and is rejected. An
    // image of, say, 12 rows decoded whole in this first call passes even when ran_out is set.
    if (reinterpret_cast<const JpegMemorySource*>(cinfo.src)->ran_out && cinfo.output_scanline < cinfo.output_height) {
        jpeg_abort_decompress(&cinfo);
        return kDecodeFailedQuietly;
    }
    int result = sink.begin(int32_t(cinfo.output_width), int32_t(cinfo.output_height), cinfo.output_components, rows);
    if (result != 0) {
        jpeg_abort_decompress(&cinfo);
        return result;
    }
    // Writing directly needs BGRA rows and a sink that exposes its rows. The first rows already
    // sit in the scratch buffer, so they are copied at 4 bytes per pixel.
    const bool direct = rows == JpegRows::bgra && sink.target_row(0) != nullptr;
    for (JDIMENSION i = 0; i < first; ++i) {
        if (direct)
            std::memcpy(sink.target_row(int32_t(i)), buffer[i], size_t(cinfo.output_width) * 4);
        else
            sink.row(int32_t(i), buffer[i]);
    }
    JSAMPROW targets[kRowsPerCall];
    // Each call asks only for the rows that are left; for example, height 100 with the scanline at
    // 96 gives want 4. Zero first rows or zero rows returned ends the loop.
    while (first > 0 && cinfo.output_scanline < cinfo.output_height) {
        int32_t y = int32_t(cinfo.output_scanline);
        int32_t want = std::min<int32_t>(kRowsPerCall, int32_t(cinfo.output_height) - y);
        if (direct)
            for (int32_t i = 0; i < want; ++i) targets[i] = sink.target_row(y + i);
        JDIMENSION got = jpeg_read_scanlines(&cinfo, direct ? targets : buffer, JDIMENSION(want));
        if (got == 0) break;
        if (!direct)
            for (JDIMENSION i = 0; i < got; ++i) sink.row(y + int32_t(i), buffer[i]);
    }
    // output_scanline counts the rows that were written, so the sink can clear the rest.
    sink.end(int32_t(cinfo.output_scanline));
    // jpeg_finish_decompress expects every row to have been read; the abort after it leaves the
    // object idle for the next stream.
    jpeg_finish_decompress(&cinfo);
    jpeg_abort_decompress(&cinfo);
    return 0;
}

void convert_jpeg_row(const uint8_t* samples, JpegRows rows, uint32_t* dst, int32_t width) {
    switch (rows) {
        case JpegRows::bgra: std::memcpy(dst, samples, size_t(width) * 4); return;
        case JpegRows::grey:
            // Multiplying by 0x010101 copies the grey sample into the blue, green and red bytes;
            // for example, 0x80 becomes 0xFF808080.
            for (int32_t x = 0; x < width; ++x) dst[x] = 0xFF000000u | uint32_t(samples[x]) * 0x010101u;
            return;
        case JpegRows::cmyk:
        case JpegRows::inverted_cmyk: {
            // Each colour is what is left of the paper under its ink and the black ink.
            const uint8_t flip = rows == JpegRows::cmyk ? 255 : 0;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* s = samples + 4 * x;
                uint32_t k = uint8_t(s[3] ^ flip);
                auto paper = [&](uint8_t ink) { return uint32_t(uint8_t(ink ^ flip)) * k / 255; };
                dst[x] = 0xFF000000u | paper(s[0]) << 16 | paper(s[1]) << 8 | paper(s[2]);
            }
            return;
        }
    }
}

namespace {

// Asks for grey as BGRA, so the only rows it converts are CMYK; BGRA rows go straight into the
// image through target_row.
class ImageSink final : public JpegRowSink {
public:
    explicit ImageSink(DecodedImage& image) : image_(image) {}
    bool grey_as_bgra() const override { return true; }
    int begin(int32_t width, int32_t height, int32_t, JpegRows rows) override {
        rows_ = rows;
        // Every pixel is written by the decoder; only the spare area is cleared.
        return alloc_image(image_, width, height, false) ? 0 : out_of_memory(image_, width, height);
    }
    // Valid only after begin has allocated the image; row y starts at y·width pixels.
    uint8_t* target_row(int32_t y) override {
        return reinterpret_cast<uint8_t*>(image_.pixels.data() + size_t(y) * size_t(image_.width));
    }
    void row(int32_t y, const uint8_t* samples) override {
        convert_jpeg_row(samples, rows_, image_.pixels.data() + size_t(y) * size_t(image_.width), image_.width);
    }
    // Rows the decoder never reached are zeroed, which makes them transparent black; for example,
    // height 100 with 64 rows written clears rows 64 to 99.
    void end(int32_t rows) override {
        auto from = image_.pixels.begin() + ptrdiff_t(rows) * image_.width;
        std::fill(from, from + ptrdiff_t(image_.height - rows) * image_.width, 0u);
    }

private:
    DecodedImage& image_;
    JpegRows rows_ = JpegRows::bgra;
};

}  // namespace

int jpeg_decode_file(std::span<const uint8_t> file, JpegRowSink& sink) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegMemorySource source;
    // Zeroing the object lets jpeg_destroy_decompress cope with one that jpeg_create_decompress
    // failed to finish.
    std::memset(&cinfo, 0, sizeof cinfo);
    jpeg_install_error_exit(cinfo, errors);
    // Catches errors from creation; jpeg_decode_rows installs its own jump target once it starts.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return kDecodeFailedQuietly;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_point_source(cinfo, source, file.data(), file.size());
    int result = jpeg_decode_rows(cinfo, errors, sink);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

// Decodes into a local image, so `out` is untouched by any failure other than out-of-memory.
int decode_jpeg_bytes(std::span<const uint8_t> file, DecodedImage& out) {
    DecodedImage image;
    ImageSink sink(image);
    int result = jpeg_decode_file(file, sink);
    if (result == 0 || result == kErrOutOfMemory) out = std::move(image);
    return result;
}

}  // namespace vantox
