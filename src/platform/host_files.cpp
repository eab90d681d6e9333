/*
 * Provides the shared helpers and default behaviour of HostFiles. One helper checks that a game
 * path stays inside its folder, another joins file pieces into one buffer. The default write and
 * folder calls refuse with ENOSYS, and stat_path gets a file's information by opening it.
 */
#include "platform/host_files.h"

#include <cerrno>

#include "base/sjis.h"

namespace vantox {

// Tracks folder depth segment by segment: '..' lowers it, while '.' and empty segments leave it.
// The path fails once the depth goes below zero, even if later segments climb back; 'a/../../a'
// goes 1, 0, -1, 0 and fails. A leading slash fails at once.
bool name_stays_beneath(std::string_view game_path) {
    if (!game_path.empty() && (game_path[0] == '\\' || game_path[0] == '/')) return false;
    int depth = 0;
    bool beneath = true;
    size_t start = 0;
    auto segment = [&](std::string_view s) {
        if (s == "..") --depth;
        else if (!s.empty() && s != ".") ++depth;
        beneath = beneath && depth >= 0;
    };
    // Split at '\' and '/' that are characters of their own, never at a trail byte.
    for_each_sjis_char(game_path, [&](size_t i, size_t n) {
        if (n == 1 && (game_path[i] == '\\' || game_path[i] == '/')) {
            segment(game_path.substr(start, i - start));
            start = i + 1;
        }
    });
    segment(game_path.substr(start));
    return beneath;
}

// A piece without a source adds its own bytes, and any other piece is read from its source at its
// offset. On a failed read, false is returned with out partly filled and grown by that piece's
// length.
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
    // A path that cannot be opened reports exists false with the default size.
    if (std::unique_ptr<HostFile> f = open_read(host_folder, game_path)) {
        info.exists = true;
        info.size = f->size();
    }
    return info;
}

int HostFiles::remove_folder(std::string_view, std::string_view) { return ENOSYS; }

std::string HostFiles::resolve_host_path(std::string_view, std::string_view) { return {}; }

}  // namespace vantox
