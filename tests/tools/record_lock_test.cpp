// SPDX-License-Identifier: MIT
// The statistics file's lock between open files (as two nodes hold it) and the check that an
// open file is still the one under its name after a rename.
#include "platform/dos/record_lock.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::LockKind;

// Exercises whole-file locks between separate opens of one file, and the check whether a
// descriptor still belongs to the file under a name. The fixture writes a ten-byte file into a
// temporary directory before each test and keeps only its path, so the tests open and close their
// own descriptors. The lock tests take the lock through one open and probe through another with
// the call that does not wait. One test lets the waiting call block in a second thread.
struct LockFixture : ::testing::Test {
    TempDir temp{"zv-lock"};
    fs::path dir{temp.path()};
    std::string file;
    void SetUp() override {
        file = (dir / "zorvane.usr").string();
        int fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
    }
    int open_file() const { return ::open(file.c_str(), O_RDWR); }
};

TEST_F(LockFixture, ExclusiveAndSharedConflictBetweenOpenFiles) {
    struct Case {
        LockKind held;
        LockKind wanted;
        bool granted;
    };
    const Case cases[] = {
        {LockKind::exclusive, LockKind::shared, false},
        {LockKind::exclusive, LockKind::exclusive, false},
        {LockKind::shared, LockKind::exclusive, false},
        {LockKind::shared, LockKind::shared, true},
    };
    for (const Case& c : cases) {
        // Two opens in one process are two nodes to these locks.
        int a = open_file();
        int b = open_file();
        ASSERT_TRUE(platform::lock_whole_file(a, c.held));
        EXPECT_EQ(platform::try_lock_whole_file(b, c.wanted), c.granted);
        platform::unlock_whole_file(a);
        // Once the holder has let go, the wanted kind is granted in every row. In the
        // shared/shared row b already holds it from the attempt above.
        EXPECT_TRUE(platform::try_lock_whole_file(b, c.wanted));
        ::close(a);
        ::close(b);
    }
}

TEST_F(LockFixture, ClosingReleasesAndTheLockCoversGrowth) {
    int a = open_file();
    int b = open_file();
    ASSERT_TRUE(platform::lock_whole_file(a, LockKind::exclusive));
    // The whole file, also what is appended after the lock was taken.
    ASSERT_EQ(::pwrite(a, "more", 4, 100), 4);
    // The write took the file from 10 to 104 bytes, and a second open is still refused.
    EXPECT_FALSE(platform::try_lock_whole_file(b, LockKind::shared));
    ::close(a);
    // No unlock was called on a, so closing it has to release the lock.
    EXPECT_TRUE(platform::try_lock_whole_file(b, LockKind::exclusive));
    ::close(b);
}

TEST_F(LockFixture, ASharedWaiterIsGrantedWhenTheExclusiveHolderLetsGo) {
    int holder = open_file();
    int waiter = open_file();
    ASSERT_TRUE(platform::lock_whole_file(holder, LockKind::exclusive));
    std::atomic<bool> released{false};
    std::atomic<bool> granted_after_release{false};
    std::thread other([&] {
        bool ok = platform::lock_whole_file(waiter, LockKind::shared);
        // A grant that arrives while released is still false would mean the waiter got in beside
        // the exclusive holder.
        granted_after_release = ok && released.load();
    });
    // Gives the thread time to reach the blocking call. If it starts later the test still passes,
    // but then nothing has waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the unlock: the other way round, a properly granted waiter could wake up and
    // still read false.
    released = true;
    platform::unlock_whole_file(holder);
    other.join();
    EXPECT_TRUE(granted_after_release);
    ::close(holder);
    ::close(waiter);
}

TEST_F(LockFixture, ExclusiveLockBlocksAnotherProcess) {
    int holder = open_file();
    ASSERT_TRUE(platform::lock_whole_file(holder, LockKind::exclusive));
    pid_t child = ::fork();
    if (child == 0) {
        // The child opens the file afresh, because a descriptor inherited through fork shares the
        // parent's open file and so would not conflict with it.
        int fd = ::open(file.c_str(), O_RDWR);
        bool blocked = !platform::try_lock_whole_file(fd, LockKind::shared);
        // The verdict travels in the exit status, and _exit keeps the child from running the
        // parent's exit handlers.
        _exit(blocked ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(holder);
}

TEST_F(LockFixture, SameFileUntilAnotherIsRenamedOverTheName) {
    int fd = open_file();
    EXPECT_TRUE(platform::is_same_file(fd, file));

    std::string fresh = (dir / "zorvane.usr.new").string();
    int other = ::open(fresh.c_str(), O_CREAT | O_RDWR, 0644);
    EXPECT_FALSE(platform::is_same_file(other, file));
    ASSERT_EQ(std::rename(fresh.c_str(), file.c_str()), 0);
    // The old file lives on behind fd but has lost its name, which now leads to the file that
    // other has open.
    EXPECT_FALSE(platform::is_same_file(fd, file));
    EXPECT_TRUE(platform::is_same_file(other, file));

    ASSERT_EQ(::unlink(file.c_str()), 0);
    // With nothing under the name the answer is a plain false.
    EXPECT_FALSE(platform::is_same_file(other, file));
    ::close(fd);
    ::close(other);
}

}  // namespace
