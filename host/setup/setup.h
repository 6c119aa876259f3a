// The one set-up of every sub-command (play, check and each battery case,
// run): the world read from its router file, the layout directory checked,
// the module loaded. Each bad input is one line, "path: message".
#ifndef MIVO_HOST_SETUP_H
#define MIVO_HOST_SETUP_H

#include <string>

#include "formats/router_file.h"
#include "process/loader.h"

namespace mivo_host_emu {

// What the command line names.
struct setup_paths {
    std::string module_path;
    std::string router_path;  // empty: the built-in world
    std::string layout_dir;   // empty: the module's directory
};

struct host_setup {
    loaded_module module;
    world_setup world;
    std::string layout_dir;  // where relative layout paths are looked up
};

// The layout directory as the export is given it: from the root, so that the
// layouts the panel names from it are found from any working directory
// (unchanged when it cannot be made so).
std::string export_path_text(const host_setup& setup);

// Reads the world and checks the layout directory; false with `error`.
bool prepare_world(const setup_paths& paths, host_setup& setup, std::string& error);
// prepare_world, then loads the module; false with `error`.
bool prepare_host(const setup_paths& paths, host_setup& setup, std::string& error);

}  // namespace mivo_host_emu

#endif
