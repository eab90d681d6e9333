// BMP files: uncompressed 1, 4, 8, 24 and 32 bits, rows bottom-up, the colour table right after
// the info header, and 32-bit pixels through the colour masks when the file gives them.
#include <bit>
#include <cstring>

#include "base/byte_reader.h"
#include "graphics/image_decode.h"

namespace vantox {

namespace {

constexpr size_t kHeadersSize = 54;  // file header 14 + the smallest info header read, 40
constexpr uint32_t kBitfields = 3;   // compression: pixels through the colour masks

// One colour channel of a 32-bit pixel under its mask, scaled to 8 bits: the top 8 bits of a
// wider field, the bits repeated for a narrower one.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit MaskChannel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }
    uint32_t operator()(uint32_t pixel) const {
        uint32_t v = (pixel & mask) >> shift;
        if (bits == 0) return 0;
        if (bits >= 8) return v >> (bits - 8);
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out = out << bits | v;
        return out >> ((8 + bits - 1) / bits * bits - 8);
    }
};

}  // namespace

int decode_bmp_bytes(std::span<const uint8_t> file, DecodedImage& out) {
    // Shorter than its headers cannot be a BMP we can read; the magic decides which error.
    if (file.size() < 2 || (file[0] | file[1] << 8) != 0x4D42) return kErrBmpMagic;
    if (file.size() < kHeadersSize) return kErrBmpFormat;
    ByteReader r(file);
    r.seek(10);
    uint32_t data_offset = r.u32();
    uint32_t info_size = r.u32();
    r.seek(18);
    int32_t width = r.i32();
    int32_t height = r.i32();
    r.skip(2);
    uint16_t bits = r.u16();
    uint32_t compression = r.u32();
    r.seek(46);
    uint32_t colours_used = r.u32();
    if (!r.ok()) return kErrBmpFormat;
    // The colour table and the colour masks of a 40-byte header follow it; newer headers hold
    // the masks at the same place, and the alpha mask after them from 56 bytes on.
    const uint64_t table_offset = 14 + uint64_t(info_size > 40 ? info_size : 40);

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
        if (table_offset + count * 4 > file.size()) return kErrBmpFormat;
        for (uint32_t i = 0; i < slots; ++i) palette[i] = 0xFF000000u;
        ByteReader p(file.subspan(table_offset, count * 4));
        for (uint64_t i = 0; i < count; ++i) palette[i] |= p.u32();
    }
    const bool masked = bits == 32 && compression == kBitfields;
    uint32_t masks[4] = {};
    if (masked) {
        ByteReader m(file);
        m.seek(kHeadersSize);
        for (int i = 0; i < (info_size >= 56 ? 4 : 3); ++i) masks[i] = m.u32();
        if (!m.ok()) return kErrBmpFormat;
    }
    const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    if (uint64_t(data_offset) + stride * uint64_t(height) > file.size()) return kErrBmpFormat;

    DecodedImage image;
    if (!alloc_image(image, width, height)) return out_of_memory(out, width, height);
    // Masked pixels without an alpha mask are opaque.
    image.has_alpha = bits == 32 && (!masked || masks[3] != 0);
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
                if (!masked) {
                    std::memcpy(dst, src, size_t(width) * 4);
                    break;
                }
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t v = uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 | uint32_t(src[4 * x + 2]) << 16 |
                                 uint32_t(src[4 * x + 3]) << 24;
                    dst[x] = (masks[3] ? alpha(v) : 0xFFu) << 24 | red(v) << 16 | green(v) << 8 | blue(v);
                }
                break;
        }
    }
    out = std::move(image);
    return 0;
}

}  // namespace vantox
