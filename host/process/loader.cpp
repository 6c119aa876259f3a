// Module loading: dlopen natively, LoadLibrary on Windows.
#include "process/loader.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mivo_host_emu {
namespace {

// A directory is refused the same way on both platforms, before the loader sees it.
bool is_directory(const std::string& path) {
    std::error_code failed;
    return std::filesystem::is_directory(path, failed);
}

}  // namespace

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

#if defined(_WIN32)

namespace {

std::string last_error_text() {
    const DWORD code = GetLastError();
    char buffer[512] = {0};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace

bool load_module(const std::string& path, loaded_module& module, std::string& error) {
    if (is_directory(path)) {
        error = path + ": cannot load the module: is a directory";
        return false;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char full[MAX_PATH * 4] = {0};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        error = path + ": cannot load the module: bad path";
        return false;
    }
    if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
        error = path + ": cannot load the module: no such file";
        return false;
    }
    HMODULE library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        error = path + ": cannot load the module: " + last_error_text();
        return false;
    }
    FARPROC found = GetProcAddress(library, MIVO_LOAD_FUNCTION_NAME);
    if (found == nullptr) {
        error = path + ": the module has no export " MIVO_LOAD_FUNCTION_NAME;
        return false;
    }
    module.load = reinterpret_cast<mivo_load_function>(reinterpret_cast<void*>(found));
    return true;
}

#else

bool load_module(const std::string& path, loaded_module& module, std::string& error) {
    if (is_directory(path)) {
        error = path + ": cannot load the module: is a directory";
        return false;
    }
    // dlopen searches the library path for a bare name; a module is a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        std::string text = reason ? reason : "unknown reason";
        // dlerror repeats the path first; keep the reason alone.
        const std::string lead = file + ": ";
        if (text.compare(0, lead.size(), lead) == 0) text = text.substr(lead.size());
        error = path + ": cannot load the module: " + text;
        return false;
    }
    dlerror();
    void* found = dlsym(library, MIVO_LOAD_FUNCTION_NAME);
    if (found == nullptr) {
        error = path + ": the module has no export " MIVO_LOAD_FUNCTION_NAME;
        return false;
    }
    module.load = reinterpret_cast<mivo_load_function>(found);
    return true;
}

#endif

}  // namespace mivo_host_emu
