/*
 * Implements the csvload and csvcount commands. Both check and load the named game file through
 * load_csv_file, then run scan_csv over its bytes. csvload stores each element the scan gives into
 * a string array variable. csvcount stores how many elements the scan gives. scan_csv makes one
 * pass, calls back once per element and stops as soon as the callback returns false.
 */
#include "system/csv_reader.h"

#include <string>

#include "base/sjis.h"
#include "core/engine.h"
#include "files/loader.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_util.h"
#include "script/variables.h"
#include "system/file_commands.h"

namespace vantox {

namespace {

// Passed to check_script_name so that a refused name is reported under the command that used it.
constexpr int kLoadCsv = command_code("csvload");
constexpr int kCountCsv = command_code("csvcount");
constexpr uint8_t kCr = 13, kLf = 10;

// The end of the last line end, stepping as the scan does: nothing after it is read.
size_t end_of_last_line(std::span<const uint8_t> d) {
    // Stays 0 when no CR or LF is found, so a file with no line end gives no elements at all.
    size_t last = 0;
    size_t i = 0;
    while (i < d.size()) {
        uint8_t c = d[i];
        if (c == kCr || c == kLf) {
            // CR LF is stepped as one line end. For example, in "a\r\nb" the CR at 1 moves i to 3,
            // so last is 3 and the "b" is never scanned.
            i += c == kCr && i + 1 < d.size() && d[i + 1] == kLf ? 2 : 1;
            last = i;
        } else {
            // A Shift-JIS lead byte takes its trail byte with it. The stepping must match
            // scan_csv's, so that the end falls on a byte the scan actually reaches.
            i += is_sjis_lead(c) ? 2 : 1;
        }
    }
    return last;
}

std::string_view item_text(std::span<const uint8_t> d, size_t start, size_t end) {
    // The view points into d, so it is valid only while the loaded data lives.
    std::string_view s(reinterpret_cast<const char*>(d.data()) + start, end - start);
    s = s.substr(0, s.find('\0'));
    return s.substr(0, sjis_prefix_length(s, kCsvItemMax));
}

// The file of id 0 as the loader gives it; false after a report.
bool load_csv_file(Engine& e, int code, FileLoadRecord& record) {
    using Id = Arg<"csvload">;  // csvcount's file is csvload's id
    // Lets Id("file") read the name for either command, whichever one is running.
    static_assert(Arg<"csvcount">("file").id() == Id("file").id());
    std::string name(arg_text(e, Id("file")));
    normalise_game_name(name);
    // game_file is true, so a name leading out of the game folder is refused here.
    if (check_script_name(e, code, name, true) < 0) return false;
    // Found first, so that a missing file is reported at the command's line.
    int found = search_all_sources(e, record, name, false);
    // -2 is reported as a pack that cannot be opened; any other value of 0 or below is reported as
    // a missing file.
    if (found <= 0) {
        report_script_error_fmt(e, found == -2 ? kErrPackCannotOpen : kErrFileMissing, 1, {name});
        return false;
    }
    return load_file(e, record, name, 1, 0) == 0;
}

}  // namespace

// The count includes the element whose callback returned false, because emit counts before
// calling.
uint64_t scan_csv(std::span<const uint8_t> d, const std::function<bool(std::string_view)>& element) {
    const size_t end = end_of_last_line(d);
    uint64_t count = 0;
    auto emit = [&](std::string_view text) {
        ++count;
        return element(text);
    };
    size_t start = 0;
    // pending means a comma has opened an item that the line end must close. line_blank and
    // item_blank stay true until a byte other than a quote, blank or comma is seen.
    bool pending = false, double_quote = false, single_quote = false, line_blank = true, item_blank = true;
    size_t i = 0;
    while (i < end) {
        uint8_t c = d[i];
        // Even an empty item is emitted. "a,,b\n" gives "a", "", "b" and "\r", so the count is 4.
        if (c == ',' && !double_quote && !single_quote) {
            if (!emit(item_text(d, start, i))) return count;
            start = ++i;
            item_blank = true;
            pending = true;
            continue;
        }
        if (c == kCr || c == kLf) {
            size_t len = c == kCr && i + 1 < d.size() && d[i + 1] == kLf ? 2 : 1;
            // A line with no comma emits no item, only its row end. For example, "abc\n" gives
            // just "\r".
            if (pending && !emit(item_text(d, start, i))) return count;
            pending = false;
            // Commas do not clear line_blank. So ",,\n" gives three empty items but no row end.
            if (!line_blank && !emit(kCsvRowEnd)) return count;
            i += len;
            start = i;
            double_quote = false;
            line_blank = item_blank = true;
            continue;
        }
        if (c == '"') {
            double_quote = !double_quote;
        } else if (c == '\'') {
            single_quote = !single_quote;
        } else if ((c == ' ' || c == '\t') && item_blank) {
            // A leading blank is dropped by moving the item's start past it.
            start = i + 1;
        } else {
            line_blank = item_blank = false;
            if (is_sjis_lead(c)) ++i;
        }
        ++i;
    }
    return count;
}

int cmd_load_csv(Engine& e) {
    using Id = ArgsOf<cmd_load_csv>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    FileLoadRecord record;
    if (!load_csv_file(e, kLoadCsv, record)) return -1;
    // Without a result argument the file is still checked and loaded, but nothing is stored.
    if (!arg_present(e, Id("result"))) return 0;
    ArgReference ref = arg_reference(e, Id("result"));
    VariableRecord* v = variable_record(e, ref.variable);
    int64_t index = 0;
    scan_csv(record.data, [&](std::string_view text) {
        // A number variable is reported by the store (fatal); elements past the array's end
        // could not be stored, so the scan ends there.
        if (!v || v->type != 3) {
            store_string_element(e, ref.variable, index, text);
            return false;
        }
        // index only advances on a store, so at most element_count items are written.
        if (index >= v->element_count) return false;
        store_string_element(e, ref.variable, index++, text);
        return true;
    });
    return 0;
}

int cmd_count_csv(Engine& e) {
    using Id = ArgsOf<cmd_count_csv>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // Without both arguments the command ends before the file is even checked or loaded.
    if (!arg_present(e, Id("count")) || !arg_present(e, Id("result"))) return 0;
    FileLoadRecord record;
    if (!load_csv_file(e, kCountCsv, record)) return -1;
    // The callback never stops the scan, so n counts every element, including row ends.
    uint64_t n = scan_csv(record.data, [](std::string_view) { return true; });
    ArgReference ref = arg_reference(e, Id("result"));
    store_int_element(e, ref.variable, machine::element_of(ref), int64_t(n));
    return 0;
}

}  // namespace vantox
