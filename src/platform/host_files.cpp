#include "platform/host_files.h"

#include <cerrno>

namespace vantox {

bool join_pieces(std::span<const FilePiece> pieces, std::vector<uint8_t>& out) {
    out.clear();
    for (const FilePiece& p : pieces) {
        if (!p.source) {
            out.insert(out.end(), p.bytes.begin(), p.bytes.end());
            continue;
        }
        size_t at = out.size();
        out.resize(at + size_t(p.length));
        if (!p.source->read_exact(p.offset, out.data() + at, size_t(p.length))) return false;
    }
    return true;
}

// Backends that cannot write (read-only doubles) refuse; the engine reports the error.
int HostFiles::make_folder(const std::string&, std::string_view) { return ENOSYS; }

int HostFiles::replace_file(const std::string&, std::string_view, std::span<const FilePiece>, bool) { return ENOSYS; }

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
