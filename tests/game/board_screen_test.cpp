// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "game/board_screen.h"
#include "game/game_records.h"
#include "game_test_env.h"

namespace {

using game_test::at;
using game_test::esc;
using game_test::GameTest;

// Checks the exact bytes sent to the caller for the board, the struck marks, the dice and the
// prompts. The drawing tests call sent() once to drop earlier output, draw, then compare the next
// sent() with a string built from cursor moves, colour codes and box characters. The current
// colour is shared state in caller_io(): a code goes out only when the colour changes, so the
// expected bytes depend on what was drawn before.
const std::string RED = esc("[1;31m");
const std::string WHITE = esc("[1;37m");
const std::string YELLOW = esc("[1;33m");
const std::string CYAN = esc("[1;36m");
const std::string GREEN = esc("[1;32m");
const std::string EOL = esc("[K");
const std::string PIP = "\xDB";
// Two pips six columns apart: from column 48 they land on 48 and 54, and the blanks overwrite 49
// to 53.
const std::string PAIR = "\xDB     \xDB";

// The pad is (79 - length) / 2, rounded down: 52 characters get 27 / 2 = 13 blanks, and 2 or 3
// characters both get 38. The width is 79, so a text of 80 loses its last character.
TEST(CentreText, PutsHalfTheRoomInFrontAndCutsToTheWidth) {
    const std::string fifty_two(52, 'x');
    const std::string eighty(80, 'y');
    struct {
        std::string text;
        std::string expected;
    } const cases[] = {
        {fifty_two, std::string(13, ' ') + fifty_two}, {eighty, std::string(79, 'y')},
        {std::string(79, 'z'), std::string(79, 'z')},  {"", std::string(39, ' ')},
        {"ab", std::string(38, ' ') + "ab"},           {"abc", std::string(38, ' ') + "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(centre_text(c.text), c.expected) << c.text;
}

// Left faces start at column 28 and right ones at 48; pips sit at offsets 0, 3 and 6 on rows 11,
// 13 and 15.
TEST_F(GameTest, DieFacesOfTwoAndFive) {
    sent();
    draw_die_face(Die::left, 2);
    draw_die_face(Die::right, 5);
    // The red code is sent only where the colour changes.
    EXPECT_EQ(sent(),
              at(28, 13) + RED + PAIR + at(48, 11) + PAIR + at(51, 13) + PIP + at(48, 15) + PAIR);
}

TEST_F(GameTest, EveryDieFaceHasItsPips) {
    struct {
        int value;
        std::string expected;  // right die, base column 48
    } const faces[] = {
        {1, at(51, 13) + PIP},
        {2, at(48, 13) + PAIR},
        {3, at(48, 11) + PIP + at(51, 13) + PIP + at(54, 15) + PIP},
        {4, at(48, 11) + PAIR + at(48, 15) + PAIR},
        {5, at(48, 11) + PAIR + at(51, 13) + PIP + at(48, 15) + PAIR},
        {6, at(48, 11) + PAIR + at(48, 13) + PAIR + at(48, 15) + PAIR},
    };
    for (const auto& f : faces) {
        // With red already current no face sends a colour code, so the expected strings hold
        // positions and pips alone.
        caller_io().last_colour = RED;
        sent();
        draw_die_face(Die::right, f.value);
        EXPECT_EQ(sent(), f.expected) << f.value;
    }
}

TEST_F(GameTest, ClearingTheDieFacesBlanksTheirInsidesUnlessTheCallerIsGone) {
    sent();
    clear_die_faces();
    std::string expected;
    for (int column : {28, 48}) {
        // Eight blanks from the base column cover the seven that a face can use, 28 to 34 on the
        // left.
        for (int row = 11; row <= 15; ++row) expected += at(column, row) + "        ";
    }
    EXPECT_EQ(sent(), expected);
    door_session().disconnect_flag = true;
    clear_die_faces();
    show_board_screen();
    EXPECT_EQ(sent(), "");
}

TEST_F(GameTest, MarksOverOneAndNineCoverTheirColumnsInWhite) {
    sent();
    mark_struck(1);
    mark_struck(9);
    const std::string five(5, '\xB0');
    const std::string four(4, '\xB0');
    EXPECT_EQ(sent(), at(7, 2) + WHITE + five + at(7, 3) + five + at(7, 4) + five + at(72, 2) +
                          four + at(72, 3) + four + at(72, 4) + four);
}

TEST_F(GameTest, MarkColumnsOfEveryNumber) {
    // Index 0 is a filler so that the number itself is the index. From 2 on the column is 8 * n,
    // but 1 stands at 7.
    const int columns[] = {0, 7, 16, 24, 32, 40, 48, 56, 64, 72};
    for (int n = 2; n <= 9; ++n) {
        sent();
        mark_struck(n);
        EXPECT_EQ(sent().substr(0, at(columns[n], 2).size()), at(columns[n], 2)) << n;
    }
}

TEST_F(GameTest, BoardScreenShowsTheFileThenTheTwoEmptyBoxes) {
    // The file ends without a line end, yet one is expected after "row two", before the boxes.
    write_file("zorvane2.scr", "numbers\r\nrow two");
    sent();
    show_board_screen();
    std::string top = "\xDA" + std::string(11, '\xC4') + "\xBF";
    std::string side = "\xB3" + std::string(11, ' ') + "\xB3";
    std::string bottom = "\xC0" + std::string(11, '\xC4') + "\xD9";
    std::string expected = esc("[2J") + "numbers\r\nrow two\r\n";
    expected += at(25, 10) + top + at(45, 10) + top + "\r\n";
    for (int row = 11; row <= 15; ++row)
        expected += at(25, row) + side + at(45, row) + side + "\r\n";
    expected += at(25, 16) + bottom + at(45, 16) + bottom + "\r\n";
    EXPECT_EQ(sent(), expected);
}

TEST_F(GameTest, AMissingBoardFileIsReportedAndTheBoxesStillDrawn) {
    // This key must be used up by the error report, which the empty buffer proves at the end.
    keys("x");
    sent();
    show_board_screen();
    std::string out = sent();
    // The clear screen is 4 bytes and the message with its line end 26, hence 30.
    EXPECT_EQ(out.substr(0, 30), esc("[2J") + "ZORVANE2.SCR   Not found\r\n");
    EXPECT_NE(out.find(at(25, 16)), std::string::npos);
    EXPECT_TRUE(caller_io().key_buffer.empty());
}

TEST_F(GameTest, MovePromptShowsTheRuleLineOnlyWhileLessIsLeftThanIsOpen) {
    struct {
        std::uint16_t left;
        std::uint16_t open_sum;
        bool rule_line;
    } const cases[] = {{7, 45, true}, {12, 12, false}, {3, 2, false}, {2, 3, true}};
    for (const auto& c : cases) {
        game_state().left = c.left;
        game_state().open_sum = c.open_sum;
        session_score().game_points = 60;
        // No colour code equals "none", so yellow is sent in each case, whatever the case before
        // left current.
        caller_io().last_colour = "none";
        sent();
        show_move_prompt();
        std::string expected = at(68, 13) + EOL + YELLOW + "Left " + std::to_string(c.left);
        if (c.rule_line) expected += at(1, 22) + WHITE + std::string(RULE_LINE);
        expected += at(1, 18) + EOL + CYAN + centre_text("Total Points: 60") + "\r\n";
        expected += at(1, 21) + EOL + GREEN + std::string(MOVE_PROMPT);
        EXPECT_EQ(sent(), expected) << c.left << " " << c.open_sum;
    }
}

TEST_F(GameTest, RedisplayRedrawsMarksDiceAndTheRuleLine) {
    write_file("zorvane2.scr", "board\r\n");
    GameState& g = game_state();
    g.struck[2] = g.struck[8] = true;
    // 45 less the struck 2 and 8. The 3 left to take is below it, so the rule line is due.
    g.open_sum = 35;
    g.die1 = 1;
    g.die2 = 6;
    g.left = 3;
    keys("5\r");
    sent();
    Text<255> entry = redisplay_board("R");
    EXPECT_EQ(entry, "5");
    std::string out = sent();
    std::size_t marks2 = out.find(at(16, 2));
    std::size_t marks8 = out.find(at(64, 2));
    // A die of 1 is a lone pip at 28 + 3 = 31; red is sent again because the marks before it were
    // white.
    std::size_t die = out.find(at(31, 13) + RED + PIP);
    std::size_t left = out.find(at(68, 13) + EOL + YELLOW + "Left 3");
    std::size_t rule = out.find(at(1, 22) + WHITE + std::string(RULE_LINE));
    std::size_t prompt = out.find(at(1, 21) + EOL + GREEN + std::string(REDISPLAY_PROMPT));
    // npos is the largest size_t, so once the prompt is known to be found, the chain of EXPECT_LT
    // also fails if an earlier piece is absent.
    ASSERT_NE(marks2, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(marks2, marks8);
    EXPECT_LT(marks8, die);
    EXPECT_LT(die, left);
    EXPECT_LT(left, rule);
    EXPECT_LT(rule, prompt);
    EXPECT_EQ(out.find("Total Points"), std::string::npos);
}

// With nobody to type a new entry, the one passed in comes back and nothing is drawn.
TEST_F(GameTest, RedisplayOfAGoneCallerKeepsTheEntry) {
    door_session().disconnect_flag = true;
    sent();
    EXPECT_EQ(redisplay_board("r"), "r");
    EXPECT_EQ(sent(), "");
}

}  // namespace
