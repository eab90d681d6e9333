#include "platform/host_files.h"

#include <cerrno>

namespace vantox {

// Backends that cannot write (read-only doubles) refuse; the engine reports the error.
int HostFiles::make_folder(const std::string&, std::string_view) { return ENOSYS; }

int HostFiles::replace_file(const std::string&, std::string_view, std::span<const uint8_t>, bool) { return ENOSYS; }

HostFileInfo HostFiles::stat_path(std::string_view host_folder, std::string_view game_path) {
    HostFileInfo info;
    if (std::unique_ptr<HostFile> f = open_read(host_folder, game_path)) {
        info.exists = true;
        info.size = f->size();
    }
    return info;
}

int HostFiles::remove_folder(std::string_view, std::string_view) { return ENOSYS; }

std::string HostFiles::resolve_host_path(std::string_view, std::string_view) { return {}; }

}  // namespace vantox
