#include "graphics/render_workers.h"

#include "core/engine.h"
#include "graphics/compositor.h"

namespace vantox {

void run_row_job(Engine& e, const WorkerJob& job) {
    switch (job.job_code) {
        case 101: blend_rows_opaque(e, job); break;
        case 102: blend_rows_masked(e, job); break;
        case 103: blend_rows_alpha(e, job); break;
        case 104: blend_rows_masked_alpha(e, job); break;
        default:
            if (job.run) job.run(e, job);
            break;
    }
}

// The hand-off is one flag under the worker's mutex: the submitter sets has_job and wakes the
// worker; the worker clears it when the rows are drawn and wakes the submitter. A worker ends
// only on its pool's stop flag, and only once it holds no job, so a submitter never waits for
// a thread that is gone.
void RenderWorkers::worker_main(Engine& e, Worker& w) {
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return w.has_job || w.stop; });
        if (!w.has_job) return;
        lock.unlock();
        run_row_job(e, w.job);
        lock.lock();
        w.has_job = false;
        w.idle.notify_one();
    }
}

bool RenderWorkers::start(Engine& e, int32_t count) {
    if (count_ > 0) return false;
    count_ = count < 1 ? 1 : count > 2 ? 2 : count;
    // Share 0 is the caller's (run), so worker 0 needs no thread of its own.
    for (int32_t i = 1; i < count_; ++i) {
        Worker& w = workers_[size_t(i)];
        w.stop = false;
        w.thread.start([this, &e, &w] { worker_main(e, w); });
    }
    return true;
}

void RenderWorkers::stop() {
    for (Worker& w : workers_) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.stop = true;
        }
        w.wake.notify_one();
    }
    for (Worker& w : workers_) w.thread.stop();
}

// The caller draws share 0 itself while the other worker draws its own. Handing out every share
// and sleeping until they were done cost a wake-up more, and the scheduler often put both woken
// workers on the sleeping caller's core, so two shares took as long as one thread drawing all.
void RenderWorkers::run(Engine& e, const WorkerJob& job, int64_t rows) {
    const int64_t n = count_;
    auto share_of = [&](int64_t i) {
        WorkerJob share = job;
        share.worker_index = uint32_t(i);
        share.first_row = i == 0 ? 0 : rows / n;
        share.end_row = i + 1 == n ? rows : rows / n;
        return share;
    };
    bool handed[2] = {false, false};
    for (int64_t i = 1; i < n; ++i) {
        Worker& w = workers_[size_t(i)];
        WorkerJob share = share_of(i);
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (!w.stop) {
                w.job = share;
                w.has_job = true;
                handed[i] = true;
            }
        }
        if (handed[i]) w.wake.notify_one();
    }
    for (int64_t i = 0; i < n; ++i)
        if (!handed[i]) run_row_job(e, share_of(i));  // share 0, and any share of a stopping pool
    for (int64_t i = 1; i < n; ++i) {
        if (!handed[i]) continue;
        Worker& w = workers_[size_t(i)];
        std::unique_lock<std::mutex> lock(w.mutex);
        w.idle.wait(lock, [&w] { return !w.has_job; });
    }
}

int start_render_workers(Engine& e, int32_t count) {
    if (e.graphics.render_workers) return -1;
    auto pool = std::make_unique<RenderWorkers>();
    pool->start(e, count);
    e.graphics.render_workers = std::move(pool);
    return 0;
}

void stop_render_workers(Engine& e) {
    if (!e.graphics.render_workers) return;
    e.graphics.render_workers->stop();
    e.graphics.render_workers.reset();
}

void dispatch_rows(Engine& e, const WorkerJob& job, int64_t rows) {
    if (rows <= 0) return;
    RenderWorkers* pool = e.graphics.render_workers.get();
    if (pool && (job.width <= 0 || rows * job.width >= pool->inline_job_pixels)) {
        pool->run(e, job, rows);
        return;
    }
    WorkerJob local = job;
    local.worker_index = 0;
    local.first_row = 0;
    local.end_row = rows;
    run_row_job(e, local);
}

}  // namespace vantox
