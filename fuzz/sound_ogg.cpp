// Ogg files of any content through the decoder over memory: refused with a code, or decoded a
// half at a time within the staging buffer. Then the file is played through the sound thread
// (sound_play.h), the input's last byte choosing start, loop, passes and pauses.
#include <cstddef>
#include <cstdint>

#include "sound/sound.h"
#include "sound_play.h"

// Keep runs short: long sounds at high rates would only repeat the same decoding.
constexpr int64_t kMaxBytesPerSecond = 200000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The empty input: a sound whose file is missing.
    if (size == 0) vantox::fuzzing::play_sound_file({}, 1, 0);
    vantox::SoundRecord r;
    r.kind = 1;
    r.file_data.assign(data, data + size);
    if (vantox::read_ogg_info(r) != 0) return 0;
    if (r.bytes_per_second > kMaxBytesPerSecond) return 0;
    if (vantox::allocate_stream_buffers(r, -1, -2) != 0) return 0;
    r.passes_left = 2;
    for (int i = 0; i < 3; ++i)
        if (vantox::decode_ogg_half(r) < 0) break;
    vantox::fuzzing::play_sound_file({data, size}, 1, data[size - 1]);
    return 0;
}
