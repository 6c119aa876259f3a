// What the host knows of module files besides loading them: whether a file
// is whole, and where the loaded ones lie in memory.
//
// A file is whole when every piece its own headers describe lies inside it:
// for an ELF file its header, its program headers, every segment's bytes and
// its section header table; for a PE file its headers, its section table and
// every section's raw bytes. A file cut short (a build still writing it, a
// copy broken off) must never be mapped: the system's loader maps what the
// headers say, and touching a page past the file's end is a bus error in
// the host. The check reads the headers alone; it knows both formats on
// both platforms. A file of neither format is left to the loader's words.
//
// The pages of each loaded module file are noted (by the loader) so that the
// crash guard can tell a bus error in them, the file cut or changed under the
// running host, from a fault of the host. Reading that note allocates
// nothing and takes no lock.
#ifndef MIVO_HOST_MODULE_FILES_H
#define MIVO_HOST_MODULE_FILES_H

#include <cstdint>
#include <string>

namespace mivo_host_emu {

// How many bytes a module file holds and how many its headers need.
struct module_file_extent {
    bool known = false;        // an ELF or PE file (or the start of one), read as far as it goes
    std::uint64_t size = 0;    // the bytes the file holds
    std::uint64_t needed = 0;  // the bytes its headers say it holds (at least); known only
};
// The extent of the file at `path`; not known when it cannot be read or is of neither format.
module_file_extent extent_of_module_file(const std::string& path);
// False with "PATH: the module file is cut short (N bytes; its segments need
// M)" when the file holds fewer bytes than its headers need; true otherwise.
bool module_file_whole(const std::string& path, std::string& error);

// The loader's note of a module file mapped from `begin` up to `end` / unmapped again.
void note_module_mapped(std::uintptr_t begin, std::uintptr_t end);
void note_module_unmapped(std::uintptr_t begin);
// Set while the loader maps a module file (its pages are not noted yet).
void note_module_mapping(bool mapping);
// Whether a fault at `address` lies in the pages of a loaded module file, or
// came while one was being mapped: a bus error there is the file's (cut or
// changed under the running host). Safe in a signal handler.
bool fault_in_module_file(const void* address);

}  // namespace mivo_host_emu

#endif
