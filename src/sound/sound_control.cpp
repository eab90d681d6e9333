// Volume through the groups and its decibel law, pan, speed, fades, pausing and resuming, and
// the fourteen commands of the sound thread's queue. Sound thread, under engine_lock.

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace vantox {

namespace {

// Reads the engine's platform clock; fade times and pause times are all taken from it in
// milliseconds.
uint32_t now_ms(Engine& e) { return e.platform.clock->now_ms(); }

bool has_device(const Engine& e) { return e.sound.device_open; }

// A named parent stands for a group of the tree; the tree's root has no name.
ObjectNode* named_parent(const ObjectNode* node) {
    // Gives null for a null node too, so the recursive walks below stop at the root or at a node
    // without a parent.
    return node && node->parent && !node->parent->name.empty() ? node->parent : nullptr;
}

// 4000 x log10(level / 256), truncated, within -10000..0.
int32_t level_millibels(int32_t level) {
    if (level <= 0) return kSilentMillibels;
    // Level 256 gives 0 (full volume) and 128 gives trunc(4000 x -0.30103) = -1204; levels above
    // 256 would be positive and are clamped to 0.
    double mb = std::trunc(4000.0 * std::log10(double(level) / 256.0));
    return int32_t(std::clamp(mb, -10000.0, 0.0));
}

void set_buffer_volume(ObjectNode* node, int32_t level) {
    SoundRecord* r = sound_record(node);
    // Without a record or an output buffer the volume is simply not set.
    if (r && r->buffer) r->buffer->set_volume(level_millibels(level));
}

void start_fade(Engine& e, SoundRecord& r, int32_t base) {
    r.fade_start_time = now_ms(e);
    r.fade_end_time = 0;
    r.fade_start_volume = base;
    int64_t delta = int64_t(r.target_volume) - base;
    // fade_step is in 1/1024 units per millisecond: from 0 to 256 over 1000 ms it is 256 x 1024 /
    // 1000 = 262, so the level reaches 256 after about 1001 ms. A fade length of 0 reaches its
    // target after one millisecond.
    r.fade_step = r.fade_length != 0 ? delta * 1024 / r.fade_length : delta * 1024;
}

// Clears what a new run of the stream starts without.
void reset_run(SoundRecord& r) {
    r.last_play_cursor = 0;
    r.carry_length = 0;
    r.leading_silence = 0;
}

// Play from the loaded state: position, first half, silent start, fade in from 0.
int start_loaded_sound(Engine& e, ObjectNode* node, SoundRecord& r) {
    reset_run(r);
    r.fade_start_time = now_ms(e);
    r.fade_end_time = 0;
    // A start at or past the loop end would leave nothing to play before the loop, so the sound
    // starts from 0 instead.
    if (r.start >= r.loop_end) r.start = 0;
    if (int err = seek_sound_stream_ms(r, r.start); err < 0) return err;
    // bytes_played counts from the seek point, so a later pause can turn it back into
    // milliseconds.
    r.bytes_played = r.stream_position;
    // Half marker 1 with offset 0 writes the first half now; the refill walk then fills the second
    // half once the write cursor is back in the first.
    r.half_marker = 1;
    r.fill_offset = 0;
    if (int err = fill_sound_half(e, r); err < 0) return err;
    // The buffer starts silent; update_sound_fades raises it from fade_start_volume 0 towards the
    // target.
    apply_sound_volume(e, node, 0);
    set_buffer_pan(e, r, r.pan);
    if (!r.buffer) return -1;
    // -120 is a failed start of playback; the play command maps it to -110 when the sound was
    // loaded on that same turn.
    if (!r.buffer->play_looping()) return -120;
    r.fade_start_volume = 0;
    int64_t target = r.target_volume;
    r.fade_step = r.fade_length != 0 ? target * 1024 / r.fade_length : target * 1024;
    // State 2 is the fade-in that update_sound_fades drives; it ends in state 3.
    r.state = 2;
    // A sound that starts while it or its group is paused, or while the window has no focus,
    // is paused at once, so that it holds no buffer it does not feed.
    if (is_sound_paused(node) || e.sound.sound_focus_paused) return pause_sound(e, node);
    return 0;
}

}  // namespace

int32_t get_effective_volume(const ObjectNode* node) {
    const SoundRecord* r = sound_record(node);
    if (!r) return 0;
    int32_t v = r->on == 1 ? r->volume : 0;
    // 256 is unity at every level, so own 128 under a parent at 128 gives 128 x 128 >> 8 = 64; a
    // sound or group that is not on makes every sound below it 0.
    if (const ObjectNode* parent = named_parent(node)) v = int32_t((int64_t(v) * get_effective_volume(parent)) >> 8);
    return v;
}

int32_t volume_millibels(int32_t level) { return level_millibels(level); }

int32_t pan_millibels(int32_t p) {
    // Out-of-range values fall back to the centre, 256.
    if (p < 0 || p > 512) p = 256;
    int32_t q = p > 256 ? 512 - p : p;
    int32_t mb = level_millibels(q);
    // The two sides mirror each other: 128 gives -1204 and 384 gives +1204, and 256 gives 0.
    return p > 256 ? -mb : mb;
}

uint32_t speed_frequency(uint32_t rate, int32_t s) {
    if (s < 0 || s > 512) s = 256;
    // Speed 256 keeps the sample rate, 512 adds half of it and 0 takes half away: at 44100 Hz the
    // range is 22050 to 66150.
    return uint32_t(int64_t(rate) + (int64_t(s - 256) * int64_t(rate / 2)) / 256);
}

int apply_sound_volume(Engine& e, ObjectNode* node, int32_t level) {
    if (!has_device(e)) return 0;
    // For a group the level passed in is ignored; each sound below it is set again from its own
    // effective volume.
    if (node->kind == kGroupNode) {
        refresh_sound_volumes(e, node->first_child);
        return 1;
    }
    if (const ObjectNode* parent = named_parent(node))
        level = int32_t((int64_t(level) * get_effective_volume(parent)) >> 8);
    set_buffer_volume(node, level);
    return 1;
}

void refresh_sound_volumes(Engine& e, ObjectNode* first) {
    (void)e;
    walk_sound_list(first, [](ObjectNode* n) {
        set_buffer_volume(n, get_effective_volume(n));
        return 0;
    });
}

int set_buffer_pan(Engine& e, SoundRecord& r, int32_t p) {
    if (!has_device(e)) return 0;
    if (r.buffer) r.buffer->set_pan(pan_millibels(p));
    // Without a device it reports 0; with one it reports 1 even when there is no buffer to pan.
    return 1;
}

int apply_sound_speed(Engine&, SoundRecord& r, int32_t s) {
    if (r.buffer) r.buffer->set_frequency(speed_frequency(r.format.sample_rate, s));
    return 1;
}

int update_sound_fades(Engine& e, ObjectNode* first) {
    const uint32_t now = now_ms(e);
    return walk_sound_list(first, [&](ObjectNode* node) {
        SoundRecord* r = sound_record(node);
        // Only fading sounds are touched: state 2 fades in, state 4 fades out.
        if (!r || (r->state != 2 && r->state != 4)) return 0;
        if (r->stream_paused) {
            // The fade stands still while the sound is paused.
            r->fade_start_time += now - r->pause_time;
            r->pause_time = now;
            return 0;
        }
        // The unsigned difference read as signed stays right across a clock wrap and turns
        // negative when the start lies ahead of now.
        int64_t elapsed = int32_t(now - r->fade_start_time);
        // The end is kept apart from fade_end_time, which reads 0 when the clock does.
        bool ended = false;
        if (r->state == 2 && elapsed < 0) {
            // Before its start a fade-in is held near silence at level 2, without storing that
            // level in volume.
            apply_sound_volume(e, node, 2);
        } else {
            int64_t level = r->fade_start_volume + elapsed * r->fade_step / 1024;
            if ((r->fade_step >= 0 && level >= r->target_volume) || (r->fade_step < 0 && level <= r->target_volume)) {
                level = r->target_volume;
                r->fade_end_time = now;
                ended = true;
            }
            apply_sound_volume(e, node, int32_t(level));
            // Keeping volume at the faded level lets a later fade start from where this one
            // stopped.
            r->volume = int32_t(level);
        }
        if (ended) {
            r->fade_end_time = 0;
            if (r->state == 2) {
                r->state = 3;
            } else {
                // A finished fade-out leaves the record at full volume and idle, with its stream
                // closed and its file data freed.
                r->volume = 256;
                r->fade_start_volume = 0;
                r->target_volume = 256;
                r->previous_target = 256;
                r->state = 0;
                close_sound_stream(e, *r);
            }
        }
        return 0;
    });
}

bool is_sound_audible(const ObjectNode* node) {
    const SoundRecord* r = sound_record(node);
    if (!r) return false;
    bool on = r->on == 1;
    // A sound is audible only when it and every named group above it are on.
    if (const ObjectNode* parent = named_parent(node)) on = on && is_sound_audible(parent);
    return on;
}

bool is_sound_paused(const ObjectNode* node) {
    const SoundRecord* r = sound_record(node);
    if (!r) return false;
    bool paused = r->pause_flag != 0;
    // A pause on any named group above the sound also pauses it.
    if (const ObjectNode* parent = named_parent(node)) paused = paused || is_sound_paused(parent);
    return paused;
}

int pause_sound(Engine& e, ObjectNode* node) {
    SoundRecord* r = sound_record(node);
    if (!r || r->state < 2 || r->stream_paused) return 0;
    // While the engine closes, the sound is only silenced and made idle; nothing is measured or
    // released.
    if (e.core.closing_flag) {
        apply_sound_volume(e, node, 2);
        r->state = 0;
        return 0;
    }
    if (!r->buffer) return -410;
    uint32_t play = 0, w = 0;
    if (!r->buffer->position(play, w)) return -420;
    // Adds the distance the play cursor moved since the last reading, plus the buffer size when it
    // wrapped: with a 352800-byte buffer, going from 300000 to 10000 adds 62800.
    r->bytes_played += int64_t(play) - r->last_play_cursor + (play < r->last_play_cursor ? r->buffer_size : 0);
    r->last_play_cursor = play;
    // Buffer, staging and carry are freed and start is reset; the file data stays for the resume.
    release_sound_buffer(e, *r);
    r->pause_time = now_ms(e);
    r->stream_paused = 1;
    return 0;
}

int resume_sound(Engine& e, ObjectNode* node) {
    SoundRecord* r = sound_record(node);
    if (!r || r->state < 2 || !r->stream_paused) return 0;
    r->half_marker = 1;
    // Played bytes become the resume point in milliseconds: 352800 bytes at 176400 bytes per
    // second resume at 2000 ms.
    r->start = r->bytes_per_second > 0 ? int32_t(r->bytes_played * 1000 / r->bytes_per_second) : 0;
    r->bytes_played = 0;
    reset_run(*r);
    // The stream is opened again because the pause freed its buffers.
    if (int err = open_sound_stream(e, *r); err < 0) return err;
    if (r->start >= r->loop_end) r->start = 0;
    if (int err = seek_sound_stream_ms(*r, r->start); err < 0) return err;
    r->bytes_played = r->stream_position;
    r->half_marker = 1;
    r->fill_offset = 0;
    if (int err = fill_sound_half(e, *r); err < 0) return err;
    // A resumed sound goes straight to its target volume, without a fade.
    apply_sound_volume(e, node, r->target_volume);
    set_buffer_pan(e, *r, r->pan);
    apply_sound_speed(e, *r, r->speed);
    if (!r->buffer) return -430;
    if (!r->buffer->play_looping()) return -440;
    r->pause_time = 0;
    r->stream_paused = 0;
    return 0;
}

int pause_or_resume_sound(Engine& e, ObjectNode* node, int flag) {
    if (flag == 1) return pause_sound(e, node);
    // Flag 0 resumes only when the sound is audible and no group above it is still paused; any
    // other flag does nothing.
    if (flag == 0 && is_sound_audible(node) && !is_sound_paused(node)) return resume_sound(e, node);
    return 0;
}

int pause_sound_tree(Engine& e, ObjectNode* first, int flag) {
    // Siblings are handled in order, and the first error stops the walk.
    for (ObjectNode* n = first; n; n = n->next)
        if (int err = pause_sound_subtree(e, n, flag); err < 0) return err;
    return 0;
}

int pause_sound_subtree(Engine& e, ObjectNode* node, int flag) {
    if (int err = pause_or_resume_sound(e, node, flag); err < 0) return err;
    // Groups pass the same flag down to every sound and group below them.
    if (node->kind == kGroupNode) return pause_sound_tree(e, node->first_child, flag);
    return 0;
}

int run_sound_command(Engine& e, uint32_t slot_index) {
    SoundCommandSlot& slot = e.sound.queue.entries[slot_index];
    ObjectNode* node = slot.node;
    SoundRecord* r = sound_record(node);
    // Returns 1 when the command is done, 0 after it has only stopped a sound that was not idle,
    // and a negative code on failure.
    if (!r) return 1;
    const int32_t param = slot.parameter;
    switch (slot.command) {
    case 1:  // load
        if (r->state != 0) {
            apply_sound_volume(e, node, 0);
            close_sound_stream(e, *r);
            r->state = 0;
            return 0;
        }
        r->file_name = slot.name;
        r->passes_left = 0;
        r->half_marker = 1;
        r->pan = 256;
        r->speed = 256;
        r->start = r->loop_start = r->loop_end = 0;
        r->bytes_played = 0;
        // A result of 1 means the samples cannot be played and the file name was cleared, so the
        // sound stays in state 0.
        if (int got = load_sound_data(e, *r, node->order_key); got != 0) return got < 0 ? got : 1;
        r->state = 1;
        return 1;
    case 2:  // play
        r->fade_length = param;
        switch (r->state) {
        case 0:
            if (r->file_name.empty()) return 1;
            r->half_marker = 1;
            r->start = 0;
            r->bytes_played = 0;
            reset_run(*r);
            if (int got = load_sound_data(e, *r, node->order_key); got != 0) return got < 0 ? got : 1;
            if (int err = start_loaded_sound(e, node, *r); err < 0) return err == -120 ? -110 : err;
            return 1;
        case 1:
            if (int err = start_loaded_sound(e, node, *r); err < 0) return err;
            return 1;
        case 2:
        case 3:
            start_fade(e, *r, r->volume);
            r->state = 2;
            return 1;
        default:  // fading out: stop now, play from the start next turn
            // Mid fade-out, target is 0 and fade_start_volume is the level the fade left from;
            // swapping them makes the next play fade back up to that level.
            std::swap(r->fade_start_volume, r->target_volume);
            apply_sound_volume(e, node, 0);
            close_sound_stream(e, *r);
            r->state = 0;
            return 0;
        }
    case 3:  // pause
        r->pause_flag = uint8_t(param);
        if (int err = pause_sound_subtree(e, node, param); err < 0) return err;
        return 1;
    case 4:  // fade out
        // A sound that is idle or only loaded has nothing to fade out.
        if (r->state >= 2 && r->state <= 4) {
            r->fade_length = param;
            r->target_volume = 0;
            start_fade(e, *r, r->volume);
            r->state = 4;
        }
        return 1;
    case 5:  // volume now
        r->volume = r->previous_target = r->target_volume = param;
        apply_sound_volume(e, node, param);
        return 1;
    case 6:  // target of the next fade
        r->previous_target = r->target_volume;
        r->target_volume = param;
        return 1;
    case 13:  // sync
        return 1;
    case 14:  // stop
        if (r->state == 0) return 1;
        // With its file name cleared, a later play on this sound does nothing.
        r->file_name.clear();
        apply_sound_volume(e, node, 0);
        close_sound_stream(e, *r);
        r->state = 0;
        return 1;
    default:
        break;
    }
    // Loop, start, pan and speed commands apply only to a sound that is loaded or playing.
    if (r->state == 0) return 1;
    switch (slot.command) {
    case 7: r->passes_left = param; break;
    // Neither the loop end nor the start points below may lie past the sound's length;
    // out-of-range starts fall back to 0.
    case 8: r->loop_end = int32_t(std::min<int64_t>(param, r->length)); break;
    case 9: r->start = param < r->length ? param : 0; break;
    case 10: r->loop_start = param < r->length ? param : 0; break;
    case 11:
        r->pan = param;
        set_buffer_pan(e, *r, param);
        break;
    case 12:
        r->speed = param;
        apply_sound_speed(e, *r, param);
        break;
    default: break;
    }
    return 1;
}

}  // namespace vantox
