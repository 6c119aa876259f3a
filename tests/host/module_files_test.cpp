// The whole-file check of module files (small ELF and PE files made here,
// and a module of this build cut short), and the note of a loaded module's
// pages that the crash guard reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process/loader.h"
#include "process/module_files.h"

namespace {

using bytes = std::vector<unsigned char>;
using mivo_host_emu::extent_of_module_file;
using mivo_host_emu::module_file_whole;

// Writes `value` as `width` bytes at `at`, little-endian unless `big`.
void put(bytes& file, std::size_t at, std::uint64_t value, std::size_t width, bool big = false) {
    if (file.size() < at + width) file.resize(at + width);
    for (std::size_t i = 0; i < width; ++i) file[big ? at + width - 1 - i : at + i] = (value >> (8 * i)) & 0xff;
}

// A 64-bit little-endian ELF file: two segments (0x200 bytes at 0, 0x300 at
// 0x200), program headers at 64, three section headers at 0x500: 0x5c0 bytes.
bytes elf64() {
    bytes file(0x5c0, 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    put(file, 32, 64, 8);     // e_phoff
    put(file, 40, 0x500, 8);  // e_shoff
    put(file, 54, 56, 2);     // e_phentsize
    put(file, 56, 2, 2);      // e_phnum
    put(file, 58, 64, 2);     // e_shentsize
    put(file, 60, 3, 2);      // e_shnum
    put(file, 64 + 0, 1, 4);  // PT_LOAD
    put(file, 64 + 8, 0, 8);
    put(file, 64 + 32, 0x200, 8);
    put(file, 120 + 0, 1, 4);
    put(file, 120 + 8, 0x200, 8);
    put(file, 120 + 32, 0x300, 8);
    return file;
}

// A 32-bit big-endian ELF file: one segment of 0x400 bytes at 0x100, no section headers: 0x500 bytes.
bytes elf32_big() {
    bytes file(0x500, 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1, 2, 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    put(file, 28, 52, 4, true);  // e_phoff
    put(file, 42, 32, 2, true);  // e_phentsize
    put(file, 44, 1, 2, true);   // e_phnum
    put(file, 52 + 4, 0x100, 4, true);
    put(file, 52 + 16, 0x400, 4, true);
    return file;
}

// A PE file: the PE headers at 0x80, headers of 0x400 bytes, two sections
// of 0x200 raw bytes at 0x400 and 0x600: 0x800 bytes.
bytes pe() {
    bytes file(0x800, 0);
    file[0] = 'M';
    file[1] = 'Z';
    put(file, 0x3c, 0x80, 4);
    const unsigned char signature[] = {'P', 'E', 0, 0};
    std::copy(std::begin(signature), std::end(signature), file.begin() + 0x80);
    put(file, 0x80 + 6, 2, 2);             // NumberOfSections
    put(file, 0x80 + 20, 224, 2);          // SizeOfOptionalHeader
    put(file, 0x98 + 60, 0x400, 4);        // SizeOfHeaders
    const std::size_t table = 0x98 + 224;  // 0x178
    put(file, table + 16, 0x200, 4);
    put(file, table + 20, 0x400, 4);
    put(file, table + 40 + 16, 0x200, 4);
    put(file, table + 40 + 20, 0x600, 4);
    return file;
}

class module_files : public testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // `file`'s first `size` bytes, written as the file the test checks.
    const std::string& written(const bytes& file, std::size_t size) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(size));
        return path_;
    }

    const std::string path_ =
        (std::filesystem::temp_directory_path() /
         ("module_files_test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".bin"))
            .string();
};

struct cut_case {
    const char* what;
    bytes (*make)();
    std::size_t size;      // the bytes kept
    std::uint64_t needed;  // what the headers need, as far as they are there; 0: whole
};

TEST_F(module_files, a_file_cut_inside_its_headers_tables_or_segments_is_told_with_what_it_needs) {
    const cut_case cases[] = {
        {"ELF: inside the magic", elf64, 3, 52},
        {"ELF: inside the file header", elf64, 40, 64},
        {"ELF: inside the program headers", elf64, 100, 0x5c0},
        {"ELF: inside a segment", elf64, 0x300, 0x5c0},
        {"ELF: inside the section headers", elf64, 0x5bf, 0x5c0},
        {"ELF: whole", elf64, 0x5c0, 0},
        {"ELF 32-bit big-endian: inside its segment", elf32_big, 0x200, 0x500},
        {"ELF 32-bit big-endian: whole", elf32_big, 0x500, 0},
        {"PE: its first byte", pe, 1, 64},
        {"PE: inside the DOS header", pe, 40, 64},
        {"PE: inside the optional header", pe, 0x100, 0x400},
        {"PE: inside a section", pe, 0x700, 0x800},
        {"PE: whole", pe, 0x800, 0},
    };
    for (const cut_case& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string& path = written(each.make(), each.size);
        const auto extent = extent_of_module_file(path);
        EXPECT_TRUE(extent.known);
        EXPECT_EQ(extent.size, each.size);
        std::string error;
        EXPECT_EQ(module_file_whole(path, error), each.needed == 0);
        if (each.needed == 0) continue;
        EXPECT_EQ(extent.needed, each.needed);
        EXPECT_EQ(error, path + ": the module file is cut short (" + std::to_string(each.size) +
                             " bytes; its segments need " + std::to_string(each.needed) + ")");
    }
}

TEST_F(module_files, a_file_of_neither_format_is_left_to_the_loader) {
    const bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'};
    bytes dos = pe();
    dos[0x81] = 'X';  // an MZ file with no PE signature
    for (const bytes& file : {text, dos, bytes{}}) {
        const std::string& path = written(file, file.size());
        EXPECT_FALSE(extent_of_module_file(path).known);
        std::string error;
        EXPECT_TRUE(module_file_whole(path, error));
    }
    std::string error;
    EXPECT_TRUE(module_file_whole(path_ + ".missing", error));
}

TEST_F(module_files, a_module_of_this_build_is_whole_and_cut_short_at_any_size_before_its_tables_end) {
    std::ifstream in(MIVO_TEST_BIN_DIR "/probe_debug" MIVO_TEST_MODULE_SUFFIX, std::ios::binary);
    const bytes module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(module.size(), 4096u);
    const auto whole = extent_of_module_file(written(module, module.size()));
    EXPECT_TRUE(whole.known);
    EXPECT_LE(whole.needed, module.size());
    for (const std::size_t size : {std::size_t{40}, std::size_t{400}, module.size() / 2}) {
        SCOPED_TRACE(size);
        std::string error;
        EXPECT_FALSE(module_file_whole(written(module, size), error));
    }
    EXPECT_EQ(extent_of_module_file(path_).needed, whole.needed);  // the tables are read whole at half the size
}

// Natively a loaded module's pages are noted while it is loaded; on Windows
// (a loaded DLL's file cannot change) nothing is.
TEST(module_pages, a_loaded_module_notes_its_pages_until_it_is_released) {
    mivo_host_emu::loaded_module module;
    std::string error;
    ASSERT_TRUE(mivo_host_emu::load_module(MIVO_TEST_BIN_DIR "/probe_debug" MIVO_TEST_MODULE_SUFFIX, module, error))
        << error;
    const void* code = reinterpret_cast<const void*>(module.load);
#if defined(_WIN32)
    EXPECT_FALSE(mivo_host_emu::fault_in_module_file(code));
#else
    EXPECT_TRUE(mivo_host_emu::fault_in_module_file(code));
#endif
    EXPECT_FALSE(mivo_host_emu::fault_in_module_file(&error));
    EXPECT_TRUE(mivo_host_emu::release_module(module));
    EXPECT_EQ(module.load, nullptr);
    EXPECT_FALSE(mivo_host_emu::fault_in_module_file(code));
}

#if !defined(_WIN32)
// A library that exports a unique symbol of g++ is never unloaded by the
// system's loader: its release says so and its pages stay noted.
TEST(module_pages, a_module_the_system_keeps_loaded_is_told_and_stays_noted) {
    mivo_host_emu::loaded_module module;
    std::string error;
    ASSERT_TRUE(mivo_host_emu::load_module(MIVO_TEST_BIN_DIR "/probe_good" MIVO_TEST_MODULE_SUFFIX, module, error))
        << error;
    const void* code = reinterpret_cast<const void*>(module.load);
    EXPECT_FALSE(mivo_host_emu::release_module(module));
    EXPECT_TRUE(mivo_host_emu::fault_in_module_file(code));
}
#endif

}  // namespace
