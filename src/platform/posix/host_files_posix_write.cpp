// Save data on a POSIX file system: files replaced whole through a flushed temporary file and
// a rename, so that the name never holds a partly written file. The new bytes come as pieces
// (in memory, or ranges of an open file) and are written as they are, never joined first.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/sjis.h"
#include "platform/posix/host_files_posix.h"
#include "platform/posix/quit_signals.h"

namespace vantox {

namespace {

// mkdir -p: every missing folder of path.
int make_folders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        pos = slash + 1;
        if (partial.empty() || partial == "." || partial == "..") continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        struct stat st;
        if (::stat(partial.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

int flush_folder(int folder) {
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename is then as durable as they allow.
    return rc == EINVAL || rc == ENOTSUP ? 0 : rc;
}

// Renames within folder without replacing an existing file; where the file system cannot do that
// atomically the existence test and the rename are two steps.
int rename_new(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st;
    if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int PosixHostFiles::make_folder(const std::string& base, std::string_view game_path) {
    if (int rc = make_folders(base.empty() ? current_folder_ : base)) return rc;
    Place place;
    if (int rc = place_of(base, game_path, true, place)) return rc;
    std::string last;
    int folder = open_parent(place, last);
    if (folder < 0) return errno;
    int rc = ::mkdirat(folder, last.c_str(), 0777) != 0 && errno != EEXIST ? errno : 0;
    ::close(folder);
    if (rc != 0) return rc;
    forget_listings();
    int fd = open_in(place, place.name, O_PATH | O_DIRECTORY);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

HostFileInfo PosixHostFiles::stat_path(std::string_view host_folder, std::string_view game_path) {
    HostFileInfo info;
    // A trailing separator names the folder's contents, not a file or folder.
    if (!game_path.empty() && (sjis_find_last(game_path, '/') + 1 == game_path.size() || sjis_find_last(game_path, '\\') + 1 == game_path.size()))
        return info;
    Place place;
    if (place_of(host_folder, game_path, false, place) != 0) return info;
    int fd = open_in(place, place.name, O_PATH);
    if (fd < 0) return info;
    struct stat st;
    bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return info;
    info.exists = true;
    info.is_folder = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) info.size = uint64_t(st.st_size);
    return info;
}

int PosixHostFiles::remove_folder(std::string_view host_folder, std::string_view game_path) {
    Place place;
    if (int rc = place_of(host_folder, game_path, false, place)) return rc;
    std::string last;
    int folder = open_parent(place, last);
    if (folder < 0) return errno;
    int rc = ::unlinkat(folder, last.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    ::close(folder);
    if (rc != 0) return rc;
    forget_listings();
    return 0;
}

std::string PosixHostFiles::resolve_host_path(std::string_view host_folder, std::string_view game_path) {
    std::optional<std::string> path = find_path(host_folder, game_path, true);
    return path ? *path : std::string();
}

int PosixHostFiles::replace_file(const std::string& base, std::string_view game_path, std::span<const FilePiece> pieces,
                                 bool create_only) {
    // A quit signal's forced end waits for the file.
    quit_signals::WriteHold hold;
    Place place;
    if (int rc = place_of(base, game_path, true, place)) return rc;
    std::string last;
    int folder = open_parent(place, last);
    if (folder < 0) return errno;
    auto step = [&](ReplaceStep s, uint64_t done) { return replace_observer ? replace_observer(s, done) : 0; };
    uint64_t total = 0;
    for (const FilePiece& p : pieces) total += p.size();
    // One temporary name per file: a crash leaves at most one, which the next save reuses.
    std::string temporary = last + ".tmp";
    int rc = step(ReplaceStep::Create, 0);
    int fd = -1;
    if (rc == 0) {
        // Never through a link of that name, which could lead out of the folder.
        fd = keep_regular_fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK |
                                                                      O_CLOEXEC | O_NOCTTY,
                                      0666));
        if (fd < 0) rc = errno;
    }
    // Each write takes up to write_chunk bytes gathered from as many pieces as they span; the
    // bytes of a source file pass through one buffer on the way.
    std::vector<iovec> gather;
    std::vector<uint8_t> buffer;
    size_t piece = 0;
    uint64_t in_piece = 0, done = 0;
    const size_t chunk = write_chunk ? write_chunk : 1;
    while (rc == 0 && done < total) {
        if ((rc = step(ReplaceStep::Write, done)) != 0) break;
        gather.clear();
        size_t batch = 0, buffered = 0;
        for (size_t i = piece, at = size_t(in_piece); i < pieces.size() && batch < chunk && gather.size() < IOV_MAX;
             ++i, at = 0) {
            const FilePiece& p = pieces[i];
            size_t n = size_t(std::min<uint64_t>(p.size() - at, chunk - batch));
            if (n == 0) continue;
            uint8_t* from = const_cast<uint8_t*>(p.bytes.data()) + at;
            if (p.source) {
                if (buffer.size() < chunk) buffer.resize(chunk);
                from = buffer.data() + buffered;
                if (p.source->read_at(p.offset + at, from, n) != int64_t(n)) {
                    rc = EIO;
                    break;
                }
                buffered += n;
            }
            gather.push_back({from, n});
            batch += n;
        }
        if (rc != 0) break;
        ssize_t w = ::writev(fd, gather.data(), int(gather.size()));
        if (w < 0) {
            if (errno == EINTR) continue;
            rc = errno;
        } else if (w == 0) {
            rc = EIO;
        } else {
            done += uint64_t(w);
            for (uint64_t left = uint64_t(w); left > 0;) {
                uint64_t room = pieces[piece].size() - in_piece;
                if (left < room) {
                    in_piece += left;
                    break;
                }
                left -= room;
                ++piece;
                in_piece = 0;
            }
        }
    }
    if (rc == 0 && (rc = step(ReplaceStep::Flush, done)) == 0 && flush_to_disk && ::fsync(fd) != 0) rc = errno;
    if (fd >= 0 && ::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && (rc = step(ReplaceStep::Rename, done)) == 0) {
        if (create_only)
            rc = rename_new(folder, temporary, last);
        else if (::renameat(folder, temporary.c_str(), folder, last.c_str()) != 0)
            rc = errno;
    }
    if (rc == 0) {
        forget_listings();
        rc = step(ReplaceStep::FlushFolder, done);
        if (rc == 0 && flush_to_disk) rc = flush_folder(folder);
    } else if (fd >= 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
    }
    ::close(folder);
    return rc;
}

}  // namespace vantox
