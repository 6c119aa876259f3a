// Module loading: dlopen natively, LoadLibrary on Windows.
#include "process/loader.h"

#include "process/debug_output.h"
#include "process/module_files.h"
#include "process/sanitizer_report.h"
#include "process/sanitizer_runtime.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

namespace mivo_host_emu {

std::string directory_of(const std::string& path) {
    // Either separator counts on both platforms: "mods/a.so" gives "mods", "a.so" gives ".", and
    // "/a.so" keeps its "/" because cutting at 0 would leave an empty path.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

#if defined(_WIN32)

namespace {

std::string last_error_text() {
    // Read before anything else here, since a later system call may overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    char buffer[512] = {0};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // System messages end in a full stop and a line break; stripping them keeps the error on one
    // line. If no text was found, the length is 0 and the bare number is reported.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace

// Opens the library at `path`; null with `error` set.
static void* open_library(const std::string& path, std::string& error) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char full[MAX_PATH * 4] = {0};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        error = path + ": cannot load the module: bad path";
        return nullptr;
    }
    HMODULE library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) error = path + ": cannot load the module: " + last_error_text();
    return library;
}

static void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// A library's pages cannot change under the process on Windows (a loaded DLL's file cannot be
// written): nothing is noted.
static void note_library(void*) {}

static bool close_library(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) != 0; }

std::string program_folder() {
    char buffer[MAX_PATH * 4] = {0};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    const std::string path(buffer, length);
    // With no separator, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of("\\/") + 1);
}

#else

static void* open_library(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; a module is a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols from resolving those of libraries loaded later.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once into a variable, because dlerror clears its message when it returns it.
        const char* reason = dlerror();
        std::string text = reason ? reason : "unknown reason";
        // dlerror repeats the path first; keep the reason alone.
        const std::string lead = file + ": ";
        if (text.compare(0, lead.size(), lead) == 0) text = text.substr(lead.size());
        error = path + ": cannot load the module: " + text;
    }
    return library;
}

static void* find_symbol(void* library, const char* name) {
    dlerror();
    return dlsym(library, name);
}

namespace {

// The pages a loaded library spans, found by its load address among the loaded objects.
struct library_pages {
    std::uintptr_t base = 0;
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

int find_pages(dl_phdr_info* info, std::size_t, void* data) {
    auto* pages = static_cast<library_pages*>(data);
    if (info->dlpi_addr != pages->base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t end = begin + segment.p_memsz;
        if (pages->begin == 0 || begin < pages->begin) pages->begin = begin;
        if (end > pages->end) pages->end = end;
    }
    return pages->begin != 0 ? 1 : 0;
}

// The pages of `library`; begin 0 when it is not loaded (or has no pages of its own).
library_pages pages_of(void* library) {
    library_pages pages;
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return pages;
    pages.base = map->l_addr;
    dl_iterate_phdr(find_pages, &pages);
    return pages;
}

// Whether a library whose pages began at `begin` is still loaded.
bool still_loaded(const library_pages& pages) {
    library_pages again;
    again.base = pages.base;
    return dl_iterate_phdr(find_pages, &again) != 0 && again.begin == pages.begin;
}

}  // namespace

static void note_library(void* library) {
    const library_pages pages = pages_of(library);
    if (pages.begin != 0) note_module_mapped(pages.begin, pages.end);
}

// Unloads `library`; false when its pages stay mapped.
static bool close_library(void* library) {
    const library_pages pages = pages_of(library);
    dlclose(library);
    if (pages.begin == 0) return true;
    if (still_loaded(pages)) return false;
    note_module_unmapped(pages.begin);
    return true;
}

std::string program_folder() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminating NUL, so the length bounds the string; a failure (-1) gives an
    // empty path and so an empty folder.
    const std::string path(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/') + 1);
}

#endif

namespace {

// The loaded modules with counters, each with its counters' dump entry.
struct counted_module {
    void* library;
    void (*dump)();
};
std::mutex counted_mutex;
std::vector<counted_module>& counted_modules() {
    static std::vector<counted_module> modules;
    return modules;
}

void note_counted_module(void* library) {
    auto* dump = reinterpret_cast<void (*)()>(find_symbol(library, "__gcov_dump"));
    if (dump == nullptr) return;
    const std::lock_guard<std::mutex> lock(counted_mutex);
    counted_modules().push_back(counted_module{library, dump});
}

// Its counts are written by its own unload.
void forget_counted_module(void* library) {
    const std::lock_guard<std::mutex> lock(counted_mutex);
    std::vector<counted_module>& modules = counted_modules();
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [library](const counted_module& each) { return each.library == library; }),
                  modules.end());
}

// Unloads `library`, which may have counters.
bool unload_library(void* library) {
    forget_counted_module(library);
    return close_library(library);
}

// Opens `path` and finds the export; the library handle, or null with `error`.
void* open_module(const std::string& path, mivo_load_function& load, std::string& error) {
    load = nullptr;
    if (!module_file_there(path, error) || !module_file_whole(path, error)) return nullptr;
    // A sanitized module loaded without its runtime in place would end the process.
    const std::vector<std::string> runtimes = sanitizer_runtimes_of(path);
    const std::string missing = runtime_missing_first(runtimes);
    if (!missing.empty()) {
        error = path + ": cannot load the module: it needs the sanitizer runtime " + missing +
                ", which mivo_host loads when it starts with such a module, not later";
        return nullptr;
    }
    note_module_mapping(true);  // a bus error while the system's loader maps the file is the file's
    void* library = open_library(path, error);
    note_module_mapping(false);
    if (library == nullptr) return nullptr;
    note_library(library);
    watch_sanitizer_reports(library, runtimes);
    catch_debug_output(library);
    note_counted_module(library);
    load = reinterpret_cast<mivo_load_function>(find_symbol(library, MIVO_LOAD_FUNCTION_NAME));
    if (load == nullptr) error = path + ": the module has no export " MIVO_LOAD_FUNCTION_NAME;
    return library;
}

}  // namespace

// A missing file or a directory is refused the same way on both platforms, before the loader sees it.
bool module_file_there(const std::string& path, std::string& error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (status.type() == std::filesystem::file_type::not_found) {
        error = path + ": cannot load the module: no such file";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        error = path + ": cannot load the module: is a directory";
        return false;
    }
    return true;
}

bool load_module(const std::string& path, loaded_module& module, std::string& error) {
    module = loaded_module{};
    void* library = open_module(path, module.load, error);
    if (library == nullptr) return false;
    if (module.load == nullptr) {
        unload_library(library);  // nothing of it was called
        return false;
    }
    module.library = library;
    module.counters =
        reinterpret_cast<mivo_explore_counters_function*>(find_symbol(library, MIVO_EXPLORE_COUNTERS_NAME));
    module.compares =
        reinterpret_cast<mivo_explore_compares_function*>(find_symbol(library, MIVO_EXPLORE_COMPARES_NAME));
    return true;
}

bool release_module(loaded_module& module) {
    void* library = module.library;
    module = loaded_module{};
    return library == nullptr || unload_library(library);
}

bool load_module_copy(const std::string& path, const std::string& beside, loaded_module& module, std::string& error) {
#if defined(_WIN32)
    SetDllDirectoryA(beside.c_str());
    const bool loaded = load_module(path, module, error);
    SetDllDirectoryA(nullptr);
    return loaded;
#else
    (void)beside;
    return load_module(path, module, error);
#endif
}

bool module_counts_written_here() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

void send_module_counts_to(const std::string& folder) {
#if defined(_WIN32)
    _putenv_s("GCOV_PREFIX", folder.c_str());
    _putenv_s("GCOV_PREFIX_STRIP", "0");
#else
    setenv("GCOV_PREFIX", folder.c_str(), 1);
    setenv("GCOV_PREFIX_STRIP", "0", 1);
#endif
}

void write_module_counts() {
    const std::lock_guard<std::mutex> lock(counted_mutex);
    for (const counted_module& each : counted_modules()) each.dump();
}

module_file::module_file(const std::string& path) { handle_ = open_module(path, load_, error_); }

module_file::~module_file() {
    if (handle_ != nullptr) unload_library(handle_);
}

void* module_file::symbol(const char* name) const { return handle_ != nullptr ? find_symbol(handle_, name) : nullptr; }

}  // namespace mivo_host_emu
