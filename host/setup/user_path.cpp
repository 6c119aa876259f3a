// Paths made absolute when they are read.
#include "setup/user_path.h"

#include <filesystem>
#include <system_error>

namespace mivo_host_emu {

user_path::user_path(const char* given) : user_path(std::string(given)) {}

user_path::user_path(const std::string& given) : shown(given), full(given) {
    if (given.empty()) return;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(given, failed);
    if (!failed) full = absolute.lexically_normal().string();
}

}  // namespace mivo_host_emu
