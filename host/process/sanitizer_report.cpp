// The sanitizers' reports on a module: their file, their headline, and the
// end of the run they make.
#include "process/sanitizer_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "process/crash_guard.h"
#include "process/sanitizer_runtime.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#endif

namespace mivo_host_emu {
namespace {

// The kinds of undefined behaviour by the words of the runtime's message
// (the runtime names them so only in a summary it prints elsewhere), the
// first that matches; in the names the sanitizer's checks go by.
struct behaviour_kind {
    const char* words;
    const char* kind;
};
const behaviour_kind behaviour_kinds[] = {
    {"signed integer overflow", "signed-integer-overflow"},
    {"unsigned integer overflow", "unsigned-integer-overflow"},
    {"negation of", "signed-integer-overflow"},
    {"division by zero", "integer-divide-by-zero"},
    {"division of", "signed-integer-overflow"},
    {"shift exponent", "invalid-shift-exponent"},
    {"left shift of", "invalid-shift-base"},
    {"out of bounds for type", "out-of-bounds-index"},
    {"null pointer passed as argument", "nonnull-attribute"},
    {"null pointer returned from function", "returns-nonnull-attribute"},
    {"null pointer", "null-pointer-use"},
    {"misaligned address", "misaligned-pointer-use"},
    {"insufficient space for an object", "insufficient-object-size"},
    {"not a valid value for type 'bool'", "invalid-bool-load"},
    {"not a valid value for type", "invalid-enum-load"},
    {"unreachable program point", "unreachable-call"},
    {"end of a value-returning function", "missing-return"},
    {"variable length array bound", "non-positive-vla-index"},
    {"outside the range of representable values", "float-cast-overflow"},
    {"pointer index expression", "pointer-overflow"},
    {"offset to", "pointer-overflow"},
    {"which does not point to an object of type", "dynamic-type-mismatch"},
    {"through pointer to incorrect function type", "function-type-mismatch"},
    {"implicit conversion", "implicit-conversion"},
    {"alignment", "alignment-assumption"},
};

std::string kind_of_behaviour(const std::string& message) {
    for (const behaviour_kind& each : behaviour_kinds) {
        if (message.find(each.words) != std::string::npos) return each.kind;
    }
    return "undefined-behavior";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// "FILE:LINE" of a location "/path/file.cpp:212:7" (the column and the
// folder left out); empty for a module and offset "(mod.so+0x1234)".
std::string short_place(std::string place) {
    if (place.empty() || place[0] == '(') return "";
    place = place.substr(place.find_last_of('/') + 1);
    const std::size_t last = place.rfind(':');
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : place.rfind(':', last - 1);
    if (before != std::string::npos && place.find_first_not_of("0123456789", last + 1) == std::string::npos &&
        place.find_first_not_of("0123456789", before + 1) == last)
        place = place.substr(0, last);
    return place;
}

// A function's name without its parameters ("studio::onTimer(int) const" is "studio::onTimer").
std::string short_function(std::string name) {
    const std::string qualifier = " const";
    if (name.size() > qualifier.size() &&
        name.compare(name.size() - qualifier.size(), qualifier.size(), qualifier) == 0)
        name.resize(name.size() - qualifier.size());
    if (name.empty() || name.back() != ')') return name;
    int depth = 0;
    for (std::size_t at = name.size(); at-- > 0;) {
        if (name[at] == ')') ++depth;
        if (name[at] == '(' && --depth == 0) return at == 0 ? name : name.substr(0, at);
    }
    return name;
}

// One frame of a stack: "    #3 0x7f181cec8278 in studio::onTimer(int) /tmp/studio.cpp:6".
struct frame {
    std::uintptr_t address = 0;
    std::string function;
    std::string place;
};

bool read_frame(const std::string& line, frame& out) {
    const std::size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#') return false;
    const std::size_t address = line.find(" 0x", hash);
    if (address == std::string::npos) return false;
    out.address = static_cast<std::uintptr_t>(std::strtoull(line.c_str() + address + 3, nullptr, 16));
    const std::size_t in = line.find(" in ", address + 3);
    const std::size_t space = line.rfind(' ');
    if (in == std::string::npos || space <= in + 3) {
        out.place = space == std::string::npos ? "" : line.substr(space + 1);
        return true;
    }
    out.function = short_function(line.substr(in + 4, space - in - 4));
    out.place = short_place(line.substr(space + 1));
    return true;
}

// The first stack of the report (the access's, or the behaviour's).
std::vector<frame> first_stack(const std::vector<std::string>& lines) {
    std::vector<frame> stack;
    for (const std::string& line : lines) {
        frame each;
        if (read_frame(line, each)) stack.push_back(each);
        else if (!stack.empty()) break;
    }
    return stack;
}

// "(read of 4 bytes)" from "READ of size 4 at 0x...".
std::string access_of(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        for (const char* word : {"READ", "WRITE"}) {
            const std::string lead = std::string(word) + " of size ";
            if (line.compare(0, lead.size(), lead) != 0) continue;
            const long size = std::strtol(line.c_str() + lead.size(), nullptr, 10);
            return std::string("(") + (word[0] == 'R' ? "read" : "write") + " of " + std::to_string(size) +
                   (size == 1 ? " byte)" : " bytes)");
        }
    }
    return "";
}

// The kind of an AddressSanitizer report: the summary's first word, or the
// error line's words before " on ".
std::string address_kind(const std::vector<std::string>& lines) {
    const std::string summary = "SUMMARY: AddressSanitizer: ";
    const std::string error = "ERROR: AddressSanitizer: ";
    std::string kind;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(summary);
        if (at != std::string::npos && at + summary.size() < line.size()) {
            const std::string said = line.substr(at + summary.size());
            // A leak's summary: "48 byte(s) leaked in 1 allocation(s)."
            if (said[0] >= '0' && said[0] <= '9')
                return "memory-leak (" + said.substr(0, said.find_last_not_of('.') + 1) + ")";
            return said.substr(0, said.find(' '));
        }
        const std::size_t error_at = line.find(error);
        if (error_at != std::string::npos && kind.empty()) {
            kind = line.substr(error_at + error.size());
            kind = kind.substr(0, kind.find(" on "));
        }
    }
    return kind;
}

// The message and its place of an UndefinedBehaviorSanitizer report:
// "file.cpp:12:7: runtime error: signed integer overflow: ...".
bool behaviour_line(const std::vector<std::string>& lines, std::string& message, std::string& place) {
    const std::string words = ": runtime error: ";
    for (const std::string& line : lines) {
        const std::size_t at = line.find(words);
        if (at == std::string::npos) continue;
        message = line.substr(at + words.size());
        place = short_place(line.substr(0, at));
        return true;
    }
    return false;
}

#if !defined(_WIN32)

// The sanitized modules loaded: their bases, as the dynamic loader tells them.
constexpr int most_modules = 64;
const void* module_bases[most_modules] = {nullptr};
int module_count = 0;

char report_prefix[512] = "";  // what the runtimes add ".PID" to
report_teller teller = nullptr;

bool address_in_module(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return false;
    for (int i = 0; i < module_count; ++i) {
        if (module_bases[i] == info.dli_fbase) return true;
    }
    return false;
}

void tell_report_plainly(const char* path) {
    char line[700];
    const int length = std::snprintf(line, sizeof line, "mivo_host: the sanitizer's report: %s\n", path);
    if (length > 0) write_plainly(line, static_cast<unsigned>(std::min<std::size_t>(length, sizeof line - 1)));
}

// The whole of a file, read with plain calls (the runtime is ending the process).
std::string read_report(const std::string& path) {
    std::string text;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char buffer[8192];
    for (ssize_t got = 0; (got = read(file, buffer, sizeof buffer)) > 0 && text.size() < (16u << 20);)
        text.append(buffer, static_cast<std::size_t>(got));
    close(file);
    return text;
}

// Called by a runtime after its report, instead of its own end. The report
// is read and the crash guard ends the run; this process allocates as it
// pleases here: the runtime's end is no signal handler.
void on_report_end() {
    static bool ending = false;  // both runtimes call it; the first ends the run
    if (ending) return;
    ending = true;
    const std::string path = sanitizer_report_file();
    const std::string headline = sanitizer_headline(read_report(path), address_in_module);
    (teller != nullptr ? teller : tell_report_plainly)(path.c_str());
    end_as_fault(headline.c_str());
}

using set_callback_function = void (*)(void (*)());
using set_path_function = void (*)(const char*);

void point_runtime(const std::string& name) {
    void* runtime = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (runtime == nullptr) return;
    if (auto set_path = reinterpret_cast<set_path_function>(dlsym(runtime, "__sanitizer_set_report_path")))
        set_path(report_prefix);
    if (auto set_callback = reinterpret_cast<set_callback_function>(dlsym(runtime, "__sanitizer_set_death_callback")))
        set_callback(on_report_end);
    dlclose(runtime);
}

#endif

}  // namespace

std::string sanitizer_headline(const std::string& report, const std::function<bool(std::uintptr_t)>& in_module) {
    const std::vector<std::string> lines = lines_of(report);
    std::string kind = address_kind(lines);
    std::string message, place;
    const bool behaviour = kind.empty() && behaviour_line(lines, message, place);
    if (behaviour) kind = kind_of_behaviour(message);
    if (kind.empty()) return "a sanitizer report";
    const std::string access = access_of(lines);
    std::string headline = kind + (access.empty() ? "" : " " + access);
    const std::vector<frame> stack = first_stack(lines);
    const frame* shown = stack.empty() ? nullptr : &stack.front();
    for (const frame& each : stack) {
        if (in_module(each.address)) {
            shown = &each;
            break;
        }
    }
    if (shown != nullptr && !shown->function.empty()) {
        headline += " in " + shown->function + (shown->place.empty() ? "" : " " + shown->place);
    } else if (!place.empty()) {
        headline += " at " + place;
    }
    return headline;
}

#if defined(_WIN32)

void watch_sanitizer_reports(void*, const std::vector<std::string>&) {}
std::string sanitizer_report_file() { return ""; }
std::string check_sanitizer_leaks() { return ""; }
void set_sanitizer_report_teller(report_teller) {}

#else

void watch_sanitizer_reports(void* library, const std::vector<std::string>& runtimes) {
    if (runtimes.empty() || program_has_sanitizer_runtime()) return;
    // The module's base as dladdr tells it, from an address inside it (its dynamic section).
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && dladdr(map->l_ld, &info) != 0 &&
        module_count < most_modules)
        module_bases[module_count++] = info.dli_fbase;
    if (report_prefix[0] == '\0') {
        std::error_code failed;
        std::string folder = std::filesystem::temp_directory_path(failed).string();
        if (failed || folder.empty()) folder = "/tmp";
        std::snprintf(report_prefix, sizeof report_prefix, "%s/mivo_host-sanitizer", folder.c_str());
    }
    for (const std::string& each : runtimes) point_runtime(each);
}

std::string sanitizer_report_file() {
    if (report_prefix[0] == '\0') return "";
    return std::string(report_prefix) + "." + std::to_string(static_cast<long>(getpid()));
}

void set_sanitizer_report_teller(report_teller told) { teller = told; }

std::string check_sanitizer_leaks() {
    using check_function = int (*)();
    const auto check = reinterpret_cast<check_function>(dlsym(RTLD_DEFAULT, "__lsan_do_recoverable_leak_check"));
    if (check == nullptr) return "";
    if (report_prefix[0] == '\0') {  // the runtime's own reports, on standard error
        std::fflush(stderr);
        check();
        return "";
    }
    // The reports' file is the crash's, read from its start when the run
    // ends on one: the leaks go to a file of their own meanwhile, written by
    // the runtime the checker belongs to.
    Dl_info info{};
    void* runtime = dladdr(reinterpret_cast<void*>(check), &info) != 0 && info.dli_fname != nullptr
                        ? dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
                        : nullptr;
    const auto set_path = runtime != nullptr
                              ? reinterpret_cast<set_path_function>(dlsym(runtime, "__sanitizer_set_report_path"))
                              : nullptr;
    if (runtime != nullptr) dlclose(runtime);
    if (set_path == nullptr) return "";
    const std::string prefix = std::string(report_prefix) + "-leaks";
    set_path(prefix.c_str());
    const bool found = check() != 0;
    set_path(report_prefix);
    const std::string path = prefix + "." + std::to_string(static_cast<long>(getpid()));
    if (found) return path;
    std::error_code failed;
    std::filesystem::remove(path, failed);
    return "";
}

#endif

}  // namespace mivo_host_emu
