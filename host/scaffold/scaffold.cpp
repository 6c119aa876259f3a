// Writing a panel project from the template: the checks of the name and the
// folder, the copy with the name replaced, the move into place.
#include "scaffold/scaffold.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "formats/text_safety.h"
#include "process/child_process.h"
#include "process/loader.h"

namespace fs = std::filesystem;

namespace mivo_host_emu {
namespace {

// The words of C++17 (keywords and alternative tokens), none of which can
// name a class.
const char* const cxx_words[] = {
    "alignas",   "alignof",  "and",      "and_eq",    "asm",          "auto",          "bitand",
    "bitor",     "bool",     "break",    "case",      "catch",        "char",          "char16_t",
    "char32_t",  "class",    "compl",    "const",     "constexpr",    "const_cast",    "continue",
    "decltype",  "default",  "delete",   "do",        "double",       "dynamic_cast",  "else",
    "enum",      "explicit", "export",   "extern",    "false",        "float",         "for",
    "friend",    "goto",     "if",       "inline",    "int",          "long",          "mutable",
    "namespace", "new",      "noexcept", "not",       "not_eq",       "nullptr",       "operator",
    "or",        "or_eq",    "private",  "protected", "public",       "register",      "reinterpret_cast",
    "return",    "short",    "signed",   "sizeof",    "static",       "static_assert", "static_cast",
    "struct",    "switch",   "template", "this",      "thread_local", "throw",         "true",
    "try",       "typedef",  "typeid",   "typename",  "union",        "unsigned",      "using",
    "virtual",   "void",     "volatile", "wchar_t",   "while",        "xor",           "xor_eq"};

// The target names CMake keeps for itself.
const char* const cmake_words[] = {"all",        "ALL_BUILD",     "clean",     "edit_cache", "help",
                                   "install",    "INSTALL",       "package",   "PACKAGE",    "package_source",
                                   "preinstall", "rebuild_cache", "RUN_TESTS", "test",       "ZERO_CHECK"};

// The array comes in by reference so that its length N is deduced from the table. Each word is
// compared with the std::string by content and case: "test" is found among CMake's names, "Test"
// is not.
template <std::size_t N>
bool is_one_of(const std::string& name, const char* const (&words)[N]) {
    return std::find(std::begin(words), std::end(words), name) != std::end(words);
}

// The empty check comes first because name[0] is read right after it. Characters are cast to
// unsigned char since the <cctype> functions are undefined for negative values. "panel_2" passes;
// "2panel" and "my-panel" do not.
bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, not at its start, because a new name may itself
    // hold the old one. Turning my_panel into my_panel_2 replaces at 0 and looks again from 10;
    // looking from 0 would find the same place forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Binary mode keeps the template's line ends as they are. An empty file is read as an empty text
// and counts as success, since the failed insertion marks `bytes` and not `in`. A file that did
// not open leaves the text empty too, which is why is_open is asked as well.
bool read_whole(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad() && in.is_open();
}

bool write_whole(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the check makes the last buffered bytes reach the file, so a full disk is
    // noticed here. A file that could not be opened shows up in the same fail().
    out.close();
    return !out.fail();
}

std::string shown(const fs::path& path) { return echoed(path.string()); }

// Copies the template into `into` (which exists), the name replaced in every
// path and text. False with `error`.
bool copy_template(const fs::path& from, const fs::path& into, const std::string& name, std::string& error) {
    std::error_code failed;
    // A folder is visited before what it holds, so its copy is made before the files that go into
    // it. The error_code forms are used throughout because a range-based for would throw when a
    // step fails.
    for (fs::recursive_directory_iterator it(from, failed), end; !failed && it != end; it.increment(failed)) {
        // The name is replaced in the whole relative path, so a renamed folder and the files under
        // it agree. With the name meter, src/my_panel.cpp becomes src/meter.cpp below `into`.
        const fs::path target =
            into / replaced(it->path().lexically_relative(from).generic_string(), template_name, name);
        if (it->is_directory(failed)) {
            fs::create_directory(target, failed);
            continue;
        }
        std::string text;
        // Returning from the middle leaves a partial copy behind; write_project removes the whole
        // work folder then.
        if (!read_whole(it->path(), text)) {
            error = shown(it->path()) + ": cannot read the template file";
            return false;
        }
        if (!write_whole(target, replaced(text, template_name, name))) {
            error = shown(target) + ": cannot write the file";
            return false;
        }
    }
    // A template folder that cannot be opened never enters the loop and is reported here.
    if (failed) error = shown(from) + ": cannot read the template: " + failed.message();
    return !failed;
}

// Moves what `from` holds into `to`: `to` itself when it does not exist,
// else (an empty folder) each of its entries.
bool move_into_place(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code failed;
    // A missing target is made by one rename, so the project appears there complete. A folder that
    // exists stays the same folder and is filled entry by entry; a subfolder moves with all it
    // holds.
    if (!fs::exists(to)) {
        fs::rename(from, to, failed);
    } else {
        for (fs::directory_iterator it(from, failed), end; !failed && it != end; it.increment(failed))
            fs::rename(it->path(), to / it->path().filename(), failed);
        // remove takes only an empty folder, so an entry that could not be moved out of `from`
        // makes this step fail and is reported below.
        if (!failed) fs::remove(from, failed);
    }
    if (failed) error = shown(to) + ": cannot move the project into place: " + failed.message();
    return !failed;
}

// Why `dir` (absolute; `given` as the caller wrote it) cannot take the
// project, or empty.
std::string folder_problem(const fs::path& dir, const fs::path& given) {
    // The checks use the absolute `dir`, while the messages show `given`, the form the caller
    // knows. A path that does not exist passes the first two checks, leaving its parent to decide.
    std::error_code failed;
    const fs::file_status status = fs::status(dir, failed);
    if (fs::exists(status) && !fs::is_directory(status)) return shown(given) + ": is a file, not a directory";
    if (fs::is_directory(status) && !fs::is_empty(dir, failed))
        return shown(given) + ": is a directory that is not empty";
    // The parent is taken from the absolute path, so a plain "meter" is checked against the
    // working directory. Only the last folder of the path is ever made; missing folders above it
    // are refused.
    if (!fs::is_directory(dir.parent_path(), failed)) return shown(given.parent_path()) + ": no such directory";
    return {};
}

}  // namespace

std::string name_problem(const std::string& name) {
    const std::string quoted = "'" + echoed(name) + "'";
    // The identifier check goes first, so an empty name or one with odd characters gets the
    // general explanation.
    if (!is_identifier(name)) return quoted + " is not a C++ identifier (letters, digits and _, not first a digit)";
    if (is_one_of(name, cxx_words)) return quoted + " is a C++ keyword";
    if (is_one_of(name, cmake_words)) return quoted + " is a target name CMake keeps for itself";
    // The prefix includes the underscore: "mivo_meter" is refused, while "mivo" passes, because
    // compare takes just the four characters there are and finds them shorter.
    if (name.compare(0, 5, "mivo_") == 0) return quoted + " starts with mivo_, which the SDK's names take";
    return {};
}

std::string installed_template() {
    // Normalizing folds any ".." in the relative path, so messages show a plain path: /opt/x/bin
    // joined with ../share/t reads /opt/x/share/t.
    return (fs::path(program_folder()) / MIVO_HOST_TEMPLATE_PATH).lexically_normal().string();
}

std::string installed_prefix() { return fs::path(program_folder()).parent_path().parent_path().string(); }

bool write_project(const std::string& name, const std::string& dir, const std::string& template_dir,
                   std::string& error) {
    std::error_code failed;
    fs::path target = fs::absolute(dir, failed).lexically_normal();
    // A trailing slash leaves the path without a file name: "work/meter/" has "work/meter" as its
    // parent. Dropping the slash matters because the work folder below is named from filename()
    // and placed in parent_path(), which would otherwise be the target itself.
    if (!target.has_filename()) target = target.parent_path();
    // This also empties `error`, which the failure check further down relies on.
    error = folder_problem(target, fs::path(dir).lexically_normal());
    if (!error.empty()) return false;
    if (!fs::is_directory(template_dir, failed)) {
        error = echoed(template_dir) + ": no panel template there (mivo_host new takes the one installed with it)";
        return false;
    }
    // The work folder is a sibling of the target, so moving it into place is a rename within one
    // parent folder. For work/meter and process 412 it is work/.meter.new-412; the process number
    // keeps two runs at once apart.
    const fs::path work =
        target.parent_path() / ("." + target.filename().string() + ".new-" + std::to_string(process_id()));
    // A folder left under the same name has to go first: create_directory returns false for one
    // that exists, and old files would end up in the project.
    fs::remove_all(work, failed);
    // Each step runs only if the one before it succeeded. The copy and the move fill `error`
    // themselves, so an empty `error` after a failure means that the work folder was not made.
    const bool written = fs::create_directory(work, failed) && copy_template(template_dir, work, name, error) &&
                         move_into_place(work, target, error);
    if (!written && error.empty()) error = shown(work) + ": cannot make the folder: " + failed.message();
    // This comes after the message is built because remove_all overwrites `failed`.
    if (!written) fs::remove_all(work, failed);
    return written;
}

}  // namespace mivo_host_emu
