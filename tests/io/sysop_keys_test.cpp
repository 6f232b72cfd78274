// SPDX-License-Identifier: MIT
#include "io/sysop_keys.h"

#include <gmock/gmock.h>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "sysop_test_env.h"

namespace {

class SysopKeysTest : public sysop_test::SysopTest {
  protected:
    // Types an extended key at the local keyboard and lets get_key act on it.
    void press(std::string_view sequence) {
        type_local(sequence);
        EXPECT_EQ(get_key(), NO_KEY) << "an operator's key never reaches the game";
    }

    // Returns the stored characters themselves, so the tests check the two-character form " 0" or
    // "-1" and not just the flag decoded from it.
    std::string pcbsys_bytes(std::size_t offset, std::size_t size) {
        const auto& b = door_session().pcbsys.bytes;
        return std::string(b.begin() + static_cast<std::ptrdiff_t>(offset),
                           b.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
};

// ALT_F and ALT_B are split into two literals because f and b are hexadecimal digits: written in
// one piece, they would be taken into the \x escape before them.
constexpr std::string_view F3 = "\x1bOR", F4 = "\x1bOS", F7 = "\x1b[18~", F8 = "\x1b[19~",
                           F9 = "\x1b[20~", UP = "\x1b[A", DOWN = "\x1b[B", HOME = "\x1b[H",
                           PGUP = "\x1b[5~", PGDN = "\x1b[6~", ALT_X = "\x1bx", ALT_N = "\x1bn",
                           ALT_P = "\x1bp",
                           ALT_F =
                               "\x1b"
                               "f",
                           ALT_B =
                               "\x1b"
                               "b",
                           ALT_M = "\x1bm", SHIFT_F3 = "\x1b[1;2R";

TEST_F(SysopKeysTest, AKeyWithoutAnActionRedrawsTheNormalStatusLine) {
    door_session().caller_name = "ANNA LEE";
    for (std::string_view key : {"\x1bOP", "\x1bOQ", "\x1b[17~"}) {  // F1, F2, F6
        // The help line replaces the normal one first, so finding the caller's name again proves a
        // redraw.
        status_line(STATUS_KEY_HELP);
        local_gotoxy(10, 5);
        press(key);
        EXPECT_NE(screen_row(24).find("ANNA LEE"), std::string::npos) << key.substr(1);
        EXPECT_EQ(local_wherex(), 10) << "the cursor goes back";
        EXPECT_EQ(local_wherey(), 5);
    }
    EXPECT_EQ(sent(), "");
}

TEST_F(SysopKeysTest, TheScanCodeIsReadFromTheKeyboard) {
    type_local("\x1bOQ");  // F2: 0, then scan code 60
    // An extended key comes in two halves. The test takes the leading 0 itself, and
    // sysop_key_pressed has to fetch the scan code that is still waiting.
    EXPECT_EQ(local_read_key(), 0);
    sysop_key_pressed();
    EXPECT_FALSE(local_key_pressed()) << "both halves taken";
    EXPECT_TRUE(caller_io().status_shown);
}

TEST_F(SysopKeysTest, TwoCharacterSwitchesToggle) {
    struct Case {
        std::string_view key;
        std::size_t offset;
        std::string first;  // the switch after one press (it starts as initial_pcbsys_image)
        std::string second;
    };
    // The display switch starts on, so its first press gives " 0"; the other three start off and
    // give "-1".
    const Case cases[] = {
        {F3, PcbSysImage::PRINTER_FLAG, "-1", " 0"},
        {F4, PcbSysImage::PAGE_BELL_FLAG, "-1", " 0"},
        {F7, PcbSysImage::CALLER_ALARM_FLAG, "-1", " 0"},
        {F9, PcbSysImage::DISPLAY_FLAG, " 0", "-1"},
    };
    for (const Case& c : cases) {
        press(c.key);
        EXPECT_EQ(pcbsys_bytes(c.offset, 2), c.first) << c.offset;
        press(c.key);
        EXPECT_EQ(pcbsys_bytes(c.offset, 2), c.second) << c.offset;
    }
    // Two presses have left the printer switch at " 0", so it now holds "x0". Anything that is not
    // "-1" counts as off, and the next press turns it on.
    door_session().pcbsys.bytes[PcbSysImage::PRINTER_FLAG] = 'x';  // neither on nor off
    press(F3);
    EXPECT_EQ(pcbsys_bytes(PcbSysImage::PRINTER_FLAG, 2), "-1");
}

// F9 on again shows what the caller has: the screen as it stood, with what he was sent while
// the display was off.
TEST_F(SysopKeysTest, F9TwiceBlanksTheScreenAndBringsTheStatusLineBack) {
    door_session().caller_name = "ANNA LEE";
    status_open();
    display_line("on the screen");
    press(F9);
    EXPECT_FALSE(door_session().pcbsys.display_flag());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_row(row), "") << row;
    EXPECT_EQ(local_wherex(), 1);
    EXPECT_EQ(local_wherey(), 1);
    display_line("not copied");
    display("\x1b[10;5fmoved");
    EXPECT_EQ(screen_row(1), "");

    press(F9);
    EXPECT_EQ(pcbsys_bytes(PcbSysImage::DISPLAY_FLAG, 2), "-1");
    EXPECT_NE(screen_row(24).find("ANNA LEE"), std::string::npos);
    EXPECT_EQ(sent(), "on the screen\r\nnot copied\r\n\x1b[10;5fmoved")
        << "the caller received everything";
    bool first = false, second = false;
    for (int r = 1; r <= 23; ++r) {
        if (screen_row(r) == "on the screen") first = true;
        if (screen_row(r) == "not copied") second = true;
    }
    EXPECT_TRUE(first && second) << "the screen the caller has";
    EXPECT_EQ(screen_row(10), "    moved");
    EXPECT_EQ(local_wherex(), 10);
    EXPECT_EQ(local_wherey(), 10);
}

TEST_F(SysopKeysTest, TheNextCallFlagTakesTheLastLetterOrClears) {
    struct Case {
        std::vector<std::string_view> keys;
        char flag;
    };
    // A different letter replaces the one that is set, while the same letter again clears the flag
    // to a space: X then N leaves N, N then N leaves a space.
    const Case cases[] = {
        {{ALT_X}, 'X'},        {{ALT_X, ALT_N}, 'N'}, {{ALT_N, ALT_N}, ' '},
        {{ALT_X, ALT_X}, ' '}, {{ALT_N, ALT_X}, 'X'},
    };
    for (const Case& c : cases) {
        // The flag outlasts a case, so each one has to start from the cleared state.
        door_session().pcbsys.set_sysop_next_flag(' ');
        for (std::string_view key : c.keys) press(key);
        EXPECT_EQ(door_session().pcbsys.sysop_next_flag(), c.flag) << c.keys.size();
    }
}

TEST_F(SysopKeysTest, ArrowsGiveAndTakeFiveMinutes) {
    PcbSysImage& sys = door_session().pcbsys;
    sys.set_credit_minutes(0);
    for (int i = 0; i < 5; ++i) press(UP);
    EXPECT_EQ(sys.credit_minutes(), 25);
    // Seven presses take 35 minutes from the 25 given before, which leaves -10.
    for (int i = 0; i < 7; ++i) press(DOWN);
    EXPECT_EQ(sys.credit_minutes(), -10) << "the credit may go below zero";
}

TEST_F(SysopKeysTest, HomePgUpAndPgDnChooseTheLayout) {
    door_session().caller_name = "ANNA LEE";
    struct Case {
        std::string_view key;
        int row;
        std::string starts;
    };
    const Case cases[] = {
        {HOME, 24, " Alt- N=Next X=Exit"},
        {PGUP, 24, "       M.........1"},
        {PGDN, 25, "  C1: "},
        {F3, 24, " (Local) ANNA LEE"},
        {HOME, 24, " Alt- N=Next X=Exit"},
        {"\x1bOP", 24, " (Local) ANNA LEE"},  // F1, as the key help says, brings it back
    };
    door_session().baud_text = "Local";
    for (const Case& c : cases) {
        press(c.key);
        EXPECT_EQ(screen_row(c.row).substr(0, c.starts.size()), c.starts) << c.starts;
    }
}

TEST_F(SysopKeysTest, PrinterEchoAndTheCaptureFileToggle) {
    CallerIoState& io = caller_io();
    press(ALT_P);
    EXPECT_TRUE(io.printer_echo);
    press(ALT_P);
    EXPECT_FALSE(io.printer_echo);

    // The toggles below assume that capture starts switched on, so the test stops here if it does
    // not.
    ASSERT_TRUE(io.file_output);
    press(ALT_F);
    EXPECT_FALSE(io.file_output);
    display("not captured");
    press(ALT_F);
    EXPECT_TRUE(io.file_output);
    display("captured");
    // Text displayed while capture was off is lost to the file; switching it on again does not
    // bring it back.
    EXPECT_EQ(sent(), "captured");
}

TEST_F(SysopKeysTest, AltBShowsTheStackAndTheFreeHeapLocallyOnly) {
    local_gotoxy(1, 3);
    press(ALT_B);
    // The figures differ from run to run, so only their form is checked. The expression has to
    // match the whole row, which rules out other text beside them.
    EXPECT_THAT(screen_row(3), ::testing::MatchesRegex("[0-9]+/[0-9]+"));
    EXPECT_EQ(local_wherex(), 1);
    EXPECT_EQ(local_wherey(), 4) << "a line end follows";
    EXPECT_EQ(sent(), "");
}

TEST_F(SysopKeysTest, ShiftF3AnswersTheWaitingPromptWithMacro3) {
    // The texts count from 0, so Shift-F3 takes entry 2. The neighbouring entry holds a different
    // text, which would show up if the index were off by one.
    door_session().bbs.function_key_texts[2] = "macro three";
    door_session().bbs.function_key_texts[3] = "macro four";
    type_local(SHIFT_F3);
    prompt_and_read("Your move:", "");
    EXPECT_EQ(caller_io().command_line, std::string_view("MACRO THREE"));

    // Entry 9 belongs to Shift-F10. Its 200 characters exceed the key buffer, so 128 are kept and
    // the Enter that would complete the prompt finds no room.
    door_session().bbs.function_key_texts[9] = std::string(200, 'z');
    type_local("\x1b[34~");  // Shift-F10: cut to the buffer's 128, so no Enter follows
    EXPECT_EQ(get_key(), NO_KEY);
    EXPECT_EQ(caller_io().key_buffer, std::string_view(std::string(128, 'z')));
}

TEST_F(SysopKeysTest, F8EndsTheVisitAndLogsIt) {
    type_local(F8);
    Text<255> line;
    input_line(line, 20);
    EXPECT_TRUE(door_session().disconnect_flag);
    // The caller of input_line gets this one character in place of typed text and can tell by it
    // that the session is over.
    EXPECT_EQ(line, std::string_view("\xE3")) << "the input ends as for a lost carrier";
    EXPECT_EQ(sent(), "\r\nAutomatic Disconnect Completed!\r\n");
    EXPECT_EQ(caller_log(), log_entry("Automatic Disconnect Completed!"));
}

TEST_F(SysopKeysTest, AltMDuringAskRepeatAsksAgain) {
    door_session().bbs.node_status_path = "NOFILE.DAT";  // nothing shown, but Enter follows
    // The keys come while input_line waits.
    run_clock_fast(100, [this](int waits) {
        // Alt-M comes at wait 3 and its Enter ends the first question with an empty answer. "yes"
        // comes at wait 30, when the repeated question is waiting; at other waits nothing is
        // typed.
        std::string_view keys = waits == 3 ? ALT_M : waits == 30 ? "yes\r" : "";
        if (!keys.empty()) {
            ASSERT_EQ(::write(key_pipe_, keys.data(), keys.size()),
                      static_cast<ssize_t>(keys.size()));
        }
    });
    ask_repeat("Again?", "(Y/N)");
    EXPECT_EQ(caller_io().command_line, std::string_view("YES"));
    // The first question ends with the bare Enter, the second echoes the answer as typed. Only
    // command_line holds it in capitals.
    EXPECT_EQ(sent(), "Again? (Y/N)\r\nAgain? (Y/N)yes\r\n");
}

}  // namespace
