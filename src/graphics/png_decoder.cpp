// PNG through libpng from memory, with the transforms that make every colour type four bytes
// B, G, R, A and bring a file's gamma to a screen gamma of 2.2.
#include <png.h>

#include <cstring>

#include "graphics/image_decode.h"

namespace vantox {

namespace {

struct PngCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void png_read_from_memory(png_structp png, png_bytep out, size_t length) {
    auto* cursor = static_cast<PngCursor*>(png_get_io_ptr(png));
    if (length > cursor->size - cursor->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, cursor->data + cursor->pos, length);
    cursor->pos += length;
}

// The most libpng may allocate for one ancillary chunk, its inflated text and profiles included:
// the engine reads none of them, and a file may declare any length.
constexpr png_alloc_size_t kMaxPngChunkAllocation = 8u << 20;
constexpr png_uint_32 kMaxPngCachedChunks = 1000;

// Every chunk up to IEND lies inside the file. libpng allocates a chunk's declared length before
// it reads the chunk, so a short file could otherwise ask for gigabytes. A file that ends
// before IEND is left to libpng, which reports it.
bool png_chunks_within_file(std::span<const uint8_t> file) {
    uint64_t at = 8;
    while (at + 8 <= file.size()) {
        const uint8_t* p = file.data() + at;
        uint64_t length = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        if (length + 12 > file.size() - at) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        at += length + 12;
    }
    return true;
}

void png_error_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_quietly(png_structp, png_const_charp) {}

// Everything between setjmp and a possible longjmp is plain data: no object here needs its
// destructor run. `image` and `target` belong to the caller, so they survive the jump.
int png_decode_into(png_structp png, png_infop info, png_infop end_info, PngCursor* cursor,
                    DecodedImage* image, DecodeTarget* target) {
    if (setjmp(png_jmpbuf(png))) return kErrPng;
    png_set_read_fn(png, cursor, png_read_from_memory);
    // The 8192 check below gives the size report; libpng's own default limit would hide it.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png, kMaxPngChunkAllocation);
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    if (width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide)) return kErrImageTooLarge;

    bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour_type == PNG_COLOR_TYPE_PALETTE || (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) || has_trns)
        png_set_expand(png);
    if (bit_depth == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (colour_type != PNG_COLOR_TYPE_GRAY_ALPHA && colour_type != PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_filler(png, 255, PNG_FILLER_AFTER);
    double file_gamma = 0;
    if (png_get_gAMA(png, info, &file_gamma)) png_set_gamma(png, double(2.2f), file_gamma);
    // Must be in force before the update so that every pass reads all rows.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return kErrPng;

    uint32_t* pixels = target->pixels(int32_t(width), int32_t(height));
    if (!pixels) return out_of_memory(*image, width, height);
    image->width = int32_t(width);
    image->height = int32_t(height);
    image->has_alpha = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA || has_trns;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(pixels + size_t(y) * width), nullptr);
    png_read_end(png, end_info);
    return 0;
}

// A buffer of the image's own. Every row is written (interlaced files too, the last pass
// covering every pixel), so only the spare area is cleared.
class ImageDecodeTarget final : public DecodeTarget {
public:
    uint32_t* pixels(int32_t width, int32_t height) override {
        return alloc_image(image, width, height, false) ? image.pixels.data() : nullptr;
    }
    DecodedImage image;
};

}  // namespace

int decode_png_bytes(std::span<const uint8_t> file, DecodedImage& out) {
    ImageDecodeTarget target;
    DecodedImage info;
    int result = decode_png_to(file, info, target);
    if (result == kErrOutOfMemory) out = std::move(info);
    if (result == 0) {
        target.image.has_alpha = info.has_alpha;
        out = std::move(target.image);
    }
    return result;
}

int decode_png_to(std::span<const uint8_t> file, DecodedImage& out, DecodeTarget& target) {
    if (!png_chunks_within_file(file)) return kErrPng;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly, png_warning_quietly);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop end_info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || !end_info) {
        png_destroy_read_struct(&png, &info, &end_info);
        return kErrPng;
    }
    PngCursor cursor{file.data(), file.size(), 0};
    DecodedImage image;
    int result = png_decode_into(png, info, end_info, &cursor, &image, &target);
    png_destroy_read_struct(&png, &info, &end_info);
    if (result == 0 || result == kErrOutOfMemory) out = std::move(image);
    return result;
}

}  // namespace vantox
