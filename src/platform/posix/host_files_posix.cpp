#include "platform/posix/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};
FileIdentity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

class PosixHostFile final : public HostFile {
public:
    PosixHostFile(int fd, std::string path, const struct stat& st)
        : fd_(fd), size_(uint64_t(st.st_size)), path_(std::move(path)), identity_(identity_of(st)) {}
    ~PosixHostFile() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    bool still_current() override {
        struct stat st;
        return ::stat(path_.c_str(), &st) == 0 && identity_of(st) == identity_;
    }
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

std::unique_ptr<HostFile> open_regular(const std::string& path) {
    struct stat st;
    int fd = open_regular_fd(path, O_RDONLY, nullptr, &st);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHostFile>(fd, path, st);
}

std::string fold_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

int open_regular_fd(const std::string& path, int flags, uint64_t* size, struct stat* info) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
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
        errno = error;
        return -1;
    }
    if (size) *size = uint64_t(st.st_size);
    return fd;
}

PosixHostFiles::PosixHostFiles(std::string current_folder, std::string executable)
    : current_folder_(std::move(current_folder)), executable_(std::move(executable)) {}

const PosixHostFiles::Listing* PosixHostFiles::listing(const std::string& host_folder) {
    struct stat st;
    if (::stat(host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        listings_.erase(host_folder);
        return nullptr;
    }
    // File times advance in coarse steps, so a folder changed just after it was listed can
    // keep its time; a listing taken less than two seconds after the change is not trusted.
    auto it = listings_.find(host_folder);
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
        auto [slot, fresh] = l.by_folded.try_emplace(fold_ascii(name), name);
        if (!fresh && name < slot->second) slot->second = name;
    }
    ::closedir(dir);
    return &(listings_[host_folder] = std::move(l));
}

std::optional<std::string> PosixHostFiles::find_path(std::string_view host_folder, std::string_view game_path,
                                                     bool last_may_be_new, bool* beneath, std::string* base) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path;
    size_t start = 0;
    if (!game_path.empty() && (game_path[0] == '\\' || game_path[0] == '/')) {
        path = "/";
        start = 1;
    } else {
        path = host_folder.empty() ? current_folder_ : std::string(host_folder);
    }
    if (base) *base = path;
    // Split at '\' and '/' that are characters of their own, never at a trail byte.
    std::vector<std::string_view> parts;
    size_t part_start = start;
    for_each_sjis_char(game_path, [&](size_t i, size_t n) {
        if (i < start) return;
        if (n == 1 && (game_path[i] == '\\' || game_path[i] == '/')) {
            parts.push_back(game_path.substr(part_start, i - part_start));
            part_start = i + 1;
        }
    });
    parts.push_back(game_path.substr(part_start));
    while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
    if (beneath) {
        int depth = 0;
        *beneath = start == 0;
        for (std::string_view part : parts) {
            if (part == "..") *beneath = *beneath && --depth >= 0;
            else if (!part.empty() && part != ".") ++depth;
        }
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string_view part = parts[k];
        if (part.empty() || part == ".") continue;
        std::string next = path;
        if (next.empty() || next.back() != '/') next += '/';
        if (part == "..") {
            path = next + "..";
            continue;
        }
        // The name as written first: most names match exactly, and a folder that may be
        // searched but not listed still works.
        std::string utf8 = sjis_to_utf8(part);
        struct stat st;
        if (::stat((next + utf8).c_str(), &st) == 0) {
            path = next + utf8;
            continue;
        }
        const Listing* l = listing(path.empty() ? std::string(".") : path);
        if (!l) return std::nullopt;
        auto it = l->by_folded.find(fold_ascii(utf8));
        if (it == l->by_folded.end()) {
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
    return std::strncmp(real, folder.c_str(), n) == 0 && (real[n] == '\0' || real[n] == '/');
}

std::optional<std::string> real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// 0 when path, every link on the way and at its end followed, stays in folder; EXDEV when it
// leads out. A name still to be made must be in a folder inside; a dangling link, which
// creating the file would follow, must lead inside.
int check_inside(const std::string& folder, const std::string& path, int links = 0) {
    std::optional<std::string> real_folder = real_path(folder);
    if (!real_folder) return errno;
    if (std::optional<std::string> real = real_path(path)) return real_path_inside(*real_folder, real->c_str()) ? 0 : EXDEV;
    if (errno != ENOENT) return errno;
    size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return ENOENT;
        if (links >= 40) return ELOOP;
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) return EXDEV;
        std::string next(target, size_t(n));
        if (next[0] != '/') next = parent + "/" + next;
        return check_inside(folder, next, links + 1);
    }
    std::optional<std::string> real_parent = real_path(parent);
    if (!real_parent) return errno;
    return real_path_inside(*real_folder, real_parent->c_str()) ? 0 : EXDEV;
}

}  // namespace

std::optional<std::string> PosixHostFiles::host_path(std::string_view host_folder, std::string_view game_path,
                                                     bool last_may_be_new, int* error) {
    bool beneath = false;
    std::string base;
    std::optional<std::string> path = find_path(host_folder, game_path, last_may_be_new, &beneath, &base);
    int rc = path ? 0 : ENOENT;
    // The check follows the links the host call would follow, after the name was matched.
    if (path && beneath && (rc = check_inside(base, *path)) == EXDEV) path.reset();
    if (error) *error = path ? 0 : rc ? rc : ENOENT;
    return path;
}

bool PosixHostFiles::leaves_folder(std::string_view host_folder, std::string_view game_path) {
    int error = 0;
    return !host_path(host_folder, game_path, true, &error) && error == EXDEV;
}

std::unique_ptr<HostFile> PosixHostFiles::open_read(std::string_view host_folder, std::string_view game_path) {
    std::optional<std::string> path = host_path(host_folder, game_path);
    if (!path) return nullptr;
    return open_regular(*path);
}

std::unique_ptr<HostWriteFile> PosixHostFiles::open_write(std::string_view host_folder, std::string_view game_path,
                                                          HostWriteMode mode) {
    std::optional<std::string> path = host_path(host_folder, game_path, true);
    if (!path) return nullptr;
    int flags = O_WRONLY | O_CREAT | (mode == HostWriteMode::Append ? O_APPEND : O_EXCL);
    int fd = open_regular_fd(*path, flags);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixHostWriteFile>(fd);
}

bool PosixHostFiles::remove_file(std::string_view host_folder, std::string_view game_path) {
    std::optional<std::string> path = host_path(host_folder, game_path);
    return path && ::unlink(path->c_str()) == 0;
}

std::unique_ptr<HostFile> PosixHostFiles::open_executable() { return open_regular(executable_); }

bool PosixHostFiles::list_folder(std::string_view game_path, std::vector<HostFolderEntry>& out) {
    out.clear();
    std::optional<std::string> path = host_path({}, game_path);
    if (!path) return false;
    DIR* dir = ::opendir(path->c_str());
    if (!dir) return false;
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        std::string full = *path + "/" + name;
        bool is_folder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    std::optional<std::string> p = find_path({}, game_path, false);
    if (!p) return {};
    uint64_t size = 0;
    int fd = open_regular_fd(*p, O_RDONLY | O_CLOEXEC, &size);
    if (fd < 0) return {};
    ::close(fd);
    if (!p->empty() && (*p)[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) *p = std::string(cwd) + "/" + *p;
    }
    return *p;
}

}  // namespace vantox
