// SPDX-License-Identifier: MIT
// Replacing a file whole through a temporary beside it.
#include "platform/dos/file_replace.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks a file replacement through its three calls: begin makes a temporary beside the target,
// the test writes through r.fd, and commit or abandon ends it. The fixture lays out one file with
// known contents and mode before each test. entries() counts the names directly in the directory,
// without going into subdirectories, so a temporary left behind shows as one name too many.
struct ReplaceFixture : ::testing::Test {
    TempDir temp{"zv-replace"};
    fs::path dir{temp.path()};
    std::string target;
    void SetUp() override {
        target = (dir / "zorvane.usr").string();
        // The unnamed stream is flushed and closed at the end of this statement. The chmod then
        // sets the exact mode, which the umask would otherwise cut at creation.
        std::ofstream(target, std::ios::binary) << "old contents";
        ::chmod(target.c_str(), 0664);
    }
    std::string contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

TEST_F(ReplaceFixture, CommitPutsTheNewFileInPlaceWithTheOldPermissions) {
    // Held open across the commit, so that the old file can still be read after its name has gone
    // to the new one.
    int old_fd = ::open(target.c_str(), O_RDWR);
    platform::FileReplacement r;
    ASSERT_TRUE(platform::begin_file_replacement(target, old_fd, r));
    // The temporary directory may itself be reached through a link, hence the comparison with the
    // canonical path.
    EXPECT_EQ(fs::path(r.temp_path).parent_path(), fs::canonical(dir));
    ASSERT_EQ(::write(r.fd, "new", 3), 3);
    EXPECT_EQ(contents(target), "old contents");  // untouched until the commit
    ASSERT_TRUE(platform::commit_file_replacement(r));

    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(entries(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // Whoever still has the old file open reads the old contents.
    char buf[32] = {};
    // 12 is the length of "old contents"; buf starts zeroed, so the string made from it ends
    // there.
    EXPECT_EQ(::pread(old_fd, buf, sizeof buf, 0), 12);
    EXPECT_EQ(std::string(buf), "old contents");
    ::close(old_fd);
}

TEST_F(ReplaceFixture, ALinkedNameHasItsFileReplacedAndKeepsTheLink) {
    fs::create_directory(dir / "elsewhere");
    std::string real = (dir / "elsewhere" / "stats").string();
    fs::rename(target, real);
    fs::create_symlink(real, target);
    platform::FileReplacement r;
    ASSERT_TRUE(platform::begin_file_replacement(target, -1, r));
    // The temporary must lie beside the real file, not beside the link: a rename works only within
    // one file system, and a rename onto the link's name would replace the link itself.
    EXPECT_EQ(fs::path(r.temp_path).parent_path(), fs::canonical(dir / "elsewhere"));
    ASSERT_EQ(::write(r.fd, "new", 3), 3);
    ASSERT_TRUE(platform::commit_file_replacement(r));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(contents(real), "new");
}

TEST_F(ReplaceFixture, AbandonLeavesTheTargetAndRemovesTheTemporary) {
    platform::FileReplacement r;
    ASSERT_TRUE(platform::begin_file_replacement(target, -1, r));
    ASSERT_EQ(::write(r.fd, "half", 4), 4);
    // The target and the temporary.
    EXPECT_EQ(entries(), 2u);
    platform::abandon_file_replacement(r);
    EXPECT_EQ(contents(target), "old contents");
    EXPECT_EQ(entries(), 1u);
    platform::abandon_file_replacement(r);  // a second time does nothing
}

TEST_F(ReplaceFixture, FailuresReportAndLeaveNothingBehind) {
    platform::FileReplacement r;
    // The parent directory does not exist, so there is nowhere to put a temporary.
    EXPECT_FALSE(platform::begin_file_replacement((dir / "missing" / "x").string(), -1, r));

    // A directory is no file to replace...
    fs::create_directory(dir / "busy");
    std::ofstream(dir / "busy" / "inside") << "x";
    EXPECT_FALSE(platform::begin_file_replacement((dir / "busy").string(), -1, r));
    // ...and a rename that cannot happen (a non-empty directory came into the name) fails.
    ASSERT_TRUE(platform::begin_file_replacement((dir / "later").string(), -1, r));
    // Made only after begin has succeeded on a free name, so that the failure falls to the commit.
    fs::create_directory(dir / "later");
    std::ofstream(dir / "later" / "inside") << "x";
    EXPECT_FALSE(platform::commit_file_replacement(r));
    // The count also proves that the failed commit removed its own temporary.
    EXPECT_EQ(entries(), 3u);  // zorvane.usr, busy/ and later/, no temporary
}

}  // namespace
