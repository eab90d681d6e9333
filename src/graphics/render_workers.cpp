#include "graphics/render_workers.h"

#include "core/engine.h"
#include "graphics/compositor.h"

namespace vantox {

void WorkerEvent::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void WorkerEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void WorkerEvent::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

namespace {

void run_job(Engine& e, const WorkerJob& job) {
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

}  // namespace

int render_worker_main(Engine& e, RenderWorkers& pool, uint32_t index) {
    RenderWorker& w = pool.workers[index];
    for (;;) {
        w.start.wait();
        w.done.reset();
        w.acknowledge.set();
        if (e.core.closing_flag || pool.stopping) {
            w.done.set();
            return 0;
        }
        run_job(e, w.job);
        w.done.set();
    }
}

int start_render_workers(Engine& e, int32_t count) {
    if (e.graphics.render_workers) return -1;
    auto pool = std::make_unique<RenderWorkers>();
    pool->worker_count = count < 1 ? 1 : count > 2 ? 2 : count;
    RenderWorkers* p = pool.get();
    for (int32_t i = 0; i < p->worker_count; ++i) {
        p->workers[i].job.worker_index = uint32_t(i);
        p->workers[i].thread = std::thread([&e, p, i] { render_worker_main(e, *p, uint32_t(i)); });
    }
    e.graphics.render_workers = std::move(pool);
    return 0;
}

RenderWorkers::~RenderWorkers() {
    stopping = true;
    for (int32_t i = 0; i < worker_count; ++i) {
        if (!workers[i].thread.joinable()) continue;
        workers[i].start.set();
        workers[i].thread.join();
    }
}

void stop_render_workers(Engine& e) {
    e.core.closing_flag = 1;
    RenderWorkers* pool = e.graphics.render_workers.get();
    if (!pool) return;
    for (int32_t i = 0; i < pool->worker_count; ++i) {
        pool->workers[i].start.set();
        pool->workers[i].acknowledge.wait();
    }
    for (int32_t i = 0; i < pool->worker_count; ++i) pool->workers[i].thread.join();
    e.graphics.render_workers.reset();
}

void dispatch_rows(Engine& e, const WorkerJob& job, int64_t rows) {
    if (rows <= 0) return;
    RenderWorkers* pool = e.graphics.render_workers.get();
    // Once closing_flag is set a started worker ends instead of running its job, so later
    // submissions in the same tick (another window, a fatal report mid-frame) run here rather
    // than wait forever for a worker that is gone.
    if (!pool || e.core.closing_flag) {
        WorkerJob local = job;
        local.first_row = 0;
        local.end_row = rows;
        run_job(e, local);
        return;
    }
    int64_t n = pool->worker_count;
    for (int64_t i = 0; i < n; ++i) {
        RenderWorker& w = pool->workers[size_t(i)];
        uint32_t index = w.job.worker_index;
        w.job = job;
        w.job.worker_index = index;
        w.job.first_row = i == 0 ? 0 : rows / n;
        w.job.end_row = i + 1 == n ? rows : rows / n;
        w.start.set();
        w.acknowledge.wait();
    }
    for (int64_t i = 0; i < n; ++i) pool->workers[size_t(i)].done.wait();
}

}  // namespace vantox
