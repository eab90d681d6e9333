/*
 * Maps the engine's game names to files on a POSIX disk and opens, writes, removes and lists them.
 * find_path splits a Shift-JIS name at its separators, converts each part to UTF-8 and matches it
 * as written or, failing that, ignoring ASCII case against a listing cached in listings_ under
 * mutex_. place_of turns that host path into a Place, holding a descriptor of the starting folder
 * when the name stays beneath it. open_in then opens the name below that descriptor, through
 * openat2 or a realpath check, and the public operations are built on place_of followed by
 * open_in.
 */
#include "platform/posix/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/sjis.h"

namespace vantox {

namespace {

// What tells a file's bytes apart: the file itself, its size and its times of change.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    // Nanoseconds are compared too, so two changes within the same second still give different
    // identities.
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};
FileIdentity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

class PosixHostFile final : public HostFile {
public:
    // The size is taken once from the stat made at open and is never refreshed, even if the file
    // grows later.
    PosixHostFile(int fd, std::string path, const struct stat& st)
        : fd_(fd), size_(uint64_t(st.st_size)), path_(std::move(path)), identity_(identity_of(st)) {}
    ~PosixHostFile() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    // stat follows links and looks at the name again, so a file renamed over the old one has a new
    // inode and makes this false.
    bool still_current() override {
        struct stat st;
        return ::stat(path_.c_str(), &st) == 0 && identity_of(st) == identity_;
    }
    // pread can return fewer bytes than asked, so it is repeated until n bytes are read or the end
    // is reached. An error other than EINTR returns -1 even when some bytes were already read.
    int64_t read_at(uint64_t pos, void* buf, size_t n) override {
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off_t(pos + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (r == 0) break;
            done += size_t(r);
        }
        return int64_t(done);
    }

private:
    int fd_;
    uint64_t size_;
    std::string path_;
    FileIdentity identity_;
};

class PosixHostWriteFile final : public HostWriteFile {
public:
    explicit PosixHostWriteFile(int fd) : fd_(fd) {}
    ~PosixHostWriteFile() override { ::close(fd_); }
    bool write(const void* data, size_t n) override {
        size_t done = 0;
        while (done < n) {
            // write can take fewer bytes than given, so it loops over the rest; EINTR retries the
            // same slice.
            ssize_t r = ::write(fd_, static_cast<const char*>(data) + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += size_t(r);
        }
        return true;
    }

private:
    int fd_;
};

// O_NONBLOCK keeps open from waiting on a FIFO with no writer, O_NOCTTY keeps a terminal from
// becoming the controlling one, and O_CLOEXEC keeps the descriptor out of started programs.
constexpr int kRegularFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens the host path as given, with no game-name matching and no folder containment; only
// open_executable uses it.
std::unique_ptr<HostFile> open_regular(const std::string& path) {
    struct stat st;
    int fd = open_regular_fd(path, O_RDONLY, nullptr, &st);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHostFile>(fd, path, st);
}

// Lowers only A-Z, so "Save.DAT" becomes "save.dat", while multibyte UTF-8 letters are left
// unchanged.
std::string fold_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

// fstat checks the file actually opened rather than the name again, so a file swapped in after
// open cannot pass. A folder gives EISDIR and any other non-regular file gives EINVAL.
int keep_regular_fd(int fd, uint64_t* size, struct stat* info) {
    if (fd < 0) return -1;
    struct stat local;
    struct stat& st = info ? *info : local;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error) {
        ::close(fd);
        // The errno is set again after close, so a failing close cannot hide the reason.
        errno = error;
        return -1;
    }
    if (size) *size = uint64_t(st.st_size);
    return fd;
}

int open_regular_fd(const std::string& path, int flags, uint64_t* size, struct stat* info) {
    return keep_regular_fd(::open(path.c_str(), flags | kRegularFlags, 0666), size, info);
}

PosixHostFiles::PosixHostFiles(std::string current_folder, std::string executable)
    : current_folder_(std::move(current_folder)), executable_(std::move(executable)) {}

// Runs under mutex_, taken by find_path. The pointer it returns stays valid until this folder's
// entry is erased or forget_listings clears the map.
const PosixHostFiles::Listing* PosixHostFiles::listing(const std::string& host_folder) {
    struct stat st;
    if (::stat(host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        listings_.erase(host_folder);
        return nullptr;
    }
    // File times advance in coarse steps, so a folder changed just after it was listed can
    // keep its time; a listing taken less than two seconds after the change is not trusted.
    auto it = listings_.find(host_folder);
    // Example: with a folder time of 100 s, a listing taken at 101 s is redone at its next use,
    // and one taken at 102 s is kept while the time stays unchanged.
    if (it != listings_.end() && it->second.mtime_sec == int64_t(st.st_mtim.tv_sec) &&
        it->second.mtime_nsec == int64_t(st.st_mtim.tv_nsec) && it->second.listed_sec - it->second.mtime_sec >= 2)
        return &it->second;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = ::opendir(host_folder.c_str());
    if (!dir) return nullptr;
    Listing l;
    l.mtime_sec = int64_t(st.st_mtim.tv_sec);
    l.mtime_nsec = int64_t(st.st_mtim.tv_nsec);
    l.listed_sec = int64_t(now.tv_sec);
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        // When two names fold alike, the smaller in byte order is kept, so for "README" and
        // "readme" the upper-case one wins whatever order readdir gives.
        auto [slot, fresh] = l.by_folded.try_emplace(fold_ascii(name), name);
        if (!fresh && name < slot->second) slot->second = name;
    }
    ::closedir(dir);
    return &(listings_[host_folder] = std::move(l));
}

std::optional<std::string> PosixHostFiles::find_path(std::string_view host_folder, std::string_view game_path,
                                                     bool last_may_be_new, std::string* base) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path;
    size_t start = 0;
    // A leading separator starts the walk at "/", and that separator is left out of the parts.
    if (!game_path.empty() && (game_path[0] == '\\' || game_path[0] == '/')) {
        path = "/";
        start = 1;
    } else {
        path = host_folder.empty() ? current_folder_ : std::string(host_folder);
    }
    // base is the starting folder, which place_of later cuts off the front of the result.
    if (base) *base = path;
    // Split at '\' and '/' that are characters of their own, never at a trail byte.
    std::vector<std::string_view> parts;
    size_t part_start = start;
    // A trail byte of a two-byte Shift-JIS character can have the value of '\', so the split looks
    // only at one-byte characters.
    for_each_sjis_char(game_path, [&](size_t i, size_t n) {
        if (i < start) return;
        if (n == 1 && (game_path[i] == '\\' || game_path[i] == '/')) {
            parts.push_back(game_path.substr(part_start, i - part_start));
            part_start = i + 1;
        }
    });
    parts.push_back(game_path.substr(part_start));
    while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
    // Trailing empty and "." parts were dropped before this loop, so "save\" and "save\." both end
    // at the folder "save".
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string_view part = parts[k];
        if (part.empty() || part == ".") continue;
        std::string next = path;
        if (next.empty() || next.back() != '/') next += '/';
        // ".." is appended as it stands, not matched, and the system resolves it when the path is
        // used.
        if (part == "..") {
            path = next + "..";
            continue;
        }
        // The name as written first: most names match exactly, and a folder that may be
        // searched but not listed still works.
        std::string utf8 = sjis_to_utf8(part);
        struct stat st;
        // stat follows links, so a link with the exact name is accepted here, wherever it leads.
        if (::stat((next + utf8).c_str(), &st) == 0) {
            path = next + utf8;
            continue;
        }
        // An empty path means the current folder.
        const Listing* l = listing(path.empty() ? std::string(".") : path);
        if (!l) return std::nullopt;
        auto it = l->by_folded.find(fold_ascii(utf8));
        if (it == l->by_folded.end()) {
            // A new file's last part keeps the case it was written with.
            if (last_may_be_new && k + 1 == parts.size()) {
                path = next + utf8;
                continue;
            }
            return std::nullopt;
        }
        path = next + it->second;
    }
    return path;
}

namespace {

// Whether the real path real lies in the folder whose real path is folder.
bool real_path_inside(const std::string& folder, const char* real) {
    size_t n = folder.size();
    if (folder == "/") return true;
    // The check at the boundary keeps "/g" from containing "/gsave": it requires the end of the
    // string or a '/' right after the prefix.
    return std::strncmp(real, folder.c_str(), n) == 0 && (real[n] == '\0' || real[n] == '/');
}

std::optional<std::string> real_path(const std::string& path) {
    // realpath allocates the result when given no buffer, and unique_ptr frees it; on failure
    // errno stays as realpath set it, for the callers.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// The name path takes with every link on the way and at its end followed, relative to the real
// path of folder (out), or EXDEV when it leads out of folder. A name still to be made must be in a
// folder inside; a dangling link, which creating the file would follow, must lead inside.
int resolve_inside(const std::string& folder, const std::string& path, std::string& out, int links = 0) {
    std::optional<std::string> real_folder = real_path(folder);
    if (!real_folder) return errno;
    auto below = [&](const std::string& real) {
        if (!real_path_inside(*real_folder, real.c_str())) return EXDEV;
        // Example: folder "/home/g" and real path "/home/g/save/a" give skip 8 and out "save/a";
        // the folder itself gives ".".
        size_t skip = *real_folder == "/" ? 1 : real_folder->size() + 1;
        out = real.size() > skip ? real.substr(skip) : std::string(".");
        return 0;
    };
    if (std::optional<std::string> real = real_path(path)) return below(*real);
    // Only a missing component is looked at further; every other error is returned as it is.
    if (errno != ENOENT) return errno;
    size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        // If the last component exists and is not a link, the ENOENT came from a folder on the
        // way, and that is reported.
        if (!S_ISLNK(st.st_mode)) return ENOENT;
        // Chains of more than 40 links fail, which is also the limit Linux applies.
        if (links >= 40) return ELOOP;
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        // A target that fills the whole buffer may be cut off, so it is refused rather than
        // followed.
        if (n <= 0 || size_t(n) >= sizeof target) return EXDEV;
        std::string next(target, size_t(n));
        // A relative target is taken from the folder that holds the link.
        if (next[0] != '/') next = parent + "/" + next;
        return resolve_inside(folder, next, out, links + 1);
    }
    // A name still to be made must have a parent that exists inside the folder; its last part is
    // then added to the parent's relative name.
    std::optional<std::string> real_parent = real_path(parent);
    if (!real_parent) return errno;
    if (int rc = below(*real_parent)) return rc;
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    out = out == "." ? last : out + "/" + last;
    return 0;
}

int openat2_beneath(int folder, const std::string& name, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = uint64_t(flags);
    // The kernel rejects a nonzero mode without O_CREAT, so the mode is passed only when creating.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // RESOLVE_BENEATH fails with EXDEV for any "..", absolute link or link that leaves the folder,
    // and RESOLVE_NO_MAGICLINKS refuses /proc-style links.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
}

}  // namespace

PosixHostFiles::Place::~Place() {
    if (folder >= 0) ::close(folder);
}

int PosixHostFiles::place_of(std::string_view host_folder, std::string_view game_path, bool last_may_be_new,
                             Place& out) {
    std::optional<std::string> path = find_path(host_folder, game_path, last_may_be_new, &out.base);
    if (!path) return ENOENT;
    out.path = *path;
    // Absolute and climbing names have no folder descriptor, so open_in opens them by their full
    // host path.
    if (!name_stays_beneath(game_path)) {
        out.name = *path;
        return 0;
    }
    // Example: base "." and path "./x" give "/x", then "x" once the slash is erased.
    std::string name = path->substr(std::min(out.base.size(), path->size()));
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    out.name = name.empty() ? "." : name;
    // An O_PATH descriptor can't be read; it only anchors lookups below it.
    out.folder = ::open(out.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return out.folder < 0 ? errno : 0;
}

int PosixHostFiles::open_in(const Place& place, const std::string& name, int flags, mode_t mode) {
    flags |= O_CLOEXEC;
    if (!place.beneath()) return ::open(name.c_str(), flags, mode);
    bool kernel = resolve_beneath;
    if (kernel) {
        int fd = openat2_beneath(place.folder, name, flags, mode);
        // ENOSYS means the kernel has no openat2, so the later open uses plain openat. EXDEV may
        // be an absolute link that leads back inside, so the name is checked by resolve_inside and
        // opened again.
        if (fd >= 0 || (errno != EXDEV && errno != ENOSYS)) return fd;
        kernel = errno == EXDEV;
    }
    // The kernel refuses absolute links even where they lead back inside: the name is taken
    // again as its links resolve, below the folder's real path, and still resolved beneath it.
    std::string inside;
    if (int rc = resolve_inside(place.base, place.base + "/" + name, inside)) {
        errno = rc;
        return -1;
    }
    // The name resolved inside is still opened beneath the folder where the kernel supports it.
    return kernel ? openat2_beneath(place.folder, inside, flags, mode) : ::openat(place.folder, inside.c_str(), flags, mode);
}

int PosixHostFiles::open_parent(const Place& place, std::string& last) {
    // Follows the last link first, so a name whose final link leads out fails with EXDEV; a name
    // that does not exist yet is allowed through.
    int fd = open_in(place, place.name, O_PATH);
    if (fd >= 0) ::close(fd);
    else if (errno != ENOENT) return -1;
    size_t slash = place.name.rfind('/');
    last = slash == std::string::npos ? place.name : place.name.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : place.name.substr(0, slash);
    return open_in(place, folder, O_PATH | O_DIRECTORY);
}

bool PosixHostFiles::leaves_folder(std::string_view host_folder, std::string_view game_path) {
    Place place;
    // A name that is not found or not beneath its folder is reported as staying, and the other
    // calls judge it themselves.
    if (place_of(host_folder, game_path, true, place) != 0 || !place.beneath()) return false;
    int fd = open_in(place, place.name, O_PATH);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == EXDEV;
}

std::unique_ptr<HostFile> PosixHostFiles::open_read(std::string_view host_folder, std::string_view game_path) {
    Place place;
    if (place_of(host_folder, game_path, false, place) != 0) return nullptr;
    struct stat st;
    // The descriptor keeps O_NONBLOCK, which pread on a regular file does not notice. The host
    // path is kept for still_current.
    int fd = keep_regular_fd(open_in(place, place.name, O_RDONLY | kRegularFlags), nullptr, &st);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHostFile>(fd, place.path, st);
}

std::unique_ptr<HostWriteFile> PosixHostFiles::open_write(std::string_view host_folder, std::string_view game_path,
                                                          HostWriteMode mode) {
    Place place;
    if (place_of(host_folder, game_path, true, place) != 0) return nullptr;
    // With O_CREAT, O_EXCL also fails on a final symbolic link, so CreateNew never writes through
    // one.
    int flags = O_WRONLY | O_CREAT | (mode == HostWriteMode::Append ? O_APPEND : O_EXCL) | kRegularFlags;
    int fd = keep_regular_fd(open_in(place, place.name, flags, 0666), nullptr, nullptr);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHostWriteFile>(fd);
}

bool PosixHostFiles::remove_file(std::string_view host_folder, std::string_view game_path) {
    Place place;
    if (place_of(host_folder, game_path, false, place) != 0) return false;
    std::string last;
    int folder = open_parent(place, last);
    if (folder < 0) return false;
    // unlinkat on the parent removes the last component itself; a link is removed, not the file it
    // leads to.
    bool removed = ::unlinkat(folder, last.c_str(), 0) == 0;
    ::close(folder);
    return removed;
}

std::unique_ptr<HostFile> PosixHostFiles::open_executable() { return open_regular(executable_); }

bool PosixHostFiles::list_folder(std::string_view game_path, std::vector<HostFolderEntry>& out) {
    out.clear();
    Place place;
    // An empty host folder starts the walk at the current folder.
    if (place_of({}, game_path, false, place) != 0) return false;
    // The folder is read fresh on every call, not from the listing cache.
    int fd = open_in(place, place.name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // fstatat follows links, so a link to a folder is listed as a folder, and an entry that
        // can't be statted is listed as a file.
        bool is_folder = ::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        out.push_back({utf8_to_sjis(name), is_folder});
    }
    ::closedir(dir);
    return true;
}

void PosixHostFiles::forget_listings() {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.clear();
}

}  // namespace vantox

namespace vantox {

std::string PosixHostFiles::host_path_of(std::string_view game_path) {
    // This match uses no Place, so links are followed wherever they lead.
    std::optional<std::string> p = find_path({}, game_path, false);
    if (!p) return {};
    uint64_t size = 0;
    int fd = open_regular_fd(*p, O_RDONLY | O_CLOEXEC, &size);
    if (fd < 0) return {};
    ::close(fd);
    // A relative result is completed with the process's working folder, not current_folder_; if
    // getcwd fails, it is returned relative.
    if (!p->empty() && (*p)[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) *p = std::string(cwd) + "/" + *p;
    }
    return *p;
}

}  // namespace vantox
