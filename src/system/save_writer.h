#pragma once
// Save files are written and flushed to disk on a thread of their own: the flush waits on the
// disk, at times for hundreds of milliseconds, and the frames must not wait with it. One write
// at a time; the thread lives for that write only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/owned_thread.h"
#include "platform/host_files.h"
#include "platform/thread_signal.h"
#include "system/save_state.h"

namespace vantox {

struct SaveFilePlan;

// One file replaced whole: its plan and everything the plan's pieces point into.
struct SaveWriteJob {
    SaveWriteJob();
    ~SaveWriteJob();
    HostFiles* files = nullptr;
    std::string base, path;
    std::unique_ptr<SaveFilePlan> plan;
    std::unique_ptr<HostFile> old;                      // kept records are read from it
    std::vector<std::pair<uint32_t, SaveBuffer>> records;  // the staged records, by slot
    bool create_only = false;
};

class SaveWriter {
public:
    SaveWriter() = default;
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;
    ~SaveWriter() { stop(); }

    // Starts the write; the caller has ended any earlier one (take).
    void start(std::unique_ptr<SaveWriteJob> job);
    bool pending() const { return job_ != nullptr; }
    // Waits up to ms (real time) for the write to end; true once it has.
    bool wait(uint32_t ms);
    // The ended write and its result (0 or the system's error number); waits for it to end.
    std::unique_ptr<SaveWriteJob> take(int& rc);
    // Waits for the write to end: a save is never given up half-way. Any number of times.
    void stop() { thread_.stop(); }

private:
    OwnedThread thread_;
    ThreadSignal ended_;
    uint64_t seen_ = 0;
    std::atomic<int> rc_{0};
    std::unique_ptr<SaveWriteJob> job_;
};

}  // namespace vantox
