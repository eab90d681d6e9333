// The script's sound commands: create and control a sound or group, delete sounds, read a
// property. They run on the main thread and reach the sound thread only through the queue,
// waiting where the script must see the effect before it goes on.

#include <algorithm>

#include "core/engine.h"
#include "core/errors.h"
#include "files/loader.h"
#include "script/arg_ids.h"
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

int32_t arg32(const Engine& e, int id) { return int32_t(uint32_t(uint64_t(arg_int(e, id)))); }

// The command's node: 0 found or absent (node null), 1 nothing to do (the sound command
// without sound), -1 after a report. kind: 1 group path.
int find_sound_node(Engine& e, int code, std::string& path, int& kind, ObjectNode*& node) {
    node = nullptr;
    if (fetch_command_args(e, code) < 0) return -1;
    if (code == kSoundCommand && !e.sound.sound_enabled) return 1;
    kind = resolve_object_path(e, path, arg_text(e, sound_args::path), e.script.sound_folder, false);
    if (kind < 0) return -1;
    ObjectNode* root = e.script.sound_root.get();
    if (!root) return 0;
    size_t errors = e.core.errors.reports.size();
    node = find_object_node(e, root, path, kFindEither);
    return !node && e.core.errors.reports.size() != errors ? -1 : 0;
}

ObjectNode* create_sound_node(Engine& e, const std::string& path, int kind) {
    ObjectNode* root = e.script.sound_root.get();
    ObjectNode* parent = resolve_parent_node(e, path, root);
    if (!parent) return nullptr;
    size_t slash = path.rfind('/');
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
    bool playing;
    {
        Lock g(e.core.engine_lock);
        playing = r.state != 0;
    }
    if (playing) {
        enqueue_sound_command(e, node, 14, 0);
        if (wait_sound_idle(e, r) < 0) return 0;
    }
    FileLoadRecord location;
    std::string name;
    ResourceLookup found = resolve_resource(e, location, name, arg_text(e, sound_args::file), 1);
    if (found == ResourceLookup::failed) return -1;
    if (found == ResourceLookup::missing) {
        // Games leave out optional sounds (voices): the sound stays as it is, unloaded when new.
        // Something else in the file's place is a broken game folder.
        if (resource_blocked(e, arg_text(e, sound_args::file), 1)) {
            report_script_error_fmt(e, kErrFileMissing, 1, {arg_text(e, sound_args::file)});
            return -1;
        }
        note_missing_resource(e, arg_text(e, sound_args::file), 1);
        return 0;
    }
    uint8_t kind = location.file_type == 5 ? 2 : location.file_type == 6 ? 1 : 0;
    if (kind == 0) {
        report_script_error_fmt(e, kErrUnknownFileType, 1, {command_name(e, kSoundCommand), name});
        return -1;
    }
    {
        Lock g(e.core.engine_lock);
        r.kind = kind;
    }
    wait_sound_command(e, enqueue_sound_command(e, node, 1, 0, name));
    return 1;
}

void delete_sound_node(Engine& e, ObjectNode* node) {
    if (node->kind == kGroupNode) {
        // Children first, each unlinked as it goes.
        while (ObjectNode* child = node->first_child) delete_sound_node(e, child);
    }
    SoundRecord* r = sound_record(node);
    if (r) {
        enqueue_sound_command(e, node, 14, 0);
        wait_sound_idle(e, *r);
    }
    Lock g(e.core.engine_lock);
    // No queued command may reach the node once it is gone.
    forget_sound_commands(e, node);
    unlink_tree_node(node);
    node->parent = nullptr;
    SoundState& s = e.sound;
    std::erase_if(s.records, [&](const std::unique_ptr<SoundRecord>& p) { return p.get() == r; });
    node->body = nullptr;
    // Nodes of the fixed trees (the folder "S0") are the script state's; only unlinked here.
    std::erase_if(s.nodes, [&](const std::unique_ptr<ObjectNode>& p) { return p.get() == node; });
}

}  // namespace

int cmd_sound(Engine& e) {
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    if (int found = find_sound_node(e, kSoundCommand, path, kind, node); found != 0) return found < 0 ? -1 : 0;
    if (!node) {
        if (kind == 0 && !arg_present(e, sound_args::file)) return 0;
        if (kind == 1 && arg_present(e, sound_args::file)) {
            report_script_error_fmt(e, kErrFileOnSoundGroup, 1, {command_name(e, kSoundCommand)});
            return -1;
        }
        node = create_sound_node(e, path, kind);
        if (!node) return -1;
    }
    SoundRecord* r = sound_record(node);
    if (!r) return 0;
    if (arg_present(e, sound_args::file)) {
        int result = set_sound_file(e, node, *r);
        if (result <= 0) return result;
    }
    if (arg_present(e, sound_args::audible)) {
        Lock g(e.core.engine_lock);
        r->on = uint8_t(arg32(e, sound_args::audible));
        enqueue_sound_command(e, node, 5, r->volume);
    }
    static constexpr std::pair<int, uint8_t> kSettings[] = {
        {sound_args::start, 9}, {sound_args::loop_start, 10}, {sound_args::loop_end, 8}};
    for (auto [id, command] : kSettings)
        if (arg_present(e, id)) enqueue_sound_command(e, node, command, arg32(e, id));
    if (arg_present(e, sound_args::loops)) {
        {
            Lock g(e.core.engine_lock);
            r->loops_wanted = arg32(e, sound_args::loops);
        }
        enqueue_sound_command(e, node, 7, arg32(e, sound_args::loops));
    }
    if (arg_present(e, sound_args::pan)) enqueue_sound_command(e, node, 11, arg32(e, sound_args::pan));
    if (arg_present(e, sound_args::speed)) enqueue_sound_command(e, node, 12, arg32(e, sound_args::speed));
    if (arg_present(e, sound_args::volume)) enqueue_sound_command(e, node, arg_present(e, sound_args::play) ? 6 : 5, arg32(e, sound_args::volume));
    int32_t fade = arg_present(e, sound_args::fade) ? arg32(e, sound_args::fade) : 0;
    if (arg_present(e, sound_args::play)) {
        if (arg32(e, sound_args::play) == 1) wait_sound_command(e, enqueue_sound_command(e, node, 2, fade));
        else enqueue_sound_command(e, node, 4, fade);
    }
    if (arg_present(e, sound_args::pause)) wait_sound_command(e, enqueue_sound_command(e, node, 3, arg32(e, sound_args::pause) == 1 ? 1 : 0));
    return 0;
}

int cmd_sound_delete(Engine& e) {
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    if (find_sound_node(e, kSoundDelete, path, kind, node) < 0) return -1;
    if (node) delete_sound_node(e, node);
    return 0;
}

int cmd_sound_info(Engine& e) {
    std::string path;
    int kind = 0;
    ObjectNode* node = nullptr;
    if (find_sound_node(e, kSoundInfo, path, kind, node) < 0) return -1;
    ArgReference ref = arg_reference(e, soundinfo_args::result);
    const SoundRecord* r = sound_record(node);
    if (!r) {
        store_zero_element(e, ref.variable, ref.element);
        return 0;
    }
    // Read under the lock, stored after it: a store may report.
    namespace selector = soundinfo_args;
    int id = 0;
    int64_t value = 0;
    std::string name;
    {
        Lock g(e.core.engine_lock);
        for (int k = selector::loaded; k <= selector::speed && id == 0; ++k) {
            if (!arg_present(e, k)) continue;
            id = k;
            switch (k) {
            case selector::loaded: value = r->kind != 0; break;
            case selector::audible: value = r->on; break;
            case selector::playing: value = r->state >= 2 && r->state <= 4; break;
            case selector::paused: value = r->pause_flag; break;
            case selector::volume: value = r->volume; break;
            case selector::pan: value = r->pan; break;
            default: value = r->speed; break;
            }
        }
        static constexpr int kLastWins[] = {selector::kind, selector::file, selector::start,
                                            selector::loop_start, selector::loop_end, selector::loops,
                                            selector::passes, selector::position, selector::length,
                                            selector::channels, selector::bits, selector::sample_rate,
                                            selector::bytes_per_second1, selector::bytes_per_second2};
        if (id == 0)
            for (int k : kLastWins)
                if (arg_present(e, k)) id = k;
        const int64_t b = r->bytes_per_second;
        switch (id) {
        case selector::kind: value = r->kind; break;
        case selector::file: name = r->file_name; break;
        case selector::start: value = r->start; break;
        case selector::loop_start: value = r->loop_start; break;
        case selector::loop_end: value = r->loop_end; break;
        case selector::loops: value = r->loops_wanted; break;
        case selector::passes: value = r->loops_played; break;
        case selector::position: value = b > 0 ? r->bytes_played * 1000 / b : 0; break;
        case selector::length: value = r->length; break;
        case selector::channels: value = r->format.channels; break;
        case selector::bits: value = r->format.bits; break;
        case selector::sample_rate: value = r->format.sample_rate; break;
        case selector::bytes_per_second1:
        case selector::bytes_per_second2: value = b; break;
        default: break;
        }
    }
    if (id == 0) return 0;
    if (id == selector::file) return store_string_element(e, ref.variable, ref.element, name) < 0 ? -1 : 0;
    return store_int_element(e, ref.variable, ref.element, value) < 0 ? -1 : 0;
}

}  // namespace vantox
