#pragma once
// The four error reporters. A six-digit code selects a text (vtbin\vte.vbn, or a built-in
// one); script reports get a header naming the script file and line. The first report of a run
// is shown in the error dialog; a fatal one sets closing_flag. Every report is also kept in
// e.core.errors.reports.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "core/error_codes.h"

namespace vantox {

struct Engine;
struct ErrorState;

// Where in the scripts a report points.
struct ScriptPlace {
    std::string script;
    int32_t line = 1;
};
// The running task's place; false when no script runs.
bool current_script_place(const Engine& e, ScriptPlace& out);

// The formatting reporters use the code's text as a format for args. Only the text is a
// format: the header (which holds the script's name) never is.
void report_script_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args);
void report_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args);
void report_script_error(Engine& e, int32_t code, uint8_t fatal);
// A script report at the place of a command whose failure is found after the script went on.
void report_script_error_fmt_at(Engine& e, const ScriptPlace& place, int32_t code, uint8_t fatal,
                                std::initializer_list<FormatArg> args);
void report_error(Engine& e, int32_t code, uint8_t fatal);

std::string get_error_text(const Engine& e, int32_t code);
// The header of a script report; the name is copied as it is, never read as a format.
std::string script_error_header(std::string_view script_name, int32_t line);

// Fills the table from the file's bytes; stops at the end of the data and drops a text that
// has no terminator. Only the first 256 entries are kept.
void parse_error_texts(ErrorState& s, std::span<const uint8_t> file);

// Shows the error dialog for the first report of the run only.
void show_error_dialog(Engine& e, const std::string& text);

// While one lives, the error dialog of a report made on its thread is held back, and shown by
// show() or at its end. A thread that reports while it holds engine_lock takes one before the
// lock and lets the lock go before the dialog shows: the GUI thread that shows it may be
// waiting for that lock.
class ErrorDialogHold {
public:
    explicit ErrorDialogHold(Engine& e);
    ~ErrorDialogHold();
    ErrorDialogHold(const ErrorDialogHold&) = delete;
    ErrorDialogHold& operator=(const ErrorDialogHold&) = delete;
    bool holding() const;  // a dialog waits
    void show();

private:
    Engine& e_;
};

// The message box of a failure outside scripts that ends the run (the sound thread's): kept
// among the reports as fatal under code, written as the maker's line, shown, and only then
// closing_flag is set, so that nothing closes under the box.
void show_fatal_message_box(Engine& e, int32_t code, const std::string& caption, std::string_view format,
                            std::initializer_list<FormatArg> args = {});
// A system-modal OK box for failures outside scripts; an empty caption is the system's own.
void show_message_box(Engine& e, const std::string& caption, std::string_view format,
                      std::initializer_list<FormatArg> args = {});

// The part of path after its last '\' or '/', two-byte characters stepped over whole; empty
// (and false) when there is none or the path ends in a separator.
bool get_path_basename(std::string& out, std::string_view path);

// The command that opens a script at a line in the user's editor: $VISUAL, else $EDITOR (with
// any arguments it carries), else the desktop's default opener. Editors known to take a line
// get it in their own syntax.
struct EditorCommand {
    std::string program;
    std::vector<std::string> args;
};
EditorCommand build_editor_command(std::string_view editor_setting, const std::string& path, int32_t line);
// The arguments for a known editor (matched by base name, ignoring case), or false.
bool editor_line_arguments(std::string_view editor_basename, const std::string& path, int32_t line,
                           std::vector<std::string>& args);

}  // namespace vantox
