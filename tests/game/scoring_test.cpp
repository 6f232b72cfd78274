// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game/game_records.h"
#include "game/scoring.h"
#include "game_test_env.h"

namespace {

using game_test::GameTest;

// One finished game: k numbers struck, then a win or a quit; summary() resets game_points as
// the summary screen between games does.
struct Game {
    int strikes;
    bool won;
};

// The strikes come first, since a quit is settled by how many numbers were struck before it.
// game_points is not cleared here, so a caller that plays a second game has to zero it in between.
void play(const Game& g) {
    for (int i = 0; i < g.strikes; ++i) score_strike();
    if (g.won) {
        score_win();
    } else {
        score_quit();
    }
}

// deducted and session run over all games of the case, while game_points shows the last game
// alone.
struct ScoreCase {
    const char* what;
    std::vector<Game> games;
    std::int16_t game_points;  // of the last game
    std::int16_t deducted;
    std::int16_t session;
};

// A strike is worth 10, and a quit takes off 10 for each number short of nine: 6 struck give 60 -
// 30 = 30, 2 struck give 20 - 70 = -50. A quit with nothing struck changes nothing. A win counts
// 500 whatever was struck, so a quit at 3 followed by a win makes -30 + 500 = 470.
const ScoreCase SCORE_CASES[] = {
    {"quit with 6 struck", {{6, false}}, 60, -30, 30},
    {"quit with 2 struck", {{2, false}}, 20, -70, -50},
    {"quit before a strike", {{0, false}}, 0, 0, 0},
    {"quit with 0 keeps the earlier deduction", {{6, false}, {0, false}}, 0, -30, 30},
    {"a cleared board is a flat 500", {{7, true}}, 500, 0, 500},
    {"a win after a quit keeps the quit's deduction", {{3, false}, {9, true}}, 500, -60, 470},
    {"quit with 8 struck", {{8, false}}, 80, -10, 70},
};

TEST(Scoring, StrikeWinAndQuitMoveTheCounters) {
    for (const ScoreCase& c : SCORE_CASES) {
        SCOPED_TRACE(c.what);
        reset_game_records();
        for (std::size_t i = 0; i < c.games.size(); ++i) {
            // Without this the second game would start from the first one's points, and a quit
            // with nothing struck would find 60 left over.
            if (i > 0) session_score().game_points = 0;
            play(c.games[i]);
        }
        EXPECT_EQ(session_score().game_points, c.game_points);
        EXPECT_EQ(session_score().points_deducted, c.deducted);
        EXPECT_EQ(session_score().session_points, c.session);
    }
}

// The league bounds a player's points by these figures: each quit game, played here, moves
// the session by quit_game_points, which lies between the most a quit game loses and gains.
TEST(Scoring, AQuitGameMovesTheSessionByTheQuitRule) {
    std::int32_t least = 0;
    std::int32_t most = 0;
    // The full board is left out, because striking the last number wins the game. least and most
    // may start at 0, since that is what a quit with nothing struck gives.
    for (int struck = 0; struck < BOARD_NUMBERS; ++struck) {
        reset_game_records();
        play({struck, false});
        EXPECT_EQ(session_score().session_points, quit_game_points(struck)) << struck;
        least = std::min<std::int32_t>(least, session_score().session_points);
        most = std::max<std::int32_t>(most, session_score().session_points);
    }
    // MOST_QUIT_LOSS is a positive amount, hence the sign.
    EXPECT_EQ(least, -MOST_QUIT_LOSS);
    EXPECT_EQ(most, MOST_QUIT_GAIN);
}

TEST(Scoring, SessionPointsStopAtTheEndOfTheirRange) {
    reset_game_records();
    // 70 wins come to 35000, more than a 16-bit total can hold. After 65 wins it stands at 32500;
    // the next win has to stop at 32767 instead of wrapping round to a negative number.
    for (int i = 0; i < 70; ++i) {
        session_score().game_points = 0;
        play({9, true});
    }
    EXPECT_EQ(session_score().session_points, 32767);
    // The way down from 32767 to -32768 is 65535 points, which is why so many losing games are
    // played.
    for (int i = 0; i < 1000; ++i) {
        session_score().game_points = 0;
        play({1, false});
    }
    EXPECT_EQ(session_score().session_points, -32768);
}

TEST_F(GameTest, SummaryShowsTheThreeFiguresAndReadsTheAnswer) {
    struct {
        const char* keys;
        bool again;
    } const answers[] = {{"n\r", false}, {"N\r", false}, {"\r", true},
                         {"y\r", true},  {"x\r", true},  {"\x7f\r", true}};
    // Only n and N decline; Enter alone, y, x and the byte 0x7F all mean another game.
    for (const auto& a : answers) {
        SessionScore& s = session_score();
        s.game_points = 60;
        s.points_deducted = -30;
        s.session_points = 530;
        // Display leaves out a colour that is already in force, so a last colour that matches none
        // makes the cyan appear in each pass.
        caller_io().last_colour = "none";
        keys(a.keys);
        sent();
        EXPECT_EQ(show_game_summary(), a.again) << a.keys;
        EXPECT_EQ(s.game_points, 0);
        std::string out = sent();
        const std::string cyan = game_test::esc("[1;36m");
        const std::string expected_start = game_test::esc("[2J") + game_test::at(1, 10) + cyan +
                                           "               Points for last game:   60\r\n\r\n"
                                           "               Points Deducted:        -30\r\n\r\n"
                                           "               Points this session:    530\r\n\r\n" +
                                           game_test::esc("[1;33m") +
                                           "               Do you want to play again?  (Y/n)  ";
        // Only the start is compared, which leaves out whatever follows the question once the
        // answer is typed.
        EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
    }
}

TEST_F(GameTest, WinMessageCentresItsLinesAndTakesOneKey) {
    session_score().session_points = 1000;
    // The z is taken without an Enter, and the q has to stay in the buffer for the next prompt.
    // The whole output is compared below, so an echo of the z would fail the test too.
    keys("zq");
    sent();
    show_win_message();
    std::string out = sent();
    EXPECT_EQ(out, game_test::esc("[2J") + game_test::at(1, 10) + game_test::esc("[1;37m") +
                       centre_text("Congratulations you have cleared the entire board!!!") +
                       "\r\n\r\n" + game_test::esc("[1;36m") +
                       centre_text("You have won a total of 1000 points") + "\r\n" +
                       game_test::esc("[1;32m") + centre_text("Press any key to continue") +
                       "\r\n");
    EXPECT_EQ(caller_io().key_buffer.view(), "q");
}

}  // namespace
