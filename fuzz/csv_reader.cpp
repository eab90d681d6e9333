// CSV data of any content: the scan ends, every element is a cut piece of the data (or the
// row-end element) within the item limit and without a NUL, and the count matches. One input in
// eight (first byte a multiple of 8) is also loaded by the two script commands in a small game:
// into a text array too short for it, counted, and into a number, which they refuse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/script_compiler.h"
#include "script_game.h"
#include "system/csv_reader.h"

namespace {

using namespace vantox;

constexpr const char* kCsvGame = R"(
var cells text 8
var n int = 0
script 0 main.txt
label SYSTEM_START
csvload 0 = "t.csv"; 1 = cells[0]
csvcount 0 = "t.csv"; 1 = 1; 2 = n
csvload 0 = "t.csv"; 1 = n
)";

std::vector<fuzzing::FuzzFile> csv_game() {
    builder::CompileOutput out = builder::compile_script_source(kCsvGame);
    if (!out.ok()) {
        std::fprintf(stderr, "the CSV game does not compile: %s\n", out.error.c_str());
        std::abort();
    }
    std::vector<fuzzing::FuzzFile> files;
    for (auto& [name, bytes] : out.files) files.push_back({name, bytes});
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t seen = 0;
    const char* begin = reinterpret_cast<const char*>(data);
    uint64_t n = vantox::scan_csv({data, size}, [&](std::string_view s) {
        ++seen;
        if (s.size() > vantox::kCsvItemMax || std::memchr(s.data(), 0, s.size())) __builtin_trap();
        bool inside = s.data() >= begin && s.data() + s.size() <= begin + size;
        if (!inside && s != vantox::kCsvRowEnd) __builtin_trap();
        return true;
    });
    if (n != seen || n > uint64_t(size) + 1) __builtin_trap();
    // A receiver that stops at once is asked once at most.
    uint64_t first = vantox::scan_csv({data, size}, [](std::string_view) { return false; });
    if (first > 1) __builtin_trap();

    if (size == 0 || data[0] % 8 != 0) return 0;
    static const std::vector<fuzzing::FuzzFile> game = csv_game();
    fuzzing::MemoryFolder folder;
    folder.files = game;
    folder.files.push_back({"t.csv", std::vector<uint8_t>(data, data + size)});
    fuzzing::run_script_game(folder, 1, 100);
    return 0;
}
