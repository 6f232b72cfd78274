// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "game/board.h"
#include "game/board_screen.h"
#include "game/game_records.h"
#include "game_test_env.h"
#include "session/caller_io_state.h"

namespace {

using game_test::GameTest;

// Plays single rolls from tables of typed keys and checks the dice generator. set_board() lays out
// the shared game_state(), keys() queues type-ahead, and play_roll() takes entries until the roll
// is used up, the last open number is struck, the caller quits or the caller is gone. Results are
// read from the game state, the score, the text sent and the keys not taken. All of these outlive
// a table case, so each case sets board and score and empties the output before it plays.
std::size_t count_of(const std::string& haystack, std::string_view needle) {
    std::size_t n = 0;
    // The search goes on behind the whole match, so overlapping matches count once. The needle
    // must not be empty, or p would never move.
    for (std::size_t p = haystack.find(needle); p != std::string::npos;
         p = haystack.find(needle, p + needle.size())) {
        ++n;
    }
    return n;
}

class MoveLoopTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // A redraw shows this file, so counting its text in the output counts the redraws.
        write_file("zorvane2.scr", "  1   2   3   4   5   6   7   8   9\r\n");
    }

    // Starts from a fresh GameState, so quit, won and old strikes do not carry over. open_sum must
    // agree with struck: 1 to 9 add up to 45, and with 1 and 2 struck 42 stay open.
    static void set_board(const std::set<int>& struck, int die1, int die2) {
        GameState& g = game_state();
        g = GameState{};
        g.open_sum = 45;
        for (int n : struck) {
            g.struck[static_cast<std::size_t>(n)] = true;
            g.open_sum = static_cast<std::uint16_t>(g.open_sum - n);
        }
        g.die1 = static_cast<std::int16_t>(die1);
        g.die2 = static_cast<std::int16_t>(die2);
        g.left = static_cast<std::uint16_t>(die1 + die2);
    }

    static std::set<int> struck_numbers() {
        std::set<int> s;
        for (int n = 1; n <= 9; ++n) {
            if (game_state().struck[static_cast<std::size_t>(n)]) s.insert(n);
        }
        return s;
    }
};

// One roll from its first prompt to its end. The score starts at 0, so game_points is what this
// roll alone earned.
struct MoveCase {
    const char* what;
    std::set<int> struck_before;
    int die1;
    int die2;
    const char* keys;
    std::set<int> struck_after;
    bool quit;
    bool won;
    // Part of the roll not yet taken. It is 0 when the roll was used up, but a win or a quit can
    // leave some.
    int left;
    int game_points;
    std::size_t prompts;    // move prompts shown
    const char* keys_left;  // type-ahead not taken (the next roll's)
};

// A strike earns 10 points: 3 then 4 on a roll of 7 gives 20. A win gives 500 whether it took one
// strike or two, with nothing added for them. Ignored entries cost one more prompt: 12, 9, 3 on a
// roll of 12 shows three. With only 4 open, a roll of 6 wins with 2 left, and the "9" typed behind
// it stays queued.
const MoveCase MOVE_CASES[] = {
    {"Enter alone is ignored", {}, 3, 4, "\rq\r", {}, true, false, 7, 0, 2, ""},
    {"Q quits", {}, 3, 4, "Q\r", {}, true, false, 7, 0, 1, ""},
    {"q quits", {}, 3, 4, "q\r", {}, true, false, 7, 0, 1, ""},
    {"0 quits", {}, 3, 4, "0\r", {}, true, false, 7, 0, 1, ""},
    {"00 quits", {}, 3, 4, "00\r", {}, true, false, 7, 0, 1, ""},
    {"x quits", {}, 3, 4, "x\r", {}, true, false, 7, 0, 1, ""},
    {"a minus sign quits", {}, 3, 4, "-\r", {}, true, false, 7, 0, 1, ""},
    {"12 is above 9", {}, 6, 6, "12\r9\r3\r", {9, 3}, false, false, 0, 20, 3, ""},
    {"7 with 5 left is ignored", {}, 2, 3, "7\r5\r", {5}, false, false, 0, 10, 2, ""},
    {"a struck number is ignored", {3}, 1, 2, "3\r1\r2\r", {1, 2, 3}, false, false, 0, 20, 3, ""},
    {"3 and 4 as 7", {}, 3, 4, "7\r9\r", {7}, false, false, 0, 10, 1, "9\r"},
    {"3 and 4 as 3 then 4", {}, 3, 4, "3\r4\r9\r", {3, 4}, false, false, 0, 20, 2, "9\r"},
    {"3 and 4 as 1, 2 then 4", {}, 3, 4, "1\r2\r4\r9\r", {1, 2, 4}, false, false, 0, 30, 3, "9\r"},
    {"R1 is no redraw and strikes 1", {}, 1, 1, "R1\rq\r", {1}, true, false, 1, 10, 2, ""},
    {"only 4 open and a roll of 6 wins at once",
     {1, 2, 3, 5, 6, 7, 8, 9},
     3,
     3,
     "4\r9\r",
     {1, 2, 3, 4, 5, 6, 7, 8, 9},
     false,
     true,
     2,
     500,
     1,
     "9\r"},
    {"5 and 7 open and a roll of 12 wins",
     {1, 2, 3, 4, 6, 8, 9},
     6,
     6,
     "5\r7\r",
     {1, 2, 3, 4, 5, 6, 7, 8, 9},
     false,
     true,
     0,
     500,
     2,
     ""},
    {"1 and 2 struck and a roll of 1 and 1 take only a quit",
     {1, 2},
     1,
     1,
     "1\r2\r3\r\rq\r",
     {1, 2},
     true,
     false,
     2,
     0,
     5,
     ""},
    {"r redraws and reads the new entry", {}, 3, 4, "r\r7\r", {7}, false, false, 0, 10, 1, ""},
};

TEST_F(MoveLoopTest, EntriesAreStruckIgnoredOrQuitAsTheRulesSay) {
    for (const MoveCase& c : MOVE_CASES) {
        SCOPED_TRACE(c.what);
        set_board(c.struck_before, c.die1, c.die2);
        session_score() = SessionScore{};
        keys(c.keys);
        sent();
        play_roll();
        std::string out = sent();
        EXPECT_EQ(struck_numbers(), c.struck_after);
        EXPECT_EQ(game_state().quit, c.quit);
        EXPECT_EQ(game_state().won, c.won);
        EXPECT_EQ(game_state().left, c.left);
        // The sum must follow the strikes: with 3 and 4 struck it is 45 - 7 = 38.
        EXPECT_EQ(
            game_state().open_sum, 45 - [&] {
                int s = 0;
                for (int n : c.struck_after) s += n;
                return s;
            }());
        EXPECT_EQ(session_score().game_points, c.game_points);
        EXPECT_EQ(count_of(out, MOVE_PROMPT), c.prompts);
        EXPECT_EQ(caller_io().key_buffer.view(), c.keys_left);
    }
}

// The second R is read at the redisplay prompt, not the move prompt, so a redraw must itself
// accept another R. The 7 then uses up the roll of 2 and 5 and adds 10 to the 30 points.
TEST_F(MoveLoopTest, TwoRedrawsInARowThenTheEntryAtTheRedisplayPrompt) {
    set_board({}, 2, 5);
    session_score().game_points = 30;
    keys("R\rR\r7\r");
    sent();
    play_roll();
    std::string out = sent();
    EXPECT_EQ(struck_numbers(), (std::set<int>{7}));
    EXPECT_EQ(count_of(out, REDISPLAY_PROMPT), 2u);
    EXPECT_EQ(count_of(out, MOVE_PROMPT), 1u);
    // The board file is shown once per redraw and the points line only by the move prompt.
    EXPECT_EQ(count_of(out, "  1   2   3"), 2u);
    EXPECT_EQ(count_of(out, "Total Points: 30"), 1u);
    EXPECT_EQ(session_score().game_points, 40);
}

// The waiting 7 would fit the roll, but must not be struck. quit stays false, so a lost caller can
// be told from one who chose to stop.
TEST_F(MoveLoopTest, AGoneCallerEndsTheRollWithoutAStrike) {
    set_board({}, 3, 4);
    door_session().disconnect_flag = true;
    keys("7\r");
    play_roll();
    EXPECT_TRUE(struck_numbers().empty());
    EXPECT_FALSE(game_state().quit);
    EXPECT_EQ(game_state().left, 7);
}

// 99 stands for an entry to ignore and 0 for a quit. Characters other than digits are skipped, so
// "R1" is 1 and "-3" is 3, while "q" has no digits and gives 0. "4" is ignored because it is
// struck. "09" gives 9 although only 2 is left: whether a number fits the roll is not decided
// here.
TEST_F(MoveLoopTest, EntryNumbers) {
    set_board({4}, 1, 1);
    struct {
        const char* entry;
        int number;
    } const cases[] = {{"", 99},  {"99", 99}, {"10", 99}, {"4", 99}, {"q", 0},
                       {"R1", 1}, {"1a", 1},  {"09", 9},  {"-3", 3}, {"\xe3", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(entry_number(c.entry), c.number) << c.entry;
    }
}

// Neighbouring seeds must not give neighbouring results, or quick rolls would look alike; the
// count of repeats guards against that, the count of faces against a loaded die.
TEST(Dice, EachDieIsOneToSixAndTheSameSeedGivesTheSameRoll) {
    // Consecutive seeds, as rolls a hundredth of a second apart get them.
    std::array<int, 7> seen{};
    int repeats = 0;  // rolls equal to the one before
    DiceRoll previous{};
    for (std::uint32_t seed = 0; seed < 6000; ++seed) {
        DiceRoll roll = roll_from_seed(3240000u + seed);
        ASSERT_GE(roll.die1, 1);
        ASSERT_LE(roll.die1, 6);
        ASSERT_GE(roll.die2, 1);
        ASSERT_LE(roll.die2, 6);
        // The range asserts above keep this index inside the array; element 0 stays unused.
        ++seen[static_cast<std::size_t>(roll.die1)];
        ++seen[static_cast<std::size_t>(roll.die2)];
        DiceRoll again = roll_from_seed(3240000u + seed);
        ASSERT_EQ(again.die1, roll.die1);
        ASSERT_EQ(again.die2, roll.die2);
        if (roll.die1 == previous.die1 && roll.die2 == previous.die2) ++repeats;
        previous = roll;
    }
    // One roll in 36 repeats the one before it by chance: about 167 of 6000.
    EXPECT_LT(repeats, 260);
    // 6000 rolls are 12000 dice, so each face is due 2000 times; the limits allow 15 percent
    // either way.
    for (int face = 1; face <= 6; ++face) {
        EXPECT_GT(seen[static_cast<std::size_t>(face)], 1700) << face;  // 2000 expected
        EXPECT_LT(seen[static_cast<std::size_t>(face)], 2300) << face;
    }
}

TEST_F(MoveLoopTest, RollsInTheSameHundredthGetTheSameDice) {
    // The test clock stands still but for real elapsed time; freeze it by setting it again.
    platform::set_test_clock(game_test::fixed_moment());
    roll_dice();
    // A copy, so the second roll cannot change the values it is compared with.
    GameState first = game_state();
    platform::set_test_clock(game_test::fixed_moment());
    roll_dice();
    EXPECT_EQ(game_state().die1, first.die1);
    EXPECT_EQ(game_state().die2, first.die2);
    EXPECT_EQ(game_state().left, first.die1 + first.die2);
}

}  // namespace
