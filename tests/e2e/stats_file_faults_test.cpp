// SPDX-License-Identifier: MIT
// zorvane.usr under faults, on the real door: a full disk tears no record, a file that ends in
// part of a record is read as its whole records, and a node stopped while it holds the file's
// lock freezes nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/player_stats_record.h"
#include "remote_line_support.h"
#include "support/full_disk.h"
#include "support/stats_records.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;
using stats_records::record_of;

// The SYSOP record and players up to `count` records, then these.
std::string players(int count, std::vector<stats_records::Player> more = {}) {
    std::vector<stats_records::Player> all = {{"SYSOP", 0, 0, 0}};
    for (int i = 1; i < count; ++i) all.push_back({"PLAYER " + std::to_string(i), i, i, i * 10});
    all.insert(all.end(), more.begin(), more.end());
    const std::vector<std::uint8_t> bytes = stats_records::stats_file(all);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// 85 records fill 4,080 bytes of a 4,096-byte page: a new caller's record finds room for 16 of
// its 48 bytes. The door ends naming the full disk and the file keeps its 85 whole records; with
// room made, the next visit appends the caller whole.
TEST(StatsFileFaults, AFullDiskTearsNoRecord) {
    RemoteBbs bbs;
    bbs.prepare('B');
    const std::string before = players(85);
    FullDiskFile full(bbs.bbs_.file("zorvane.usr"), before);
    if (!full.made()) GTEST_SKIP() << "a full disk needs root to mount";
    {
        RemoteDoor door(bbs.options(Line::socket_fd));
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        door.send("\r");
        EXPECT_TRUE(door.wait_for("Fatal Error!")) << door.console();
        door.drop();
        EXPECT_EQ(door.wait_exit(20000), 99) << door.console();
    }
    EXPECT_EQ(bbs.bbs_.read("zorvane.usr"), before);
    const std::string errors = bbs.bbs_.read("$door.err");
    EXPECT_NE(errors.find("Runtime error: 39 "), std::string::npos) << errors;
    EXPECT_NE(errors.find("on zorvane.usr (disk full)"), std::string::npos) << errors;

    full.free_space();
    RemoteDoor door(bbs.options(Line::socket_fd));
    remote_line::play_visit(door);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    const std::string after = bbs.bbs_.read("zorvane.usr");
    ASSERT_EQ(after.size(), 86 * PLAYER_STATS_SIZE);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(record_of(after, "JOHN Q CALLER").games_played(), 1);
}

// A file an older door tore (16 bytes of a record at its end) is read as its whole records: the
// caller plays, the standings are written, and the operator finds the tail named once.
TEST(StatsFileFaults, APartialLastRecordIsReadAsTheWholeRecords) {
    RemoteBbs bbs;
    bbs.prepare('B');
    const std::string torn = players(3, {{"JOHN Q CALLER", 4, 4, 40}}) + std::string(16, 'x');
    bbs.bbs_.write("zorvane.usr", torn);
    RemoteDoor door(bbs.options(Line::socket_fd));
    remote_line::VisitSeen seen = remote_line::play_visit(door);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    EXPECT_TRUE(seen.board_shown) << door.console();
    const std::string after = bbs.bbs_.read("zorvane.usr");
    EXPECT_EQ(after.size(), torn.size());
    EXPECT_EQ(record_of(after, "JOHN Q CALLER").games_played(), 5);
    EXPECT_NE(bbs.bbs_.read("blt99").find("PLAYER 2"), std::string::npos);
    const std::string errors = bbs.bbs_.read("$door.err");
    EXPECT_EQ(count_of(errors, "zorvane.usr ends in 16 bytes of a partial record after 4 whole"),
              1u)
        << errors;
}

// Another node that holds zorvane.usr's lock and is stopped (SIGSTOP) until the test ends, in a
// process group of its own.
class StoppedLockHolder {
  public:
    explicit StoppedLockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::close(ready[0]);
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ::_exit(1);
            if (::write(ready[1], "!", 1) != 1) ::_exit(1);
            // Stopped again should anything continue it (a hang-up of its process group sends
            // SIGCONT): the lock is held until the test kills it.
            ::signal(SIGHUP, SIG_IGN);
            for (;;) ::raise(SIGSTOP);
        }
        ::close(ready[1]);
        char byte = 0;
        holding_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        holding_ = holding_ && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedLockHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    bool holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// While a stopped node holds the lock, a caller who hangs up at the lookup ends his visit at
// once with nothing counted; one who waits is told, after a while, that the file is in use, the
// operator finds it in $door.err, and the visit ends with the file as it was.
TEST(StatsFileFaults, ANodeStoppedWithTheLockFreezesNobody) {
    for (bool hangs_up : {true, false}) {
        SCOPED_TRACE(hangs_up ? "the caller hangs up" : "the caller waits");
        RemoteBbs bbs;
        bbs.prepare('B');
        const std::string before = players(2);
        bbs.bbs_.write("zorvane.usr", before);
        StoppedLockHolder holder(bbs.bbs_.file("zorvane.usr"));
        ASSERT_TRUE(holder.holding());
        RemoteDoor door(bbs.options(Line::socket_fd));
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        door.send("\r");
        if (hangs_up) {
            door.drop();
            EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
        } else {
            EXPECT_TRUE(door.wait_for("in use on another node", 30000)) << door.console();
            EXPECT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
            door.send("\r");
            EXPECT_EQ(door.wait_exit(), 0) << door.console();
            const std::string errors =
                bbs.bbs_.exists("$door.err") ? bbs.bbs_.read("$door.err") : "";
            EXPECT_NE(errors.find("zorvane.usr stayed locked by another node"), std::string::npos)
                << errors;
        }
        EXPECT_EQ(bbs.bbs_.read("zorvane.usr"), before);
    }
}

}  // namespace
