// File claims: a file is made anew or held only when no other claim holds
// it, and a held file is still read and written by its path. Two claims in
// one process conflict as two processes' do (each holds its own descriptor),
// which is what two checks in one folder rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "process/file_claim.h"

using mivo_host_emu::file_claim;

namespace {

std::string fresh_path(const char* name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove(path);
    return path.string();
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(file_claim, a_file_held_by_one_claim_is_refused_to_another_until_released) {
    const std::string path = fresh_path("mivo_file_claim_test.scenario");
    file_claim first, second;
    EXPECT_EQ(first.take(path), file_claim::taken::made);
    EXPECT_EQ(second.take(path), file_claim::taken::held);
    {
        std::ofstream out(path, std::ios::binary);  // the holder writes by path, past the claim
        out << "# held\n";
    }
    EXPECT_EQ(read_all(path), "# held\n");
    first.release();
    EXPECT_EQ(second.take(path), file_claim::taken::existing);
    file_claim moved = std::move(second);
    EXPECT_EQ(first.take(path), file_claim::taken::held);  // the claim moved with it
    moved.release();
    EXPECT_EQ(read_all(path), "# held\n");  // a claim never empties a file it found
    std::filesystem::remove(path);
}

TEST(file_claim, a_folder_that_is_not_there_fails) {
    file_claim claim;
    EXPECT_EQ(claim.take(fresh_path("mivo_no_such_folder") + "/x.scenario"), file_claim::taken::failed);
}
