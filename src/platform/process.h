#pragma once
// What the process needs of the system around it: the executable's path, the named lock that
// keeps one copy of an installation running, starting other programs (the restart, the
// settings tool, the user's editor), the user's folders and the facts of the machine report.
// Host paths here are UTF-8 as the system spells them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantox {

// A held named lock; destroying it releases the name.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // True once for each request of another start to bring this instance's window forward.
    virtual bool take_activation_request() = 0;
};

enum class SpecialFolder { AppData, Documents };

struct ScreenFact {
    std::string name, description;  // UTF-8
    bool primary = false;
};
struct AudioDeviceFact {
    std::string name;  // UTF-8
    uint32_t format_bits = 0;  // the wave-format capability bits, approximated
    int channels = 2;
};
struct DisplayModeFact {
    int width = 0, height = 0, bits_per_pixel = 0, refresh_hz = 0;
};

// Physical memory as it stands.
struct MemoryFacts {
    uint64_t total_bytes = 0, avail_bytes = 0;
};

// Facts of the machine for the start-up probe and the machine report.
struct MachineFacts {
    std::string cpu_brand;  // empty when the processor names none
    uint8_t mmx = 0, sse = 0, sse2 = 0;
    int cpu_count = 1;
    uint64_t mem_total_bytes = 0, mem_avail_bytes = 0;
    uint8_t is_admin = 0;
    std::vector<ScreenFact> screens;
    std::vector<AudioDeviceFact> audio_outputs, audio_inputs;
    std::vector<DisplayModeFact> display_modes;
};

// How a started program ended: its exit code, or the signal that ended it.
struct ChildEnd {
    int exit_code = 0;
    int signal = 0;  // non-zero: ended by this signal, exit_code unused
};

// A program started by the engine that it waits for. Destroying a child that still runs ends
// it, so no child outlives the wait that gave up on it.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // False once the program has ended (it is then reaped).
    virtual bool running() = 0;
    // Ends the program at once and reaps it.
    virtual void kill() = 0;
    // How it ended, once running() has said it did.
    virtual ChildEnd end() const { return {}; }
};

class ProcessHost {
public:
    virtual ~ProcessHost() = default;
    // The path the program was started by, made absolute but with symlinks kept, so a game
    // folder holding a link to the engine runs that game.
    virtual std::string exe_path(std::string_view argv0) = 0;
    // Takes the lock of that name, waiting up to wait_ms for another holder to let it go; null
    // when another process (or another holder in this one) still has it or it cannot be made.
    // The lock is not inherited by started programs. Only an activatable lock can be asked to
    // come forward (request_activation); one that is not costs no more than the lock itself.
    virtual std::unique_ptr<InstanceLock> try_lock(std::string_view name, uint32_t wait_ms = 0,
                                                   bool activatable = true) = 0;
    // Asks the holder of the lock of that name to bring its window forward.
    virtual void request_activation(std::string_view name) = 0;
    // Starts a program with these arguments (no shell) and does not wait; false when it could
    // not be started.
    virtual bool start_detached(const std::string& program, const std::vector<std::string>& args) = 0;
    // Starts a program with these arguments (no shell) in the folder given (empty: the current
    // one), to be waited for; null when it could not be started.
    virtual std::unique_ptr<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args,
                                                      const std::string& folder) = 0;
    virtual bool change_directory(const std::string& folder) = 0;
    // The user's folder; empty when the system names none.
    virtual std::string special_folder(SpecialFolder which) = 0;
    // An environment variable, empty when unset.
    virtual std::string environment(const char* name) = 0;
    // A line for whoever started the program, on its standard error: a note for the game's
    // maker that needs no box. The text is Shift-JIS; the backend converts it.
    virtual void print_note(const std::string& /*text*/) {}
    // The user's configuration folder ($XDG_CONFIG_HOME when absolute, else ~/.config), without
    // a trailing '/'; empty when neither names one.
    std::string config_folder();
    virtual MachineFacts machine_facts() = 0;
    // Only the processor's part of machine_facts() (brand, features, count): no device is asked,
    // so the start-up's probe does not wait for the sound system to load and start.
    virtual MachineFacts processor_facts() { return machine_facts(); }
    // Read anew at each call (scripts read it as system variables), so kept cheap.
    virtual MemoryFacts memory_facts() = 0;

    // Opens target as the desktop would on a double click: a program file is started with
    // args, anything else (a document, a folder, an address such as "https://...") goes to the
    // desktop's default handler. No shell. wait: returns once the started program ended.
    // false when nothing could be started.
    virtual bool open_with_default(const std::string& target, const std::vector<std::string>& args, bool wait);
    // The program that opens the file at host_path: the file itself when it is a program, else
    // the desktop's opener; empty when there is no such file.
    virtual std::string associated_program(const std::string& host_path);
};

}  // namespace vantox
