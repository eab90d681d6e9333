// The engine's own GIF reader: every image of the file becomes a frame record, frame 0 is drawn
// into a buffer of the logical screen's size. Its LZW decoder keeps the engine's particular
// limits (a line stops at a bad code, 12-bit codes without a clear add no entries), bounded so
// that no input indexes its tables or the output past their ends.
#include <algorithm>
#include <memory>
#include <new>

#include "graphics/image_decode.h"

namespace vantox {

namespace {

constexpr int32_t kNoCode = 4098;
constexpr int32_t kTableSize = 4096;

// Reads past the end give zeros, as the format's readers always did; the block loop then sees a
// 0 byte and fails.
struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint16_t u16() {
        uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    }
    void bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = byte();
    }
};

struct LzwDecoder {
    GifInput* in = nullptr;
    int32_t minimum_code_size = 0;
    int32_t clear_code = 0;
    int32_t end_code = 0;
    int32_t next_code = 0;
    int32_t code_width = 0;
    int32_t code_limit = 0;
    int32_t previous_code = kNoCode;
    int32_t stack_depth = 0;
    int32_t bits_held = 0;
    uint32_t accumulator = 0;
    bool end_of_data = false;
    int32_t block_position = 0;
    int32_t block_length = 0;
    bool gave_index = false;  // a code of the data has given at least one index
    uint8_t block[256] = {};
    uint8_t stack[kTableSize] = {};
    uint8_t suffix[kTableSize] = {};
    int32_t prefix[kTableSize] = {};

    void reset_table() {
        for (int32_t& p : prefix) p = kNoCode;
    }
};

uint8_t next_lzw_byte(LzwDecoder& d) {
    if (d.end_of_data) return 0;
    if (d.block_position != d.block_length) return d.block[d.block_position++];
    d.block_length = d.in->byte();
    if (d.block_length == 0) {
        d.end_of_data = true;
        d.block_position = 0;
        return 0;
    }
    d.in->bytes(d.block, size_t(d.block_length));
    d.block_position = 1;
    return d.block[0];
}

int32_t read_lzw_code(LzwDecoder& d) {
    while (d.bits_held < d.code_width) {
        d.accumulator |= uint32_t(next_lzw_byte(d)) << d.bits_held;
        d.bits_held += 8;
    }
    int32_t code = int32_t(d.accumulator & ((1u << d.code_width) - 1));
    d.accumulator >>= d.code_width;
    d.bits_held -= d.code_width;
    d.next_code++;
    if (d.next_code > d.code_limit && d.code_width < 12) {
        d.code_limit *= 2;
        d.code_width++;
    }
    return code;
}

// Passes over sub-blocks up to the zero length that ends them; n is the first length, read
// already.
void skip_sub_blocks(GifInput& in, uint8_t n) {
    while (n != 0) {
        in.pos += n <= in.size - in.pos ? n : in.size - in.pos;
        n = in.byte();
    }
}

void skip_lzw_blocks(LzwDecoder& d) {
    if (d.block_length == 0) return;
    skip_sub_blocks(*d.in, d.in->byte());
    d.end_of_data = true;
}

// The first byte of a code's string.
int32_t walk_lzw_chain(const LzwDecoder& d, int32_t code) {
    for (int steps = 0; code > d.clear_code && code < kTableSize && steps <= kTableSize; ++steps)
        code = d.prefix[code];
    return code;
}

// Writes up to n indices. A bad code or an early end code stops the line where it is, and the
// state of the line's start is kept (the line's leftover string is then handed out again).
void decode_lzw_line(LzwDecoder& d, uint8_t* out, int32_t n) {
    int32_t written = 0;
    int32_t depth = d.stack_depth;
    int32_t previous = d.previous_code;
    while (depth > 0 && written < n) out[written++] = d.stack[--depth];
    while (written < n) {
        int32_t code = read_lzw_code(d);
        if (code == d.end_code) {
            if (n - written == 1) break;
            return;
        }
        if (code == d.clear_code) {
            d.reset_table();
            d.next_code = d.end_code + 1;
            d.code_width = d.minimum_code_size + 1;
            d.code_limit = 1 << d.code_width;
            previous = kNoCode;
            continue;
        }
        // The first byte of the code's string: the suffix of the entry that follows it.
        int32_t first = code;
        // A code is the data's while its bits were read before the sub-blocks ended; the
        // zeros read after them decode as literals too.
        const bool from_data = !d.end_of_data;
        if (code < d.clear_code) {
            d.gave_index |= from_data;
            out[written++] = uint8_t(code);
        } else {
            int32_t chain = code;
            if (d.prefix[code] == kNoCode) {
                // The one code not yet in the table: the previous string plus its own first byte.
                if (code != d.next_code - 2 || previous == kNoCode) return;
                const uint8_t start = uint8_t(walk_lzw_chain(d, previous));
                d.stack[depth++] = start;
                d.suffix[code] = start;
                chain = previous;
            }
            int steps = 0;
            while (chain > d.clear_code) {
                if (chain >= kTableSize || steps >= 4094 || depth >= kTableSize - 1) return;
                d.stack[depth++] = d.suffix[chain];
                chain = d.prefix[chain];
                ++steps;
            }
            d.stack[depth++] = uint8_t(chain);
            // The chain's root; for the code not yet in the table it is the previous string's,
            // which is where its string starts too.
            first = chain;
            d.gave_index |= from_data;
            while (depth > 0 && written < n) out[written++] = d.stack[--depth];
        }
        int32_t entry = d.next_code - 2;
        if (previous != kNoCode && entry >= 0 && entry < kTableSize) {
            d.prefix[entry] = previous;
            d.suffix[entry] = uint8_t(first);
        }
        previous = code;
    }
    d.previous_code = previous;
    d.stack_depth = depth;
}

struct GraphicControl {
    int32_t disposal = 0, transparent_flag = 0, delay = 0, transparent_index = 0, loop_count = 1;
};

void read_colour_table(GifInput& in, std::array<uint8_t, 768>& table, uint8_t packed) {
    table.fill(0);
    in.bytes(table.data(), size_t(3) << ((packed & 7) + 1));
}

// Once the image data has ended and nothing of it is left on the stack or in the accumulator,
// every further code reads as 0, a literal: every further index is 0.
bool only_zeros_left(const LzwDecoder& d) { return d.end_of_data && d.stack_depth == 0 && d.accumulator == 0; }

// Decodes one image's indices into frame (its size set, no indices yet). Rows are stored only as
// far as the data reaches: the stored rows are a prefix of the frame and the rest are 0, so a
// frame that declares a large size but brings no data costs nothing. budget: the indices this
// frame may still store. Fails for a code size the 12-bit tables cannot hold, for a frame beyond
// the budget, and when memory runs out (out_of_memory set).
bool decode_image_data(GifInput& in, GifFrame& frame, bool interlaced, LzwDecoder& d, uint64_t budget,
                       bool& out_of_memory) {
    int32_t code_size = in.byte();
    if (code_size > 11) return false;
    d = LzwDecoder();
    d.in = &in;
    d.minimum_code_size = code_size;
    d.clear_code = 1 << code_size;
    d.end_code = d.clear_code + 1;
    d.next_code = d.clear_code + 2;
    d.code_width = code_size + 1;
    d.code_limit = 1 << d.code_width;
    d.previous_code = kNoCode;
    d.reset_table();
    const size_t w = size_t(frame.width);
    const size_t whole = w * size_t(frame.height);
    std::vector<uint8_t>& rows = frame.indices;
    rows.clear();
    auto decode_row = [&](int32_t y) {
        size_t end = (size_t(y) + 1) * w;
        if (end > rows.size()) {
            if (end > budget) return false;
            try {
                // Grows by doubling, but never past the whole frame.
                if (end > rows.capacity()) rows.reserve(std::min(whole, std::max(end, 2 * rows.capacity())));
                rows.resize(end, 0);
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
                return false;
            }
        }
        decode_lzw_line(d, rows.data() + size_t(y) * w, frame.width);
        return true;
    };
    if (!interlaced) {
        for (int32_t y = 0; y < frame.height && !only_zeros_left(d); ++y)
            if (!decode_row(y)) return false;
    } else {
        static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int32_t y = kStart[pass]; y < frame.height && !only_zeros_left(d); y += kStep[pass])
                if (!decode_row(y)) return false;
    }
    skip_lzw_blocks(d);
    return true;
}

}  // namespace

int decode_gif_frames(std::span<const uint8_t> file, DecodedImage& out, const GifLimits& limits) {
    GifInput in{file.data(), file.size()};
    in.pos = 6;  // signature and version are not checked
    int32_t screen_width = in.u16();
    int32_t screen_height = in.u16();
    uint8_t packed = in.byte();
    in.byte();  // background colour index
    in.byte();  // pixel aspect
    std::array<uint8_t, 768> global_table{};
    if (packed & 0x80) read_colour_table(in, global_table, packed);
    if (screen_width > kMaxImageSide || screen_height > kMaxImageSide) return kErrImageTooLarge;

    std::unique_ptr<LzwDecoder> lzw(new (std::nothrow) LzwDecoder);
    if (!lzw) return kErrOutOfMemory;
    std::vector<GifFrame> frames;
    GifFrame dropped;  // decode target for frames beyond the limit
    GraphicControl control;
    uint64_t total_indices = 0;
    bool declared_pixels = false, data_pixels = false;
    for (;;) {
        uint8_t block = in.byte();
        if (block == 0x3B) break;
        if (block == 0x2C) {
            GifFrame frame;
            frame.left = in.u16();
            frame.top = in.u16();
            frame.width = in.u16();
            frame.height = in.u16();
            uint8_t image_packed = in.byte();
            if (image_packed & 0x80)
                read_colour_table(in, frame.colour_table, image_packed);
            else
                frame.colour_table = global_table;
            frame.disposal = control.disposal;
            frame.transparent_flag = control.transparent_flag;
            frame.delay = control.delay;
            frame.transparent_index = control.transparent_index;
            frame.loop_count = control.loop_count;
            if (frame.width > kMaxImageSide || frame.height > kMaxImageSide) return kDecodeFailedQuietly;
            GifFrame& target = frames.size() < limits.max_frames ? frame : dropped;
            if (&target == &dropped) {
                dropped.width = frame.width;
                dropped.height = frame.height;
            }
            bool out_of_memory = false;
            uint64_t budget = limits.max_total_indices - total_indices;
            if (!decode_image_data(in, target, image_packed & 0x40, *lzw, budget, out_of_memory))
                return out_of_memory ? kErrOutOfMemory : kDecodeFailedQuietly;
            total_indices += target.indices.size();
            declared_pixels |= frame.width > 0 && frame.height > 0;
            data_pixels |= lzw->gave_index;
            if (&target == &frame) frames.push_back(std::move(frame));
        } else if (block == 0x21) {
            uint8_t label = in.byte();
            if (label == 0xF9) {
                in.byte();
                uint8_t flags = in.byte();
                control.disposal = (flags & 0x1C) >> 2;
                control.transparent_flag = flags & 1;
                control.delay = in.u16();
                control.transparent_index = in.byte();
                in.byte();
            } else if (label == 0xFE || label == 0x01) {
                // One data sub-block only: a longer text throws the block loop out of step.
                if (label == 0x01)
                    for (int i = 0; i < 13; ++i) in.byte();  // block size, four u16 and four bytes
                uint8_t n = in.byte();
                if (n > 0) {
                    for (int i = 0; i <= n; ++i) in.byte();
                }
            } else if (label == 0xFF) {
                // The looping block (an 11-byte identifier and one 3-byte sub-block: an id and the
                // count) sets the loop count; any other application block (XMP, a colour
                // profile, an editor's notes) is passed over by its sub-block lengths.
                uint8_t identifier = in.byte();
                for (int i = 0; i < identifier; ++i) in.byte();
                uint8_t n = in.byte();
                if (identifier == 11 && n == 3) {
                    in.byte();
                    control.loop_count = in.u16();
                    n = in.byte();
                }
                skip_sub_blocks(in, n);
            } else {
                return kDecodeFailedQuietly;
            }
        } else {
            return kDecodeFailedQuietly;
        }
    }
    // A trailer before any image leaves nothing to draw.
    if (frames.empty()) return kDecodeFailedQuietly;
    // Frames that declare pixels but whose data ends before giving any hold no picture: the file
    // is damaged, and is refused before a caller makes anything of the screen's size.
    if (declared_pixels && !data_pixels) return kDecodeFailedQuietly;
    out = DecodedImage();
    out.width = screen_width;
    out.height = screen_height;
    out.has_alpha = frames[0].transparent_flag ? 1 : 0;
    out.gif_frames = std::move(frames);
    return 0;
}

void draw_gif_frame(const GifFrame& f, uint32_t* pixels, int32_t width, int32_t height) {
    auto colour = [&f](uint8_t i) {
        const uint8_t* rgb = &f.colour_table[size_t(i) * 3];
        uint32_t alpha = f.transparent_flag && i == f.transparent_index ? 0 : 0xFF000000u;
        return alpha | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    };
    const size_t stored_rows = f.width ? f.indices.size() / size_t(f.width) : 0;
    const int32_t columns = f.left < width ? std::min(f.width, width - f.left) : 0;
    for (int32_t y = 0; y < f.height && f.top + y < height; ++y) {
        uint32_t* dst = pixels + size_t(f.top + y) * size_t(width) + f.left;
        if (size_t(y) >= stored_rows) {
            // Rows the data did not reach are index 0.
            std::fill(dst, dst + columns, colour(0));
            continue;
        }
        const uint8_t* src = f.indices.data() + size_t(y) * size_t(f.width);
        for (int32_t x = 0; x < columns; ++x) dst[x] = colour(src[x]);
    }
}

int decode_gif_bytes(std::span<const uint8_t> file, DecodedImage& out, const GifLimits& limits) {
    DecodedImage image;
    int result = decode_gif_frames(file, image, limits);
    if (result != 0) return result;
    if (!alloc_image(image, image.width, image.height)) return out_of_memory(out, image.width, image.height);
    draw_gif_frame(image.gif_frames[0], image.pixels.data(), image.width, image.height);
    out = std::move(image);
    return 0;
}

}  // namespace vantox
