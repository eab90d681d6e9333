#pragma once
// The state of the sound subsystem: the records of the sound tree's nodes, the command queue
// the script commands fill and the sound thread empties, and the thread itself.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/owned_thread.h"
#include "platform/audio_device.h"
#include "platform/thread_signal.h"

namespace vantox {

struct Engine;
struct ObjectNode;

struct SoundFormat {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t average_bytes = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
    uint16_t extra_size = 0;
};

struct OggStream;
struct OggStreamDeleter {
    void operator()(OggStream* s) const;
};

// The body of every sound-tree node, group or leaf. "Thread" fields are written by the sound
// thread only; all fields are read and written under engine_lock.
struct SoundRecord {
    std::string file_name;
    uint8_t kind = 0;  // 1 Ogg Vorbis, 2 WAV
    uint8_t on = 1;
    uint8_t state = 0;  // 0 idle, 1 loaded, 2 fading in, 3 playing, 4 fading out (thread)
    uint8_t pause_flag = 0;
    int32_t loops_wanted = 0;
    int32_t loops_played = 0;  // thread
    int32_t passes_left = 0;   // thread
    int64_t bytes_played = 0;  // thread
    int64_t length = 0;        // ms (thread)
    int32_t start = 0, loop_start = 0, loop_end = 0;  // ms
    uint32_t pause_time = 0;
    // The stream is paused (its buffer released) since pause_time; the clock may read 0 then.
    uint8_t stream_paused = 0;
    int32_t pan = 256, speed = 0;
    int32_t volume = 256, fade_start_volume = 0, target_volume = 256, previous_target = 256;
    int32_t fade_length = 0;
    int64_t fade_step = 0;  // level x 1024 per millisecond
    uint32_t fade_start_time = 0, fade_end_time = 0;
    std::vector<uint8_t> file_data;
    std::unique_ptr<uint8_t[]> staging, carry;
    uint32_t fill_offset = 0, last_play_cursor = 0;
    int64_t stream_position = 0;
    uint8_t half_marker = 1;
    int64_t decoder_position = 0;
    int32_t carry_length = 0;
    int64_t leading_silence = 0;
    int64_t bytes_per_second = 0;
    std::unique_ptr<AudioBuffer> buffer;
    // The Ogg decoder kept between halves while the stream is open (thread).
    std::unique_ptr<OggStream, OggStreamDeleter> ogg;
    uint64_t wav_data_offset = 0;
    uint32_t wav_data_size = 0;
    uint32_t buffer_size = 0;
    SoundFormat format;
};

inline constexpr uint32_t kSoundQueueSlots = 1024;

struct SoundCommandSlot {
    ObjectNode* node = nullptr;  // null: skipped
    uint8_t command = 0;
    std::string name;
    int32_t parameter = 0;
    uint32_t done = 0;
};

struct SoundCommandQueue {
    std::array<SoundCommandSlot, kSoundQueueSlots> entries;
    uint32_t read_index = 0, write_index = 0;
    // Commands are carried out in order: ticket t is done once completed > t.
    uint64_t queued = 0, completed = 0;
};

struct SoundState {
    SoundCommandQueue queue;
    uint8_t sound_focus_paused = 0;
    uint8_t sound_enabled = 0;  // system variable 4
    bool device_open = false;
    uint8_t device_failed = 0;
    // The thread shows a report (which needs the GUI thread); waiting on it stands still.
    uint8_t reporting = 0;  // the device did not open; reported when the thread starts
    // The file whose stream failed in the thread's turn, for the thread's error box.
    std::string failed_file;
    // Nodes made by the sound command, with their records; freed when deleted.
    std::vector<std::unique_ptr<ObjectNode>> nodes;
    std::vector<std::unique_ptr<SoundRecord>> records;
    // The signal the sound thread sleeps on; every stop request of the thread wakes it.
    ThreadSignal thread_signal;
    // Declared last: destroyed first, so the thread ends before the records it walks go.
    OwnedThread thread;
};

}  // namespace vantox
