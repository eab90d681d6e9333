// Flash movies of any content readied for the player: the walk over the header and the tags
// refuses or passes them without reading past the end, and a movie it bridges is a whole
// uncompressed movie whose length field is its size and which walks again to the same result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "movies/flash_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> movie;
    vantox::FlashBridge bridge{};
    std::string why;
    if (!vantox::prepare_flash_movie({data, size}, movie, bridge, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (bridge != vantox::FlashBridge::added) {
        if (movie.size() != size) __builtin_trap();
        return 0;
    }
    if (movie.size() < 8 || movie[0] != 'F' || vantox::get_u32(movie.data() + 4) != movie.size()) __builtin_trap();
    std::vector<uint8_t> again;
    if (!vantox::prepare_flash_movie(movie, again, bridge, why) || bridge != vantox::FlashBridge::added) __builtin_trap();
    return 0;
}
