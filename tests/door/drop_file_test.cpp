// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_test_support.h"
#include "session/door_file_text.h"
#include "session/drop_file.h"
#include "support/temp_dir.h"

namespace {

// The lines joined with CR LF, as most BBSes write them.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    // The last line gets its line end too, so a vector cut with resize gives a file that ends
    // cleanly after the last line kept. No lines give an empty file.
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// A valid file of eleven lines that the tests alter one line at a time. Line n of the file is
// element n - 1: the link type comes first, then the handle, and the node number is last.
std::vector<std::string> door32_lines() {
    return {"2", "5", "38400", "Mystic 1.12", "17", "John Smith", "Jaybird", "30", "45", "1", "3"};
}

// A DOOR.SYS of the lines a door reads, the rest filled in as a BBS fills them.
std::vector<std::string> door_sys_lines() {
    // All 52 lines exist, but those not set below stay empty, so the tests also show that the
    // parser does not need them.
    std::vector<std::string> l(52, "");
    l[0] = "COM1:";
    l[1] = "19200";
    l[2] = "8";
    l[3] = "2";
    l[4] = "19200";
    l[9] = "John Smith";
    l[10] = "Springfield, IL";
    l[14] = "40";
    // 3600 seconds here and 60 minutes on the next line are the same time, so an unaltered file
    // gives 60 by either line.
    l[17] = "3600";
    l[18] = "60";
    l[19] = "GR";
    l[35] = "Jaybird";
    return l;
}

// The kind comes from the file name alone, after the last slash or backslash, and the whole name
// has to match: a directory called door32.sys or a further .bak does not count.
TEST(DropFileKind, ByTheLastComponentInAnyCase) {
    EXPECT_EQ(drop_file_kind("/bbs/node3/door32.sys"), DropFileKind::DOOR32_SYS);
    EXPECT_EQ(drop_file_kind("DOOR32.SYS"), DropFileKind::DOOR32_SYS);
    EXPECT_EQ(drop_file_kind("C:\\PCB\\Door.Sys"), DropFileKind::DOOR_SYS);
    EXPECT_EQ(drop_file_kind("/tmp/PCBOARD.sys"), DropFileKind::PCBOARD_SYS);
    EXPECT_EQ(drop_file_kind("/door32.sys/chain.txt"), DropFileKind::UNKNOWN);
    EXPECT_EQ(drop_file_kind("door32.sys.bak"), DropFileKind::UNKNOWN);
    EXPECT_EQ(drop_file_kind(""), DropFileKind::UNKNOWN);
}

// The unaltered file, as the base for the cases that follow. caller_name takes the real name and
// not the alias, and first_name is its first word.
TEST(Door32Sys, TakesTheCallerAndTheLink) {
    const DropFileResult r = parse_door32_sys(crlf(door32_lines()));
    // Stops here if the file was refused, as the session's fields would then mean nothing, and
    // prints the parser's reason.
    ASSERT_TRUE(r.ok()) << r.error;
    const DropFileSession& s = r.session;
    EXPECT_EQ(s.kind, DropFileKind::DOOR32_SYS);
    EXPECT_EQ(s.link, CallerLink::SOCKET);
    EXPECT_EQ(s.handle, 5);
    EXPECT_EQ(s.baud, 38400u);
    EXPECT_EQ(s.real_name.view(), "John Smith");
    EXPECT_EQ(s.alias.view(), "Jaybird");
    EXPECT_EQ(s.caller_name.view(), "John Smith");
    EXPECT_EQ(s.first_name.view(), "John");
    EXPECT_EQ(s.security, 30);
    EXPECT_EQ(s.minutes_left, 45);
    EXPECT_TRUE(s.ansi);
    EXPECT_EQ(s.node, 3);
}

// Each case alters one line but checks link, handle, emulation and name together, so a change that
// disturbs another field is caught.
TEST(Door32Sys, LinksEmulationAndNames) {
    struct Case {
        int line;  // 1-based line changed
        std::string value;
        CallerLink link;
        int handle;
        bool ansi;
        std::string name;
    };
    // A negative or blank handle turns a socket into standard input and output, while 0 is a real
    // handle. The long name is 29 letters, two blanks and a B: cutting it to 30 leaves a blank at
    // the end, so blanks must be trimmed after the cut as well, which gives 29 letters.
    const Case cases[] = {
        {1, "0", CallerLink::STDIO, -1, true, "John Smith"},
        {1, "1", CallerLink::SERIAL, -1, true, "John Smith"},
        // a socket without a handle: the caller is on standard input and output
        {2, "-1", CallerLink::STDIO, -1, true, "John Smith"},
        {2, " ", CallerLink::STDIO, -1, true, "John Smith"},
        {2, "-7", CallerLink::STDIO, -1, true, "John Smith"},
        {2, "0", CallerLink::SOCKET, 0, true, "John Smith"},
        {10, "0", CallerLink::SOCKET, 5, false, "John Smith"},
        {10, "4", CallerLink::SOCKET, 5, true, "John Smith"},
        // no real name: the alias
        {6, "   ", CallerLink::SOCKET, 5, true, "Jaybird"},
        // blanks around a name do not count; a long name is cut to 30
        {6, "  Ann  ", CallerLink::SOCKET, 5, true, "Ann"},
        {6, std::string(29, 'A') + "  B", CallerLink::SOCKET, 5, true, std::string(29, 'A')},
        // code page 437's letters and glyphs are the name's; control characters are not
        {6, "J\x8e\xff\x01rg", CallerLink::SOCKET, 5, true, "J\x8e\xffrg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = door32_lines();
        lines[static_cast<std::size_t>(c.line - 1)] = c.value;
        const DropFileResult r = parse_door32_sys(crlf(lines));
        // Names the case in a failure message, since every case fails on the same source lines.
        SCOPED_TRACE("line " + std::to_string(c.line) + " [" + c.value + "]");
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.link, c.link);
        EXPECT_EQ(r.session.handle, c.handle);
        EXPECT_EQ(r.session.ansi, c.ansi);
        EXPECT_EQ(r.session.caller_name.view(), c.name);
    }
}

// Line ends may be LF or CR LF, and the final one may be missing. The second half checks the time
// left for a BBS that writes minutes.
TEST(Door32Sys, LineEndsAndTimeFigures) {
    std::string lf;
    for (const std::string& l : door32_lines()) lf += l + "\n";
    EXPECT_TRUE(parse_door32_sys(lf).ok());
    // The last line may lack its line end; a DOS end-of-file mark ends the file.
    lf.pop_back();
    EXPECT_EQ(parse_door32_sys(lf).session.node, 3);
    // The last line is now closed by CR LF while the others end in LF, so mixed line ends are read
    // too. Nothing after the mark may disturb the node number already read.
    EXPECT_EQ(parse_door32_sys(lf + "\r\n\x1a garbage").session.node, 3);

    struct Case {
        std::string minutes;
        std::int16_t expect;
    };
    // Blanks around the figure are ignored and a negative time counts as none left instead of
    // refusing the file. 1440 is exactly one day and still a limit.
    const Case cases[] = {{" 45 ", 45}, {"0", 0}, {"-5", 0}, {"1440", 1440}};
    for (const Case& c : cases) {
        std::vector<std::string> lines = door32_lines();
        lines[8] = c.minutes;
        const DropFileResult r = parse_door32_sys(crlf(lines));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.minutes_left, c.expect) << c.minutes;
        EXPECT_FALSE(r.session.no_time_limit) << c.minutes;
    }
}

// Line 9 is minutes, but WWIV (named on line 4) writes seconds there; more than a day left is
// no caller's time but no limit.
TEST(Door32Sys, TimeLeftByTheBbsThatWroteIt) {
    struct Case {
        std::string software;
        std::string figure;
        std::int16_t minutes;
        // When set, minutes_left is 32767, the highest value its 16 bits hold.
        bool no_limit;
    };
    // WWIV's seconds are divided by 60 and rounded down: 119 gives 1 and 59 gives 0. The limit of
    // a day applies to the minutes, so 86400 gives 1440 and stays a limit, while 86460 gives 1441
    // and means none. The same 2700 is 45 minutes from WWIV but above a day from WWIVnet, where it
    // is read as minutes. A figure too large for 32 bits is no limit, not an error.
    const Case cases[] = {
        {"Synchronet 3.19c", "45", 45, false},
        {"Mystic 1.12", "1441", 32767, true},
        {"Sample BBS 1.0", "99999999999", 32767, true},
        {"WWIV 5.7.2.3456", "2700", 45, false},
        {"wwiv", "2700", 45, false},
        {"WWIV/Linux 5.8", "119", 1, false},
        {"WWIV5.7", "59", 0, false},
        {"WWIV 5.7", "86400", 1440, false},
        {"WWIV 5.7", "86460", 32767, true},
        {"WWIV 5.7", "-60", 0, false},
        // the word WWIV alone, not a name that begins with it
        {"WWIVnet Gateway 2", "2700", 32767, true},
        {"The WWIV Clone", "45", 45, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = door32_lines();
        lines[3] = c.software;
        lines[8] = c.figure;
        const DropFileResult r = parse_door32_sys(crlf(lines));
        SCOPED_TRACE(c.software + " / " + c.figure);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.minutes_left, c.minutes);
        EXPECT_EQ(r.session.no_time_limit, c.no_limit);
    }
}

// A name from the BBS's file loses its control characters and escape sequences, which would
// otherwise reach every caller shown the standings; code page 437's glyphs stay.
TEST(DropFileNames, HoldNoControlCharacters) {
    struct Case {
        std::string raw;
        std::string clean;
    };
    // An escape sequence goes as a whole, not just its ESC byte. ESC [ runs to its final letter;
    // ESC ] runs to BEL or ESC \, and if neither comes the rest of the name goes with it. Other
    // controls are dropped without a blank in their place, so the tab leaves Taband. Byte 9B
    // stays, being a glyph in code page 437. The Reset literal is split because C++ would
    // otherwise read the c as another hex digit of the escape.
    const Case cases[] = {
        {"Bob\x1b[2JSmith", "BobSmith"},
        {"\x1b[1;31mRed\x1b[0m Rider", "Red Rider"},
        {"Eve\x1b]52;c;ZWNobyBoaQ==\x07l", "Evel"},
        {"Eve\x1b]0;title\x1b\\l", "Evel"},
        {"Eve\x1bPq#0;2;0;0;0\x1b\\l", "Evel"},
        {"Eve\x1b]52;c;never ended", "Eve"},
        {"Tab\tand\x7f\x01\x1f", "Taband"},
        {"Reset\x1b"
         "c me",
         "Reset me"},
        {"Ends in ESC\x1b", "Ends in ESC"},
        {"  \x1b[2J  Padded  ", "Padded"},
        {"J\x94rg \xb0\xdb\x9b", "J\x94rg \xb0\xdb\x9b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::vector<std::string> lines = door32_lines();
        // The same raw text goes into both names, so each field is shown to be cleaned by itself
        // and not only the one that becomes caller_name.
        lines[5] = c.raw;
        lines[6] = c.raw;
        DropFileResult r = parse_door32_sys(crlf(lines));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.real_name.view(), c.clean);
        EXPECT_EQ(r.session.alias.view(), c.clean);
        EXPECT_EQ(r.session.caller_name.view(), c.clean);

        std::vector<std::string> door = door_sys_lines();
        door[9] = c.raw;
        door[10] = c.raw;
        door[35] = c.raw;
        r = parse_door_sys(crlf(door));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.real_name.view(), c.clean);
        EXPECT_EQ(r.session.alias.view(), c.clean);
        EXPECT_EQ(r.session.where_from.view(), c.clean);
    }
    // A name that is nothing but controls is no name: the alias stands in.
    std::vector<std::string> lines = door32_lines();
    // Two complete sequences and nothing else. The name has to be cleaned before it is tested for
    // being empty, or the alias would never be used.
    lines[5] = "\x1b[2J\x1b]52;c;eA==\x07";
    const DropFileResult r = parse_door32_sys(crlf(lines));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.session.caller_name.view(), "Jaybird");
}

// What other callers see and what the door greets the caller by, by public_name's choice.
TEST(DropFileNames, PublicNameAndGreeting) {
    // One caller's two names and the choice, then the name others see, the name the door greets
    // with, and the caller_name that has to stay the same under either choice.
    struct Case {
        std::string real;
        std::string alias;
        PublicName choice;
        std::string shown;
        std::string greeting;
        std::string bbs_name;
    };
    // An empty name gives way to the other one whatever the choice. A real name is greeted by its
    // first word, but an alias by all of it, as its first word need not be a name. An alias equal
    // to the real name counts as the real name, so John Smith is greeted as John. The long alias
    // fits the shown name with its 30 characters, while the greeting holds less and ends after a
    // whole word.
    const Case cases[] = {
        {"John Smith", "Jaybird", PublicName::ALIAS, "Jaybird", "Jaybird", "John Smith"},
        {"John Smith", "Jaybird", PublicName::REAL, "John Smith", "John", "John Smith"},
        {"John Smith", "", PublicName::ALIAS, "John Smith", "John", "John Smith"},
        {"", "Jaybird", PublicName::REAL, "Jaybird", "Jaybird", "Jaybird"},
        {"John Smith", "John Smith", PublicName::ALIAS, "John Smith", "John", "John Smith"},
        {"John Smith", "The Dark Knight Of Springfield", PublicName::ALIAS,
         "The Dark Knight Of Springfield", "The Dark Knight Of", "John Smith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real + " / " + c.alias);
        std::vector<std::string> lines = door32_lines();
        lines[5] = c.real;
        lines[6] = c.alias;
        const DropFileResult r = parse_door32_sys(crlf(lines));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(public_caller_name(r.session, c.choice).view(), c.shown);
        EXPECT_EQ(greeting_name(r.session, c.choice).view(), c.greeting);
        // Stays the BBS's name for the caller, whatever the public choice, so the door's records
        // still match the BBS's.
        EXPECT_EQ(r.session.caller_name.view(), c.bbs_name);
    }
}

// An error gives the file, the line counted from 1 and the reason, so an operator can find the
// fault. The texts are compared in full.
TEST(Door32Sys, BadFilesNameTheLine) {
    struct Case {
        int line;  // 1-based line changed; 0 cuts the file to `keep` lines
        std::string value;
        std::size_t keep;
        std::string_view error;
    };
    // A figure that is a number but too large is told apart from one that is no number: 40000 is
    // above the 32767 a node may have. 256 characters are one too many for a line. In a file cut
    // short, the first line that is missing is named along with the last one present.
    const Case cases[] = {
        {1, "3", 0, "DOOR32.SYS line 1: comm type is out of range (0 to 2)"},
        {1, "telnet", 0, "DOOR32.SYS line 1: comm type is not a number"},
        {8, "high", 0, "DOOR32.SYS line 8: security level is not a number"},
        {9, "lots", 0, "DOOR32.SYS line 9: time left is not a number"},
        {9, "4 5", 0, "DOOR32.SYS line 9: time left is not a number"},
        {10, "ANSI", 0, "DOOR32.SYS line 10: emulation is not a number"},
        {11, "three", 0, "DOOR32.SYS line 11: node number is not a number"},
        {11, "40000", 0, "DOOR32.SYS line 11: node number is out of range (0 to 32767)"},
        {9, std::string(256, '4'), 0, "DOOR32.SYS line 9: longer than 255 characters"},
        {0, "", 10, "DOOR32.SYS line 11: missing (the file ends after line 10)"},
        {0, "", 3, "DOOR32.SYS line 4: missing (the file ends after line 3)"},
        {0, "", 0, "DOOR32.SYS: the file is empty"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = door32_lines();
        if (c.line > 0)
            lines[static_cast<std::size_t>(c.line - 1)] = c.value;
        else
            lines.resize(c.keep);
        EXPECT_EQ(parse_door32_sys(crlf(lines)).error, c.error);
    }

    std::vector<std::string> nameless = door32_lines();
    nameless[5] = "";
    nameless[6] = " ";
    EXPECT_EQ(parse_door32_sys(crlf(nameless)).error,
              "DOOR32.SYS line 6: the caller's name is empty (and so is the alias on line 7)");
    // A socket handle that is no number is told only when no -H stands for it: the file reads.
    struct HandleCase {
        std::string value;
        std::string_view error;
    };
    // A lone minus or a double one is not a number, unlike the plain -1 that means no handle. The
    // last value is a number, but above what a 32-bit int holds.
    const HandleCase handles[] = {
        {"five", "DOOR32.SYS line 2: socket handle is not a number"},
        {"-", "DOOR32.SYS line 2: socket handle is not a number"},
        {"--1", "DOOR32.SYS line 2: socket handle is not a number"},
        {"99999999999", "DOOR32.SYS line 2: socket handle is out of range (0 to 2147483647)"},
    };
    for (const HandleCase& h : handles) {
        std::vector<std::string> lines = door32_lines();
        lines[1] = h.value;
        // The complaint goes to handle_error and error stays empty. The link remains SOCKET with
        // handle -1, so the code using the session can tell a missing handle from a caller on
        // standard input and output.
        const DropFileResult r = parse_door32_sys(crlf(lines));
        EXPECT_TRUE(r.ok()) << h.value << r.error;
        EXPECT_EQ(r.session.link, CallerLink::SOCKET) << h.value;
        EXPECT_EQ(r.session.handle, -1) << h.value;
        EXPECT_EQ(r.session.handle_error, h.error);
    }
    // A handle means nothing unless the link is a socket.
    std::vector<std::string> local = door32_lines();
    local[0] = "0";
    local[1] = "none";
    EXPECT_TRUE(parse_door32_sys(crlf(local)).ok());
    // The second argument replaces the plain file name in messages, so an error can show the path
    // in use.
    EXPECT_EQ(parse_door32_sys("", "/bbs/node3/door32.sys").error,
              "/bbs/node3/door32.sys: the file is empty");
}

// The unaltered DOOR.SYS. A COM port makes the link serial, and this format gives no socket
// handle, so handle stays -1.
TEST(DoorSys, TakesTheCallerAndTheLink) {
    const DropFileResult r = parse_door_sys(crlf(door_sys_lines()));
    ASSERT_TRUE(r.ok()) << r.error;
    const DropFileSession& s = r.session;
    EXPECT_EQ(s.kind, DropFileKind::DOOR_SYS);
    EXPECT_EQ(s.link, CallerLink::SERIAL);
    EXPECT_EQ(s.handle, -1);
    EXPECT_EQ(s.baud, 19200u);
    EXPECT_EQ(s.node, 2);
    EXPECT_EQ(s.caller_name.view(), "John Smith");
    EXPECT_EQ(s.alias.view(), "Jaybird");
    EXPECT_EQ(s.where_from.view(), "Springfield, IL");
    EXPECT_EQ(s.security, 40);
    EXPECT_EQ(s.minutes_left, 60);
    EXPECT_TRUE(s.ansi);
}

TEST(DoorSys, PortGraphicsMinutesAndShortFiles) {
    struct Case {
        std::size_t keep;  // lines kept (52: all)
        int line;          // 1-based line changed, 0 none
        std::string value;
        CallerLink link;
        bool ansi;
        std::int16_t minutes;
        std::string_view name;
    };
    const Case cases[] = {
        {52, 1, "COM0:", CallerLink::STDIO, true, 60, "John Smith"},
        {52, 1, "com0", CallerLink::STDIO, true, 60, "John Smith"},
        {52, 1, "COM2:", CallerLink::SERIAL, true, 60, "John Smith"},
        {52, 20, "NG", CallerLink::SERIAL, false, 60, "John Smith"},
        {52, 20, "RIP", CallerLink::SERIAL, false, 60, "John Smith"},
        {52, 20, "gr", CallerLink::SERIAL, true, 60, "John Smith"},
        // line 19 no number: the seconds of line 18, whole minutes
        {52, 19, "", CallerLink::SERIAL, true, 60, "John Smith"},
        {52, 19, "x", CallerLink::SERIAL, true, 60, "John Smith"},
        // a file that ends early keeps what is there
        {18, 18, "119", CallerLink::SERIAL, false, 1, "John Smith"},
        {20, 0, "", CallerLink::SERIAL, true, 60, "John Smith"},
        {35, 10, "", CallerLink::SERIAL, true, 60, ""},
        {52, 10, "", CallerLink::SERIAL, true, 60, "Jaybird"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = door_sys_lines();
        // The change is made while all 52 lines are there, so the index is valid for every case;
        // the cut comes after it.
        if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.value;
        lines.resize(c.keep);
        const DropFileResult r = parse_door_sys(crlf(lines));
        SCOPED_TRACE(std::to_string(c.keep) + " lines, line " + std::to_string(c.line) + " [" +
                     c.value + "]");
        // An empty expected name marks a case that must be refused, so the session checks below
        // are skipped.
        if (c.name.empty()) {
            EXPECT_EQ(r.error,
                      "DOOR.SYS line 10: the caller's name is empty (and so is the alias)");
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.link, c.link);
        EXPECT_EQ(r.session.ansi, c.ansi);
        EXPECT_EQ(r.session.minutes_left, c.minutes);
        EXPECT_EQ(r.session.caller_name.view(), c.name);
    }
}

// Lines 16 and 17 for the operator's status line; neither can refuse the caller. Seconds of
// line 18 above a day are no limit too.
TEST(DoorSys, TimesOnLastDateAndNoLimit) {
    struct Case {
        std::string times_on;
        std::string last_date;
        std::int16_t times;
        std::string yymmdd;
    };
    // Dates are month, day and year, turned round to year, month, day: 12-05-2023 becomes 231205.
    // Both separators must be the same, month and day need two digits each, and month 13 or day 32
    // gives an empty date. Times on stops at 32767, and what is no number or is negative counts as
    // 0. The last case has lines over 255 characters, an error elsewhere in the file but ignored
    // on these two.
    const Case cases[] = {
        {"12", "01-31-24", 12, "240131"},
        {" 7 ", "12-05-2023", 7, "231205"},
        {"99999", "01/31/24", 32767, "240131"},
        {"many", "13-01-24", 0, ""},
        {"", "1-1-24", 0, ""},
        {"-3", "01-32-24", 0, ""},
        {"3", "01-31/24", 3, ""},
        {"3", "", 3, ""},
        {std::string(300, '9'), std::string(300, '1'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times_on + " / " + c.last_date);
        std::vector<std::string> lines = door_sys_lines();
        lines[15] = c.times_on;
        lines[16] = c.last_date;
        const DropFileResult r = parse_door_sys(crlf(lines));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.session.times_on, c.times);
        EXPECT_EQ(r.session.last_date_yymmdd.view(), c.yymmdd);
    }

    std::vector<std::string> lines = door_sys_lines();
    lines[18] = "100000";
    DropFileResult r = parse_door_sys(crlf(lines));
    EXPECT_TRUE(r.session.no_time_limit);
    EXPECT_EQ(r.session.minutes_left, 32767);
    lines[18] = "";
    lines[17] = "86460";
    r = parse_door_sys(crlf(lines));
    EXPECT_TRUE(r.session.no_time_limit);
    lines[17] = "86400";
    r = parse_door_sys(crlf(lines));
    EXPECT_FALSE(r.session.no_time_limit);
    EXPECT_EQ(r.session.minutes_left, 1440);
}

// Only lines the door needs can refuse the file. The security level may not be negative, and a
// line that is too long is refused even where it holds nothing but the caller's place.
TEST(DoorSys, BadFilesNameTheLine) {
    struct Case {
        std::size_t keep;
        int line;
        std::string value;
        std::string_view error;
    };
    const Case cases[] = {
        {52, 4, "two", "DOOR.SYS line 4: node number is not a number"},
        {52, 15, "-1", "DOOR.SYS line 15: security level is not a number"},
        {52, 18, "", "DOOR.SYS line 18: seconds left is not a number"},  // with 19 below
        {18, 18, "soon", "DOOR.SYS line 18: seconds left is not a number"},
        {17, 0, "", "DOOR.SYS line 18: missing (the file ends after line 17)"},
        {52, 11, std::string(300, 'x'), "DOOR.SYS line 11: longer than 255 characters"},
        {9, 0, "", "DOOR.SYS line 10: missing (the file ends after line 9)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = door_sys_lines();
        if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.value;
        if (c.line == 18 && c.keep == 52) lines[18] = "";  // minutes missing too
        lines.resize(c.keep);
        EXPECT_EQ(parse_door_sys(crlf(lines)).error, c.error);
    }
}

// Reads real files: the name picks the parser, and size, path length and existence are checked on
// the way.
TEST(ReadDropFile, ThroughTheDoorsFileServices) {
    door_test::reset_all();
    TempDir dir;
    dir.write("door32.sys", crlf(door32_lines()));
    // The file was written in lower case and is asked for in upper case, which a plain open on
    // Linux would not find.
    DropFileResult r = read_drop_file(dir.file("DOOR32.SYS"));  // found in any case
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.session.caller_name.view(), "John Smith");

    dir.write("DOOR.SYS", crlf(door_sys_lines()));
    r = read_drop_file(dir.file("DOOR.SYS"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.session.kind, DropFileKind::DOOR_SYS);

    // Errors name the path as given.
    for (const char* sub : {"big", "limit", "bad"})
        std::filesystem::create_directories(dir.file(sub));
    const std::string big = dir.file("big/door.sys");
    dir.write("big/door.sys", std::string(DOOR_FILE_LIMIT + 1, '1'));
    EXPECT_EQ(read_drop_file(big).error, big + ": larger than 65536 bytes, not a drop file");
    // Two bytes a turn reach 65536 exactly, the largest size still accepted. Every line is a plain
    // 1, which is valid for each line the parser needs, so the file also parses and its node is 1.
    std::string at_limit;
    while (at_limit.size() < DOOR_FILE_LIMIT) at_limit += "1\n";
    dir.write("limit/door.sys", at_limit);
    r = read_drop_file(dir.file("limit/door.sys"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.session.node, 1);
    dir.write("bad/door32.sys", "2\r\nfive\r\n");
    EXPECT_EQ(read_drop_file(dir.file("bad/door32.sys")).error,
              dir.file("bad/door32.sys") + " line 3: missing (the file ends after line 2)");
    std::vector<std::string> five = door32_lines();
    five[1] = "five";
    dir.write("bad/door32.sys", crlf(five));
    // handle_error carries the path as well, as it may be shown without the other error.
    EXPECT_EQ(read_drop_file(dir.file("bad/door32.sys")).session.handle_error,
              dir.file("bad/door32.sys") + " line 2: socket handle is not a number");
    EXPECT_EQ(read_drop_file(dir.file("none/door32.sys")).error,
              dir.file("none/door32.sys") + ": no such file");
    // The file exists, so the refusal is for its name and not because it could not be found.
    dir.write("chain.txt", "x");
    EXPECT_EQ(read_drop_file(dir.file("chain.txt")).error,
              dir.file("chain.txt") + ": not a DOOR32.SYS or DOOR.SYS drop file");
    // A path is taken whole up to the 4095 characters Linux opens.
    const std::string deep = dir.file(std::string(80, 'd'));
    std::filesystem::create_directories(deep);
    dir.write(std::string(80, 'd') + "/door32.sys", crlf(door32_lines()));
    r = read_drop_file(deep + "/door32.sys");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.session.caller_name.view(), "John Smith");
    // 1 + 4090 + 11 makes 4102 characters. The message must speak of the length and not of a
    // missing file, so the length is checked before anything is opened.
    const std::string too_deep = "/" + std::string(4090, 'd') + "/door32.sys";
    EXPECT_EQ(read_drop_file(too_deep).error,
              too_deep + ": the path is longer than 4095 characters");
}

}  // namespace
