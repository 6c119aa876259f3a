// The watch of serve's module file.
#include "serve/module_watch.h"

#include <chrono>

#include "process/crash_guard.h"
#include "process/module_files.h"
#include "serve/module_build.h"

namespace mivo_host_emu {
namespace {

constexpr auto look_every = std::chrono::milliseconds(200);

// Whether the file holds all its headers say (a build still writing it does not yet).
bool whole(const std::string& path) {
    std::string cut;
    return module_file_whole(path, cut);
}

}  // namespace

void module_watch::start(const std::string& path, std::function<void()> changed) {
    const file_stamp first = stamp_of(path);  // here, so that a change made once `start` returns is seen
    watcher_ = std::thread([this, path, changed, first] {
        mark_host_thread();
        file_stamp loaded = first;
        file_stamp last = loaded;
        while (!stopping_) {
            std::this_thread::sleep_for(look_every);
            const file_stamp now = stamp_of(path);
            const bool settled = now == last;
            last = now;
            if (!settled || !now.exists || now == loaded || !whole(path)) continue;
            loaded = now;
            changed();
        }
    });
}

void module_watch::stop() {
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace mivo_host_emu
