// What the built module file says about itself: the base library's
// identification record in its bytes, and on Windows its version record.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "process/loader.h"
#include "tavrin_module.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using mivo_host_emu::module_file;

namespace {

// A file that cannot be opened gives an empty string, not an error, which is why the caller checks
// for emptiness first. Binary mode keeps Windows from changing line ends or stopping early at a
// control byte.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TavrinFile, HoldsTheIdentificationRecord) {
    const std::string bytes = file_bytes(tavrin_module_path());
    ASSERT_FALSE(bytes.empty()) << tavrin_module_path();
    const std::string head = "MIVO_SIG,name=mivo_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,author=";
    const std::size_t at = bytes.find(head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = bytes.find('\0', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, at + head.size()) << "the author's name is missing";
}

#if defined(_WIN32)
std::string version_string(const std::vector<char>& info, const char* key) {
    const std::string path = std::string("\\StringFileInfo\\080904b0\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return "<missing>";
    return std::string(static_cast<const char*>(value));
}

TEST(TavrinFile, CarriesTheVersionRecord) {
    const std::string path = tavrin_module_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0809);  // English, United Kingdom
    EXPECT_EQ(translation[1], 1200);    // Unicode

    EXPECT_EQ(version_string(info, "FileVersion"), "1, 0, 0, 1");
    EXPECT_EQ(version_string(info, "ProductVersion"), "1, 0, 0, 1");
    EXPECT_EQ(version_string(info, "FileDescription"), "Source switching for HD Monitoring");
    EXPECT_EQ(version_string(info, "Comments"), "MIVO V4.5 Script Component");
    EXPECT_EQ(version_string(info, "ProductName"), "MIVO V4.5");
    EXPECT_EQ(version_string(info, "InternalName"), "Tavrin");
    EXPECT_EQ(version_string(info, "OriginalFilename"), "Tavrin");
}
#endif

}  // namespace
