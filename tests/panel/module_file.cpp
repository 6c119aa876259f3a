// Loading modules by file on both platforms, for tests.
#include "module_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

// Keeps the path up to and including its last separator, so "/a/b/run" gives "/a/b/"; with no
// separator, npos + 1 wraps to 0 and the result is empty.
std::string program_folder() {
#if defined(_WIN32)
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminating NUL and returns -1 on failure, so the length must come from
    // n.
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.find_last_of('/') + 1);
#endif
}

module_file::module_file(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    handle_ = module;
#else
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : ("cannot load " + path);
        return;
    }
#endif
    // symbol() reads handle_, so this must follow the load.
    load_ = reinterpret_cast<mivo_load_function>(symbol(MIVO_LOAD_FUNCTION_NAME));
    // The module stays loaded here, so symbol() still works.
    if (load_ == nullptr) error_ = path + " has no " MIVO_LOAD_FUNCTION_NAME;
}

// Pointers from load() or symbol() must not be used after this.
module_file::~module_file() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* module_file::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}
