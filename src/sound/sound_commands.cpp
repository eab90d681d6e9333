// The script's sound commands: create and control a sound or group, delete sounds, read a
// property. They run on the main thread and reach the sound thread only through the queue,
// waiting where the script must see the effect before it goes on.

#include <algorithm>

#include "core/engine.h"
#include "core/errors.h"
#include "files/loader.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "tree/object_tree.h"
#include "script/variables.h"
#include "sound/sound.h"

namespace vantox {

namespace {

constexpr int kSoundCommand = command_code("sound");
constexpr int kSoundDelete = command_code("sounddel");
constexpr int kSoundInfo = command_code("soundinfo");

using Lock = std::lock_guard<std::recursive_mutex>;

// Takes the argument as a 64-bit integer, keeps its low 32 bits and reads them as signed, so
// 0xFFFFFFFF becomes -1 and 0x1_0000_0005 becomes 5.
int32_t arg32(const Engine& e, ArgsOf<cmd_sound> id) { return int32_t(uint32_t(uint64_t(arg_int(e, id)))); }

// The command's node: 0 found or absent (node null), 1 nothing to do (the sound command
// without sound), -1 after a report. kind: 1 group path.
int find_sound_node(Engine& e, int code, std::string& path, int& kind, ObjectNode*& node) {
    using Id = Arg<"sound">;
    // The lookup below reads "path" through the sound command's ids for all three commands, which
    // works only while the id is the same in each.
    static_assert(Arg<"sounddel">("path").id() == Id("path").id() && Arg<"soundinfo">("path").id() == Id("path").id());
    node = nullptr;
    if (fetch_command_args(e, code) < 0) return -1;
    // Only the sound command stops when sound is off; sounddel and soundinfo still look the node
    // up.
    if (code == kSoundCommand && !e.sound.sound_enabled) return 1;
    kind = resolve_object_path(e, path, arg_text(e, Id("path")), e.script.sound_folder, false);
    if (kind < 0) return -1;
    ObjectNode* root = e.script.sound_root.get();
    // With no sound tree yet, every path counts as absent and the result is 0 with node null.
    if (!root) return 0;
    // find_object_node may report: a null node with no new report means the path is absent, which
    // is not an error; a null node with a new report is -1.
    size_t errors = e.core.errors.reports.size();
    node = find_object_node(e, root, path, kFindEither);
    return !node && e.core.errors.reports.size() != errors ? -1 : 0;
}

// The record is made before the node is linked: if that fails, the unique_ptr frees the node and
// the tree is untouched. Once linked, e.sound.nodes owns the node.
ObjectNode* create_sound_node(Engine& e, const std::string& path, int kind) {
    ObjectNode* root = e.script.sound_root.get();
    ObjectNode* parent = resolve_parent_node(e, path, root);
    if (!parent) return nullptr;
    size_t slash = path.rfind('/');
    // The name is the last path part: "music/intro" gives "intro", "intro" gives itself.
    std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    std::unique_ptr<ObjectNode> owned = make_object_node(name, kind == 1 ? kGroupNode : kLeafNode);
    ObjectNode* node = owned.get();
    if (!create_sound_record(e, node)) return nullptr;
    Lock g(e.core.engine_lock);
    insert_child_ordered(parent, node, 1);
    e.sound.nodes.push_back(std::move(owned));
    return node;
}

// A new file: the old sound stops first, then the file is found, typed and loaded.
int set_sound_file(Engine& e, ObjectNode* node, SoundRecord& r) {
    using Id = ArgsOf<cmd_sound>;
    bool playing;
    {
        Lock g(e.core.engine_lock);
        // The state is read under the lock, and the lock is released before waiting so the sound
        // thread can run command 14.
        playing = r.state != 0;
    }
    if (playing) {
        enqueue_sound_command(e, node, 14, 0);
        // A failed wait returns 0, which makes cmd_sound stop without error; the wait has already
        // reported.
        if (wait_sound_idle(e, r) < 0) return 0;
    }
    FileLoadRecord location;
    std::string name;
    ResourceLookup found = resolve_resource(e, location, name, arg_text(e, Id("file")), 1);
    if (found == ResourceLookup::failed) return -1;
    if (found == ResourceLookup::missing) {
        // Games leave out optional sounds (voices): the sound stays as it is, unloaded when new.
        // Something else in the file's place is a broken game folder.
        if (resource_blocked(e, arg_text(e, Id("file")), 1)) {
            report_script_error_fmt(e, kErrFileMissing, 1, {arg_text(e, Id("file"))});
            return -1;
        }
        if (resource_of_other_type(e, arg_text(e, Id("file")), 1)) {
            report_script_error_fmt(e, kErrUnknownFileType, 1, {command_name(e, Id::code), arg_text(e, Id("file"))});
            return -1;
        }
        note_missing_resource(e, arg_text(e, Id("file")), 1);
        // 0 likewise ends cmd_sound quietly, so no later setting is applied to a sound whose file
        // is missing.
        return 0;
    }
    // File type 5 gives kind 2, type 6 gives kind 1, and any other type is rejected.
    uint8_t kind = location.file_type == 5 ? 2 : location.file_type == 6 ? 1 : 0;
    if (kind == 0) {
        report_script_error_fmt(e, kErrUnknownFileType, 1, {command_name(e, Id::code), name});
        return -1;
    }
    {
        Lock g(e.core.engine_lock);
        r.kind = kind;
    }
    // Waiting on the load lets the script see the new file in effect; returning 1 lets cmd_sound
    // go on to the other settings.
    wait_sound_command(e, enqueue_sound_command(e, node, 1, 0, name));
    return 1;
}

// Groups are emptied depth first. The loop ends only because each recursive call unlinks its
// child, moving first_child on.
void delete_sound_node(Engine& e, ObjectNode* node) {
    if (node->kind == kGroupNode) {
        // Children first, each unlinked as it goes.
        while (ObjectNode* child = node->first_child) delete_sound_node(e, child);
    }
    SoundRecord* r = sound_record(node);
    if (r) {
        enqueue_sound_command(e, node, 14, 0);
        // The wait's result is ignored: the node is removed even if the thread did not confirm it
        // is idle.
        wait_sound_idle(e, *r);
    }
    Lock g(e.core.engine_lock);
    // No queued command may reach the node once it is gone.
    forget_sound_commands(e, node);
    unlink_tree_node(node);
    node->parent = nullptr;
    SoundState& s = e.sound;
    // This frees the record, so r must not be used after it; body is cleared next so nothing
    // reaches the freed record through the node.
    std::erase_if(s.records, [&](const std::unique_ptr<SoundRecord>& p) { return p.get() == r; });
    node->body = nullptr;
    // Nodes of the fixed trees (the folder "S0") are the script state's; only unlinked here.
    std::erase_if(s.nodes, [&](const std::unique_ptr<ObjectNode>& p) { return p.get() == node; });
}

}  // namespace

int cmd_sound(Engine& e) {
    using Id = ArgsOf<cmd_sound>;
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    // A found value of 1 (sound off) is not an error, so the command returns 0.
    if (int found = find_sound_node(e, kSoundCommand, path, kind, node); found != 0) return found < 0 ? -1 : 0;
    if (!node) {
        // An absent sound without a file is not created; an absent group may be created, but never
        // with a file.
        if (kind == 0 && !arg_present(e, Id("file"))) return 0;
        if (kind == 1 && arg_present(e, Id("file"))) {
            report_script_error_fmt(e, kErrFileOnSoundGroup, 1, {command_name(e, Id::code)});
            return -1;
        }
        node = create_sound_node(e, path, kind);
        if (!node) return -1;
    }
    SoundRecord* r = sound_record(node);
    // A node without a record gets no settings and no error.
    if (!r) return 0;
    if (arg_present(e, Id("file"))) {
        int result = set_sound_file(e, node, *r);
        if (result <= 0) return result;
    }
    if (arg_present(e, Id("audible"))) {
        Lock g(e.core.engine_lock);
        // on is set under the lock, then command 5 with the current volume applies it.
        r->on = uint8_t(arg32(e, Id("audible")));
        enqueue_sound_command(e, node, 5, r->volume);
    }
    static constexpr std::pair<Id, uint8_t> kSettings[] = {
        {Id("start"), 9}, {Id("loop_start"), 10}, {Id("loop_end"), 8}};
    // These three are queued in table order: start (9), loop start (10), loop end (8).
    for (auto [id, command] : kSettings)
        if (arg_present(e, id)) enqueue_sound_command(e, node, command, arg32(e, id));
    if (arg_present(e, Id("loops"))) {
        {
            Lock g(e.core.engine_lock);
            // loops_wanted is set under the lock before command 7 is queued, so soundinfo reports
            // it at once.
            r->loops_wanted = arg32(e, Id("loops"));
        }
        enqueue_sound_command(e, node, 7, arg32(e, Id("loops")));
    }
    if (arg_present(e, Id("pan"))) enqueue_sound_command(e, node, 11, arg32(e, Id("pan")));
    if (arg_present(e, Id("speed"))) enqueue_sound_command(e, node, 12, arg32(e, Id("speed")));
    // With play given, volume goes as command 6; without it, as command 5.
    if (arg_present(e, Id("volume"))) enqueue_sound_command(e, node, arg_present(e, Id("play")) ? 6 : 5, arg32(e, Id("volume")));
    int32_t fade = arg_present(e, Id("fade")) ? arg32(e, Id("fade")) : 0;
    if (arg_present(e, Id("play"))) {
        // Only a play value of 1 queues command 2 and waits; any other value queues command 4 with
        // the same fade and does not wait.
        if (arg32(e, Id("play")) == 1) wait_sound_command(e, enqueue_sound_command(e, node, 2, fade));
        else enqueue_sound_command(e, node, 4, fade);
    }
    // A pause value of 1 queues 1, any other value queues 0, and the command waits either way.
    if (arg_present(e, Id("pause"))) wait_sound_command(e, enqueue_sound_command(e, node, 3, arg32(e, Id("pause")) == 1 ? 1 : 0));
    return 0;
}

int cmd_sound_delete(Engine& e) {
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    // An absent path is not an error; there is just nothing to delete.
    if (find_sound_node(e, kSoundDelete, path, kind, node) < 0) return -1;
    if (node) delete_sound_node(e, node);
    return 0;
}

int cmd_sound_info(Engine& e) {
    using Id = ArgsOf<cmd_sound_info>;
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    if (find_sound_node(e, kSoundInfo, path, kind, node) < 0) return -1;
    ArgReference ref = arg_reference(e, Id("result"));
    const SoundRecord* r = sound_record(node);
    // Without a record, whatever the requested property, the result element is set to zero.
    if (!r) {
        store_zero_element(e, ref.variable, ref.element);
        return 0;
    }
    // Read under the lock, stored after it: a store may report.
    int id = 0;
    int64_t value = 0;
    std::string name;
    {
        Lock g(e.core.engine_lock);
        // The first present flag from loaded to speed, in id order, wins: once id is set the loop
        // stops. The default case covers speed.
        for (Id k = Id("loaded"); k <= Id("speed") && id == 0; ++k) {
            if (!arg_present(e, k)) continue;
            id = k.id();
            switch (k.id()) {
            case Id("loaded").id(): value = r->kind != 0; break;
            case Id("audible").id(): value = r->on; break;
            // Playing means state 2, 3 or 4.
            case Id("playing").id(): value = r->state >= 2 && r->state <= 4; break;
            case Id("paused").id(): value = r->pause_flag; break;
            case Id("volume").id(): value = r->volume; break;
            case Id("pan").id(): value = r->pan; break;
            default: value = r->speed; break;
            }
        }
        static constexpr Id kLastWins[] = {Id("kind"), Id("file"), Id("start"),
                                           Id("loop_start"), Id("loop_end"), Id("loops"),
                                           Id("passes"), Id("position"), Id("length"),
                                           Id("channels"), Id("bits"), Id("sample_rate"),
                                           Id("bytes_per_second1"), Id("bytes_per_second2")};
        // Only when no flag above is present does this list decide, and there the last present
        // entry wins: start and length together give length.
        if (id == 0)
            for (Id k : kLastWins)
                if (arg_present(e, k)) id = k.id();
        const int64_t b = r->bytes_per_second;
        switch (id) {
        case Id("kind").id(): value = r->kind; break;
        case Id("file").id(): name = r->file_name; break;
        case Id("start").id(): value = r->start; break;
        case Id("loop_start").id(): value = r->loop_start; break;
        case Id("loop_end").id(): value = r->loop_end; break;
        case Id("loops").id(): value = r->loops_wanted; break;
        case Id("passes").id(): value = r->loops_played; break;
        // Position in milliseconds: 88200 bytes played at 176400 bytes a second gives 500; a rate
        // of 0 or less gives 0.
        case Id("position").id(): value = b > 0 ? r->bytes_played * 1000 / b : 0; break;
        case Id("length").id(): value = r->length; break;
        case Id("channels").id(): value = r->format.channels; break;
        case Id("bits").id(): value = r->format.bits; break;
        case Id("sample_rate").id(): value = r->format.sample_rate; break;
        case Id("bytes_per_second1").id():
        case Id("bytes_per_second2").id(): value = b; break;
        default: break;
        }
    }
    // With no property argument present, nothing is stored.
    if (id == 0) return 0;
    if (id == Id("file").id()) return store_string_element(e, ref.variable, ref.element, name) < 0 ? -1 : 0;
    return store_int_element(e, ref.variable, ref.element, value) < 0 ? -1 : 0;
}

}  // namespace vantox
