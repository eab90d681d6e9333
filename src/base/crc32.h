#pragma once
// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320, start and end inverted).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantox {

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t n);
inline uint32_t crc32_of(const uint8_t* data, size_t n) { return crc32_update(0, data, n); }
inline uint32_t crc32_of(std::string_view s) {
    return crc32_update(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace vantox
