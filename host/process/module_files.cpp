// Module files: the whole-file check of ELF and PE headers, and the note of
// the loaded files' pages.
#include "process/module_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace mivo_host_emu {
namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sum(std::uint64_t a, std::uint64_t b) { return a > most - b ? most : a + b; }
std::uint64_t product(std::uint64_t a, std::uint64_t b) { return b != 0 && a > most / b ? most : a * b; }

// Reads pieces of one file by offset; a piece past the end reads as short.
class file_reader {
public:
    explicit file_reader(const std::string& path) : in_(path, std::ios::binary) {
        std::error_code failed;
        const auto bytes = std::filesystem::file_size(path, failed);
        open_ = in_.is_open() && !failed;
        size_ = open_ ? static_cast<std::uint64_t>(bytes) : 0;
    }
    bool open() const { return open_; }
    std::uint64_t size() const { return size_; }
    // Whether the `length` bytes at `offset` lie inside the file.
    bool holds(std::uint64_t offset, std::uint64_t length) const { return sum(offset, length) <= size_; }
    // Reads `length` bytes at `offset` into `into`; false when they are not all there.
    bool read(std::uint64_t offset, void* into, std::size_t length) {
        if (!holds(offset, length)) return false;
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(length));
        return in_.gcount() == static_cast<std::streamsize>(length);
    }

private:
    std::ifstream in_;
    bool open_ = false;
    std::uint64_t size_ = 0;
};

// A number of `width` bytes at `at` in `bytes`, little- or big-endian.
std::uint64_t number_at(const unsigned char* bytes, std::size_t at, std::size_t width, bool big_endian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const unsigned char byte = bytes[big_endian ? at + i : at + width - 1 - i];
        value = (value << 8) | byte;
    }
    return value;
}

// Whether the file's first `got` bytes start `magic` (all of it, or the file ends inside it).
bool starts(const unsigned char* bytes, std::size_t got, const char* magic, std::size_t length) {
    return got > 0 && std::memcmp(bytes, magic, got < length ? got : length) == 0;
}

// ---- ELF: the header, the program headers, every segment's bytes, the section header table

struct elf_shape {
    std::size_t header;  // the size of the file header
    // Offsets in the file header: the program and section header tables, their entry sizes and counts.
    std::size_t phoff, shoff, word, phentsize, phnum, shentsize, shnum;
    // Offsets in a program header: the segment's place in the file and its size there.
    std::size_t p_offset, p_filesz;
};
constexpr elf_shape elf32{52, 28, 32, 4, 42, 44, 46, 48, 4, 16};
constexpr elf_shape elf64{64, 32, 40, 8, 54, 56, 58, 60, 8, 32};

std::uint64_t elf_needed(file_reader& file, const unsigned char* start, std::size_t got) {
    const bool wide = got > 4 && start[4] == 2;
    const bool big = got > 5 && start[5] == 2;
    const elf_shape& shape = wide ? elf64 : elf32;
    std::uint64_t needed = shape.header;
    unsigned char header[64] = {0};
    if (!file.read(0, header, shape.header)) return needed;
    const auto field = [&](std::size_t at, std::size_t width) { return number_at(header, at, width, big); };
    const std::uint64_t phoff = field(shape.phoff, shape.word);
    const std::uint64_t phentsize = field(shape.phentsize, 2);
    const std::uint64_t phnum = field(shape.phnum, 2);
    const std::uint64_t shoff = field(shape.shoff, shape.word);
    const std::uint64_t shnum = field(shape.shnum, 2);
    const std::uint64_t table_end = sum(phoff, product(phentsize, phnum));
    needed = std::max(needed, table_end);
    if (shoff != 0) needed = std::max(needed, sum(shoff, product(field(shape.shentsize, 2), shnum)));
    if (!file.holds(0, table_end) || phentsize < shape.p_filesz + shape.word) return needed;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        unsigned char entry[64] = {0};
        if (!file.read(phoff + i * phentsize, entry, shape.p_filesz + shape.word)) break;
        const std::uint64_t offset = number_at(entry, shape.p_offset, shape.word, big);
        const std::uint64_t bytes = number_at(entry, shape.p_filesz, shape.word, big);
        if (bytes != 0) needed = std::max(needed, sum(offset, bytes));
    }
    return needed;
}

// ---- PE: the DOS header, the file and optional headers, the section table, every section's raw bytes

constexpr std::size_t dos_header = 64;
constexpr std::size_t pe_lead = 24;  // the signature and the file header
constexpr std::size_t section_entry = 40;

// The bytes a PE file needs; false when the file is an MZ file but no PE one (left to the loader).
bool pe_needed(file_reader& file, std::uint64_t& needed) {
    needed = dos_header;
    unsigned char dos[dos_header] = {0};
    if (!file.read(0, dos, dos_header)) return true;
    const std::uint64_t lead_at = number_at(dos, 0x3c, 4, false);
    needed = sum(lead_at, pe_lead);
    unsigned char lead[pe_lead] = {0};
    if (!file.read(lead_at, lead, pe_lead)) return true;
    if (std::memcmp(lead, "PE\0\0", 4) != 0) return false;
    const std::uint64_t sections = number_at(lead, 6, 2, false);
    const std::uint64_t optional_size = number_at(lead, 20, 2, false);
    const std::uint64_t optional_at = lead_at + pe_lead;
    const std::uint64_t table_at = optional_at + optional_size;
    needed = sum(table_at, sections * section_entry);
    unsigned char headers_size[4] = {0};
    if (optional_size >= 64 && file.read(optional_at + 60, headers_size, 4))
        needed = std::max(needed, number_at(headers_size, 0, 4, false));
    for (std::uint64_t i = 0; i < sections; ++i) {
        unsigned char entry[section_entry] = {0};
        if (!file.read(table_at + i * section_entry, entry, section_entry)) break;
        const std::uint64_t bytes = number_at(entry, 16, 4, false);
        const std::uint64_t offset = number_at(entry, 20, 4, false);
        if (bytes != 0) needed = std::max(needed, sum(offset, bytes));
    }
    return true;
}

}  // namespace

module_file_extent extent_of_module_file(const std::string& path) {
    module_file_extent extent;
    file_reader file(path);
    if (!file.open()) return extent;
    extent.size = file.size();
    unsigned char start[6] = {0};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof start));
    if (!file.read(0, start, got)) return extent;
    if (starts(start, got,
               "\x7f"
               "ELF",
               4)) {
        extent.needed = elf_needed(file, start, got);
        extent.known = true;
    } else if (starts(start, got, "MZ", 2)) {
        extent.known = pe_needed(file, extent.needed);
    }
    return extent;
}

bool module_file_whole(const std::string& path, std::string& error) {
    const module_file_extent extent = extent_of_module_file(path);
    if (!extent.known || extent.size >= extent.needed) return true;
    error = path + ": the module file is cut short (" + std::to_string(extent.size) + " bytes; its segments need " +
            std::to_string(extent.needed) + ")";
    return false;
}

// ---- the pages of the loaded module files

namespace {

// A fixed table, read by a signal handler: a slot is free while its begin is 0.
constexpr std::size_t most_mapped = 64;
std::atomic<std::uintptr_t> mapped_begin[most_mapped];
std::atomic<std::uintptr_t> mapped_end[most_mapped];
std::atomic<bool> mapping{false};

}  // namespace

void note_module_mapped(std::uintptr_t begin, std::uintptr_t end) {
    for (std::size_t i = 0; i < most_mapped; ++i) {
        if (mapped_begin[i].load() != 0) continue;
        mapped_end[i].store(end);
        mapped_begin[i].store(begin);
        return;
    }
}

void note_module_unmapped(std::uintptr_t begin) {
    for (std::size_t i = 0; i < most_mapped; ++i) {
        if (mapped_begin[i].load() == begin) mapped_begin[i].store(0);
    }
}

void note_module_mapping(bool now) { mapping.store(now); }

bool fault_in_module_file(const void* address) {
    if (mapping.load()) return true;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (std::size_t i = 0; i < most_mapped; ++i) {
        const std::uintptr_t begin = mapped_begin[i].load();
        if (begin != 0 && at >= begin && at < mapped_end[i].load()) return true;
    }
    return false;
}

}  // namespace mivo_host_emu
