#pragma once
// Several game files in one fuzz input, and a game folder in memory that serves them.
//
// An input is a list of files, each [name length u8][name][size u32 LE][bytes]; a size past the
// end takes what is left. The seed writer encodes with the same functions, so seeds and mutations
// share the form and the fuzzer mutates names, sizes and contents alike.
#include <algorithm>
#include <cerrno>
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

// The game folder "." holding the files by name; folders are the prefixes of the names (and,
// when writable, the folders made). An optional executable stands for the running program.
// A writable folder takes what the engine writes (saves, copies, folders, deletions) in memory,
// the log among them, up to kWriteLimit bytes in all; every base folder is this one folder too.
class MemoryFolder final : public HostFiles {
public:
    static constexpr size_t kWriteLimit = size_t(64) << 20;

    std::vector<FuzzFile> files;
    std::vector<uint8_t> executable;
    bool has_executable = false;
    bool writable = false;

    using HostFiles::open_read;
    // Every installation folder is this one folder.
    std::unique_ptr<HostFile> open_read(std::string_view, std::string_view path) override {
        std::string name = normalise(path);
        for (const FuzzFile& f : files)
            if (normalise(f.name) == name) return std::make_unique<MemoryHostFile>(f.bytes);
        return nullptr;
    }
    // Unless writable nothing is written: most targets read games, and the log goes nowhere.
    std::unique_ptr<HostWriteFile> open_write(std::string_view, std::string_view path, HostWriteMode mode) override {
        if (!writable) return nullptr;
        FuzzFile* f = find(path);
        if (f && mode == HostWriteMode::CreateNew) return nullptr;
        if (!f) files.push_back(FuzzFile{normalise(path), {}});
        return std::make_unique<Writer>(*this, normalise(path));
    }
    bool remove_file(std::string_view, std::string_view path) override {
        std::string name = normalise(path);
        auto it = std::find_if(files.begin(), files.end(), [&](const FuzzFile& f) { return normalise(f.name) == name; });
        if (!writable || it == files.end()) return false;
        files.erase(it);
        return true;
    }
    int make_folder(const std::string&, std::string_view path) override {
        if (!writable) return ENOSYS;
        std::string name = normalise(path);
        if (find(name)) return EEXIST;
        if (!name.empty() && std::find(folders.begin(), folders.end(), name) == folders.end()) folders.push_back(name);
        return 0;
    }
    int replace_file(const std::string&, std::string_view path, std::span<const FilePiece> pieces,
                     bool create_only) override {
        if (!writable) return ENOSYS;
        std::vector<uint8_t> bytes;
        if (!join_pieces(pieces, bytes)) return EIO;
        if (is_folder(normalise(path))) return EISDIR;
        FuzzFile* f = find(path);
        if (f && create_only) return EEXIST;
        if (!charge(bytes.size())) return ENOSPC;
        if (!f) f = &files.emplace_back(FuzzFile{normalise(path), {}});
        f->bytes = std::move(bytes);
        return 0;
    }
    HostFileInfo stat_path(std::string_view, std::string_view path) override {
        HostFileInfo info;
        std::string name = normalise(path);
        if (!name.empty() && name.back() == '\\') return info;
        if (const FuzzFile* f = find(name)) return {true, false, f->bytes.size()};
        if (is_folder(name)) info.exists = info.is_folder = true;
        return info;
    }
    int remove_folder(std::string_view, std::string_view path) override {
        if (!writable) return ENOSYS;
        std::string name = normalise(path);
        while (!name.empty() && name.back() == '\\') name.pop_back();
        std::vector<HostFolderEntry> inside;
        if (!is_folder(name)) return ENOENT;
        if (list_folder(name, inside) && !inside.empty()) return ENOTEMPTY;
        folders.erase(std::remove(folders.begin(), folders.end(), name), folders.end());
        return 0;
    }
    std::string resolve_host_path(std::string_view, std::string_view path) override {
        std::string name = normalise(path);
        size_t slash = name.rfind('\\');
        if (slash != std::string::npos && !is_folder(name.substr(0, slash))) return {};
        for (char& c : name)
            if (c == '\\') c = '/';
        return "/game/" + name;
    }
    std::unique_ptr<HostFile> open_executable() override {
        if (!has_executable) return nullptr;
        return std::make_unique<MemoryHostFile>(executable);
    }
    bool list_folder(std::string_view path, std::vector<HostFolderEntry>& out) override {
        out.clear();
        std::string folder = normalise(path);
        if (!folder.empty()) folder += '\\';
        bool found = folder.empty();
        for (const std::string& made : folders) {
            if (made.size() <= folder.size() || made.compare(0, folder.size(), folder) != 0) continue;
            found = true;
            std::string rest = made.substr(folder.size());
            HostFolderEntry entry{rest.substr(0, rest.find('\\')), true};
            bool seen = false;
            for (const HostFolderEntry& e : out) seen |= e.name == entry.name;
            if (!seen && !entry.name.empty()) out.push_back(entry);
        }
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
    // The files stand in a folder /game of the host.
    std::string host_path_of(std::string_view path) override {
        if (!find(path)) return {};
        std::string host = "/game/" + normalise(path);
        std::replace(host.begin(), host.end(), '\\', '/');
        return host;
    }

private:
    class Writer final : public HostWriteFile {
    public:
        Writer(MemoryFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
        bool write(const void* data, size_t n) override {
            FuzzFile* f = folder_.find(name_);
            if (!f || !folder_.charge(n)) return false;
            const uint8_t* p = static_cast<const uint8_t*>(data);
            f->bytes.insert(f->bytes.end(), p, p + n);
            return true;
        }

    private:
        MemoryFolder& folder_;
        std::string name_;
    };

    FuzzFile* find(std::string_view path) {
        std::string name = normalise(path);
        for (FuzzFile& f : files)
            if (normalise(f.name) == name) return &f;
        return nullptr;
    }
    bool is_folder(const std::string& name) {
        if (name.empty()) return true;
        if (std::find(folders.begin(), folders.end(), name) != folders.end()) return true;
        std::vector<HostFolderEntry> inside;
        return !find(name) && list_folder(name, inside);
    }
    bool charge(size_t n) {
        if (n > kWriteLimit - written_) return false;
        written_ += n;
        return true;
    }
    std::vector<std::string> folders;
    size_t written_ = 0;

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
