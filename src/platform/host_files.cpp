#include "platform/host_files.h"

#include <cerrno>

namespace vantox {

// Backends that cannot write (read-only doubles) refuse; the engine reports the error.
int HostFiles::make_folder(const std::string&, std::string_view) { return ENOSYS; }

int HostFiles::replace_file(const std::string&, std::string_view, std::span<const uint8_t>, bool) { return ENOSYS; }

}  // namespace vantox
