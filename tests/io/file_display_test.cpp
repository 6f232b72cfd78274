// SPDX-License-Identifier: MIT
#include "io/file_display.h"

#include <set>

#include "io/caller_output.h"
#include "io_test_env.h"

namespace {

using io_test::esc;

// Shows small screen files to a caller and compares what was sent with what the file, the session
// and the caller's answers call for. A test writes its files into the scratch directory, which is
// also the current one, sets the session fields, calls display_file or display_file_as and
// collects the output with sent(). Because sent() also empties the capture, a call whose result is
// ignored discards earlier output before the next case. Tables of cases reset the caller's I/O
// record each time, so that line counts and typed answers do not carry over.
class FileDisplayTest : public io_test::IoTest {
  protected:
    // Counts CR LF pairs; a CR or LF on its own adds nothing.
    static std::size_t line_ends(std::string_view text) {
        std::size_t n = 0;
        for (std::size_t p = text.find("\r\n"); p != std::string_view::npos;
             p = text.find("\r\n", p + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(FileDisplayTest, TheBestVariantIsChosen) {
    struct Case {
        bool ansi;
        std::set<std::string> present;
        std::string shown;  // empty: nothing
    };
    const std::set<std::string> all = {"XG.SPA", "XG", "X.SPA", "X"};
    // With ANSI graphics the G is worth more than the language: XG wins over X.SPA when XG.SPA is
    // absent. Without graphics the G files are passed over even when they exist.
    const Case cases[] = {
        {true, all, "XG.SPA"},
        {true, {"XG", "X.SPA", "X"}, "XG"},
        {true, {"X.SPA", "X"}, "X.SPA"},
        {true, {"X"}, "X"},
        {false, all, "X.SPA"},
        {false, {"XG", "X"}, "X"},
        {true, {}, ""},
    };
    door_session().language = ".SPA";
    for (const Case& c : cases) {
        // Files from the case before would otherwise still be found. Removing a name that does not
        // exist is no error.
        for (const std::string& name : all) std::filesystem::remove(dir_ / name);
        // Each file holds its own name, so the output tells which one was chosen.
        for (const std::string& name : c.present) write_file(name, "[" + name + "]\r\n");
        door_session().ansi_graphics = c.ansi;
        reset_caller_io();
        sent();
        display_file("X");
        std::string out = sent();
        if (c.shown.empty()) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find("[" + c.shown + "]\r\n"), std::string::npos) << c.shown;
            // A single line end shows that no second variant was sent as well.
            EXPECT_EQ(line_ends(out), 1u) << c.shown;
        }
    }
}

TEST_F(FileDisplayTest, LinesAndTheEndOfTheFile) {
    struct Case {
        const char* what;
        int mode;
        std::string file;
        std::string sent;
    };
    const std::string long_line(300, 'w');
    // In the commented mode a whole line keeps its macros unfilled, while a last line without a
    // line end has them filled, so the same $FIRST$ comes out both ways in one case.
    const Case cases[] = {
        {"lines end in CR LF", DISPLAY_RAW, "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"a last line without a line end", DISPLAY_RAW, "one\r\nlast", "one\r\nlast"},
        {"nothing after a Ctrl-Z", DISPLAY_RAW, "one\r\ntwo\x1athree\r\n", "one\r\ntwo"},
        {"LF-only lines run together", DISPLAY_RAW, "a\nb\nc\n", "abc"},
        {"a lone CR ends a line", DISPLAY_RAW, "a\rb", "a\r\nb"},
        {"a line longer than a block", DISPLAY_RAW, long_line + "\r\nend\r\n",
         long_line + "\r\nend\r\n"},
        {"mode 1 keeps a leading ;", DISPLAY_RAW, ";note\r\n", ";note\r\n"},
        {"mode 2 shows a leading ; as a space", DISPLAY_COMMENTED, ";note\r\nx;y\r\n",
         " note\r\nx;y\r\n"},
        {"mode 2 fills no macros in whole lines", DISPLAY_COMMENTED, "$FIRST$\r\n$FIRST$",
         "$FIRST$\r\nSYSOP"},
        {"mode 1 fills macros", DISPLAY_RAW, "Hi $FIRST$!\r\n", "Hi SYSOP!\r\n"},
    };
    // Set once before the loop: this belongs to the session, which reset_caller_io leaves alone.
    door_session().caller_first_name = "SYSOP";
    for (const Case& c : cases) {
        write_file("SCREEN", c.file);
        reset_caller_io();
        sent();
        display_file_as("SCREEN", c.mode);
        EXPECT_EQ(sent(), c.sent) << c.what;
    }
}

TEST_F(FileDisplayTest, AClearScreenStartsANewPageAndTheStatusLineComesBack) {
    write_file("ART", esc("[2J") + "Hello\r\n");
    door_session().ansi_graphics = true;
    status_open();
    ASSERT_TRUE(caller_io().status_shown);
    // Starting from 10 tells the two outcomes apart: the one line after the clear leaves 1, while
    // without a new page it would leave 11.
    caller_io().line_counter = 10;
    display_file("ART");
    std::string out = sent();
    EXPECT_EQ(out, esc("[0m") + esc("[2J") + "Hello\r\n");
    EXPECT_EQ(caller_io().line_counter, 1) << "counted from 0 after the clear";
    EXPECT_TRUE(caller_io().status_shown);
    EXPECT_EQ(local_screen().window_bottom, STATUS_WINDOW_BOTTOM);
}

TEST_F(FileDisplayTest, ColourCodesAfterAFileAreAlwaysSent) {
    write_file("ART", esc("[1;33m") + "gold\r\n");
    door_session().ansi_graphics = true;
    // Makes yellow the current colour first, so the call after the file asks for a colour that is
    // already set. The full sequence must still come back, since the escapes in a file can change
    // the colour on the caller's screen.
    std::string before = yellow();
    EXPECT_FALSE(before.empty());
    display_file("ART");
    EXPECT_EQ(yellow(), esc("[1;33m"));
}

TEST_F(FileDisplayTest, PagingStopsOrRunsOnAtMore) {
    std::string file;
    for (int i = 1; i <= 60; ++i) file += "line " + std::to_string(i) + "\r\n";
    write_file("LONG", file);
    door_session().user.set_page_length(23);
    struct Case {
        std::string answer;
        std::size_t lines;
        std::size_t asked;
    };
    const Case cases[] = {
        {"n\r", 24, 1},
        {"ns\r", 60, 1},
        {"\r\r", 60, 2},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        sent();
        // The answers wait in the key buffer before the display starts, and go in after the reset
        // so that it cannot wipe them.
        caller_io().key_buffer = c.answer;
        display_file("LONG");
        std::string out = sent();
        std::size_t asked = 0;
        for (std::size_t p = out.find(" left) "); p != std::string::npos;
             p = out.find(" left) ", p + 1)) {
            ++asked;
        }
        EXPECT_EQ(asked, c.asked) << c.answer;
        EXPECT_EQ(line_ends(out), c.lines) << c.answer;
        EXPECT_NE(out.find("line " + std::to_string(c.lines) + "\r\n"), std::string::npos);
    }
}

// A league of 64 boards lists 38,406 lines: shown whole without pauses (page length 0) and
// after a non-stop answer, where only a stop may end it.
TEST_F(FileDisplayTest, AFileOfAnyLengthIsShownWholeWithoutPausesOrNonStop) {
    // More than 32,767, the largest signed 16-bit value, so a line count of that size would
    // overflow on the way.
    constexpr std::size_t LINES = 38406;
    std::string file;
    for (std::size_t i = 1; i <= LINES; ++i) file += "line " + std::to_string(i) + "\r\n";
    write_file("LONG", file);
    struct Case {
        int page_length;
        std::string answer;
    } const cases[] = {{0, ""}, {23, "ns\r"}};
    for (const Case& c : cases) {
        reset_caller_io();
        door_session().user.set_page_length(static_cast<std::uint8_t>(c.page_length));
        sent();
        caller_io().key_buffer = c.answer;
        display_file("LONG");
        std::string out = sent();
        EXPECT_EQ(line_ends(out), LINES) << c.page_length;
        EXPECT_NE(out.find("line " + std::to_string(LINES) + "\r\n"), std::string::npos);
        // A counter that climbed to ABORT_LINES would itself read as a stop, so it has to stay
        // below that during a long run.
        EXPECT_LT(caller_io().line_counter, ABORT_LINES);
    }
}

TEST_F(FileDisplayTest, StoppedOutputShowsNothing) {
    write_file("SCREEN", "text\r\n");
    // The stop is recorded in the line counter itself, so this value alone must silence a file
    // that exists.
    caller_io().line_counter = ABORT_LINES;
    display_file("SCREEN");
    EXPECT_EQ(sent(), "");
}

}  // namespace
