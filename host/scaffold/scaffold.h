// A new panel project, written from the panel template installed with this
// mivo_host: every file of the template with the template's name, my_panel,
// replaced by the new panel's name, in the files' names and in their text
// (the class, the module and its target, the layout file, the scenarios).
#ifndef MIVO_HOST_SCAFFOLD_H
#define MIVO_HOST_SCAFFOLD_H

#include <string>

namespace mivo_host_emu {

// The template's own name, which a new project's name replaces.
constexpr const char* template_name = "my_panel";

// Why `name` cannot name a panel (its class, module and CMake target), or
// empty when it can: a C++ identifier that is no keyword, no name CMake
// keeps for itself, and does not start with the SDK's "mivo_".
std::string name_problem(const std::string& name);

// The template installed with this program: its folder, relative to the
// folder of the program, `MIVO_HOST_TEMPLATE_PATH` (set by the build, and
// laid out the same in the build tree).
std::string installed_template();

// The prefix this program is installed under: the folder above its own.
std::string installed_prefix();

// Writes the project `name` into `dir` from the template in `template_dir`.
// `dir` must not exist or be an empty folder, and its parent must exist.
// Everything is written into a folder of its own beside `dir` first and moved
// into place at the end, so a failure leaves nothing behind. False with
// `error`, one line ("path: message").
bool write_project(const std::string& name, const std::string& dir, const std::string& template_dir,
                   std::string& error);

}  // namespace mivo_host_emu

#endif
