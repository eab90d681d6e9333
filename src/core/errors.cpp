/*
 * Reports engine errors and shows them to the player. Each report looks its code up in the
 * built-in texts, then in the table loaded from the error-text file, then takes the fallback text.
 * It may format that text, puts a script header before it when a place is known, and records it in
 * the shared ErrorState under its mutex. It then writes a maker's note and asks for the error
 * dialog, which opens once per run. A thread holding an ErrorDialogHold has its dialog parked
 * until the hold shows or ends. The dialog's edit button runs open_error_in_editor, which turns
 * $VISUAL or $EDITOR into a command through build_editor_command.
 */
#include "core/errors.h"

#include <cstring>
#include <thread>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "core/error_meanings.h"
#include "core/log.h"
#include "core/texts.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace vantox {

namespace {

// Report buffers held 1024 bytes with the terminator.
constexpr size_t kReportLimit = 1023;

// Linear search where the first matching code wins; null lets get_error_text go on to the loaded
// table.
const char* builtin_text(int32_t code) {
    for (const BuiltinErrorText& t : kBuiltinErrorTexts)
        if (t.code == code) return t.text;
    return nullptr;
}

void report(Engine& e, int32_t code, uint8_t fatal, const ScriptPlace* place, std::initializer_list<FormatArg> args,
            bool formatted) {
    ErrorState& s = e.core.errors;
    std::string text = get_error_text(e, code);
    // The raw text is cut before formatting, and the whole report is cut again once the header is
    // prefixed, because the arguments and the header can lengthen it.
    sjis_truncate(text, kReportLimit);
    // Unformatted reporters never call format_text, so their text is used exactly as looked up.
    if (formatted) text = format_text(text, args);
    std::string report_text;
    // The header is built on its own and only prefixed, so the script name never passes through
    // the report's format.
    if (place) report_text = script_error_header(place->script, place->line);
    report_text += text;
    sjis_truncate(report_text, kReportLimit);
    {
        std::lock_guard<std::mutex> g(s.mutex);
        // The location fields always describe the latest report, and open_error_in_editor reads
        // them later; a report without a place clears them.
        s.error_has_location = place != nullptr;
        s.error_script_name = place ? place->script : std::string();
        s.error_line = place ? place->line : 1;
        // Only a value of exactly 1 closes the run; any other nonzero fatal value is recorded but
        // does not request a close.
        if (fatal == 1) request_close(e, CloseReason::FatalReport);
        s.reports.push_back({code, fatal, report_text});
    }
    // The box shows only a run's first report, and goes: the maker keeps every one, with what
    // it means in English. The licence text is shown as a report but is no error.
    if (code != kErrLicenceNotice) {
        // The note carries the text without the header, because write_maker_note adds the place
        // itself.
        std::string line = format_text("error %d: %s", {code, text});
        std::string meaning = error_meaning_in_line(code);
        if (!meaning.empty()) line += " (" + meaning + ")";
        write_maker_note(e, place, line);
    }
    // show_error_dialog decides whether anything appears: it shows only the run's first report, or
    // parks it for a hold.
    show_error_dialog(e, report_text);
}

// Runs the user's editor on the script of the last report.
void open_error_in_editor(Engine& e) {
    std::string name;
    int32_t line = 1;
    {
        // The place is copied under the lock, so the editor is started after the lock is released.
        std::lock_guard<std::mutex> g(e.core.errors.mutex);
        if (!e.core.errors.error_has_location) return;
        name = e.core.errors.error_script_name;
        line = e.core.errors.error_line;
    }
    // Script names use backslashes, so "dir\main.txt" becomes "dir/main.txt" before it is appended
    // to the executable's folder.
    sjis_replace(name, '\\', '/');
    std::string path = e.core.paths.host_exe_folder + sjis_to_utf8(name);
    ProcessHost* process = e.platform.process;
    if (!process) return;
    std::string editor = process->environment("VISUAL");
    // A $VISUAL that is empty or only blanks and tabs counts as unset, and $EDITOR is tried
    // instead.
    if (editor.find_first_not_of(" \t") == std::string::npos) editor = process->environment("EDITOR");
    EditorCommand cmd = build_editor_command(editor, path, line);
    process->start_detached(cmd.program, cmd.args);
}

// Splits a format like " %c%s%c /l %d" into argument words, q standing for a quote: as the
// words become separate arguments, the quotes that kept a path together are not needed.
std::vector<std::string> words_of(std::string_view format, std::initializer_list<FormatArg> args) {
    // Formats first, then splits at runs of '\x01' and drops empty words. For example
    // "\x01%s\x01/l\x01%d" with {"a b.txt", 12} becomes "a b.txt", "/l", "12", so the space in the
    // path stays inside one argument.
    std::string line = format_text(format, args);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == '\x01') ++i;  // separators
        size_t end = line.find('\x01', i);
        if (end == std::string::npos) end = line.size();
        if (end > i) out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace

std::string get_error_text(const Engine& e, int32_t code) {
    // Built-in texts take precedence over the loaded table for the same code.
    if (const char* t = builtin_text(code)) return t;
    const ErrorState& s = e.core.errors;
    // The two vectors are parallel; the loop stops at the shorter one. Codes are compared as
    // unsigned values.
    for (size_t i = 0; i < s.error_codes.size() && i < s.error_texts.size(); ++i)
        if (s.error_codes[i] == uint32_t(code)) return s.error_texts[i];
    return texts::kFallbackErrorText;
}

std::string script_error_header(std::string_view script_name, int32_t line) {
    return format_text(texts::kScriptErrorHeader, {script_name, line});
}

// Both vectors are cleared first, so a file that fails at once leaves an empty table rather than
// the previous one.
void parse_error_texts(ErrorState& s, std::span<const uint8_t> file) {
    s.error_codes.clear();
    s.error_texts.clear();
    ByteReader r(file);
    r.seek(formats::kErrorTextCountOffset);
    uint32_t count = r.u32();
    r.seek(formats::kErrorTextEntriesOffset);
    // The count stated in the file is trusted only up to kMaxErrorTexts and only while the reader
    // is still ok.
    for (uint32_t i = 0; i < count && i < formats::kMaxErrorTexts && r.ok(); ++i) {
        uint32_t code = r.u32();
        std::string_view text = r.cstring();
        // An entry whose code or text could not be read is dropped, and parsing stops there.
        if (r.failed()) break;
        s.error_codes.push_back(code);
        s.error_texts.emplace_back(text);
    }
    // The stored count is the number of entries kept, not the count the file claims.
    s.error_text_count = int32_t(s.error_codes.size());
}

bool current_script_place(const Engine& e, ScriptPlace& out) {
    const ReportHooks& hooks = e.core.errors.hooks;
    // Without a script_location hook there is never a place; otherwise the hook fills the name and
    // the line and decides the result.
    return hooks.script_location && hooks.script_location(e, &out.script, &out.line);
}

void report_script_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args) {
    ScriptPlace place;
    // The script header appears only when the hook finds a running script; otherwise this is a
    // plain report.
    report(e, code, fatal, current_script_place(e, place) ? &place : nullptr, args, true);
}
void report_script_error_fmt_at(Engine& e, const ScriptPlace& place, int32_t code, uint8_t fatal,
                                std::initializer_list<FormatArg> args) {
    report(e, code, fatal, &place, args, true);
}
void report_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args) {
    report(e, code, fatal, nullptr, args, true);
}
void report_script_error(Engine& e, int32_t code, uint8_t fatal) {
    ScriptPlace place;
    report(e, code, fatal, current_script_place(e, place) ? &place : nullptr, {}, false);
}
void report_error(Engine& e, int32_t code, uint8_t fatal) { report(e, code, fatal, nullptr, {}, false); }

namespace {

void run_error_dialog(Engine& e, const ErrorDialogRequest& request) {
    if (!e.platform.dialogs) return;
    // The edit callback captures the engine by reference and reads the last report's place only
    // when it is clicked.
    auto show = [&] { e.platform.dialogs->error_dialog(request, [&e] { open_error_in_editor(e); }); };
    // The with_box_cursor hook, when set, wraps the showing of the dialog.
    if (e.core.errors.hooks.with_box_cursor)
        e.core.errors.hooks.with_box_cursor(e, show);
    else
        show();
}

std::string message_box_text(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string text = format_text(format, args);
    sjis_truncate(text, kReportLimit);
    return text;
}

ErrorState::HeldDialog* hold_of_this_thread(ErrorState& s) {
    // Searching from the back makes nested holds on one thread resolve to the innermost one. The
    // pointer is only valid while the mutex is held and holds is not changed.
    for (auto it = s.holds.rbegin(); it != s.holds.rend(); ++it)
        if (it->thread == std::this_thread::get_id()) return &*it;
    return nullptr;
}

}  // namespace

void show_error_dialog(Engine& e, const std::string& text) {
    ErrorDialogRequest request;
    {
        std::lock_guard<std::mutex> g(e.core.errors.mutex);
        // The flag is tested and set under the lock, so only one report per run, across all
        // threads, goes further; it is set even when the dialog is only parked.
        if (e.core.errors.error_dialog_shown) return;
        e.core.errors.error_dialog_shown = 1;
        request.title = e.core.errors.error_dialog_title;
        using Edit = ErrorDialogRequest::EditButton;
        // Without debug == 1 there is no edit button; with it, the button is enabled only when the
        // report has a script place.
        request.edit_button = e.core.project.debug != 1 ? Edit::Absent
                              : e.core.errors.error_has_location ? Edit::Enabled
                                                                 : Edit::Disabled;
        request.text = text;
        request.has_owner = e.platform.app != nullptr;
        // A thread holding a hold gets its request parked and nothing is shown now.
        if (ErrorState::HeldDialog* hold = hold_of_this_thread(e.core.errors)) {
            hold->held = true;
            hold->request = std::move(request);
            return;
        }
    }
    // The dialog runs outside the lock: its edit callback locks the same non-recursive mutex in
    // open_error_in_editor and would otherwise block on itself.
    run_error_dialog(e, request);
}

ErrorDialogHold::ErrorDialogHold(Engine& e) : e_(e) {
    std::lock_guard<std::mutex> g(e.core.errors.mutex);
    // Each hold adds one entry for its thread, starting with nothing held.
    e.core.errors.holds.push_back({std::this_thread::get_id(), false, {}});
}

ErrorDialogHold::~ErrorDialogHold() {
    // A parked dialog is shown before the entry is removed; the entry's index is computed from its
    // pointer into the vector.
    show();
    std::lock_guard<std::mutex> g(e_.core.errors.mutex);
    ErrorState& s = e_.core.errors;
    if (ErrorState::HeldDialog* hold = hold_of_this_thread(s)) s.holds.erase(s.holds.begin() + (hold - s.holds.data()));
}

bool ErrorDialogHold::holding() const {
    std::lock_guard<std::mutex> g(e_.core.errors.mutex);
    ErrorState::HeldDialog* hold = hold_of_this_thread(e_.core.errors);
    return hold && hold->held;
}

// Clears held and moves the request out under the lock, then shows it after releasing the lock, so
// a second call does nothing.
void ErrorDialogHold::show() {
    ErrorDialogRequest request;
    {
        std::lock_guard<std::mutex> g(e_.core.errors.mutex);
        ErrorState::HeldDialog* hold = hold_of_this_thread(e_.core.errors);
        if (!hold || !hold->held) return;
        hold->held = false;
        request = std::move(hold->request);
    }
    run_error_dialog(e_, request);
}

void show_fatal_message_box(Engine& e, int32_t code, const std::string& caption, std::string_view format,
                            std::initializer_list<FormatArg> args) {
    // Unlike report, this records the box as fatal with code kept as given, but leaves
    // error_dialog_shown and the location fields alone.
    std::string text = message_box_text(format, args);
    {
        std::lock_guard<std::mutex> g(e.core.errors.mutex);
        e.core.errors.reports.push_back({code, 1, text});
    }
    write_maker_note(e, nullptr, format_text("error %d: %s", {code, text}));
    if (e.platform.dialogs) e.platform.dialogs->message_box(caption, text);
    request_close(e, CloseReason::FatalReport);
}

void show_message_box(Engine& e, const std::string& caption, std::string_view format,
                      std::initializer_list<FormatArg> args) {
    // Nothing is recorded or written to the log; the box is only shown.
    std::string text = message_box_text(format, args);
    if (e.platform.dialogs) e.platform.dialogs->message_box(caption, text);
}

bool get_path_basename(std::string& out, std::string_view path) {
    size_t cut = std::string_view::npos;
    // Only one-byte characters are tested as separators. For example "C:\tools\vim" gives "vim",
    // while "dir/" gives false.
    for_each_sjis_char(path, [&](size_t i, size_t n) {
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) cut = i;
    });
    out.clear();
    if (cut == std::string_view::npos || cut + 1 == path.size()) return false;
    out = std::string(path.substr(cut + 1));
    return true;
}

bool editor_line_arguments(std::string_view editor_basename, const std::string& path, int32_t line,
                           std::vector<std::string>& args) {
    // The editors of the Windows tradition, with their command lines; q is the quote character
    // there. Words are split at '\x01' (written where the command line had a space).
    struct Row {
        const char* editor;
        const char* format;
        enum Order { LinePath, PathLine } order;
    };
    static constexpr Row windows_editors[] = {
        {"apsaly.exe", "\x01/j%d\x01%s", Row::LinePath},     {"EmEditor.exe", "\x01%s\x01/l\x01%d", Row::PathLine},
        {"Ginnie.exe", "\x01%s\x01/r%d", Row::PathLine},     {"GinnieFE.exe", "\x01%s\x01/r%d", Row::PathLine},
        {"Jcref.exe", "\x01%s\x01/r%d", Row::PathLine},      {"JmEdit2.exe", "\x01%s/%d", Row::PathLine},
        {"K2Editor.exe", "\x01%s\x01/j%d", Row::PathLine},   {"MIW.exe", "\x01%s+%d", Row::PathLine},
        {"oseditor2.exe", "\x01/j%d\x01%s", Row::LinePath},  {"otbedit.exe", "\x01%s\x01/r%d", Row::PathLine},
        {"QXW32.exe", "\x01-J%d\x01%s", Row::LinePath},      {"tepa.exe", "\x01/j%d\x01%s", Row::LinePath},
        {"TeraPad.exe", "\x01/jl=%d\x01%s", Row::LinePath},  {"whinny.exe", "\x01%s/%d", Row::PathLine},
        {"WZEDITOR.exe", "\x01%s\x01/j%d", Row::PathLine},   {"sakura.exe", "\x01%s\x01-Y=%d", Row::PathLine},
        {"hidemaru.exe", "\x01/j%d\x01%s", Row::LinePath},
        // Editors of this system.
        {"vi", "+%d\x01%s", Row::LinePath},                  {"vim", "+%d\x01%s", Row::LinePath},
        {"nvim", "+%d\x01%s", Row::LinePath},                {"gvim", "+%d\x01%s", Row::LinePath},
        {"nano", "+%d\x01%s", Row::LinePath},                {"emacs", "+%d\x01%s", Row::LinePath},
        {"emacsclient", "+%d\x01%s", Row::LinePath},         {"gedit", "+%d\x01%s", Row::LinePath},
        {"mousepad", "+%d\x01%s", Row::LinePath},            {"micro", "+%d\x01%s", Row::LinePath},
        {"kate", "-l\x01%d\x01%s", Row::LinePath},           {"kwrite", "-l\x01%d\x01%s", Row::LinePath},
        {"code", "-g\x01%s:%d", Row::PathLine},              {"codium", "-g\x01%s:%d", Row::PathLine},
        {"subl", "%s:%d", Row::PathLine},
    };
    // Both sides are lowercased, and the first row with an equal name wins.
    std::string wanted = sjis_lowercased(editor_basename);
    for (const Row& row : windows_editors) {
        if (sjis_lowercased(row.editor) != wanted) continue;
        args = row.order == Row::LinePath ? words_of(row.format, {line, path}) : words_of(row.format, {path, line});
        return true;
    }
    return false;
}

EditorCommand build_editor_command(std::string_view setting, const std::string& path, int32_t line) {
    std::vector<std::string> words;
    size_t i = 0;
    // Splits at blanks and tabs only; quotes are not interpreted, so a program path containing
    // spaces splits into words.
    while (i < setting.size()) {
        size_t start = setting.find_first_not_of(" \t", i);
        if (start == std::string_view::npos) break;
        size_t end = setting.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = setting.size();
        words.emplace_back(setting.substr(start, end - start));
        i = end;
    }
    EditorCommand cmd;
    // With no editor set, the path is given to xdg-open and the line is lost.
    if (words.empty()) {
        cmd.program = "xdg-open";
        cmd.args = {path};
        return cmd;
    }
    cmd.program = words[0];
    cmd.args.assign(words.begin() + 1, words.end());
    std::string base;
    // A program without a separator, or one ending in one, is matched by its whole word; "code
    // --wait" keeps "--wait" and adds "-g", "path:line".
    if (!get_path_basename(base, cmd.program)) base = cmd.program;
    std::vector<std::string> tail;
    // An unknown editor is given only the path, after its own arguments.
    if (!editor_line_arguments(base, path, line, tail)) tail = {path};
    cmd.args.insert(cmd.args.end(), tail.begin(), tail.end());
    return cmd;
}

}  // namespace vantox
