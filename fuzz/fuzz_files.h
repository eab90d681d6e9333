#pragma once
// Several game files in one fuzz input, and a game folder in memory that serves them.
//
// An input is a list of files, each [name length u8][name][size u32 LE][bytes]; a size past the
// end takes what is left. The seed writer encodes with the same functions, so seeds and mutations
// share the form and the fuzzer mutates names, sizes and contents alike.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace vantox::fuzzing {

struct FuzzFile {
    std::string name;  // a game name: lower case, '\' between folders
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> encode_files(const std::vector<FuzzFile>& files) {
    std::vector<uint8_t> out;
    for (const FuzzFile& f : files) {
        out.push_back(uint8_t(f.name.size()));
        out.insert(out.end(), f.name.begin(), f.name.begin() + (f.name.size() & 0xFF));
        uint32_t n = uint32_t(f.bytes.size());
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(n >> (8 * k)));
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

inline std::vector<FuzzFile> decode_files(std::span<const uint8_t> in, size_t max_files = 32) {
    std::vector<FuzzFile> out;
    size_t at = 0;
    while (at < in.size() && out.size() < max_files) {
        FuzzFile f;
        size_t n = in[at++];
        n = std::min(n, in.size() - at);
        f.name.assign(reinterpret_cast<const char*>(in.data() + at), n);
        at += n;
        uint32_t size = 0;
        for (int k = 0; k < 4 && at < in.size(); ++k) size |= uint32_t(in[at++]) << (8 * k);
        size_t take = std::min<size_t>(size, in.size() - at);
        f.bytes.assign(in.begin() + long(at), in.begin() + long(at + take));
        at += take;
        out.push_back(std::move(f));
    }
    return out;
}

// The game folder "." holding the files by name; folders are the prefixes of the names. An
// optional executable stands for the running program.
class MemoryFolder final : public HostFiles {
public:
    std::vector<FuzzFile> files;
    std::vector<uint8_t> executable;
    bool has_executable = false;

    using HostFiles::open_read;
    // Every installation folder is this one folder.
    std::unique_ptr<HostFile> open_read(std::string_view, std::string_view path) override {
        std::string name = normalise(path);
        for (const FuzzFile& f : files)
            if (normalise(f.name) == name) return std::make_unique<MemoryHostFile>(f.bytes);
        return nullptr;
    }
    // Nothing is written: the targets read games, and the log goes nowhere.
    std::unique_ptr<HostWriteFile> open_write(std::string_view, std::string_view, HostWriteMode) override {
        return nullptr;
    }
    bool remove_file(std::string_view, std::string_view) override { return false; }
    std::unique_ptr<HostFile> open_executable() override {
        if (!has_executable) return nullptr;
        return std::make_unique<MemoryHostFile>(executable);
    }
    bool list_folder(std::string_view path, std::vector<HostFolderEntry>& out) override {
        out.clear();
        std::string folder = normalise(path);
        if (!folder.empty()) folder += '\\';
        bool found = folder.empty();
        for (const FuzzFile& f : files) {
            std::string name = normalise(f.name);
            if (name.size() <= folder.size() || name.compare(0, folder.size(), folder) != 0) continue;
            found = true;
            std::string rest = name.substr(folder.size());
            size_t slash = rest.find('\\');
            HostFolderEntry entry{rest.substr(0, slash), slash != std::string::npos};
            bool seen = false;
            for (const HostFolderEntry& e : out) seen |= e.name == entry.name;
            if (!seen && !entry.name.empty()) out.push_back(entry);
        }
        return found;
    }
    void forget_listings() override {}

private:
    // Game names come as ".\pac\a.vpf" or "vtbin\vtc.vbn", in any letter case.
    static std::string normalise(std::string_view path) {
        while (path.size() >= 2 && path[0] == '.' && path[1] == '\\') path.remove_prefix(2);
        if (path == ".") path = {};
        std::string out(path);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
};

}  // namespace vantox::fuzzing
