// Loading a panel module by path and finding its export by the plain name.
// The library stays loaded for the life of the process: panel objects, their
// tables and anything the module registered must outlive every use.
#ifndef MIVO_HOST_LOADER_H
#define MIVO_HOST_LOADER_H

#include <string>

#include "mivo_client_callback.h"

namespace mivo_host_emu {

struct loaded_module {
    mivo_load_function load = nullptr;  // the export
};

// Loads `path` and finds MIVO_LOAD_FUNCTION_NAME. False with a one-line
// `error` ("path: ...") when the file cannot be loaded or lacks the export.
bool load_module(const std::string& path, loaded_module& module, std::string& error);

// The directory part of `path` ("." when it has none).
std::string directory_of(const std::string& path);

}  // namespace mivo_host_emu

#endif
