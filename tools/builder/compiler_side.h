#pragma once
// The script compiler's side of the engine's development mode. Started by the engine as
// `system/ZEVid/ZEVid vt` in the game folder, the builder compiles the game source found there
// (*.vts, in name order) and hands the compiled project (vtbin) over through the engine's two
// shared-memory blocks (see base/compiler_link_format.h); files the source generates (sounds)
// are written into the folder. Compile errors go to standard error with the source file and
// line. The player's settings, save fixtures and packs are left out: in development the game
// runs from its loose files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "builder/game_source.h"

namespace vantox::builder {

// What the compiler hands over.
struct LinkHandOver {
    int8_t result = 0;  // 1 success
    uint32_t file_count = 0;
    uint32_t block_size = 0;  // as announced; block may be shorter or longer
    std::vector<uint8_t> block;
    std::string working_folder;  // host path
    std::string message;         // a failed compile's, e.g. "game.vts: line 13: ..."
};

// The hand-over of a successful compile: every file as name length, name, size, data.
LinkHandOver hand_over_of(const BuildOutput& files, const std::string& working_folder);

// Compiles the *.vts sources of folder; false with "FILE: line N: ..." in error. The only script
// of a source is named by the source's file name, so that reports name the file its lines are
// in. With stamps, the generated files (sounds, movies) whose source lines are unchanged since
// the stamps were written, and which are still there as they were written, are not made again;
// stamps then holds the record to write for every generated file of the source.
bool compile_project_folder(const std::string& folder, BuildOutput& out, std::string& error,
                            std::map<std::string, std::string>* stamps = nullptr);

// Speaks the protocol with the engine that started this process: 0 once the engine took the
// hand-over, 1 when the engine's blocks cannot be found or it went away.
int hand_over_to_engine(const LinkHandOver& h);

// The file in the game folder that records, for each file the build generated there, the
// source line it came from and its size: one "NAME<tab>SECTION<tab>LINE<tab>SIZE" a line.
inline constexpr const char* kGeneratedStampFile = ".vtbuild-generated";

// The whole `vt` run in the current folder: 0 compiled and handed over, 1 otherwise.
int run_compiler_side();

}  // namespace vantox::builder
