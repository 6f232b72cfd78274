// SPDX-License-Identifier: MIT
// Each BBS's recipe, as README and doorgame(6) give it (tests/fixtures/recipes/commands.txt,
// made from the same table), run the way that BBS runs it: the door installed under a prefix
// of its own, its door directory made by `doorgame --init`, the drop file exactly as the BBS
// writes it (tests/fixtures/dropfiles/) where the BBS puts it, the command with the BBS's
// placeholders filled in, and the caller handed over as that BBS hands him: Synchronet's
// relayed socket and its pty, ENiGMA's pty and its loopback port, WWIV's pty behind its relay,
// Mystic's redirected standard streams, Talisman's script arguments. Each visit is played to
// its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_recipe_support.h"

namespace {

namespace fs = std::filesystem;
using bbs_recipe::fixture;
using bbs_recipe::InstalledDoor;
using bbs_recipe::play;
using bbs_recipe::Played;
using bbs_recipe::read_file;
using remote_line::Line;
using remote_line::RemoteDoor;

// Synchronet, I/O method standard: the caller is the cooked pty on standard input, output and
// error; DOOR.SYS says COM1: and DOOR32.SYS 0 and -1 for him, and neither makes him the
// operator: his F5 opens no shell.
TEST(BbsRecipe, SynchronetStandardIsThePtyWithEitherDropFile) {
    for (const char* name : {"DOOR.SYS", "DOOR32.SYS"}) {
        SCOPED_TRACE(name);
        InstalledDoor d;
        const std::string bytes = fixture(std::string("synchronet-standard/") + name);
        const std::string drop = d.place(d.root.file(std::string("sbbs/node3/") + name), bytes);
        remote_line::Options o;
        o.line = Line::stdio_pty;
        o.stderr_on_line = true;
        o.directory = d.door_dir;
        o.command = d.command("synchronet-standard", {{"%F", drop}, {"%#", "3"}});
        o.environment = {{"COMSPEC", "/bin/false"}, {"SHELL", "/bin/false"}};
        RemoteDoor door(o);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        door.send("\x1b[15~");  // F5 as his terminal sends it
        door.settle(300);
        door.send("\r");
        const Played p = play(door);
        bbs_recipe::expect_whole_visit(d, door, p, drop, bytes);
        EXPECT_EQ(door.received().find("Sysop exited to DOS"), std::string::npos);
    }
}

// ENiGMA, io: stdio: its DOOR32.SYS (2 and -1 whatever the I/O, CR LF) and the caller on the
// pty it starts the door on, with the arguments as its menu entry gives them.
TEST(BbsRecipe, EnigmaStdioIsThePtyWithItsDoor32Sys) {
    InstalledDoor d;
    const bbs_recipe::EnigmaStart e = bbs_recipe::enigma_start(d, "enigma-stdio");
    RemoteDoor door(bbs_recipe::enigma_stdio_options(d, e));
    const Played p = play(door);
    bbs_recipe::expect_whole_visit(d, door, p, e.drop, e.drop_bytes);
    EXPECT_EQ(door.received().find('\xff'), std::string::npos) << "no telnet on a pty";
}

// ENiGMA passes telnet's Enter, CR NUL, to a stdio door as it came: the NUL is part of the
// Enter and answers nothing. A control character the caller types (^A, Ctrl-Space's NUL, ^C,
// ^D, ^Z) still sends its CANs, yet the prompt stands whole both on a terminal of today
// (pyte), which shows no CAN, and on an ANSI.SYS screen (the local screen's model), which
// shows them as glyphs.
TEST(BbsRecipe, EnigmaStdioEnterIsCrNulAndControlsEraseNothing) {
    InstalledDoor d;
    RemoteDoor door(
        bbs_recipe::enigma_stdio_options(d, bbs_recipe::enigma_start(d, "enigma-stdio")));
    const std::string cr_nul("\r\0", 2);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send(cr_nul);
    ASSERT_TRUE(door.wait_for("Do you need help?  (y/N) ")) << door.received();
    door.send("n" + cr_nul);
    const std::string prompt = "Enter the number to Strike out, [R]edisplay screen or [Q]uit";
    ASSERT_TRUE(door.wait_for("[Q]uit  ")) << door.received();
    door.settle(300);
    EXPECT_EQ(door.received().find('\x18'), std::string::npos) << "a NUL after CR was typed";
    const std::size_t before = door.received().size();
    door.send(std::string("\x01\0\x03\x04\x1a", 5));
    door.settle(500);
    const std::string cans = door.received().substr(before);
    std::size_t sent = 0;
    for (std::size_t at = 0; (at = cans.find("\x18\x18\x18", at)) != std::string::npos; at += 3)
        ++sent;
    EXPECT_EQ(sent, 5u) << "each control sends its CANs";
    const std::vector<std::string> today = remote_line::xterm_screen(door.received());
    const std::vector<std::string> ansi_sys = remote_line::caller_screen(door.received());
    ASSERT_EQ(today.size(), 25u);
    EXPECT_EQ(today[20], prompt) << "pyte";
    EXPECT_EQ(ansi_sys[20], prompt) << "ANSI.SYS";
    // The move is the caller's own, with an Enter of CR NUL once more.
    door.send("q" + cr_nul);
    ASSERT_TRUE(door.wait_for("Do you want to play again?  (Y/n)  ")) << door.received();
    door.send("n" + cr_nul);
    for (int step = 0; step < 6 && door.running(); ++step) {
        if (door.wait_for_any(remote_line::visit_prompts(), 3000) < 0) break;
        door.send("n" + cr_nul);
    }
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
}

// WWIV, exec mode STDIO: /bin/sh -c on an 80x25 pty behind its relay, which drops 255 and the
// two bytes after it and Ctrl-C from the caller and turns the door's LF into CR LF; its files
// in lower case, DOOR.SYS line 1 COM1 or COM0 without a colon, door32.sys in seconds.
TEST(BbsRecipe, WwivStdioIsThePtyBehindItsRelay) {
    // The recipe's %R, DOOR.SYS; its door32.sys (%E) is the file it says works as well.
    const struct {
        const char* fixture;
        const char* name;  // as WWIV names it in the instance's temp directory
    } cases[] = {
        {"wwiv/door.sys", "door.sys"},
        {"wwiv/door-com0.sys", "door.sys"},
        {"wwiv/door32.sys", "door32.sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        InstalledDoor d;
        const std::string bytes = fixture(c.fixture);
        const std::string drop =
            d.place(d.root.file(std::string("wwiv/e/2/temp/") + c.name), bytes);
        remote_line::Options o;
        o.line = Line::stdio_pty;
        o.stderr_on_line = true;
        o.wwiv_relay = true;
        o.directory = d.root.file("wwiv");
        o.command = d.command("wwiv", {{"%R", drop}, {"%N", "2"}});
        RemoteDoor door(o);
        ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
        door.send("\x03\xff\xfb\x01\r");  // what the relay keeps from the caller: the Enter
        const Played p = play(door);
        bbs_recipe::expect_whole_visit(d, door, p, drop, bytes);
    }
}

// Mystic: the data through /bin/sh with the caller on standard input and output; its DOOR.SYS
// in the node's temp directory, found whatever the letter case of its name.
TEST(BbsRecipe, MysticIsTheRedirectedStandardStreams) {
    InstalledDoor d;
    const std::string bytes = fixture("mystic/DOOR.SYS");
    const std::string drop = d.place(d.root.file("mystic/temp1/DOOR.SYS"), bytes);
    remote_line::Options o;
    o.line = Line::stdio_socket;
    o.directory = d.root.file("mystic");
    o.command = d.command("mystic", {{"%P", d.root.file("mystic/temp1/")}, {"%N", "1"}});
    RemoteDoor door(o);
    const Played p = play(door);
    bbs_recipe::expect_whole_visit(d, door, p, drop, bytes);
}

// Talisman: the script as `talisman.sh NODE SOCKET_HANDLE` in its own directory, DOOR32.SYS in
// temp/NODE/ there; the socket is the caller's telnet connection.
TEST(BbsRecipe, TalismanRunsItsScriptWithNodeAndHandle) {
    InstalledDoor d;
    const std::string bytes = fixture("talisman/DOOR32.SYS");
    const std::string drop = d.place(d.root.file("talisman/temp/4/DOOR32.SYS"), bytes);
    remote_line::Options o;
    o.line = Line::socket_fd;
    o.handle_fd = 6;  // line 2 of the fixture, and the script's second argument
    o.name_line = false;
    o.directory = d.root.file("talisman");
    o.command = d.command("talisman", {{"NODE", "4"}, {"SOCKET_HANDLE", "6"}});
    RemoteDoor door(o);
    const Played p = play(door, /*telnet=*/true);
    bbs_recipe::expect_whole_visit(d, door, p, drop, bytes, /*telnet=*/true);

    // What is not a number never becomes a path.
    door_runner::DoorProcess bad(
        {"/bin/sh", {"-c", d.door_dir + "/talisman.sh ../4 6"}, d.root.file("talisman"), {}});
    EXPECT_EQ(bad.wait_exit(5000), 99);
    EXPECT_NE(bad.errors().find("talisman.sh: the node '../4' is not a number"), std::string::npos)
        << bad.errors();
}

}  // namespace

namespace {

// What the console showed, its lines joined again where it wrapped them at 80 columns.
std::string unwrapped(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

long ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

// A door that cannot start names what is wrong and ends at once when nobody is on line to
// read it: no arguments give the door's own usage, a missing configuration is named with the
// directory it was looked for in, whether the caller is at the console or already gone.
TEST(BbsRecipe, StartErrorsNameTheirFileAndComeAtOnce) {
    InstalledDoor d;
    {
        const auto start = std::chrono::steady_clock::now();
        door_runner::DoorProcess door({d.program, {}, d.door_dir, {}});
        EXPECT_EQ(door.wait_exit(5000), 99);
        EXPECT_LT(ms_since(start), 2000);
        EXPECT_NE(door.errors().find("Usage: doorgame "), std::string::npos) << door.errors();
        EXPECT_NE(door.errors().find("doorgame: CONFIG_FILE is missing"), std::string::npos);
        for (const char* other : {"jambor", "PROGRAM"})
            EXPECT_EQ((door.output() + door.errors()).find(other), std::string::npos) << other;
    }
    fs::remove(fs::path(d.door_dir) / "zorvane.cfg");
    const std::string bytes = fixture("mystic/DOOR.SYS");
    const std::string drop = d.place(d.root.file("mystic/temp1/DOOR.SYS"), bytes);
    const std::string named = "Can't open: zorvane.cfg in " + d.door_dir + " (file not found)";
    {
        // The operator at the console, -L.
        const auto start = std::chrono::steady_clock::now();
        door_runner::DoorProcess door(
            {d.door_dir + "/zorvane.sh", {"-D", drop, "-L"}, d.root.path(), {}});
        EXPECT_EQ(door.wait_exit(5000), 99);
        EXPECT_LT(ms_since(start), 2000);
        EXPECT_NE(unwrapped(door.output()).find(named), std::string::npos) << door.output();
        EXPECT_NE(read_file(fs::path(d.door_dir) / "$door.err").find(named), std::string::npos);
    }
    {
        // Mystic's caller on standard input and output, who hung up as the door started.
        remote_line::Options o;
        o.line = Line::stdio_socket;
        o.directory = d.root.file("mystic");
        o.command = d.command("mystic", {{"%P", d.root.file("mystic/temp1/")}, {"%N", "1"}});
        RemoteDoor door(o);
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 99) << door.console();
        EXPECT_LT(door.ms_from_drop_to_exit(), 2000);
        EXPECT_NE(unwrapped(door.console()).find(named), std::string::npos) << door.console();
    }
}

// A file the door may not write is named, with what lies there: here zorvane.usr is a
// directory, which no user can open as the statistics file.
TEST(BbsRecipe, AFileTheDoorCannotWriteIsNamedWithWhatLiesThere) {
    InstalledDoor d;
    fs::create_directory(fs::path(d.door_dir) / "zorvane.usr");
    const std::string drop =
        d.place(d.root.file("mystic/temp1/DOOR.SYS"), fixture("mystic/DOOR.SYS"));
    door_runner::DoorProcess door(
        {d.door_dir + "/zorvane.sh", {"-D", drop, "-L"}, d.root.path(), {}});
    for (int i = 0; i < 6 && door.wait_for_any({"(Y/n)", "Press (Enter)", "(y/N)"}, 5000) >= 0; ++i)
        door.send(i == 0 ? "y\r" : "\r");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(door.wait_exit(5000), 99) << door.output();
    EXPECT_LT(ms_since(start), 2000);
    const std::string named = "zorvane.usr (refused: a directory)";
    EXPECT_NE(unwrapped(door.output()).find(named), std::string::npos) << door.output();
    EXPECT_NE(read_file(fs::path(d.door_dir) / "$door.err").find(named), std::string::npos);
}

}  // namespace
