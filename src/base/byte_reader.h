#pragma once
// Bounds-checked little-endian reads over a byte buffer. The first read past the end sets a
// sticky error and every later read returns zero, so a parser reads a whole record and checks
// ok() once instead of testing every field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace vantox {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    bool ok() const { return !failed_; }
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return failed_ ? 0 : size_ - pos_; }
    bool at_end() const { return remaining() == 0; }
    const uint8_t* data() const { return data_; }

    uint8_t u8() { uint8_t v = 0; take(&v, 1); return v; }
    uint16_t u16() { uint8_t b[2] = {}; take(b, 2); return uint16_t(b[0] | b[1] << 8); }
    uint32_t u32() {
        uint8_t b[4] = {};
        take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint64_t u64() { uint64_t lo = u32(); return lo | uint64_t(u32()) << 32; }
    int8_t i8() { return int8_t(u8()); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    int64_t i64() { return int64_t(u64()); }
    double f64() { uint64_t bits = u64(); double d; std::memcpy(&d, &bits, 8); return d; }

    // n bytes in place; an empty span (and the error) when fewer remain.
    std::span<const uint8_t> bytes(size_t n) {
        if (!check(n)) return {};
        std::span<const uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }

    // Bytes up to a NUL, which is consumed and not returned. A missing NUL is an error.
    std::string_view cstring() {
        if (failed_ || pos_ >= size_) { failed_ = true; return {}; }
        const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
        if (!nul) { failed_ = true; return {}; }
        size_t n = size_t(static_cast<const uint8_t*>(nul) - (data_ + pos_));
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n + 1;
        return s;
    }

    void skip(size_t n) { if (check(n)) pos_ += n; }
    void seek(size_t pos) { if (pos > size_) failed_ = true; else if (!failed_) pos_ = pos; }

private:
    bool check(size_t n) {
        if (failed_ || n > size_ - pos_) { failed_ = true; return false; }
        return true;
    }
    void take(void* out, size_t n) {
        if (check(n)) { std::memcpy(out, data_ + pos_, n); pos_ += n; }
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

// A little-endian load from bytes already known to be there (a record a load-time check has
// vouched for); anything else reads through ByteReader.
inline uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Little-endian stores for writers (the builder, save data, export).
inline void put_u16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void put_u64(uint8_t* p, uint64_t v) { put_u32(p, uint32_t(v)); put_u32(p + 4, uint32_t(v >> 32)); }

}  // namespace vantox
