// vtbuild: writes a game's data files from their readable source form.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "builder/compiler_side.h"
#include "builder/game_source.h"
#include "builder/reference_doc.h"
#include "builder/save_writer.h"

namespace {

// Prints a save file as text; 1 when it is damaged.
int dump_save(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vtbuild: cannot read %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    bool intact = vantox::builder::dump_save_file(bytes, text);
    std::fputs(text.c_str(), stdout);
    return intact ? 0 : 1;
}

int write_reference(const char* path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << vantox::builder::reference_markdown();
    if (!out) {
        std::fprintf(stderr, "vtbuild: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--dump-save") return dump_save(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--reference") return write_reference(argv[2]);
    // Started by the engine of a development folder (as system/ZEVid/ZEVid).
    if (argc == 2 && std::string(argv[1]) == "vt") return vantox::builder::run_compiler_side();
    if (argc != 3) {
        std::fprintf(stderr, "usage: vtbuild SOURCE OUTPUT-FOLDER\n"
                             "       vtbuild --dump-save FILE   prints a save file as text\n"
                             "       vtbuild --reference FILE   writes the command reference (docs/commands.md)\n"
                             "       vtbuild vt                 the engine's script compiler (development mode)\n"
                             "SOURCE is a source file, or a folder whose *.vts files are read in name order.\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(argv[1], ec)) {
        for (const auto& entry : fs::directory_iterator(argv[1], ec))
            if (entry.path().extension() == ".vts") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(argv[1]);
    }
    vantox::builder::BuildOutput output;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vtbuild: cannot read %s\n", file.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        vantox::builder::GameSource source;
        std::string error;
        if (!vantox::builder::parse_game_source(text.str(), source, error, file.parent_path().string()) ||
            !vantox::builder::build_game(source, output, error)) {
            std::fprintf(stderr, "vtbuild: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    }
    std::string error;
    if (!vantox::builder::write_build_output(output, argv[2], error)) {
        std::fprintf(stderr, "vtbuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
