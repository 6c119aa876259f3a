// `mivo_host new NAME [DIR]`: its operands and its run.
#ifndef MIVO_HOST_SCAFFOLD_COMMAND_H
#define MIVO_HOST_SCAFFOLD_COMMAND_H

#include <string>

namespace CLI {
class App;
}

namespace mivo_host_emu {

struct new_options {
    std::string name;  // the panel's name: class, module, target, layout file
    std::string dir;   // where the project goes; empty: NAME in the working directory
};

// Declares the sub-command "new" and its operands into `app`, filling `options`.
CLI::App* add_new_command(CLI::App& app, new_options& options);

// Writes the project; the exit code (0, or 2 with one line on standard error).
int run_new_command(const new_options& options);

}  // namespace mivo_host_emu

#endif
