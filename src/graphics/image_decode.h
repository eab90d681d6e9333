#pragma once
// Image decoders as pure functions: file bytes in, a 32-bit B,G,R,A image out. They know
// nothing of layers or reports; each returns 0 or the code the caller reports, so a failed
// decode never touches the layer it was meant for. After kErrOutOfMemory the output holds only
// the size that could not be allocated.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/unset_allocator.h"
#include "core/error_codes.h"

namespace vantox {

// No image side may exceed this, in any format.
constexpr int32_t kMaxImageSide = 8192;

// Results of the decoders besides 0 and the report codes below.
constexpr int kDecodeFailedQuietly = -1;  // nothing to report but the caller's own code

// One image of a GIF file, kept with the layer for animation.
struct GifFrame {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t disposal = 0;
    int32_t transparent_flag = 0;
    int32_t delay = 0;
    int32_t transparent_index = 0;
    int32_t loop_count = 1;
    std::array<uint8_t, 768> colour_table{};  // red, green, blue per entry
    // Palette indices, rows of width top-down, as many rows as the image data reached (a
    // frame whose data ends early stores fewer than height); the rows not stored are 0.
    std::vector<uint8_t> indices;
};

// A decoder writes every pixel, so the buffer is not filled before it.
using PixelVector = std::vector<uint32_t, UnsetAllocator<uint32_t>>;

// Pixels are uint32 values 0xAARRGGBB, that is bytes B, G, R, A in memory, rows of width
// pixels top-down. The buffer holds one spare row and one spare pixel (zeroed) beyond the
// image, the layout every layer buffer has.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t has_alpha = 0;
    PixelVector pixels;
    std::vector<GifFrame> gif_frames;  // only from GIF files
};

// Sizes a buffer for width x height (each 0 .. kMaxImageSide), zeroed, or with only the spare
// area zeroed when the caller writes every pixel; false when out of range or out of memory.
bool alloc_image(DecodedImage& image, int64_t width, int64_t height, bool zeroed = true);
// For a failed allocation: leaves the size that was asked for (for the report) and no pixels.
int out_of_memory(DecodedImage& image, int64_t width, int64_t height);
// Number of pixels a layer buffer of width x height holds, spare area included.
inline size_t layer_buffer_pixels(int64_t width, int64_t height) {
    return size_t(width) * size_t(height + 1) + 1;
}

int decode_bmp_bytes(std::span<const uint8_t> file, DecodedImage& out);
int decode_png_bytes(std::span<const uint8_t> file, DecodedImage& out);
// Where a decoder that knows the size only after the header puts the pixels: a buffer of the
// layer layout for width x height (spare area zeroed), or null when out of memory.
class DecodeTarget {
public:
    virtual uint32_t* pixels(int32_t width, int32_t height) = 0;

protected:
    ~DecodeTarget() = default;
};
// The same as decode_png_bytes with the pixels written into the target's buffer, so that a
// layer's new buffer is the only one; `out` gets the size and has_alpha but no pixels. On any
// failure the target's buffer holds a partial image.
int decode_png_to(std::span<const uint8_t> file, DecodedImage& out, DecodeTarget& target);
// kDecodeFailedQuietly on a libjpeg error.
int decode_jpeg_bytes(std::span<const uint8_t> file, DecodedImage& out);

struct GifLimits {
    // Frames after this many are decoded and dropped.
    size_t max_frames = 8192;
    // Cap on the palette indices all frames store together. A frame stores only the rows its
    // data reaches, so this bounds what the data of a file can make, not what it declares.
    uint64_t max_total_indices = uint64_t(1) << 28;
};
// kDecodeFailedQuietly for a malformed file (the caller reports its own code).
int decode_gif_bytes(std::span<const uint8_t> file, DecodedImage& out, const GifLimits& limits = {});
// The same without the pixels: the logical screen's size, has_alpha and the frames, for a caller
// that draws frame 0 into a buffer of its own (draw_gif_frame) instead of copying a drawn one.
int decode_gif_frames(std::span<const uint8_t> file, DecodedImage& out, const GifLimits& limits = {});
// Draws a frame at its place into pixels of width x height; pixels it does not cover stay.
void draw_gif_frame(const GifFrame& frame, uint32_t* pixels, int32_t width, int32_t height);

}  // namespace vantox
