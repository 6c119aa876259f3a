// The hand-over between the HTTP server's threads and serve's session
// thread: jobs queued from any thread, taken in order by the session's
// thread, which also wakes for the next timer tick and for the stop. Once the
// queue is ended no job is taken in; those still queued are run by `end` so
// that each can refuse.
#ifndef MIVO_HOST_JOB_QUEUE_H
#define MIVO_HOST_JOB_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace mivo_host_emu {

class job_queue {
public:
    using job = std::function<void()>;

    // From any thread: queues `work`; false when the queue has ended.
    bool post(job work);
    // From any thread: the session's thread stops waiting and `wait` returns false.
    void stop();
    // The session's thread: waits for a job, for `stop`, or until `until`
    // (when `timed`); takes the job, if any. False once stopped.
    bool wait(bool timed, std::chrono::steady_clock::time_point until, job& taken);
    // The session's thread: takes the next job without waiting; false when
    // there is none or the stop was asked.
    bool take(job& taken);
    // The session's thread, at its end: no more jobs are taken in; each still
    // queued is run here.
    void end();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<job> jobs_;
    bool stopping_ = false;
    bool ended_ = false;
};

}  // namespace mivo_host_emu

#endif
