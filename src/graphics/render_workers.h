#pragma once
// The render workers: row jobs of the tick thread split into one or two shares. The submitter
// draws share 0 itself (as worker 0) while a thread of the pool draws share 1, and returns when
// both are done, so a submission is synchronous for its caller. Jobs 101..104 are the
// compositor's; other submitters (scalers, texture reductions) pass their own row function.
//
// The pool owns its threads: stop() ends them on the pool's own flag and joins, whatever the
// game's closing_flag says, so no thread's end depends on another answering a handshake.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/owned_thread.h"

namespace vantox {

struct Engine;
struct LayerState;
struct WorkerJob;

using RowJobFn = void (*)(Engine& e, const WorkerJob& job);

struct WorkerJob {
    uint32_t worker_index = 0;
    uint32_t job_code = 0;  // 11, 21, 41 (run), 101..104 (compositor)
    int64_t first_row = 0, end_row = 0;  // end exclusive
    // Compositor jobs; width is also the pixels per row that decide whether a job is worth a
    // wake-up (0: unknown, always handed out).
    int64_t width = 0, src_x = 0, src_y = 0, dst_x = 0, dst_y = 0;
    LayerState* dst_layer = nullptr;
    LayerState* src_layer = nullptr;
    LayerState* mask_layer = nullptr;
    const uint8_t* mask_pixels = nullptr;
    // Other submitters' jobs: the row function and its parameters.
    RowJobFn run = nullptr;
    const void* params = nullptr;
};

// Below this many pixels (rows x width) a job runs on the calling thread: splitting it with a
// worker would cost more than drawing it alone, as waking the worker takes longer than the
// caller needs to blend a small job. It sits where BM_dispatch_inline_vs_workers
// (bench/graphics) has workers / inline fall below 1; its figures are in bench/README.md.
// 320 rows of 1280 keep sprites, text, windows and small layers on the caller.
constexpr int64_t kInlineJobPixels = 320 * 1280;

class RenderWorkers {
public:
    RenderWorkers() = default;
    RenderWorkers(const RenderWorkers&) = delete;
    RenderWorkers& operator=(const RenderWorkers&) = delete;
    ~RenderWorkers() { stop(); }

    // Starts a pool of count workers (limited to 1..2) running jobs on e: count - 1 threads, as
    // the caller is worker 0. False when already started.
    bool start(Engine& e, int32_t count);
    // Ends and joins every thread; idempotent, always returns. A job handed out before runs
    // to its end first; jobs submitted afterwards run on the calling thread.
    void stop();
    // Runs job over rows [0, rows) split among the workers as dispatch_rows says, share 0 on
    // the caller; returns when every share is done.
    void run(Engine& e, const WorkerJob& job, int64_t rows);

    int32_t worker_count() const { return count_; }
    // Jobs smaller than this run on the caller; benchmarks set 0 to measure the hand-off.
    int64_t inline_job_pixels = kInlineJobPixels;

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake, idle;
        bool has_job = false;
        bool stop = false;
        WorkerJob job;
        OwnedThread thread;
    };
    void worker_main(Engine& e, Worker& w);

    int32_t count_ = 0;
    std::array<Worker, 2> workers_;
};

// Starts count workers (limited to 1..2). 0, or -1 when the pool already runs.
int start_render_workers(Engine& e, int32_t count);
// Ends the workers and drops the pool; safe to call when none runs.
void stop_render_workers(Engine& e);
// Runs job over rows [0, rows) split among the workers, worker 0 taking [0, rows / n); without
// a pool, or for a job too small to hand out, the calling thread runs all rows as worker 0.
// Rows of zero or below run nothing.
void dispatch_rows(Engine& e, const WorkerJob& job, int64_t rows);

// Runs the row job named by job.job_code on the calling thread.
void run_row_job(Engine& e, const WorkerJob& job);

}  // namespace vantox
