// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "door/door_log.h"
#include "door_test_support.h"
#include "io/event_log.h"
#include "platform/dos/host_environment.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "session/pcboard_dat.h"
#include "support/bbs_fixture.h"
#include "util/program_end.h"

namespace {

using bbs_fixture::BbsDir;

// A session over `dir` with PCBOARD.DAT read, so that the caller log is known.
void start_in(const BbsDir& dir, const std::map<int, std::string>& dat = {}) {
    // The reset wipes what an earlier test left, and PCBOARD.DAT must be on disk before the
    // session body reads it. The session record outlives run_session, so the tests go on logging
    // against it after this returns.
    door_test::reset_all();
    dir.write_pcboard_dat(dat);
    door_test::run_session({"cfg", dir.path()}, [] { read_pcboard_dat(); });
}

TEST(CallerLog, EntriesAre62CharactersAndCrLf) {
    BbsDir dir;
    start_in(dir);
    log_event("Time Limit Exceeded!", false);
    log_line(std::string(70, 'x'));
    // Six spaces, 20 characters of text and 36 of padding make 62. The 70 x's of log_line get no
    // indent and are cut to the same 62.
    const std::string expected = "      Time Limit Exceeded!" + std::string(36, ' ') + "\r\n" +
                                 std::string(62, 'x') + "\r\n";
    EXPECT_EQ(dir.read("CALLER"), expected);
}

TEST(CallerLog, NothingBeforePcboardDatIsRead) {
    door_test::reset_all();
    BbsDir dir;
    // The empty body runs init_door_session alone. With no caller log path known, log_line drops
    // its text and creates no file.
    door_test::run_session({"cfg", dir.path()}, [] {});
    log_line("lost");
    EXPECT_FALSE(dir.exists("CALLER"));
}

TEST(Printer, StripsAnsiAndGetsFourSpacesInFront) {
    BbsDir dir;
    dir.write("printer", "");
    // Sends the printer to a file in the test directory, so that what is printed can be read back.
    platform::set_environment("JAMLPT1", dir.file("printer"));
    start_in(dir);
    // Set after start_in, whose reset and set-up refill the PCBOARD.SYS record. With the flag on,
    // log_line prints the entry as well, without the padding to 62 that the caller log gets.
    door_session().pcbsys.set_printer_flag(true);
    log_line("Logged");
    EXPECT_EQ(dir.read("printer"), "    Logged\r\n");

    struct Case {
        std::string text;
        std::string printed;
    };
    // print_line adds neither the four spaces nor a line end, and it stops at 128 characters: 140
    // p's print as 128.
    const Case cases[] = {
        {"\x1b[1;37mHi", "Hi"},
        {"A\x1b", "A"},     // an ESC at the very end prints nothing for it
        {"A\x1bXB", "AB"},  // ESC drops the character after it
        {"\x1b[1;3", ""},   // an unfinished sequence runs to the end
        {std::string(140, 'p'), std::string(128, 'p')},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the comparison sees the output of one print_line only.
        dir.write("printer", "");
        print_line(c.text);
        EXPECT_EQ(dir.read("printer"), c.printed) << c.text;
    }
    platform::set_environment("JAMLPT1", std::nullopt);
}

TEST(CopyFile, WholeFilesOfAnySize) {
    // No bytes, part of 61440, exactly 61440, and two times that with 7 left over (122887), so
    // that a copy made in pieces is tried at its edges.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{100}, std::size_t{61440}, std::size_t{61440 * 2 + 7}}) {
        BbsDir dir;
        start_in(dir);
        std::string bytes(size, '\0');
        // The factor 7 is odd, so 256 bytes in a row take all 256 values, among them CR, LF and
        // 0x1A, which a text-mode copy could alter.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        dir.write("from", bytes);
        EXPECT_TRUE(copy_file(dir.file("from"), dir.file("to"))) << size;
        EXPECT_EQ(dir.read("to"), bytes) << size;
    }
}

TEST(CopyFile, FullDiskRemovesTheCopyAndLogs) {
    BbsDir dir;
    start_in(dir);
    dir.write("from", std::string(100000, 'z'));
    // A file-size limit stands in for a full disk: writes beyond it fail.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ ends the process by default. Ignored, it lets the write beyond the limit fail with
    // an error that copy_file can see.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit keeps its value, so the old soft limit can be
    // set again afterwards.
    struct rlimit small = old_limit;
    // Below the 100000 bytes of the source, so the copy starts well and fails on the way, yet
    // roomy enough for the log entry that is written while the limit holds.
    small.rlim_cur = 70000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = copy_file(dir.file("from"), dir.file("to"));
    // The limit and the handler belong to the whole process, so both are put back before any check
    // can fail.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(dir.exists("to"));
    EXPECT_NE(dir.read("CALLER").find("      Sorry, no disk space for " + dir.file("to")),
              std::string::npos);
}

TEST(FatalError, ReportsEverywhereAndEndsWith99) {
    BbsDir dir;
    start_in(dir);
    // Set after start_in, because reset_all also resets the clock.
    door_test::set_clock(2024, 3, 2, 9, 5);
    door_session().door_name = DOOR_NAME;
    bbs_fixture::LocalKeyFeeder keys;
    // No exit code seen here is -1, so a fatal_error that returned without throwing would show up
    // as -1.
    int code = -1;
    {
        // $door.err goes to the current directory, so the test directory is made current around
        // the call.
        InDirectory here(dir.path());
        try {
            fatal_error("Something broke");
        } catch (const ProgramEnd& end) {
            code = end.exit_code;
        }
    }
    EXPECT_EQ(code, 99);
    // The clock's 2024, 3, 2, 9, 5 appears as month-day-year with two digits each, then the time.
    const std::string header = "03-02-24 09:05 Jambor 3.0 of 06-02-89";
    EXPECT_EQ(dir.read("$door.err"), header + "\r\n Something broke\r\n");
    EXPECT_NE(door_test::console_text().find(header + "\r\n"), std::string::npos);
    // The caller log gets the text without the header: 6 spaces, 15 characters and 41 of padding
    // make 62.
    EXPECT_EQ(dir.read("CALLER"), "      Something broke" + std::string(41, ' ') + "\r\n");
}

TEST(ErrorExit, BellsThenErrorText) {
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    start_in(dir);
    bbs_fixture::LocalKeyFeeder keys;
    // error_exit does not return; it ends by throwing ProgramEnd, as fatal_error does.
    EXPECT_THROW(error_exit("Disk gone"), ProgramEnd);
    const std::string& console = door_test::console_text();
    EXPECT_NE(console.find("\a\a\r\n"), std::string::npos);
    EXPECT_NE(dir.read("CALLER").find("      Error: Disk gone"), std::string::npos);
}

TEST(ExitHook, RuntimeFailuresBecomeFatalOnceInstalled) {
    // The error number is decimal, while both halves of the address are four hex digits: 0xAB
    // becomes 00AB.
    EXPECT_EQ(runtime_error_text(200, 0x1234, 0xAB), "Runtime error: 200 PC=1234:00AB");

    struct Case {
        std::exception_ptr failure;
        int code;
        std::string logged;  // empty: nothing reaches the caller log
    };
    BbsDir dir;
    InDirectory here(dir.path());  // $door.err goes there
    // A ProgramEnd keeps its own code and logs nothing. A RuntimeError is logged under its number,
    // and the other exception, which carries none, under 217; both end with 99.
    const Case cases[] = {
        {std::make_exception_ptr(ProgramEnd{0}), 0, ""},
        {std::make_exception_ptr(ProgramEnd{99}), 99, ""},
        {std::make_exception_ptr(RuntimeError{203}), 99, "      Runtime error: 203 PC=0000:0000"},
        {std::make_exception_ptr(std::runtime_error("x")), 99,
         "      Runtime error: 217 PC=0000:0000"},
    };
    for (const Case& c : cases) {
        start_in(dir);
        // Starts the log empty, so that the cases that log nothing can be compared with an empty
        // text.
        dir.write("CALLER", "");
        // Set after start_in, whose reset turns it off again for each case.
        door_session().exit_hook_installed = true;
        bbs_fixture::LocalKeyFeeder keys;
        EXPECT_EQ(exit_hook(c.failure), c.code);
        if (c.logged.empty()) {
            EXPECT_EQ(dir.read("CALLER"), "");
        } else {
            // Only the beginning is compared, since the entry is padded to 62 characters.
            EXPECT_EQ(dir.read("CALLER").substr(0, c.logged.size()), c.logged);
        }
    }

    // Before door_open installs the hook, only the ordinary end.
    start_in(dir);
    dir.write("CALLER", "");
    // The exit code is still 99, but the message goes to the console alone and in another wording,
    // with the address 1, 2 as 0001:0002.
    EXPECT_EQ(exit_hook(std::make_exception_ptr(RuntimeError{200, 1, 2})), 99);
    EXPECT_EQ(dir.read("CALLER"), "");
    EXPECT_NE(door_test::console_text().find("Runtime error 200 at 0001:0002."), std::string::npos);
}

TEST(DebugFile, CapturesWhileOpen) {
    BbsDir dir;
    start_in(dir);
    door_session().debug_file_name = dir.file("DEBUG.OUT");
    debug_file_write("before");
    open_debug_file();
    // file_output follows the file: on from open_debug_file to close_debug_file. Writes outside
    // that span are dropped, not kept for later.
    EXPECT_TRUE(caller_io().file_output);
    debug_file_write("shown");
    close_debug_file();
    EXPECT_FALSE(caller_io().file_output);
    debug_file_write("after");
    EXPECT_EQ(dir.read("DEBUG.OUT"), "shown");
}

}  // namespace
