// SPDX-License-Identifier: MIT
// The two recipes whose socket the door must take as it is: Synchronet's relayed socket, on
// which telnet is already off (--no-telnet), and ENiGMA's loopback port that the door connects
// to (--connect). Started as those BBSes start them, as in bbs_recipe_test.cpp.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_recipe_support.h"
#include "doorspy_support.h"

namespace {

namespace fs = std::filesystem;
using bbs_recipe::fixture;
using bbs_recipe::InstalledDoor;
using bbs_recipe::play;
using bbs_recipe::Played;
using bbs_recipe::read_file;
using remote_line::Line;
using remote_line::RemoteDoor;

// Synchronet, I/O method socket: DOOR32.SYS in the node directory names the socket Synchronet
// relays itself, telnet already taken off; the door must send no telnet of its own there.
TEST(BbsRecipe, SynchronetSocketIsARelayedLineWithoutTelnet) {
    InstalledDoor d;
    const std::string bytes = fixture("synchronet-socket/DOOR32.SYS");
    const std::string drop = d.place(d.root.file("sbbs/node3/DOOR32.SYS"), bytes);
    remote_line::Options o;
    o.line = Line::socket_fd;
    o.handle_fd = 5;  // line 2 of the fixture
    o.name_line = false;
    o.directory = d.door_dir;  // the program's start-up directory
    o.command = d.command("synchronet-socket", {{"%F", drop}, {"%#", "3"}, {"%H", "5"}});
    RemoteDoor door(o);
    const Played p = play(door);
    bbs_recipe::expect_whole_visit(d, door, p, drop, bytes);
    EXPECT_EQ(door.received().find('\xff'), std::string::npos) << "the door spoke telnet";
}

// ENiGMA, io: socket: the BBS listens on a loopback port and passes it as {srvPort}; the door
// connects and speaks no telnet there. ENiGMA starts the door on a pty all the same, which
// nobody looks at: the console is offered to doorspy and drawn nowhere else.
TEST(BbsRecipe, EnigmaSocketConnectsToTheBbsPort) {
    InstalledDoor d;
    const bbs_recipe::EnigmaStart e = bbs_recipe::enigma_start(d, "enigma-socket");
    remote_line::Options o;
    o.line = Line::tcp_connect;
    o.name_line = false;
    o.console_on_pty = true;
    o.directory = d.root.path();
    o.command = e.command;
    RemoteDoor door(o);
    ASSERT_TRUE(door.caller_connected()) << door.console();
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    {
        doorspy_term::Doorspy list(d.door_dir, {});
        ASSERT_EQ(list.wait_exit(), 0) << list.last_screen();
        EXPECT_NE(list.last_screen().find("1     "), std::string::npos) << list.last_screen();
    }
    door.send("\r");
    const Played p = play(door);
    EXPECT_EQ(p.exit_code, 0) << door.console();
    EXPECT_TRUE(p.seen.board_shown);
    EXPECT_EQ(door.received().find('\xff'), std::string::npos) << "the door spoke telnet";
    EXPECT_EQ(door.console().find("(Home)=Help"), std::string::npos)
        << "the console was drawn on the pty:\n"
        << door.console().substr(0, 2000);
    EXPECT_FALSE(fs::exists(fs::path(d.door_dir) / "$door.err"));
}

}  // namespace
