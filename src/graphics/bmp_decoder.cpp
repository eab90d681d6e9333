// BMP files as the engine has always read them: uncompressed 1, 4, 8, 24 and 32 bits, rows
// bottom-up, the colour table read from offset 54 whatever the info header's size says.
#include <cstring>

#include "base/byte_reader.h"
#include "graphics/image_decode.h"

namespace vantox {

namespace {
constexpr size_t kHeadersSize = 54;  // file header 14 + info header 40
}

int decode_bmp_bytes(std::span<const uint8_t> file, DecodedImage& out) {
    // Shorter than its headers cannot be a BMP we can read; the magic decides which error.
    if (file.size() < 2 || (file[0] | file[1] << 8) != 0x4D42) return kErrBmpMagic;
    if (file.size() < kHeadersSize) return kErrBmpFormat;
    ByteReader r(file);
    r.seek(10);
    uint32_t data_offset = r.u32();
    r.seek(18);
    int32_t width = r.i32();
    int32_t height = r.i32();
    r.skip(2);
    uint16_t bits = r.u16();
    uint32_t compression = r.u32();
    r.seek(46);
    uint32_t colours_used = r.u32();
    if (!r.ok()) return kErrBmpFormat;

    if (data_offset <= 10) return kErrBmpOffset;
    if (width > kMaxImageSide || height > kMaxImageSide) return kErrImageTooLarge;
    if (height < 0) return kErrBmpTopDown;
    if (width < 0) return kErrImageTooLarge;

    uint64_t stride;
    uint32_t slots = 0;
    switch (bits) {
        case 1: stride = ((uint64_t(width) + 31) >> 5) * 4; slots = 2; break;
        case 4: stride = ((uint64_t(width) + 7) >> 3) * 4; slots = 16; break;
        case 8: stride = (uint64_t(width) + 3) & ~uint64_t(3); slots = 256; break;
        case 24: stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3); break;
        case 32: stride = uint64_t(width) * 4; break;
        default: return kErrBmpFormat;
    }
    if ((bits == 4 || bits == 8) && compression != 0) return kErrBmpFormat;

    uint32_t palette[256];
    if (slots) {
        uint64_t count = colours_used ? colours_used : (uint64_t(1) << bits);
        if (count > slots) count = slots;
        if (kHeadersSize + count * 4 > file.size()) return kErrBmpFormat;
        for (uint32_t i = 0; i < slots; ++i) palette[i] = 0xFF000000u;
        ByteReader p(file.subspan(kHeadersSize, count * 4));
        for (uint64_t i = 0; i < count; ++i) palette[i] |= p.u32();
    }
    if (uint64_t(data_offset) + stride * uint64_t(height) > file.size()) return kErrBmpFormat;

    DecodedImage image;
    if (!alloc_image(image, width, height)) return out_of_memory(out, width, height);
    image.has_alpha = bits == 32;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = file.data() + data_offset + uint64_t(y) * stride;
        uint32_t* dst = image.pixels.data() + size_t(height - 1 - y) * size_t(width);
        switch (bits) {
            case 1:
                for (int32_t x = 0; x < width; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (int32_t x = 0; x < width; ++x)
                    dst[x] = palette[(x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
                break;
            case 8:
                for (int32_t x = 0; x < width; ++x) dst[x] = palette[src[x]];
                break;
            case 24:
                for (int32_t x = 0; x < width; ++x)
                    dst[x] = 0xFF000000u | uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 |
                             src[3 * x];
                break;
            case 32:
                std::memcpy(dst, src, size_t(width) * 4);
                break;
        }
    }
    out = std::move(image);
    return 0;
}

}  // namespace vantox
