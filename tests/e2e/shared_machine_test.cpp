// SPDX-License-Identifier: MIT
// The door and the tools on a machine shared with a hostile local user, and run as root as
// hobby BBSes often are: links another user planted where the door writes are refused with a
// message naming the file, a FIFO there does not hang the door, and what killed doors left is
// removed once their process is gone. The other user's links are planted by a child that
// takes uid 65534 (or 65533 when the door itself runs as 65534), so those halves run where
// the tests run as root; the door runs as root and as an ordinary user (setpriv).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/other_user.h"

namespace {

namespace fs = std::filesystem;
using bbs_fixture::BbsDir;
using door_runner::DoorProcess;
using other_user::as_user;

constexpr uid_t NOBODY = 65534;
constexpr uid_t STRANGER = 65533;
const std::string SHADOW = "root:$6$secret:19000:0:99999:7:::\n";

class SharedMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_.write_pcboard_dat();
        bbs_fixture::UserFields sysop;
        sysop.door_flags = 4 | 1;
        bbs_.write_users({sysop});
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs_.file(screen));
        }
        bbs_.write("zorvane.cfg", "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n9\r\n");
        // Writable by everyone, as a door directory shared by users that should not be.
        ::chmod(bbs_.path().c_str(), 0777);
        for (const auto& entry : fs::directory_iterator(bbs_.path()))
            ::chmod(entry.path().c_str(), 0666);
        ::chmod(elsewhere_.path().c_str(), 0777);
    }

    // A stand-in for a file of the system the door must never write: /etc/shadow.
    std::string stand_in(const std::string& name, const std::string& bytes) {
        elsewhere_.write(name, bytes);
        ::chmod(elsewhere_.file(name).c_str(), 0666);
        return elsewhere_.file(name);
    }
    void plant(uid_t owner, const std::string& target, const std::string& name) {
        ASSERT_TRUE(as_user(owner, [&] {
            return ::symlink(target.c_str(), bbs_.file(name).c_str()) == 0;
        })) << name;
    }

    // A LOCAL visit played to its end (or to the fatal error), as uid `uid` (-1: as the test).
    int visit(int uid = -1, std::vector<std::pair<std::string, std::string>> env = {}) {
        door_runner::RunOptions o{door_runner::program_path("doorgame"),
                                  {"zorvane.cfg", bbs_.path(), "LOCAL"},
                                  bbs_.path(),
                                  std::move(env)};
        if (uid >= 0) {
            o.args.insert(o.args.begin(), o.program);
            o.args.insert(o.args.begin(), {"--reuid=" + std::to_string(uid),
                                           "--regid=" + std::to_string(uid), "--clear-groups"});
            o.program = "/usr/bin/setpriv";
        }
        DoorProcess door(o);
        game_visit::play_visit(door, game_visit::Plan{});
        door.send("\r\r");  // the fatal error's prompt, if there is one
        int code = door.wait_exit(40000);
        console_ = door.output() + door.errors();
        return code;
    }

    BbsDir bbs_;
    TempDir elsewhere_{"zv-etc"};
    std::string console_;
};

TEST_F(SharedMachine, TheDoorAsRootWritesThroughNoLinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's links need root to plant";
    const std::string shadow = stand_in("shadow", SHADOW);
    for (const char* name : {"blt99", "blt99g", "DEBUG.OUT", "CALLER", "$door.err"}) {
        plant(NOBODY, shadow, name);
    }
    EXPECT_EQ(visit(-1, {{"JAMDEBUG", "ON"}}), 99) << console_;
    EXPECT_NE(console_.find(" DOS error [access denied] on file [DEBUG.OUT] "), std::string::npos)
        << console_;
    EXPECT_EQ(elsewhere_.read("shadow"), SHADOW);
    for (const char* name : {"blt99", "blt99g", "DEBUG.OUT", "CALLER", "$door.err"}) {
        EXPECT_TRUE(fs::is_symlink(bbs_.file(name))) << name;
    }

    // zorvane.usr pointing at an empty file of the system: not filled with records.
    const std::string empty = stand_in("empty", "");
    fs::remove(bbs_.file("blt99"));
    fs::remove(bbs_.file("blt99g"));
    fs::remove(bbs_.file("zorvane.usr"));
    plant(NOBODY, empty, "zorvane.usr");
    EXPECT_EQ(visit(), 99) << console_;
    EXPECT_NE(console_.find("Can't open: zorvane.usr (refused: a symbolic link of user nobody)"),
              std::string::npos)
        << console_;
    EXPECT_EQ(elsewhere_.read("empty"), "");
    EXPECT_EQ(elsewhere_.read("shadow"), SHADOW);
}

// The sysop's own links (or root's) keep working, for a door run as root and for one run as
// an ordinary user, whose refusal of a third user's link is the same.
TEST_F(SharedMachine, TheDoorsOwnAndRootsLinksAreFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "the door as another user needs root";
    fs::create_directory(elsewhere_.file("bulletins"));
    ::chmod(elsewhere_.file("bulletins").c_str(), 0777);
    const std::string folder = elsewhere_.file("bulletins");
    plant(0, folder + "/blt99", "blt99");
    plant(NOBODY, folder + "/blt99g", "blt99g");
    EXPECT_EQ(visit(NOBODY), 0) << console_;
    EXPECT_NE(elsewhere_.read("bulletins/blt99").find("Zorvane Statistics"), std::string::npos);
    EXPECT_NE(elsewhere_.read("bulletins/blt99g").find("Zorvane Statistics"), std::string::npos);

    const std::string shadow = stand_in("shadow", SHADOW);
    fs::remove(bbs_.file("blt99g"));
    plant(STRANGER, shadow, "blt99g");
    EXPECT_EQ(visit(NOBODY), 99) << console_;
    EXPECT_NE(console_.find("Can't write: blt99g (refused: a symbolic link of user "),
              std::string::npos)
        << console_;
    EXPECT_EQ(elsewhere_.read("shadow"), SHADOW);
}

// blt99 as a FIFO: the door is not held in its open at the end of the visit; it ends with the
// file named, at once.
TEST_F(SharedMachine, AFifoForABulletinEndsTheVisitNamingItInsteadOfHangingIt) {
    ASSERT_EQ(::mkfifo(bbs_.file("blt99").c_str(), 0666), 0);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(visit(), 99) << console_;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_NE(console_.find("Can't write: blt99 (refused: a FIFO)"), std::string::npos)
        << console_;
    EXPECT_TRUE(fs::is_fifo(bbs_.file("blt99")));
    EXPECT_NE(bbs_.read("$door.err").find("Can't write: blt99"), std::string::npos);
}

// What lies at a written file's name is named as what it is, for a door run as another user;
// the caller log (written at the fatal error here) and the debug file end the visit as any
// other written file does.
TEST_F(SharedMachine, ARefusedFileIsNamedAsWhatLiesThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's links and a device need root";
    const std::string shadow = stand_in("shadow", SHADOW);
    auto directory = [&](const char* name) { fs::create_directory(bbs_.file(name)); };
    auto device = [&](const char* name) {
        ::mknod(bbs_.file(name).c_str(), S_IFCHR | 0666, ::makedev(1, 3));
    };
    auto link = [&](const char* name) { plant(NOBODY, shadow, name); };
    const struct {
        std::vector<std::pair<const char*, std::function<void(const char*)>>> planted;
        std::vector<std::string> named;
    } cases[] = {
        {{{"blt99", directory}}, {"blt99 (refused: a directory)"}},
        {{{"blt99", device}}, {"blt99 (refused: a device)"}},
        {{{"DEBUG.OUT", link}}, {"DEBUG.OUT (refused: a symbolic link of user nobody)"}},
        {{{"blt99", directory}, {"CALLER", link}},
         {"blt99 (refused: a directory)", "CALLER (refused: a symbolic link of user nobody)"}},
    };
    for (const auto& c : cases) {
        for (const auto& [name, make] : c.planted) {
            fs::remove_all(bbs_.file(name));
            make(name);
        }
        fs::remove(bbs_.file("$door.err"));
        EXPECT_EQ(visit(STRANGER, {{"JAMDEBUG", "ON"}}), 99) << c.named[0] << "\n" << console_;
        for (const std::string& line : c.named) {
            EXPECT_NE(console_.find("Error: Can't write: "), std::string::npos) << console_;
            EXPECT_NE(console_.find(line), std::string::npos) << line << "\n" << console_;
            EXPECT_NE(bbs_.read("$door.err").find(line), std::string::npos) << line;
        }
        for (const auto& planted : c.planted) fs::remove_all(bbs_.file(planted.first));
    }
    EXPECT_EQ(elsewhere_.read("shadow"), SHADOW);
}

// A second name of another user's file (which he could make where protected_hardlinks is off,
// or of a file he may write) is not written through, by root or by an ordinary user; a hard
// link of the door's own user is.
TEST_F(SharedMachine, AHardLinkToAnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's files need root to make";
    const std::string theirs = stand_in("theirs", "his own\n");
    ASSERT_EQ(::chown(theirs.c_str(), NOBODY, NOBODY), 0);
    for (const char* name : {"DEBUG.OUT", "zorvane.usr"}) {
        for (int door_user : {-1, static_cast<int>(STRANGER)}) {
            fs::remove(bbs_.file(name));
            ASSERT_TRUE(as_user(NOBODY, [&] {
                return ::link(theirs.c_str(), bbs_.file(name).c_str()) == 0;
            })) << name;
            EXPECT_EQ(visit(door_user, {{"JAMDEBUG", "ON"}}), 99) << name << "\n" << console_;
            const std::string expected =
                std::string(name) + " (refused: a hard link to a file of user nobody)";
            EXPECT_NE(console_.find(expected), std::string::npos) << expected << "\n"
                                                                   << console_;
            EXPECT_EQ(elsewhere_.read("theirs"), "his own\n") << name;
        }
        fs::remove(bbs_.file(name));
    }
    // The door's own second name of its debug file is written as before.
    const std::string own = stand_in("own-log", "");
    fs::remove(bbs_.file("DEBUG.OUT"));
    ASSERT_EQ(::link(own.c_str(), bbs_.file("DEBUG.OUT").c_str()), 0);
    EXPECT_EQ(visit(-1, {{"JAMDEBUG", "ON"}}), 0) << console_;
    EXPECT_FALSE(elsewhere_.read("own-log").empty());
}

// Work files and temporaries named for a process that is gone are removed by the next visit;
// those of a node still running stay.
TEST_F(SharedMachine, TheNextVisitRemovesWhatKilledDoorsLeft) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string g = std::to_string(gone), l = std::to_string(live);
    const std::vector<std::string> left = {"zv" + g, "zv" + g + "g", "blt99." + g + ".tmp",
                                           "blt99g." + g + ".tmp", "zvnew" + g + ".tmp"};
    const std::vector<std::string> kept = {"zv" + l, "zv" + l + "g", "blt99." + l + ".tmp"};
    for (const auto& name : left) bbs_.write(name, "half");
    for (const auto& name : kept) bbs_.write(name, "being written");
    EXPECT_EQ(visit(), 0) << console_;
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    for (const auto& name : left) EXPECT_FALSE(bbs_.exists(name)) << name;
    for (const auto& name : kept) EXPECT_EQ(bbs_.read(name), "being written") << name;
}

// doorgame --init into a DIR that is a symbolic link names the directory the files went to
// and that DIR was a link to it; a name there that is another user's link is named as such
// and left alone, not followed.
TEST(SharedMachineInit, ALinkedDirectoryAndAnotherUsersLinksAreNamedAsLinks) {
    TempDir root("zv-init");
    const fs::path prefix = fs::path(root.path()) / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share");
    const std::string program = (prefix / "bin/doorgame").string();
    fs::copy_file(door_runner::program_path("doorgame"), program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory_symlink(ZV_SHARE_DIR, prefix / "share/zorvane");
    const std::string real = root.file("real");
    fs::create_directory(real);
    ::chmod(root.path().c_str(), 0755);
    ::chmod(real.c_str(), 0777);
    const bool root_user = ::geteuid() == 0;
    if (root_user) {
        ASSERT_TRUE(as_user(NOBODY, [&] {
            return ::symlink("/etc/passwd", (real + "/zorvane.cfg").c_str()) == 0;
        }));
    }
    fs::create_directory_symlink(real, root.file("door"));

    DoorProcess init({program, {"--init", root.file("door")}, root.path(), {}});
    ASSERT_EQ(init.wait_exit(), 0) << init.output() << init.errors();
    const std::string& out = init.output();
    const std::string real_path = fs::canonical(real).string();
    EXPECT_EQ(out.rfind("Door directory " + real_path + " (" + root.file("door") +
                            " is a symbolic link to it), from ",
                        0),
              0u)
        << out;
    EXPECT_TRUE(fs::exists(real + "/zorvane1.scr"));
    if (!root_user) GTEST_SKIP() << "another user's link needs root to plant";
    EXPECT_NE(out.find("  refused zorvane.cfg (a symbolic link of user nobody; not followed"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("kept   zorvane.cfg"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(real + "/zorvane.cfg"));
}

}  // namespace
