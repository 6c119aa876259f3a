// The set-up shared by the sub-commands.
#include "setup/setup.h"

#include <filesystem>
#include <system_error>

namespace mivo_host_emu {
namespace {

// Prepares what a session needs in a fixed order: the world, then the layout directory, then the
// module, stopping at the first failure with its message in the error string. This check uses the
// error-code form of the file query, so a path that cannot be examined gives a message, not an
// exception.
bool check_layout_dir(const std::string& dir, std::string& error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(dir, failed);
    if (std::filesystem::is_directory(status)) return true;
    error = dir + (std::filesystem::exists(status) ? ": is not a directory (--layouts names the folder of the layouts)"
                                                   : ": no such directory");
    return false;
}

}  // namespace

bool prepare_world(const setup_paths& paths, host_setup& setup, std::string& error) {
    setup.world = default_world();
    if (!paths.router_path.empty()) {
        input_error bad;
        if (!read_router_file(paths.router_path, setup.world, bad)) {
            error = bad.message;
            return false;
        }
    }
    if (!paths.layout_dir.empty() && !check_layout_dir(paths.layout_dir, error)) return false;
    // Only a directory named by the user is checked; otherwise the module's own folder is taken.
    setup.layout_dir = paths.layout_dir.empty() ? directory_of(paths.module_path) : paths.layout_dir;
    return true;
}

std::string export_path_text(const host_setup& setup) {
    std::error_code failed;
    // Resolved against the current working directory: "layouts" seen from /work becomes
    // /work/layouts.
    const std::filesystem::path folder = std::filesystem::absolute(setup.layout_dir, failed);
    return failed ? setup.layout_dir : folder.string();
}

bool prepare_host(const setup_paths& paths, host_setup& setup, std::string& error) {
    // The module is loaded last, so a bad router file or layout directory is reported before any
    // module code is brought in.
    return prepare_world(paths, setup, error) && load_module(paths.module_path, setup.module, error);
}

}  // namespace mivo_host_emu
