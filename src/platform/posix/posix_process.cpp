/*
 * Carries out process work on POSIX: starting children through posix_spawn and reaping them,
 * single-instance locks, and facts read from /proc. A lock is an flock on a file in a per-user
 * runtime folder named by a hash of the lock's name; the holder may also bind a datagram socket
 * beside it. A second copy that fails try_lock can call request_activation to send one byte to
 * that socket, and the holder picks it up through take_activation_request. Detached children are
 * kept in children_ and reaped whenever a new one starts or the host is destroyed.
 */
#include "platform/posix/posix_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/sjis.h"

extern char** environ;

namespace vantox {

namespace {

// A folder of our own, made with mode 0700 when missing; empty when it exists as something
// else (a link, another user's folder), which nobody may be trusted with.
std::string private_folder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    // lstat does not follow links, so a link at the path fails the folder test; the mkdir result
    // is ignored because an existing folder is checked here anyway.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    // Group or other permission bits are taken away; a folder that cannot be tightened is refused.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return {};
    return path;
}

// Where the lock files live: the session's runtime folder, else a per-user folder, never a
// file shared in /tmp that another user's copy could hold.
std::string runtime_folder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is used; a relative value falls through to the per-user
    // folders.
    if (dir && dir[0] == '/') return dir;
    // For effective user 1000 this is /tmp/vantox-1000.
    std::string own = private_folder("/tmp/vantox-" + std::to_string(::geteuid()));
    if (!own.empty()) return own;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return private_folder(std::string(home) + "/.cache/vantox");
    return {};
}

// Monotonic, so a lock wait's deadline is not moved by a wall-clock change.
uint64_t monotonic_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

sockaddr_un socket_address(const std::string& path, bool* fits) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    *fits = path.size() < sizeof addr.sun_path;
    if (*fits) std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

class PosixLock : public InstanceLock {
public:
    // No socket_path: a lock nobody asks to come forward.
    PosixLock(int fd, std::string socket_path) : fd_(fd), socket_path_(std::move(socket_path)) {
        if (socket_path_.empty()) return;
        bool fits = false;
        sockaddr_un addr = socket_address(socket_path_, &fits);
        // A path too long for a socket address leaves the lock held but with no socket, so
        // take_activation_request answers false.
        if (!fits) return;
        ::unlink(socket_path_.c_str());  // a stale socket of a holder that died
        // Non-blocking, so the receive loop in take_activation_request ends once the queue is
        // empty.
        sock_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (sock_ >= 0 && ::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(sock_);
            sock_ = -1;
        }
    }
    // The socket is removed while the flock is still held: a new holder can only bind after taking
    // the lock, so its fresh socket is never unlinked by this one.
    ~PosixLock() override {
        if (sock_ >= 0) {
            ::close(sock_);
            ::unlink(socket_path_.c_str());
        }
        ::close(fd_);  // closing the only descriptor releases the flock
    }
    // Drains every queued datagram; several requests since the last call count as one, and their
    // contents are not looked at.
    bool take_activation_request() override {
        if (sock_ < 0) return false;
        char buf[16];
        bool any = false;
        while (::recv(sock_, buf, sizeof buf, 0) > 0) any = true;
        return any;
    }

private:
    int fd_;
    int sock_ = -1;
    std::string socket_path_;
};

// A file that cannot be opened gives an empty string.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    // A string of only whitespace gives an empty string.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The value after "key :" in /proc/cpuinfo (first processor).
std::string cpuinfo_field(const std::string& info, const char* key) {
    // The first line whose trimmed key matches wins: "model name\t: X" gives "X", taken from the
    // first processor listed.
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon != std::string::npos && trim(line.substr(0, colon)) == key) return trim(line.substr(colon + 1));
    }
    return {};
}

uint64_t meminfo_bytes(const std::string& info, const char* key) {
    size_t at = info.find(std::string(key) + ":");
    if (at == std::string::npos) return 0;
    // /proc/meminfo gives kB, hence the factor 1024; a missing key gives 0.
    return std::strtoull(info.c_str() + at + std::strlen(key) + 1, nullptr, 10) * 1024u;
}

class PosixChild final : public ChildProcess {
public:
    // pid_ becomes -1 once the child is reaped, so later calls neither wait nor signal a number
    // that may already belong to another process.
    explicit PosixChild(pid_t pid) : pid_(pid) {}
    // Dropping the handle ends the child.
    ~PosixChild() override { kill(); }
    bool running() override {
        if (pid_ <= 0) return false;
        int status = 0;
        // WNOHANG returns 0 while the child still runs; otherwise the status is recorded.
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        record(status);
        return false;
    }
    void kill() override {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        record(status);
    }
    ChildEnd end() const override { return end_; }

private:
    void record(int status) {
        pid_ = -1;
        // Only one of signal and exit_code is set, whichever way the child ended.
        if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
        else if (WIFEXITED(status)) end_.exit_code = WEXITSTATUS(status);
    }
    pid_t pid_;
    ChildEnd end_;
};

}  // namespace

std::unique_ptr<ChildProcess> start_posix_child(const std::string& program, const std::vector<std::string>& args,
                                                const std::string& folder) {
    std::vector<char*> argv;
    // argv points into the caller's strings, which outlive the spawn call; program itself is
    // argv[0].
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child before it starts the program.
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // A path is run as it stands; a relative one from the folder given.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // A failed spawn gives null, and there is no child to reap.
    if (rc != 0) return nullptr;
    return std::make_unique<PosixChild>(pid);
}

std::unique_ptr<ChildProcess> PosixProcessHost::start_child(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const std::string& folder) {
    return start_posix_child(program, args, folder);
}

std::string lock_file_stem(std::string_view name) {
    // FNV-1a over the name's bytes gives a fixed-length, separator-free name: "vantox-" and 16 hex
    // digits, so any name is a valid file name.
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "vantox-%016llx", (unsigned long long)h);
    std::string folder = runtime_folder();
    return folder.empty() ? std::string() : folder + "/" + buf;
}

// Only children that have already ended are reaped; running ones are left alone.
PosixProcessHost::~PosixProcessHost() { reap_children(); }

std::string PosixProcessHost::exe_path(std::string_view argv0) {
    std::string arg(argv0);
    if (arg.find('/') == std::string::npos) {
        // Started through PATH: the first match, as the shell found it.
        std::string path = environment("PATH");
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            std::string dir = path.substr(start, end - start);
            // An empty PATH entry means the current folder.
            if (dir.empty()) dir.assign(1, '.');
            std::string candidate = dir + "/" + arg;
            if (::access(candidate.c_str(), X_OK) == 0) {
                arg = candidate;
                break;
            }
            start = end + 1;
        }
    }
    // No path was found, or argv0 was empty: the kernel's link to the running program is used
    // instead.
    if (arg.find('/') == std::string::npos || arg.empty()) {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, size_t(n)) : arg;
    }
    // With current folder /home/u, "./bin//game" becomes "/home/u/./bin//game", and the loop below
    // makes it "/home/u/bin/game"; ".." parts are kept.
    if (arg[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) arg = std::string(cwd) + "/" + arg;
    }
    // Drop "." components and fold "//" without resolving links.
    std::string out;
    size_t i = 0;
    while (i < arg.size()) {
        size_t end = arg.find('/', i);
        if (end == std::string::npos) end = arg.size();
        std::string part = arg.substr(i, end - i);
        if (!part.empty() && part != ".") out += "/" + part;
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::unique_ptr<InstanceLock> PosixProcessHost::try_lock(std::string_view name, uint32_t wait_ms, bool activatable) {
    std::string stem = lock_file_stem(name);
    if (stem.empty()) return nullptr;
    // O_NOFOLLOW refuses a link planted at the lock's path.
    int fd = ::open((stem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // With wait_ms 0 the first failed flock meets the deadline at once, so there is exactly one
    // try.
    const uint64_t deadline = monotonic_ms() + wait_ms;
    // The lock is polled every 5 ms rather than blocking, so the wait can end at the deadline.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (monotonic_ms() >= deadline) {
            ::close(fd);
            return nullptr;
        }
        ::usleep(5000);
    }
    // Only an activatable lock gets a socket, named like the lock file with ".sock".
    return std::make_unique<PosixLock>(fd, activatable ? stem + ".sock" : std::string());
}

void PosixProcessHost::request_activation(std::string_view name) {
    bool fits = false;
    std::string stem = lock_file_stem(name);
    if (stem.empty()) return;
    sockaddr_un addr = socket_address(stem + ".sock", &fits);
    if (!fits) return;
    // One byte with MSG_DONTWAIT: a missing holder or a full queue makes sendto fail without
    // blocking, and that failure is ignored.
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    ::sendto(s, "a", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(s);
}

bool PosixProcessHost::start_detached(const std::string& program, const std::vector<std::string>& args) {
    reap_children();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH only for names without '/', as a shell would.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Kept so reap_children can collect it once it ends.
    children_.push_back(pid);
    return true;
}

void PosixProcessHost::reap_children() {
    for (size_t i = 0; i < children_.size();) {
        // Anything but 0 means the child has been collected or cannot be waited for; either way it
        // is dropped. 0 means it still runs.
        if (::waitpid(children_[i], nullptr, WNOHANG) != 0) {
            children_.erase(children_.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void PosixProcessHost::print_note(const std::string& text) {
    // Text is converted with sjis_to_utf8 before it goes to standard error, one line per note.
    std::string line = sjis_to_utf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool PosixProcessHost::change_directory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

std::string PosixProcessHost::special_folder(SpecialFolder which) {
    std::string home = environment("HOME");
    // AppData is XDG_DATA_HOME when absolute, else ~/.local/share, else empty when there is no
    // HOME.
    if (which == SpecialFolder::AppData) {
        std::string data = environment("XDG_DATA_HOME");
        if (!data.empty() && data[0] == '/') return data;
        return home.empty() ? std::string() : home + "/.local/share";
    }
    // XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
    std::string config = config_folder();
    if (config.empty()) return {};  // no HOME either: nowhere to look
    std::istringstream lines(read_file((config + "/user-dirs.dirs").c_str()));
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.rfind("XDG_DOCUMENTS_DIR=", 0) != 0) continue;
        // 18 is the length of "XDG_DOCUMENTS_DIR=", and 5 below that of "$HOME": "$HOME/Docs" with
        // HOME=/home/u gives /home/u/Docs.
        std::string v = line.substr(18);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        // A value that is not absolute after expansion is skipped, and later lines are still
        // searched.
        if (!v.empty() && v[0] == '/') return v;
    }
    return home.empty() ? std::string() : home + "/Documents";
}

std::string PosixProcessHost::environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

MachineFacts PosixProcessHost::processor_facts() {
    MachineFacts f;
    std::string cpu = read_file("/proc/cpuinfo");
    f.cpu_brand = cpuinfo_field(cpu, "model name");
    // The flags are padded with spaces so that " sse " matches the whole word and not "sse2" or
    // "sse4_1".
    std::string flags(1, ' ');
    flags += cpuinfo_field(cpu, "flags");
    flags.push_back(' ');
    f.mmx = flags.find(" mmx ") != std::string::npos;
    f.sse = flags.find(" sse ") != std::string::npos;
    f.sse2 = flags.find(" sse2 ") != std::string::npos;
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A failed count gives 1, so callers always see at least one processor.
    f.cpu_count = n > 0 ? int(n) : 1;
    return f;
}

MachineFacts PosixProcessHost::machine_facts() {
    MachineFacts f = processor_facts();
    MemoryFacts mem = memory_facts();
    f.mem_total_bytes = mem.total_bytes;
    f.mem_avail_bytes = mem.avail_bytes;
    // An effective user id of 0 counts as administrator.
    f.is_admin = ::geteuid() == 0;
    return f;
}

MemoryFacts PosixProcessHost::memory_facts() {
    std::string mem = read_file("/proc/meminfo");
    return {meminfo_bytes(mem, "MemTotal"), meminfo_bytes(mem, "MemAvailable")};
}

}  // namespace vantox
