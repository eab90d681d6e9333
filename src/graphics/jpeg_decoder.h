#pragma once
// The libjpeg pieces shared by the JPEG file decoder and the image archive: a memory source, a
// long-jump error exit, and one decode loop that writes rows into a sink's pixels or hands them
// to it. One JPEG
// decode runs at a time per object; nothing here is global.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

namespace vantox {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Long-jumps to the manager's jump buffer; libjpeg's messages are never shown.
void jpeg_error_exit(j_common_ptr cinfo);
// Installs the standard error manager with jpeg_error_exit.
void jpeg_install_error_exit(jpeg_decompress_struct& cinfo, JpegErrorManager& errors);

// Reads (data, size); data that ends early gets an end-of-image marker, as libjpeg's own memory
// source does, so a truncated file decodes with a grey tail instead of re-reading its start.
// ran_out records that it did.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool ran_out = false;
};
void jpeg_point_source(jpeg_decompress_struct& cinfo, JpegMemorySource& source, const uint8_t* data, size_t size);

// How the decoder hands its rows over.
enum class JpegRows {
    bgra,          // B, G, R, A pixels (colour, and grey for a sink that asks for colour)
    grey,          // one sample per pixel
    cmyk,          // C, M, Y, K samples, 255 = full ink
    inverted_cmyk  // C, M, Y, K samples as Adobe's writers store them, 0 = full ink
};

class JpegRowSink {
public:
    // Whether a grey image comes as BGRA rows (the colour of a layer) or as samples.
    virtual bool grey_as_bgra() const = 0;
    // Called once the output size is known. A non-zero result ends the decode with it.
    virtual int begin(int32_t width, int32_t height, int32_t components, JpegRows rows) = 0;
    // Where BGRA row y goes, for the decoder to write straight into; null sends it through row().
    virtual uint8_t* target_row(int32_t) { return nullptr; }
    virtual void row(int32_t y, const uint8_t* samples) = 0;
    // After the last row the decoder gave; rows from `rows` on were not written.
    virtual void end(int32_t) {}

protected:
    ~JpegRowSink() = default;
};

// Decodes the stream the source (a JpegMemorySource) points at on a created object, several rows
// per call. Returns 0, the sink's result, kErrImageTooLarge for an image beyond the size limit,
// or kDecodeFailedQuietly after a libjpeg error (the object must then be destroyed) and for a
// stream whose data ends before the first rows are complete: such a stream holds no picture, and
// decoding the size its header declares would cost what a whole image costs. On success and on
// every other failure the object is left idle (aborted) for the next stream.
int jpeg_decode_rows(jpeg_decompress_struct& cinfo, JpegErrorManager& errors, JpegRowSink& sink);

// A whole file through a decompressor of its own: jpeg_decode_rows' results.
int jpeg_decode_file(std::span<const uint8_t> file, JpegRowSink& sink);

// One row of decoder output into layer pixels (opaque).
void convert_jpeg_row(const uint8_t* samples, JpegRows rows, uint32_t* dst, int32_t width);

}  // namespace vantox
