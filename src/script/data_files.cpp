/*
 * Loads the script machine's data files (command list, variable table, script list, variable
 * definitions, label table) and the per-script binary files into the engine's ScriptState. Each
 * loader reads a whole file, and a parser checks it with a ByteReader before replacing any state,
 * so damaged input leaves the previous tables alone. start_script_system fixes the order: the
 * label table is checked against the script list, so script names must load first.
 * load_script_bytes decodes a script's four sections, builds its per-instruction handler and line
 * tables, and resolves constant goto/gosub label names before publishing the record and creating
 * its variables.
 */
#include "script/data_files.h"

#include <cstdio>
#include <cstring>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "files/loader.h"
#include "script/command_list.h"
#include "script/commands.h"
#include "script/evaluator.h"
#include "script/machine_commands.h"
#include "script/object_roots.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace vantox {

namespace f = formats;

namespace {

// Variable numbers are stored in 16 bits in the definitions but read as 32 bits by the
// evaluator; the cap keeps a damaged table from asking for gigabytes.
constexpr uint32_t kMaxHighestVariable = 0x3FFFF;

// Wraps the string's bytes without copying, so the view must outlive the reader.
ByteReader reader_of(std::string_view b) { return ByteReader(reinterpret_cast<const uint8_t*>(b.data()), b.size()); }

// Reports the named file as unreadable and returns -1, letting parsers write `return damaged(...)`
// in one step.
int damaged(Engine& e, const char* name) {
    report_error_fmt(e, kErrFileUnreadable, 1, {name});
    return -1;
}

// Reads a whole data file; the loader reports a missing one itself when report is 1.
int read_data_file(Engine& e, const char* name, std::string& out, uint8_t report) {
    FileLoadRecord rec;
    if (load_file(e, rec, name, report, 1) != 0) return -1;
    // Copies the loaded bytes, so the parsers work on a buffer owned by the caller.
    out.assign(reinterpret_cast<const char*>(rec.data.data()), rec.data.size());
    return 0;
}

}  // namespace

// The script section key is the CRC-32 of a fixed text, split into four bytes with the most
// significant byte first.
std::array<uint8_t, 4> script_section_key() {
    uint32_t crc = crc32_of(f::kScriptKeyText);
    return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

std::string script_file_name(uint32_t n) {
    char buf[32];
    // The number is padded to five digits: script 42 becomes vtbin\vtt00042.vbn. Larger numbers
    // simply get more digits.
    std::snprintf(buf, sizeof buf, "vtbin\\vtt%05u.vbn", n);
    return buf;
}

int parse_command_list(Engine& e, std::string_view bytes) {
    ScriptState& s = e.script;
    ByteReader r = reader_of(bytes);
    // The parser skips 8 header bytes, reads the command count, then skips 4 more bytes before the
    // records.
    r.skip(8);
    uint32_t count = r.u32();
    r.skip(4);
    // Each record takes at least two bytes: an empty name's NUL and the argument count.
    if (r.failed() || count > r.remaining() / 2) return damaged(e, f::kCommandListFile);
    std::vector<CommandInfo> commands(count);
    for (CommandInfo& c : commands) {
        c.name = r.cstring();
        uint8_t args = r.u8();
        // The loop stops early once the reader fails; the check after it turns that into a
        // damaged-file report.
        for (int a = 0; a < args && r.ok(); ++a) {
            c.argument_names.emplace_back(r.cstring());
            c.evaluation_kinds.push_back(r.u8());
            c.check_kinds.push_back(r.u8());
        }
        if (r.failed()) return damaged(e, f::kCommandListFile);
    }
    std::vector<std::string> errno_texts;
    // A fixed number of errno texts follows the last command record, then the key code map.
    for (int k = 0; k < f::kErrnoTextCount; ++k) errno_texts.emplace_back(r.cstring());
    auto map = r.bytes(f::kKeyCodeMapSize);
    if (r.failed()) return damaged(e, f::kCommandListFile);
    // ScriptState is only touched once every part has parsed.
    s.commands = std::move(commands);
    s.errno_texts = std::move(errno_texts);
    std::memcpy(s.key_code_map.data(), map.data(), map.size());
    return 0;
}

int parse_variable_table(Engine& e, std::string_view bytes) {
    ScriptState& s = e.script;
    ByteReader r = reader_of(bytes);
    // After 4 skipped bytes come the version, the highest variable number and the project value,
    // each 32 bits.
    r.skip(4);
    uint32_t version = r.u32();
    uint32_t highest = r.u32();
    uint32_t project = r.u32();
    if (r.failed()) return damaged(e, f::kVariableTableFile);
    if (version != f::kVariableTableVersion) {
        report_error(e, kErrDataVersionMismatch, 1);
        return -1;
    }
    if (highest > kMaxHighestVariable) {
        report_error(e, kErrOutOfMemory, 1);
        return -1;
    }
    s.project_value = project;
    s.variables.clear();
    // There is one slot per number from 0 to highest inclusive, so a highest of 9 gives 10
    // variables.
    s.variables.resize(size_t(highest) + 1);
    return 0;
}

int parse_script_list(Engine& e, std::string_view bytes) {
    ScriptState& s = e.script;
    ByteReader r = reader_of(bytes);
    r.skip(8);
    uint32_t count = r.u32();
    // Each entry takes at least 24 bytes: number 4, length 4, an empty name and 16 trailing bytes.
    if (r.failed() || count > r.remaining() / 24) return damaged(e, f::kScriptListFile);
    std::vector<std::string> names(count);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t number = r.u32();
        uint32_t length = r.u32();
        auto name = r.bytes(length);
        r.skip(16);
        if (r.failed()) return damaged(e, f::kScriptListFile);
        // The stored number, not the entry's position, picks the slot. A repeated number
        // overwrites the earlier name, and slots never named stay empty.
        if (number >= count) {
            report_error(e, kErrScriptListDamaged, 1);
            return -1;
        }
        names[number].assign(reinterpret_cast<const char*>(name.data()), name.size());
    }
    s.script_names = std::move(names);
    s.script_table.clear();
    s.script_table.resize(count);
    return 0;
}

int parse_label_table(Engine& e, std::string_view bytes) {
    ScriptState& s = e.script;
    ByteReader r = reader_of(bytes);
    r.skip(8);
    uint32_t count = r.u32();
    std::array<uint32_t, 256> buckets{};
    for (uint32_t& b : buckets) b = r.u32();
    // Each label takes at least 13 bytes: name length 1, crc 4, index 4, script 2, two depths 1
    // each.
    if (r.failed() || count > r.remaining() / 13) return damaged(e, f::kLabelTableFile);
    std::vector<LabelRecord> labels(count);
    for (LabelRecord& l : labels) {
        auto name = r.bytes(r.u8());
        l.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
        l.crc = r.u32();
        l.instruction_index = r.u32();
        l.script = r.u16();
        l.if_depth = r.u8();
        l.loop_depth = r.u8();
        // A label must lie in a listed script and within the 64 block levels.
        if (r.failed() || l.script >= s.script_table.size() || l.if_depth >= kBlockLevels ||
            l.loop_depth >= kBlockLevels)
            return damaged(e, f::kLabelTableFile);
    }
    // Bucket k is where the search for hashes whose top byte is k starts; hashes with top byte 0
    // always start at the front.
    buckets[0] = 0;
    s.label_table = std::move(labels);
    s.label_buckets = buckets;
    return 0;
}

int load_command_table(Engine& e) {
    std::string bytes;
    if (read_data_file(e, f::kCommandListFile, bytes, 1) < 0) return -1;
    return parse_command_list(e, bytes);
}

int load_variable_table(Engine& e) {
    std::string bytes;
    if (read_data_file(e, f::kVariableTableFile, bytes, 1) < 0) return -1;
    return parse_variable_table(e, bytes);
}

int load_script_names(Engine& e) {
    std::string bytes;
    if (read_data_file(e, f::kScriptListFile, bytes, 1) < 0) return -1;
    return parse_script_list(e, bytes);
}

// Variable definitions are kept as raw bytes; init_script_variables reads them later.
int load_variable_defs(Engine& e) {
    std::string bytes;
    if (read_data_file(e, f::kVariableDefsFile, bytes, 1) < 0) return -1;
    e.script.variable_defs.assign(bytes.begin(), bytes.end());
    return 0;
}

int load_label_table(Engine& e) {
    std::string bytes;
    // A missing label file still ends the start, but with the loader's own report: without
    // labels there is no start label to run.
    if (read_data_file(e, f::kLabelTableFile, bytes, 1) < 0) return -1;
    return parse_label_table(e, bytes);
}

int32_t find_label(const Engine& e, std::string_view name) {
    const ScriptState& s = e.script;
    uint32_t h = crc32_of(name);
    // The scan starts at the hash's bucket and runs to the end of the table. It compares the crc
    // before the name, and the first match wins.
    for (size_t k = s.label_buckets[h >> 24]; k < s.label_table.size(); ++k) {
        const LabelRecord& l = s.label_table[k];
        if (l.crc == h && l.name == name) return int32_t(k);
    }
    return -1;
}

namespace {

constexpr int kGoto = command_code("goto"), kGosub = command_code("gosub");
constexpr int kGosubLabel = argument_id(kGosub, "label");

// Resolves constant label names of jumps and calls once, with variable reads refused, writing
// the label found into the argument records (records: section 2, checked as ScriptRecord says).
void resolve_labels_at_load(Engine& e, const ScriptRecord& rec, const uint8_t* instructions, uint8_t* records) {
    std::unique_ptr<char[]> buf(new char[kEvalTextSize]);
    // The evaluator is switched to its load-time opcode set, where variable reads are refused; the
    // set is restored at the end.
    init_expr_opcodes(e, false);
    uint64_t record_at = 0;
    for (uint32_t i = 0; i < rec.instruction_count; ++i) {
        uint8_t code = instructions[f::kInstructionSize * i];
        uint8_t argc = rec.argument_counts[i];
        uint8_t* first = records + record_at;
        // record_at advances for every instruction, skipped ones included, so `first` stays
        // aligned with the records in section 2.
        record_at += uint64_t(argc) * f::kArgumentRecordSize;
        if ((code != kGoto && code != kGosub) || argc == 0) continue;
        for (uint32_t k = 0; k < argc; ++k) {
            uint8_t* record = first + f::kArgumentRecordSize * k;
            // For goto only the first argument holds the label.
            if (code == kGoto && k > 0) break;
            if (code == kGosub && record[0] != kGosubLabel) continue;
            // The gosub slot is cleared first, so a name that cannot be resolved here leaves 0.
            if (code == kGosub) put_u16(record + 2, 0);
            uint32_t length = get_u32(record + 4), offset = get_u32(record + 8);
            // The argument's text must lie inside the argument data, or the argument is left for
            // run time.
            if (uint64_t(offset) + length > rec.argument_data_size) continue;
            // The refusal flag is cleared before each evaluation so that a refusal from an earlier
            // argument does not skip this one.
            e.script.eval.refusal_flag = 0;
            buf[0] = 0;
            uint32_t n = eval_string_int(e, {buf.get(), kEvalTextSize}, rec.argument_data + offset, length);
            if (e.script.eval.refusal_flag || e.script.eval.failed) continue;
            int32_t label = find_label(e, std::string_view(buf.get(), n));
            if (label < 0) continue;
            // The length field is replaced by the label index plus kResolvedLabelFlag. An index
            // already at or above the flag cannot be marked and stays unresolved.
            if (code == kGoto && uint32_t(label) < f::kResolvedLabelFlag) put_u32(record + 4, uint32_t(label) + f::kResolvedLabelFlag);
            // Bytes 2-3 hold 16 bits; a larger index is looked up by name at run time.
            if (code == kGosub && label <= 0xFFFF) put_u16(record + 2, uint16_t(label));
        }
    }
    e.script.eval.refusal_flag = 0;
    init_expr_opcodes(e, true);
}

}  // namespace

int load_script_bytes(Engine& e, uint32_t n, std::string_view bytes) {
    ScriptState& s = e.script;
    if (n >= s.script_table.size()) return -1;
    std::string name = script_file_name(n);
    auto rec = std::make_unique<ScriptRecord>();
    // The file is copied into the record because the sections are decoded in place and the record
    // keeps pointers into them.
    rec->file.assign(bytes.begin(), bytes.end());
    ByteReader r(rec->file.data(), rec->file.size());
    r.skip(8);
    uint32_t count = r.u32();
    // Sizes are widened to 64 bits so that the sum in the check below cannot wrap.
    uint64_t size[4];
    for (uint64_t& z : size) z = r.u32();
    // Every section must lie in the file, and sections 1 and 4 must cover every instruction.
    if (r.failed() || f::kScriptHeaderSize + size[0] + size[1] + size[2] + size[3] > rec->file.size() ||
        uint64_t(count) * f::kInstructionSize > size[0] || uint64_t(count) * 4 > size[3]) {
        damaged(e, name.c_str());
        return -1;
    }
    auto key = script_section_key();
    uint8_t* section[4];
    uint64_t at = f::kScriptHeaderSize;
    for (int k = 0; k < 4; ++k) {
        section[k] = rec->file.data() + at;
        // The key position restarts at each section's start: byte 5 of any section is XORed with
        // key[1].
        for (uint64_t j = 0; j < size[k]; ++j) section[k][j] ^= key[j % 4];
        at += size[k];
    }
    rec->instruction_count = count;
    rec->argument_data = section[2];
    rec->argument_data_size = uint32_t(size[2]);
    rec->argument_counts.resize(count);
    rec->first_records.resize(count);
    rec->pre_steps.assign(count, instruction_pre_step);
    rec->handlers.resize(count);
    rec->line_table.resize(count);
    uint64_t record_at = 0;
    bool plays_movies = false;
    for (uint32_t i = 0; i < count; ++i) {
        // In each instruction, byte 0 is the command code and byte 1 is the argument count.
        uint8_t code = section[0][4 * i];
        plays_movies |= code == f::kMovieCommandCode;
        uint8_t argc = section[0][4 * i + 1];
        // Argument positions run 1..95 and ids 0..95; a record past section 2 is damage.
        if (argc >= f::kMaxArgumentIds || record_at + uint64_t(argc) * f::kArgumentRecordSize > size[1]) {
            damaged(e, name.c_str());
            return -1;
        }
        rec->first_records[i] = section[1] + record_at;
        for (uint32_t k = 0; k < argc; ++k)
            if (section[1][record_at + 12 * k] >= f::kMaxArgumentIds) {
                damaged(e, name.c_str());
                return -1;
            }
        record_at += uint64_t(argc) * f::kArgumentRecordSize;
        rec->argument_counts[i] = argc;
        // Codes past the table belong to no command.
        rec->handlers[i] = code < f::kCommandCodes && s.command_table[code] ? s.command_table[code] : cmd_unassigned;
        rec->line_table[i] = get_u32(section[3] + 4 * i);
    }
    rec->records = section[1];
    rec->record_total = size_t(record_at / f::kArgumentRecordSize);
    // These pointers go into the two vectors, so neither vector may be resized after this.
    rec->dispatch_pair[0] = rec->pre_steps.data();
    rec->dispatch_pair[1] = rec->handlers.data();
    resolve_labels_at_load(e, *rec, section[0], section[1]);
    // The record is published before the variables are made: their initial texts may read
    // the table, and a second load must not make them again.
    rec->loaded = 1;
    s.script_table[n] = std::move(rec);
    if (plays_movies) s.movie_command_loaded = 1;
    if (init_script_variables(e, int32_t(n)) < 0) {
        // The slot is emptied on failure, so a later load_script reads the file again instead of
        // seeing it as loaded.
        s.script_table[n].reset();
        return -1;
    }
    return 0;
}

int load_script(Engine& e, uint32_t n) {
    ScriptState& s = e.script;
    if (n >= s.script_table.size()) return -1;
    // A loaded script is returned at once, so repeated calls do not decode or create variables
    // twice.
    if (s.script_table[n] && s.script_table[n]->loaded) return 0;
    FileLoadRecord file;
    // With report 0 the loader stays silent about a missing script; the caller only gets -1.
    if (load_file(e, file, script_file_name(n), 0, 1) != 0) return -1;
    return load_script_bytes(
        e, n, std::string_view(reinterpret_cast<const char*>(file.data.data()), file.data.size()));
}

int start_script_system(Engine& e) {
    ScriptState& s = e.script;
    // The object trees are built only when no task tree root exists yet.
    if (!s.task_tree_root && init_object_trees(e) < 0) return -1;
    record_start_time(e);
    seed_random(e, script_now_ms(e));
    // Later steps depend on earlier ones: variables need the variable table, and labels are
    // checked against the script list size.
    if (load_command_table(e) < 0) return -1;
    if (load_variable_table(e) < 0) return -1;
    if (load_script_names(e) < 0) return -1;
    if (load_variable_defs(e) < 0) return -1;
    // Here init_script_variables is called with -1 instead of a script number.
    if (init_script_variables(e, -1) < 0) return -1;
    if (load_label_table(e) < 0) return -1;
    int32_t label = find_label(e, formats::kStartLabel);
    if (label < 0) {
        report_error_fmt(e, kErrLabelMissing, 1, {formats::kStartLabel});
        return -1;
    }
    // The start label runs in the SYSTEM task. Without that node and its body, the start fails
    // without a report.
    ObjectNode* node = find_child_of_kind(s.task_tree_root.get(), "SYSTEM", kFindLeaf);
    if (!node || !node->body) return -1;
    auto* t = static_cast<TaskContext*>(node->body);
    const LabelRecord& l = s.label_table[size_t(label)];
    // The task is moved to the label's script first, then the instruction index and block depths
    // are set from the label.
    if (switch_task_script(e, *t, l.script) < 0) return -1;
    t->ip = l.instruction_index;
    t->if_depth = int8_t(l.if_depth);
    t->loop_depth = int8_t(l.loop_depth);
    return 0;
}

}  // namespace vantox
