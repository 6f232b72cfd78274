// SPDX-License-Identifier: MIT
// The BBS recipes' test harness: the door installed under a prefix of its own with a door
// directory made by its --init, each BBS's recipe as README and doorgame(6) give it
// (tests/fixtures/recipes/commands.txt, made from the same table), the drop files exactly as
// each BBS writes them (tests/fixtures/dropfiles/), and what every recipe's visit must leave.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "remote_line_support.h"
#include "support/temp_dir.h"

namespace bbs_recipe {

namespace fs = std::filesystem;
using remote_line::Line;
using remote_line::RemoteDoor;

inline const std::string RECIPE_DOOR_DIR = "/srv/bbs/doors/zorvane";

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture(const std::string& name) {
    const fs::path path = fs::path(ZV_FIXTURE_DIR) / "dropfiles" / name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return read_file(path);
}

inline std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

struct Recipe {
    std::string kind;                // "sh": through /bin/sh -c; "argv": the words as they are
    std::vector<std::string> words;  // the command (sh: one word)
};

// The recipe of a BBS as the documents give it.
inline Recipe recipe(const std::string& id) {
    for (const std::string& line :
         split(read_file(fs::path(ZV_FIXTURE_DIR) / "recipes/commands.txt"), '\n')) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = split(line, '\t');
        if (fields.size() < 3 || fields[0] != id) continue;
        return {fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())};
    }
    ADD_FAILURE() << "no recipe " << id;
    return {};
}

inline std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [from, to] : values) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }
    return text;
}

// The door installed under a prefix of its own (bin/doorgame, share/zorvane) and a door
// directory made by that program's --init, as an operator does it.
struct InstalledDoor {
    TempDir root{"zvrecipe"};
    std::string program;
    std::string door_dir;

    InstalledDoor() {
        const fs::path prefix = fs::path(root.path()) / "usr";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share");
        program = (prefix / "bin/doorgame").string();
        fs::copy_file(door_runner::program_path("doorgame"), program);
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directory_symlink(ZV_SHARE_DIR, prefix / "share/zorvane");
        door_dir = root.file("srv/bbs/doors/zorvane");
        door_runner::DoorProcess init({program, {"--init", door_dir}, root.path(), {}});
        EXPECT_EQ(init.wait_exit(), 0) << init.output() << init.errors();
    }

    // The BBS's command line for this recipe, placeholders filled in, as the argv it starts.
    std::vector<std::string> command(const std::string& id,
                                     std::map<std::string, std::string> values) const {
        values[RECIPE_DOOR_DIR] = door_dir;
        const Recipe r = recipe(id);
        std::vector<std::string> argv;
        for (const std::string& word : r.words) argv.push_back(replaced(word, values));
        if (r.kind == "sh") return {"/bin/sh", "-c", argv.empty() ? "" : argv[0]};
        return argv;
    }

    // A drop file where the BBS writes it; the directories are made.
    std::string place(const std::string& path, const std::string& bytes) const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

struct Played {
    remote_line::VisitSeen seen;
    int exit_code = -1;
};

inline Played play(RemoteDoor& door, bool telnet = false) {
    Played p;
    p.seen = remote_line::play_visit(door, telnet ? remote_line::telnet_data : nullptr);
    p.exit_code = door.wait_exit();
    return p;
}

// What every recipe's visit leaves: exit code 0, the caller saw the board and the way back,
// each screen once, and the door directory holds his statistics and the bulletins, with no
// error report; the BBS's drop file is as the BBS wrote it.
inline void expect_whole_visit(const InstalledDoor& d, RemoteDoor& door, const Played& p,
                               const std::string& drop_file, const std::string& drop_bytes,
                               bool telnet = false) {
    EXPECT_EQ(p.exit_code, 0) << door.console() << door.received();
    const std::string shown = telnet ? remote_line::telnet_data(door.received()) : door.received();
    EXPECT_TRUE(p.seen.board_shown) << shown;
    EXPECT_GE(p.seen.strikes, 1);
    EXPECT_TRUE(remote_line::screen_has(remote_line::caller_screen(shown),
                                        "Returning you back to  The Sample BBS"))
        << shown;
    const std::string banner = "Two dice, nine numbers and one board to clear";
    EXPECT_NE(shown.find(banner), std::string::npos);
    EXPECT_EQ(shown.find(banner), shown.rfind(banner)) << "a console copy joined his line";
    EXPECT_EQ(shown.find("(Home)=Help"), std::string::npos) << "a status line reached him";
    const fs::path dir(d.door_dir);
    EXPECT_NE(read_file(dir / "zorvane.usr").find("John"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "blt99"));
    EXPECT_TRUE(fs::exists(dir / "blt99g"));
    EXPECT_FALSE(fs::exists(dir / "$door.err")) << read_file(dir / "$door.err");
    EXPECT_EQ(read_file(drop_file), drop_bytes) << drop_file;
}

// ENiGMA's drop files go to <install>/drop/node<N>/: a path of 90 characters here.
inline std::string enigma_drop_path(const InstalledDoor& d, const std::string& name) {
    const std::string tail = "/drop/node1/" + name;
    std::string install = d.root.file("enigma-bbs");
    if (install.size() + tail.size() < 90) install.append(90 - install.size() - tail.size(), 'x');
    const std::string path = install + tail;
    EXPECT_EQ(path.size(), 90u) << path;
    return path;
}

// An ENiGMA start on node 1: its DOOR32.SYS where it writes it, and the recipe's command.
struct EnigmaStart {
    std::string drop_bytes;
    std::string drop;
    std::vector<std::string> command;
};
inline EnigmaStart enigma_start(const InstalledDoor& d, const std::string& recipe_id) {
    EnigmaStart e;
    e.drop_bytes = fixture("enigma/DOOR32.SYS");
    e.drop = d.place(enigma_drop_path(d, "DOOR32.SYS"), e.drop_bytes);
    e.command = d.command(recipe_id, {{"{dropFilePath}", e.drop}, {"{node}", "1"}});
    return e;
}

// ENiGMA, io: stdio: the caller on the pty it starts the door on, standard error included, in
// ENiGMA's own directory (the launcher finds the door's).
inline remote_line::Options enigma_stdio_options(const InstalledDoor& d, const EnigmaStart& e) {
    remote_line::Options o;
    o.line = Line::stdio_pty;
    o.stderr_on_line = true;
    o.directory = d.root.path();
    o.command = e.command;
    return o;
}

}  // namespace bbs_recipe
