/*
 * Runs scaler row ranges on the render workers, rebasing them to zero for dispatch_rows and
 * shifting each share back by first inside the job.
 */
#include "graphics/row_workers.h"

#include "core/engine.h"
#include "graphics/render_workers.h"

namespace vantox {

namespace {

struct Rows {
    int32_t first;
    const RowRange* fn;
};

}  // namespace

void EngineRowWorkers::run_rows(int32_t first, int32_t end, const RowRange& rows) {
    if (end <= first) return;
    Rows p{first, &rows};
    WorkerJob job;
    job.run = [](Engine&, const WorkerJob& j) {
        const Rows* r = static_cast<const Rows*>(j.params);
        (*r->fn)(r->first + int32_t(j.first_row), r->first + int32_t(j.end_row), int32_t(j.worker_index));
    };
    // The stack record outlives the job, as dispatch_rows returns only once every share is done.
    job.params = &p;
    dispatch_rows(e_, job, end - first);
}

}  // namespace vantox
