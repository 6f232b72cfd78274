// SPDX-License-Identifier: MIT
// The operator's keys on the real door: a LOCAL visit whose console keyboard is a pipe, the
// keys typed as a terminal sends them, and what the door shows, logs and writes back checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "door/door_log.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"

namespace {

namespace fs = std::filesystem;
using bbs_fixture::BbsDir;
using door_runner::DoorProcess;

// F5 opens the operator's shell, F10 the chat, and F8 logs the caller off. A hex escape takes in
// every hex digit after it, so a key whose next character is 0-9 or a-f needs its literal split
// there; the `[`, `x` and `n` here end it by themselves.
const std::string F5 = "\x1b[15~", F8 = "\x1b[19~", F10 = "\x1b[21~", UP = "\x1b[A",
                  ALT_X = "\x1bx", ALT_N = "\x1bn";
const std::string FIRST_PROMPT = "Do you want ANSI Graphics ? (Y/n)  ";
const std::string ENTER_PROMPT = "Press (Enter) to continue:";
const std::string HELP_PROMPT = "Do you need help?  (y/N) ";

// GoogleTest builds a new fixture for each test, so every test has its own board directory, and
// the files are in place before its body calls start().
class SysopDoorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_.write_pcboard_dat();
        bbs_.write_users({bbs_fixture::UserFields{}});
        // copy_file throws if a screen is missing from the share directory, so the test fails here
        // and not later at a prompt.
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs_.file(screen));
        }
        bbs_.write("zorvane.cfg", "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n3\r\n");
    }

    // door_ keeps ownership: the pointer is good until the next start() or the end of the fixture.
    DoorProcess* start(std::vector<std::pair<std::string, std::string>> environment = {}) {
        door_ = std::make_unique<DoorProcess>(
            door_runner::RunOptions{door_runner::program_path("doorgame"),
                                    {"zorvane.cfg", bbs_.path(), "LOCAL"},
                                    bbs_.path(),
                                    std::move(environment)});
        return door_.get();
    }

    // The caller-log entries, each without its padding.
    std::vector<std::string> log_entries() {
        std::vector<std::string> entries;
        std::string log = bbs_.exists("CALLER") ? bbs_.read("CALLER") : "";
        // A tail shorter than 64 bytes is left out: 130 bytes give two entries, at 0 and 64.
        for (std::size_t p = 0; p + 64 <= log.size(); p += 64) {
            std::string entry = log.substr(p, 62);
            // For an entry of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0,
            // so the whole entry is erased.
            entry.erase(entry.find_last_not_of(' ') + 1);
            entries.push_back(entry);
        }
        return entries;
    }

    BbsDir bbs_;
    // Declared after bbs_ so that it is destroyed first, before the directory the door runs in.
    std::unique_ptr<DoorProcess> door_;
};

// The whole text matches the (POSIX extended) pattern.
bool matches(const std::string& text, const std::string& pattern) {
    return ::testing::Matches(::testing::MatchesRegex(pattern))(text);
}

// A short directory for the command processor: the door keeps 50 characters of COMSPEC.
struct ScriptDir {
    fs::path path;
    ScriptDir() {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array. The 16
        // characters here and "/cs.sh" make 22, well under the 50.
        char name[] = "/tmp/zvsh.XXXXXX";
        path = ::mkdtemp(name);
    }
    ~ScriptDir() {
        // With an error_code remove_all reports a failure there instead of throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // A shell script that runs `body`, with $d its own directory; its path.
    std::string script(const std::string& body) const {
        const fs::path file = path / "cs.sh";
        // The temporary stream closes at the end of this statement; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(file) << "#!/bin/sh\nd=$(dirname \"$0\")\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    }
    std::string read(const std::string& name) const {
        // A file the script never made reads as an empty string, so the comparison in the test
        // fails.
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SysopDoorTest, ShellChatAndLogOffFromTheConsoleKeyboard) {
    ScriptDir shell;
    DoorProcess& door =
        *start({{"COMSPEC", shell.script("pwd > \"$d/cwd\"; echo $# > \"$d/argc\"; exit 0")}});
    ASSERT_TRUE(door.wait_for(FIRST_PROMPT)) << door.output() << door.errors();

    door.send(F5);
    // This line comes after the shell has ended, so the files the script writes can be read from
    // here on.
    ASSERT_TRUE(door.wait_for("Sysop back from DOS at ")) << door.output();
    // canonical() resolves symbolic links, in case the temporary directory is reached through one
    // and pwd prints the real path.
    EXPECT_EQ(shell.read("cwd"), fs::canonical(bbs_.path()).string() + "\n");
    EXPECT_EQ(shell.read("argc"), "0\n");
    // The waiting question is asked again, and only an Enter typed answers it.
    ASSERT_TRUE(door.wait_for(FIRST_PROMPT)) << door.output();
    door.send("\r");
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.output();

    door.send(F10);
    ASSERT_TRUE(door.wait_for("Sysop CHAT active at "));
    door.send("hello");
    ASSERT_TRUE(door.wait_for("hello"));
    // A lone ESC ends the chat, though the same byte begins each function key's sequence.
    door.send("\x1b");
    ASSERT_TRUE(door.wait_for("Sysop CHAT ended at "));
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << "the prompt is asked again";
    door.send("\r");
    ASSERT_TRUE(door.wait_for(HELP_PROMPT));

    door.send(F8);
    ASSERT_TRUE(door.wait_for("Automatic Disconnect Completed!"));
    EXPECT_EQ(door.wait_exit(), 0) << door.errors();

    // Read only after the door has exited, when it can add nothing more to the log.
    const std::vector<std::string> entries = log_entries();
    // The hour's alternatives are in parentheses so that `|` does not split the whole pattern:
    // 23:59 matches, 24:00 does not.
    const std::string hh_mm = "([01][0-9]|2[0-3]):[0-5][0-9]";
    // An ASSERT, since the lines below index entries 0 to 4; further entries are allowed.
    ASSERT_GE(entries.size(), 5u) << bbs_.read("CALLER");
    EXPECT_TRUE(matches(entries[0], "      Sysop exited to DOS at " + hh_mm)) << entries[0];
    EXPECT_TRUE(matches(entries[1], "      Sysop back from DOS at " + hh_mm)) << entries[1];
    EXPECT_TRUE(matches(entries[2], "      Sysop CHAT active at " + hh_mm)) << entries[2];
    EXPECT_TRUE(matches(entries[3], "      Sysop CHAT ended at " + hh_mm)) << entries[3];
    EXPECT_EQ(entries[4], "      Automatic Disconnect Completed!");
    // log_entries() passes over a short tail, so only the raw size can show one.
    const std::string log = bbs_.read("CALLER");
    EXPECT_EQ(log.size() % 64, 0u) << "62-character entries, each with CR LF";
}

TEST_F(SysopDoorTest, AShellThatCannotStartIsPassedOver) {
    // Nothing exists at this path, yet the door must still report the return from DOS and ask its
    // question again.
    DoorProcess& door = *start({{"COMSPEC", "/nonexistent/command.com"}});
    ASSERT_TRUE(door.wait_for(FIRST_PROMPT));
    door.send(F5);
    ASSERT_TRUE(door.wait_for("Sysop back from DOS at "));
    ASSERT_TRUE(door.wait_for(FIRST_PROMPT)) << door.output();
    door.send("\r");
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.output();
    // Here F8 is pressed at the Enter prompt; the test above presses it at the help question.
    door.send(F8);
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.errors(), "");
}

}  // namespace
