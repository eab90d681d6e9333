// WAV files of any content: the reader refuses them or gives a data chunk inside the file, and
// streaming a half of it stays inside its buffers. Then the file is played through the sound
// thread (sound_play.h), the input's last byte choosing start, loop, passes and pauses; the empty
// input plays the built-in silent sound.
#include <cstddef>
#include <cstdint>

#include "sound/sound.h"
#include "sound/wav_file.h"
#include "sound_play.h"

// Higher rates only copy more of the same bytes per half, and slow every input down.
constexpr int64_t kMaxBytesPerSecond = 400000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::WavInfo w;
    int parsed = vantox::parse_wav(data, size, w);
    if (parsed != 0 || int64_t(w.format.block_align) * w.format.sample_rate <= kMaxBytesPerSecond)
        vantox::fuzzing::play_sound_file({data, size}, 2, size > 0 ? data[size - 1] : 0);
    if (parsed != 0) return 0;
    if (w.data_offset + w.data_size > size) __builtin_trap();
    vantox::SoundRecord r;
    r.kind = 2;
    r.file_data.assign(data, data + size);
    if (vantox::read_wav_info(r) != 0 || vantox::allocate_stream_buffers(r, -1, -2) != 0) return 0;
    // Two halves, the second looping back to a loop start from the data's own bytes.
    r.loop_start = size > 0 ? data[0] * 4 : 0;
    vantox::copy_wav_half(r);
    vantox::copy_wav_half(r);
    return 0;
}
