#pragma once
// A sound file played as a game plays it: loaded by name from the game folder through the sound
// thread's queue, its start, loop and passes set, played, maybe paused, resumed, sped up and
// faded, with the device's output mixed between the thread's turns, then stopped. Reaches the
// stream code the way the thread drives it (open, seek, refill by the cursors, close).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "folder_game.h"
#include "script/object_roots.h"
#include "sound/sound.h"

namespace vantox::fuzzing {

// kind 1 Ogg Vorbis, 2 WAV. An empty WAV file stands for the engine's built-in silent sound, an
// empty Ogg file for a missing one. control: bits 0-1 the passes, 2-3 the start, 4-5 the loop,
// 6 a pause, 7 speed, pan, a fade and the engine closing instead of a stop.
inline void play_sound_file(std::span<const uint8_t> file, uint8_t kind, uint8_t control) {
    // The node outlives the engine, whose sound tree points at it.
    std::unique_ptr<ObjectNode> node = make_object_node("s", kLeafNode);
    const char* name = kind == 1 ? "s.ogg" : "s.wav";
    std::vector<FuzzFile> files;
    if (!file.empty() || kind == 2) files.push_back({name, std::vector<uint8_t>(file.begin(), file.end())});
    FolderGame game(std::move(files));
    Engine& e = game.e;
    game.host.audio.set_rate(8000);
    if (init_object_trees(e) != 0) return;
    e.core.project.sound = 1;
    create_sound_device(e);
    ObjectNode* folder = find_child_of_kind(e.script.sound_root.get(), "S0", kFindGroup);
    if (!folder) return;
    insert_child_ordered(folder, node.get(), file.empty() && kind == 2 ? kSilentSoundKey : 1);
    SoundRecord* r = create_sound_record(e, node.get());
    if (!r) return;
    auto turn = [&](uint32_t ms) {
        game.host.audio.render(ms * 8);
        game.host.clock.advance(ms);
        return sound_loop_turn(e);
    };
    r->kind = kind;
    enqueue_sound_command(e, node.get(), 1, 0, name);
    if (turn(0) != 0 || r->state != 1) return;
    const int32_t length = int32_t(std::min<int64_t>(r->length, INT32_MAX));
    static constexpr int32_t passes[4] = {0, 1, 2, -1};
    enqueue_sound_command(e, node.get(), 7, passes[control & 3]);
    const int32_t starts[4] = {0, length / 3, 900, -300};
    enqueue_sound_command(e, node.get(), 9, starts[(control >> 2) & 3]);
    if (control & 0x10) enqueue_sound_command(e, node.get(), 10, length / 3);
    if (control & 0x20) enqueue_sound_command(e, node.get(), 8, length * 2 / 3);
    enqueue_sound_command(e, node.get(), 2, 0);
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && (control & 0x40)) enqueue_sound_command(e, node.get(), 3, 1);
        if (i == 4 && (control & 0x40)) enqueue_sound_command(e, node.get(), 3, 0);
        if (i == 3 && (control & 0x80)) {
            enqueue_sound_command(e, node.get(), 12, 512);
            enqueue_sound_command(e, node.get(), 11, 0);
            enqueue_sound_command(e, node.get(), 4, 4000);  // still fading when the loop ends
        }
        if (turn(250) != 0) return;
    }
    if (control & 0x80) {
        e.core.closing_flag = 1;
    } else {
        enqueue_sound_command(e, node.get(), 14, 0);
    }
    turn(0);
}

}  // namespace vantox::fuzzing
