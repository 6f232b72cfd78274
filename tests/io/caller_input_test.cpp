// SPDX-License-Identifier: MIT
#include "io/caller_input.h"

#include <time.h>

#include <algorithm>
#include <memory>

#include "io/caller_output.h"
#include "io_test_env.h"
#include "util/date_time.h"

namespace {

// Feeds keys to the caller input routines and checks the line they return, the text sent to the
// caller and the local screen. Keys arrive by two routes: stuffed in key_buffer, or typed at the
// local keyboard, where a wait source can hold them back until the door waits. The tests share the
// state behind caller_io() and door_session(), so most loops reset the former and empty sent()
// before a case. Time-outs run on a fast clock; the last two tests wait in real time and measure
// processor time.
constexpr std::string_view CANCEL = "\x18\x18\x18";

class CallerInputTest : public io_test::IoTest {
  protected:
    // Runs the line editor over keys stuffed in key_buffer.
    std::string edit(std::string_view keys, int max_length) {
        caller_io().key_buffer = keys;
        // The line starts with old text, so a result without "junk" shows that the editor replaces
        // what the variable held.
        Text<255> line("junk");
        input_line(line, max_length);
        return line.str();
    }

    // Types the keys at the local keyboard once the door first waits.
    void type_when_waiting(std::string keys) {
        platform::WaitSource typist;
        // There is no descriptor to watch and no event wanted: the source exists just to have
        // on_ready called when the door waits.
        typist.fd = [] { return -1; };
        typist.wanted = [] { return 0u; };
        // The idle wait calls a copy of the callback: the mark must be shared.
        auto done = std::make_shared<bool>(false);
        // The callback runs after this function has returned, so it holds keys and the mark by
        // value; references to them would dangle.
        typist.on_ready = [this, keys, done](unsigned) {
            if (*done) return;
            *done = true;
            type_local(keys);
        };
        platform::add_wait_source(std::move(typist));
    }

    static std::size_t count(std::string_view text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t p = text.find(what); p != std::string_view::npos;
             p = text.find(what, p + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(CallerInputTest, StuffedKeysComeFirstInOrder) {
    caller_io().key_buffer = "AB";
    EXPECT_EQ(get_key(), 'A');
    EXPECT_EQ(get_key(), 'B');
    EXPECT_TRUE(caller_io().key_buffer.empty());
}

TEST_F(CallerInputTest, LocalKeysAndTheirSpecialCodes) {
    struct Case {
        const char* what;
        std::string typed;
        std::uint8_t key;
    };
    // 227 is the code get_key gives for a lost carrier, so the same byte from the local keyboard
    // must become NO_KEY, or it would look like a hang-up.
    const Case cases[] = {
        {"a plain key", "q", 'q'},
        {"an operator's key is handled and gives 255", "\x1bOP", NO_KEY},
        {"a local 227 is no key", "\xE3", NO_KEY},
    };
    for (const Case& c : cases) {
        // The flag starts out true, so that the check below sees get_key clear it for a local key.
        caller_io().remote_key = true;
        type_local(c.typed);
        EXPECT_EQ(get_key(), c.key) << c.what;
        EXPECT_FALSE(caller_io().remote_key) << c.what;
        // ESC O P is three bytes but one key: none of them may be left to be read as the next key.
        EXPECT_FALSE(local_key_pressed()) << c.what;
    }
}

TEST_F(CallerInputTest, AnEndingSessionGives227AtOnce) {
    door_session().disconnect_flag = true;
    EXPECT_EQ(get_key(), CARRIER_LOST_KEY);
    Text<255> line;
    input_line(line, 10);
    // An ended session is reported as a line holding the one character 227, which a caller of
    // input_line can tell from an empty answer.
    EXPECT_EQ(line, std::string_view("\xE3"));
}

TEST_F(CallerInputTest, LineEditorRules) {
    struct Case {
        const char* what;
        std::string keys;
        int max_length;
        bool accept_all;
        std::string line;
        std::string sent;  // empty: not checked
    };
    // Backspace, space, backspace: blanks the last cell and leaves the cursor on it.
    const std::string rub = "\b \b";
    // TAB fills up to the next multiple of 8, so 3 characters take 5 spaces and 8 take 8, but a
    // limit of 5 leaves room for just 2. At a limit of 2 the c of "abc" is refused with a bell and
    // Enter still ends the line. 227 replaces what was typed, while Ctrl-K keeps it. Some literals
    // are split because a hex escape would otherwise swallow a following letter such as the b in
    // "\x80b".
    const Case cases[] = {
        {"plain line", "abc\r", 20, false, "abc", "abc"},
        {"TAB at length 3 adds 5 spaces", "abc\t\r", 20, false, "abc     ", ""},
        {"TAB at length 8 goes to 16", "abcdefgh\t\r", 20, false, "abcdefgh        ", ""},
        {"TAB stops at a full line", "abc\t\r", 5, false, "abc  ", ""},
        {"ESC erases the whole line",
         "abc\x1b"
         "d\r",
         20, false, "d", "abc" + rub + rub + rub + "d"},
        {"BS and DEL drop one character", "abc\b\x7f\r", 20, false, "a", "abc" + rub + rub},
        {"BS on an empty line shows nothing", "\ba\r", 20, false, "a", "a"},
        {"the filter drops some upper-half characters",
         "a\x80"
         "b\xb3\xe0\xfa\xfb\r",
         20, false, "ab\xb3\xfa", "ab\xb3\xfa"},
        {"every character when the BBS accepts all", "a\x80\xe0\r", 20, true, "a\x80\xe0", ""},
        {"a full line rings the bell", "abc\r", 2, false, "ab", "ab\a"},
        {"other control characters cancel a half sequence", "a\x01\r", 20, false, "a",
         "a" + std::string(CANCEL)},
        {"LF and 255 are nothing",
         "a\n\xff"
         "b\r",
         20, false, "ab", "ab"},
        {"227 ends the line at once",
         "ab\xe3"
         "cd\r",
         20, false, "\xe3", "ab"},
        {"Ctrl-K stops output and answers Enter",
         "ab\x0b"
         "cd",
         20, false, "ab", "ab"},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        // Reading sent() here throws away earlier output, so the comparison below covers this case
        // alone.
        sent();
        // Set in every round, so that the one case that accepts all characters does not change the
        // filter for those after it.
        door_session().bbs.accept_all_chars = c.accept_all;
        EXPECT_EQ(edit(c.keys, c.max_length), c.line) << c.what;
        std::string out = sent();
        if (!c.sent.empty()) {
            EXPECT_EQ(out, c.sent) << c.what;
        }
        // Ctrl-K leaves the mark of stopped output in line_counter; the other ways to end a line
        // leave it at 1.
        EXPECT_EQ(caller_io().line_counter,
                  c.keys.find('\x0b') != std::string::npos ? ABORT_LINES : 1)
            << c.what;
    }
}

// A control character typed into an entry (NUL, ^A, ^C, ^D, ^Z): the three CANs go out for a
// half-received sequence, then the cursor is put back on its column from the line's start
// and the cells the CANs may show in are blanked. On the local screen, which shows a CAN as
// ANSI.SYS does (a glyph), nothing stays behind; the prompt and the entry stand whole.
TEST_F(CallerInputTest, AControlCharacterCancelsAndLeavesThePromptAndTheEntryStanding) {
    door_session().ansi_graphics = true;
    for (char control : {'\0', '\x01', '\x03', '\x04', '\x1a'}) {
        reset_caller_io();
        local_gotoxy(1, 5);
        sent();
        display("Your move? ");
        // Joining std::string and char keeps a NUL as a real character; inside a plain literal it
        // would end the text.
        caller_io().key_buffer = std::string("1") + control + "2\r";
        Text<255> line;
        input_line(line, 5);
        EXPECT_EQ(line, std::string_view("12")) << int{control};
        // The prompt takes 11 columns and the "1" one more, so the cursor stood on column 13. The
        // return and a move of 12 bring it back there, three spaces blank the cells, and three
        // backspaces return to it before the "2" is shown.
        EXPECT_EQ(sent(), "Your move? \x1b[0m1\x18\x18\x18\r\x1b[12C   \b\b\b2") << int{control};
        EXPECT_EQ(screen_row(5), "Your move? 12") << int{control};
        EXPECT_EQ(local_wherex(), 14) << int{control};
    }
    // At the line's start no move is needed; before column 80 fewer cells are blanked.
    local_gotoxy(1, 6);
    caller_io().key_buffer = "\x01\r";
    Text<255> line;
    input_line(line, 5);
    EXPECT_EQ(sent(), "\x18\x18\x18\r   \b\b\b");
    // From column 79 a single blank is written, since one in column 80 could wrap the cursor to
    // the next row. A move of 78 from column 1 leads back to 79.
    local_gotoxy(79, 6);
    caller_io().key_buffer = "\x01\r";
    input_line(line, 5);
    EXPECT_EQ(sent(), "\x18\x18\x18\r\x1b[78C \b");
}

TEST_F(CallerInputTest, StaleStuffedKeysAreDroppedAfterStoppedOutput) {
    // With output stopped, the stuffed keys were meant for prompts the caller has not seen, so
    // input_line must not take "old" as the answer.
    caller_io().line_counter = ABORT_LINES;
    caller_io().key_buffer = "old\r";
    // The new answer has to come through the keyboard after the wait begins; stuffed beforehand it
    // would be dropped along with the old one.
    type_when_waiting("new\r");
    Text<255> line;
    input_line(line, 20);
    EXPECT_EQ(line, std::string_view("new"));
}

TEST_F(CallerInputTest, AnOperatorsKeyDuringInputIsNotPartOfTheLine) {
    // Each operator key reaches the editor as NO_KEY, which it passes over, so the letters on both
    // sides join into one line.
    type_when_waiting("\x1bOPa\x1bOPb\r");
    Text<255> line;
    input_line(line, 20);
    EXPECT_EQ(line, std::string_view("ab"));
}

TEST_F(CallerInputTest, QuickAnswerMode) {
    struct Case {
        const char* what;
        std::string allowed;
        std::string keys;
        std::string line;
        std::string left;  // keys still stuffed afterwards
    };
    // With N allowed, Y lies outside the set and ends the input without Enter, leaving the z for
    // the next read. N might begin a longer answer, so the S is read too, and S ends it. After a
    // leading ';' the line needs its Enter again.
    const Case cases[] = {
        {"a key outside the allowed set ends the input", "N", "Yz", "Y", "z"},
        {"an allowed key waits for more", "N", "NSz", "NS", "z"},
        {"digits do not end it", "N", "12Y", "12Y", ""},
        {"';' ends quick answers for the line", "N", ";YZ\rq", ";YZ", "q"},
        {"with the default allowed set the mode is off", std::string(DEFAULT_ALLOWED_SET), "Yz\r",
         "Yz", ""},
    };
    // Set once for the whole loop: the flag belongs to the session's user record and has to
    // outlast reset_caller_io.
    door_session().user.set_door_flags(QUICK_ANSWER_FLAG);
    for (const Case& c : cases) {
        reset_caller_io();
        caller_io().allowed_set = c.allowed;
        EXPECT_EQ(edit(c.keys, 20), c.line) << c.what;
        EXPECT_EQ(caller_io().key_buffer, c.left) << c.what;
    }

    // Without the caller's flag the allowed set changes nothing.
    door_session().user.set_door_flags(0);
    reset_caller_io();
    caller_io().allowed_set = "N";
    // The same keys gave just "Y" in the first case above; without the flag the line runs on to
    // Enter.
    EXPECT_EQ(edit("Yz\r", 20), "Yz");
}

TEST_F(CallerInputTest, QuickAnswerWaitsTwoSecondsThenTakesTheLine) {
    door_session().user.set_door_flags(QUICK_ANSWER_FLAG);
    caller_io().allowed_set = "N";
    // The argument is the clock's step in milliseconds for each wait, so the two seconds pass in
    // about twenty waits, and the upper bound below leaves room for overshoot.
    run_clock_fast(100);
    std::int32_t start = millis_now();
    EXPECT_EQ(edit("N", 20), "N");
    std::int32_t waited = millis_now() - start;
    EXPECT_GE(waited, 2000);
    EXPECT_LT(waited, 2500);
    // The shade block marks each wait and is rubbed out after it.
    EXPECT_EQ(sent(), "\xb0\b \bN\xb0\b \b");
}

TEST_F(CallerInputTest, QuickAnswerCountsTowardsTheKeyboardTimeOut) {
    DoorSession& s = door_session();
    s.user.set_door_flags(QUICK_ANSWER_FLAG);
    s.bbs.inactivity_minutes = 1;
    caller_io().allowed_set = "N";
    // No key is typed at all, so the two-second waits add up to the one-minute limit. Those with
    // 28 down to 2 seconds left make the fourteen bells counted below.
    run_clock_fast(250);
    Text<255> line;
    input_line(line, 20);
    EXPECT_EQ(line, std::string_view("\xE3"));
    EXPECT_TRUE(s.disconnect_flag);
    std::string out = sent();
    EXPECT_NE(out.find("Keyboard Time Expired!"), std::string::npos);
    // Below 30 seconds left every wait rings: 28, 26, ... 2 seconds left.
    EXPECT_EQ(count(out, "\a"), 14u);
}

TEST_F(CallerInputTest, ReadAnswerUpperCasesAndFindsNonStop) {
    struct Case {
        const char* what;
        std::string keys;
        std::string answer;
        bool nonstop;
    };
    // A closing NS is cut off and turns on non-stop output if a space or ';' stands before it and
    // an answer before that. In "a ns ns" the first NS is not at the end, so the whole line stays
    // an answer.
    const Case cases[] = {
        {"N NS", "n ns\r", "N", true},
        {";NS", "yes;ns\r", "YES", true},
        {"NS alone is an answer", "ns\r", "NS", false},
        {"NS not at the end", "a nsx\r", "A NSX", false},
        {"only the first NS is looked at", "a ns ns\r", "A NS NS", false},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        caller_io().key_buffer = c.keys;
        read_answer(0);
        EXPECT_EQ(caller_io().command_line, std::string_view(c.answer)) << c.what;
        EXPECT_EQ(caller_io().line_counter, c.nonstop ? NONSTOP_LINES : 2) << c.what;
    }
}

TEST_F(CallerInputTest, ReadAnswerErasesThePromptAndTheAnswer) {
    caller_io().key_buffer = "ab\r";
    read_answer(10);
    // The argument is the width of the prompt: 10 columns and the 2 typed characters make the 12
    // blanks between the two returns.
    EXPECT_EQ(sent(), "ab\r" + std::string(12, ' ') + "\r");
}

TEST_F(CallerInputTest, PromptAndReadKeepsThePromptOutOfTheCaptureAndPrinter) {
    door_session().ansi_graphics = true;
    caller_io().key_buffer = "x\r";
    local_gotoxy(1, 5);
    prompt_and_read("Name:", "(Enter)=none?");
    EXPECT_EQ(caller_io().command_line, std::string_view("X"));
    EXPECT_EQ(caller_io().line_counter, 1);
    // The capture must be on after the prompt, or the text that follows would be missing from it.
    EXPECT_TRUE(caller_io().file_output);
    EXPECT_FALSE(caller_io().printer_echo);
    EXPECT_EQ(sent(), "");
    // Shown locally, then erased with the answer.
    EXPECT_EQ(screen_row(5), "");
}

TEST_F(CallerInputTest, AskRepeatAsksAgainAfterStoppedOutput) {
    // The first answer is cut short by Ctrl-K (output stopped): the prompt comes again.
    caller_io().key_buffer = "a\x0b";
    // The second answer is typed during the wait, because keys stuffed before output was stopped
    // are dropped.
    type_when_waiting("b\r");
    ask_repeat("Which:", "(A)/(B)?");
    // The "A" read before Ctrl-K is discarded and not joined to the second answer.
    EXPECT_EQ(caller_io().command_line, std::string_view("B"));
    EXPECT_EQ(count(sent(), "Which:"), 2u);
}

TEST_F(CallerInputTest, AskOptionalOffersNone) {
    caller_io().key_buffer = "\r";
    ask_optional("Files:", "(U)nflag, ");
    // The allowed set must be back at its default, or quick answers would apply the set of this
    // prompt to the next one.
    EXPECT_EQ(caller_io().allowed_set.view(), DEFAULT_ALLOWED_SET);
    EXPECT_EQ(sent(), "Files: (U)nflag, (Enter)=none? \r\n");
}

TEST_F(CallerInputTest, WaitForEnterForgetsTheAnswer) {
    // Both fields start filled, so that finding them empty proves they were cleared.
    caller_io().command_line = "OLD";
    caller_io().command_word = "OLD";
    caller_io().key_buffer = "xyz\r";
    wait_for_enter();
    EXPECT_TRUE(caller_io().command_line.empty());
    EXPECT_TRUE(caller_io().command_word.empty());
    // The xyz typed before Enter is not echoed; the caller gets just the new line.
    EXPECT_EQ(sent(), "\r\n");
}

TEST_F(CallerInputTest, MoreCheckAnswers) {
    struct Case {
        const char* what;
        std::string keys;
        bool stop;
        std::int16_t line_counter;
        std::size_t asked;
    };
    // The first word decides, with leading spaces skipped and a comma ending it, so "  y,n" is Y.
    // Unlike read_answer, "n ns" does not turn on non-stop output here: it stops. An unknown
    // answer such as X brings the prompt a second time.
    const Case cases[] = {
        {"Enter continues", "\r", false, 1, 1},
        {"Y continues", "y\r", false, 1, 1},
        {"YES continues", "yes\r", false, 1, 1},
        {"N stops", "n\r", true, ABORT_LINES, 1},
        {"NS is non-stop", "ns\r", false, NONSTOP_LINES, 1},
        {"N NS is N here", "n ns\r", true, ABORT_LINES, 1},
        {"X asks again", "x\ry\r", false, 1, 2},
        {"the first word counts", "  y,n\r", false, 1, 1},
    };
    door_session().user.set_page_length(23);
    for (const Case& c : cases) {
        reset_caller_io();
        sent();
        // One more than the page length of 23, which makes the page full; the next test shows that
        // 23 itself does not ask yet.
        caller_io().line_counter = 24;
        // The prompt interrupts output in the middle of a command, so the command line already
        // being worked on must survive it.
        caller_io().command_line = "KEPT";
        caller_io().key_buffer = c.keys;
        EXPECT_EQ(more_check(), c.stop) << c.what;
        EXPECT_EQ(caller_io().line_counter, c.line_counter) << c.what;
        EXPECT_EQ(caller_io().command_line, std::string_view("KEPT")) << c.what;
        // The text " left) " is part of the prompt, so counting it counts how often the question
        // was put.
        EXPECT_EQ(count(sent(), " left) "), c.asked) << c.what;
    }
}

TEST_F(CallerInputTest, MoreCheckAsksOnlyWhenAPageIsFull) {
    struct Case {
        const char* what;
        int page_length;
        std::int16_t line_counter;
        bool no_paging;
        bool disconnect;
        bool stop;
    };
    const Case cases[] = {
        {"page length 10 never asks", 10, 500, false, false, false},
        {"the page is not full yet", 23, 23, false, false, false},
        {"no paging", 23, 500, true, false, false},
        {"stopped output", 23, ABORT_LINES, false, false, true},
        {"an ending session", 23, 24, false, true, true},
    };
    for (const Case& c : cases) {
        reset_caller_io();
        sent();
        DoorSession& s = door_session();
        s.user.set_page_length(static_cast<std::uint8_t>(c.page_length));
        s.no_paging = c.no_paging;
        s.disconnect_flag = c.disconnect;
        caller_io().line_counter = c.line_counter;
        // These keys are bait: a prompt that came up would read the "n" and empty the buffer,
        // which the check below would notice.
        caller_io().key_buffer = "n\r";
        EXPECT_EQ(more_check(), c.stop) << c.what;
        EXPECT_EQ(caller_io().key_buffer, std::string_view("n\r")) << c.what << ": no prompt";
        EXPECT_EQ(sent(), "") << c.what;
    }
}

TEST_F(CallerInputTest, MoreCheckQuickAnswers) {
    door_session().user.set_page_length(23);
    door_session().user.set_door_flags(QUICK_ANSWER_FLAG);
    caller_io().line_counter = 24;
    // The test sets no allowed set itself, so the lone Y can end the answer just because
    // more_check chooses one for its prompt.
    caller_io().key_buffer = "Y";  // no Enter needed
    EXPECT_FALSE(more_check());
    EXPECT_EQ(caller_io().line_counter, 1);
}

TEST_F(CallerInputTest, MoreCheckFlagsFiles) {
    door_session().user.set_page_length(23);
    caller_io().line_counter = 24;
    // The first line flags two files, after which the question comes again and the bare Enter
    // continues. Names are stored in upper case.
    caller_io().key_buffer = "f a.zip b.zip\r\r";
    EXPECT_FALSE(more_check());
    EXPECT_EQ(flagged_files(), std::string_view("A.ZIP B.ZIP"));

    // F alone asks for the names.
    caller_io().line_counter = 24;
    // F alone leads to a second prompt, which takes "c.zip"; the "y" then answers the page
    // question. The new name joins those flagged before.
    caller_io().key_buffer = "f\rc.zip\ry\r";
    EXPECT_FALSE(more_check());
    EXPECT_EQ(flagged_files(), std::string_view("A.ZIP B.ZIP C.ZIP"));
    EXPECT_NE(sent().find("Filename(s) to flag:"), std::string::npos);
}

TEST_F(CallerInputTest, AScreenTakenByTheOperatorStopsOutputAndAnswersNothing) {
    caller_io().key_buffer = "abc";
    screen_taken_by_operator();
    // The caller's keys are not used up as an answer here. With output marked as stopped, the next
    // input_line drops them as stale.
    EXPECT_EQ(caller_io().key_buffer, std::string_view("abc"));
    EXPECT_EQ(caller_io().line_counter, ABORT_LINES);
}

TEST_F(CallerInputTest, KeyReadyAndTimedKeys) {
    EXPECT_FALSE(key_ready());
    caller_io().key_buffer = "k";
    EXPECT_TRUE(key_ready());
    EXPECT_EQ(get_key_timed(1000), 'k');

    run_clock_fast(100);
    std::int32_t start = millis_now();
    // A time-out gives NO_KEY, the same value as a key that was handled elsewhere.
    EXPECT_EQ(get_key_timed(1000), NO_KEY);
    EXPECT_GE(millis_now() - start, 1000);

    type_local("z");
    EXPECT_TRUE(key_ready());
    EXPECT_EQ(get_key_timed(1000), 'z');
}

TEST_F(CallerInputTest, AnIdleCallerHearsBellsUntilTheKeyboardTimeOut) {
    door_session().bbs.inactivity_minutes = 3;
    // Half a second for each wait divides whole seconds evenly, so the time-out can be checked as
    // exactly 180 seconds.
    run_clock_fast(500);
    std::int32_t start = seconds_now();
    // A value set before the wait, so that one changed during the time-out and not restored would
    // show.
    door_session().activity_code = '5';
    EXPECT_EQ(get_key(), CARRIER_LOST_KEY);
    EXPECT_EQ(seconds_now() - start, 180);
    EXPECT_TRUE(door_session().disconnect_flag);
    // Two bells in the first minute and four in each of the other two make the ten expected.
    std::string out = sent();
    // Bells at 55 and 58, then at 2, 30, 55 and 58 past each further minute.
    EXPECT_EQ(count(out, "\a"), 10u);
    EXPECT_NE(out.find("\r\nKeyboard Time Expired!\r\n"), std::string::npos);
    EXPECT_EQ(door_session().activity_code, '5') << "the activity is put back";
}

TEST_F(CallerInputTest, AChatKeepsTheIdleCountFromRunningOut) {
    door_session().bbs.inactivity_minutes = 1;
    set_chat_active(true);
    // 400 waits of 500 ms are 200 seconds, well past the one-minute limit that would end the
    // session without the chat.
    run_clock_fast(500, [this](int waits) {
        if (waits == 400) type_local("z");  // after 200 seconds
    });
    EXPECT_EQ(get_key(), 'z');
    EXPECT_FALSE(door_session().disconnect_flag);
    EXPECT_EQ(count(sent(), "\a"), 0u);
}

TEST_F(CallerInputTest, TheTimeWarningComesOnceForEachNewValueBelowFive) {
    DoorSession& s = door_session();
    s.mode_letter = '-';
    // 10:00 is minute 600, the same as the logon minute set below. No time has been used and there
    // is no credit, so the minutes left equal the minutes allowed in each case.
    platform::set_test_clock(
        platform::DosDateTime{platform::DosDate{2024, 5, 6}, platform::DosTime{10, 0, 0, 0}});
    s.last_clock_sample = seconds_now();
    s.pcbsys.set_prior_used(0);
    s.pcbsys.set_conference_add_time(0);
    s.pcbsys.set_credit_minutes(0);
    s.pcbsys.set_logon_minute(600);
    struct Case {
        std::int16_t allowed;
        std::string warning;  // empty: none
        std::int16_t last_warned;
    };
    // 7 is recorded without a warning, 3 warns, a second 3 stays silent because it equals
    // last_warned, and 1 warns again with "minute" in the singular.
    const Case cases[] = {
        {7, "", 7},
        {3, "\r\nWarning: Automatic disconnect in (3) minutes!\r\n\a", 3},
        {3, "", 3},
        {1, "\r\nWarning: Automatic disconnect in (1) minute!\r\n\a", 1},
    };
    // No reset between the rounds: last_warned must carry over, or the second 3 would warn again.
    for (const Case& c : cases) {
        s.pcbsys.set_time_allowed(c.allowed);
        caller_io().key_buffer = "a\r";
        Text<255> line;
        input_line(line, 10);
        EXPECT_EQ(sent(), "a" + c.warning) << c.allowed;
        EXPECT_EQ(caller_io().last_warned, c.last_warned);
    }
}

TEST_F(CallerInputTest, DelayPromptShowsLocallyAndWaitsFifteenSeconds) {
    run_clock_fast(111);  // one wait for each tenth of a second (the clock steps by 10 ms)
    std::int32_t start = millis_now();
    delay_prompt();
    std::int32_t waited = millis_now() - start;
    EXPECT_GE(waited, 15000);
    EXPECT_LT(waited, 17500);
    EXPECT_EQ(screen_row(1), "(15 second delay) Press (Enter):");
    EXPECT_EQ(platform::pc_screen().bells, 2u);
    // The prompt and its two bells are for the local screen; nothing goes out to the caller.
    EXPECT_EQ(sent(), "");

    // A key held down skips the waits and is left unread.
    type_local("\r");
    // The key is already waiting when the prompt starts, so hardly any time may pass even on the
    // fast clock.
    start = millis_now();
    delay_prompt();
    EXPECT_LT(millis_now() - start, 500);
    EXPECT_TRUE(local_key_pressed());
}

// Processor time used by the whole process, in milliseconds. It hardly advances while the process
// sleeps, so the difference over a wait tells sleeping from polling: 1 second and 500,000,000 ns
// give 1500.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

TEST_F(CallerInputTest, WaitingForAKeySleeps) {
    // A key arrives after two seconds of real time; the wait must sleep meanwhile.
    type_local("");
    const std::int32_t start = millis_now();
    platform::WaitSource typist;
    typist.fd = [] { return -1; };
    typist.wanted = [] { return 0u; };
    bool typed = false;
    // The flag is held by reference, which works because get_key returns before this function's
    // locals go away.
    typist.on_ready = [&, start](unsigned) {
        if (!typed && millis_now() - start >= 2000) {
            typed = true;
            type_local("k");
        }
    };
    platform::add_wait_source(std::move(typist));
    // Taken after the wait source is in place, so that just the wait for the key is measured.
    double cpu_before = cpu_ms();
    EXPECT_EQ(get_key(), 'k');
    double cpu_used = cpu_ms() - cpu_before;
    EXPECT_GE(millis_now() - start, 2000);
    // A loop that polled without sleeping would use close to the full 2000 ms.
    EXPECT_LT(cpu_used, 200.0) << "a two-second wait for a key";
}

TEST_F(CallerInputTest, DelayPromptSleepsUntilAKeyWithoutPolling) {
    // In real time: a key comes once 400 ms have passed; meanwhile the prompt sleeps in the
    // idle wait, waking only at whole seconds, never in short steps.
    type_local("");
    const std::int32_t start = millis_now();
    platform::WaitSource typist;
    typist.fd = [] { return -1; };
    typist.wanted = [] { return 0u; };
    int waits = 0;
    bool typed = false;
    // Each call stands for one wake of the idle wait, and the key can be typed at such a wake
    // alone. So 400 ms is the earliest moment, and the next whole second may come later, which the
    // upper bound of 2500 allows for.
    typist.on_ready = [&, start](unsigned) {
        ++waits;
        if (!typed && millis_now() - start >= 400) {
            typed = true;
            type_local("\r");
        }
    };
    platform::add_wait_source(std::move(typist));
    double cpu_before = cpu_ms();
    delay_prompt();
    double cpu_used = cpu_ms() - cpu_before;
    const std::int32_t waited = millis_now() - start;
    EXPECT_TRUE(typed);
    EXPECT_GE(waited, 400);
    EXPECT_LT(waited, 2500);
    // Waking every tenth of a second would already give four wakes in the first 400 ms, so a limit
    // of three rules out short steps.
    EXPECT_LE(waits, 3) << "the wait woke " << waits << " times in " << waited << " ms";
    EXPECT_LT(cpu_used, 100.0);
    EXPECT_TRUE(local_key_pressed());  // the key is left for whoever reads next
}

}  // namespace
