#pragma once
// HostFiles on a POSIX file system. Each component of a game name is converted to UTF-8 and
// taken as written when it exists; otherwise it is matched against the folder's entries
// ignoring ASCII letter case, from a listing cached per folder and refreshed when the folder's
// modification time changes. When several entries differ only in case, the first in byte order
// wins, so the choice does not depend on readdir order.

#include <sys/stat.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/host_files.h"

namespace vantox {

// Opens without blocking, so a FIFO or device under a file's name cannot stall the engine in
// open(), and keeps the descriptor only for a regular file: the descriptor, or -1 with errno set.
// info, when given, receives the file's status.
int open_regular_fd(const std::string& path, int flags, uint64_t* size = nullptr, struct ::stat* info = nullptr);
// The check of open_regular_fd on a descriptor opened otherwise: fd, or -1 (closed, errno set);
// -1 passes through.
int keep_regular_fd(int fd, uint64_t* size = nullptr, struct ::stat* info = nullptr);

class PosixHostFiles final : public HostFiles {
public:
    // current_folder: the host folder relative game names start from; executable: the host
    // path open_executable opens.
    explicit PosixHostFiles(std::string current_folder = ".", std::string executable = "/proc/self/exe");

    using HostFiles::open_read;
    std::unique_ptr<HostFile> open_read(std::string_view host_folder, std::string_view game_path) override;
    std::unique_ptr<HostWriteFile> open_write(std::string_view host_folder, std::string_view game_path,
                                              HostWriteMode mode) override;
    bool remove_file(std::string_view host_folder, std::string_view game_path) override;
    std::unique_ptr<HostFile> open_executable() override;
    bool list_folder(std::string_view game_path, std::vector<HostFolderEntry>& out) override;
    void forget_listings() override;
    std::string host_path_of(std::string_view game_path) override;

    bool leaves_folder(std::string_view host_folder, std::string_view game_path) override;

    // Save data (host_files_posix_write.cpp).
    int make_folder(const std::string& base, std::string_view game_path) override;
    using HostFiles::replace_file;
    int replace_file(const std::string& base, std::string_view game_path, std::span<const FilePiece> pieces,
                     bool create_only) override;
    HostFileInfo stat_path(std::string_view host_folder, std::string_view game_path) override;
    int remove_folder(std::string_view host_folder, std::string_view game_path) override;
    std::string resolve_host_path(std::string_view host_folder, std::string_view game_path) override;
    // The steps of replace_file, for tests of what a crash or a failure at each one leaves.
    enum class ReplaceStep { Create, Write, Flush, Rename, FlushFolder };
    // Called before each step with the bytes written so far; a non-zero result fails the step
    // with that error number.
    std::function<int(ReplaceStep, uint64_t)> replace_observer;
    // Most bytes handed to one write call (pieces in memory are gathered into one call up to it).
    size_t write_chunk = size_t(1) << 20;
    // false skips the flushes to disk, so that benchmarks can measure them apart.
    bool flush_to_disk = true;
    // Names beneath their folder are resolved by the kernel beneath the folder's descriptor, so
    // that a link out of the folder, even one swapped in while the call runs, fails the call.
    // Where the kernel cannot (ENOSYS), and with this false (for tests), the name is checked
    // before it is used instead.
    bool resolve_beneath = true;

private:
    struct Listing {
        int64_t mtime_sec = 0;
        int64_t mtime_nsec = 0;
        int64_t listed_sec = 0;
        std::map<std::string, std::string> by_folded;  // folded UTF-8 name -> name on disk
    };
    const Listing* listing(const std::string& host_folder);
    // Where an operation on a game name takes place: a name beneath its folder is taken below
    // the folder's descriptor; any other by its host path.
    struct Place {
        int folder = -1;   // the folder's descriptor (owned), for a name beneath it
        std::string base;  // the folder's host path
        std::string name;  // below the folder ("." for the folder itself), else the host path
        std::string path;  // the host path
        Place() = default;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place();
        bool beneath() const { return folder >= 0; }
    };
    // 0, or the error number: ENOENT when a folder on the way, or with last_may_be_new false the
    // last component, matches nothing.
    int place_of(std::string_view host_folder, std::string_view game_path, bool last_may_be_new, Place& out);
    // A descriptor of name (relative to the place's folder), opened with flags and resolved
    // beneath the folder when the place is; -1 with errno set (EXDEV for a link out).
    int open_in(const Place& place, const std::string& name, int flags, mode_t mode = 0);
    // The folder holding the place's name, opened as open_in opens, and last its last component.
    // A name that leads out through a link is refused (EXDEV) though the caller's call would not
    // follow its last link, so that every call refuses the same names.
    int open_parent(const Place& place, std::string& last);
    // The host path a game name maps to, when every component exists (with last_may_be_new, a
    // last component that matches nothing is taken as written), links not looked at; base
    // receives the folder relative names start from.
    std::optional<std::string> find_path(std::string_view host_folder, std::string_view game_path,
                                         bool last_may_be_new, std::string* base = nullptr);

    std::string current_folder_;
    std::string executable_;
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

}  // namespace vantox
