// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door_test_support.h"
#include "session/door_file_text.h"
#include "session/door_settings.h"
#include "support/temp_dir.h"

namespace {

// Checks how the settings file is read: its defaults, the kinds of value, the error lines, where
// the file is looked for and how its text is split into lines. Most tests give text straight to
// parse_door_settings, which returns settings together with an error; load_door_settings does the
// same for a file on disk. An error always goes with default settings in these checks, so a caller
// has to look at ok() before trusting the values.
TEST(DoorSettings, StandaloneDefaults) {
    // Every default in the table is a value the file itself may hold.
    for (const SettingEntry& entry : DOOR_SETTINGS) {
        const std::string line = std::string(entry.name) + " = " + std::string(entry.default_value);
        EXPECT_TRUE(parse_door_settings(line).ok()) << line;
    }
    const DoorSettings d = default_door_settings();
    // The paths are empty by default, so a door without a settings file has no caller log, node
    // status or users file named here.
    EXPECT_TRUE(d.bbs.caller_log_path.empty());
    EXPECT_TRUE(d.bbs.node_status_path.empty());
    EXPECT_TRUE(d.bbs.users_path.empty());
    EXPECT_EQ(d.bbs.inactivity_minutes, 5);
    EXPECT_EQ(d.bbs.archive_ext.view(), ".ZIP");
    EXPECT_FALSE(d.bbs.local_graphics);
    EXPECT_FALSE(d.ignore_cts);
    EXPECT_EQ(d.charset, Charset::CP437);
    EXPECT_EQ(d.public_name, PublicName::ALIAS);
    // An empty file and a file of comments change nothing.
    const DoorSettingsResult r = parse_door_settings("# the door\r\n\r\n   # indented\n\x1a");
    // Stops the test on an error, since the settings would then be the defaults and the checks
    // below would prove nothing.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings.bbs.archive_ext.view(), ".ZIP");
}

TEST(DoorSettings, ValuesOfEveryKind) {
    // Setting names and words such as YES are read without regard to case. Spaces around the name
    // and the value are dropped, but the two inside "Jane  Doe" stay. YES, on and 1 all mean true.
    const DoorSettingsResult r = parse_door_settings(
        "sysop_name = Jane  Doe \n"
        "  Caller_Log=/srv/bbs/caller.log\r\n"
        "local_graphics = YES\n"
        "ignore_cts = on\n"
        "hangup_at_logoff = 1\n"
        "inactivity_minutes = 5\n"
        "inactivity_minutes = 4\n"  // the last value counts
        "charset = UTF8\n"
        "public_name = Real\n"
        "function_key_10 = Hello # not a comment\n"
        "closing_file =\n"
        "archive_ext = .7Z\n");
    ASSERT_TRUE(r.ok()) << r.error;
    const DoorSettings& s = r.settings;
    EXPECT_EQ(s.bbs.sysop_name.view(), "Jane  Doe");
    EXPECT_EQ(s.bbs.caller_log_path.view(), "/srv/bbs/caller.log");
    EXPECT_TRUE(s.bbs.local_graphics);
    EXPECT_TRUE(s.ignore_cts);
    EXPECT_TRUE(s.bbs.hangup_at_logoff);
    EXPECT_EQ(s.bbs.inactivity_minutes, 4);
    EXPECT_EQ(s.charset, Charset::UTF8);
    EXPECT_EQ(s.public_name, PublicName::REAL);
    // The keys are numbered from 1 and the array from 0, so function_key_10 is element 9. A '#'
    // begins a comment only at the start of a line, not within a value.
    EXPECT_EQ(s.bbs.function_key_texts[9].view(), "Hello # not a comment");
    // A text setting may be left empty, while a number may not, as the bad lines below show.
    EXPECT_TRUE(s.bbs.closing_file.empty());
    EXPECT_EQ(s.bbs.archive_ext.view(), ".7Z");
}

TEST(DoorSettings, BadLinesNameTheFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"# ok\ncolour = red\n", "zorvane.ini line 2: unknown setting 'colour'"},
        {"sysop_name Jane\n", "zorvane.ini line 1: expected name = value"},
        {" = Jane\n", "zorvane.ini line 1: expected name = value"},
        {"local_graphics = maybe\n",
         "zorvane.ini line 1: local_graphics must be yes or no, not 'maybe'"},
        {"inactivity_minutes = -1\n",
         "zorvane.ini line 1: inactivity_minutes must be a whole number from 0 to 32767, not '-1'"},
        {"inactivity_minutes = 32768\n",
         "zorvane.ini line 1: inactivity_minutes must be a whole number from 0 to 32767, not "
         "'32768'"},
        {"inactivity_minutes =\n",
         "zorvane.ini line 1: inactivity_minutes must be a whole number from 0 to 32767, not ''"},
        {"charset = latin1\n",
         "zorvane.ini line 1: charset must be cp437, utf8 or auto, not 'latin1'"},
        {"public_name = handle\n",
         "zorvane.ini line 1: public_name must be alias or real, not 'handle'"},
        {"archive_ext = .TGZ2\n", "zorvane.ini line 1: archive_ext is longer than 4 characters"},
        {"\n\nsysop_name = " + std::string(300, 'x') + "\n",
         "zorvane.ini line 3: longer than 255 characters"},
        {"function_key_11 = x\n", "zorvane.ini line 1: unknown setting 'function_key_11'"},
        {std::string(50, 'k') + " = 1\n",
         "zorvane.ini line 1: unknown setting '" + std::string(40, 'k') + "'"},
    };
    for (const Case& c : cases) {
        const DoorSettingsResult r = parse_door_settings(c.text);
        EXPECT_EQ(r.error, c.error);
    }
    // A file with an error gives the defaults, not half of its settings.
    const DoorSettingsResult r = parse_door_settings("inactivity_minutes = 7\nbogus = 1\n");
    EXPECT_FALSE(r.ok());
    // The 7 was valid and came before the bad line, yet it is dropped as well.
    EXPECT_EQ(r.settings.bbs.inactivity_minutes, default_door_settings().bbs.inactivity_minutes);
}

// The sample in share/ names every setting, commented out, with its default: with every '#'
// of a setting line taken away it still reads, and gives the defaults.
TEST(DoorSettings, TheSampleFileListsEverySettingWithItsDefault) {
    // Opened in binary so that the line ends reach door_file_lines unchanged. Should the file not
    // open, the sample is empty and the search for each setting below fails.
    std::ifstream in(std::string(ZV_SHARE_DIR) + "/zorvane.ini", std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string opened;
    // A setting line is "# name =..." with a name of one word; the prose stays a comment.
    for (const std::string& line : door_file_lines(sample)) {
        const std::size_t equals = line.find(" =");
        // In "# charset = cp437" the " =" is found at 9, and the 7 characters from 2 are
        // "charset", one word, so the line counts as a setting. Prose that happens to contain " ="
        // has a space before it and stays a comment.
        const bool setting = line.starts_with("# ") && equals != std::string::npos &&
                             line.substr(2, equals - 2).find(' ') == std::string::npos;
        opened += (setting ? line.substr(2) : line) + "\n";
    }
    for (const SettingEntry& entry : DOOR_SETTINGS) {
        // An empty default is written as "name =" with nothing after the sign, so the space is
        // left out too.
        const std::string want = std::string(entry.name) + " =" +
                                 (entry.default_value.empty() ? "" : " ") +
                                 std::string(entry.default_value) + "\n";
        // The line end in front ties the match to the start of a line, so that a name is not found
        // inside a longer one. A setting therefore cannot stand on the first line of the sample.
        EXPECT_NE(opened.find("\n" + want), std::string::npos) << entry.name;
    }
    // The whole text is read, prose included, which also shows that what was left closed is still
    // a valid comment.
    const DoorSettingsResult r = parse_door_settings(opened);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings.bbs.inactivity_minutes, default_door_settings().bbs.inactivity_minutes);
    EXPECT_EQ(r.settings.bbs.archive_ext.view(), ".ZIP");
}

TEST(DoorSettings, FileBesideTheConfiguration) {
    // Only the last part of the path is replaced. NONE has no directory, so it gives the bare
    // name, and a backslash separates directories just as a slash does.
    EXPECT_EQ(door_settings_path("zorvane.cfg"), "zorvane.ini");
    EXPECT_EQ(door_settings_path("NONE"), "zorvane.ini");
    EXPECT_EQ(door_settings_path("/srv/doors/zv/zorvane.cfg"), "/srv/doors/zv/zorvane.ini");
    EXPECT_EQ(door_settings_path("C:\\DOORS\\ZV.CFG"), "C:\\DOORS\\zorvane.ini");

    door_test::reset_all();
    TempDir dir;
    // No file: the defaults, and no error.
    DoorSettingsResult r = load_door_settings(dir.file("zorvane.ini"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings.bbs.archive_ext.view(), ".ZIP");

    dir.write("zorvane.ini", "inactivity_minutes = 3\n");
    // The file is read anew at each call: the result above had the defaults, this one has the 3.
    r = load_door_settings(dir.file("zorvane.ini"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings.bbs.inactivity_minutes, 3);

    dir.write("zorvane.ini", "inactivity_minutes = 3\ncolor = 1\n");
    // Errors from a loaded file carry the path as it was given, where parse_door_settings on its
    // own writes just zorvane.ini.
    EXPECT_EQ(load_door_settings(dir.file("zorvane.ini")).error,
              dir.file("zorvane.ini") + " line 2: unknown setting 'color'");
    // One byte over the limit. The message has no line number, because it is about the size of the
    // whole file and not about the one long line in it.
    dir.write("zorvane.ini", std::string(DOOR_FILE_LIMIT + 1, '#'));
    EXPECT_EQ(load_door_settings(dir.file("zorvane.ini")).error,
              dir.file("zorvane.ini") + ": larger than 65536 bytes");
}

TEST(DoorFileLines, LineEndsAsTheDoorReadsText) {
    using L = std::vector<std::string>;
    // An empty text has no lines, not one empty line.
    EXPECT_EQ(door_file_lines(""), L{});
    // The last line counts even without a line end.
    EXPECT_EQ(door_file_lines("a\r\nb\nc"), (L{"a", "b", "c"}));
    // An empty line in the middle is kept, but the line end after b does not start another line.
    EXPECT_EQ(door_file_lines("a\n\nb\n"), (L{"a", "", "b"}));
    EXPECT_EQ(door_file_lines("a\rb\r\n"), L{"ab"});  // a lone CR is dropped, not a line end
    // 0x1A ends the text, and the b behind it is not read. The literal is in two parts because
    // "\x1ab" would be taken as one longer hex escape.
    EXPECT_EQ(door_file_lines("a\n\x1a"
                              "b\n"),
              L{"a"});
    // The length is given because a string built from the bare literal would stop at the zero
    // byte, which the line has to keep.
    EXPECT_EQ(door_file_lines(std::string("a\0b\n", 4)), L{std::string("a\0b", 3)});
}

}  // namespace
