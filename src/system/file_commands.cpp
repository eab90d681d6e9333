/*
 * Implements the file and fileinfo commands, plus the name helpers that the CSV commands share.
 * cmd_file_operation normalises its name, to and folder texts and checks every name first. It then
 * runs the requested actions in a fixed order: preloads, export, folder creation, copy, delete,
 * open. cmd_file_query takes the last kind argument present and answers one question, exists, size
 * or program, into the result variable. Each step that needs e.platform.files or
 * e.platform.process does nothing when that is absent.
 */
#include "system/file_commands.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"
#include "graphics/layer.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "script/variables.h"
#include "system/image_export.h"
#include "system/preload_cache.h"
#include "system/save_commands.h"

namespace vantox {

namespace {

constexpr int kFileOperation = command_code("file");
constexpr int kFileQuery = command_code("fileinfo");

enum class ExportFormat { Bmp, Png, Jpeg };

// sjis_find_last keeps a trail byte equal to '\' from counting. With no '\' at all, npos + 1 wraps
// to 0, which never equals a non-empty size.
bool ends_in_separator(std::string_view name) { return !name.empty() && sjis_find_last(name, '\\') + 1 == name.size(); }

// An address the desktop opens ("https:\\..." after the name rules): a scheme of two or more
// characters before the ':'.
bool is_address(std::string_view name) {
    size_t colon = name.find(':');
    // A colon before position 2 is refused, so a drive name such as "c:\x" is not an address.
    if (colon == std::string_view::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = name[i];
        // Only lower-case letters are accepted, since names arrive lower-cased. For example,
        // "https:\\host" has colon 5 with every scheme byte valid.
        bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

void log_failure(Engine& e, std::string_view what, std::string_view name, int error) {
    write_log(e, "ERR", "%s: %s: error %d", {what, name, error});
}

// Copies a file whole through a temporary file and a rename; a source that cannot be read
// copies nothing (as the system's copy did), a target that cannot be written is reported.
void copy_file(Engine& e, const std::string& from, const std::string& to) {
    HostFiles* files = e.platform.files;
    std::unique_ptr<HostFile> in = files ? files->open_read(from) : nullptr;
    // Without host file access, or with an unreadable source, nothing is copied and nothing is
    // reported.
    if (!in) return;
    std::vector<uint8_t> bytes;
    try {
        // A source over kMaxFileLoadSize is reported the same way as a failed allocation.
        if (in->size() > kMaxFileLoadSize) throw std::bad_alloc();
        bytes.resize(size_t(in->size()));
    } catch (const std::bad_alloc&) {
        report_error_fmt(e, kErrNoMemoryForFile, 0, {from});
        return;
    }
    // An empty source skips the read but still writes an empty target.
    if (!bytes.empty() && !in->read_exact(0, bytes.data(), bytes.size())) {
        log_failure(e, "copy", from, 5);
        return;
    }
    in.reset();
    // A nonzero rc is reported with the command's name, the target and the code.
    if (int rc = files->replace_file(std::string(), to, bytes, false))
        report_script_error_fmt(e, kErrFileWriteFailed, 0, {command_name(e, kFileOperation), to, rc});
}

void open_target(Engine& e, const std::string& name, bool wait) {
    using Id = ArgsOf<cmd_file_operation>;
    if (!e.platform.process) return;
    std::string target;
    if (is_address(name)) {
        std::string address = name;
        // Game-name normalising turned '/' into '\', so an address gets its slashes back before
        // the UTF-8 conversion.
        sjis_replace(address, '\\', '/');
        target = sjis_to_utf8(address);
    } else {
        // A name that cannot be resolved to a host path opens nothing.
        target = e.platform.files ? e.platform.files->resolve_host_path({}, name) : std::string();
        if (target.empty()) return;
    }
    std::vector<std::string> args;
    for (const std::string& a : split_parameters(arg_text(e, Id("parameters")))) args.push_back(sjis_to_utf8(a));
    // A failure to start is only logged; the command still succeeds.
    if (!e.platform.process->open_with_default(target, args, wait)) write_log(e, "ERR", "open: %s: not started", {name});
}

int export_layer(Engine& e, std::string& a, ExportFormat format) {
    using Id = ArgsOf<cmd_file_operation>;
    std::string path;
    // a is a reference, so the extension added below stays in the caller's name and is used by the
    // later copy, delete and open steps.
    ObjectNode* node = find_named_layer(e, kFileOperation, arg_text(e, Id("export")), path);
    if (!node) return -1;
    const LayerState* layer = static_cast<const LayerState*>(node->body);
    if (!layer) return -1;
    bool given = arg_present(e, Id("quality"));
    int64_t value = arg_int(e, Id("quality"));
    int rc = 0;
    switch (format) {
    case ExportFormat::Jpeg:
        if (!ends_with_nocase(a, ".jpg")) a += ".jpg";
        // Quality is clamped to 1..100 and defaults to 90. For example, 150 becomes 100. The PNG
        // level below is clamped to 0..9 and defaults to 5.
        rc = save_layer_jpeg(e, *layer, a, given ? int(std::clamp<int64_t>(value, 1, 100)) : 90);
        break;
    case ExportFormat::Png:
        if (!ends_with_nocase(a, ".png")) a += ".png";
        rc = save_layer_png(e, *layer, a, given ? int(std::clamp<int64_t>(value, 0, 9)) : 5);
        break;
    case ExportFormat::Bmp:
        if (!ends_with_nocase(a, ".bmp")) a += ".bmp";
        rc = save_layer_bmp(e, *layer, a);
        break;
    }
    // Any nonzero result gives -1, including save_layer_png's 1 for a game that is closing.
    return rc == 0 ? 0 : -1;
}

void preload(Engine& e, const std::string& a, ArgsOf<cmd_file_operation> id, int kind) {
    int64_t n = arg_int(e, id);
    // n is a 1-based table number; out of range, it is ignored without a report.
    if (n < 1 || n > int64_t(e.files.preload_tables.size())) return;
    const PreloadTable& t = e.files.preload_tables[size_t(n - 1)];
    // A full table is passed as full with the top position; otherwise the current count is passed.
    bool full = t.count >= kPreloadTableEntries;
    preload_file_to_cache(e, int32_t(n - 1), full ? kPreloadTableEntries : t.count, a, kind, full);
}

// Stores a number into the result variable (id 7 of the query).
void store_number(Engine& e, int64_t value) {
    using Id = ArgsOf<cmd_file_query>;
    if (!arg_present(e, Id("result"))) return;
    ArgReference ref = arg_reference(e, Id("result"));
    store_int_element(e, ref.variable, machine::element_of(ref), value);
}

}  // namespace

void normalise_game_name(std::string& name) {
    lowercase_path(name);
    sjis_replace(name, '/', '\\');
}

bool name_has_drive(std::string_view name) {
    // Either case of drive letter is accepted, so a name is caught before or after lower-casing.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return true;
    // Any mix of '\' and '/' in the first two bytes counts as a network path.
    return name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/');
}

bool name_inside_game_folder(std::string_view name) { return !name_has_drive(name) && name_stays_beneath(name); }

int check_script_name(Engine& e, int code, std::string_view name, bool game_file) {
    // Length is checked first, so a name that is too long is reported as such even when it is also
    // outside the game folder.
    if (name.size() > kMaxNameBytes) {
        report_script_error_fmt(e, kErrFileNameTooLong, 0, {command_name(e, code), name});
        return -1;
    }
    // A name inside may still lead out through a symbolic link in the folder.
    bool outside = game_file ? !name_inside_game_folder(name) ||
                                   (e.platform.files && e.platform.files->leaves_folder({}, name))
                             : name_has_drive(name);
    if (outside) {
        report_script_error_fmt(e, kErrPathOutsideGame, 0, {command_name(e, code), name});
        return -1;
    }
    return 0;
}

int make_dirs(Engine& e, std::string_view path) {
    if (!e.platform.files) return 0;
    for_each_sjis_char(path, [&](size_t i, size_t n) {
        // A folder is made at each single-byte '\' after the first byte. For example, "save\a\"
        // makes "save" and then "save\a"; text after the last '\' is not made.
        if (n != 1 || path[i] != '\\' || i == 0) return;
        std::string_view folder = path.substr(0, i);
        int rc = e.platform.files->make_folder(std::string(), folder);
        if (rc != 0) log_failure(e, "make folder", folder, rc);
    });
    // Always 0; each failed folder is only logged.
    return 0;
}

int resource_exists(Engine& e, std::string_view name, bool folder) {
    if (folder) return e.platform.files && e.platform.files->stat_path({}, name).is_folder ? 1 : 0;
    FileLoadRecord record;
    // Looks in the loader's sources as the CSV load does, so a file inside a pack counts.
    return search_all_sources(e, record, name, false) > 0 ? 1 : 0;
}

std::vector<std::string> split_parameters(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        // Inside quotes, blanks stay part of the word. For example, a "b c" d\"e gives a, b c and
        // d"e. An empty pair "" gives an empty argument.
        while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            size_t n = sjis_char_len(text, i);
            // Two-byte characters are copied whole, so a trail byte equal to '\' or '"' is not
            // treated as one.
            if (n == 2) {
                word.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            if (text[i] == '\\') {
                size_t slashes = 0;
                while (i < text.size() && text[i] == '\\') ++slashes, ++i;
                if (i < text.size() && text[i] == '"') {
                    // 2n backslashes before a quote give n backslashes and leave the quote to
                    // toggle quoting; 2n+1 give n backslashes and a literal quote.
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (text[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word += text[i++];
        }
        out.push_back(std::move(word));
    }
    return out;
}

int cmd_file_operation(Engine& e) {
    using Id = ArgsOf<cmd_file_operation>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    std::string a(arg_text(e, Id("name"))), b(arg_text(e, Id("to"))), c(arg_text(e, Id("folder")));
    normalise_game_name(a);
    normalise_game_name(b);
    normalise_game_name(c);
    // The trailing '\' lets make_dirs create the last folder too. Removal strips it again before
    // its stat.
    if (!c.empty() && !ends_in_separator(c)) c += '\\';
    ExportFormat format = ExportFormat::Png;
    // Later flags win: JPEG over PNG over BMP, with PNG when none is set.
    if (arg_int(e, Id("as_bmp")) == 1) format = ExportFormat::Bmp;
    if (arg_int(e, Id("as_png")) == 1) format = ExportFormat::Png;
    if (arg_int(e, Id("as_jpeg")) == 1) format = ExportFormat::Jpeg;

    // Every name is checked before anything is done, so a refused command changes nothing.
    bool a_is_game_file = arg_present(e, Id("copy")) || arg_present(e, Id("delete")) || arg_present(e, Id("export")) || arg_present(e, Id("preload_image")) ||
                          arg_present(e, Id("preload_sound"));
    bool a_opened = arg_present(e, Id("open")) || arg_present(e, Id("open_wait"));
    // A name used only for opening is checked with game_file false, so only a drive is refused.
    if ((a_is_game_file || a_opened) && check_script_name(e, kFileOperation, a, a_is_game_file) < 0) return -1;
    if (arg_present(e, Id("copy")) && check_script_name(e, kFileOperation, b, true) < 0) return -1;
    if ((arg_present(e, Id("make_folder")) || arg_present(e, Id("delete"))) && !c.empty() && check_script_name(e, kFileOperation, c, true) < 0)
        return -1;

    if (arg_present(e, Id("preload_image"))) preload(e, a, Id("preload_image"), 0);
    if (arg_present(e, Id("preload_sound"))) preload(e, a, Id("preload_sound"), 1);
    // A failed export ends the command before the folder, copy, delete and open steps.
    if (arg_present(e, Id("export")) && export_layer(e, a, format) < 0) return -1;
    if (arg_present(e, Id("make_folder")) && !c.empty()) make_dirs(e, c);
    if (arg_present(e, Id("copy")) && !a.empty() && !b.empty()) copy_file(e, a, b);
    if (arg_present(e, Id("delete")) && e.platform.files) {
        if (!a.empty()) {
            // The name always gets ".sd", so delete only ever targets a file with that extension.
            if (!ends_with_nocase(a, ".sd")) a += ".sd";
            // A file that no longer exists after a failed removal is not logged.
            if (!e.platform.files->remove_file({}, a) && e.platform.files->stat_path({}, a).exists)
                log_failure(e, "delete", a, 0);
            // Saves made while the game folder could not be written live in the player's data
            // folder; deleting one there is what the game asked for.
            if (e.core.folder_not_writable && !save_location(e).empty())
                e.platform.files->remove_file(save_location(e), a);
        }
        if (!c.empty()) {
            int rc = e.platform.files->remove_folder({}, c);
            // A folder that is already gone is not logged.
            if (rc != 0 && e.platform.files->stat_path({}, c.substr(0, c.size() - 1)).exists)
                log_failure(e, "remove folder", c, rc);
        }
    }
    // open takes precedence over open_wait when both are given.
    if (arg_present(e, Id("open")) && !a.empty())
        open_target(e, a, false);
    else if (arg_present(e, Id("open_wait")) && !a.empty())
        open_target(e, a, true);
    return 0;
}

int cmd_file_query(Engine& e) {
    using Id = ArgsOf<cmd_file_query>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    int kind = -1;
    Id named = Id("folder");
    // The last present argument wins. kind is 0 for folder, 1 for file, 2 for image and 3 for
    // sound, by position after folder.
    for (Id id = Id("folder"); id <= Id("sound"); ++id)
        if (arg_present(e, id)) {
            kind = id - Id("folder");
            named = id;
        }
    if (kind < 0) return 0;
    std::string name(arg_text(e, named));
    normalise_game_name(name);
    bool exists_query = arg_present(e, Id("exists"));
    // Files, images and sounds are looked up among the game's files.
    if (check_script_name(e, kFileQuery, name, exists_query && kind != 0) < 0) return -1;
    HostFiles* files = e.platform.files;
    if (exists_query) {
        int found = 0;
        switch (kind) {
        case 0: found = resource_exists(e, name, true); break;
        case 1: found = resource_exists(e, name, false); break;
        case 2:
        case 3: {
            static constexpr std::string_view kImage[] = {"", ".bmp", ".png", ".jpg", ".gif", ".psd"};
            static constexpr std::string_view kSound[] = {"", ".ogg", ".wav"};
            auto try_all = [&](auto& extensions) {
                for (std::string_view ext : extensions)
                    if (resource_exists(e, name + std::string(ext), false)) return 1;
                return 0;
            };
            found = kind == 2 ? try_all(kImage) : try_all(kSound);
            break;
        }
        }
        store_number(e, found);
        return 0;
    }
    // Only the exists, size and program questions are answered, in that order, and only the first
    // one asked.
    if (arg_present(e, Id("size"))) {
        int64_t size = 0;
        if (kind == 1 && files) {
            HostFileInfo info = files->stat_path({}, name);
            // Only a file query on an existing plain file gets a size; anything else stores 0.
            if (info.exists && !info.is_folder) size = int64_t(info.size);
        }
        store_number(e, size);
        return 0;
    }
    if (arg_present(e, Id("program")) && arg_present(e, Id("result"))) {
        ArgReference ref = arg_reference(e, Id("result"));
        VariableRecord* v = variable_record(e, ref.variable);
        std::string program;
        // Only a string variable (type 3) gets a text; anything else gets a zero element. A folder
        // query or a missing association gives an empty text.
        if (kind != 0 && files && e.platform.process && v && v->type == 3) {
            std::string host = files->resolve_host_path({}, name);
            if (!host.empty()) program = utf8_to_sjis(e.platform.process->associated_program(host));
        }
        if (v && v->type == 3)
            store_string_element(e, ref.variable, machine::element_of(ref), program);
        else
            store_zero_element(e, ref.variable, machine::element_of(ref));
    }
    return 0;
}

}  // namespace vantox
