// A module built with the sanitizers (AddressSanitizer and
// UndefinedBehaviorSanitizer, mivo_add_panel's SANITIZE) needs their runtime
// in the process, and AddressSanitizer's must come before every other
// library: loaded late, it ends the process. This owns telling that a module
// file needs a runtime (the libraries its ELF dynamic section names), finding
// the runtime on the library path, and starting the program again with it
// preloaded and with the options under which the first report ends the run.
// A program built with the runtime itself has it already and is not started
// again. Natively only: Windows has no such runtime, and there every answer
// here is "nothing needed".
#ifndef MIVO_HOST_SANITIZER_RUNTIME_H
#define MIVO_HOST_SANITIZER_RUNTIME_H

#include <string>
#include <vector>

namespace mivo_host_emu {

// The sanitizer runtimes the module file at `path` names among its needed
// libraries ("libasan.so.8", "libubsan.so.1"), in its order; empty for a
// plain module and for a file that is no ELF shared object.
std::vector<std::string> sanitizer_runtimes_of(const std::string& path);

// Whether this program was itself built with a sanitizer runtime (the asan
// preset's mivo_host): its reports then stay the runtime's own, in full, and
// the program is never started again.
bool program_has_sanitizer_runtime();

// Whether every runtime in `runtimes` is loaded in this process.
bool sanitizer_runtimes_loaded(const std::vector<std::string>& runtimes);
// The runtime of `runtimes` that must come before every other library and
// is not loaded in this process (a module needing it cannot be loaded
// here); empty when none.
std::string runtime_missing_first(const std::vector<std::string>& runtimes);

// The libraries a module file names as needed and its own search folders
// (its run path, $ORIGIN made its folder): what its ELF dynamic section says.
struct module_needs {
    std::vector<std::string> libraries;
    std::vector<std::string> search_folders;
};
// False when `path` is no ELF shared object this reader knows.
bool read_module_needs(const std::string& path, module_needs& needs);

// Where the dynamic loader would find the library `name` for the module at
// `module_path`: the library path, the module's run path, the system's
// folders (ld.so.conf and the default ones). Empty when nowhere.
std::string find_library(const std::string& name, const std::string& module_path);

// When the module at `module_path` needs a sanitizer runtime this process
// lacks, starts this program again (the same arguments) with it preloaded,
// once (a mark in the environment says it was done); it does not return
// then. True when nothing was needed; false with `error` when the runtime
// cannot be found or the program cannot be started again.
bool start_with_sanitizer_runtime(const std::string& module_path, std::string& error);

// The options given to the runtimes when the program starts again, before
// the user's own (which win): the first report ends the run, with the
// guard's exit code when nothing else ends it; leaks are the host's own
// business (the checker is on, for the leak case to ask, but no check runs
// at the exit of the whole run); the stack of a report of
// undefined behaviour is printed.
const char* address_sanitizer_options();
const char* undefined_sanitizer_options();

}  // namespace mivo_host_emu

#endif
