// The sound thread, its command queue, and the records of the sound tree. Producers write one
// queue slot under engine_lock and wait outside it; the thread holds the lock for a whole turn.

#include <new>

#include "core/engine.h"
#include "core/errors.h"
#include "platform/audio_device.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace vantox {

namespace {

// 複数曲連結OGGには対応していません。
constexpr const char* kChainedOggText =
    "\x95\xA1\x90\x94\x8B\xC8\x98" "A\x8C\x8BOGG\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n
// このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。
constexpr const char* kSoundErrorText =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x8A\xD6\x8CW\x82\xC5\x93\xE0\x95\x94\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x8F\x88\x97\x9D\x82\xF0\x92\xE2\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B\n\n\x82\xB1\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xBD\x8F\xEA\x8D\x87\x81" "A\x8BX\x82\xB5\x82\xAF\x82\xEA\x82\xCE\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x82\xC6\x88\xEA\x8F\x8F\x82\xC9\n\x83V\x83X\x83" "e\x83\x80\x90\xA7\x8D\xEC\x8E\xD2\x82\xDC\x82\xC5\x82\xB2\x95\xF1\x8D\x90\x82\xA2\x82\xBD\x82\xBE\x82\xAF\x82\xDC\x82\xB7\x82\xC6\x94\xF1\x8F\xED\x82\xC9\x8F\x95\x82\xA9\x82\xE8\x82\xDC\x82\xB7\x81" "B";

// The limits of a wait on the sound thread: this long without a turn, or this many turns
// without the awaited change, mean the thread is stuck.
constexpr uint32_t kWaitBeatMs = 1000;
constexpr int kSilentWaitsAllowed = 5;
constexpr int kTurnsAllowed = 1000;
// The thread's sleep between turns while commands are queued, and otherwise.
constexpr uint32_t kBusySleepMs = 3;
constexpr uint32_t kIdleSleepMs = 20;

// With no sound live and no command queued a turn has nothing to do, so the thread sleeps until
// a command nudges it rather than waking 50 times a second; the bound only caps a wait gone astray.
constexpr uint32_t kSilentSleepMs = 1000;

using Lock = std::lock_guard<std::recursive_mutex>;

int focus_pause(Engine& e, ObjectNode* first) {
    SoundState& s = e.sound;
    const bool paused = e.script.paused_flag != 0;
    const bool active = e.script.window0_active != 0;
    if (!e.script.keep_running_flag) {
        if (paused) {
            s.sound_focus_paused = 1;
            return pause_sound_tree(e, first, 1);
        }
        if (!active && !s.sound_focus_paused) {
            s.sound_focus_paused = 1;
            return pause_sound_tree(e, first, 1);
        }
        if (active && s.sound_focus_paused) {
            s.sound_focus_paused = 0;
            return pause_sound_tree(e, first, 0);
        }
        return 0;
    }
    if (paused && !s.sound_focus_paused) {
        s.sound_focus_paused = 1;
        return pause_sound_tree(e, first, 1);
    }
    if (!paused && s.sound_focus_paused) {
        s.sound_focus_paused = 0;
        return pause_sound_tree(e, first, 0);
    }
    return 0;
}

// ファイル：
constexpr const char* kFileLine = "\n\n\x83t\x83@\x83" "C\x83\x8B\x81" "F%s";

// The box ends the run once it is closed; the run's exit status says it failed. It names the
// file whose stream failed, when one did.
void show_sound_error(Engine& e, int code) {
    std::string file;
    {
        Lock g(e.core.engine_lock);
        file = e.sound.failed_file;
    }
    std::string text = code == -1045 ? std::string(kChainedOggText) : format_text(kSoundErrorText, {int64_t(-int64_t(code))});
    if (!file.empty()) text += format_text(kFileLine, {file});
    show_fatal_message_box(e, code, "DEBUG Message", "%s", {text});
}

// The thread shows a report, which needs the GUI thread: when that is the calling thread (tick
// mode 0, or shutdown), the box is run from here; waits on the thread stand still meanwhile.
bool thread_reporting(Engine& e) {
    {
        Lock g(e.core.engine_lock);
        if (!e.sound.reporting) return false;
    }
    if (e.platform.windows) e.platform.windows->process_events();
    e.sound.thread_signal.wait_beat(e.sound.thread_signal.beats(), 10);
    return true;
}

// Waits outside the lock until done() holds (read under the lock): 0, or -1 when the thread
// is not running, the run is closing, or the thread makes no progress.
template <class Done>
int wait_for_sound_thread(Engine& e, Done&& done) {
    ThreadSignal& signal = e.sound.thread_signal;
    uint64_t seen = signal.beats();
    int silent = 0, turns = 0;
    for (;;) {
        {
            Lock g(e.core.engine_lock);
            if (done()) return 0;
            if (e.core.sound_thread_state != 0) break;
        }
        if (e.core.closing_flag) return -1;
        if (thread_reporting(e)) {
            seen = signal.beats();
            silent = 0;
            continue;
        }
        uint64_t now = signal.wait_beat(seen, kWaitBeatMs);
        if (now == seen) {
            if (++silent >= kSilentWaitsAllowed) break;
        } else {
            turns += int(now - seen);
            seen = now;
            silent = 0;
            if (turns > kTurnsAllowed) break;
        }
    }
    if (e.core.closing_flag) return -1;
    report_error(e, kErrSoundQueueFull, 0);
    return -1;
}

}  // namespace

SoundRecord* sound_record(const ObjectNode* node) { return node ? static_cast<SoundRecord*>(node->body) : nullptr; }

SoundRecord* create_sound_record(Engine& e, ObjectNode* node) {
    std::unique_ptr<SoundRecord> r(new (std::nothrow) SoundRecord);
    if (!r) {
        report_error(e, kErrOutOfMemory, 1);
        return nullptr;
    }
    // Under the lock: the sound thread walks the records each turn, and a push that grows the
    // vector frees the storage it reads.
    Lock g(e.core.engine_lock);
    node->body = r.get();
    e.sound.records.push_back(std::move(r));
    return e.sound.records.back().get();
}

void init_sound_tree(Engine& e) {
    ObjectNode* root = e.script.sound_root.get();
    if (!root) return;
    if (!root->body) {
        if (SoundRecord* r = create_sound_record(e, root)) {
            // The root's record is a zeroed one; it is never heard, having no name.
            *r = SoundRecord{};
            r->on = 0;
            r->pan = r->volume = r->target_volume = r->previous_target = 0;
        }
    }
    if (ObjectNode* folder = find_child_of_kind(root, "S0", kFindGroup); folder && !folder->body)
        create_sound_record(e, folder);
}

void allocate_sound_name_buffers(Engine& e) {
    for (SoundCommandSlot& slot : e.sound.queue.entries) slot.name.reserve(256);
}

int64_t enqueue_sound_command(Engine& e, ObjectNode* node, uint8_t command, int32_t parameter, std::string_view name) {
    {
        Lock g(e.core.engine_lock);
        SoundCommandQueue& q = e.sound.queue;
        if ((q.write_index + 1) % kSoundQueueSlots != q.read_index) {
            SoundCommandSlot& slot = q.entries[q.write_index];
            slot.node = node;
            slot.command = command;
            slot.name.assign(name);
            slot.parameter = parameter;
            slot.done = 0;
            q.write_index = (q.write_index + 1) % kSoundQueueSlots;
            // The thread may be in a long sleep: a queued command wakes it at once, so that a
            // producer waiting for it (a load, a play) is not held for a turn's sleep.
            e.sound.thread_signal.nudge();
            return int64_t(q.queued++);
        }
    }
    // Reported outside the lock: the report may show a dialog.
    report_error(e, kErrSoundQueueFull, 0);
    return -1;
}

int wait_sound_command(Engine& e, int64_t ticket) {
    if (ticket < 0) return -1;
    return wait_for_sound_thread(e, [&] { return e.sound.queue.completed > uint64_t(ticket); });
}

int wait_sound_idle(Engine& e, const SoundRecord& r) {
    return wait_for_sound_thread(e, [&] { return r.state == 0; });
}

void forget_sound_commands(Engine& e, const ObjectNode* node) {
    Lock g(e.core.engine_lock);
    SoundCommandQueue& q = e.sound.queue;
    for (uint32_t i = q.read_index; i != q.write_index; i = (i + 1) % kSoundQueueSlots)
        if (q.entries[i].node == node) q.entries[i].node = nullptr;
}

int dispatch_sound_commands(Engine& e) {
    SoundCommandQueue& q = e.sound.queue;
    while (q.read_index != q.write_index) {
        SoundCommandSlot& slot = q.entries[q.read_index];
        if (slot.node) {
            int result = run_sound_command(e, q.read_index);
            if (result <= 0) return result;
        }
        slot.done = 1;
        q.read_index = (q.read_index + 1) % kSoundQueueSlots;
        ++q.completed;
    }
    return 0;
}

int track_sound_positions(Engine& e, ObjectNode* first) {
    return walk_sound_list(first, [&](ObjectNode* node) -> int {
        uint32_t play = 0, w = 0;
        if (int go = read_stream_cursors(e, node, play, w, -310, -320); go <= 0) return go;
        SoundRecord* r = sound_record(node);
        int64_t delta = int64_t(play) - r->last_play_cursor + (play < r->last_play_cursor ? r->buffer_size : 0);
        r->last_play_cursor = play;
        int64_t played = r->bytes_played + delta;
        const int64_t b = r->bytes_per_second;
        if (b > 0 && played * 1000 / b >= r->loop_end) {
            if (r->loops_played + 1 != r->loops_wanted) {
                ++r->loops_played;
                r->bytes_played = int64_t(r->loop_start) * b / 1000;
            } else {
                r->loops_wanted = 0;
                r->loops_played = 0;
                r->bytes_played = 0;
                close_sound_stream(e, *r);
                r->state = 0;
            }
        } else {
            r->bytes_played = played;
        }
        return 0;
    });
}

int sound_loop_turn(Engine& e) {
    // Reports made inside the turn (the file loader's) show after the lock is let go.
    ErrorDialogHold hold(e);
    int err = 0;
    bool closing = false, reporting = false;
    {
        Lock g(e.core.engine_lock);
        ObjectNode* root = e.script.sound_root.get();
        if (!root) return e.core.closing_flag ? 1 : 0;
        ObjectNode* first = root->first_child;
        e.sound.failed_file.clear();
        err = focus_pause(e, first);
        if (err >= 0) err = dispatch_sound_commands(e);
        if (err >= 0) err = update_sound_fades(e, root->first_child);
        if (err >= 0) err = track_sound_positions(e, root->first_child);
        if (err >= 0) err = refill_sound_streams(e, root->first_child);
        closing = e.core.closing_flag != 0;
        reporting = err < 0 || hold.holding();
        e.sound.reporting = reporting;
    }
    if (reporting) {
        e.sound.thread_signal.beat();
        hold.show();
        if (err < 0) show_sound_error(e, err);
        Lock g(e.core.engine_lock);
        e.sound.reporting = 0;
    }
    return err < 0 || closing ? 1 : 0;
}

void close_all_sounds(Engine& e) {
    Lock g(e.core.engine_lock);
    ObjectNode* root = e.script.sound_root.get();
    if (!root) return;
    walk_sound_list(root->first_child, [&](ObjectNode* node) {
        // Closed for good: whoever stopped the thread, no sound reads as playing afterwards.
        if (SoundRecord* r = sound_record(node)) {
            close_sound_stream(e, *r);
            r->state = 0;
        }
        return 0;
    });
}

namespace {

// Every record idle: nothing to fade, feed or follow until a command changes that.
bool no_sound_live(const Engine& e) {
    for (const auto& r : e.sound.records)
        if (r && r->state != 0) return false;
    return true;
}

}  // namespace

void sound_thread_main(Engine& e) {
    ThreadSignal& signal = e.sound.thread_signal;
    {
        Lock g(e.core.engine_lock);
        e.core.sound_thread_state = 0;
    }
    for (;;) {
        bool queued, silent;
        {
            Lock g(e.core.engine_lock);
            queued = e.sound.queue.read_index != e.sound.queue.write_index;
            silent = !queued && no_sound_live(e);
        }
        if (!signal.wait_ms(queued ? kBusySleepMs : silent ? kSilentSleepMs : kIdleSleepMs, 0)) break;
        int end = sound_loop_turn(e);
        signal.beat();
        if (end) break;
    }
    close_all_sounds(e);
    {
        Lock g(e.core.engine_lock);
        e.core.sound_thread_state = 1;
    }
    signal.beat();
}

void create_sound_device(Engine& e) {
    init_sound_tree(e);
    SoundState& s = e.sound;
    s.sound_enabled = e.core.project.sound;
    if (!s.sound_enabled) return;
    s.device_open = e.platform.audio && e.platform.audio->open();
    if (!s.device_open) {
        s.sound_enabled = 0;
        s.device_failed = 1;
    }
}

int start_sound_system(Engine& e) {
    // Reported only now, when the game's error texts are loaded; the game runs on silent.
    if (e.sound.device_failed) report_error(e, kErrNoSoundDevice, 0);
    e.sound.device_failed = 0;
    init_sound_tree(e);
    allocate_sound_name_buffers(e);
    // Reads "running" before the thread exists, so shutdown waits for a thread that started.
    e.core.sound_thread_state = 0;
    e.sound.thread.stop();
    e.sound.thread_signal.reset();
    e.sound.thread.start([&e] { sound_thread_main(e); }, [&e] { e.sound.thread_signal.request_stop(); });
    if (!e.sound.sound_enabled) return 0;
    ObjectNode* root = e.script.sound_root.get();
    std::unique_ptr<ObjectNode> owned = make_object_node("ROOT", kLeafNode);
    ObjectNode* node = owned.get();
    SoundRecord* r = create_sound_record(e, node);
    if (!r) return -1;
    {
        Lock g(e.core.engine_lock);
        r->file_name.assign(1, ' ');  // not from a literal: a false overlap warning of GCC 12 at -O2
        r->kind = 2;
        insert_child_ordered(root, node, kSilentSoundKey);
        e.sound.nodes.push_back(std::move(owned));
    }
    // Almost silent and endless, so that the output always streams.
    enqueue_sound_command(e, node, 5, 2);
    enqueue_sound_command(e, node, 1, 0, r->file_name);
    enqueue_sound_command(e, node, 2, 0);
    return 0;
}

void stop_sound_system(Engine& e) {
    // A report the thread waits to show on this (the GUI) thread is shown before the join.
    if (e.sound.thread.running())
        while (thread_reporting(e)) {
        }
    e.sound.thread.stop();
}

void release_sound_device(Engine& e) {
    stop_sound_system(e);
    close_all_sounds(e);
    if (e.sound.device_open && e.platform.audio) e.platform.audio->close();
    e.sound.device_open = false;
}

}  // namespace vantox
