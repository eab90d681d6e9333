#include "builder/compiler_side.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/compiler_link_format.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "platform/posix/shared_memory_posix.h"

namespace vantox::builder {

namespace {

namespace f = formats;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void write_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t read_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A block the engine made, mapped for this process; null when it does not exist.
struct Mapping {
    uint8_t* data = nullptr;
    size_t size = 0;
    ~Mapping() {
        if (data) ::munmap(data, size);
    }
};
bool map_block(const char* name, pid_t engine, Mapping& m) {
    int fd = ::shm_open(posix_block_name(name, engine).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    m.data = static_cast<uint8_t*>(p);
    m.size = size_t(st.st_size);
    return true;
}

std::atomic_ref<uint32_t> flag(uint8_t* block, size_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset));
}

// The sections that make the compiled project; the others are the player's files and release
// packaging.
bool is_project_section(const std::string& name) { return name != "packs" && name != "saves" && name != "settings"; }
bool is_generating_section(const std::string& name) { return name == "sounds" || name == "movies"; }

// Where write_build_output puts a file of that game name.
std::filesystem::path host_path_in(const std::string& folder, std::string name) {
    sjis_replace(name, '\\', '/');
    return std::filesystem::path(folder) / sjis_to_utf8(name);
}

// What a generated file's stamp says without its size: the section and the line it came from.
std::string stamp_source(const SourceSection& s, const SourceEntry& e) { return s.name + "\t" + e.key + " = " + e.value; }

std::map<std::string, std::string> read_stamps(const std::string& folder) {
    std::map<std::string, std::string> stamps;
    std::ifstream in(std::filesystem::path(folder) / kGeneratedStampFile);
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) stamps[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return stamps;
}

// Drops the entries whose files are there as an earlier start made them from the same line;
// stamps gets the record of each kept file, to_make what each remaining one's will say.
void keep_generated_files(const std::string& folder, GameSource& source, std::map<std::string, std::string>& stamps,
                          std::map<std::string, std::string>& to_make) {
    const std::map<std::string, std::string> old = read_stamps(folder);
    for (SourceSection& s : source.sections) {
        if (!is_generating_section(s.name)) continue;
        std::erase_if(s.entries, [&](const SourceEntry& e) {
            std::string name = output_file_name(e.key);
            auto it = old.find(name);
            std::error_code ec;
            uintmax_t size = std::filesystem::file_size(host_path_in(folder, name), ec);
            if (it == old.end() || ec || it->second != stamp_source(s, e) + "\t" + std::to_string(size)) {
                to_make[name] = stamp_source(s, e);
                return false;
            }
            stamps[name] = it->second;
            return true;
        });
    }
}

// Written only when it changes, and not at all for a game that generates nothing. One that
// cannot be written only costs the next start the time to make the files again.
void write_stamps(const std::string& folder, const std::map<std::string, std::string>& stamps) {
    if (stamps == read_stamps(folder)) return;
    std::string text;
    for (const auto& [name, stamp] : stamps) text += name + "\t" + stamp + "\n";
    std::ofstream out(std::filesystem::path(folder) / kGeneratedStampFile, std::ios::binary | std::ios::trunc);
    out << text;
}

// The source's one script takes the source file's name.
void name_script_by_source(BuildOutput& out, const std::string& source_file) {
    auto it = out.find(f::kScriptListFile);
    if (it == out.end()) return;
    std::vector<uint8_t>& list = it->second;
    // Header of 8 bytes, the count, then number, name length, name and 16 bytes.
    if (list.size() < 20 || read_u32(list.data() + 8) != 1) return;
    const size_t length = read_u32(list.data() + 16);
    if (list.size() != 20 + length + 16) return;
    const std::string name = utf8_to_sjis(source_file);
    list.erase(list.begin() + 20, list.begin() + 20 + long(length));
    list.insert(list.begin() + 20, name.begin(), name.end());
    write_u32(list.data() + 16, uint32_t(name.size()));
}

}  // namespace

LinkHandOver hand_over_of(const BuildOutput& files, const std::string& working_folder) {
    LinkHandOver h;
    h.result = 1;
    h.working_folder = working_folder;
    for (const auto& [name, data] : files) {
        put_u32(h.block, uint32_t(name.size() + 1));
        h.block.insert(h.block.end(), name.begin(), name.end());
        h.block.push_back(0);
        put_u32(h.block, uint32_t(data.size()));
        h.block.insert(h.block.end(), data.begin(), data.end());
    }
    h.file_count = uint32_t(files.size());
    h.block_size = uint32_t(h.block.size());
    return h;
}

bool compile_project_folder(const std::string& folder, BuildOutput& out, std::string& error,
                            std::map<std::string, std::string>* stamps) {
    namespace fs = std::filesystem;
    std::vector<std::string> sources;
    if (!game_source_files(folder, sources, error)) return false;
    BuildNotes notes;
    for (const fs::path file : sources) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        GameSource source;
        std::string what;
        bool ok = in.good() || in.eof();
        if (ok) ok = parse_game_source(text.str(), source, what, file.parent_path().string());
        if (ok) {
            std::erase_if(source.sections, [](const SourceSection& s) { return !is_project_section(s.name); });
            std::map<std::string, std::string> to_make;
            if (stamps) keep_generated_files(folder, source, *stamps, to_make);
            BuildOutput built;
            notes.source = file.filename().string();
            ok = build_game(source, built, what, false, &notes);
            if (ok) name_script_by_source(built, file.filename().string());
            for (auto& [name, data] : built) {
                auto made = to_make.find(name);
                if (stamps && made != to_make.end()) (*stamps)[name] = made->second + "\t" + std::to_string(data.size());
                out[name] = std::move(data);
            }
        }
        if (!ok) {
            error = file.filename().string() + ": " + (what.empty() ? std::string("cannot be read") : what);
            return false;
        }
    }
    // For whoever started the engine from a terminal; the game runs all the same.
    for (const std::string& warning : notes.warnings) std::fprintf(stderr, "vtbuild: %s\n", warning.c_str());
    for (const std::string& warning : missing_file_warnings(notes)) std::fprintf(stderr, "vtbuild: %s\n", warning.c_str());
    return true;
}

int hand_over_to_engine(const LinkHandOver& h) {
    const pid_t engine = ::getppid();
    Mapping first;
    if (!map_block(link::kFirstBlockName, engine, first) || first.size < link::kFirstBlockSize) {
        std::fputs("vtbuild vt: no engine to hand the project to (start the game's vantox instead)\n", stderr);
        return 1;
    }
    uint8_t* b = first.data;
    b[link::kResult] = uint8_t(h.result);
    write_u32(b + link::kFileCount, h.file_count);
    write_u32(b + link::kSecondBlockSize, h.block_size);
    // The working folder of a compile that succeeded, else the compiler's message, cut to the
    // room there is at a character's end.
    std::string text = h.result == 1 ? h.working_folder : h.message;
    size_t length = std::min(text.size(), link::kFirstBlockSize - link::kFolderText - 1);
    while (length < text.size() && length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    std::memset(b + link::kFolderText, 0, link::kFirstBlockSize - link::kFolderText);
    std::memcpy(b + link::kFolderText, text.data(), length);
    flag(b, link::kCompilerDone).store(1, std::memory_order_release);
    // The engine makes the second block at once; it may also end (its own limit) or die.
    for (int waited = 0; flag(b, link::kEngineReady).load(std::memory_order_acquire) != 1; waited += 10) {
        if (::getppid() != engine || waited > 60000) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Mapping second;
    if (!map_block(link::kSecondBlockName, engine, second)) return 1;
    if (!h.block.empty()) std::memcpy(second.data, h.block.data(), std::min(h.block.size(), second.size));
    return h.result == 1 ? 0 : 1;
}

int run_compiler_side() {
    char cwd[4096];
    std::string folder = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    // Printed for whoever started the engine from a terminal, and handed to the engine to show.
    auto failed = [](const std::string& message) {
        std::fprintf(stderr, "vtbuild: %s\n", message.c_str());
        LinkHandOver h;
        h.message = message;
        return hand_over_to_engine(h);
    };
    BuildOutput out;
    std::string error;
    std::map<std::string, std::string> stamps;
    if (!compile_project_folder(folder, out, error, &stamps)) return failed(error);
    if (folder.size() + 1 > link::kFirstBlockSize - link::kFolderText)
        return failed("the game folder's path is too long for the engine: " + folder);
    // The compiled project goes over in memory; files the source generates (sounds, movies) are
    // game files like any other, found by their type in the folder.
    BuildOutput project, generated;
    for (auto& [name, data] : out) (name.rfind("vtbin\\", 0) == 0 ? project : generated).emplace(name, data);
    if (!write_build_output(generated, folder, error)) return failed(error);
    write_stamps(folder, stamps);
    LinkHandOver h = hand_over_of(project, folder);
    if (h.block.size() > UINT32_MAX) return failed("the compiled project is larger than 4 GB");
    return hand_over_to_engine(h);
}

}  // namespace vantox::builder
