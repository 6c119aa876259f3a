// The sanitizer runtime a module needs: read from its ELF file, found on the
// library path, preloaded by starting the program again.
#include "process/sanitizer_runtime.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <elf.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mivo_host_emu {
namespace {

#if !defined(_WIN32)

// Set in the environment of the program started again, so that it (and the
// children it starts) is not started again.
constexpr const char* restart_mark = "MIVO_HOST_SANITIZER_RUNTIME";

// The dot belongs to the prefix, so "libasan.so.8" matches while a longer library name that merely
// begins with "libasan" does not. Clang's runtimes share one prefix, so there the rest of the name
// decides.
bool is_sanitizer_runtime(const std::string& name) {
    return name.compare(0, 8, "libasan.") == 0 || name.compare(0, 9, "libubsan.") == 0 ||
           (name.compare(0, 12, "libclang_rt.") == 0 &&
            (name.find("asan") != std::string::npos || name.find("ubsan") != std::string::npos));
}

// AddressSanitizer's runtime is the one that must come first.
bool is_address_runtime(const std::string& name) {
    return name.compare(0, 8, "libasan.") == 0 ||
           (name.compare(0, 12, "libclang_rt.") == 0 && name.find("ubsan") == std::string::npos);
}

// Reads `size` bytes at `offset` of `file`; false when the file is shorter.
bool read_at(std::ifstream& file, std::uint64_t offset, void* into, std::size_t size) {
    // An earlier read that ran past the end leaves the stream failed, and a failed stream refuses
    // to seek; the same stream is used for the whole parse, so its state is reset first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(file.gcount()) == size;
}

// A NUL-ended text at `offset` of `file`, at most 4096 bytes.
std::string text_at(std::ifstream& file, std::uint64_t offset) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    std::string text;
    // Stops at the NUL, at the file's end or at the 4096th byte, so a bad offset costs little and
    // yields a short or empty text.
    for (char c = 0; text.size() < 4096 && file.get(c) && c != '\0';) text += c;
    return text;
}

// The file offset of the address `address` by the loadable segments.
template <typename program_header>
bool file_offset(const std::vector<program_header>& segments, std::uint64_t address, std::uint64_t& offset) {
    // The bound is the size in the file, not in memory, because bytes beyond it (zero-filled data)
    // have no offset. With p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x500, address 0x2100
    // becomes offset 0x1100, while 0x2500 belongs to no such segment.
    for (const program_header& each : segments) {
        if (each.p_type == PT_LOAD && address >= each.p_vaddr && address < each.p_vaddr + each.p_filesz) {
            offset = address - each.p_vaddr + each.p_offset;
            return true;
        }
    }
    return false;
}

// The run path's folders, split at ':', with $ORIGIN made the module's folder.
void add_search_folders(const std::string& run_path, const std::string& origin, std::vector<std::string>& folders) {
    std::stringstream parts(run_path);
    std::string folder;
    // With the origin "/opt/mod", "$ORIGIN/../lib::/usr/x" adds "/opt/mod/../lib" and "/usr/x";
    // the empty part between the colons is dropped.
    while (std::getline(parts, folder, ':')) {
        for (const char* mark : {"$ORIGIN", "${ORIGIN}"}) {
            const std::size_t at = folder.find(mark);
            if (at != std::string::npos) folder.replace(at, std::strlen(mark), origin);
        }
        if (!folder.empty()) folders.push_back(folder);
    }
}

// Goes from the ELF header to the program headers, from there to the dynamic section, and then to
// the string table its entries point into. The three types are those of one ELF class, 32 or 64
// bits. Results are appended to `needs`; false means that a piece was missing or did not fit.
template <typename file_header, typename program_header, typename dynamic_entry>
bool read_needs(std::ifstream& file, const std::string& path, module_needs& needs) {
    file_header header{};
    // Only ET_DYN passes: shared objects and position-independent executables. The entry size must
    // equal the struct's because the table is read straight into an array, and the count is capped
    // before memory is taken for it.
    if (!read_at(file, 0, &header, sizeof header) || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(program_header) || header.e_phnum == 0 || header.e_phnum > 4096)
        return false;
    std::vector<program_header> segments(header.e_phnum);
    if (!read_at(file, header.e_phoff, segments.data(), segments.size() * sizeof(program_header))) return false;
    std::vector<dynamic_entry> entries;
    for (const program_header& each : segments) {
        // The section's size comes from the file, so one above 1 MiB is passed over rather than
        // allocated.
        if (each.p_type != PT_DYNAMIC || each.p_filesz > (1u << 20)) continue;
        entries.resize(each.p_filesz / sizeof(dynamic_entry));
        if (!read_at(file, each.p_offset, entries.data(), entries.size() * sizeof(dynamic_entry))) return false;
    }
    // A pass of its own, since the string table's entry may stand after the names that need it. It
    // holds a virtual address, which file_offset must turn into a place in the file.
    std::uint64_t strings_address = 0;
    for (const dynamic_entry& each : entries) {
        if (each.d_tag == DT_STRTAB) strings_address = each.d_un.d_ptr;
    }
    std::uint64_t strings = 0;
    if (entries.empty() || !file_offset(segments, strings_address, strings)) return false;
    // "plugins/mod.so" gives the origin "plugins"; a bare "mod.so" gives ".".
    const std::string slash = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/'));
    const std::string origin = slash.empty() ? "." : slash;
    for (const dynamic_entry& each : entries) {
        // DT_NULL ends the table; entries after it are padding and carry no names.
        if (each.d_tag == DT_NULL) break;
        if (each.d_tag == DT_NEEDED) needs.libraries.push_back(text_at(file, strings + each.d_un.d_val));
        if (each.d_tag == DT_RUNPATH || each.d_tag == DT_RPATH)
            add_search_folders(text_at(file, strings + each.d_un.d_val), origin, needs.search_folders);
    }
    return true;
}

bool is_file(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folders ld.so.conf names, following its includes.
void add_conf_folders(const std::string& conf, std::vector<std::string>& folders, int depth) {
    std::ifstream file(conf);
    std::string line;
    // The depth limit ends the recursion when conf files include each other in a circle.
    while (depth < 8 && std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.compare(0, 8, "include ") == 0) {
            glob_t found{};
            if (glob(line.substr(8).c_str(), 0, nullptr, &found) == 0) {
                for (std::size_t i = 0; i < found.gl_pathc; ++i)
                    add_conf_folders(found.gl_pathv[i], folders, depth + 1);
            }
            globfree(&found);
        } else if (!line.empty() && line[0] == '/') {
            folders.push_back(line);
        }
    }
}

// Sets `name` in the environment to `ours`, then the value it had (so that the user's own options win).
void put_options(const char* name, const char* ours) {
    const char* theirs = std::getenv(name);
    // An empty variable counts as unset, so no stray colon is left at the end.
    const std::string value = theirs != nullptr && theirs[0] != '\0' ? std::string(ours) + ":" + theirs : ours;
    setenv(name, value.c_str(), 1);
}

// This program's arguments as it was started (its own name first).
std::vector<std::string> own_arguments() {
    // The kernel ends each argument with a NUL, so splitting there keeps spaces and empty
    // arguments intact.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string each;
    while (std::getline(file, each, '\0')) arguments.push_back(each);
    return arguments;
}

#endif

}  // namespace

// Leak detection is on but not run at exit, so leaks are looked for when check_sanitizer_leaks
// asks. The program may also install its own handler for segmentation faults.
const char* address_sanitizer_options() {
    return "halt_on_error=1:abort_on_error=0:exitcode=2:detect_leaks=1:leak_check_at_exit=0:allow_user_segv_handler=1:"
           "symbolize=1";
}

// The stack trace is asked for because sanitizer_headline picks the function and place it names
// from those frames.
const char* undefined_sanitizer_options() { return "halt_on_error=1:exitcode=2:print_stacktrace=1:symbolize=1"; }

#if defined(_WIN32)

bool read_module_needs(const std::string&, module_needs&) { return false; }
std::vector<std::string> sanitizer_runtimes_of(const std::string&) { return {}; }
// True, like the start below, so that callers on Windows simply go on.
bool sanitizer_runtimes_loaded(const std::vector<std::string>&) { return true; }
bool program_has_sanitizer_runtime() { return false; }
std::string runtime_missing_first(const std::vector<std::string>&) { return ""; }
std::string find_library(const std::string&, const std::string&) { return ""; }
bool start_with_sanitizer_runtime(const std::string&, std::string&) { return true; }

#else

bool read_module_needs(const std::string& path, module_needs& needs) {
    std::ifstream file(path, std::ios::binary);
    unsigned char ident[EI_NIDENT] = {0};
    if (!file || !read_at(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // The structs are filled with the file's raw bytes and nothing is swapped, so big-endian files
    // are turned away.
    if (ident[EI_DATA] != ELFDATA2LSB) return false;
    if (ident[EI_CLASS] == ELFCLASS64) return read_needs<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file, path, needs);
    if (ident[EI_CLASS] == ELFCLASS32) return read_needs<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file, path, needs);
    return false;
}

// A file that cannot be parsed gives the same empty list as a module that needs no runtime.
std::vector<std::string> sanitizer_runtimes_of(const std::string& path) {
    module_needs needs;
    std::vector<std::string> runtimes;
    if (!read_module_needs(path, needs)) return runtimes;
    for (const std::string& each : needs.libraries) {
        if (is_sanitizer_runtime(each)) runtimes.push_back(each);
    }
    return runtimes;
}

bool program_has_sanitizer_runtime() {
    // Read from the running program's own file once; later calls reuse the answer.
    static const bool has = !sanitizer_runtimes_of("/proc/self/exe").empty();
    return has;
}

bool sanitizer_runtimes_loaded(const std::vector<std::string>& runtimes) {
    for (const std::string& each : runtimes) {
        // RTLD_NOLOAD: only asks; a runtime loaded now would end the process.
        void* loaded = dlopen(each.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (loaded == nullptr) return false;
        // A successful dlopen adds a reference even with RTLD_NOLOAD, and this gives it back.
        dlclose(loaded);
    }
    return true;
}

// An empty result does not mean that all are loaded: a missing undefined-behaviour runtime is not
// named, as it need not come first.
std::string runtime_missing_first(const std::vector<std::string>& runtimes) {
    for (const std::string& each : runtimes) {
        if (is_address_runtime(each) && !sanitizer_runtimes_loaded({each})) return each;
    }
    return "";
}

// The order of the folders is the order of preference: LD_LIBRARY_PATH, the module's run path, the
// system's configuration, then the usual folders. The first regular file of that name wins, and ""
// means none was found.
std::string find_library(const std::string& name, const std::string& module_path) {
    std::vector<std::string> folders;
    if (const char* library_path = std::getenv("LD_LIBRARY_PATH")) add_search_folders(library_path, ".", folders);
    module_needs needs;
    if (read_module_needs(module_path, needs))
        folders.insert(folders.end(), needs.search_folders.begin(), needs.search_folders.end());
    add_conf_folders("/etc/ld.so.conf", folders, 0);
    for (const char* each : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) folders.emplace_back(each);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (is_file(candidate)) return candidate;
    }
    return "";
}

// True means that this process may go on to load the module. When a restart is needed and works,
// the call never returns, since execv replaces the process; false comes with `error` filled.
bool start_with_sanitizer_runtime(const std::string& module_path, std::string& error) {
    // The mark is inherited through execv, so the second start passes here instead of starting
    // again without end.
    if (std::getenv(restart_mark) != nullptr) return true;
    const std::vector<std::string> runtimes = sanitizer_runtimes_of(module_path);
    if (runtimes.empty() || sanitizer_runtimes_loaded(runtimes)) return true;
    std::string preload;
    const std::string missing = runtime_missing_first(runtimes);
    if (!missing.empty()) {
        preload = find_library(missing, module_path);
        if (preload.empty()) {
            error = module_path + ": cannot load the module: it needs the sanitizer runtime " + missing +
                    ", which is not on the library path";
            return false;
        }
    }
    // Empty when no address runtime is missing; the program then starts again with the options
    // alone.
    if (!preload.empty()) {
        const char* before = std::getenv("LD_PRELOAD");
        // Ours goes in front, as the address runtime must be loaded first: "libx.so" becomes
        // "/usr/lib64/libasan.so.8:libx.so".
        const std::string value = before != nullptr && before[0] != '\0' ? preload + ":" + before : preload;
        setenv("LD_PRELOAD", value.c_str(), 1);
    }
    put_options("ASAN_OPTIONS", address_sanitizer_options());
    put_options("UBSAN_OPTIONS", undefined_sanitizer_options());
    setenv(restart_mark, preload.empty() ? "options" : preload.c_str(), 1);
    const std::vector<std::string> arguments = own_arguments();
    std::vector<char*> pointers;
    // The pointers lead into the strings of `arguments`, which must stay unchanged until execv;
    // the null pointer ends the list as execv requires.
    for (const std::string& each : arguments) pointers.push_back(const_cast<char*>(each.c_str()));
    pointers.push_back(nullptr);
    if (!arguments.empty()) execv("/proc/self/exe", pointers.data());
    error = "mivo_host: cannot start again with the sanitizer runtime " + preload + ": " + std::strerror(errno);
    return false;
}

#endif

}  // namespace mivo_host_emu
