/*
 * Implements the clipboard, message-box and input-dialog, program-end and registry commands on top
 * of the platform's optional services. Each handler first fetches its arguments, and a negative
 * result there ends it with -1. A handler does nothing when a service it needs is absent, and it
 * writes answers into script variables through argument references. Registry reads never touch a
 * real registry: read_registry_value loads the store file from the configuration folder, and
 * find_registry_value scans it line by line as INI text.
 */
#include "system/ui_commands.h"

#include <algorithm>
#include <vector>

#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "files/loader.h"
#include "platform/dialogs.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "script/args.h"
#include "script/machine_util.h"
#include "script/variables.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

// Bytes of clipboard text that clipboard_script_text scans; a trail byte may still be taken from
// just past this limit.
constexpr size_t kClipboardLook = 1024;
// The most bytes an input dialog's answer keeps, whatever its limit argument says.
constexpr size_t kInputMax = 4095;

// The root prefixes a registry key must start with. Each is matched case-sensitively, trailing
// backslash included, after '/' has become '\'.
constexpr std::string_view kRegistryRoots[] = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\"};

// Equal length plus a case-free suffix match amounts to a whole-string case-free match.
bool equal_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && ends_with_nocase(a, b); }

// Dialogs get an owner only while window 0 exists; without a window system there is none.
bool window0_exists(Engine& e) { return e.platform.windows && e.platform.windows->window_exists(0); }

// When the result argument is absent, the answer is not stored.
void store_answer(Engine& e, ArgsOf<cmd_message_box> id, int64_t value) {
    if (!arg_present(e, id)) return;
    ArgReference ref = arg_reference(e, id);
    store_int_element(e, ref.variable, machine::element_of(ref), value);
}

// Only spaces and tabs are trimmed at the front, but a trailing carriage return is trimmed too, so
// CRLF lines match.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string clipboard_script_text(std::string_view text) {
    // Everything from the first NUL on is ignored, as if the text were a C string.
    text = text.substr(0, text.find('\0'));
    size_t n = std::min(text.size(), kClipboardLook);
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(text[i]);
        // Control bytes below 0x20 are dropped, newlines and tabs included, and each dropped byte
        // still counts toward the 1024.
        if (c < 0x20) continue;
        out += char(c);
        // A lead byte at index 1023 still takes its trail byte from index 1024, so the output can
        // reach n + 1 bytes.
        if (is_sjis_lead(c) && i + 1 < text.size()) out += text[++i];
    }
    return out;
}

bool find_registry_value(std::string_view store, std::string_view key, std::string_view name, std::string& value) {
    // in_key holds from a matching section header until the next header, so lines before any
    // header never match.
    bool in_key = false;
    while (!store.empty()) {
        size_t nl = store.find('\n');
        // The last line needs no newline: npos makes substr take the rest of the text and empties
        // store.
        std::string_view line = trim(store.substr(0, nl));
        store = nl == std::string_view::npos ? std::string_view() : store.substr(nl + 1);
        // Only whole lines that start with '#' or ';' are comments; a ';' later in a line stays
        // part of the value.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            // A '[' line without a closing ']' ends the current section instead of being read as a
            // value line.
            if (line.back() != ']') {
                in_key = false;
                continue;
            }
            // The section name is converted to Shift-JIS, then '/' becomes '\', so
            // [HKEY_CURRENT_USER/Software/X] matches the key HKEY_CURRENT_USER\Software\X.
            std::string section = utf8_to_sjis(trim(line.substr(1, line.size() - 2)));
            sjis_replace(section, '/', '\\');
            in_key = equal_nocase(section, key);
            continue;
        }
        size_t eq = line.find('=');
        // Lines without '=' are skipped, as is every line outside the wanted section.
        if (!in_key || eq == std::string_view::npos) continue;
        std::string value_name = utf8_to_sjis(trim(line.substr(0, eq)));
        // '@' names the key's default value, which is asked for with an empty name.
        if (value_name == "@") value_name.clear();
        // The first matching line wins; later lines with the same name are never reached.
        if (!equal_nocase(value_name, name)) continue;
        std::string text = utf8_to_sjis(trim(line.substr(eq + 1)));
        // A value longer than 1023 bytes after conversion fails the whole lookup at once, rather
        // than being cut.
        if (text.size() > kRegistryValueMax) return false;
        value = std::move(text);
        return true;
    }
    return false;
}

std::string config_folder(Engine& e) {
    // A missing process service and an empty folder both give the empty string, which callers
    // treat as failure.
    if (!e.platform.process) return {};
    std::string folder = e.platform.process->config_folder();
    if (folder.empty()) return {};
    // A trailing '/' is added once, so the store's file name can be joined straight onto the
    // folder.
    if (folder.back() != '/') folder += '/';
    return folder;
}

int read_registry_value(Engine& e, std::string_view root, std::string_view subkey, std::string_view name,
                        std::string& value) {
    // value is cleared first, so every -1 return leaves it empty.
    value.clear();
    // An empty root means the key argument was absent or unmatched, so nothing is looked up.
    if (root.empty() || !e.platform.files) return -1;
    std::string folder = config_folder(e);
    if (folder.empty()) return -1;
    std::unique_ptr<HostFile> file = e.platform.files->open_read(folder, kRegistryFile);
    // A store larger than 1 MiB is refused whole rather than read in part.
    if (!file || file->size() > kRegistryFileMax) return -1;
    std::string store(size_t(file->size()), '\0');
    // An empty file skips the read and simply finds nothing.
    if (!store.empty() && !file->read_exact(0, store.data(), store.size())) return -1;
    // The key is the root, with its trailing '\', followed by the subkey, e.g.
    // "HKEY_CURRENT_USER\" + "Software\Game".
    std::string key(root);
    key += subkey;
    return find_registry_value(store, key, name, value) ? 0 : -1;
}

int cmd_clipboard_set_text(Engine& e) {
    using Id = ArgsOf<cmd_clipboard_set_text>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // Both the set switch and the text must be present. Without a dialogs service, the command
    // succeeds and does nothing.
    if (!arg_present(e, Id("set")) || !arg_present(e, Id("text")) || !e.platform.dialogs) return 0;
    std::string_view text = arg_text(e, Id("text"));
    // Text after an embedded NUL does not reach the clipboard.
    e.platform.dialogs->set_clipboard_text(std::string(text.substr(0, text.find('\0'))));
    return 0;
}

int cmd_clipboard_get_text(Engine& e) {
    using Id = ArgsOf<cmd_clipboard_get_text>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    if (!arg_present(e, Id("get"))) return 0;
    std::string text;
    // No text ends the task's run for this frame, as the command always did.
    if (!e.platform.dialogs || !e.platform.dialogs->clipboard_text(text)) return -1;
    // The clipboard is read even when there is no result argument to store it in.
    if (!arg_present(e, Id("result"))) return 0;
    ArgReference ref = arg_reference(e, Id("result"));
    store_string_element(e, ref.variable, machine::element_of(ref), clipboard_script_text(text));
    return 0;
}

int cmd_message_box(Engine& e) {
    using Id = ArgsOf<cmd_message_box>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    if (!e.platform.dialogs) return 0;
    std::string caption(arg_text(e, Id("caption"))), text(arg_text(e, Id("text"))), initial(arg_text(e, Id("input_text")));
    // Without the input switch the command shows a button box; with it, a text-input dialog.
    if (!arg_present(e, Id("input"))) {
        using B = MessageBoxRequest::Buttons;
        using I = MessageBoxRequest::Icon;
        MessageBoxRequest r;
        r.caption = caption;
        r.text = text;
        // Later button switches override earlier ones, so yes_no_cancel wins when several are
        // given; with none, the request's default buttons stay.
        if (arg_present(e, Id("ok_cancel"))) r.buttons = B::OkCancel;
        if (arg_present(e, Id("yes_no"))) r.buttons = B::YesNo;
        if (arg_present(e, Id("yes_no_cancel"))) r.buttons = B::YesNoCancel;
        int64_t def = arg_int(e, Id("default_button"));
        // Only 2 or 3 choose another default button; every other value, 0 included, selects the
        // first button.
        r.default_button = def == 2 || def == 3 ? int(def) : 1;
        // Icon codes 1 to 4 each pick an icon; any other code keeps the request's default icon.
        switch (arg_int(e, Id("icon"))) {
        case 1: r.icon = I::Information; break;
        case 2: r.icon = I::Question; break;
        case 3: r.icon = I::Warning; break;
        case 4: r.icon = I::Error; break;
        default: break;
        }
        r.has_owner = window0_exists(e);
        MessageBoxAnswer answer;
        {
            // The cursor object lives only for the ask call, and its scope ends before the answer
            // is used.
            BoxCursor cursor(e);
            answer = e.platform.dialogs->ask(r);
        }
        // In an OK box, OK stores 1 and Cancel 2. In a yes/no box, Yes stores 1 and No 2, and
        // Cancel stores 3 in a yes/no/cancel box.
        bool ok_box = r.buttons == B::Ok || r.buttons == B::OkCancel;
        int64_t value = 0;
        switch (answer) {
        case MessageBoxAnswer::Ok: value = ok_box ? 1 : 0; break;
        case MessageBoxAnswer::Yes: value = ok_box ? 0 : 1; break;
        case MessageBoxAnswer::No: value = ok_box ? 0 : 2; break;
        case MessageBoxAnswer::Cancel: value = r.buttons == B::OkCancel ? 2 : r.buttons == B::YesNoCancel ? 3 : 0; break;
        case MessageBoxAnswer::None: break;
        }
        // A value of 0, from no answer or from an answer the box cannot give, leaves the result
        // variable untouched.
        if (value != 0) store_answer(e, Id("button_result"), value);
        return 0;
    }
    InputDialogRequest r;
    r.caption = caption;
    r.prompt = text;
    r.initial = initial;
    int64_t limit = arg_int(e, Id("input_limit"));
    // A limit above INT32_MAX is clamped, and a non-positive one becomes 0, meaning no limit of
    // its own.
    r.limit = limit > 0 ? int32_t(std::min<int64_t>(limit, INT32_MAX)) : 0;
    r.has_owner = window0_exists(e);
    std::string entered;
    bool shown;
    {
        BoxCursor cursor(e);
        shown = e.platform.dialogs->input_text(r, entered);
    }
    // When input_text returns false, the command gives -1 and stores nothing.
    if (!shown) return -1;
    // The field counted bytes: the text keeps at most the limit's bytes, whole characters only.
    entered = entered.substr(0, entered.find('\0'));
    // With a limit of 10, at most 10 bytes are kept; with a limit of 0 or above 4095, at most
    // 4095.
    size_t room = r.limit > 0 ? std::min<size_t>(size_t(r.limit), kInputMax) : kInputMax;
    // With room 5 and a text of two-byte characters, 4 bytes are kept, not 5.
    entered.resize(sjis_prefix_length(entered, room));
    // The button result is 1 for every entered answer.
    store_answer(e, Id("button_result"), 1);
    if (arg_present(e, Id("input_result"))) {
        ArgReference ref = arg_reference(e, Id("input_result"));
        store_string_element(e, ref.variable, machine::element_of(ref), entered);
    }
    return 0;
}

int cmd_end_program(Engine& e) {
    using Id = ArgsOf<cmd_end_program>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // Only the low 8 bits of the restart value are kept; 257, for example, becomes 1.
    if (arg_present(e, Id("restart"))) e.core.restart_requested = uint8_t(arg_int(e, Id("restart")) & 0xFF);
    // The close is only requested here, and the command still returns 0.
    request_close(e, CloseReason::ProgramEndCommand);
    return 0;
}

int cmd_registry_read(Engine& e) {
    using Id = ArgsOf<cmd_registry_read>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    std::string_view root, subkey;
    std::string path;
    // Without a key argument, root stays empty and the lookup below fails, which stores zero.
    if (arg_present(e, Id("key"))) {
        path = arg_text(e, Id("key"));
        // '/' is accepted as a separator and turned into '\' before the root is matched.
        sjis_replace(path, '/', '\\');
        for (std::string_view prefix : kRegistryRoots) {
            if (path.compare(0, prefix.size(), prefix) != 0) continue;
            root = prefix;
            subkey = std::string_view(path).substr(prefix.size());
            break;
        }
        // A key with no known root leaves the result untouched, whereas a missing value stores
        // zero.
        if (root.empty()) return 0;
    }
    if (!arg_present(e, Id("result"))) return 0;
    std::string value;
    ArgReference ref = arg_reference(e, Id("result"));
    int64_t element = machine::element_of(ref);
    if (read_registry_value(e, root, subkey, arg_text(e, Id("value")), value) == 0) {
        VariableRecord* v = variable_record(e, ref.variable);
        // A found value is stored only when the variable's type is 3; any other variable is left
        // as it was.
        if (v && v->type == 3) store_string_element(e, ref.variable, element, value);
        return 0;
    }
    // Every failed read, such as a missing store, key or value, zeroes the result element.
    store_zero_element(e, ref.variable, element);
    return 0;
}

}  // namespace vantox
