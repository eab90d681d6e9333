#include "platform/host_files.h"

#include <cerrno>

namespace vantox {

// Backends that cannot write (read-only doubles) refuse; the engine reports the error.
std::unique_ptr<HostFile> HostFiles::open_read_in(const std::string& base, std::string_view game_path) {
    return base.empty() ? open_read(game_path) : nullptr;
}

int HostFiles::make_folder(const std::string&, std::string_view) { return ENOSYS; }

int HostFiles::replace_file(const std::string&, std::string_view, std::span<const uint8_t>, bool) { return ENOSYS; }

}  // namespace vantox
