/*
 * Implements the headless doubles: each call is recorded in public fields a test reads, and
 * answers come from fields a test fills beforehand. Lock and shared-block handles hold their table
 * or name set by shared pointer and remove their own entry when destroyed. Dialogs and the app
 * host route through the shared GUI gate, and the platform constructor points every Platform slot
 * at its own members.
 */
#include "platform/headless/headless_platform.h"

namespace vantox {

uint32_t HeadlessClock::now_ms() {
    std::lock_guard<std::mutex> g(mutex_);
    return now_;
}
void HeadlessClock::sleep_ms(uint32_t ms) {
    std::lock_guard<std::mutex> g(mutex_);
    sleeps.push_back(ms);
    now_ += ms;
}
// The hook runs before the beat count is read, so a hook that signals wake ends the sleep at once
// with the clock unchanged: with seen 3 and beats 4, nothing is slept or recorded.
uint64_t HeadlessClock::sleep_ms_until_beat(uint32_t ms, ThreadSignal& wake, uint64_t seen) {
    if (during_wakeable_sleep) during_wakeable_sleep(ms);
    uint64_t beats = wake.beats();
    if (beats > seen) return beats;
    sleep_ms(ms);
    return wake.beats();
}
LocalTime HeadlessClock::local_time() { return time_of_day; }
void HeadlessClock::set_now(uint32_t ms) {
    std::lock_guard<std::mutex> g(mutex_);
    now_ = ms;
}
void HeadlessClock::advance(uint32_t ms) {
    std::lock_guard<std::mutex> g(mutex_);
    now_ += ms;
}

void HeadlessDialogs::message_box(const std::string& caption, const std::string& text) {
    // Recording and while_shown happen inside show, so when the GUI gate gives up or has been shut
    // down, the box is never recorded.
    auto show = [&] {
        message_boxes.push_back({caption, text});
        if (while_shown) while_shown();
    };
    if (gui) gui->call(show);
    else show();
}

void HeadlessDialogs::error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) {
    auto show = [&] {
        error_dialogs.push_back(request);
        if (while_shown) while_shown();
        // Edit presses come after while_shown, on the thread that shows the dialog, and only for
        // an enabled button.
        if (request.edit_button != ErrorDialogRequest::EditButton::Enabled) return;
        for (int i = 0; i < edit_presses; ++i) on_edit();
    };
    if (gui) gui->call(show);
    else show();
}

MessageBoxAnswer HeadlessDialogs::ask(const MessageBoxRequest& request) {
    // Asking and text input bypass the GUI gate, and the request is recorded even when no answer
    // is queued.
    asked.push_back(request);
    if (while_shown) while_shown();
    if (answers.empty()) return MessageBoxAnswer::None;
    MessageBoxAnswer a = answers.front();
    answers.pop_front();
    return a;
}

bool HeadlessDialogs::input_text(const InputDialogRequest& request, std::string& text) {
    input_requests.push_back(request);
    if (while_shown) while_shown();
    if (inputs.empty()) return false;
    text = inputs.front();
    inputs.pop_front();
    return true;
}

bool HeadlessDialogs::clipboard_text(std::string& text) {
    if (!clipboard_has_text) return false;
    text = clipboard;
    return true;
}

void HeadlessDialogs::set_clipboard_text(const std::string& text) {
    clipboard = text;
    clipboard_has_text = true;
}

namespace {

class HeadlessLock : public InstanceLock {
public:
    HeadlessLock(std::shared_ptr<HeadlessLockTable> table, std::string name)
        : table_(std::move(table)), name_(std::move(name)) {}
    // Dropping the lock frees its name for the next try_lock and discards any activation requests
    // still counted for it.
    ~HeadlessLock() override {
        std::lock_guard<std::mutex> g(table_->mutex);
        table_->held.erase(name_);
        table_->activation_requests.erase(name_);
    }
    bool take_activation_request() override {
        std::lock_guard<std::mutex> g(table_->mutex);
        // operator[] makes a zero count for an unseen name, so taking with no request answers
        // false.
        int& n = table_->activation_requests[name_];
        if (n == 0) return false;
        --n;
        return true;
    }

private:
    std::shared_ptr<HeadlessLockTable> table_;
    std::string name_;
};

}  // namespace

HeadlessProcessHost::HeadlessProcessHost(std::shared_ptr<HeadlessLockTable> table)
    : locks(table ? std::move(table) : std::make_shared<HeadlessLockTable>()) {}

std::string HeadlessProcessHost::exe_path(std::string_view) { return exe; }

std::unique_ptr<InstanceLock> HeadlessProcessHost::try_lock(std::string_view name, uint32_t wait_ms, bool) {
    std::function<void(const std::string&)> wait;
    {
        std::lock_guard<std::mutex> g(locks->mutex);
        // A name free in the table is taken at once; otherwise a zero wait fails without recording
        // a wait.
        if (locks->held.insert(std::string(name)).second) return std::make_unique<HeadlessLock>(locks, std::string(name));
        if (wait_ms == 0) return nullptr;
        locks->waits.push_back({std::string(name), wait_ms});
        wait = locks->while_waiting;
    }
    // The hook runs with the table unlocked, because releasing the other holder destroys a
    // HeadlessLock that takes the same mutex.
    if (wait) wait(std::string(name));
    std::lock_guard<std::mutex> g(locks->mutex);
    // Only one retry follows the hook: if the holder is still there, the wait fails, however long
    // wait_ms was.
    if (!locks->held.insert(std::string(name)).second) return nullptr;
    return std::make_unique<HeadlessLock>(locks, std::string(name));
}

void HeadlessProcessHost::request_activation(std::string_view name) {
    std::lock_guard<std::mutex> g(locks->mutex);
    // Requests for a name nobody holds are dropped, not kept for a later holder.
    if (locks->held.count(std::string(name))) ++locks->activation_requests[std::string(name)];
}

bool HeadlessProcessHost::start_detached(const std::string& program, const std::vector<std::string>& args) {
    size_t held = 0;
    {
        std::lock_guard<std::mutex> g(locks->mutex);
        held = locks->held.size();
    }
    // locks_held snapshots how many names the whole shared table held at that moment, other
    // platforms' locks included.
    started.push_back({program, args, held});
    return start_succeeds;
}

bool HeadlessProcessHost::open_with_default(const std::string& target, const std::vector<std::string>& args,
                                            bool wait) {
    opened.push_back({target, args, wait});
    return start_succeeds;
}

std::string HeadlessProcessHost::associated_program(const std::string& host_path) {
    auto it = associations.find(host_path);
    return it == associations.end() ? std::string() : it->second;
}

std::unique_ptr<ChildProcess> HeadlessProcessHost::start_child(const std::string& program,
                                                               const std::vector<std::string>& args,
                                                               const std::string& folder) {
    // The child is recorded in started through start_detached, whose result is ignored; only
    // child_starter decides whether a child comes back.
    start_detached(program, args);
    return child_starter ? child_starter(program, args, folder) : nullptr;
}

namespace {

class HeadlessSharedBlock final : public SharedBlock {
public:
    // live is a multiset so two blocks of one name are both counted, and the destructor removes a
    // single copy.
    HeadlessSharedBlock(std::shared_ptr<std::multiset<std::string>> live, std::string name, size_t size)
        : live_(std::move(live)), name_(std::move(name)), bytes_(size) {
        live_->insert(name_);
    }
    ~HeadlessSharedBlock() override { live_->erase(live_->find(name_)); }
    uint8_t* data() override { return bytes_.data(); }
    size_t size() const override { return bytes_.size(); }

private:
    std::shared_ptr<std::multiset<std::string>> live_;
    std::string name_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<SharedBlock> HeadlessSharedMemory::create(std::string_view name, size_t size) {
    created.push_back({std::string(name), size});
    // Every request is recorded in created before it is checked, so refused sizes (zero or above
    // capacity_bytes) still appear.
    if (fail_create || size == 0 || size > capacity_bytes) return nullptr;
    return std::make_unique<HeadlessSharedBlock>(live, std::string(name), size);
}

bool HeadlessProcessHost::change_directory(const std::string& folder) {
    current_directory = folder;
    return true;
}

std::string HeadlessProcessHost::special_folder(SpecialFolder which) {
    return which == SpecialFolder::AppData ? appdata : documents;
}

std::string HeadlessProcessHost::environment(const char* name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

void HeadlessProcessHost::print_note(const std::string& text) {
    std::lock_guard<std::mutex> g(notes_mutex_);
    notes_.push_back(text);
}

std::vector<std::string> HeadlessProcessHost::notes() {
    std::lock_guard<std::mutex> g(notes_mutex_);
    return notes_;
}

bool HeadlessAppHost::pump_events() {
    ++pumps;
    // Order in a pump: pending GUI calls, then the at_pump hook for this pump number, then the
    // queued events.
    if (gui) gui->run_pending();
    auto hook = at_pump.find(pumps);
    if (hook != at_pump.end()) hook->second();
    std::deque<std::function<void()>> events;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The queue is swapped out under the lock and run without it, so an event that posts
        // another leaves it for the next pump.
        events.swap(queue_);
    }
    for (auto& ev : events) ev();
    std::lock_guard<std::mutex> g(mutex_);
    bool quit = quit_posted_;
    quit_posted_ = false;
    return quit;
}

void HeadlessAppHost::post_quit(int code) {
    std::lock_guard<std::mutex> g(mutex_);
    // Quit is only queued: the pump that runs this event returns true once and clears the flag.
    queue_.push_back([this, code] {
        std::lock_guard<std::mutex> g2(mutex_);
        quit_posted_ = true;
        exit_code_ = code;
    });
}

// Every slot points at a member of this object, so copying is deleted and the Platform is usable
// only while this HeadlessPlatform lives.
HeadlessPlatform::HeadlessPlatform(std::shared_ptr<HeadlessLockTable> locks) : process(std::move(locks)) {
    platform.clock = &clock;
    platform.dialogs = &dialogs;
    platform.process = &process;
    platform.app = &app;
    platform.windows = &windows;
    platform.input = &input;
    platform.screensaver_preview = &screensaver_preview;
    platform.fonts = &fonts;
    platform.audio = &audio;
    platform.menus = &menus;
    platform.shared_memory = &shared_memory;
    // The three share one GUI gate, so setting its owner affects dialogs, pumping and the window
    // system together.
    dialogs.gui = &gui_calls;
    app.gui = &gui_calls;
    windows.gui = &gui_calls;
}

}  // namespace vantox
