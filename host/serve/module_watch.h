// `serve --watch`: a thread of its own that looks at the module file a few
// times a second and, once a change has settled (the same stamp at two looks
// in a row) and the file is whole (every segment its headers describe lies
// inside it: process/module_files), calls back, so that a build still
// writing is not loaded half made.
// It never touches the session: the callback hands a reload to it.
#ifndef MIVO_HOST_MODULE_WATCH_H
#define MIVO_HOST_MODULE_WATCH_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace mivo_host_emu {

class module_watch {
public:
    module_watch() = default;
    ~module_watch() { stop(); }
    module_watch(const module_watch&) = delete;
    module_watch& operator=(const module_watch&) = delete;

    // Starts watching `path`: a change from what it holds now (once `start`
    // returns) is seen; `changed` runs on the watch's thread.
    void start(const std::string& path, std::function<void()> changed);
    // Stops and joins the thread; idempotent.
    void stop();

private:
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace mivo_host_emu

#endif
