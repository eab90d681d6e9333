// Fuzzed scripts in a valid game (script_frame.h): the script loader, threaded dispatch, argument
// decoding, the evaluator and the command handlers, for a few frames within an instruction budget.
// The input is script 0 with its sections plain, so that mutations reach the instructions; it is
// scrambled here as the builder would. Its last byte is not script: it chooses the frames in
// which window 0 is inactive and how the pauses end (run_script_game).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder/script_compiler.h"
#include "script_frame.h"
#include "script_game.h"

namespace {

using namespace vantox;

std::vector<fuzzing::FuzzFile> frame_files() {
    builder::CompileOutput out =
        builder::compile_script_source(std::string(fuzzing::kProbeCommandLines) + fuzzing::kScriptFrameHead +
                                       fuzzing::kScriptFrameMain);
    if (!out.ok()) {
        std::fprintf(stderr, "the script frame does not compile: %s\n", out.error.c_str());
        std::abort();
    }
    std::vector<fuzzing::FuzzFile> files;
    for (auto& [name, bytes] : out.files)
        if (name != script_file_name(0)) files.push_back({name, bytes});
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<fuzzing::FuzzFile> frame = frame_files();
    fuzzing::MemoryFolder folder;
    folder.files = frame;
    if (size == 0) return 0;
    std::vector<uint8_t> script(data, data + size - 1);
    builder::scramble_sections(script);
    folder.files.push_back({script_file_name(0), std::move(script)});
    fuzzing::run_script_game(folder, 6, 5000, data[size - 1]);
    return 0;
}
