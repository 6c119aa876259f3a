// Loading a panel module by path and finding its export by the plain name:
// the one loader of the emulator, the tests and the bench. A file is checked
// whole before it is mapped (process/module_files), and the pages of every
// loaded one are noted for the crash guard. For the emulator the library
// stays loaded as long as panel objects, their tables and anything the
// module registered may be used: for the life of the process, but for
// serve's builds, each released once its panels have ended. Tests and the
// bench hold a module_file, which unloads when it goes.
#ifndef MIVO_HOST_LOADER_H
#define MIVO_HOST_LOADER_H

#include <string>

#include "mivo_client_callback.h"
#include "mivo_explore.h"

namespace mivo_host_emu {

struct loaded_module {
    mivo_load_function load = nullptr;                   // the export
    mivo_explore_counters_function* counters = nullptr;  // a module built for exploration: its hit counters
    mivo_explore_compares_function* compares = nullptr;  // and the ring of its traced compares
    void* library = nullptr;                             // the loaded library, for release_module
};

// False with "path: cannot load the module: no such file" (or ": is a
// directory") when there is no module file at `path` to load; the file is
// not opened. load_module says the same; check says it before any case runs.
bool module_file_there(const std::string& path, std::string& error);

// Loads `path` and finds MIVO_LOAD_FUNCTION_NAME. False with a one-line
// `error` ("path: ...") when the file cannot be loaded or lacks the export.
bool load_module(const std::string& path, loaded_module& module, std::string& error);
// The same for a copy of a module made elsewhere: the libraries it needs
// are also looked for in `beside`, the folder of the module it is a copy of
// (on Windows; natively a module finds them the way its build recorded).
bool load_module_copy(const std::string& path, const std::string& beside, loaded_module& module, std::string& error);

// Unloads the library of `module`, which nothing may use any more (every
// panel object of it ended), and empties `module`. False when the system
// keeps its pages mapped all the same (natively, a library the system's
// loader marks as never unloaded, as it does one that exports a unique
// symbol of g++).
bool release_module(loaded_module& module);

// Modules built with the compiler's line and branch counters (mivo_add_panel's
// COVERAGE, which shows the counters' dump entry). Their counts are written
// into .gcda files at the paths their build recorded, when the module is
// unloaded or the process exits normally; a process that ends with _exit
// (a forked child) writes them only when told with write_module_counts.
//
// Whether counts are written here: natively; not on Windows, where the host
// runs under wine and the counts would be written by paths of the other side.
bool module_counts_written_here();
// Every process from now on (this one and the children it starts) writes
// the counts of its modules under `folder` (an absolute path), each at the
// path its build recorded taken as a path under `folder`.
void send_module_counts_to(const std::string& folder);
// Writes the counts of every loaded module that has counters now, once (a
// later unload or exit writes none again).
void write_module_counts();

// The directory part of `path` ("." when it has none).
std::string directory_of(const std::string& path);

// The folder the running program lives in, ending in a separator.
std::string program_folder();

// A module loaded for as long as this object lives.
class module_file {
public:
    // Loads `path`; on failure `load` is null and `error` says why ("path: ...").
    explicit module_file(const std::string& path);
    ~module_file();
    module_file(const module_file&) = delete;
    module_file& operator=(const module_file&) = delete;

    mivo_load_function load() const { return load_; }
    const std::string& error() const { return error_; }
    // A named symbol of the module, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;             // the loaded library; unloaded by the destructor
    mivo_load_function load_ = nullptr;  // the export, or null
    std::string error_;
};

}  // namespace mivo_host_emu

#endif
