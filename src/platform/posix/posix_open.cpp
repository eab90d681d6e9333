// Opening files the way a desktop does: a program file runs itself, any other file, folder or
// address goes to xdg-open, the desktop's default handler. Every program is started with an
// argument list, never through a shell, so no name or parameter can become a command.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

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

// Runs a program with these words (no shell) and gives its standard output; empty when it
// could not run or failed.
std::string output_of(std::vector<std::string> words) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (started) {
        char buffer[512];
        ssize_t n;
        // A desktop's answer is a line; more is not read (and a wild one cannot fill memory).
        while (out.size() < 65536 && ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0) out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    if (!started) return {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.find('\n') == std::string::npos ? out : std::string();
}

// The folders desktop entries live in, the user's first.
std::vector<std::string> application_folders() {
    std::vector<std::string> roots;
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home) roots.push_back(data_home);
    else if (home && *home) roots.push_back(std::string(home) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) roots.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (std::string& r : roots) r += "/applications/";
    return roots;
}

// The Exec value of a desktop entry, found by its id ("kde-foo.desktop" may also live at
// kde/foo.desktop); empty when none.
std::string desktop_exec(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) return {};
    std::vector<std::string> names{id};
    if (size_t dash = id.find('-'); dash != std::string::npos) names.push_back(id.substr(0, dash) + "/" + id.substr(dash + 1));
    for (const std::string& folder : application_folders()) {
        for (const std::string& name : names) {
            std::ifstream in(folder + name);
            if (!in) continue;
            std::string line;
            bool entry = false;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line[0] == '[') {
                    entry = line == "[Desktop Entry]";
                } else if (entry && line.compare(0, 4, "Exec") == 0) {
                    size_t eq = line.find('=');
                    if (eq != std::string::npos && line.find_first_not_of(" \t", 4) == eq)
                        return line.substr(line.find_first_not_of(" \t", eq + 1) == std::string::npos
                                               ? line.size()
                                               : line.find_first_not_of(" \t", eq + 1));
                }
            }
            return {};
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> desktop_exec_words(const std::string& exec, const std::string& file) {
    // The value's own escapes first (\s, \t, \n, \\), then the words with their quoting.
    std::string value;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            switch (char c = exec[++i]) {
            case 's': value += ' '; break;
            case 't': value += '\t'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            default: value += '\\', value += c; break;  // the quoting's own escape, undone below
            }
        } else {
            value += exec[i];
        }
    }
    std::vector<std::string> words;
    bool file_given = false;
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        bool quoted_word = value[i] == '"';
        if (quoted_word) {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                word += value[i];
            }
            ++i;
            words.push_back(word);  // field codes have no meaning inside quotes
            continue;
        }
        while (i < value.size() && value[i] != ' ' && value[i] != '\t') word += value[i++];
        // Field codes: a file or address becomes the file; the rest are left out.
        if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
            if (!file_given) words.push_back(file);
            file_given = true;
            continue;
        }
        if (word.size() == 2 && word[0] == '%') continue;
        std::string plain;
        for (size_t k = 0; k < word.size(); ++k) {
            if (word[k] == '%' && k + 1 < word.size()) {
                char code = word[++k];
                if (code == '%') {
                    plain += '%';
                } else if ((code == 'f' || code == 'u') && !file_given) {
                    // "--file=%f": the file takes the code's place within the word.
                    plain += file;
                    file_given = true;
                }
                // Any other code inside a word is dropped (a list of files stands alone).
            } else {
                plain += word[k];
            }
        }
        words.push_back(plain);
    }
    // An entry that names no file still opens the one asked for.
    if (!words.empty() && !file_given) words.push_back(file);
    return words;
}

std::vector<std::string> PosixProcessHost::desktop_handler(const std::string& host_path) {
    std::string type = output_of({"xdg-mime", "query", "filetype", host_path});
    if (type.empty()) return {};
    std::string exec = desktop_exec(output_of({"xdg-mime", "query", "default", type}));
    if (exec.empty()) return {};
    std::vector<std::string> words = desktop_exec_words(exec, host_path);
    if (words.empty()) return {};
    std::string program = words[0].find('/') != std::string::npos ? (is_program_file(words[0]) ? words[0] : "")
                                                                 : find_on_path(words[0]);
    if (program.empty()) return {};
    words[0] = program;
    return words;
}

bool PosixProcessHost::open_with_default(const std::string& target, const std::vector<std::string>& args, bool wait) {
    if (target.empty()) return false;
    reap_children();
    std::vector<std::string> words;
    if (is_program_file(target)) {
        // A program in the current folder is named with its folder, so PATH is not searched.
        words.push_back(target.find('/') == std::string::npos ? "./" + target : target);
        words.insert(words.end(), args.begin(), args.end());
    } else if (std::vector<std::string> handler = wait ? desktop_handler(target) : std::vector<std::string>{};
               !handler.empty()) {
        // Waiting is for the program that shows the document: the opener would hand it over
        // and end at once. The handler's own launcher may still hand over; see the README.
        words = std::move(handler);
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
    // The program the desktop opens this type of file with; the opener where none is named.
    std::vector<std::string> handler = desktop_handler(host_path);
    return handler.empty() ? find_on_path(kOpener) : handler[0];
}

}  // namespace vantox
