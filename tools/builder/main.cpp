// vtbuild: writes a game's data files from their readable source form.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "builder/compiler_side.h"
#include "builder/game_source.h"
#include "builder/pack_writer.h"
#include "builder/reference_doc.h"
#include "builder/save_writer.h"
#include "platform/qt/flash_module.h"
#include "movies/movie_module.h"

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

bool read_bytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vtbuild: cannot read %s\n", path.c_str());
        return false;
    }
    // In one read: an engine is tens of megabytes.
    in.seekg(0, std::ios::end);
    bytes.resize(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "vtbuild: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Builds the game whose source is a file or a folder of *.vts files read in name order; false
// after a message, also when it makes no file at all. Files the scripts name that the game will
// not find are warned of.
bool build_source(const char* source_path, vantox::builder::BuildOutput& output, bool packs_loose) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    std::string error;
    if (fs::is_directory(source_path, ec)) {
        if (!vantox::builder::game_source_files(source_path, files, error)) {
            std::fprintf(stderr, "vtbuild: %s\n", error.c_str());
            return false;
        }
    } else if (fs::is_regular_file(source_path, ec)) {
        files.push_back(source_path);
    } else {
        std::fprintf(stderr, "vtbuild: %s: %s\n", source_path,
                     fs::exists(fs::symlink_status(source_path, ec)) ? "neither a game source file nor a folder of them"
                                                                     : "no such file or folder");
        return false;
    }
    vantox::builder::BuildNotes notes;
    for (const fs::path file : files) {
        std::vector<uint8_t> bytes;
        if (!read_bytes(file, bytes)) return false;
        vantox::builder::GameSource source;
        notes.source = file.string();
        if (!vantox::builder::parse_game_source(std::string(bytes.begin(), bytes.end()), source, error,
                                                file.parent_path().string()) ||
            !vantox::builder::build_game(source, output, error, packs_loose, &notes)) {
            std::fprintf(stderr, "vtbuild: %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "vtbuild: %s: nothing to build: no [section] that makes a game file ([project], "
                             "[scripts] and the like)\n", source_path);
        return false;
    }
    if (std::string refusal = vantox::builder::game_start_refusal(notes); !refusal.empty()) {
        std::fprintf(stderr, "vtbuild: %s\n", refusal.c_str());
        return false;
    }
    for (const std::string& warning : notes.warnings) std::fprintf(stderr, "vtbuild: %s\n", warning.c_str());
    for (const std::string& warning : vantox::builder::missing_file_warnings(notes))
        std::fprintf(stderr, "vtbuild: %s\n", warning.c_str());
    return true;
}

// The output of a game folder: false after a message when something other than a folder has the name.
bool output_folder_usable(const char* output_path) {
    std::error_code ec;
    const auto status = std::filesystem::status(output_path, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) return true;
    std::fprintf(stderr, "vtbuild: %s: not a folder: the game is written into a folder\n", output_path);
    return false;
}

// The engine's own file and the modules it loads from beside itself, wherever a link to it
// points; the engine first. False after a message when the engine cannot be read. A module the
// build did not make is named and left out: the game then runs without it.
bool engine_files(const char* engine_path, std::vector<std::filesystem::path>& files) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path engine = fs::canonical(engine_path, ec);
    if (ec || !fs::is_regular_file(engine, ec)) {
        std::fprintf(stderr, "vtbuild: cannot read %s\n", engine_path);
        return false;
    }
    files = {engine};
    const fs::path folder = engine.parent_path();
    for (const char* module : {vantox::kMovieModuleFile, vantox::kFlashModuleFile}) {
        if (fs::exists(folder / module, ec)) {
            files.push_back(folder / module);
            continue;
        }
        std::fprintf(stderr, "vtbuild: no %s in %s, the folder of the engine %s%s: the game runs without it\n",
                     module, folder.c_str(), engine_path,
                     fs::path(engine_path) == engine ? "" : (" (" + engine.string() + ")").c_str());
    }
    return true;
}

// vtbuild --executable ENGINE SOURCE OUTPUT-FILE [PREVIEW-BMP]: the modules travel inside the
// file, which then runs alone, as a player is given it.
int write_executable(const char* engine_path, const char* source_path, const char* output_path,
                     const char* preview_path) {
    std::vector<uint8_t> engine, preview, exe;
    if (std::filesystem::is_directory(output_path)) {
        std::fprintf(stderr, "vtbuild: %s: a folder: the game is written as one file\n", output_path);
        return 1;
    }
    std::vector<std::filesystem::path> files;
    if (!engine_files(engine_path, files) || !read_bytes(files[0], engine) ||
        (preview_path && !read_bytes(preview_path, preview)))
        return 1;
    std::vector<vantox::builder::CarriedModuleFile> modules;
    for (size_t i = 1; i < files.size(); ++i) {
        modules.push_back({files[i].filename().string(), {}});
        if (!read_bytes(files[i], modules.back().data)) return 1;
    }
    vantox::builder::BuildOutput output;
    if (!build_source(source_path, output, true)) return 1;
    std::vector<std::string> left_out;
    std::string error;
    if (!vantox::builder::write_single_file_game(engine, output, preview, exe, left_out, error, modules)) {
        std::fprintf(stderr, "vtbuild: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& name : left_out)
        std::fprintf(stderr, "vtbuild: %s is not part of the executable (the engine keeps it beside itself)\n",
                     name.c_str());
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!vantox::builder::write_bytes_to_file(output_path, exe)) {
        std::fprintf(stderr, "vtbuild: cannot write %s\n", output_path);
        return 1;
    }
    fs::permissions(output_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) {
        std::fprintf(stderr, "vtbuild: cannot make %s executable\n", output_path);
        return 1;
    }
    return 0;
}

// vtbuild --player-folder ENGINE SOURCE OUTPUT-FOLDER: the built game with a copy of the engine
// and of the modules it loads from beside itself, a folder a player runs as it stands.
int write_player_folder(const char* engine_path, const char* source_path, const char* output_path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    if (!engine_files(engine_path, files)) return 1;
    vantox::builder::BuildOutput output;
    if (!output_folder_usable(output_path) || !build_source(source_path, output, false)) return 1;
    std::string error;
    if (!vantox::builder::write_build_output(output, output_path, error)) {
        std::fprintf(stderr, "vtbuild: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    for (const fs::path& from : files) {
        // Whatever has the name goes first: a link there (to this very engine, in a game folder
        // made by hand) would otherwise be written through.
        const fs::path to = fs::path(output_path) / from.filename();
        fs::remove(to, ec);
        if (!fs::copy_file(from, to, ec)) {
            std::fprintf(stderr, "vtbuild: cannot copy %s to %s\n", from.c_str(), to.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--dump-save") return dump_save(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--reference") return write_reference(argv[2]);
    // Started by the engine of a development folder (as system/ZEVid/ZEVid).
    if (argc == 2 && std::string(argv[1]) == "vt") return vantox::builder::run_compiler_side();
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--executable")
        return write_executable(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (argc == 5 && std::string(argv[1]) == "--player-folder") return write_player_folder(argv[2], argv[3], argv[4]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vtbuild SOURCE OUTPUT-FOLDER\n"
                             "       vtbuild --executable ENGINE SOURCE OUTPUT-FILE [PREVIEW-BMP]\n"
                             "                                  the game as one executable: ENGINE with the\n"
                             "                                  whole game appended (a preview: a screen saver)\n"
                             "       vtbuild --player-folder ENGINE SOURCE OUTPUT-FOLDER\n"
                             "                                  the game as a folder a player runs: the built\n"
                             "                                  data, ENGINE and the modules beside it\n"
                             "       vtbuild --dump-save FILE   prints a save file as text\n"
                             "       vtbuild --reference FILE   writes the command reference (docs/commands.md)\n"
                             "       vtbuild vt                 the engine's script compiler (development mode)\n"
                             "SOURCE is a source file, or a folder whose *.vts files are read in name order.\n");
        return 2;
    }
    vantox::builder::BuildOutput output;
    if (!output_folder_usable(argv[2]) || !build_source(argv[1], output, false)) return 1;
    std::string error;
    if (!vantox::builder::write_build_output(output, argv[2], error)) {
        std::fprintf(stderr, "vtbuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
