// SPDX-License-Identifier: MIT
// `doorgame --init`: a door directory laid out from a share directory, never overwriting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/door_directory.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The directory is fixed when the tests are built. Both the installer and the expected contents
// take their files from it.
const std::string SHARE = ZV_SHARE_DIR;

// Binary mode keeps the CR LF pairs, so the comparison is byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_share(std::string_view name) {
    std::ifstream in(SHARE + "/" + std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The share directory follows from the program's path alone: /tmp/stage/usr/bin/doorgame loses its
// last two parts and gains share/zorvane. A tree installed under another root therefore finds its
// own files.
TEST(DoorDirectory, InstalledShareDirIsBesideTheProgramsBin) {
    EXPECT_EQ(installed_share_dir("/usr/local/bin/doorgame"), "/usr/local/share/zorvane");
    EXPECT_EQ(installed_share_dir("/tmp/stage/usr/bin/doorgame"), "/tmp/stage/usr/share/zorvane");
}

TEST(DoorDirectory, NewDirectoryGetsEveryFileAndTheNextStep) {
    TempDir root;
    const std::string dir = root.file("doors/zorvane");  // two levels that do not exist yet
    const DoorDirectoryReport report = init_door_directory(SHARE, dir, "/opt/zv/bin/doorgame");
    // This has to stop the test on failure, because fs::canonical below throws when the directory
    // was not made.
    ASSERT_EQ(report.exit_code, 0) << report.error;
    EXPECT_TRUE(report.error.empty());
    for (std::string_view name : DOOR_DIRECTORY_FILES) {
        EXPECT_EQ(root.read("doors/zorvane/" + std::string(name)), read_share(name)) << name;
        EXPECT_NE(report.output.find("  copied " + std::string(name) + "\n"), std::string::npos);
    }
    // The report shows the path with symbolic links resolved, and the temporary directory may
    // itself lie behind one, so the expected text is resolved the same way.
    const std::string cd = "cd " + fs::canonical(dir).string() + " && ";
    EXPECT_NE(report.output.find(cd + "/opt/zv/bin/doorgame zorvane.cfg ./bbs LOCAL\n"),
              std::string::npos)
        << report.output;
    EXPECT_NE(report.output.find("  " + fs::canonical(dir).string() +
                                 "/zorvane.sh -D DROP_FILE -N NODE\n"),
              std::string::npos)
        << report.output;
    // The launchers run the program given, are executable, and the user who owns the
    // directory is named.
    for (std::string_view name : {LAUNCHER, TALISMAN_LAUNCHER}) {
        const std::string path = dir + "/" + std::string(name);
        EXPECT_NE(report.output.find("  made   " + std::string(name) + "\n"), std::string::npos);
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    // The script on disk must equal what launcher_script returns for the resolved directory, so
    // the quoting checked in the next test holds for the installed file too.
    EXPECT_EQ(root.read("doors/zorvane/zorvane.sh"),
              launcher_script(fs::canonical(dir).string(), "/opt/zv/bin/doorgame"));
    // The owner's name depends on who runs the test, so the search stops just before it.
    EXPECT_NE(report.output.find("\nis owned by "), std::string::npos) << report.output;
    EXPECT_NE(report.output.find("chown -R BBS_USER "), std::string::npos);
}

// Every path and argument is quoted for the shell, so a door directory with blanks or quotes
// in its name still works; what the BBS passes goes on as "$@", never re-split.
TEST(DoorDirectory, LaunchersQuoteTheirPaths) {
    // Nothing inside single quotes is special to the shell except the quote itself. It is written
    // by closing the string, adding an escaped quote and opening the string again, so it's becomes
    // 'it'\''s'.
    const std::string script = launcher_script("/srv/my doors/it's", "/opt/z v/bin/doorgame");
    EXPECT_NE(script.find("cd '/srv/my doors/it'\\''s' || "), std::string::npos) << script;
    EXPECT_NE(script.find("exec '/opt/z v/bin/doorgame' \"$@\" zorvane.cfg\n"), std::string::npos)
        << script;
    const std::string talisman = talisman_script("/srv/my doors");
    // The door directory is known when the script is made and is single-quoted. $bbs, $1 and $2
    // are filled in when it runs, so they stand in double quotes, which expand them without
    // splitting. $1 serves twice, in the path of the drop file and as the node.
    EXPECT_NE(talisman.find("exec '/srv/my doors/zorvane.sh' -D \"$bbs/temp/$1/door32.sys\" -N "
                            "\"$1\" -H \"$2\"\n"),
              std::string::npos)
        << talisman;
}

TEST(DoorDirectory, FilesThatAreThereAreKeptAndNamed) {
    TempDir dir;
    // Just two of the names are taken beforehand, so one run has to show both keeping and copying.
    dir.write("zorvane.cfg", "B\r\nMy Own BBS\r\n");
    fs::create_directory(dir.file("bbs"));
    // A check that follows links would report this name as free, since its target does not exist.
    // The installer has to notice the link itself.
    fs::create_symlink("nowhere", dir.file("bbs/USERS"));  // even a dangling link stays
    const DoorDirectoryReport report = init_door_directory(SHARE, dir.path(), "doorgame");
    ASSERT_EQ(report.exit_code, 0) << report.error;
    EXPECT_EQ(dir.read("zorvane.cfg"), "B\r\nMy Own BBS\r\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("bbs/USERS")));
    EXPECT_NE(report.output.find("  kept   zorvane.cfg (it was there already)\n"),
              std::string::npos);
    EXPECT_NE(report.output.find("  kept   bbs/USERS (it was there already)\n"), std::string::npos);
    EXPECT_NE(report.output.find("  copied zorvane1.scr\n"), std::string::npos);

    // A second run keeps everything, the first run's copies included.
    const DoorDirectoryReport again = init_door_directory(SHARE, dir.path(), "doorgame");
    // Finding everything in place counts as success, so --init can be run again on a directory in
    // use.
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.output.find("copied"), std::string::npos) << again.output;
}

// The BBS's name given goes on line 2 of the zorvane.cfg made, the rest of it as the share
// has it; without a name the report says where to set it; a kept zorvane.cfg keeps its name.
TEST(DoorDirectory, TheBbsNameGoesOnLine2OfANewConfiguration) {
    TempDir root;
    const std::string sample = read_share("zorvane.cfg");
    const DoorDirectoryReport named =
        init_door_directory(SHARE, root.file("named"), "doorgame", "Night Owl BBS");
    ASSERT_EQ(named.exit_code, 0) << named.error;
    const std::string cfg = root.read("named/zorvane.cfg");
    EXPECT_EQ(cfg, config_with_bbs_name(sample, "Night Owl BBS"));
    EXPECT_EQ(cfg.substr(0, cfg.find("\r\n", 3) + 2), "B\r\nNight Owl BBS\r\n") << cfg;
    EXPECT_EQ(cfg.substr(cfg.find("\r\n", 3)), sample.substr(sample.find("\r\n", 3)));
    EXPECT_NE(named.output.find("  copied zorvane.cfg (line 2: Night Owl BBS)\n"),
              std::string::npos)
        << named.output;
    EXPECT_EQ(named.output.find("The Sample BBS"), std::string::npos) << named.output;

    const DoorDirectoryReport unnamed = init_door_directory(SHARE, root.file("plain"), "doorgame");
    EXPECT_NE(unnamed.output.find("\"The Sample BBS\" on its line 2"), std::string::npos)
        << unnamed.output;
    EXPECT_NE(unnamed.output.find("--bbs-name NAME"), std::string::npos) << unnamed.output;

    const DoorDirectoryReport kept =
        init_door_directory(SHARE, root.file("named"), "doorgame", "Another Name");
    EXPECT_EQ(root.read("named/zorvane.cfg"), cfg);
    EXPECT_NE(kept.output.find("its line 2 (the BBS's name) is left as it is"), std::string::npos)
        << kept.output;

    const DoorDirectoryReport bad =
        init_door_directory(SHARE, root.file("bad"), "doorgame", "Two\r\nLines");
    EXPECT_EQ(bad.exit_code, 99);
    EXPECT_FALSE(fs::exists(root.file("bad")));
}

TEST(DoorDirectory, FailuresGiveOneLineAndExitCode99) {
    TempDir root;
    // A plain file where a directory is needed makes the creation fail for every user, root
    // included, which permission bits would not do.
    root.write("plain", "a file, not a directory");
    TempDir share;  // a share directory without its files
    struct Case {
        std::string share;
        std::string dir;
        std::string line_start;
    };
    // The first case has a target that could be made, so its failure comes from the share
    // directory. The other two have a good share directory and a target blocked by the plain file,
    // once as the directory itself and once as its parent.
    const Case cases[] = {
        {share.path(), root.file("new"),
         "doorgame: --init: the installed file " + share.path() + "/zorvane1.scr is missing"},
        {SHARE, root.file("plain"),
         "doorgame: --init: cannot make the directory " + root.file("plain")},
        {SHARE, root.file("plain/sub"),
         "doorgame: --init: cannot make the directory " + root.file("plain/sub")},
    };
    for (const Case& c : cases) {
        const DoorDirectoryReport report = init_door_directory(c.share, c.dir, "doorgame");
        EXPECT_EQ(report.exit_code, 99) << c.dir;
        // Searching backwards from position 0 can match just at the start, so this tests a prefix
        // and leaves the rest of the line open.
        EXPECT_EQ(report.error.rfind(c.line_start, 0), 0u) << report.error;
        // The first line end is also the last character, so the error is one complete line.
        EXPECT_EQ(report.error.find('\n'), report.error.size() - 1) << report.error;
        EXPECT_TRUE(report.output.empty());
    }
    EXPECT_FALSE(fs::exists(root.file("new")));  // nothing is made before the files are found
}

}  // namespace
