// Loading serve's module again.
#include "serve/module_build.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "process/child_process.h"
#include "process/platform.h"
#include "process/utc_text.h"

namespace mivo_host_emu {
namespace {

// Loads serve's module from a copy and puts it in place of the build in use. `load` stamps the
// file, copies it, loads the copy into a local `loaded_module` and only then releases the old
// build, so that a failed load leaves that build as it was. `reload` is the same with a prefix on
// the error. No panel object of the old build may be alive at either call, since success unloads
// its library.
std::string utc_time(std::int64_t modified) {
    // The file system's clock to the system clock, then as text.
    using file_clock = std::filesystem::file_time_type::clock;
    // The two clocks may count from different starts, so the age is carried over: a file written
    // 90 seconds ago gives -90 seconds, added to the system clock's now.
    const auto since = file_clock::duration(modified) - file_clock::now().time_since_epoch();
    const auto when =
        std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    return utc_text(seconds, "%Y-%m-%d %H:%M:%S UTC");
}

}  // namespace

file_stamp stamp_of(const std::string& path) {
    file_stamp stamp;
    std::error_code failed;
    const auto modified = std::filesystem::last_write_time(path, failed);
    // `exists` is still false here, so a file that vanishes between the two questions reads as
    // missing, not half filled.
    if (failed) return stamp;
    const auto size = std::filesystem::file_size(path, failed);
    if (failed) return stamp;
    stamp.exists = true;
    stamp.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    stamp.size = size;
    stamp.number = file_number(path);
    return stamp;
}

// Every copy of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so `to` may contain `from`: "a" to "aa" turns
    // "aba" into "aabaa". An empty `from` would never run out of matches.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void module_build::describe(const file_stamp& stamp) {
    description_ = stamp.exists ? utc_time(stamp.modified) + ", " + std::to_string(stamp.size) + " bytes" : "";
}

bool module_build::load(std::string& error) {
    const file_stamp stamp = stamp_of(path_);
    const std::filesystem::path original(path_);
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    // In process 812 the first load of `panel.so` is named `panel-812-0.so`. `loads_` grows only
    // on success, so a failed load's name comes up again and may be overwritten.
    const std::string name = original.stem().string() + "-" + std::to_string(process_id()) + "-" +
                             std::to_string(loads_) + original.extension().string();
    const std::filesystem::path copy = folder / name;
    if (!failed && std::filesystem::is_regular_file(original, failed))
        std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing, failed);
    loaded_module fresh;
    // No copy (a missing file, a folder): the loader's own words for the module file.
    if (failed || !std::filesystem::is_regular_file(original)) {
        std::filesystem::remove(copy, failed);
        // Tried for its error alone: if the file loads after all, it is released at once and the
        // copy is blamed.
        if (!load_module(path_, fresh, error)) return false;
        release_module(fresh);
        error = path_ + ": cannot copy the module file to load it";
        return false;
    }
    std::string why;
    std::error_code no_folder;
    // Made absolute first, since a bare `panel.so` has no parent path.
    const std::string beside = std::filesystem::absolute(original, no_folder).parent_path().string();
    if (!load_module_copy(copy.string(), beside, fresh, why)) {
        std::filesystem::remove(copy, failed);
        error = replaced(why, copy.string(), path_);
        return false;
    }
    if (loaded_file_removable()) std::filesystem::remove(copy, failed);  // loaded, it needs its file no more
    // Must come before the assignments, as it works on the old `module_` and `copy_`.
    release_build();
    module_ = fresh;
    copy_ = copy.string();
    ++loads_;
    describe(stamp);
    return true;
}

void module_build::release_build() {
    if (module_.library == nullptr) return;
    // The release stands first in the condition, so it runs each time while the note is written
    // once.
    if (!release_module(module_) && !kept_told_) {
        kept_told_ = true;
        std::fprintf(stderr,
                     "mivo_host: note: the system's loader keeps the module's builds loaded (it never unloads a "
                     "library that exports a unique symbol of g++; link the module with mivo::panel, whose export "
                     "list shows the export alone): each reload keeps one more\n");
    }
    std::error_code failed;
    std::filesystem::remove(copy_, failed);  // on Windows removable once unloaded; natively gone already
    copy_.clear();
}

bool module_build::reload(std::string& error) {
    if (load(error)) return true;
    error = "cannot reload the module: " + error;
    return false;
}

}  // namespace mivo_host_emu
