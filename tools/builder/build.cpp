// The top level of the build: one writer per section kind. A new kind of game data adds its
// row here and its writer in a file of its own.
#include "base/format_constants.h"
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

bool build_game(const GameSource& source, BuildOutput& out, std::string& error, bool packs_loose) {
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
        if (!write(s, out, error)) return false;
    }
    standard_error_texts();
    return true;
}

}  // namespace vantox::builder
