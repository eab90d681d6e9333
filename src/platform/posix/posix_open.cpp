// Opening files the way a desktop does: a program file runs itself, any other file, folder or
// address goes to xdg-open, the desktop's default handler. Every program is started with an
// argument list, never through a shell, so no name or parameter can become a command.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_process.h"

extern char** environ;

namespace vantox {

namespace {

constexpr const char* kOpener = "xdg-open";

// "https://...", "mailto:...": a scheme of two or more characters before the ':'; a single
// letter is a drive, which is no address.
bool is_address(const std::string& target) {
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(target[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = target[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool is_program_file(const std::string& path) {
    struct stat st;
    return !is_address(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of a program found on PATH, or empty.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        std::string folder = rest.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        if (is_program_file(candidate)) return candidate;
    }
    return {};
}

}  // namespace

bool PosixProcessHost::open_with_default(const std::string& target, const std::vector<std::string>& args, bool wait) {
    if (target.empty()) return false;
    reap_children();
    std::vector<std::string> words;
    if (is_program_file(target)) {
        // A program in the current folder is named with its folder, so PATH is not searched.
        words.push_back(target.find('/') == std::string::npos ? "./" + target : target);
        words.insert(words.end(), args.begin(), args.end());
    } else {
        // The opener takes one file or address; parameters have no place to go.
        words = {kOpener, target};
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (!wait) {
        children_.push_back(pid);
        return true;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

std::string PosixProcessHost::associated_program(const std::string& host_path) {
    struct stat st;
    if (host_path.empty() || ::stat(host_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
    if (is_program_file(host_path)) return host_path;
    return find_on_path(kOpener);
}

}  // namespace vantox
