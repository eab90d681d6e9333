// The top level of the build: one writer per section kind. A new kind of game data adds its
// row here and its writer in a file of its own.
#include <algorithm>
#include <filesystem>
#include <span>
#include <sstream>

#include "base/format_constants.h"
#include "base/sjis.h"
#include "builder/game_source.h"
#include "builder/movie_files.h"
#include "builder/pack_writer.h"
#include "builder/save_writer.h"
#include "builder/script_compiler.h"
#include "builder/settings_writer.h"
#include "builder/sound_files.h"

namespace vantox::builder {

namespace {

using SectionWriter = bool (*)(const SourceSection&, BuildOutput&, std::string&);

struct SectionKind {
    const char* name;
    SectionWriter write;
};

constexpr SectionKind kSectionKinds[] = {
    {"settings", build_settings_section},        // vtcfg.dat
    {"project", build_project_section},          // vtbin\vtcfg.vbn
    {"error_texts", build_error_texts_section},  // vtbin\vte.vbn
    {"scripts", build_scripts_section},          // vtbin\vtc, vtt, vtt_list, vtv, vtl, vtt%05d
    {"sounds", build_sounds_section},            // generated WAV and Ogg Vorbis files
    {"movies", build_movies_section},            // generated MPEG-1 movies
    {"packs", build_packs_section},              // *.vpf of built and source files
    {"saves", build_saves_section},              // save\*.sd
};

}  // namespace

bool build_game(const GameSource& source, BuildOutput& out, std::string& error, bool packs_loose, BuildNotes* notes) {
    // A game whose source gives no error texts still needs the file of them to start: it gets
    // the standard ones, before any pack is made so that a pack may hold them.
    bool error_texts_done = false;
    for (const SourceSection& s : source.sections) error_texts_done |= s.name == "error_texts";
    auto standard_error_texts = [&] {
        if (error_texts_done || !out.count(formats::kCommandListFile) || out.count(formats::kErrorTextsFile)) return;
        error_texts_done = true;
        build_error_texts_section(SourceSection{}, out, error);
    };
    for (const SourceSection& s : source.sections) {
        const SectionKind* kind = nullptr;
        for (const SectionKind& k : kSectionKinds)
            if (s.name == k.name) kind = &k;
        if (!kind) {
            error = "line " + std::to_string(s.line) + ": unknown section [" + s.name + "]";
            return false;
        }
        if (s.name == "packs") standard_error_texts();
        SectionWriter write = packs_loose && kind->write == build_packs_section ? build_packs_section_loose : kind->write;
        if (notes) {
            for (SectionPlace* place : {&notes->first, s.name == "project" ? &notes->project
                                                       : s.name == "scripts" ? &notes->scripts : &notes->first})
                if (place->source.empty()) *place = {notes->source, s.line};
        }
        if (notes && s.name == "scripts") {
            // The one section that names other files.
            std::vector<NamedFile> named;
            std::vector<std::string> warnings;
            if (!build_scripts_section(s, out, error, named, &warnings, &notes->start_label)) return false;
            for (const NamedFile& f : named)
                notes->uses.push_back({f.kind, sjis_to_utf8(f.name), notes->source, int(f.line), s.folder});
            for (const std::string& w : warnings) notes->warnings.push_back(notes->source + ": " + w);
        } else if (!write(s, out, error)) {
            return false;
        }
        // Before a later [packs] section takes them.
        if (notes)
            for (const auto& entry : out) notes->made.insert(entry.first);
    }
    standard_error_texts();
    return true;
}

namespace {

// Whether a regular file answers the relative name (UTF-8, '/' or '\\' between folders) under
// folder, each part matched ignoring ASCII letter case as the engine matches game files.
bool file_beside(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    auto folded = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return t;
    };
    fs::path at = folder.empty() ? fs::path(".") : fs::path(folder);
    std::string rest = name;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::istringstream parts(rest);
    std::string part;
    std::error_code ec;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        bool found = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(at, ec)) {
            if (folded(entry.path().filename().string()) != folded(part)) continue;
            at = entry.path();
            found = true;
            break;
        }
        if (!found) return false;
    }
    return fs::is_regular_file(at, ec);
}

}  // namespace

std::vector<std::string> missing_file_warnings(const BuildNotes& notes) {
    static constexpr std::string_view kImageExtensions[] = {".png", ".bmp", ".jpg", ".gif"};
    static constexpr std::string_view kSoundExtensions[] = {".ogg", ".wav"};
    std::vector<std::string> warnings;
    for (const NamedFileUse& use : notes.uses) {
        std::span<const std::string_view> extensions =
            use.kind == 0 ? std::span<const std::string_view>(kImageExtensions) : std::span<const std::string_view>(kSoundExtensions);
        // A name with an extension of its kind is taken as it is; any other gets each in turn.
        std::string lower = output_file_name(use.name);
        std::vector<std::string> candidates;
        for (std::string_view ext : extensions)
            if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
                candidates = {use.name};
        if (candidates.empty())
            for (std::string_view ext : extensions) candidates.push_back(use.name + std::string(ext));
        auto there = [&](const std::string& c) {
            return notes.made.count(sjis_lowercased(utf8_to_sjis(output_file_name(c)))) || file_beside(use.folder, c);
        };
        bool found = false;
        for (const std::string& c : candidates) found = found || there(c);
        if (found) continue;
        if (use.kind == 1 && candidates.front() != use.name && there(use.name)) {
            warnings.push_back(use.source + ": line " + std::to_string(use.line) + ": warning: sound \"" + use.name +
                               "\" is a file of a type the engine does not play: use Ogg Vorbis or WAV (the game "
                               "stops with error 100030 there)");
            continue;
        }
        warnings.push_back(use.source + ": line " + std::to_string(use.line) + ": warning: " +
                           (use.kind == 0 ? "image \"" : "sound \"") + use.name +
                           "\" is no file beside the source, in a pack or made by the build (the game " +
                           (use.kind == 0 ? "shows one transparent pixel for it)" : "leaves the sound unloaded)"));
    }
    return warnings;
}

std::string game_start_refusal(const BuildNotes& notes) {
    auto at = [](const SectionPlace& p) { return p.source + ": line " + std::to_string(p.line) + ": "; };
    if (notes.scripts.source.empty())
        return at(notes.first) + "the game has no [scripts] section, so the engine has nothing to start: add one "
                                 "with a script (script 0 main.txt) that has the line label " +
               std::string(formats::kStartLabel);
    if (notes.project.source.empty())
        return at(notes.first) + "the game has no [project] section, whose settings the engine reads first to "
                                 "start: add [project] with at least width = 640 and height = 480";
    if (!notes.start_label)
        return at(notes.scripts) + "no script defines the label " + formats::kStartLabel +
               ", where the engine starts the game: put label " + formats::kStartLabel +
               " before the game's first line";
    return "";
}

}  // namespace vantox::builder
