#include "io/node_status.h"

#include "io/caller_input.h"
#include "io_test_env.h"

namespace {

class NodeStatusTest : public io_test::IoTest {};

TEST_F(NodeStatusTest, FlagFilesKeepsTheCallersList) {
    struct Step {
        const char* what;
        std::string command_line;  // what follows the F
        std::string keys;          // answers to "Filename(s) to flag:"
        std::string flagged;
    };
    const Step steps[] = {
        {"names after the F", "A.ZIP B.ZIP", "", "A.ZIP B.ZIP"},
        {"asked for names", "", "c.zip\r", "A.ZIP B.ZIP C.ZIP"},
        {"no answer changes nothing", "", "\r", "A.ZIP B.ZIP C.ZIP"},
        {"U empties the list", "", "u\r", ""},
        {"a new list", "D.ZIP", "", "D.ZIP"},
    };
    for (const Step& step : steps) {
        caller_io().command_line = step.command_line;
        caller_io().key_buffer = step.keys;
        flag_files();
        EXPECT_EQ(flagged_files(), std::string_view(step.flagged)) << step.what;
        EXPECT_TRUE(caller_io().command_line.empty()) << step.what;
    }
}

TEST_F(NodeStatusTest, TheFlagPromptShowsTheListFirst) {
    caller_io().command_line = "A.ZIP";
    flag_files();
    sent();
    caller_io().key_buffer = "\r";
    flag_files();
    EXPECT_EQ(sent(), "Flagged files: A.ZIP\r\nFilename(s) to flag: (U)nflag, (Enter)=none? \r\n");
}

TEST_F(NodeStatusTest, KeysComeFromTheInputFileUntilItsEnd) {
    write_file("KEYS.TXT", "ab\r");
    ASSERT_TRUE(open_input_file("KEYS.TXT"));
    caller_io().remote_key = true;
    caller_io().key_buffer = "z";
    EXPECT_EQ(get_key(), 'z') << "stuffed keys come first";
    EXPECT_EQ(get_key(), 'a');
    EXPECT_FALSE(caller_io().remote_key);
    Text<255> line;
    input_line(line, 20);
    EXPECT_EQ(line, std::string_view("b"));
    EXPECT_TRUE(input_file_active()) << "the end is found by the next key";
    type_local("q");
    EXPECT_EQ(get_key(), 'q');
    EXPECT_FALSE(input_file_active());
}

TEST_F(NodeStatusTest, AMissingInputFileStaysOff) {
    EXPECT_FALSE(open_input_file("NOFILE.TXT"));
    EXPECT_FALSE(input_file_active());
}

}  // namespace
