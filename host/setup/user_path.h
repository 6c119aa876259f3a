// A path the user named on the command line: as they spelled it, for every
// message, and from the root, made when it was read (at the start, before
// a module runs and can change the working directory), for every open.
#ifndef MIVO_HOST_USER_PATH_H
#define MIVO_HOST_USER_PATH_H

#include <string>

namespace mivo_host_emu {

// Where the files a module's failure leaves go unless told (check's
// reproducers, serve's recording), in the working directory.
constexpr const char* failures_folder = "mivo_host-failures";

struct user_path {
    user_path() = default;
    // A default spelled in the code (failures_folder), made absolute now.
    user_path(const char* given);  // implicit: a default is written as its text
    explicit user_path(const std::string& given);

    std::string shown;  // as given: what messages print (empty: not given)
    std::string full;   // from the root: what is opened (as given when it cannot be made so)
    bool empty() const { return shown.empty(); }
};

}  // namespace mivo_host_emu

#endif
