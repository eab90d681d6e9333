// Ogg files of any content through the decoder over memory: refused with a code, or decoded a
// half at a time within the staging buffer.
#include <cstddef>
#include <cstdint>

#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::SoundRecord r;
    r.kind = 1;
    r.file_data.assign(data, data + size);
    if (vantox::read_ogg_info(r) != 0) return 0;
    // Keep runs short: long sounds at high rates would only repeat the same decoding.
    if (r.bytes_per_second > 200000) return 0;
    if (vantox::allocate_stream_buffers(r, -1, -2) != 0) return 0;
    r.passes_left = 2;
    for (int i = 0; i < 3; ++i)
        if (vantox::decode_ogg_half(r) < 0) break;
    return 0;
}
