// SPDX-License-Identifier: MIT
// Whole LOCAL visits of the real door in a temporary BBS directory, played from what the door
// shows; afterwards the statistics file, the bulletins, the work files, the USERS record and
// the exit code are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "clock_step_support.h"
#include "door/door_log.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"

namespace {

using bbs_fixture::BbsDir;
using door_runner::DoorProcess;
using game_visit::Account;
using game_visit::Plan;

// ANSI sequences for bold red, green, yellow, cyan and white, from which the expected colour
// bulletin is put together byte for byte.
const std::string R = "\x1b[1;31m";
const std::string G = "\x1b[1;32m";
const std::string Y = "\x1b[1;33m";
const std::string C = "\x1b[1;36m";
const std::string W = "\x1b[1;37m";

constexpr std::uint8_t QUICK_ANSWER_FLAG = 4;
// Byte offset of the flags in the 400-byte USERS file that the fixture writes.
constexpr std::size_t DOOR_FLAGS = 392;

struct Moment {
    std::string date;  // MM-DD-YY
    std::string time;  // HH:MM
};

// The host's wall clock in seconds.
double host_seconds() {
    timespec host{};
    ::clock_gettime(CLOCK_REALTIME, &host);
    return static_cast<double>(host.tv_sec) + static_cast<double>(host.tv_nsec) / 1e9;
}

Moment moment_at(double seconds) {
    auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%m-%d-%y", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return {date, time};
}

Moment now() {
    return moment_at(host_seconds());
}

// Eight CRLF-ended lines: games per session is the sixth, the bulletin name the seventh and plays
// per day the eighth. With the name left empty, the tests look for the bulletin under blt99.
std::string config(int games_per_session, int plays_per_day, std::string_view bulletin = "") {
    return "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n" + std::to_string(games_per_session) + "\r\n" +
           std::string(bulletin) + "\r\n" + std::to_string(plays_per_day) + "\r\n";
}

// The width counts the fill only, so the result is two characters longer.
std::string box(char left, char fill, char right, int width) {
    return std::string(1, left) + std::string(static_cast<std::size_t>(width), fill) + right;
}

// The four standings files as the door must write them, with a row for each winner given in
// standings order, right after the green waiting message.
struct Winner {
    std::string name;
    int played;
    int won;
    int points;
    std::string percent;
};

// Pads on the left; text that is already wider is returned whole, not cut.
std::string right(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

struct Standings {
    std::string plain_bulletin, colour_bulletin, plain_work, colour_work;
};

// Builds the expected bytes for one moment, so a caller unsure of the minute calls it again with
// another. Without winners, a single line without a line end replaces the rows.
Standings expected_standings(const std::vector<Winner>& winners, const Moment& at) {
    // Only the two bulletins start with this screen-clearing sequence; the work texts begin
    // directly with the date line.
    const std::string first = "\x1b[40m\x1b[2J\x1b[0m\r\n";
    const std::string date = "Date: " + at.date + std::string(48, ' ') + "Time: " + at.time;
    const std::string header =
        "User Name                     Games Played   Games Won  Percent     Points";
    // The box characters are code page 437 bytes. The title line fills the frame exactly: 29 + 18
    // + 25 = 72.
    std::string plain = date + "\r\n" + box('\xC9', '\xCD', '\xBB', 72) + "\r\n" + "\xBA" +
                        std::string(29, ' ') + "Zorvane Statistics" + std::string(25, ' ') +
                        "\xBA \r\n" + box('\xC8', '\xCD', '\xBC', 72) + "\r\n" + header + "\r\n";
    // The title with its left margin takes 26 + 21 = 47 columns, so the right margin is the width
    // less 47: 25 columns at 72 and 27 at 74.
    auto colour = [&](int width) {
        return Y + date + "\r\n" + R + box('\xC9', '\xCD', '\xBB', width) + "\r\n" + "\xBA" +
               std::string(26, ' ') + C + "   Zorvane Statistics" + R +
               std::string(static_cast<std::size_t>(width - 47), ' ') + "\xBA \r\n" +
               box('\xC8', '\xCD', '\xBC', width) + "\r\n" + W + header + "\r\n";
    };
    Standings s{first + plain, first + colour(72), plain, colour(74)};
    if (winners.empty()) {
        const std::string none = std::string(15, ' ') + "No Winners yet!!!!";
        s.plain_bulletin += none;
        s.colour_bulletin += std::string(15, ' ') + Y + "No Winners yet!!!!";
        s.plain_work += none;
        s.colour_work += none;
        return s;
    }
    // Green is set once ahead of all rows, not per row.
    s.colour_bulletin += G;
    for (const Winner& w : winners) {
        // Pads the name to 24 columns. A longer name would make the unsigned difference wrap, so
        // winners must be given with names of 24 characters at most.
        std::string name = w.name + std::string(24 - w.name.size(), ' ');
        std::string numbers = right(std::to_string(w.played), 6) + std::string(8, ' ') +
                              right(std::to_string(w.won), 6) + std::string(5, ' ') +
                              right(w.percent, 6) + "%" + right(std::to_string(w.points), 11);
        // The plain bulletin has five spaces after the name where the other three have seven; the
        // comparison is exact, so the difference must stay.
        s.plain_bulletin += name + std::string(5, ' ') + numbers + "\r\n";
        for (std::string* f : {&s.colour_bulletin, &s.plain_work, &s.colour_work}) {
            *f += name + std::string(7, ' ') + numbers + "\r\n";
        }
    }
    return s;
}

// The SYSOP record as the game writes it into the first record of a new file.
std::string sysop_record(int played, int won, int points, const std::string& date,
                         int plays_today) {
    // Starting from zeros leaves the unused name bytes and the high byte of the plays at 43 as
    // zero, which the exact comparisons with the file depend on.
    std::string r(48, '\0');
    r[0] = 5;
    r.replace(1, 5, "SYSOP");
    // Stores the low byte first. The value goes through unsigned so that negative points keep
    // their two's complement bytes: -50 becomes CE FF FF FF.
    auto put32 = [&](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + static_cast<std::size_t>(i)] =
                static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    };
    put32(25, played);
    put32(29, won);
    r[33] = 8;
    r.replace(34, 8, date);
    r[42] = static_cast<char>(plays_today);
    put32(44, points);
    return r;
}

class GameVisitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_.write_pcboard_dat();
        bbs_fixture::UserFields sysop;
        // Two flags are set, 4 | 1 = 5, so that the later check can tell clearing the quick-answer
        // flag from wiping the whole byte.
        sysop.door_flags = QUICK_ANSWER_FLAG | 1;
        bbs_.write_users({sysop});
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs_.file(screen));
        }
        // Taken after the record is written and before any visit, as the reference for
        // check_users_written_back.
        users_before_ = bbs_.read_bytes("USERS");
    }

    // One LOCAL visit played to its end; the exit code is checked.
    Account visit(const Plan& plan,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        DoorProcess door({door_runner::program_path("doorgame"),
                          {"zorvane.cfg", bbs_.path(), "LOCAL"},
                          bbs_.path(),
                          environment});
        Account account = game_visit::play_visit(door, plan);
        int code = door.wait_exit();
        EXPECT_EQ(code, 0) << door.errors() << "\n" << door.output().substr(0, 4000);
        for (const std::string& fault : account.faults) ADD_FAILURE() << fault;
        return account;
    }

    // The bulletin shows the minute it was written. The plain text is tried against the earlier
    // moment first, then the later one, and the colour bulletin must match the same choice.
    void check_standings(const std::vector<Winner>& winners, const Moment& before,
                         const Moment& after, std::string_view bulletin = "blt99") {
        std::string plain = bbs_.read(bulletin);
        Standings want = expected_standings(winners, before);
        if (plain != want.plain_bulletin) want = expected_standings(winners, after);
        EXPECT_EQ(plain, want.plain_bulletin);
        EXPECT_EQ(bbs_.read(std::string(bulletin) + "g"), want.colour_bulletin);
        // No work file of the door is left: "zv" and its process number, with or without "g".
        for (const auto& entry : std::filesystem::directory_iterator(bbs_.path())) {
            const std::string name = entry.path().filename().string();
            // A name counts as a leftover if it starts with "zv" and holds only digits or "g"
            // after that: zv1234g fails the check, zorvane.cfg does not.
            EXPECT_FALSE(name.rfind("zv", 0) == 0 &&
                         name.find_first_not_of("0123456789g", 2) == std::string::npos)
                << name;
        }
    }

    void check_users_written_back() {
        std::vector<std::uint8_t> users = bbs_.read_bytes("USERS");
        // Stops this helper on a wrong size, as the lines below index byte 392.
        ASSERT_EQ(users.size(), 400u);
        EXPECT_EQ(users[DOOR_FLAGS], 1);  // the quick-answer flag cleared, the other kept
        // With the flags byte put back, one comparison covers all the other bytes of the record.
        users[DOOR_FLAGS] = users_before_[DOOR_FLAGS];
        EXPECT_EQ(users, users_before_);
    }

    BbsDir bbs_;
    std::vector<std::uint8_t> users_before_;
};

TEST_F(GameVisitTest, FirstVisitOnANewSystemCreatesTheSysopRecordAndTheBulletins) {
    bbs_.write("zorvane.cfg", config(1, 3));
    Plan plan;
    plan.strikes_before_quit = 0;
    Moment before = now();
    Account a = visit(plan);
    Moment after = now();
    EXPECT_TRUE(a.helped);
    EXPECT_EQ(a.games, 1);
    EXPECT_EQ(a.summaries, 0);  // one game a session: no summary
    std::string usr = bbs_.read("zorvane.usr");
    // Two dates are allowed in case midnight passes during the visit.
    EXPECT_TRUE(usr == sysop_record(1, 0, 0, before.date, 1) ||
                usr == sysop_record(1, 0, 0, after.date, 1));
    check_standings({}, before, after);
    check_users_written_back();
}

TEST_F(GameVisitTest, AQuitGameKeepsItsStrikePointsLessTheOpenNumbers) {
    // The configured name replaces blt99, so the standings are looked for in STAND and STANDg.
    bbs_.write("zorvane.cfg", config(1, 3, "STAND"));
    Plan plan;
    plan.strikes_before_quit = 2;
    Moment before = now();
    Account a = visit(plan);
    Moment after = now();
    ASSERT_EQ(a.games, 1);
    EXPECT_EQ(a.wins, 0);
    // Two numbers struck and seven open: 20 - 70 (fewer when the board got stuck sooner).
    EXPECT_LE(a.session_points, -50);
    std::string usr = bbs_.read("zorvane.usr");
    ASSERT_EQ(usr.size(), 48u);
    // The date is read from the record and checked on its own, then used to build the expected
    // record, so that all 48 bytes can still be compared at once.
    std::string date = usr.substr(34, 8);
    EXPECT_TRUE(date == before.date || date == after.date);
    EXPECT_EQ(usr, sysop_record(1, 0, a.session_points, date, 1));
    // The player has a game and points on record but no win, so the standings must still say that
    // there are no winners.
    check_standings({}, before, after, "STAND");
}

TEST_F(GameVisitTest, GamesUntilOneIsWonAndTheWinnerIsListed) {
    bbs_.write("zorvane.cfg", config(400, 3));
    Plan plan;
    plan.games_wanted = 0;  // play again until a game is won
    plan.review_answer = "y\r";
    // The dice are seeded from the time of day in hundredths: the door's clock moves on a
    // hundredth before each answer a roll may follow, so that no two rolls share a seed however
    // fast the games go. The standings are written at the clock's last step.
    SteppedClock clock;
    plan.before_roll_keys = [&clock] { clock.set(clock.seconds() + 0.01); };
    const double start = host_seconds();
    Account a = visit(plan, clock.environment());
    Moment before = moment_at(start + clock.seconds());
    Moment after = moment_at(host_seconds() + clock.seconds());
    ASSERT_EQ(a.wins, 1) << "no win in " << a.games << " games";
    EXPECT_EQ(a.summaries, a.games);  // a summary after every game while games are left
    EXPECT_GT(a.rolls_read, 0);
    std::string date = bbs_.read("zorvane.usr").substr(34, 8);
    EXPECT_TRUE(date == before.date || date == after.date);
    EXPECT_EQ(bbs_.read("zorvane.usr"), sysop_record(a.games, 1, a.session_points, date, 1));

    // The percentage as a person rounds it.
    long tenths = (1000L + a.games / 2) / a.games;
    std::string percent = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    check_standings({{"SYSOP", a.games, 1, a.session_points, percent}}, before, after);
}

TEST_F(GameVisitTest, ThreeGamesWithTheSummaryAfterTheFirstTwo) {
    bbs_.write("zorvane.cfg", config(3, 3));
    Plan plan;
    plan.strikes_before_quit = 1;
    plan.games_wanted = 3;
    Account a = visit(plan);
    EXPECT_EQ(a.games, 3);
    // The third game uses up the session's limit, so there is nothing left to ask and no third
    // summary.
    EXPECT_EQ(a.summaries, 2);
    std::string usr = bbs_.read("zorvane.usr");
    ASSERT_EQ(usr.size(), 48u);
    // Low byte of the four-byte count, enough for numbers this small.
    EXPECT_EQ(usr[25], 3);  // games played
    check_users_written_back();
}

TEST_F(GameVisitTest, NoAtTheSummaryEndsTheSessionWithTheGamesPlayed) {
    bbs_.write("zorvane.cfg", config(3, 3));
    Plan plan;
    plan.strikes_before_quit = 0;
    // One game wanted out of three allowed: the summary appears once and the player declines
    // there.
    plan.games_wanted = 1;
    Account a = visit(plan);
    EXPECT_EQ(a.games, 1);
    EXPECT_EQ(a.summaries, 1);
    EXPECT_EQ(bbs_.read("zorvane.usr")[25], 1);
}

TEST_F(GameVisitTest, TheFourthVisitOfADayIsRefusedAndCountsNothing) {
    bbs_.write("zorvane.cfg", config(1, 3));
    Plan plan;
    plan.strikes_before_quit = 0;
    // Uses up the three plays that the configuration allows for a day; each of these visits must
    // be let in for the refusal after them to mean anything.
    for (int i = 0; i < 3; ++i) {
        Account a = visit(plan);
        ASSERT_FALSE(a.refused) << i;
    }
    std::string usr = bbs_.read("zorvane.usr");
    ASSERT_EQ(usr.size(), 48u);
    EXPECT_EQ(usr[42], 3);
    // Kept, like the record file, to be compared after the refused visit.
    std::string bulletin = bbs_.read("blt99");
    Account fourth = visit(plan);
    EXPECT_TRUE(fourth.refused);
    EXPECT_FALSE(fourth.helped);
    EXPECT_EQ(fourth.games, 0);
    EXPECT_EQ(bbs_.read("zorvane.usr"), usr);
    EXPECT_EQ(bbs_.read("blt99"), bulletin);
    check_users_written_back();
}

// Only a game begun counts a play: a caller who reads the help and declines leaves his record
// as it was (another day's date and count included), and no standings are written.
TEST_F(GameVisitTest, HelpThenNoAtPlayLeavesTheRecordAsItWas) {
    bbs_.write("zorvane.cfg", config(1, 3));
    const std::string before = sysop_record(9, 0, -90, "01-01-90", 3);
    bbs_.write("zorvane.usr", before);
    Plan plan;
    plan.help_answer = "y\r";
    plan.play_answer = "n\r";
    Account a = visit(plan);
    EXPECT_TRUE(a.helped);
    EXPECT_EQ(a.games, 0);
    EXPECT_EQ(bbs_.read("zorvane.usr"), before);
    EXPECT_FALSE(bbs_.exists("blt99"));
    check_users_written_back();
}

TEST_F(GameVisitTest, NoToAnsiSendsTheCallerBackAtOnce) {
    bbs_.write("zorvane.cfg", config(1, 3));
    Plan plan;
    plan.graphics_answer = "n\r";
    Account a = visit(plan);
    EXPECT_FALSE(a.helped);
    // The visit ends before the player file is created, yet the USERS record must still be written
    // back with its quick-answer flag cleared.
    EXPECT_FALSE(bbs_.exists("zorvane.usr"));
    check_users_written_back();
}

}  // namespace
