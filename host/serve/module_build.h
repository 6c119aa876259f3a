// The build of the module serve has loaded, and loading the next one: the
// module file is copied aside (a file of its own in the system's temporary
// folder for each load) and the copy loaded, so that a rebuild, whether it
// writes a new file or rewrites the old one in place, is always new code
// and the build may write the file while serve runs (on Windows a loaded
// library cannot be written). A reload releases the build before (its
// library unloaded, its copy removed): the session ends the panel object
// first, and no panel of the build before is alive. A copy that failed to
// load is removed at once.
//
// It owns the `loaded_module` the session calls through; the session's
// thread alone reloads it. The module file itself is never loaded (a file
// rewritten in place under a loaded library changes its code as it runs).
// The watch of the file is serve/module_watch.
#ifndef MIVO_HOST_MODULE_BUILD_H
#define MIVO_HOST_MODULE_BUILD_H

#include <cstdint>
#include <string>

#include "process/loader.h"

namespace mivo_host_emu {

// What tells one build of a file from the next: its time, its size and, natively, its file number.
struct file_stamp {
    bool exists = false;
    std::int64_t modified = 0;  // the last write, in the file system's clock ticks
    std::uint64_t size = 0;
    std::uint64_t number = 0;  // the inode natively; 0 on Windows

    bool operator==(const file_stamp& other) const {
        return exists == other.exists && modified == other.modified && size == other.size && number == other.number;
    }
    bool operator!=(const file_stamp& other) const { return !(*this == other); }
};
file_stamp stamp_of(const std::string& path);

class module_build {
public:
    explicit module_build(const std::string& path) : path_(path) {}

    // What the session calls through; the same object across reloads.
    const loaded_module& module() const { return module_; }
    // Loads the module file as it is now (from a copy); false with a
    // one-line `error` naming the module file ("path: ..."), the build
    // loaded before unchanged. The first load is `load`, a later one `reload`;
    // either releases the build loaded before once the new one is loaded:
    // the caller has ended every panel object of it.
    bool load(std::string& error);
    bool reload(std::string& error);
    // The build loaded: "<time UTC> <size> bytes", and how many reloads so far.
    const std::string& description() const { return description_; }
    int reloads() const { return loads_ > 0 ? loads_ - 1 : 0; }

private:
    void describe(const file_stamp& stamp);
    // Unloads the build loaded and removes its copy.
    void release_build();

    const std::string path_;
    loaded_module module_;
    std::string copy_;        // the copy the build was loaded from (natively removed once loaded)
    bool kept_told_ = false;  // the note that the system keeps the builds loaded was written
    std::string description_;
    int loads_ = 0;
};

}  // namespace mivo_host_emu

#endif
