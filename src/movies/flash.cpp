// The Flash movie commands. The child window and the control are the platform's; this keeps
// the state the scripts see and never asks a control that is not there.

#include "movies/flash.h"

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"
#include "platform/flash_host.h"
#include "platform/platform.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_commands.h"
#include "script/variables.h"
#include "movies/flash_bridge.h"

namespace vantox {

namespace {

// The longest working folder plus file name that cmd_flash_open accepts; a longer pair is reported
// as a missing file, the same as a failed search.
constexpr size_t kMaxFlashPath = 260;

// ウィンドウを生成できませんでした。
constexpr const char* kNoWindowText =
    "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x82\xF0\x90\xB6\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// ATL.DLLが見つかりませんでした。
constexpr const char* kNoPlayerText =
    "ATL.DLL\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// 変数 %s が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n確認してください。
constexpr const char* kNoVariableText =
    "\x95\xCF\x90\x94 %s \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\r\n"
    "\x83\x8B\x81[\x83g\x82\xCC\x95\xCF\x90\x94\x82\xC9\x82\xC8\x82\xC1\x82\xC4\x82\xA2\x82\xE9\x82\xA9\x81" "A\x82\xDC\x82\xBD"
    "\x90\xAE\x90\x94\x82\xAA\x8Ai\x94[\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x82\xA9\x81" "A\r\n\x8Am\x94" "F\x82\xB5\x82\xC4"
    "\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B";

// Null when the platform has no Flash host, so each caller checks it, directly or through
// has_control, before calling through it.
FlashHost* host(Engine& e) { return e.platform.flash; }

// A control counts only after create_flash_host raised use_count and while the host is there; the
// queries below answer 0 otherwise and never call the host.
bool has_control(const Engine& e) { return e.movies.flash.use_count > 0 && e.platform.flash; }

void destroy_flash_window(Engine& e) {
    FlashState& f = e.movies.flash;
    // The flag is cleared even without a host, because cmd_flash_open sets it for a window that is
    // only a record.
    if (f.window && host(e)) host(e)->destroy_window();
    f.window = 0;
}

}  // namespace

bool parse_flash_integer(std::string_view t, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    // A lone sign or an empty text fails at the next check, so "", "+" and "-" give false.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    uint64_t v = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        uint64_t d = uint64_t(t[i] - '0');
        // Checks before multiplying that v * 10 + d stays within limit. Positive example: v =
        // 922337203685477580 with d = 8 gives (limit - 8) / 10 = 922337203685477579, so the call
        // fails; with d = 7 it passes and gives INT64_MAX.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // The negative limit is 2^63, and unsigned 0 - v wraps to INT64_MIN's bit pattern, so
    // "-9223372036854775808" parses without signed overflow.
    value = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

int32_t create_flash_host(Engine& e, std::string_view name) {
    FlashState& f = e.movies.flash;
    // The player load is tried once per engine, so the missing-player box appears only on the
    // first play.
    if (!f.player_tried) {
        f.player_tried = 1;
        f.player_loaded = host(e) && host(e)->load_player();
        if (!f.player_loaded) {
            show_message_box(e, "", kNoPlayerText);
            return 0;
        }
    }
    // Once the player was found missing, later plays fail silently.
    if (!f.player_loaded) return 0;
    // With no file named the control gets no movie and shows nothing.
    if (name.empty()) return 0;
    FileLoadRecord file;
    FlashMovie movie;
    FlashBridge bridge = FlashBridge::added;
    std::string why;
    // A damaged movie is refused before the player sees it.
    bool ok = load_file(e, file, name, 0, 1) == 0;
    if (!ok) why = "the file cannot be read";
    else ok = prepare_flash_movie(file.data, movie.bytes, bridge, why);
    // A read failure and a refused movie both raise the same script error, with the file name and
    // the reason.
    if (!ok) {
        report_script_error_fmt(e, kErrFlashFailed, 0, {name, why});
        return 0;
    }
    // Movies without the bridge still go to the host; only the log records that their queries will
    // answer 0.
    if (bridge != FlashBridge::added) {
        const char* kind = bridge == FlashBridge::as3 ? "ActionScript 3" : bridge == FlashBridge::old ? "before version 5" : "LZMA";
        write_log(e, "", "Flash %s (%s): the frame and variable queries give 0", {name, std::string_view(kind)});
    }
    movie.name = std::string(name);
    movie.bridged = bridge == FlashBridge::added;
    int32_t frames = host(e)->create_control(movie);
    // A negative count from the host means there is no control, and use_count rises only on
    // success, which has_control and release_flash_control depend on.
    if (frames < 0) return 0;
    ++f.use_count;
    return frames;
}

void release_flash_control(Engine& e) {
    FlashState& f = e.movies.flash;
    // Keeps use_count from going below zero, so the host is never asked to release a control it
    // did not create.
    if (f.use_count <= 0) return;
    --f.use_count;
    if (host(e)) host(e)->release_control();
}

void release_flash(Engine& e) {
    release_flash_control(e);
    destroy_flash_window(e);
}

int32_t is_flash_playing(Engine& e) { return has_control(e) && host(e)->playing() ? 1 : 0; }

int32_t get_flash_frame(Engine& e) { return has_control(e) ? host(e)->current_frame() : 0; }

int64_t read_flash_root_variable(Engine& e, std::string_view name) {
    if (!has_control(e)) return 0;
    std::string text;
    int64_t value = 0;
    // A false return from the host or text that is not a strict integer both show the message
    // naming the variable, and the result is 0.
    if (host(e)->root_variable(std::string(name), text) && parse_flash_integer(text, value)) return value;
    show_message_box(e, "", kNoVariableText, {name});
    return 0;
}

int cmd_flash_open(Engine& e) {
    using Id = ArgsOf<cmd_flash_open>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    FlashState& f = e.movies.flash;
    int32_t* fields[] = {&f.x, &f.y, &f.width, &f.height};
    // Indexes fields by id - Id("x"), so x, y, width and height must be consecutive ids in the
    // array's order; combine_value applies the argument's operator to the old field, and the
    // result is cut to 32 bits.
    for (Id id = Id("x"); id <= Id("height"); ++id)
        if (arg_present(e, id))
            *fields[id - Id("x")] = int32_t(uint32_t(uint64_t(combine_value(arg_operator(e, id), *fields[id - Id("x")], arg_int(e, id)))));
    const int32_t value = int32_t(uint32_t(uint64_t(arg_int(e, Id("value")))));
    if (arg_present(e, Id("file"))) {
        std::string name(arg_text(e, Id("file")));
        lowercase_path(name);
        sjis_replace(name, '/', '\\');
        const auto& w0 = e.windows.window_records[0];
        // When a file is named, each omitted coordinate is reset to 0 and each omitted size to
        // window 0's base size (0 without window 0), rather than keeping earlier values.
        if (!arg_present(e, Id("x"))) f.x = 0;
        if (!arg_present(e, Id("y"))) f.y = 0;
        if (!arg_present(e, Id("width"))) f.width = w0 ? w0->base_width : 0;
        if (!arg_present(e, Id("height"))) f.height = w0 ? w0->base_height : 0;
        // The engine reads the movie for the player, so packs serve it as they serve images.
        FileLoadRecord where;
        if (e.core.paths.working_folder.size() + name.size() > kMaxFlashPath || search_all_sources(e, where, name, false) <= 0) {
            report_script_error_fmt(e, kErrFileMissing, 1, {name});
            return -1;
        }
        f.file_name = name;
        // Naming a new file clears active until it plays, so flashinfo's frame, stored value and
        // total frames read 0 meanwhile.
        f.active = 0;
    }
    if (!arg_present(e, Id("play")) || arg_int(e, Id("play")) != 1) return 0;
    // One window and one control at a time: a new play replaces the old ones.
    release_flash(e);
    // Without a host this falls through: the window is only recorded, and create_flash_host shows
    // the missing-player box on its first try and returns 0.
    if (!host(e) || !host(e)->create_window(f.x, f.y, f.width, f.height)) {
        // Without a player the window is only a record: nothing draws in it.
        if (host(e)) {
            show_message_box(e, "", kNoWindowText);
            return 0;
        }
    }
    f.window = 1;
    f.total_frames = create_flash_host(e, f.file_name);
    f.stored_value = value;
    f.active = 1;
    return 0;
}

int cmd_flash_close(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_flash_close>::code) < 0) return -1;
    release_flash(e);
    FlashState& f = e.movies.flash;
    f.file_name.clear();
    f.active = 0;
    f.stored_value = 0;
    f.total_frames = 0;
    return 0;
}

int cmd_flash_info(Engine& e) {
    using Id = ArgsOf<cmd_flash_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    FlashState& f = e.movies.flash;
    // Only the first query present, in id order, is written to result, because the loop breaks
    // after the first store; an id not matched by a case, the last in the range, gives the total
    // frames.
    for (Id id = Id("playing"); id <= Id("frames"); ++id) {
        if (!arg_present(e, id)) continue;
        int64_t v = 0;
        switch (id.id()) {
        case Id("playing").id(): v = is_flash_playing(e); break;
        case Id("movie_value").id(): v = read_flash_root_variable(e, "vantox"); break;
        case Id("x").id(): v = f.x; break;
        case Id("y").id(): v = f.y; break;
        case Id("width").id(): v = f.width; break;
        case Id("height").id(): v = f.height; break;
        case Id("frame").id(): v = f.active ? get_flash_frame(e) : 0; break;
        case Id("stored_value").id(): v = f.active ? f.stored_value : 0; break;
        default: v = f.active ? f.total_frames : 0; break;
        }
        ArgReference ref = arg_reference(e, Id("result"));
        store_int_element(e, ref.variable, ref.element, v);
        break;
    }
    return 0;
}

}  // namespace vantox
