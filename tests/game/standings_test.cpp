// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game/game_records.h"
#include "game/standings.h"
#include "game_test_env.h"

namespace {

using game_test::esc;
using game_test::GameTest;
using game_test::stats_record;

using game_test::C;
using game_test::G;
using game_test::R;
using game_test::W;
using game_test::Y;
// Checks the standings built from the player file, down to the byte, and the questions that offer
// them to the caller. build_standings takes the players with a win, sorts them by points and
// writes four files: a plain and a colour bulletin, and a plain and a colour work file.
// show_final_score has them built and then asks, and review_standings shows a work file. The
// strings and helpers at the top put together the expected bytes. Since display leaves out a
// colour already in force, those bytes depend on the last colour sent before them.
const std::string CLEAR_LINE = esc("[40m") + esc("[2J") + esc("[0m") + "\r\n";
// The date and time are those of fixed_moment, which the fixture sets before each test; its
// seconds are not shown.
const std::string DATE = "Date: 03-02-90" + std::string(48, ' ') + "Time: 09:05";
const std::string HEADER =
    "User Name                     Games Played   Games Won  Percent     Points";

// In the PC character set these bytes draw the upper edge of a double-lined box. n counts the bars
// between the corners, so the line is n + 2 characters wide.
std::string top(int n) {
    return "\xC9" + std::string(static_cast<std::size_t>(n), '\xCD') + "\xBB";
}
std::string bottom(int n) {
    return "\xC8" + std::string(static_cast<std::size_t>(n), '\xCD') + "\xBC";
}
// The spaces fill the box exactly: 29 before the title, 18 for the title and 25 after it make 72,
// the n given to the edges above and below.
const std::string TITLE_PLAIN =
    "\xBA" + std::string(29, ' ') + "Zorvane Statistics" + std::string(25, ' ') + "\xBA ";

// Five lines, each with its line end; the count of lines in the plain work file further down
// relies on this.
std::string plain_header() {
    return DATE + "\r\n" + top(72) + "\r\n" + TITLE_PLAIN + "\r\n" + bottom(72) + "\r\n" + HEADER +
           "\r\n";
}

// The colour header right after a line in white (so yellow and red are sent again).
std::string colour_header(int box, int closing_spaces) {
    // closing_spaces has to grow with box: 26 + 3 + 18 characters stand before it, so a box of 72
    // goes with 25 and one of 74 with 27. The header leaves white in force for whatever follows
    // it.
    return Y + DATE + "\r\n" + R + top(box) + "\r\n" + "\xBA" + std::string(26, ' ') + C +
           "   Zorvane Statistics" + R +
           std::string(static_cast<std::size_t>(closing_spaces), ' ') + "\xBA \r\n" + bottom(box) +
           "\r\n" + W + HEADER + "\r\n";
}

class StandingsTest : public GameTest {
  protected:
    void SetUp() override {
        // The base class resets the door's state, so the bulletin name is set after it. The colour
        // bulletin takes the same name with a g added.
        GameTest::SetUp();
        door_config().bulletin_name = "STAND";
    }

    // What the final score sends to a caller who types these keys, for a player of one game.
    std::string final_score_with(const char* typed) {
        // Written anew on each call, so that every set of keys meets the same player file.
        write_records({stats_record("SYSOP", 1, 1, 500)});
        door_session().caller_first_name = "SYSOP";
        keys(typed);
        // Drops what was sent earlier, so that the text returned belongs to this final score
        // alone.
        sent();
        show_final_score();
        return sent();
    }
};

TEST_F(StandingsTest, FourFilesByteForByteWithWinnersSortedStably) {
    // Only players with a win are listed, so ECHO is missing despite 900 points. BRAVO leads with
    // 1500, and ALPHA and DELTA, level at 500, keep their order in the file.
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("ALPHA", 3, 1, 500),
                   stats_record("BRAVO", 2, 2, 1500), stats_record("CHARLIE", 1, 0, -90),
                   stats_record("DELTA", 4, 1, 500), stats_record("ECHO", 5, 0, 900)});
    sent();
    build_standings();
    EXPECT_EQ(sent(), esc("[2J") + "\r\n\r\n\r\n\r\n\r\n\r\n" + G +
                          centre_text("Hang on a second or two!!!") + "\r\n");

    // The percentage is games won out of games played: 2 of 2, 1 of 3 and 1 of 4 give 100.0, 33.3
    // and 25.0.
    const std::string numbers_bravo =
        "     2" + std::string(8, ' ') + "     2" + std::string(5, ' ') + " 100.0%       1500";
    const std::string numbers_alpha =
        "     3" + std::string(8, ' ') + "     1" + std::string(5, ' ') + "  33.3%        500";
    const std::string numbers_delta =
        "     4" + std::string(8, ' ') + "     1" + std::string(5, ' ') + "  25.0%        500";
    auto name = [](std::string n) { return n + std::string(24 - n.size(), ' '); };
    std::string plain_rows = name("BRAVO") + "     " + numbers_bravo + "\r\n" + name("ALPHA") +
                             "     " + numbers_alpha + "\r\n" + name("DELTA") + "     " +
                             numbers_delta + "\r\n";
    // Two more spaces stand between name and numbers than in the plain bulletin. Despite the
    // variable's name, the plain work file uses this layout too.
    std::string colour_rows = name("BRAVO") + "       " + numbers_bravo + "\r\n" + name("ALPHA") +
                              "       " + numbers_alpha + "\r\n" + name("DELTA") + "       " +
                              numbers_delta + "\r\n";

    EXPECT_EQ(read_file("STAND"), CLEAR_LINE + plain_header() + plain_rows);
    // Green was the colour of the waiting message, so only the colour bulletin's header
    // changes colour at its start; its first row sends green again, the other files then not.
    EXPECT_EQ(read_file("STANDg"), CLEAR_LINE + colour_header(72, 25) + G + colour_rows);
    // The work files are without the clearing line that opens both bulletins, and the colour one
    // has a box two characters wider.
    EXPECT_EQ(read_file(plain_work_file()), plain_header() + colour_rows);
    EXPECT_EQ(read_file(colour_work_file()), colour_header(74, 27) + colour_rows);
}

TEST_F(StandingsTest, WithoutWinnersEveryFileEndsWithTheNoWinnersLine) {
    write_records({stats_record("SYSOP", 0, 0, 0), stats_record("LOSER", 3, 0, -200)});
    door_session().disconnect_flag = true;  // a gone caller gets no message; files still made
    // No waiting message goes out to set the colour, so it is set by hand. Starting from white,
    // the header has to send its first yellow, as colour_header expects.
    caller_io().last_colour = W;
    sent();
    build_standings();
    EXPECT_EQ(sent(), "");
    const std::string none = std::string(15, ' ') + "No Winners yet!!!!";
    EXPECT_EQ(read_file("STAND"), CLEAR_LINE + plain_header() + none);
    // The yellow comes after the 15 spaces, not before them, and no line end follows the text.
    EXPECT_EQ(read_file("STANDg"),
              CLEAR_LINE + colour_header(72, 25) + std::string(15, ' ') + Y + "No Winners yet!!!!");
    EXPECT_EQ(read_file(plain_work_file()), plain_header() + none);
    EXPECT_EQ(read_file(colour_work_file()), colour_header(74, 27) + none);
}

// The question's two colours are asked for in the order written. Without winners the files
// end in yellow, so the yellow of the question is not sent again, and white is.
TEST_F(StandingsTest, TheReviewQuestionTakesItsColoursInTheOrderWritten) {
    // Two games without a win keep the table empty, so the files end with the no-winners line. Of
    // the two Enters below, the first passes the prompt ahead of the question and the second takes
    // its default, no.
    write_records({stats_record("SYSOP", 2, 0, -20)});
    session_score().session_points = -20;
    keys("\r\r");
    sent();
    show_final_score();
    EXPECT_NE(
        sent().find("\r\n\r\n\r\nWould you like to review the point standings? " + W + "(y/N) "),
        std::string::npos);
}

// A BBS showing the bulletin while a node rebuilds it holds the old file or the new one, never
// a half-written one: the new file is renamed over the old, which keeps its permission bits.
TEST_F(StandingsTest, TheBulletinsAreReplacedWholeAndKeepTheirPermissions) {
    write_records({stats_record("ALPHA", 1, 1, 500)});
    const std::string old_bulletin = "old bulletin, shown by the BBS right now\r\n";
    write_file("STAND", old_bulletin);
    write_file("STANDg", old_bulletin);
    // The two modes differ, so giving both new files one fixed mode would fail.
    std::filesystem::permissions("STAND", std::filesystem::perms(0640));
    std::filesystem::permissions("STANDg", std::filesystem::perms(0604));
    // Opened before the rebuild, this stream plays the part of the BBS. It keeps the old file's
    // data alive after the name has passed to the new one. While it is open the old inode number
    // cannot be used again, which makes the comparison of inodes below dependable.
    std::ifstream shown("STAND", std::ios::binary);
    struct stat before {};
    ASSERT_EQ(::stat("STAND", &before), 0);

    build_standings();

    struct stat after {};
    ASSERT_EQ(::stat("STAND", &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat("STANDg", &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_NE(read_file("STAND").find("ALPHA"), std::string::npos);
    std::string still_shown((std::istreambuf_iterator<char>(shown)), {});
    EXPECT_EQ(still_shown, old_bulletin);
    // Nothing is left behind but the files themselves.
    std::size_t files = 0;
    // A temporary file left over from the renaming would raise this count.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 6u);  // zorvane.usr, CAPTURE.OUT, the two bulletins, the two work files
}

TEST_F(StandingsTest, OnlyTheFirst600WinnersInFileOrderAreRead) {
    std::vector<PlayerStats> records;
    // Everyone has a win, and points rise with the position, so the 100 players past the limit
    // have the highest points. They are still left out: the best one listed has 599, not 699.
    for (int i = 0; i < 700; ++i) {
        records.push_back(stats_record("P" + std::to_string(i), 1, 1, i));
    }
    write_records(records);
    build_standings();
    EXPECT_EQ(standings_table().count, 600);
    EXPECT_EQ(standings_table().entries[0].points(), 599);
    EXPECT_EQ(standings_table().entries[599].points(), 0);
    std::string zv = read_file(plain_work_file());
    // Five lines of header and one for each winner read.
    EXPECT_EQ(std::count(zv.begin(), zv.end(), '\n'), 5 + 600);
}

TEST(Standings, SortKeepsEqualPointsInFileOrder) {
    // Each player is named after his position, so order lists positions: points of 500, 1500, 500
    // come out as 1, 0, 2. The last case holds both ends of the 32-bit range, where a sort that
    // compared by subtracting would overflow.
    struct {
        std::vector<std::int32_t> points;
        std::vector<std::string> order;
    } const cases[] = {
        {{500, 1500, 500}, {"1", "0", "2"}},
        {{}, {}},
        {{7}, {"0"}},
        {{1, 2, 3, 4}, {"3", "2", "1", "0"}},
        {{-5, 0, -5, 0, 10}, {"4", "1", "3", "0", "2"}},
        {{2147483647, -2147483647 - 1, 0}, {"0", "2", "1"}},
    };
    for (const auto& c : cases) {
        reset_game_records();
        StandingsTable& t = standings_table();
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            t.entries[i] = stats_record(std::to_string(i), 1, 1, c.points[i]);
        }
        t.count = static_cast<std::uint16_t>(c.points.size());
        sort_standings();
        std::vector<std::string> order;
        for (std::size_t i = 0; i < t.count; ++i) order.push_back(t.entries[i].name().str());
        EXPECT_EQ(order, c.order);
    }
}

TEST(Standings, PercentIsRoundedHalfAwayFromZero) {
    // 1 of 16 is 6.25 and becomes 6.3, where rounding half to even would give 6.2. 1 of 2000 is
    // 0.05 and goes up to 0.1, while 1 of 2001 falls just short and gives 0.0. No games played
    // gives 0.0 instead of a division by zero. Text is filled to six characters; the largest
    // figure, too big for 32 bits once multiplied by 100, runs wider and is not cut.
    struct {
        std::int32_t won;
        std::int32_t played;
        const char* text;
    } const cases[] = {
        {1, 3, "  33.3"},
        {3, 3, " 100.0"},
        {1, 16, "   6.3"},
        {1, 8, "  12.5"},
        {1, 400, "   0.3"},
        {2, 3, "  66.7"},
        {1, 6, "  16.7"},
        {5, 0, "   0.0"},
        {1, 2000, "   0.1"},
        {1, 2001, "   0.0"},
        {7, 2, " 350.0"},
        {1, -4, " -25.0"},
        {2147483647, 1, "214748364700.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_text(c.won, c.played), c.text) << c.won << "/" << c.played;
    }
}

TEST_F(StandingsTest, ReviewShowsTheColourWorkFileFromTheTopOfThePage) {
    write_file(plain_work_file(), "plain\r\n");
    write_file(colour_work_file(), "coloured\r\n");
    // Stands for lines shown before the review, which has to begin a fresh page whatever the
    // counter says.
    caller_io().line_counter = 40;
    keys("\r");
    sent();
    review_standings();
    std::string out = sent();
    EXPECT_EQ(out.substr(0, 4), esc("[2J"));
    EXPECT_NE(out.find("coloured"), std::string::npos);
    EXPECT_EQ(out.find("plain"), std::string::npos);
    EXPECT_TRUE(caller_io().key_buffer.empty());  // the Enter of wait_for_enter
}

TEST_F(StandingsTest, FinalScoreOffersTheReviewOnlyForY) {
    write_records({stats_record("SYSOP", 1, 1, 500)});
    door_session().caller_first_name = "SYSOP";
    session_score().session_points = 500;
    // The first Enter passes the prompt ahead of the question, and the next line is the answer. A
    // review waits for one more Enter at its end, hence the extra one in the cases that show it.
    struct {
        const char* keys;
        bool review;
    } const answers[] = {
        {"\ry\r\r", true}, {"\rY\r\r", true}, {"\r\r", false}, {"\rn\r", false}, {"\rx\r", false}};
    for (const auto& a : answers) {
        caller_io().last_colour = "none";
        keys(a.keys);
        sent();
        show_final_score();
        std::string out = sent();
        EXPECT_NE(out.find(R + centre_text("Well SYSOP you have won a total of 500 points")),
                  std::string::npos);
        EXPECT_NE(out.find("Would you like to review the point standings? " + W + "(y/N) "),
                  std::string::npos);
        // The title reaches the caller only through a review; building the files writes it to disk
        // without sending it to him.
        EXPECT_EQ(out.find("Zorvane Statistics") != std::string::npos, a.review) << a.keys;
        // The files are built whatever the answer is.
        EXPECT_TRUE(exists(plain_work_file()));
        EXPECT_TRUE(exists("STANDg"));
    }
}

TEST_F(StandingsTest, TheLeagueStandingsAreOfferedOnlyWhenTheirBulletinIsThere) {
    const std::string question = "Would you like to review the league standings? ";
    // Without a league bulletin the visit goes on as before: no question, no key taken.
    EXPECT_EQ(final_score_with("\rn\r").find(question), std::string::npos);
    EXPECT_TRUE(caller_io().key_buffer.empty());

    write_file("league", "plain league\r\n");
    write_file("leagueg", "coloured league\r\n");
    // After the first Enter comes n to the local standings, then the answer to the league's
    // question. A bulletin that is shown takes one Enter more.
    struct {
        const char* keys;
        bool shown;
    } const answers[] = {
        {"\rn\ry\r\r", true}, {"\rn\rY\r\r", true}, {"\rn\r\r", false}, {"\rn\rn\r", false}};
    for (const auto& a : answers) {
        std::string out = final_score_with(a.keys);
        std::size_t asked = out.find(question);
        ASSERT_NE(asked, std::string::npos) << a.keys;
        // Asked after the local standings' question, and shown with the caller's graphics.
        EXPECT_LT(out.find("review the point standings?"), asked);
        EXPECT_EQ(out.find("coloured league") != std::string::npos, a.shown) << a.keys;
        EXPECT_EQ(out.find("plain league"), std::string::npos);
        EXPECT_TRUE(caller_io().key_buffer.empty()) << a.keys;
    }
}

TEST_F(StandingsTest, TheLeaguesBoardRankingIsOfferedAfterItsStandings) {
    const std::string question = "Would you like to review the league's board ranking? ";
    write_file("league", "plain league\r\n");
    write_file("leagueg", "coloured league\r\n");
    // Without a ranking only the standings are offered.
    EXPECT_EQ(final_score_with("\rn\rn\r").find(question), std::string::npos);
    EXPECT_TRUE(caller_io().key_buffer.empty());

    write_file("leagueb", "plain ranking\r\n");
    write_file("leaguebg", "coloured ranking\r\n");
    // The second case reads: Enter, n to the local standings, y to the league's, Enter to leave
    // them, n to the ranking. The last answers all three questions with Enter alone, which means
    // no.
    struct {
        const char* keys;
        bool standings;
        bool ranking;
    } const answers[] = {{"\rn\rn\ry\r\r", false, true},
                         {"\rn\ry\r\rn\r", true, false},
                         {"\rn\ry\r\ry\r\r", true, true},
                         {"\rn\r\r\r", false, false}};
    for (const auto& a : answers) {
        std::string out = final_score_with(a.keys);
        std::size_t asked = out.find(question);
        ASSERT_NE(asked, std::string::npos) << a.keys;
        EXPECT_LT(out.find("review the league standings?"), asked);
        EXPECT_EQ(out.find("coloured league") != std::string::npos, a.standings) << a.keys;
        EXPECT_EQ(out.find("coloured ranking") != std::string::npos, a.ranking) << a.keys;
        // When the ranking is not shown, find returns npos, the largest value of its type, so this
        // holds in those cases too.
        EXPECT_GT(out.find("coloured ranking"), asked);
        // An empty buffer shows that no key was left over: each question and each closing prompt
        // took its own.
        EXPECT_TRUE(caller_io().key_buffer.empty()) << a.keys;
    }
}

}  // namespace
