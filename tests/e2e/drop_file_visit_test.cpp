// SPDX-License-Identifier: MIT
// The real door started the way today's BBSes start a door, from a drop file alone and the door
// directory: DOOR32.SYS with the caller's socket (by its line 2 or -H), DOOR.SYS with the caller
// on a pty that is standard input, output and error, and PCBOARD.SYS alone with -H. The test
// plays the caller and reads his screen through the ANSI terminal; it checks the visit, the
// statistics and bulletins, the time limit, a drop, what is (not) written back to the BBS, the
// exit codes, and that a bad drop file ends the door at once with one line.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/doorspy_support.h"
#include "game/player_stats_record.h"
#include "remote_line_support.h"

namespace {

using bbs_fixture::sample_with;
using bbs_fixture::share_file;
using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

// The sample PCBOARD.SYS with the caller logged on now, `allowed` minutes for the visit.
std::vector<std::uint8_t> sample_pcboard_sys(int allowed) {
    const std::string text = share_file("pcboard.sys");
    std::vector<std::uint8_t> b(text.begin(), text.end());
    const int now = remote_line::minutes_now();
    b[52] = static_cast<std::uint8_t>(now & 0xff);
    b[53] = static_cast<std::uint8_t>(now >> 8);
    const std::string hhmm = {static_cast<char>('0' + now / 600), static_cast<char>('0' + now / 60 % 10),
                              ':', static_cast<char>('0' + now % 60 / 10),
                              static_cast<char>('0' + now % 10)};
    for (std::size_t i = 0; i < 5; ++i) b[56 + i] = static_cast<std::uint8_t>(hhmm[i]);
    b[61] = static_cast<std::uint8_t>(allowed);
    b[62] = 0;
    return b;
}

enum class Drop { door32_line2, door32_handle, door_sys_pty, pcboard_sys_handle };

struct Start {
    Drop drop;
    const char* what;
};

// A door directory with the drop file of this start, and the door's options for it.
remote_line::Options prepare(RemoteBbs& t, Drop drop, int minutes = 45,
                             const std::string& ini = "caller_log = caller.log\r\n") {
    t.prepare_door_dir('B');
    t.bbs_.write("zorvane.ini", ini);
    remote_line::Options o;
    o.directory = t.bbs_.path();
    // The harness names the line in JAMCOM1; the drop file or -H must name it instead.
    o.environment = {{"JAMCOM1", ""}};
    const std::string time = std::to_string(minutes);
    switch (drop) {
        case Drop::door32_line2:
            o.line = Line::socket_fd;
            t.bbs_.write("door32.sys", sample_with("door32.sys", {{9, time}}));
            o.args = {"-D", t.bbs_.file("door32.sys"), "zorvane.cfg"};
            break;
        case Drop::door32_handle:
            // LF-only lines, an upper-case name, the options after the positional parameter,
            // and line 2 naming a descriptor that -H overrides.
            o.line = Line::socket_fd;
            t.bbs_.write("DOOR32.SYS", sample_with("door32.sys", {{2, "77"}, {9, time}}, "\n"));
            o.args = {"zorvane.cfg", "--dropfile=" + t.bbs_.file("DOOR32.SYS"), "-H", "3", "-N",
                      "4"};
            break;
        case Drop::door_sys_pty:
            o.line = Line::stdio_pty;
            o.stderr_on_line = true;
            t.bbs_.write("DOOR.SYS", sample_with("door.sys", {{19, time}}));
            o.args = {"-D", t.bbs_.file("DOOR.SYS"), "zorvane.cfg"};
            o.environment.clear();
            break;
        case Drop::pcboard_sys_handle:
            // The sample's connect speed is "Local", as some BBSes write for a socket caller.
            o.line = Line::socket_fd;
            t.bbs_.write_bytes("pcboard.sys", sample_pcboard_sys(minutes));
            o.args = {"-D", t.bbs_.file("pcboard.sys"), "-H3", "zorvane.cfg"};
            break;
    }
    return o;
}

bool on_socket(Drop drop) {
    return drop != Drop::door_sys_pty;
}

std::string drop_file_name(Drop drop) {
    switch (drop) {
        case Drop::door32_line2:
            return "door32.sys";
        case Drop::door32_handle:
            return "DOOR32.SYS";
        case Drop::door_sys_pty:
            return "DOOR.SYS";
        default:
            return "pcboard.sys";
    }
}

// Nothing of the PCBoard kind appears, and a DOOR32.SYS or DOOR.SYS stays as the BBS wrote it.
void expect_bbs_files_left_alone(RemoteBbs& t, Drop drop, const std::string& before,
                                 const std::string& what) {
    for (const char* name : {"PCBOARD.DAT", "USERS", "PCBOARD.SYS"})
        EXPECT_FALSE(std::filesystem::exists(t.bbs_.file(name))) << what << name;
    if (drop != Drop::pcboard_sys_handle) {
        EXPECT_EQ(t.bbs_.read(drop_file_name(drop)), before) << what;
    }
}

const Start STARTS[] = {
    {Drop::door32_line2, "DOOR32.SYS, socket on line 2: "},
    {Drop::door32_handle, "DOOR32.SYS, -H socket: "},
    {Drop::door_sys_pty, "DOOR.SYS, pty on stdin/stdout/stderr: "},
    {Drop::pcboard_sys_handle, "PCBOARD.SYS alone, -H socket: "},
};

TEST(DropFileVisit, EachBbsStartPlaysAWholeVisitAndWritesNoBbsFileButPcboardSys) {
    for (const Start& c : STARTS) {
        RemoteBbs t;
        const remote_line::Options o = prepare(t, c.drop);
        const std::string before = t.bbs_.read(drop_file_name(c.drop));
        RemoteDoor door(o);
        const bool telnet = on_socket(c.drop);
        remote_line::VisitSeen seen =
            remote_line::play_visit(door, telnet ? remote_line::telnet_data : nullptr);
        EXPECT_EQ(door.wait_exit(), 0) << c.what << door.console();

        EXPECT_TRUE(seen.board_shown) << c.what << door.console() << "\ncaller got:\n"
                                      << door.received();
        EXPECT_GE(seen.strikes, 1) << c.what;
        EXPECT_TRUE(remote_line::screen_has(seen.screens_at_moves, "Total Points: 0")) << c.what;
        const std::string shown =
            telnet ? remote_line::telnet_data(door.received()) : door.received();
        EXPECT_TRUE(remote_line::screen_has(remote_line::caller_screen(shown),
                                            "Returning you back to  The Test BBS"))
            << c.what;
        // The caller saw each screen once: the console's copy never joined his line, even
        // where standard error is that line too.
        const std::string banner = "Two dice, nine numbers and one board to clear";
        EXPECT_EQ(shown.find(banner), shown.rfind(banner)) << c.what;
        // The BBS negotiated telnet on a socket before it handed the caller over: the door
        // offers nothing of its own.
        EXPECT_EQ(door.received().find('\xff'), std::string::npos) << c.what;

        // The statistics record under the name other callers see (the drop file's alias),
        // and the standings bulletins.
        const std::string name = c.drop == Drop::pcboard_sys_handle ? "JOHN Q CALLER" : "Johnny";
        EXPECT_NE(t.bbs_.read("zorvane.usr").find(name), std::string::npos) << c.what;
        EXPECT_TRUE(std::filesystem::exists(t.bbs_.file("blt99"))) << c.what;
        EXPECT_TRUE(std::filesystem::exists(t.bbs_.file("blt99g"))) << c.what;

        if (c.drop == Drop::pcboard_sys_handle) {
            // The caller left normally: PCBOARD.SYS still names him; only the time moved.
            std::vector<std::uint8_t> sys = t.bbs_.read_bytes("pcboard.sys");
            ASSERT_EQ(sys.size(), 128u) << c.what;
            EXPECT_EQ(std::string(sys.begin(), sys.begin() + 109), before.substr(0, 109)) << c.what;
        }
        expect_bbs_files_left_alone(t, c.drop, before, c.what);
    }
}

TEST(DropFileVisit, ACallerWhoDropsEndsTheVisitWithinASecond) {
    for (const Start& c : STARTS) {
        RemoteBbs t;
        const remote_line::Options o = prepare(t, c.drop);
        const std::string before = t.bbs_.read(drop_file_name(c.drop));
        RemoteDoor door(o);
        // The drop files give the caller ANSI: the door does not ask.
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << c.what << door.console();
        EXPECT_EQ(door.received().find("Do you want ANSI Graphics"), std::string::npos) << c.what;
        door.settle(50);
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0) << c.what << door.console();
        EXPECT_LT(door.ms_from_drop_to_exit(), 1000) << c.what;

        const std::string log = t.bbs_.read("caller.log");
        EXPECT_NE(log.find("      Carrier Lost ..."), std::string::npos) << c.what << log;
        EXPECT_NE(log.find("Off Abnormally"), std::string::npos) << c.what << log;
        if (c.drop == Drop::pcboard_sys_handle) {
            // The forced log-off blanks PCBOARD.SYS from offset 9: no caller logged in.
            std::vector<std::uint8_t> sys = t.bbs_.read_bytes("pcboard.sys");
            ASSERT_EQ(sys.size(), 128u);
            std::string want = before.substr(0, 9);
            want.resize(128, ' ');
            EXPECT_EQ(std::string(sys.begin(), sys.end()), want) << c.what;
        }
        expect_bbs_files_left_alone(t, c.drop, before, c.what);
    }
}

TEST(DropFileVisit, TheDropFilesMinutesAreKeptAWarningThenALogOff) {
    // Started early in a minute, so that the first answer still sees the one minute left.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (local.tm_sec >= 55) std::this_thread::sleep_for(std::chrono::seconds(61 - local.tm_sec));

    RemoteBbs t;
    const remote_line::Options o = prepare(t, Drop::door32_line2, 1);
    const std::string before = t.bbs_.read("door32.sys");
    RemoteDoor door(o);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send("\r");
    EXPECT_TRUE(door.wait_for("Warning: Automatic disconnect in (")) << door.console();
    EXPECT_TRUE(door.wait_for("Time Limit Exceeded!", 75000)) << door.console();
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    const std::vector<std::string> screen =
        remote_line::caller_screen(remote_line::telnet_data(door.received()));
    EXPECT_TRUE(remote_line::screen_has(screen, "Thanks for calling, Johnny!")) << door.console();
    const std::string log = t.bbs_.read("caller.log");
    EXPECT_NE(log.find("      Time Limit Exceeded!"), std::string::npos) << log;
    EXPECT_NE(log.find(" John Q Caller Off Abnormally"), std::string::npos) << log;
    expect_bbs_files_left_alone(t, Drop::door32_line2, before, "time limit: ");
}

// The caller answers every prompt of a visit: he gives up his one game at once, declines help
// and another game, and asks for the standings when `review` is set. The prompts answered.
int visit_giving_up(RemoteDoor& door, bool review) {
    int answered = 0;
    for (int guard = 0; guard < 40; ++guard) {
        const int prompt = door.wait_for_any(remote_line::visit_prompts());
        if (prompt < 0) break;
        ++answered;
        switch (prompt) {
            case 0:
                door.send("y\r");
                break;
            case 2:
            case 6:
                door.send("n\r");
                break;
            case 4:
                door.send("q\r");
                break;
            case 5:
                door.send(" ");
                break;
            case 7:
                door.send(review ? "y\r" : "n\r");
                break;
            default:
                door.send("\r");
                break;
        }
    }
    return answered;
}

// A control byte of the text other than CR and LF, or -1.
int control_byte(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 32 && b != '\r' && b != '\n') || b == 127) return b;
    }
    return -1;
}

// A bulletin without the door's own sequences: its first line (the screen clear) and its SGR
// colours.
std::string without_door_sequences(std::string text) {
    const std::string first = "\x1b[40m\x1b[2J\x1b[0m\r\n";
    if (text.starts_with(first)) text.erase(0, first.size());
    for (std::size_t at = text.find("\x1b["); at != std::string::npos;
         at = text.find("\x1b[", at)) {
        std::size_t end = at + 2;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
            ++end;
        if (end < text.size() && text[end] == 'm')
            text.erase(at, end + 1 - at);
        else
            ++at;
    }
    return text;
}

// A drop file's names with a screen clear and an OSC 52 (which sets the clipboard of xterm-like
// terminals), and a statistics file where an older door stored such a name raw: no terminal
// and no file the door writes gets a control byte of a name, and the old record keeps its bytes.
TEST(DropFileVisit, NamesWithEscapeSequencesReachNoTerminalAndNoFile) {
    RemoteBbs t;
    remote_line::Options o = prepare(t, Drop::door32_line2);
    t.bbs_.write("door32.sys",
                 sample_with("door32.sys", {{6, "Mallory\x1b[2J Real"},
                                            {7, "Mal\x1b]52;c;ZWNobyBoaQ==\x07lory\x1b[2J"}}));
    PlayerStats sysop;
    sysop.set_name("SYSOP");
    PlayerStats old;
    old.bytes.fill(' ');
    old.set_name("Old\x1b[2JTimer\x1b]52;c;eA==\x07");
    old.set_games_played(3);
    old.set_games_won(2);
    old.set_points(500);
    old.set_last_date("01-01-24");
    old.set_plays_today(0);
    std::string usr(sysop.bytes.begin(), sysop.bytes.end());
    usr.append(old.bytes.begin(), old.bytes.end());
    t.bbs_.write("zorvane.usr", usr);

    RemoteDoor door(o);
    EXPECT_EQ(visit_giving_up(door, true), 6) << door.console();
    EXPECT_EQ(door.wait_exit(), 0) << door.console();

    for (const char* name : {"blt99", "blt99g"}) {
        const std::string bulletin = without_door_sequences(t.bbs_.read(name));
        EXPECT_EQ(control_byte(bulletin), -1) << name << ":\n" << bulletin;
        EXPECT_NE(bulletin.find("OldTimer"), std::string::npos) << name << ":\n" << bulletin;
    }
    // The standings screen: the old player's name without its sequences, and no OSC at all.
    const std::string received = remote_line::telnet_data(door.received());
    EXPECT_NE(received.find("OldTimer"), std::string::npos);
    EXPECT_EQ(received.find("\x1b]"), std::string::npos);
    EXPECT_EQ(received.find("Mallory\x1b"), std::string::npos);
    EXPECT_NE(received.find("Well Mallory you"), std::string::npos) << received;

    // The caller's record under his alias without controls; the old record as it was stored.
    const std::string after = t.bbs_.read("zorvane.usr");
    ASSERT_EQ(after.size(), 3 * PLAYER_STATS_SIZE);
    EXPECT_EQ(after.substr(PLAYER_STATS_SIZE, PLAYER_STATS_SIZE), usr.substr(PLAYER_STATS_SIZE));
    PlayerStats caller;
    std::copy_n(after.begin() + 2 * PLAYER_STATS_SIZE, PLAYER_STATS_SIZE, caller.bytes.begin());
    EXPECT_EQ(caller.name().view(), "Mallory");
}

// Other callers see the drop file's alias unless zorvane.ini's public_name chooses the real
// name; the door greets the caller by that name.
TEST(DropFileVisit, PublicNameChoosesTheAliasOrTheRealName) {
    struct Case {
        Drop drop;
        std::string ini;
        std::string record;
        std::string greeting;
    };
    const Case cases[] = {
        {Drop::door32_line2, "", "Johnny", "Well Johnny you"},
        {Drop::door32_line2, "public_name = real\r\n", "John Q Caller", "Well John you"},
        {Drop::door_sys_pty, "", "Johnny", "Well Johnny you"},
        {Drop::door_sys_pty, "Public_Name = REAL\r\n", "John Q Caller", "Well John you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(drop_file_name(c.drop) + " " + c.ini);
        RemoteBbs t;
        const remote_line::Options o = prepare(t, c.drop, 45, c.ini);
        RemoteDoor door(o);
        EXPECT_EQ(visit_giving_up(door, false), 5) << door.console();
        EXPECT_EQ(door.wait_exit(), 0) << door.console();
        const std::string shown =
            on_socket(c.drop) ? remote_line::telnet_data(door.received()) : door.received();
        EXPECT_NE(shown.find(c.greeting), std::string::npos) << shown;
        const std::string usr = t.bbs_.read("zorvane.usr");
        ASSERT_EQ(usr.size(), 2 * PLAYER_STATS_SIZE);
        PlayerStats record;
        std::copy_n(usr.begin() + PLAYER_STATS_SIZE, PLAYER_STATS_SIZE, record.bytes.begin());
        EXPECT_EQ(record.name().view(), c.record);
    }
}

// WWIV writes the seconds left on DOOR32.SYS line 9: 30 seconds are no whole minute, and the
// caller is logged off for time at once rather than given half an hour.
TEST(DropFileVisit, WwivsDoor32SysGivesSecondsLeft) {
    RemoteBbs t;
    remote_line::Options o = prepare(t, Drop::door32_line2);
    t.bbs_.write("door32.sys", sample_with("door32.sys", {{4, "WWIV 5.7.2.3456"}, {9, "30"}}));
    RemoteDoor door(o);
    EXPECT_TRUE(door.wait_for("Time Limit Exceeded!", 10000)) << door.console();
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    const std::string log = t.bbs_.read("caller.log");
    EXPECT_NE(log.find("      Time Limit Exceeded!"), std::string::npos) << log;
    // The caller log keeps the name the BBS knows him by.
    EXPECT_NE(log.find(" John Q Caller Off Abnormally"), std::string::npos) << log;
}

// A headless DOOR.SYS visit: doorspy lists the caller by the name other callers see, and the
// status line it shows holds DOOR.SYS's times on (line 16) and last date called (line 17).
TEST(DropFileVisit, DoorspyShowsThePublicNameTimesOnAndLastDate) {
    RemoteBbs t;
    remote_line::Options o = prepare(t, Drop::door_sys_pty);
    t.bbs_.write("DOOR.SYS", sample_with("door.sys", {{16, "123"}, {17, "01-31-2024"}}));
    RemoteDoor door(o);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    {
        doorspy_term::Doorspy list(t.bbs_.path(), {});
        ASSERT_EQ(list.wait_exit(), 0) << list.last_screen();
        EXPECT_NE(list.last_screen().find("1     Johnny"), std::string::npos) << list.last_screen();
    }
    doorspy_term::Doorspy spy(t.bbs_.path(), {"1"});  // DOOR.SYS line 4
    door.send("\r");
    // The status line comes back at the door's next redraw.
    EXPECT_TRUE(spy.wait_for("(01-31-24)  #On=123", 31000)) << spy.last_screen();
    EXPECT_TRUE(spy.wait_for("Johnny - Springfield", 1000)) << spy.last_screen();
    spy.keys(doorspy_term::DETACH);
    EXPECT_EQ(spy.wait_exit(), 0);
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0) << door.console();
}

// A start that cannot go on: exit code 99 at once, and on standard error exactly one line
// that names the file and the line (or the option) that is wrong.
TEST(DropFileVisit, BadDropFilesEndTheDoorAtOnceWithOneLine) {
    struct Bad {
        const char* what;
        std::string file;   // written into the door directory (empty: not written)
        std::string bytes;  // its contents
        std::vector<std::string> extra_args;
        std::string ini;
        std::string expected;  // what the line holds after the directory
    };
    std::string long_line = sample_with("door32.sys", {{6, std::string(300, 'x')}});
    const std::vector<Bad> cases = {
        {"missing", "", "", {}, "", "door32.sys: no such file"},
        {"empty", "door32.sys", "", {}, "", "door32.sys: the file is empty"},
        {"short", "door32.sys", "2\r\n3\r\n38400\r\n", {}, "",
         "door32.sys line 4: missing (the file ends after line 3)"},
        {"overlong line", "door32.sys", long_line, {}, "",
         "door32.sys line 6: longer than 255 characters"},
        {"any bytes", "door32.sys", std::string("\x00\xff\x1b[2J\x80\r", 7), {}, "",
         "door32.sys line 1: comm type is not a number"},
        {"handle not open", "door32.sys", sample_with("door32.sys", {{2, "77"}}), {}, "",
         "door32.sys line 2: handle 77 is not an open descriptor"},
        {"-H not open", "DOOR.SYS", share_file("door.sys"), {"-H", "78"}, "",
         "option -H: handle 78 is not an open descriptor"},
        {"node no number", "door32.sys", sample_with("door32.sys", {{11, "one"}}), {}, "",
         "door32.sys line 11: node number is not a number"},
        {"time no number", "DOOR.SYS", sample_with("door.sys", {{18, "soon"}, {19, "x"}}), {}, "",
         "DOOR.SYS line 18: seconds left is not a number"},
        {"not a drop file", "dorinfo1.def", "x\r\n", {}, "",
         "dorinfo1.def: not a DOOR32.SYS, DOOR.SYS or PCBOARD.SYS drop file"},
        {"bad settings", "door32.sys", share_file("door32.sys"), {}, "colour = red\r\n",
         "zorvane.ini line 1: unknown setting 'colour'"},
    };
    for (const Bad& c : cases) {
        RemoteBbs t;
        t.prepare_door_dir('B');
        if (!c.ini.empty()) t.bbs_.write("zorvane.ini", c.ini);
        const std::string name = c.file.empty() ? "door32.sys" : c.file;
        if (!c.file.empty()) t.bbs_.write(c.file, c.bytes);
        door_runner::RunOptions run;
        run.program = door_runner::program_path("doorgame");
        run.args = {"-D", t.bbs_.file(name), "zorvane.cfg"};
        run.args.insert(run.args.end(), c.extra_args.begin(), c.extra_args.end());
        run.directory = t.bbs_.path();
        const auto started = std::chrono::steady_clock::now();
        door_runner::DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(5000), 99) << c.what << door.output() << door.errors();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
        const std::string where = c.expected.starts_with("option") || c.expected.starts_with("zorvane")
                                      ? ""
                                      : t.bbs_.path() + "/";
        EXPECT_EQ(door.errors(), where + c.expected + "\n") << c.what;
        EXPECT_NE(t.bbs_.read("$door.err").find(c.expected), std::string::npos) << c.what;
        EXPECT_FALSE(std::filesystem::exists(t.bbs_.file("zorvane.usr"))) << c.what;
    }
}

TEST(DropFileVisit, HelpAndVersionAnswerAtOnceAndABadOptionGivesTheUsage) {
    struct Ask {
        std::vector<std::string> args;
        int code;
        const char* out_starts;
        const char* err_starts;
    };
    const Ask asks[] = {
        {{"--help"}, 0, "Usage: doorgame [options] CONFIG_FILE SYSTEM_DIR", ""},
        {{"zorvane.cfg", "-h"}, 0, "Usage: doorgame [options]", ""},
        {{"--version"}, 0, "doorgame (Zorvane) " ZV_PACKAGE_VERSION ", door layer Jambor 3.0", ""},
        {{"-V", "-D", "door32.sys"}, 0, "doorgame (Zorvane) " ZV_PACKAGE_VERSION ",", ""},
        {{"-D", "door32.sys", "-Q", "zorvane.cfg"}, 99, "", "doorgame: unknown option -Q\nUsage:"},
        {{"-N", "x", "zorvane.cfg", "."}, 99, "",
         "doorgame: option -N needs a whole number from 0 to 32767, not 'x'\nUsage:"},
    };
    for (const Ask& a : asks) {
        TempDir dir("zvhelp");
        door_runner::RunOptions run;
        run.program = door_runner::program_path("doorgame");
        run.args = a.args;
        run.directory = dir.path();
        const auto started = std::chrono::steady_clock::now();
        door_runner::DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(5000), a.code) << a.args[0];
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << a.args[0];
        EXPECT_TRUE(door.output().starts_with(a.out_starts)) << door.output();
        EXPECT_TRUE(door.errors().starts_with(a.err_starts)) << door.errors();
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << a.args[0];
    }
}

}  // namespace
