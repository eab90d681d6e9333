#pragma once
// The render workers: one or two threads that run row jobs for the tick thread. The submitter
// fills each worker's job, starts it and waits for its acknowledgement, then waits until every
// worker is done, so a submission is synchronous for its caller. Jobs 101..104 are the
// compositor's; other submitters (scalers, texture reductions) pass their own row function.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vantox {

struct Engine;
struct LayerState;
struct WorkerJob;

// An auto-reset event: a wait consumes the signal.
class WorkerEvent {
public:
    explicit WorkerEvent(bool signalled = false) : signalled_(signalled) {}
    void set();
    void reset();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
};

using RowJobFn = void (*)(Engine& e, const WorkerJob& job);

struct WorkerJob {
    uint32_t worker_index = 0;
    uint32_t job_code = 0;  // 11, 21, 41 (run), 101..104 (compositor)
    int64_t first_row = 0, end_row = 0;  // end exclusive
    // Compositor jobs.
    int64_t width = 0, src_x = 0, src_y = 0, dst_x = 0, dst_y = 0;
    LayerState* dst_layer = nullptr;
    LayerState* src_layer = nullptr;
    LayerState* mask_layer = nullptr;
    const uint8_t* mask_pixels = nullptr;
    // Other submitters' jobs: the row function and its parameters.
    RowJobFn run = nullptr;
    const void* params = nullptr;
};

struct RenderWorker {
    WorkerEvent start{false}, acknowledge{false}, done{true};
    WorkerJob job;
    std::thread thread;
};

struct RenderWorkers {
    int32_t worker_count = 0;
    bool stopping = false;  // set when the state goes away without a shutdown
    std::array<RenderWorker, 2> workers;
    ~RenderWorkers();  // ends threads still running
};

// Starts count workers (limited to 1..2). 0, or -1 when the pool already runs.
int start_render_workers(Engine& e, int32_t count);
// Sets closing_flag, wakes every worker and waits for them to end.
void stop_render_workers(Engine& e);
// Runs job over rows [0, rows) split among the workers, worker 0 taking [0, rows / n); without
// a pool the calling thread runs all rows. Rows of zero or below run nothing.
void dispatch_rows(Engine& e, const WorkerJob& job, int64_t rows);

// The thread procedure of worker i.
int render_worker_main(Engine& e, RenderWorkers& pool, uint32_t index);

}  // namespace vantox
