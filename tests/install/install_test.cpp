// SPDX-License-Identifier: MIT
// Installing like a Linux program, end to end on the build's real programs: the install rules
// into a temporary DESTDIR, the installed doorgame laying out a door directory with --init and
// playing a LOCAL visit there, `make uninstall` taking everything away again; and the Debian
// package that dpkg-buildpackage made from the same rules (CTest's debian_package_builds, in
// its own tree), checked by lintian, unpacked (never installed) and run.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path BUILD = fs::path(ZV_BIN_DIR).parent_path();
const fs::path SOURCE = fs::path(ZV_SHARE_DIR).parent_path();

struct Ran {
    int exit_code = -1;
    std::string output;  // standard output and error together
};

// Runs a shell command line; the make of `make test` is not this make's parent.
Ran run(const std::string& command) {
    const std::string line = "unset MAKEFLAGS MFLAGS MAKELEVEL; " + command + " 2>&1";
    Ran ran;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return ran;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) ran.output.append(buf, n);
    const int status = ::pclose(pipe);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// A path as one shell word (the tests' temporary paths hold no quote).
std::string sh_word(const fs::path& path) {
    return "'" + path.string() + "'";
}

// What a door installation holds, as paths below the prefix: every program the build made
// (doorspy and doorleague too once they are built), its manual page, and the share files.
std::set<std::string> expected_files() {
    std::set<std::string> files = {
        "bin/doorgame",
        "bin/userpurge",
        "bin/userconvert",
        "share/man/man6/doorgame.6",
        "share/man/man8/userpurge.8",
        "share/man/man8/userconvert.8",
        "share/zorvane/zorvane1.scr",
        "share/zorvane/zorvane2.scr",
        "share/zorvane/zorvane.hlp",
        "share/zorvane/zorvane.cfg",
        "share/zorvane/bbs/PCBOARD.DAT",
        "share/zorvane/bbs/USERS",
    };
    if (fs::exists(fs::path(ZV_BIN_DIR) / "doorspy")) {
        files.insert("bin/doorspy");
        files.insert("share/man/man8/doorspy.8");
    }
    if (fs::exists(fs::path(ZV_BIN_DIR) / "doorleague")) {
        files.insert("bin/doorleague");
        files.insert("share/man/man8/doorleague.8");
    }
    // The drop-file samples, whichever share/ has.
    for (const auto& entry : fs::directory_iterator(SOURCE / "share")) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".sys" || ext == ".SYS" || name == "zorvane.ini")
            files.insert("share/zorvane/" + name);
    }
    return files;
}

// Every file (and link) below root, as paths relative to it.
std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) found.insert(fs::relative(entry.path(), root).string());
    }
    return found;
}

std::set<std::string> under(const std::string& prefix, const std::set<std::string>& files) {
    std::set<std::string> out;
    for (const std::string& f : files) out.insert(prefix + f);
    return out;
}

TEST(Install, InstalledDoorLaysOutADirectoryPlaysAVisitAndUninstallsCleanly) {
    TempDir stage("zv-destdir");
    TempDir work("zv-install");
    const fs::path list = fs::path(work.path()) / "installed-files.txt";

    // The two steps of `make install` (the target itself would reconfigure this build).
    Ran ran = run("DESTDIR=" + sh_word(stage.path()) + " cmake --install " + sh_word(BUILD) +
                  " --prefix /usr/local");
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    ran = run("DESTDIR=" + sh_word(stage.path()) + " cmake -DACTION=record -DMANIFEST=" +
              sh_word(BUILD / "install_manifest.txt") + " -DLIST=" + sh_word(list) + " -P " +
              sh_word(SOURCE / "scripts" / "installed-files.cmake"));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    EXPECT_EQ(files_below(stage.path()), under("usr/local/", expected_files()));

    // --init from the installed program finds the installed share files by itself.
    const fs::path door_dir = fs::path(work.path()) / "doors" / "zorvane";
    const std::string doorgame = stage.path() + "/usr/local/bin/doorgame";
    {
        door_runner::DoorProcess init({doorgame, {"--init", door_dir.string()}, work.path(), {}});
        ASSERT_EQ(init.wait_exit(), 0) << init.output() << init.errors();
        EXPECT_NE(init.output().find("  copied bbs/USERS\n"), std::string::npos) << init.output();
        EXPECT_NE(init.output().find("cd " + door_dir.string() + " && " + doorgame +
                                     " zorvane.cfg ./bbs LOCAL\n"),
                  std::string::npos)
            << init.output();
    }

    // The next step as it was shown: a LOCAL visit in the new door directory.
    door_runner::DoorProcess door({doorgame, {"zorvane.cfg", "./bbs", "LOCAL"}, door_dir, {}});
    game_visit::Plan plan;
    plan.strikes_before_quit = 2;
    const game_visit::Account account = game_visit::play_visit(door, plan);
    EXPECT_EQ(door.wait_exit(), 0) << door.errors() << door.output().substr(0, 4000);
    for (const std::string& fault : account.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(account.games, 1);
    EXPECT_EQ(fs::file_size(door_dir / "zorvane.usr"), 48u);
    EXPECT_TRUE(fs::exists(door_dir / "blt99"));

    // A second --init keeps the played directory as it is.
    {
        door_runner::DoorProcess again({doorgame, {"--init", door_dir.string()}, work.path(), {}});
        ASSERT_EQ(again.wait_exit(), 0) << again.errors();
        EXPECT_EQ(again.output().find("copied"), std::string::npos) << again.output();
        EXPECT_NE(again.output().find("  kept   bbs/USERS"), std::string::npos);
    }

    ran = run("make --no-print-directory -C " + sh_word(SOURCE) +
              " uninstall INSTALLED=" + sh_word(list));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    EXPECT_EQ(files_below(stage.path()), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(stage.path() + "/usr/local/share/zorvane"));
    EXPECT_TRUE(fs::exists(door_dir / "zorvane.usr"));  // the operator's door directory stays
}

// The package's files as they lie below /usr: the door among the games, the manual pages
// compressed, the copyright, changelog and lintian overrides beside them.
std::set<std::string> packaged_files() {
    std::set<std::string> files = {"share/doc/zorvane/copyright", "share/doc/zorvane/changelog.gz",
                                   "share/lintian/overrides/zorvane"};
    for (std::string f : expected_files()) {
        if (f == "bin/doorgame") f = "games/doorgame";
        if (f.starts_with("share/man/")) f += ".gz";
        files.insert(f);
    }
    return files;
}

// The one file of the package build's folder with this ending.
fs::path built(const std::string& ending) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(ZV_DEB_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("zorvane_") && name.ends_with(ending)) found = entry.path();
    }
    return found;
}

TEST(Install, DebianPackageIsLintianCleanHardenedAndRunsUnpacked) {
    const fs::path package = built(".deb");
    ASSERT_FALSE(package.empty()) << "no package in " ZV_DEB_DIR;
    const std::string arch = run("dpkg --print-architecture").output;
    EXPECT_EQ(package.filename().string(),
              "zorvane_" ZV_PROJECT_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb");

    struct Field {
        const char* name;
        std::string value_start;
    };
    for (const Field& f : {Field{"Package", "zorvane\n"}, Field{"Version", ZV_PROJECT_VERSION "\n"},
                           Field{"Section", "games\n"}, Field{"Suggests", "binkd\n"},
                           Field{"Description", "dice game door for bulletin-board systems\n"}}) {
        Ran ran = run("dpkg-deb -f " + sh_word(package) + " " + f.name);
        EXPECT_EQ(ran.exit_code, 0) << ran.output;
        EXPECT_EQ(ran.output.rfind(f.value_start, 0), 0u) << f.name << ": " << ran.output;
    }
    // dpkg-shlibdeps found the libraries the programs link against.
    const std::string depends = run("dpkg-deb -f " + sh_word(package) + " Depends").output;
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= "})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    // lintian on everything the build made: not one error or warning.
    Ran lintian = run("lintian --fail-on error,warning " + sh_word(built(".changes")));
    EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
    for (const char* tag : {"\nE: ", "\nW: "})
        EXPECT_EQ(("\n" + lintian.output).find(tag), std::string::npos) << lintian.output;
    // An override is only there with the reason for it in the comment above it.
    for (const auto& entry : fs::directory_iterator(SOURCE / "debian")) {
        if (entry.path().extension() != ".lintian-overrides") continue;
        Ran lines = run("cat " + sh_word(entry.path()));
        bool reason = false;
        std::size_t at = 0;
        for (std::size_t end; (end = lines.output.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = lines.output.substr(at, end - at);
            if (line.starts_with("#")) {
                reason = true;
            } else if (!line.empty()) {
                EXPECT_TRUE(std::exchange(reason, false)) << entry.path() << ": " << line;
            }
        }
    }

    const fs::path root = fs::path(ZV_DEB_DIR) / "unpacked";
    fs::remove_all(root);
    Ran ran = run("dpkg-deb -x " + sh_word(package) + " " + sh_word(root));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    EXPECT_EQ(files_below(root), under("usr/", packaged_files()));

    // Every program stripped (no symbol table, no debugging sections: those are in the dbgsym
    // package) and hardened. All five come from one build with one set of flags; the fortified
    // calls show in the door, while a tool may have no call the compiler could check.
    for (const std::string& f : packaged_files()) {
        if (!f.starts_with("bin/") && !f.starts_with("games/")) continue;
        const std::string program = sh_word(root / "usr" / f);
        const Ran sections = run("readelf -SW " + program);
        EXPECT_EQ(sections.exit_code, 0) << sections.output;
        for (const char* kept : {" .symtab ", " .debug_"})
            EXPECT_EQ(sections.output.find(kept), std::string::npos) << f << ": " << kept;
        const bool door = f == "games/doorgame";
        const Ran hardened = run(std::string("hardening-check --nocfprotection ") +
                                 (door ? "" : "--nofortify ") + program);
        EXPECT_EQ(hardened.exit_code, 0) << hardened.output;
    }

    const fs::path door_program = root / "usr/games/doorgame";
    door_runner::DoorProcess version({door_program.string(), {"--version"}, ZV_DEB_DIR, {}});
    EXPECT_EQ(version.wait_exit(), 0) << version.errors();
    EXPECT_EQ(version.output().rfind("doorgame (Zorvane) " ZV_PROJECT_VERSION ", ", 0), 0u)
        << version.output();
    // Unpacked anywhere, the door in games/ still finds the package's share files.
    TempDir out("zv-deb");
    door_runner::DoorProcess init(
        {door_program.string(), {"--init", out.path() + "/door"}, out.path(), {}});
    EXPECT_EQ(init.wait_exit(), 0) << init.errors();
    EXPECT_TRUE(fs::exists(out.path() + "/door/zorvane2.scr"));
}

}  // namespace
