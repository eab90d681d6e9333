#pragma once
// HostFiles on a POSIX file system. Each component of a game name is converted to UTF-8 and
// taken as written when it exists; otherwise it is matched against the folder's entries
// ignoring ASCII letter case, from a listing cached per folder and refreshed when the folder's
// modification time changes. When several entries differ only in case, the first in byte order
// wins, so the choice does not depend on readdir order.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/host_files.h"

namespace vantox {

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

    // The host path a game name maps to, when every component exists; with last_may_be_new, a
    // last component that matches nothing is taken as written (a file about to be made).
    std::optional<std::string> host_path(std::string_view host_folder, std::string_view game_path,
                                         bool last_may_be_new = false);

private:
    struct Listing {
        int64_t mtime_sec = 0;
        int64_t mtime_nsec = 0;
        int64_t listed_sec = 0;
        std::map<std::string, std::string> by_folded;  // folded UTF-8 name -> name on disk
    };
    const Listing* listing(const std::string& host_folder);

    std::string current_folder_;
    std::string executable_;
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

}  // namespace vantox
