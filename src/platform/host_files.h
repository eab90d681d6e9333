#pragma once
// Game files on the host. The engine names files as the game does: Shift-JIS, '\' between
// folders, relative to the current folder (the game folder) or to a folder of the installation,
// with any letter case. The host service maps such a name to a file on disk. The installation's
// folders are given as the host's own bytes, never converted: a folder whose name has no
// Shift-JIS form must still be found.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantox {

// An open file, read by position so that several readers need no shared file pointer.
class HostFile {
public:
    virtual ~HostFile() = default;
    virtual uint64_t size() const = 0;
    // Reads up to n bytes at pos: the count read (short only at the end of the file), or -1.
    virtual int64_t read_at(uint64_t pos, void* buf, size_t n) = 0;
    // Exactly n bytes at pos, or false.
    bool read_exact(uint64_t pos, void* buf, size_t n) { return read_at(pos, buf, n) == int64_t(n); }
    // Whether the name it was opened by still names this same file, unchanged in size and
    // time of change, so that a reader may keep it open between uses; false when unknown.
    virtual bool still_current() { return false; }
};

// A file whose bytes are already in memory (the caller keeps them alive).
class MemoryHostFile final : public HostFile {
public:
    explicit MemoryHostFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    int64_t read_at(uint64_t pos, void* buf, size_t n) override {
        if (pos >= bytes_.size()) return 0;
        size_t k = n < bytes_.size() - pos ? n : size_t(bytes_.size() - pos);
        if (k) std::memcpy(buf, bytes_.data() + pos, k);
        return int64_t(k);
    }

private:
    std::span<const uint8_t> bytes_;
};

// A piece of a file being written: bytes in memory, or, when source is set, length bytes of
// that open file from offset, so that parts of an old file can be kept without reading them
// into memory first.
struct FilePiece {
    std::span<const uint8_t> bytes;
    HostFile* source = nullptr;
    uint64_t offset = 0, length = 0;
    uint64_t size() const { return source ? length : bytes.size(); }
};

// Whether a game name stays beneath the folder it is taken from as written: relative, and no ".."
// climbs above where it started. Links on the way are the host service's to follow.
bool name_stays_beneath(std::string_view game_path);

// The bytes the pieces stand for, joined; false when a source cannot be read.
bool join_pieces(std::span<const FilePiece> pieces, std::vector<uint8_t>& out);

// A file opened for writing.
class HostWriteFile {
public:
    virtual ~HostWriteFile() = default;
    // Writes all n bytes, or false.
    virtual bool write(const void* data, size_t n) = 0;
};

enum class HostWriteMode {
    Append,     // created when missing
    CreateNew,  // fails when a file of that name exists
};

// What a name is on disk.
struct HostFileInfo {
    bool exists = false;
    bool is_folder = false;
    uint64_t size = 0;  // of a regular file
};

struct HostFolderEntry {
    std::string name;  // Shift-JIS, as on disk (letter case kept)
    bool is_folder = false;
};

class HostFiles {
public:
    virtual ~HostFiles() = default;
    // host_folder: the host path relative game names start from; empty for the current folder.
    // Only regular files are opened: anything else (a FIFO, a device) is refused without waiting.
    // A relative name that never climbs above its folder is taken only where it stays in that
    // folder with its symbolic links followed: a link out of it fails the call (EXDEV where an
    // error number is returned), a link that stays inside works. The folder itself may be
    // reached through links. Absolute and climbing names are the caller's to refuse or allow.

    // A regular file for reading, or null when none matches the game name.
    virtual std::unique_ptr<HostFile> open_read(std::string_view host_folder, std::string_view game_path) = 0;
    std::unique_ptr<HostFile> open_read(std::string_view game_path) { return open_read({}, game_path); }
    // A file for writing; a new file takes the name as written, an existing one is matched
    // ignoring case as for reading. Null when it cannot be opened.
    virtual std::unique_ptr<HostWriteFile> open_write(std::string_view host_folder, std::string_view game_path,
                                                      HostWriteMode mode) = 0;
    // Removes a file; false when none matches or it cannot be removed.
    virtual bool remove_file(std::string_view host_folder, std::string_view game_path) = 0;
    // The running executable itself (it may carry an appended pack).
    virtual std::unique_ptr<HostFile> open_executable() = 0;
    // The entries of a folder ("." and ".." left out); false when it cannot be read.
    virtual bool list_folder(std::string_view game_path, std::vector<HostFolderEntry>& out) = 0;
    // Whether the game name, a relative one that never climbs above host_folder, leads out of
    // that folder through a symbolic link, so that every call above would refuse it.
    virtual bool leaves_folder(std::string_view /*host_folder*/, std::string_view /*game_path*/) { return false; }
    // The host path of an existing file (a program to start), matched as open_read matches it,
    // links followed wherever they lead; empty when none.
    virtual std::string host_path_of(std::string_view /*game_path*/) { return {}; }
    // Forgets cached folder listings; call after the engine itself created or removed files.
    virtual void forget_listings() = 0;

    // --- Files the engine writes (save data) ---
    // These name a file by a host folder `base` (as host_folder above; empty: the current
    // folder) and a game name below it, so that a player's data can live outside a game folder
    // that cannot be written; open_read(base, ...) reads it back. Results are 0 or the system's
    // error number (errno).
    // Makes base (with its parents) and then the folder game_path below it, when missing.
    virtual int make_folder(const std::string& base, std::string_view game_path);
    // Puts bytes into the file whole. A crash, a power cut or a failure at any moment leaves the
    // name holding either its old bytes or the new ones, never a mixture: the bytes go to a
    // temporary file beside it, which is flushed to disk and renamed over the old one before
    // the folder itself is flushed. create_only: fails with EEXIST when the file exists. The
    // bytes are the pieces one after another; a source that cannot be read fails it with EIO.
    virtual int replace_file(const std::string& base, std::string_view game_path, std::span<const FilePiece> pieces,
                             bool create_only);
    int replace_file(const std::string& base, std::string_view game_path, std::span<const uint8_t> bytes,
                     bool create_only) {
        const FilePiece whole{bytes};
        return replace_file(base, game_path, std::span<const FilePiece>(&whole, 1), create_only);
    }

    // --- Files and folders scripts handle (file commands) ---
    // What the game name names (a file, a folder or nothing); a name ending in a separator
    // names nothing.
    virtual HostFileInfo stat_path(std::string_view host_folder, std::string_view game_path);
    // Removes an empty folder: 0 or the system's error number.
    virtual int remove_folder(std::string_view host_folder, std::string_view game_path);
    // The host path (UTF-8) the game name maps to, its last component taken as written when
    // nothing matches it; empty when a folder on the way does not exist. For the desktop to open:
    // links are followed wherever they lead.
    virtual std::string resolve_host_path(std::string_view host_folder, std::string_view game_path);
};

}  // namespace vantox
