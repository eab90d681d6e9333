#include "builder/swf_writer.h"

#include <zlib.h>

namespace vantox::builder {

namespace {

// Bits from the most significant down, as the format packs rectangles, shapes and matrices.
class BitWriter {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void put_signed(int32_t value, int bits) { put(uint32_t(value) & ((1u << bits) - 1), bits); }
    std::vector<uint8_t> take() {
        used_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Signed values up to 2^14 twips fit in 16 bits.
constexpr int kBits = 16;

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::vector<uint8_t> rect(int32_t w, int32_t h) {
    BitWriter b;
    b.put(kBits, 5);
    for (int32_t v : {0, w, 0, h}) b.put_signed(v, kBits);
    return b.take();
}

std::vector<uint8_t> place(int frame, bool first) {
    std::vector<uint8_t> t{uint8_t(first ? 0x06 : 0x05)};  // character and matrix, or move and matrix
    put_u16(t, 1);                                     // depth
    if (first) put_u16(t, 1);                          // character id
    BitWriter m;
    m.put(0, 1);  // no scale
    m.put(0, 1);  // no rotation
    m.put(kBits, 5);
    m.put_signed(200 + frame * 100, kBits);
    m.put_signed(200 + frame * 40, kBits);
    for (uint8_t byte : m.take()) t.push_back(byte);
    return t;
}

// A solid 40 x 40 pixel square.
std::vector<uint8_t> square_shape() {
    std::vector<uint8_t> t;
    put_u16(t, 1);  // character id
    for (uint8_t byte : rect(800, 800)) t.push_back(byte);
    t.insert(t.end(), {1, 0x00, 0xE0, 0x30, 0x30, 0});  // one solid red fill, no line styles
    BitWriter s;
    s.put(1, 4);  // fill index bits
    s.put(0, 4);  // line index bits
    s.put(0b000011, 6);  // style change: fill style 0 and move
    s.put(kBits, 5);
    s.put_signed(0, kBits);
    s.put_signed(0, kBits);
    s.put(1, 1);  // fill style 0 = 1
    const int32_t edges[4][2] = {{800, 0}, {0, 800}, {-800, 0}, {0, -800}};
    for (const auto& e : edges) {
        s.put(0b11, 2);  // straight edge
        s.put(kBits - 2, 4);
        s.put(0, 1);  // not general: vertical or horizontal
        s.put(e[0] == 0 ? 1 : 0, 1);
        s.put_signed(e[0] == 0 ? e[1] : e[0], kBits);
    }
    s.put(0, 6);  // end of shape
    for (uint8_t byte : s.take()) t.push_back(byte);
    return t;
}

}  // namespace

void append_swf_tag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
    if (body.size() < 63) {
        put_u16(out, uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        put_u16(out, uint32_t(code) << 6 | 63);
        put_u32(out, uint32_t(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> write_test_swf(const TestSwf& m) {
    std::vector<uint8_t> body = rect(m.width * 20, m.height * 20);
    put_u16(body, uint32_t(m.frame_rate) << 8);
    put_u16(body, uint32_t(m.frames));
    if (m.file_attributes) append_swf_tag(body, 69, {uint8_t(m.as3 ? 0x08 : 0x00), 0, 0, 0});
    append_swf_tag(body, 9, {0x20, 0x40, 0x80});  // background colour
    append_swf_tag(body, 2, square_shape());
    for (int f = 0; f < m.frames; ++f) {
        append_swf_tag(body, 26, place(f, f == 0));
        if (f == 0 && !m.variable.empty()) {
            // push the name and the integer, set the variable
            std::vector<uint8_t> a{0x96};
            std::vector<uint8_t> push{0x00};
            push.insert(push.end(), m.variable.begin(), m.variable.end());
            push.push_back(0);
            push.push_back(0x07);
            put_u32(push, uint32_t(m.value));
            put_u16(a, uint32_t(push.size()));
            a.insert(a.end(), push.begin(), push.end());
            a.push_back(0x1D);
            a.push_back(0x00);
            append_swf_tag(body, 12, a);
        }
        if (f == m.frames - 1 && m.stop_at_end) append_swf_tag(body, 12, {0x07, 0x00});
        append_swf_tag(body, 1, {});  // show frame
    }
    append_swf_tag(body, 0, {});
    std::vector<uint8_t> out{uint8_t(m.compressed ? 'C' : 'F'), 'W', 'S', m.version};
    put_u32(out, uint32_t(8 + body.size()));
    if (!m.compressed) {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    uLongf size = compressBound(uLong(body.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, body.data(), uLong(body.size()), 9) != Z_OK) return {};
    out.insert(out.end(), packed.begin(), packed.begin() + long(size));
    return out;
}

}  // namespace vantox::builder
