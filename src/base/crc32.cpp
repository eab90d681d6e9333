/*
 * Feeds the buffer to zlib's crc32 in pieces of at most UINT_MAX bytes, because zlib takes its
 * length as a uInt.
 */
#include "base/crc32.h"

#include <zlib.h>

#include <climits>

namespace vantox {

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t n) {
    uLong c = crc;
    while (n > 0) {
        uInt chunk = n > UINT_MAX ? UINT_MAX : uInt(n);
        c = ::crc32(c, data, chunk);
        data += chunk;
        n -= chunk;
    }
    return uint32_t(c);
}

}  // namespace vantox
