#include "system/save_commands.h"

#include <array>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "script/task.h"
#include "script/variables.h"
#include "system/save_format.h"
#include "system/save_writer.h"

namespace vantox {

namespace f = formats;

namespace {

constexpr int kSaveWrite = command_code("save");
constexpr int kSaveLoad = command_code("load");
constexpr int kSlotCheckKind = 15;  // 1..1024, the range check the command list may also give
constexpr int kDeclareInt = command_code("int");
constexpr int kDeclareDouble = command_code("double");
constexpr int kDeclareString = command_code("text");
constexpr int kErrnoTooBig = 27;  // EFBIG, as the C run time numbers it
constexpr int kErrnoIo = 5;       // EIO

// [Load]メモリ不足エラーです。
constexpr const char* kLoadMemoryText =
    "[Load]\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
constexpr const char* kLoadErrorText = "Load Error.";
constexpr const char* kCompressErrorText = "Compress Error.";

static_assert(std::endian::native == std::endian::little, "saved numbers are copied as little-endian bytes");

// The path of a save file below the save location, as the engine names game files.
std::string save_path(const std::string& name) { return std::string(".\\") + f::kSaveFolder + name; }

// The layer argument 3 names: a leaf below the current layer folder. Null after a report.
ObjectNode* find_image_layer(Engine& e, int code, std::string& path) {
    using Id = Arg<"load">;  // save's layer and slot are load's ids
    return find_named_layer(e, code, arg_text(e, Id("layer")), path);
}
static_assert(Arg<"save">("layer").id() == Arg<"load">("layer").id() &&
              Arg<"save">("slot").id() == Arg<"load">("slot").id());

}  // namespace

ObjectNode* find_named_layer(Engine& e, int code, std::string_view text, std::string& path) {
    if (resolve_object_path(e, path, text, e.script.layer_folder, false) < 0) return nullptr;
    size_t reports = e.core.errors.reports.size();
    ObjectNode* node = find_layer_node(e, e.script.layer_root.get(), path, kFindLeaf);
    // A missing group on the way was reported already (kErrPathFolderMissing).
    if (!node && e.core.errors.reports.size() == reports)
        report_script_error_fmt(e, kErrObjectMissing, 1, {command_name(e, code), path});
    return node;
}

namespace {

// Reads the slot argument; -1 after the range report.
int slot_argument(Engine& e, int code, uint32_t& slot) {
    using Id = Arg<"load">;
    int64_t s = arg_int(e, Id("slot"));
    if (check_argument(e, code, Id("slot"), s, kSlotCheckKind) < 0) return -1;
    slot = uint32_t(s);
    return 0;
}

bool try_resize(std::vector<uint8_t>& v, size_t n) {
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The blob of a variable: one element (dimension count 0) or the whole variable.
bool variable_blob(Engine& e, const ArgReference& ref, std::vector<uint8_t>& blob) {
    VariableRecord* v = variable_record(e, ref.variable);
    uint8_t type = v ? v->type : 0;
    bool whole = ref.whole != 0 && v;
    int64_t element = machine::element_of(ref);
    int64_t count = whole ? v->element_count : 1;
    auto u32 = [&](uint32_t x) {
        uint8_t b[4];
        put_u32(b, x);
        blob.insert(blob.end(), b, b + 4);
    };
    auto u64 = [&](uint64_t x) {
        uint8_t b[8];
        put_u64(b, x);
        blob.insert(blob.end(), b, b + 8);
    };
    try {
        blob.clear();
        u32(type);
        uint32_t dims = whole ? uint32_t(std::max<int>(0, v->dim_count)) : 0;
        u32(dims);
        for (uint32_t i = 0; i < dims && i < 8; ++i) u32(v->dims[i]);
        if (type < 1 || type > 3) return true;
        if (type == 3) {
            std::vector<std::string_view> texts;
            uint64_t size = 0;
            for (int64_t i = 0; i < count; ++i) {
                const std::string* t = whole ? (size_t(i) < v->texts.size() ? &v->texts[size_t(i)] : nullptr)
                                             : get_string_element(e, ref.variable, element);
                texts.emplace_back(t ? std::string_view(*t) : std::string_view());
                size += 4 + texts.back().size();
            }
            u32(uint32_t(size));
            blob.reserve(blob.size() + size_t(size));
            for (std::string_view t : texts) {
                u32(uint32_t(t.size()));
                blob.insert(blob.end(), t.begin(), t.end());
            }
            return true;
        }
        u32(uint32_t(8 * count));
        blob.reserve(blob.size() + size_t(8 * count));
        for (int64_t i = 0; i < count; ++i) {
            if (type == 1) {
                int64_t x = whole ? (size_t(i) < v->ints.size() ? v->ints[size_t(i)] : 0)
                                  : get_int_element(e, ref.variable, element);
                u64(uint64_t(x));
            } else {
                double d = whole ? (size_t(i) < v->doubles.size() ? v->doubles[size_t(i)] : 0.0)
                                 : get_float_element(e, ref.variable, element);
                u64(std::bit_cast<uint64_t>(d));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The blob of a layer, its stored record and its pixels, as the pieces it is compressed from:
// the head (sizes and record) is made here, the pixels are read where the layer keeps them.
bool image_blob_pieces(const LayerState& body, std::vector<uint8_t>& head, std::vector<uint8_t>& zeros,
                       std::array<std::span<const uint8_t>, 2>& pieces) {
    uint64_t p = body.width >= 1 && body.height >= 1 ? uint64_t(body.width) * uint64_t(body.height) * 4 : 0;
    if (p > UINT32_MAX || !try_resize(head, f::kImageBlobHeaderSize + f::kStoredLayerSize)) return false;
    put_u32(head.data(), f::kStoredLayerSize);
    put_u32(head.data() + 4, uint32_t(p));
    store_layer_record(body, head.data() + f::kImageBlobHeaderSize);
    if (!body.pixels && !try_resize(zeros, size_t(p))) return false;
    pieces = {std::span<const uint8_t>(head), std::span<const uint8_t>(body.pixels ? body.pixels : zeros.data(), size_t(p))};
    return true;
}

// Stages one slot. -1 after a report (nothing staged then).
int stage_slot(Engine& e, uint32_t slot, const LayerState* image, const ArgReference& ref) {
    using Id = ArgsOf<cmd_save_write>;
    SaveStaging& s = e.system.save;
    if (!s.staged[slot - 1].empty()) {
        report_script_error_fmt(e, kErrSaveSlotPrepared, 1,
                                {command_name(e, Id::code), argument_name(e, Id("slot")), slot});
        return -1;
    }
    std::vector<uint8_t> blob, zeros;
    std::array<std::span<const uint8_t>, 2> pieces;
    if (!(image ? image_blob_pieces(*image, blob, zeros, pieces) : variable_blob(e, ref, blob))) {
        report_script_error(e, kErrOutOfMemory, 1);
        return -1;
    }
    std::span<const std::span<const uint8_t>> parts(pieces.data(), 2);
    if (!image) pieces[0] = blob, parts = parts.first(1);
    // A record that did not compress whole would be written as a damaged one: nothing is staged.
    SaveBuffer record;
    if (!make_staged_record(image ? f::kSaveKindImage : f::kSaveKindVariable, parts, record, &s.compressor)) {
        show_message_box(e, "", kCompressErrorText);
        return -1;
    }
    s.staged[slot - 1] = std::move(record);
    return 0;
}

// At place when given (a write's failure found after its command), else at the running command.
void report_create_failure(Engine& e, const std::string& path, int error, const ScriptPlace* place = nullptr) {
    auto at = [&](int32_t code, std::initializer_list<FormatArg> args) {
        if (place)
            report_script_error_fmt_at(e, *place, code, 1, args);
        else
            report_script_error_fmt(e, code, 1, args);
    };
    // A save folder that links out of the game's or the player's folder is no place to write.
    if (error == EXDEV) {
        at(kErrPathOutsideGame, {command_name(e, kSaveWrite), path});
        return;
    }
    SaveStaging& s = e.system.save;
    const auto& texts = e.script.errno_texts;
    if (error >= 0 && error < f::kErrnoTextCount && size_t(error) < texts.size()) s.last_errno_text = texts[size_t(error)];
    at(kErrSaveCannotCreate, {command_name(e, kSaveWrite), path, error, s.last_errno_text});
}

// Writes every staged slot into the file: a new file, or the old one with the records appended
// or replaced. The file is replaced whole or not at all; the records are written from where
// they are staged, and those the old file keeps from that file. 0, or -1 after a report.
int write_staged_slots(Engine& e, const std::string& name) {
    SaveStaging& s = e.system.save;
    HostFiles& files = *e.platform.files;
    const std::string& base = save_location(e);
    std::string path = save_path(name);
    std::vector<StagedRecord> staged;
    SaveFilePlan plan;
    std::unique_ptr<HostFile> old;  // open until the new file is written: kept records come from it
    s.last_loaded.file.reset();      // the file is about to be replaced: hold none of it open
    try {
        for (uint32_t i = 0; i < f::kSaveSlots; ++i)
            if (!s.staged[i].empty()) staged.push_back({i + 1, s.staged[i]});
        if ((old = files.open_read(base, path))) {
            switch (plan_updated_save_file(*old, staged, plan)) {
                case SaveUpdate::BadMagic:
                case SaveUpdate::Damaged: report_script_error(e, kErrSaveDamaged, 1); return -1;
                case SaveUpdate::BadVersion: report_script_error(e, kErrSaveVersionMismatch, 1); return -1;
                case SaveUpdate::TooLarge: report_create_failure(e, path, kErrnoTooBig); return -1;
                case SaveUpdate::ReadFailed: report_create_failure(e, path, kErrnoIo); return -1;
                case SaveUpdate::Appended:
                case SaveUpdate::Rewritten: break;
            }
        } else {
            files.make_folder(base, f::kSaveFolder);  // a failure shows when the file cannot be made
            if (!plan_new_save_file(staged, plan)) {
                report_create_failure(e, path, kErrnoTooBig);
                return -1;
            }
        }
    } catch (const std::bad_alloc&) {
        report_script_error(e, kErrOutOfMemory, 1);
        return -1;
    }
    // The writer thread takes the records from the staging, and the plan with what it points
    // into; a file that could not be read must not be replaced by one made from nothing.
    auto job = std::make_unique<SaveWriteJob>();
    job->files = &files;
    job->base = base;
    job->path = path;
    job->create_only = !old;
    *job->plan = std::move(plan);
    job->old = std::move(old);
    for (uint32_t i = 0; i < f::kSaveSlots; ++i)
        if (!s.staged[i].empty()) job->records.emplace_back(i + 1, std::move(s.staged[i]));
    free_save_staging(e, -1);
    e.system.save_writer.start(std::move(job));
    return 0;
}

// Ends the write on the writer thread: the staged records are dropped, or after a failure put
// back (where the slot was not staged again meanwhile). The write's error number (0 when it
// succeeded) and its file's path.
int end_write(Engine& e, std::string& path) {
    SaveStaging& s = e.system.save;
    int rc = 0;
    std::unique_ptr<SaveWriteJob> job = e.system.save_writer.take(rc);
    s.write_ticket = 0;
    if (!job) return 0;
    for (auto& [slot, record] : job->records)
        if (rc == 0)
            keep_spare_record(s.compressor.spares, std::move(record));
        else if (s.staged[slot - 1].empty())
            s.staged[slot - 1] = std::move(record);
    path = job->path;
    job.reset();  // the old file closes before anything reads the new one
    return rc;
}

// The save command's result for its ended write: 0, or -1 after the failure's report, made at
// the place of the command that started the write.
int write_result(Engine& e, int error, const std::string& path, const std::optional<ScriptPlace>& place) {
    if (error == 0) return 0;
    report_create_failure(e, path, error, place ? &*place : nullptr);
    return -1;
}

// Whether a task in the tree below node holds the ticket: its save command will come back for
// the write's result.
bool task_holds_ticket(const ObjectNode* node, uint64_t ticket) {
    for (const ObjectNode* c = node->first_child; c; c = c->next) {
        if (c->kind == kGroupNode ? task_holds_ticket(c, ticket)
                                  : c->body && static_cast<const TaskContext*>(c->body)->save_ticket == ticket)
            return true;
    }
    return false;
}

// Drops the ended writes no command will come back for (all of them at the end, else those whose
// task was ended or started anew): their failures are reported now, or never would be.
void drop_unclaimed_writes(Engine& e, bool all) {
    SaveStaging& s = e.system.save;
    const ObjectNode* tasks = e.script.task_tree_root.get();
    std::vector<SaveStaging::EndedWrite> unclaimed;
    std::erase_if(s.ended_writes, [&](SaveStaging::EndedWrite& w) {
        if (!all && tasks && task_holds_ticket(tasks, w.ticket)) return false;
        unclaimed.push_back(std::move(w));
        return true;
    });
    for (const SaveStaging::EndedWrite& w : unclaimed) write_result(e, w.error, w.path, w.place);
}

// The real time a save command waits for its write before the frame goes on: half a frame.
uint32_t write_wait_ms(const Engine& e) {
    int64_t ms = e.system.save.write_wait_ms;
    if (ms >= 0) return uint32_t(std::min<int64_t>(ms, UINT32_MAX));
    int32_t fps = e.core.frame_clock.frames_per_second;
    return fps > 0 ? uint32_t(500 / fps) : 0;
}

// The save command that owns the write waits for it a little; when it has not ended, the task
// runs this command again next pass, and the frames go on meanwhile. The command's result.
int await_write(Engine& e) {
    TaskContext* t = e.script.current_task;
    if (!e.system.save_writer.wait(write_wait_ms(e))) {
        if (t) t->ip = e.script.current_instruction;
        return -1;
    }
    if (t) t->save_ticket = 0;
    std::string path;
    std::optional<ScriptPlace> place = e.system.save.write_place;
    int error = end_write(e, path);
    return write_result(e, error, path, place);
}

// A save command its task comes back to while it holds a ticket: it waits for its write again,
// or takes the result the command that ended the write left for it. False when it has no write
// (the command then runs as new).
bool resume_write(Engine& e, int& rc) {
    SaveStaging& s = e.system.save;
    TaskContext* t = e.script.current_task;
    if (!t || t->save_ticket == 0) return false;
    if (s.write_ticket == t->save_ticket && e.system.save_writer.pending()) {
        rc = await_write(e);
        return true;
    }
    uint64_t ticket = std::exchange(t->save_ticket, 0);
    auto it = std::find_if(s.ended_writes.begin(), s.ended_writes.end(),
                           [ticket](const SaveStaging::EndedWrite& w) { return w.ticket == ticket; });
    if (it == s.ended_writes.end()) return false;
    SaveStaging::EndedWrite w = std::move(*it);
    s.ended_writes.erase(it);
    rc = write_result(e, w.error, w.path, w.place);
    return true;
}

// The save file at path, opened with its head read, or the one the last load opened when it is
// still that file. Null when there is none.
OpenSaveFile* open_save_to_load(Engine& e, const std::string& path) {
    OpenSaveFile& last = e.system.save.last_loaded;
    const std::string& base = save_location(e);
    if (last.file && last.files == e.platform.files && last.tick == e.core.tick_counter && last.path == path &&
        last.base == base && last.file->still_current())
        return &last;
    last.file = e.platform.files->open_read(base, path);
    if (!last.file) return nullptr;
    // A head that cannot be read is one without the magic.
    read_save_head(*last.file, last.head);
    last.ahead.bytes.clear();
    last.files = e.platform.files;
    last.tick = e.core.tick_counter;
    last.base = base;
    last.path = path;
    return &last;
}

// Reports a record that could not be read; the command's result.
int refuse_record(Engine& e, SaveRead rc) {
    using Id = ArgsOf<cmd_save_load>;
    switch (rc) {
        case SaveRead::Ok: return 0;
        case SaveRead::BadMagic: report_script_error(e, kErrSaveDamaged, 1); return -1;
        case SaveRead::BadVersion: report_script_error(e, kErrSaveVersionMismatch, 1); return -1;
        case SaveRead::EmptySlot:
            report_script_error_fmt(e, kErrSaveSlotEmpty, 1,
                                    {command_name(e, Id::code), argument_name(e, Id("slot"))});
            return 0;
        case SaveRead::NoMemory: show_message_box(e, "", kLoadMemoryText); return -1;
        case SaveRead::Damaged: show_message_box(e, "", kLoadErrorText); return -1;
    }
    return -1;
}

// Replaces the layer at path by a new node holding the image the stream gives. The pixels are
// inflated straight into the buffer the new layer keeps, and the old layer is left as it was
// until the whole record has been read and checked. -1 after a report.
int load_image(Engine& e, ObjectNode* node, const std::string& path, SaveSlotStream& stream) {
    SparePixels& spare = e.system.save.spare;
    StreamedImage image = read_image_stream(stream, [&](int32_t width, int32_t height) {
        if (spare.width != width || spare.height != height) spare.pixels.reset();
        uint8_t* pixels = alloc_pixel_buffer(e, spare.pixels.get(), width, height, nullptr);
        if (pixels) spare.pixels.release();
        return pixels;
    });
    spare.pixels.reset();  // not taken: one the size did not suit, or a load that failed
    if (image.no_buffer) return -1;
    if (image.read != SaveRead::Ok) return refuse_record(e, image.read);
    if (image.code) {
        report_script_error(e, image.code, 1);
        return -1;
    }
    propagate_dirty(node);
    if (LayerState* old = layer_body(node); old && old->ref_count == 1 && old->pixels) {
        spare.pixels.reset(old->pixels);
        spare.width = old->width;
        spare.height = old->height;
        old->pixels = nullptr;
    }
    free_layer_node(e, node);
    ObjectNode* fresh = create_layer_node(e, e.script.layer_root.get(), path, 0, 1);
    LayerState* body = fresh ? new_layer_state(e, fresh) : nullptr;
    if (!body) {
        if (fresh) free_layer_node(e, fresh);
        std::free(image.pixels);
        return -1;
    }
    std::free(body->pixels);
    body->pixels = image.pixels;
    body->width = image.width;
    body->height = image.height;
    propagate_dirty(fresh);
    reset_frame_timer(e);
    return 0;
}

int declaring_command(uint8_t type) {
    return type == 1 ? kDeclareInt : type == 2 ? kDeclareDouble : kDeclareString;
}

// Loads a variable record into the referenced variable; the blob is checked whole first.
int load_variable(Engine& e, const ArgReference& ref, std::span<const uint8_t> blob) {
    VariableRecord* v = variable_record(e, ref.variable);
    uint8_t type = v ? v->type : 0;
    VariableBlob b = parse_variable_blob(blob);
    if (b.type < 1 || b.type > 3) {
        report_script_error(e, kErrStateDamaged, 1);
        return -1;
    }
    if (b.type != type) {
        // A variable of no type of the three takes nothing, without a report.
        if (type >= 1 && type <= 3)
            report_script_error_fmt(e, kErrSavedTypeMismatch, 1,
                                    {command_name(e, kSaveLoad), command_name(e, declaring_command(type))});
        return -1;
    }
    if (b.dim_count > f::kSaveMaxDimensions) {
        report_script_error(e, kErrStateDamaged, 1);
        return -1;
    }
    if (b.data_size > f::kSaveMaxDataSize) {
        report_script_error(e, kErrSavedVariableTooLarge, 1);
        return -1;
    }
    if (!b.complete) {
        report_script_error(e, kErrStateDamaged, 1);
        return -1;
    }
    if (ref.whole) {
        if (int32_t(b.dim_count) != v->dim_count) {
            report_script_error(e, kErrSavedDimensionMismatch, 1);
            return -1;
        }
        for (uint32_t i = 0; i < b.dim_count; ++i)
            if (b.dims[i] != v->dims[i]) {
                report_script_error(e, kErrSavedSizeMismatch, 1);
                return -1;
            }
    } else if (b.dim_count > 0) {
        report_script_error(e, kErrSavedDimensionMismatch, 1);
        return -1;
    }
    int64_t element = machine::element_of(ref);
    if (type == 3) {
        uint64_t count = ref.whole ? uint64_t(v->element_count) : 1;
        std::vector<std::string_view> texts;
        if (!split_text_data(b.data, count, texts)) {
            report_script_error(e, kErrStateDamaged, 1);
            return -1;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            // A stored text ends at its first NUL, as the engine's texts do.
            std::string_view t = texts[i].substr(0, texts[i].find('\0'));
            store_string_element(e, ref.variable, ref.whole ? int64_t(i) : element, t);
        }
        return 0;
    }
    int64_t count = v->element_count;
    if (element < 0 || element >= count) return 0;
    uint8_t* dest = type == 1 ? reinterpret_cast<uint8_t*>(v->ints.data()) : reinterpret_cast<uint8_t*>(v->doubles.data());
    size_t held = type == 1 ? v->ints.size() : v->doubles.size();
    if (size_t(element) >= held) return 0;
    size_t room = (held - size_t(element)) * 8;
    std::memcpy(dest + size_t(element) * 8, b.data.data(), std::min<size_t>(room, b.data.size()));
    return 0;
}

}  // namespace

void free_save_staging(Engine& e, int32_t slot_index) {
    auto& slots = e.system.save.staged;
    if (slot_index < 0) {
        for (auto& s : slots) SaveBuffer().swap(s);
    } else if (size_t(slot_index) < slots.size()) {
        SaveBuffer().swap(slots[size_t(slot_index)]);
    }
}

int normalise_save_name(Engine& e, int code, std::string& name) {
    lowercase_path(name);
    sjis_replace(name, '/', '\\');
    if (name.size() > f::kSaveNameMax) {
        report_script_error_fmt(e, kErrSaveNameTooLong, 1, {command_name(e, code), name});
        return -1;
    }
    if (sjis_find_last(name, '\\') != std::string::npos) {
        report_script_error_fmt(e, kErrFolderInSaveName, 1, {command_name(e, code), name});
        return -1;
    }
    if (!ends_with_nocase(name, f::kSaveExtension)) name += f::kSaveExtension;
    return 0;
}

const std::string& save_location(Engine& e) {
    SaveStaging& s = e.system.save;
    if (s.location_chosen) return s.location;
    s.location_chosen = true;
    if (e.core.folder_not_writable && e.platform.process) {
        std::string data = e.platform.process->special_folder(SpecialFolder::AppData);
        if (!data.empty()) {
            if (data.back() != '/') data.push_back('/');
            // One folder per game folder: its name for people, a checksum of its whole path so
            // that two games of the same name do not share saves.
            std::string folder = e.core.paths.host_exe_folder;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            size_t slash = folder.rfind('/');
            std::string game = slash == std::string::npos ? folder : folder.substr(slash + 1);
            if (game.empty() || game == "." || game == "..") game = "game";
            char id[16];
            std::snprintf(id, sizeof id, "-%08x", crc32_of(e.core.paths.host_exe_folder));
            s.location = data + "vantox/" + game + id + "/";
        }
    }
    write_log(e, "", "save folder: %s", {s.location.empty() ? std::string(f::kSaveFolder) : utf8_to_sjis(s.location) + "save/"});
    return s.location;
}

int finish_pending_save(Engine& e) {
    SaveStaging& s = e.system.save;
    int error = 0;
    if (e.system.save_writer.pending()) {
        uint64_t ticket = s.write_ticket;
        std::optional<ScriptPlace> place = s.write_place;
        std::string path;
        error = end_write(e, path);
        // The command that started it takes the result when its task comes back to it.
        s.ended_writes.push_back({ticket, error, std::move(path), std::move(place)});
    }
    drop_unclaimed_writes(e, false);
    return error == 0 ? 0 : -1;
}

void end_save_writes(Engine& e) {
    finish_pending_save(e);
    drop_unclaimed_writes(e, true);
}

int cmd_save_write(Engine& e) {
    using Id = ArgsOf<cmd_save_write>;
    SaveStaging& s = e.system.save;
    if (int rc = 0; resume_write(e, rc)) return rc;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    std::string path;
    LayerState* image = nullptr;
    if (arg_present(e, Id("layer"))) {
        ObjectNode* node = find_image_layer(e, kSaveWrite, path);
        if (!node) return -1;
        image = layer_body(node);
        if (!image) return -1;
    }
    ArgReference ref = arg_present(e, Id("variable")) ? arg_reference(e, Id("variable")) : ArgReference{};
    std::string name;
    if (arg_present(e, Id("file"))) {
        name = std::string(arg_text(e, Id("file")));
        if (normalise_save_name(e, kSaveWrite, name) < 0) return -1;
    }
    if (arg_present(e, Id("slot"))) {
        uint32_t slot = 0;
        if (slot_argument(e, kSaveWrite, slot) < 0) return -1;
        if (stage_slot(e, slot, image, ref) < 0) return -1;
    }
    if (!arg_present(e, Id("file"))) return 0;
    // One write at a time, in the order the scripts asked for them. A write of another save
    // that failed is that save's to report.
    finish_pending_save(e);
    if (write_staged_slots(e, name) < 0) return -1;
    s.write_ticket = ++s.last_write_ticket;
    if (ScriptPlace place; current_script_place(e, place))
        s.write_place = std::move(place);
    else
        s.write_place.reset();
    if (TaskContext* t = e.script.current_task) t->save_ticket = s.write_ticket;
    return await_write(e);
}

int cmd_save_load(Engine& e) {
    using Id = ArgsOf<cmd_save_load>;
    finish_pending_save(e);  // a load reads what the saves before it wrote
    if (fetch_command_args(e, Id::code) < 0) return -1;
    std::string layer_path;
    ObjectNode* node = nullptr;
    if (arg_present(e, Id("layer"))) {
        node = find_image_layer(e, kSaveLoad, layer_path);
        if (!node) return -1;
    }
    ArgReference ref = arg_present(e, Id("variable")) ? arg_reference(e, Id("variable")) : ArgReference{};
    std::string name(arg_text(e, Id("file")));
    if (arg_present(e, Id("file")) && normalise_save_name(e, kSaveLoad, name) < 0) return -1;
    uint32_t slot = 0;
    if (slot_argument(e, kSaveLoad, slot) < 0) return -1;
    std::string path = save_path(name);
    OpenSaveFile* file = arg_present(e, Id("file")) ? open_save_to_load(e, path) : nullptr;
    if (!file) {
        report_script_error_fmt(e, kErrSaveCannotOpen, 1,
                                {command_name(e, Id::code), argument_name(e, Id("file")), path});
        return -1;
    }
    SaveSlotStream stream;
    if (SaveRead rc = stream.open(*file->file, file->head, slot, &file->ahead); rc != SaveRead::Ok)
        return refuse_record(e, rc);
    if (node && stream.kind() != f::kSaveKindVariable) return load_image(e, node, layer_path, stream);
    std::vector<uint8_t> blob;
    if (SaveRead rc = read_slot_blob(stream, blob); rc != SaveRead::Ok) return refuse_record(e, rc);
    if (node) {
        report_script_error(e, kErrVariableIntoImage, 1);
        return -1;
    }
    if (stream.kind() == f::kSaveKindImage) {
        report_script_error(e, kErrImageIntoVariable, 1);
        return -1;
    }
    return load_variable(e, ref, blob);
}

int cmd_save_discard(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_save_discard>::code) < 0) return -1;
    finish_pending_save(e);  // a failed write puts its records back
    free_save_staging(e, -1);
    return 0;
}

}  // namespace vantox
