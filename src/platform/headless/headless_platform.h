#pragma once
// The test doubles of the platform: a clock the test sets, dialogs the test answers and that
// record what they showed, a process host that records started programs and keeps its named
// locks in a table several platforms can share (two "processes" in one test), an app host
// whose queue the test fills, and the window system and joysticks of window_system_headless.h
// and input_devices_headless.h, and the audio device that records what it plays
// (recording_audio_device.h). HeadlessPlatform owns one of each and fills a Platform.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/app_host.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/headless/font_source_headless.h"
#include "platform/headless/gui_calls_headless.h"
#include "platform/headless/input_devices_headless.h"
#include "platform/headless/recording_audio_device.h"
#include "platform/headless/window_system_headless.h"
#include "platform/headless/menu_host_headless.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/screensaver_preview.h"
#include "platform/shared_memory.h"

namespace vantox {

class HeadlessClock : public Clock {
public:
    uint32_t now_ms() override;
    // Sleeping advances the clock by the time asked for, and records it.
    void sleep_ms(uint32_t ms) override;
    // during_wakeable_sleep runs first (where a test lets time pass and something happen
    // mid-sleep); a beat past seen then ends the sleep with the clock where it stands,
    // otherwise the whole time passes as in sleep_ms.
    uint64_t sleep_ms_until_beat(uint32_t ms, ThreadSignal& wake, uint64_t seen) override;
    std::function<void(uint32_t ms)> during_wakeable_sleep;
    LocalTime local_time() override;
    void set_now(uint32_t ms);
    void advance(uint32_t ms);

    LocalTime time_of_day{2026, 12, 14, 9, 5, 7, 0, 1};
    std::vector<uint32_t> sleeps;
    int timer_periods_begun = 0, timer_periods_ended = 0;
    void begin_timer_period() override { ++timer_periods_begun; }
    void end_timer_period() override { ++timer_periods_ended; }

private:
    std::mutex mutex_;
    uint32_t now_ = 0;
};

class HeadlessDialogs : public Dialogs {
public:
    struct MessageBoxCall {
        std::string caption, text;
    };
    void message_box(const std::string& caption, const std::string& text) override;
    // Presses edit edit_presses times (when the button is enabled), then quit.
    void error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) override;

    int edit_presses = 0;
    std::vector<MessageBoxCall> message_boxes;
    std::vector<ErrorDialogRequest> error_dialogs;

    // Boxes that ask take their answers from the front of `answers` (None once it is empty);
    // the input dialog its texts from `inputs` (cannot be shown once it is empty).
    MessageBoxAnswer ask(const MessageBoxRequest& request) override;
    bool input_text(const InputDialogRequest& request, std::string& text) override;
    bool clipboard_text(std::string& text) override;
    void set_clipboard_text(const std::string& text) override;
    std::deque<MessageBoxAnswer> answers;
    std::vector<MessageBoxRequest> asked;
    std::deque<std::string> inputs;
    std::vector<InputDialogRequest> input_requests;
    bool clipboard_has_text = false;
    std::string clipboard;
    // Message boxes and error dialogs go through it (the platform's GUI thread, when on).
    HeadlessGuiCalls* gui = nullptr;
    // Runs while each box or dialog is open, on the thread that shows it (a test looks at the
    // machine then).
    std::function<void()> while_shown;
};

// Named locks of the headless "machine": each holder is one lock; activation requests are
// counted per name.
struct HeadlessLockTable {
    std::mutex mutex;
    std::set<std::string> held;
    std::map<std::string, int> activation_requests;
    // Each wait for a held lock (name, time allowed); while_waiting runs during it, where a test
    // may let the other holder go.
    std::vector<std::pair<std::string, uint32_t>> waits;
    std::function<void(const std::string& name)> while_waiting;
};

class HeadlessProcessHost : public ProcessHost {
public:
    struct StartedProgram {
        std::string program;
        std::vector<std::string> args;
        size_t locks_held = 0;  // named locks held on the "machine" when it started
    };
    explicit HeadlessProcessHost(std::shared_ptr<HeadlessLockTable> locks = nullptr);
    std::string exe_path(std::string_view argv0) override;
    std::unique_ptr<InstanceLock> try_lock(std::string_view name, uint32_t wait_ms = 0,
                                           bool activatable = true) override;
    void request_activation(std::string_view name) override;
    bool start_detached(const std::string& program, const std::vector<std::string>& args) override;
    // Recorded in `started`; the child comes from child_starter, none (a start that fails)
    // without one.
    std::unique_ptr<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& folder) override;
    bool change_directory(const std::string& folder) override;
    std::string special_folder(SpecialFolder which) override;
    std::string environment(const char* name) override;
    // Kept, as given, for notes().
    void print_note(const std::string& text) override;
    std::vector<std::string> notes();
    MachineFacts machine_facts() override {
        ++machine_facts_asked;
        return facts;
    }
    MachineFacts processor_facts() override {
        MachineFacts f;
        f.cpu_brand = facts.cpu_brand;
        f.mmx = facts.mmx;
        f.sse = facts.sse;
        f.sse2 = facts.sse2;
        f.cpu_count = facts.cpu_count;
        return f;
    }
    MemoryFacts memory_facts() override { return {facts.mem_total_bytes, facts.mem_avail_bytes}; }

    std::shared_ptr<HeadlessLockTable> locks;
    std::string exe = "/game/vantox";  // what exe_path answers
    int machine_facts_asked = 0;  // the whole facts, devices and all
    std::string current_directory;
    std::string appdata = "/home/player/.local/share", documents = "/home/player/Documents";
    std::map<std::string, std::string> env;
    bool start_succeeds = true;
    std::vector<StartedProgram> started;
    // Files and addresses opened with the desktop's handler, and whether each was waited for.
    struct OpenedTarget {
        std::string target;
        std::vector<std::string> args;
        bool wait = false;
    };
    bool open_with_default(const std::string& target, const std::vector<std::string>& args, bool wait) override;
    std::string associated_program(const std::string& host_path) override;
    std::vector<OpenedTarget> opened;
    std::map<std::string, std::string> associations;  // host path -> program
    std::function<std::unique_ptr<ChildProcess>(const std::string& program, const std::vector<std::string>& args,
                                                const std::string& folder)>
        child_starter;
    MachineFacts facts;

private:
    std::mutex notes_mutex_;
    std::vector<std::string> notes_;
};

class HeadlessAppHost : public AppHost {
public:
    bool pump_events() override;
    void post_quit(int exit_code) override;
    int exit_code() const override { return exit_code_; }
    DesktopInfo desktop() override { return desktop_info; }
    bool take_quit_request() override { return quit_request.exchange(false); }
    void inhibit_screensaver(bool on) override { screensaver_inhibited = on; }
    HeadlessGuiCalls* gui = nullptr;  // its pending calls run in each pump

    DesktopInfo desktop_info;
    bool screensaver_inhibited = false;
    // Set by a test: the system asks the program to end.
    std::atomic<bool> quit_request{false};
    int pumps = 0;
    // Runs at the given pump (1-based) before the queue is handled: a test's way of acting
    // "from outside", e.g. closing the window after some turns.
    std::map<int, std::function<void()>> at_pump;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool quit_posted_ = false;
    int exit_code_ = 0;
};

// Records each preview asked for and answers with result at once.
class HeadlessScreensaverPreview : public ScreensaverPreview {
public:
    struct Call {
        int64_t parent_window = 0;
        PreviewPicture picture;
    };
    Result run(int64_t parent_window, const PreviewPicture& picture) override {
        calls.push_back({parent_window, picture});
        return result;
    }
    Result result = Result::Closed;
    std::vector<Call> calls;
};

// Blocks in memory, by name; create fails while fail_create is set or beyond capacity_bytes.
// Blocks still held are listed in `live` (names), so a test sees that none is left behind.
class HeadlessSharedMemory : public SharedMemory {
public:
    std::unique_ptr<SharedBlock> create(std::string_view name, size_t size) override;
    uint64_t capacity() override { return capacity_bytes; }
    bool fail_create = false;
    uint64_t capacity_bytes = uint64_t(1) << 30;
    std::shared_ptr<std::multiset<std::string>> live = std::make_shared<std::multiset<std::string>>();
    std::vector<std::pair<std::string, size_t>> created;
};

class HeadlessPlatform {
public:
    explicit HeadlessPlatform(std::shared_ptr<HeadlessLockTable> locks = nullptr);
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    // Off unless a test gives it an owner: then the dialogs need that thread, as a toolkit's do.
    HeadlessGuiCalls gui_calls;
    HeadlessClock clock;
    HeadlessDialogs dialogs;
    HeadlessProcessHost process;
    HeadlessAppHost app;
    HeadlessWindowSystem windows;
    HeadlessInputDevices input;
    HeadlessScreensaverPreview screensaver_preview;
    HeadlessFontSource fonts;
    RecordingAudioDevice audio;
    HeadlessMenuHost menus{windows};
    HeadlessSharedMemory shared_memory;
    // The services above, plus the slots other subsystems' doubles fill.
    Platform platform;
};

}  // namespace vantox
