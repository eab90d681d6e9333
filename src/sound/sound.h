#pragma once
// The sound subsystem: the sound thread and its command queue, the streams that feed each
// sound's output buffer, the controls of volume, pan, speed, fades and pauses, and the script
// commands. Everything that touches a record runs under engine_lock.

#include <cstdint>
#include <string_view>
#include <vector>

#include "sound/state.h"
#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

// The order key of the hidden sound "ROOT", whose load gives the built-in silent WAV.
inline constexpr int64_t kSilentSoundKey = 999999999;

// --- records, queue and thread
SoundRecord* sound_record(const ObjectNode* node);
// A new record as the node's body (volume 256, pan 256, on 1); null after report kErrOutOfMemory.
SoundRecord* create_sound_record(Engine& e, ObjectNode* node);
// Gives the sound tree's root and its folder "S0" their records.
void init_sound_tree(Engine& e);
void allocate_sound_name_buffers(Engine& e);
// Appends a command; its ticket, or -1 when the queue is full (kErrSoundQueueFull reported).
int64_t enqueue_sound_command(Engine& e, ObjectNode* node, uint8_t command, int32_t parameter,
                              std::string_view name = {});
// Waits outside the lock until the ticket's command is done: 0, or -1 when the thread does not
// run or takes too long (reported).
int wait_sound_command(Engine& e, int64_t ticket);
// Waits until the record is idle, the same way.
int wait_sound_idle(Engine& e, const SoundRecord& r);
// Turns queued commands for node into skipped slots (before the node is freed).
void forget_sound_commands(Engine& e, const ObjectNode* node);
int dispatch_sound_commands(Engine& e);
int track_sound_positions(Engine& e, ObjectNode* first);
// Steps 2..8 of a turn of the sound loop (everything but its sleep); 1 when the loop ends.
int sound_loop_turn(Engine& e);
void close_all_sounds(Engine& e);
void sound_thread_main(Engine& e);
// Start-up: the output device (when the project has sound), then later the thread and "ROOT".
void create_sound_device(Engine& e);
int start_sound_system(Engine& e);
// Shutdown: ends the thread (idempotent) and then closes the device.
void stop_sound_system(Engine& e);
void release_sound_device(Engine& e);

// --- streams
// 0 loaded, 1 not loaded because no buffer plays its samples (reported, not fatal), or an
// error code.
int load_sound_data(Engine& e, SoundRecord& r, int64_t order_key);
int open_sound_stream(Engine& e, SoundRecord& r);
// The stream's length and format from its file, no buffers: 0 or the open error.
int read_ogg_info(SoundRecord& r);
// Where an Ogg file's pages end: bytes that hold no page for longer than two of the largest
// pages, and all behind them, are not the stream's.
uint64_t ogg_pages_end(const std::vector<uint8_t>& data);
int read_wav_info(SoundRecord& r);
// The staging and carry buffers of a stream whose format is known; the given codes on failure.
int allocate_stream_buffers(SoundRecord& r, int present_code, int fail_code);
// Assembles the next half in the staging buffer: its byte count, or a negative error.
int64_t decode_ogg_half(SoundRecord& r);
int64_t copy_wav_half(SoundRecord& r);
int fill_sound_half(Engine& e, SoundRecord& r);
int refill_sound_streams(Engine& e, ObjectNode* first);
// What tracking and refilling do first for each node: skip idle, loaded and paused sounds,
// silence and idle every sound while closing, and read the cursors of the others. 1 with the
// cursors, 0 skip, or the error code given for a missing buffer or a failed read.
int read_stream_cursors(Engine& e, ObjectNode* node, uint32_t& play, uint32_t& write, int no_buffer,
                        int no_position);
int seek_sound_stream_ms(SoundRecord& r, int64_t ms);
void close_sound_stream(Engine& e, SoundRecord& r);
void release_sound_buffer(Engine& e, SoundRecord& r);

// --- controls
int32_t get_effective_volume(const ObjectNode* node);
int32_t volume_millibels(int32_t level);
int32_t pan_millibels(int32_t pan);
uint32_t speed_frequency(uint32_t rate, int32_t speed);
int apply_sound_volume(Engine& e, ObjectNode* node, int32_t level);
void refresh_sound_volumes(Engine& e, ObjectNode* first);
int set_buffer_pan(Engine& e, SoundRecord& r, int32_t pan);
int apply_sound_speed(Engine& e, SoundRecord& r, int32_t speed);
int update_sound_fades(Engine& e, ObjectNode* first);
bool is_sound_audible(const ObjectNode* node);
bool is_sound_paused(const ObjectNode* node);
int pause_sound(Engine& e, ObjectNode* node);
int resume_sound(Engine& e, ObjectNode* node);
int pause_or_resume_sound(Engine& e, ObjectNode* node, int flag);
int pause_sound_tree(Engine& e, ObjectNode* first, int flag);
int pause_sound_subtree(Engine& e, ObjectNode* node, int flag);
// The handler of queue command 1..14 for the slot: > 0 done, 0 again next turn, < 0 fatal.
int run_sound_command(Engine& e, uint32_t slot);

// --- script commands
VANTOX_COMMAND_HANDLER("sound", cmd_sound);
VANTOX_COMMAND_HANDLER("sounddel", cmd_sound_delete);
VANTOX_COMMAND_HANDLER("soundinfo", cmd_sound_info);

// Visits node and the rest of its list, and the children of groups, depth first.
template <class F>
int walk_sound_list(ObjectNode* first, F&& f);

}  // namespace vantox

#include "tree/object_tree.h"

namespace vantox {

template <class F>
int walk_sound_list(ObjectNode* first, F&& f) {
    for (ObjectNode* n = first; n; n = n->next) {
        if (int r = f(n); r < 0) return r;
        if (n->kind == kGroupNode)
            if (int r = walk_sound_list(n->first_child, f); r < 0) return r;
    }
    return 0;
}

}  // namespace vantox
