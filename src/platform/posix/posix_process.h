#pragma once
// The process host on POSIX. Named locks are flock()ed files in $XDG_RUNTIME_DIR (else a folder
// of the user's own, mode 0700), named by a hash of the lock name since the name holds path
// characters; the kernel drops them when the process dies. The holder also binds a datagram socket beside the lock file, on which
// a second start asks it to come forward.
#include <string>
#include <vector>

#include "platform/process.h"

namespace vantox {

class PosixProcessHost : public ProcessHost {
public:
    ~PosixProcessHost() override;
    std::string exe_path(std::string_view argv0) override;
    std::unique_ptr<InstanceLock> try_lock(std::string_view name, uint32_t wait_ms = 0,
                                           bool activatable = true) override;
    void request_activation(std::string_view name) override;
    bool start_detached(const std::string& program, const std::vector<std::string>& args) override;
    std::unique_ptr<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& folder) override;
    bool change_directory(const std::string& folder) override;
    std::string special_folder(SpecialFolder which) override;
    std::string environment(const char* name) override;
    void print_note(const std::string& text) override;
    MachineFacts machine_facts() override;
    MachineFacts processor_facts() override;
    MemoryFacts memory_facts() override;
    // posix_open.cpp: programs run directly, the rest through xdg-open.
    bool open_with_default(const std::string& target, const std::vector<std::string>& args, bool wait) override;
    std::string associated_program(const std::string& host_path) override;

    // The desktop's handler of the file's type (xdg-mime, then the desktop entry's Exec): its
    // program as a full path and its arguments, the file among them; empty when none is named.
    std::vector<std::string> desktop_handler(const std::string& host_path);

private:
    void reap_children();
    std::vector<int> children_;
};

// The words of a desktop entry's Exec value for opening `file`: quoting and escapes undone,
// the file in place of its field code (appended when there is none), other codes left out.
std::vector<std::string> desktop_exec_words(const std::string& exec, const std::string& file);

// A child started with posix_spawn in folder (empty: the current one), argv[0] the program.
std::unique_ptr<ChildProcess> start_posix_child(const std::string& program, const std::vector<std::string>& args,
                                                const std::string& folder);

// The file (without extension) that backs the lock of that name; empty when no private folder
// could be had for it.
std::string lock_file_stem(std::string_view name);

}  // namespace vantox
