#pragma once
// Small image files made at test time: BMP and GIF bytes written by hand (the GIF with a plain
// LZW encoder of its own), PNG through libpng's writer. Each writer is the simplest correct
// form, so a decoder that disagrees with it is wrong.
#include <png.h>
// jpeglib needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_reader.h"

namespace vantox::test {

// A decoded image's pixels, row after row (its buffer may hold more).
template <class Image>
std::vector<uint32_t> image_pixels(const Image& image) {
    return std::vector<uint32_t>(image.pixels.begin(), image.pixels.begin() + long(image.width) * image.height);
}

inline void append_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    append_u16(out, v & 0xFFFF);
    append_u16(out, v >> 16);
}

// --- BMP ------------------------------------------------------------------------------------

struct BmpShape {
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down rows
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colours_used = 0;
    std::vector<uint32_t> palette;  // B,G,R,x as 0x00RRGGBB values
    // Per pixel, top row first: palette indices for 1..8 bits, 0xAARRGGBB for 24 and 32 bits.
    std::vector<uint32_t> pixels;
    int64_t data_offset = -1;  // -1: right after the colour table
    uint32_t info_size = 40;   // 108 and 124: the newer headers, which hold the masks
    std::vector<uint32_t> masks;  // red, green, blue and alpha: inside a newer header, else after it
};

inline uint64_t bmp_stride(int32_t width, uint16_t bits) {
    uint64_t w = uint64_t(width < 0 ? 0 : width);
    switch (bits) {
        case 1: return ((w + 31) >> 5) * 4;
        case 4: return ((w + 7) >> 3) * 4;
        case 8: return (w + 3) & ~uint64_t(3);
        case 24: return (w * 3 + 3) & ~uint64_t(3);
        default: return w * 4;
    }
}

inline std::vector<uint8_t> make_bmp(const BmpShape& s) {
    std::vector<uint8_t> out;
    const uint32_t masks_after = s.info_size > 40 ? 0 : uint32_t(4 * s.masks.size());
    const uint32_t headers = 14 + std::max<uint32_t>(s.info_size, 40) + masks_after;
    uint32_t offset = s.data_offset >= 0 ? uint32_t(s.data_offset) : uint32_t(headers + 4 * s.palette.size());
    int32_t rows = s.height < 0 ? -s.height : s.height;
    uint64_t stride = bmp_stride(s.width, s.bits);
    out.push_back('B');
    out.push_back('M');
    append_u32(out, uint32_t(offset + stride * rows));
    append_u32(out, 0);
    append_u32(out, offset);
    append_u32(out, s.info_size);
    append_u32(out, uint32_t(s.width));
    append_u32(out, uint32_t(s.height));
    append_u16(out, 1);
    append_u16(out, s.bits);
    append_u32(out, s.compression);
    append_u32(out, uint32_t(stride * rows));
    append_u32(out, 2835);
    append_u32(out, 2835);
    append_u32(out, s.colours_used);
    append_u32(out, 0);
    for (uint32_t m : s.masks) append_u32(out, m);
    out.resize(std::max<size_t>(out.size(), headers), 0);  // the rest of a newer header
    for (uint32_t c : s.palette) append_u32(out, c);
    if (out.size() < offset) out.resize(offset, 0);  // a smaller offset overlaps the headers
    for (int32_t fy = 0; fy < rows; ++fy) {
        int32_t y = s.height < 0 ? fy : rows - 1 - fy;  // bottom-up unless the height is negative
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < s.width; ++x) {
            uint32_t v = s.pixels.empty() ? 0 : s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
            switch (s.bits) {
                case 1: row[x >> 3] |= uint8_t((v & 1) << (7 - (x & 7))); break;
                case 4: row[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4)); break;
                case 8: row[x] = uint8_t(v); break;
                case 24:
                    row[3 * x] = uint8_t(v);
                    row[3 * x + 1] = uint8_t(v >> 8);
                    row[3 * x + 2] = uint8_t(v >> 16);
                    break;
                default: put_u32(&row[4 * x], v);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// --- GIF ------------------------------------------------------------------------------------

// Codes of any width packed least significant bit first, as GIF streams hold them.
class CodePacker {
public:
    void put(int code, int width) {
        acc_ |= uint32_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (bits_ > 0) out_.push_back(uint8_t(acc_));
        bits_ = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

// Plain GIF LZW: a clear code first, variable code width, and (unless told otherwise) a clear
// code whenever the table fills.
inline std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& indices, int min_code_size,
                                       bool clear_when_full = true) {
    const int clear = 1 << min_code_size, end = clear + 1;
    int width = min_code_size + 1;
    int next_entry = clear + 2;   // next table entry
    int decoder_next = clear + 2; // the decoder's count of codes, which drives the width
    std::map<std::pair<int, int>, int> table;
    CodePacker packer;
    auto emit = [&](int code) { packer.put(code, width); };
    auto after_data_code = [&] {
        ++decoder_next;
        if (decoder_next > (1 << width) && width < 12) ++width;
    };
    auto reset = [&] {
        table.clear();
        width = min_code_size + 1;
        next_entry = clear + 2;
        decoder_next = clear + 2;
    };
    emit(clear);
    if (!indices.empty()) {
        int current = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            int k = indices[i];
            auto it = table.find({current, k});
            if (it != table.end()) {
                current = it->second;
                continue;
            }
            emit(current);
            after_data_code();
            if (next_entry < 4096) table[{current, k}] = next_entry++;
            if (next_entry == 4096 && clear_when_full) {
                emit(clear);
                reset();
            }
            current = k;
        }
        emit(current);
        after_data_code();
    }
    emit(end);
    return packer.finish();
}

inline void append_sub_blocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
}

struct GifImageSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> local_table;  // RGB triples; empty: use the global table
    int min_code_size = 8;
    std::vector<uint8_t> indices;  // width x height, top row first
    bool clear_when_full = true;
};

// Writes a GIF piece by piece: header, then blocks in order, then the trailer.
class GifWriter {
public:
    GifWriter(int width, int height, const std::vector<uint8_t>& global_table, const char* signature = "GIF89a") {
        out_.insert(out_.end(), signature, signature + 6);
        append_u16(out_, uint32_t(width));
        append_u16(out_, uint32_t(height));
        out_.push_back(global_table.empty() ? 0 : uint8_t(0x80 | table_bits(global_table)));
        out_.push_back(0);
        out_.push_back(0);
        append_table(global_table);
    }
    GifWriter& control(int disposal, bool transparent, int delay, int transparent_index) {
        out_.insert(out_.end(), {0x21, 0xF9, 4, uint8_t(disposal << 2 | (transparent ? 1 : 0))});
        append_u16(out_, uint32_t(delay));
        out_.push_back(uint8_t(transparent_index));
        out_.push_back(0);
        return *this;
    }
    GifWriter& comment(const std::string& text) {
        out_.insert(out_.end(), {0x21, 0xFE});
        append_sub_blocks(out_, std::vector<uint8_t>(text.begin(), text.end()));
        return *this;
    }
    GifWriter& looping(int count) {
        const char* id = "NETSCAPE2.0";
        out_.insert(out_.end(), {0x21, 0xFF, 11});
        out_.insert(out_.end(), id, id + 11);
        out_.insert(out_.end(), {3, 1});
        append_u16(out_, uint32_t(count));
        out_.push_back(0);
        return *this;
    }
    // An application block: the 11-byte identifier, then data as the file has it (sub-blocks,
    // or the raw bytes and the closing pattern that XMP writers use).
    GifWriter& application(const char* identifier, const std::vector<uint8_t>& data) {
        out_.insert(out_.end(), {0x21, 0xFF, 11});
        out_.insert(out_.end(), identifier, identifier + 11);
        out_.insert(out_.end(), data.begin(), data.end());
        return *this;
    }
    GifWriter& image(const GifImageSpec& s) {
        out_.push_back(0x2C);
        append_u16(out_, uint32_t(s.left));
        append_u16(out_, uint32_t(s.top));
        append_u16(out_, uint32_t(s.width));
        append_u16(out_, uint32_t(s.height));
        uint8_t packed = s.interlaced ? 0x40 : 0;
        if (!s.local_table.empty()) packed |= uint8_t(0x80 | table_bits(s.local_table));
        out_.push_back(packed);
        append_table(s.local_table);
        std::vector<uint8_t> stream;
        if (!s.interlaced) {
            stream = s.indices;
        } else {
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < s.height; y += kStep[pass])
                    stream.insert(stream.end(), s.indices.begin() + long(y) * s.width,
                                  s.indices.begin() + long(y + 1) * s.width);
        }
        out_.push_back(uint8_t(s.min_code_size));
        append_sub_blocks(out_, lzw_encode(stream, s.min_code_size, s.clear_when_full));
        return *this;
    }
    GifWriter& raw(std::initializer_list<uint8_t> bytes) {
        out_.insert(out_.end(), bytes);
        return *this;
    }
    std::vector<uint8_t> finish(bool trailer = true) {
        if (trailer) out_.push_back(0x3B);
        return out_;
    }

private:
    static int table_bits(const std::vector<uint8_t>& table) {
        int bits = 0;
        while ((size_t(3) << (bits + 1)) < table.size()) ++bits;
        return bits;
    }
    void append_table(const std::vector<uint8_t>& table) {
        if (table.empty()) return;
        std::vector<uint8_t> padded = table;
        padded.resize(size_t(3) << (table_bits(table) + 1), 0);
        out_.insert(out_.end(), padded.begin(), padded.end());
    }
    std::vector<uint8_t> out_;
};

// --- PNG ------------------------------------------------------------------------------------

struct PngSpec {
    uint32_t width = 0, height = 0;
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<uint8_t> rows;          // packed rows as libpng takes them (big-endian samples)
    std::vector<png_color> palette;
    std::vector<uint8_t> trns_alpha;    // palette alphas
    bool trns_grey = false;             // a tRNS grey/RGB colour instead
    png_color_16 trns_colour{};
    double gamma = 0;                   // > 0 writes a gAMA chunk
};

inline void png_write_to_vector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> make_png(const PngSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, png_write_to_vector, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.colour_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trns_alpha.empty())
        png_set_tRNS(png, info, s.trns_alpha.data(), int(s.trns_alpha.size()), nullptr);
    if (s.trns_grey) png_set_tRNS(png, info, nullptr, 0, &s.trns_colour);
    if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
    png_write_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(s.height);
    for (uint32_t y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.rows.data() + y * row_bytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// --- JPEG -----------------------------------------------------------------------------------

// A plain libjpeg decode (RGB or grey samples), the reference for the engine's decoders.
struct JpegSamples {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> samples;
};
inline JpegSamples reference_jpeg(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    JpegSamples out{int(cinfo.output_width), int(cinfo.output_height), cinfo.output_components, {}};
    size_t row_size = size_t(out.width) * size_t(out.components);
    out.samples.resize(row_size * size_t(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = out.samples.data() + row_size * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// A deterministic byte pattern for fixtures.
inline std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 8);
    }
    return v;
}

// A 7 x 5 PNG of patterned samples in any colour type and depth. trns gives a palette four
// alphas, or a grey or RGB image a transparent colour; gamma > 0 writes a gAMA chunk.
inline std::vector<uint8_t> pattern_png(int colour_type, int depth, bool interlaced, bool trns, double gamma = 0) {
    PngSpec s;
    s.width = 7;
    s.height = 5;
    s.colour_type = colour_type;
    s.bit_depth = depth;
    s.interlaced = interlaced;
    s.gamma = gamma;
    int channels = colour_type == PNG_COLOR_TYPE_RGB         ? 3
                   : colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                   : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                              : 1;
    size_t row_bytes = (size_t(7) * channels * depth + 7) / 8;
    s.rows = pattern_bytes(row_bytes * 5, uint32_t(colour_type * 100 + depth));
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << depth); ++i) s.palette.push_back({uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i)});
        if (trns) s.trns_alpha = {0, 128, 255, 0};
    } else if (trns && (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_RGB)) {
        s.trns_grey = true;
        s.trns_colour.gray = 1;
        s.trns_colour.red = s.trns_colour.green = s.trns_colour.blue = 1;
    }
    return make_png(s);
}

// The PNG file with its first IDAT chunk cut to `keep` of its data (its CRC made right again),
// so that a decode fails part-way through the rows, after the image's buffer is made.
inline std::vector<uint8_t> png_with_image_data_cut(const std::vector<uint8_t>& file, double keep) {
    std::vector<uint8_t> out(file.begin(), file.begin() + 8);
    size_t at = 8;
    bool cut = false;
    while (at + 12 <= file.size()) {
        uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        const uint8_t* type = file.data() + at + 4;
        uint32_t kept = length;
        if (!cut && std::equal(type, type + 4, "IDAT")) {
            kept = uint32_t(length * keep);
            cut = true;
        }
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(kept >> shift));
        out.insert(out.end(), type, type + 4 + kept);
        uLong crc = crc32(0, type, 4 + kept);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
        at += 12 + length;
    }
    return out;
}

// A four-component JPEG of flat colour bands, as print and photo tools write them.
inline std::vector<uint8_t> cmyk_jpeg(const std::vector<std::array<uint8_t, 4>>& bands, J_COLOR_SPACE stored, bool adobe) {
    const int w = 16, h = 16 * int(bands.size());
    std::vector<uint8_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) samples.insert(samples.end(), bands[size_t(y / 16)].begin(), bands[size_t(y / 16)].end());
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = w;
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    cinfo.write_Adobe_marker = adobe;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + size_t(cinfo.next_scanline) * w * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

}  // namespace vantox::test
