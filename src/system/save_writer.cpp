/*
 * Runs one whole-file replacement off the frame thread: the thread stores replace_file's result in
 * rc_ and then beats ended_, and take joins the thread before handing back that result and the
 * job.
 */
#include "system/save_writer.h"

#include "system/save_format.h"

namespace vantox {

SaveWriteJob::SaveWriteJob() : plan(std::make_unique<SaveFilePlan>()) {}
SaveWriteJob::~SaveWriteJob() = default;

void SaveWriter::start(std::unique_ptr<SaveWriteJob> job) {
    thread_.stop();
    job_ = std::move(job);
    // Beats from earlier writes do not count: wait looks only for a count past this one.
    seen_ = ended_.beats();
    SaveWriteJob* j = job_.get();
    thread_.start([this, j] {
        rc_ = j->files->replace_file(j->base, j->path, j->plan->pieces, j->create_only);
        ended_.beat();
    });
}

bool SaveWriter::wait(uint32_t ms) {
    if (!job_) return true;
    return ended_.wait_beat(seen_, ms) > seen_;
}

std::unique_ptr<SaveWriteJob> SaveWriter::take(int& rc) {
    thread_.stop();
    rc = rc_;
    return std::move(job_);
}

}  // namespace vantox
