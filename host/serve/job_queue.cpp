// The hand-over of serve's jobs.
#include "serve/job_queue.h"

#include <utility>

namespace mivo_host_emu {

bool job_queue::post(job work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only `end` closes the queue: a job posted after `stop` is still queued, for `end` to run
        // if nothing takes it first.
        if (ended_) return false;
        jobs_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void job_queue::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
}

bool job_queue::wait(bool timed, std::chrono::steady_clock::time_point until, job& taken) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return stopping_ || !jobs_.empty(); };
    if (timed) {
        wake_.wait_until(lock, until, ready);
    } else {
        wake_.wait(lock, ready);
    }
    if (!jobs_.empty()) {
        taken = std::move(jobs_.front());
        jobs_.pop_front();
    }
    // True does not promise a job: after a timeout `taken` is as the caller left it. False can
    // come with one, already off the queue and so out of reach of `end`.
    return !stopping_;
}

bool job_queue::take(job& taken) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || jobs_.empty()) return false;
    taken = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

void job_queue::end() {
    std::deque<job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        left.swap(jobs_);
    }
    // Run with the mutex released, so a job that calls `post` gets false instead of deadlocking.
    for (auto& each : left) each();
}

}  // namespace mivo_host_emu
