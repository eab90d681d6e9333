/*
 * Builds image archives in memory and encodes the JPEG streams that go into them.
 * build_image_archive writes a header, then three tables of n 32-bit entries (stream offset,
 * colour size, alpha size). After the tables it appends each picture's colour and alpha streams,
 * scrambling each one in place with xor_archive_stream. encode_archive_jpeg drives libjpeg into a
 * memory buffer; encode_error_exit turns library errors into a longjmp back to encode_into, which
 * then reports false.
 */
#include "builder/archive_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/byte_reader.h"
#include "base/format_constants.h"

namespace vantox::builder {

namespace f = vantox::formats;

std::vector<uint8_t> build_image_archive(const ImageArchiveSource& source) {
    uint64_t n = source.pictures.size();
    // The total is summed in 64 bits before anything is allocated: the header, 12 table bytes per
    // picture, and the stream bytes. If it exceeds UINT32_MAX the result is empty, since offsets
    // are stored as 32 bits. With 2 pictures the tables take 24 bytes, so the first stream starts
    // at kArchiveHeaderSize + 24.
    uint64_t total = f::kArchiveHeaderSize + 12 * n;
    for (const ArchivePicture& p : source.pictures) total += p.colour_jpeg.size() + p.alpha_jpeg.size();
    if (total > UINT32_MAX) return {};
    std::vector<uint8_t> out(f::kArchiveHeaderSize + 12 * n, 0);
    put_u32(&out[f::kArchiveCountOffset], uint32_t(n));
    put_u32(&out[12], source.alpha_flag);
    for (int i = 0; i < 3; ++i) put_u32(&out[16 + 4 * i], source.header_values[i]);
    for (uint64_t i = 0; i < n; ++i) {
        const ArchivePicture& p = source.pictures[i];
        // The offset recorded is the current end of the buffer, which is where this picture's
        // colour stream begins. Its alpha stream follows at that offset plus the colour size.
        put_u32(&out[f::kArchiveHeaderSize + 4 * i], uint32_t(out.size()));
        put_u32(&out[f::kArchiveHeaderSize + 4 * n + 4 * i], uint32_t(p.colour_jpeg.size()));
        put_u32(&out[f::kArchiveHeaderSize + 8 * n + 4 * i], uint32_t(p.alpha_jpeg.size()));
        size_t start = out.size();
        out.insert(out.end(), p.colour_jpeg.begin(), p.colour_jpeg.end());
        // Only the bytes just appended are scrambled, counted from start.
        f::xor_archive_stream(out.data() + start, p.colour_jpeg.size());
        start = out.size();
        out.insert(out.end(), p.alpha_jpeg.begin(), p.alpha_jpeg.end());
        f::xor_archive_stream(out.data() + start, p.alpha_jpeg.size());
    }
    return out;
}

namespace {

// pub must stay the first member. libjpeg keeps a pointer to pub in cinfo->err, and
// encode_error_exit casts that pointer back to the whole struct to reach jump.
struct EncodeErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in encode_into.
void encode_error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<EncodeErrors*>(cinfo->err)->jump, 1); }

// Plain data only between setjmp and the calls that may jump.
bool encode_into(jpeg_compress_struct* cinfo, EncodeErrors* errors, unsigned char** buffer, unsigned long* size,
                 const uint8_t* pixels, int width, int height, int components, int quality, bool progressive) {
    // setjmp returns non-zero only after a longjmp from a libjpeg error, and the encode is then
    // reported as failed.
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = components;
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    // Passing TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        // Row r starts at r * width * components bytes. The const_cast is there only because
        // JSAMPROW is non-const; libjpeg reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo->next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

std::vector<uint8_t> encode_archive_jpeg(const uint8_t* pixels, int width, int height, int components, int quality,
                                         bool progressive) {
    jpeg_compress_struct cinfo{};
    EncodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = encode_error_exit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encode_into(&cinfo, &errors, &buffer, &size, pixels, width, height, components, quality, progressive);
    // The compressor is destroyed whether encode_into finished or jumped out.
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out;
    // Bytes are copied only on success. The library-allocated buffer is freed on either path.
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace vantox::builder
