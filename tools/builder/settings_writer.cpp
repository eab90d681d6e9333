/*
 * Turns three sections of a game source into engine files: the player's settings, the project
 * settings and the error texts. Each build_*_section reads the section's key and value entries
 * into a value set, refusing a bad number or an unknown key with a "line N: ..." error, then hands
 * the set to the matching write_* function, which lays it out at the offsets formats gives. Each
 * section stores its file in out only after every entry has passed, so a refused section leaves
 * out as it was.
 */
#include "builder/settings_writer.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "builder/error_texts.h"

namespace vantox::builder {

namespace {

// Reads the whole value as one u32; base 0 takes decimal, 0x hex and leading-0 octal, so "0x20"
// and "32" agree, and "-1" wraps to the largest unsigned long long and fails the range test.
bool parse_number(const SourceEntry& entry, uint32_t& out, std::string& error) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(entry.value.c_str(), &end, 0);
    // strtoull consumes nothing of an empty value and leaves end on its terminator, so only the
    // empty test refuses it; *end refuses trailing text such as "12px".
    if (entry.value.empty() || *end != '\0' || v > 0xFFFFFFFFull) {
        error = "line " + std::to_string(entry.line) + ": '" + entry.value + "' is not a number";
        return false;
    }
    out = uint32_t(v);
    return true;
}

// Space-separated bytes; an empty value gives an empty list, which replaces the default order
// rather than keeping it.
bool parse_byte_list(const SourceEntry& entry, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    std::istringstream words(entry.value);
    std::string w;
    while (words >> w) {
        uint32_t v = 0;
        if (!parse_number({entry.key, w, entry.line}, v, error) || v > 255) {
            // Replaces parse_number's message, so a non-number and a number above 255 are both
            // reported as not a byte.
            error = "line " + std::to_string(entry.line) + ": '" + w + "' is not a byte";
            return false;
        }
        out.push_back(uint8_t(v));
    }
    return true;
}

// Always returns false, so callers return its result directly.
bool unknown_key(const SourceEntry& entry, std::string& error) {
    error = "line " + std::to_string(entry.line) + ": unknown key '" + entry.key + "'";
    return false;
}

}  // namespace

// Four bytes per value at offset 4 × index: 32 values make 128 bytes.
std::vector<uint8_t> write_engine_settings(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> out(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) put_u32(out.data() + i * 4, values[i]);
    return out;
}

std::vector<uint32_t> default_engine_settings_values() {
    namespace idx = formats::engine_settings;
    // Every value not set below stays 0.
    std::vector<uint32_t> v(formats::kEngineSettingsValueCount, 0);
    v[idx::kMovieBackend] = 1;
    v[idx::kSseAllowed] = 1;
    v[idx::kSse2Allowed] = 1;
    v[idx::kWorkerCores] = 1;
    v[idx::kOutputMode] = 0;  // fit
    v[idx::kDrawing] = 2;     // render level 1, Direct3D off
    return v;
}

// The caption closes the file, so the buffer is the fixed part up to kCaption plus the caption's
// bytes; the zero fill leaves order bytes past a short list at 0, and a list longer than its area
// is cut to it.
std::vector<uint8_t> write_project_settings(const ProjectSettingsSource& p) {
    namespace at = formats::project_settings;
    std::vector<uint8_t> out(at::kCaption + p.caption.size(), 0);
    put_u32(&out[at::kWidth], p.width);
    put_u32(&out[at::kHeight], p.height);
    put_u32(&out[at::kVisible], p.visible);
    for (size_t i = 0; i < p.image_order.size() && i < at::kImageOrderSize; ++i) out[at::kImageOrder + i] = p.image_order[i];
    for (size_t i = 0; i < p.sound_order.size() && i < at::kSoundOrderSize; ++i) out[at::kSoundOrder + i] = p.sound_order[i];
    put_u32(&out[at::kTickMode], p.tick_mode);
    put_u32(&out[at::kDebug], p.debug);
    put_u32(&out[at::kSound], p.sound);
    put_u32(&out[at::kResizable], p.resizable);
    put_u32(&out[at::kFrameStyle], p.frame_style);
    put_u16(&out[at::kCaptionLength], uint16_t(p.caption.size()));
    std::copy(p.caption.begin(), p.caption.end(), out.begin() + at::kCaption);
    return out;
}

// A zeroed header holding the entry count, then per entry the code as a u32, the text's bytes and
// a 0 terminator: code 5 with text "ab" adds 7 bytes.
std::vector<uint8_t> write_error_texts(const std::vector<ErrorTextSource>& texts) {
    std::vector<uint8_t> out(formats::kErrorTextEntriesOffset, 0);
    put_u32(&out[formats::kErrorTextCountOffset], uint32_t(texts.size()));
    for (const ErrorTextSource& t : texts) {
        size_t at = out.size();
        out.resize(at + 4);
        put_u32(&out[at], t.code);
        out.insert(out.end(), t.text.begin(), t.text.end());
        out.push_back(0);
    }
    return out;
}

// Starts from the defaults, so a section lists only what it changes; a key given twice keeps its
// last value.
bool build_settings_section(const SourceSection& s, BuildOutput& out, std::string& error) {
    namespace idx = formats::engine_settings;
    static const std::pair<const char*, int> names[] = {
        {"movie_backend", idx::kMovieBackend},   {"sse", idx::kSseAllowed},
        {"sse2", idx::kSse2Allowed},             {"worker_cores", idx::kWorkerCores},
        {"keep_desktop_mode", idx::kKeepDesktopMode}, {"output_mode", idx::kOutputMode},
        {"drawing", idx::kDrawing},              {"caption_double_click", idx::kCaptionDoubleClick},
        {"system_variable_69", idx::kSystemVariable69},
    };
    std::vector<uint32_t> values = default_engine_settings_values();
    for (const SourceEntry& e : s.entries) {
        int index = -1;
        for (const auto& [name, i] : names)
            if (e.key == name) index = i;
        // "value.N" sets any of the 32 values by its index.
        if (index < 0 && e.key.rfind("value.", 0) == 0) {
            uint32_t n = 0;
            // Parses the index after "value." (so "value.0x1F" is 31) and takes it only below the
            // value count; a bad index falls to unknown_key, whose message replaces
            // parse_number's.
            if (parse_number({e.key, e.key.substr(6), e.line}, n, error) && n < values.size()) index = int(n);
        }
        if (index < 0) return unknown_key(e, error);
        if (!parse_number(e, values[size_t(index)], error)) return false;
    }
    out[formats::kEngineSettingsFile] = write_engine_settings(values);
    return true;
}

// A key given twice keeps its last value; a key left out keeps ProjectSettingsSource's default.
bool build_project_section(const SourceSection& s, BuildOutput& out, std::string& error) {
    ProjectSettingsSource p;
    for (const SourceEntry& e : s.entries) {
        uint32_t* number = e.key == "width"         ? &p.width
                           : e.key == "height"      ? &p.height
                           : e.key == "visible"     ? &p.visible
                           : e.key == "tick_mode"   ? &p.tick_mode
                           : e.key == "debug"       ? &p.debug
                           : e.key == "sound"       ? &p.sound
                           : e.key == "resizable"   ? &p.resizable
                           : e.key == "frame_style" ? &p.frame_style
                                                    : nullptr;
        if (number) {
            if (!parse_number(e, *number, error)) return false;
        } else if (e.key == "image_order") {
            if (!parse_byte_list(e, p.image_order, error)) return false;
        } else if (e.key == "sound_order") {
            if (!parse_byte_list(e, p.sound_order, error)) return false;
        } else if (e.key == "caption") {
            // Converted here, so the length test below counts the Shift-JIS bytes the engine
            // reads.
            p.caption = source_text_to_sjis(e.value);
        } else {
            return unknown_key(e, error);
        }
    }
    // The engine refuses the whole game at start for a value it does not take, so the build
    // refuses it here, at the value's line (or the section's, for a value left at its default).
    namespace at = formats::project_settings;
    // The line of the key's last entry, the one whose value was kept, or the section's own line
    // when the key is absent.
    auto line_of = [&](std::string_view key) {
        int line = s.line;
        for (const SourceEntry& e : s.entries)
            if (e.key == key) line = e.line;
        return "line " + std::to_string(line) + ": ";
    };
    std::vector<uint8_t> file = write_project_settings(p);
    // The range test reads the written bytes back through the lambda, so it checks exactly what
    // the engine will read.
    if (const at::ValueRange* r = at::value_out_of_range([&](uint32_t offset) { return get_u32(&file[offset]); })) {
        bool side = r->offset == at::kWidth || r->offset == at::kHeight;
        uint32_t value = get_u32(&file[r->offset]);
        std::string takes = "the engine takes " + std::to_string(r->min) + " to " + std::to_string(r->max);
        // When the reported side is 0 the message asks for the other side to be 0 as well; for any
        // other width or height it gives the range and the both-zero case.
        error = line_of(r->key) + r->key + " = " + std::to_string(value) + ": " +
                (side && value == 0 ? std::string("needs ") + (r->offset == at::kWidth ? "height" : "width") +
                                          " = 0 as well (both 0: the desktop's size); otherwise " + takes
                 : side             ? takes + " (or width = 0 and height = 0 together: the desktop's size)"
                                    : takes);
        return false;
    }
    // Tested after the ranges, so an overlong caption is reported only once every other value
    // passes.
    if (p.caption.size() > at::kMaxCaptionLength) {
        error = line_of("caption") + "the caption is " + std::to_string(p.caption.size()) +
                " bytes in Shift-JIS: the engine takes at most " + std::to_string(at::kMaxCaptionLength) +
                " (a Japanese character takes 2)";
        return false;
    }
    out[formats::kProjectSettingsFile] = std::move(file);
    return true;
}

bool build_error_texts_section(const SourceSection& s, BuildOutput& out, std::string& error) {
    // The game's own texts first (the engine keeps the first 256 entries and the first of a
    // code), then a default for every other code the engine reports.
    std::vector<ErrorTextSource> texts;
    // Codes the section gives; a default is added only for a code not among them, while a code
    // given twice keeps both entries in source order.
    std::set<uint32_t> given;
    for (const SourceEntry& e : s.entries) {
        ErrorTextSource t;
        // The key is the error code, so it is what gets parsed as the number; the value is the
        // text.
        if (!parse_number({e.key, e.key, e.line}, t.code, error)) return false;
        t.text = source_text_to_sjis(e.value);
        given.insert(t.code);
        texts.push_back(t);
    }
    // Defaults follow the game's texts in default_error_texts' order, converted from UTF-8 rather
    // than from the source text form.
    for (const DefaultErrorText& d : default_error_texts())
        if (!given.count(d.code)) texts.push_back({d.code, utf8_to_sjis(d.text)});
    out[formats::kErrorTextsFile] = write_error_texts(texts);
    return true;
}

}  // namespace vantox::builder
