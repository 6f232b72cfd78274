// SPDX-License-Identifier: MIT
#include "io/node_status.h"

#include <random>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/sysop_keys.h"
#include "io_test_env.h"
#include "sysop_test_env.h"

namespace {

// Runs the node table, the flagging of files and the reading of keys from a file, with the screen
// output captured and the operator's keyboard fed by the test. A test writes its files with
// write_file, queues answers through type_local or caller_io().key_buffer before the call that
// needs them, and compares sent(), which hands over the captured output and empties it. Session
// and caller state last for a whole test, so the steps in the flagging tables build on each other.
// The last fixture adds a remote caller to show whose keys count.
class NodeStatusTest : public io_test::IoTest {
  protected:
    void SetUp() override {
        IoTest::SetUp();
        // The tests pass this same name to write_file; a test that skips that call gets the
        // missing-file case.
        door_session().bbs.node_status_path = "NODES.DAT";
    }
};

// One 53-byte record: the fields blank-padded to their widths.
std::string node_record(char status, std::string node, std::string name, std::string second) {
    // resize pads a short field and cuts a long one, so a record is 1 + 1 + 2 + 25 + 24 = 53 bytes
    // whatever is passed in. One byte more or less would shift the records after it.
    node.resize(2, ' ');
    name.resize(25, ' ');
    second.resize(24, ' ');
    return std::string(1, status) + " " + node + name + second;
}

// The table opens with an empty line, and the headings stay uncoloured even with graphics on.
const std::string HEADINGS =
    "\r\nNode          Status                     Caller\r\n"
    "----   ---------------------   -------------------------\r\n";

TEST_F(NodeStatusTest, TheTableShowsEveryNodeWithACaller) {
    // Five whole records and a 52-byte tail. The second field for ANN SMITH starts with a blank,
    // so her row leaves it out, while the one for JOHN DOE appears in parentheses.
    write_file("NODES.DAT",
               node_record('A', "01", "JOHN DOE", "Reading mail") +
                   node_record('U', "  ", "HIDDEN", "") +                // blank node: skipped
                   node_record('Z', "03", "ANN SMITH", " later text") +  // unknown status
                   node_record(' ', "12", "", "") + node_record('T', "5", "BOB", "") +
                   std::string(52, 'x'));  // a short last record ends the table
    node_status();
    // The status is padded to 21 columns and three blanks follow: "Transferring a File" has 19
    // characters, so five blanks stand before BOB. Node 12 has no name and its row ends in those
    // blanks.
    EXPECT_EQ(sent(), HEADINGS +
                          " 01    Available for Chat      JOHN DOE (Reading mail)\r\n"
                          " 03    Chatting                ANN SMITH\r\n"
                          " 12    No Caller this Node     \r\n"
                          " 5     Transferring a File     BOB\r\n");
}

TEST_F(NodeStatusTest, EveryStatusCharacterHasItsText) {
    // The last three have no text of their own and fall back to "Chatting"; the lower-case 'a'
    // shows that case matters.
    const std::pair<char, std::string_view> cases[] = {
        {' ', "No Caller this Node"},
        {'A', "Available for Chat"},
        {'D', "Out of Code in Door"},
        {'E', "Entering a Message"},
        {'G', "Chatting with Group"},
        {'L', "Drop to DOS Pending"},
        {'T', "Transferring a File"},
        {'U', "Unavailable for Chat"},
        {'Z', "Chatting"},
        {'a', "Chatting"},
        {'\0', "Chatting"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(node_status_text(status), text) << status;
}

TEST_F(NodeStatusTest, ColoursOfTheNodeTheStatusAndTheName) {
    door_session().ansi_graphics = true;
    write_file("NODES.DAT",
               node_record('E', "2", "EVE", "Sysop") + node_record('D', "4", "AL", ""));
    node_status();
    // Red, green and cyan. Each code goes out just before its column and nothing resets it at the
    // row's end, so the blank that opens the second row is still sent in cyan.
    const std::string R = "\x1b[1;31m", G = "\x1b[1;32m", C = "\x1b[1;36m";
    EXPECT_EQ(sent(), HEADINGS + " " + R + "2     " + G + "Entering a Message   " + "   " + C +
                          "EVE (Sysop)\r\n " + R + "4     " + G + "Out of Code in Door  " + "   " +
                          C + "AL\r\n");
}

// Not even the headings appear, whereas an empty file still gets them (size 0 in the test of file
// sizes).
TEST_F(NodeStatusTest, AMissingFileShowsNothingAtAll) {
    node_status();
    EXPECT_EQ(sent(), "");
}

TEST_F(NodeStatusTest, NoAtMoreReadsTheRestWithoutShowingIt) {
    door_session().user.set_page_length(11);
    std::string nodes;
    for (int i = 10; i < 40; ++i) nodes += node_record('A', std::to_string(i), "CALLER", "");
    write_file("NODES.DAT", nodes);
    // Typed ahead, so the answer is already waiting when the page fills and More: is asked.
    type_local("n\r");
    node_status();
    std::string out = sent();  // the prompt itself is never captured
    std::size_t lines = 0;
    // Counts rows by their status text; searching again from p + 1 steps past the row just found.
    for (std::size_t p = out.find("Available for Chat"); p != std::string::npos;
         p = out.find("Available for Chat", p + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 9u) << "the page ends after the headings and nine nodes";
    EXPECT_EQ(out.find("39"), std::string::npos);
}

TEST_F(NodeStatusTest, AFileOfAnySizeAndBytesEndsTheTable) {
    std::mt19937 random(53);
    // The sizes lie around the record length: 52 is one byte short, 53 is one record, 54 leaves a
    // byte over, and 53 * 400 + 7 = 21207 is 400 records with a 7-byte tail.
    for (std::size_t size : {0u, 1u, 52u, 53u, 54u, 106u, 5000u, 53u * 400u + 7u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        write_file("NODES.DAT", bytes);
        // Set again for each size so that a long table does not stop at More:, where no answer is
        // waiting.
        caller_io().line_counter = NONSTOP_LINES;
        node_status();
        // Only the start is compared, because the rows depend on the random bytes.
        EXPECT_EQ(sent().rfind(HEADINGS, 0), 0u) << size;
    }
}

TEST_F(NodeStatusTest, FlagFilesKeepsTheCallersList) {
    struct Step {
        const char* what;
        std::string command_line;  // what follows the F
        std::string keys;          // answers to "Filename(s) to flag:"
        std::string flagged;
    };
    // The order matters, as each step starts from the list the one before left: c.zip joins A.ZIP
    // and B.ZIP in upper case, and D.ZIP stands alone only because U came first.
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
        // The names must be used up, or the next call would take them again instead of asking.
        EXPECT_TRUE(caller_io().command_line.empty()) << step.what;
    }
}

TEST_F(NodeStatusTest, TheFAnswerAtMoreFlagsFiles) {
    struct Step {
        const char* what;
        std::string answers;  // typed at "More:" (and at "Filename(s) to flag:")
        std::string flagged;
    };
    // Flagging leads back to More:, so each string ends with an answer to that second prompt. In
    // "f\rc.zip\r\r" the last Enter is that answer; a key nobody asked for would stay in
    // key_buffer and fail the last check.
    const Step steps[] = {
        {"F and two names flags both without asking", "f a.zip b.zip\ry\r", "A.ZIP B.ZIP"},
        {"F alone asks for the names", "f\rc.zip\r\r", "A.ZIP B.ZIP C.ZIP"},
        {"nothing at the flag prompt changes nothing", "f\r\ry\r", "A.ZIP B.ZIP C.ZIP"},
        {"U at the flag prompt empties the list", "f\ru\ry\r", ""},
    };
    door_session().user.set_page_length(11);
    for (const Step& step : steps) {
        // Beyond the page length of 11, so more_check has to ask.
        caller_io().line_counter = 12;
        // flag_files empties the command line, so more_check must put back what stood there before
        // the F answer.
        caller_io().command_line = "KEPT";
        caller_io().key_buffer = step.answers;
        EXPECT_FALSE(more_check()) << step.what;
        EXPECT_EQ(flagged_files(), std::string_view(step.flagged)) << step.what;
        EXPECT_EQ(caller_io().command_line, std::string_view("KEPT")) << step.what;
        EXPECT_TRUE(caller_io().key_buffer.empty()) << step.what;
    }
}

TEST_F(NodeStatusTest, TheFlagPromptShowsTheListFirst) {
    // The first call takes the name from the command line and uses it up, which is why the second
    // one asks. The output of the first is thrown away.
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
    // Set beforehand so that the check after 'a' proves a key from the file clears it.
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
    // The call that finds the file at its end goes on to the keyboard and returns that key, not
    // NO_KEY.
    EXPECT_EQ(get_key(), 'q');
    EXPECT_FALSE(input_file_active());
}

TEST_F(NodeStatusTest, AMissingInputFileStaysOff) {
    EXPECT_FALSE(open_input_file("NOFILE.TXT"));
    EXPECT_FALSE(input_file_active());
}

}  // namespace

namespace {

class InputFromFileTest : public io_test::IoTest {};

TEST_F(InputFromFileTest, AltIAsksForTheFileAndASecondAltISwitchesItOff) {
    write_file("KEYS.TXT", "abc");
    // Alt-I arrives as ESC and i. The get_key that acts on it, question included, returns NO_KEY.
    type_local("\x1bi");
    type_local("keys.txt\r");
    EXPECT_EQ(get_key(), NO_KEY);
    EXPECT_TRUE(input_file_active());
    EXPECT_EQ(sent(), "\r\n") << "the prompt itself is never captured";
    EXPECT_EQ(get_key(), 'a');
    EXPECT_FALSE(caller_io().remote_key);

    type_local("\x1bi");  // seen while output runs: the file keys come before the keyboard's
    // With b and c still unread, only Alt-I can have switched the file off, not its end. display
    // looks at the keyboard even when it has no text to show.
    display("");
    EXPECT_FALSE(input_file_active());
    EXPECT_EQ(sent(), "") << "switched off without asking";
}

TEST_F(InputFromFileTest, AMissingFileOrNoAnswerLeavesItOff) {
    for (std::string_view answer : {"nofile.txt\r", "\r"}) {
        type_local("\x1bi");
        type_local(answer);
        EXPECT_EQ(get_key(), NO_KEY);
        EXPECT_FALSE(input_file_active()) << answer;
        EXPECT_TRUE(caller_io().command_line.empty());
    }
}

TEST_F(InputFromFileTest, EveryByteIsAKeyUpToCtrlZAndNoneEndsTheSession) {
    // The length of 11 keeps the leading zero byte from ending the string, and splitting the
    // literal keeps the "af" of "after" out of the \x1a escape.
    write_file("KEYS.TXT", std::string("\0\xE3\xFF\x1bx\x1a"
                                       "after",
                                       11));
    ASSERT_TRUE(open_input_file("KEYS.TXT"));
    // 0xE3 is 227, the value of CARRIER_LOST_KEY, so it must come out as NO_KEY or the file could
    // fake a lost caller. ESC and x stay two keys, though ESC and i from the keyboard make Alt-I.
    const std::uint8_t expected[] = {0, NO_KEY, NO_KEY, 27, 'x'};
    for (std::uint8_t key : expected) EXPECT_EQ(get_key(), key);
    type_local("q");
    EXPECT_EQ(get_key(), 'q') << "Ctrl-Z is the end of the file";
    EXPECT_FALSE(input_file_active());
    EXPECT_FALSE(door_session().disconnect_flag);
}

TEST_F(InputFromFileTest, AFileOfRandomBytesFeedsTheLineEditorToItsEnd) {
    std::mt19937 random(227);
    std::string bytes(20000, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    for (char& c : bytes) {
        if (c == '\x1a') c = 'z';  // no early end of file
    }
    write_file("KEYS.TXT", bytes);
    ASSERT_TRUE(open_input_file("KEYS.TXT"));
    type_local("");
    // Whenever the door waits for the keyboard, the operator presses Enter.
    run_clock_fast(0, [this](int) { ASSERT_EQ(::write(key_pipe_, "\r", 1), 1); });
    int lines = 0;
    Text<255> line;
    // The limit stops the loop if the file never reaches its end.
    while (input_file_active() && lines < 30000) {
        input_line(line, 80);
        EXPECT_NE(line, std::string_view("\xE3")) << "no byte of the file ends the session";
        ++lines;
    }
    EXPECT_FALSE(input_file_active());
    EXPECT_FALSE(door_session().disconnect_flag);
}

// A remote caller cannot answer the operator's question: he could name any file the door can
// read and have it typed back to him.
class InputFromFileCallerTest : public sysop_test::SysopTest {};

TEST_F(InputFromFileCallerTest, TheFileNameComesFromTheLocalKeyboardOnly) {
    write_file("KEYS.TXT", "abc");
    connect_caller();
    put(caller_fd_, "keys.txt\r");
    arrive({{3, false, "\r"}});  // the operator answers with Enter, after the caller typed
    type_local("\x1bi");
    EXPECT_EQ(get_key(), NO_KEY);
    EXPECT_FALSE(input_file_active()) << "the caller's answer is not taken";
    EXPECT_EQ(get_key(), 'k') << "the caller's bytes stay his input";

    type_local("\x1bi");
    type_local("keys.txt\r");
    EXPECT_EQ(get_key(), NO_KEY);
    EXPECT_TRUE(input_file_active()) << "the operator's answer is";
    // The rest of the caller's "keys.txt" is still waiting, but the file's keys come ahead of it.
    EXPECT_EQ(get_key(), 'a');
}

}  // namespace
