// SPDX-License-Identifier: MIT
// What the real door stores of a visit however it ends: the play counted when the first game
// begins and charged to the day it was counted, the games a caller finished kept when the door
// itself logs him off, nothing more shown to a caller it has logged off.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "game/player_stats_record.h"
#include "remote_line_support.h"
#include "support/stats_records.h"
#include "support/temp_dir.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;
using stats_records::record_of;

const std::string F8 = "\x1b[19~";
const std::string MOVE_PROMPT = "[R]edisplay screen or [Q]uit  ";
const std::string AGAIN_PROMPT = "Do you want to play again?  (Y/n)  ";

// Nine games a visit, nine visits a day.
void allow_nine_games(RemoteBbs& bbs) {
    bbs.bbs_.write("zorvane.cfg", "B\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n9\r\n\r\n9\r\n");
}

// The caller declines help and quits `games` games at their first move (no points), then waits
// at the next game's board.
void finish_games_then_wait_at_the_board(RemoteDoor& door, int games) {
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Do you need help?  (y/N) ")) << door.console();
    door.send("n\r");
    for (int game = 0; game < games; ++game) {
        ASSERT_TRUE(door.wait_for(MOVE_PROMPT)) << game << door.console();
        door.send("q\r");
        ASSERT_TRUE(door.wait_for(AGAIN_PROMPT)) << game << door.console();
        door.send("\r");
    }
    ASSERT_TRUE(door.wait_for(MOVE_PROMPT)) << door.console();
}

// In the middle of the third game the visit ends: the door logs the caller off, for his time
// (two minutes, up twenty seconds in by the door's clock) or by the operator's F8, and his two
// finished games are stored, not the one in progress; or the caller hangs up, and nothing is
// stored but the play counted when his first game began.
TEST(VisitAccounting, TheDoorsOwnLogOffKeepsTheFinishedGames) {
    enum class End { time_limit, operator_key, hang_up };
    struct Case {
        const char* what;
        End end;
        int games_stored;
    };
    const Case cases[] = {{"the time limit", End::time_limit, 2},
                          {"the operator's F8", End::operator_key, 2},
                          {"a hang-up", End::hang_up, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const remote_line::ClockBeforeAMinute clock = remote_line::clock_before_a_minute(20);
        if (!clock.usable) GTEST_SKIP() << "at midnight";
        TempDir step_dir("zv-log-off");
        step_dir.write("step", std::to_string(clock.step));
        RemoteBbs bbs;
        const bool timed = c.end == End::time_limit;
        bbs.prepare('B', timed ? 2 : 60, timed ? clock.minutes_ago : 5);
        allow_nine_games(bbs);
        remote_line::Options options = bbs.options(Line::socket_fd);
        if (timed) {
            options.environment = remote_line::preloaded(
                ZV_CLOCK_STEP_LIB, {{"ZV_CLOCK_STEP_FILE", step_dir.file("step")}});
        }
        RemoteDoor door(options);
        finish_games_then_wait_at_the_board(door, 2);
        if (c.end == End::operator_key) door.type_local(F8);
        if (c.end == End::hang_up) door.drop();
        EXPECT_EQ(door.wait_exit(30000), 0) << door.console();
        if (c.end != End::hang_up) {
            EXPECT_NE(bbs.bbs_.read("CALLER").find(timed ? "Time Limit Exceeded!"
                                                         : "Automatic Disconnect Completed!"),
                      std::string::npos);
        }
        PlayerStats john = record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER");
        EXPECT_EQ(john.games_played(), c.games_stored);
        EXPECT_EQ(john.games_won(), 0);
        EXPECT_EQ(john.plays_today(), 1);
    }
}

// Logged off at the help question, the caller is sent neither the help file nor "Do you want
// to play", and no play is counted.
TEST(VisitAccounting, NothingMoreIsShownAfterALogOffAtTheHelpQuestion) {
    RemoteBbs bbs;
    bbs.prepare('B');
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Do you need help?  (y/N) ")) << door.console();
    door.type_local(F8);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();
    const std::string after = door.received().substr(door.received().rfind("Do you need help?"));
    EXPECT_NE(after.find("Automatic Disconnect Completed!"), std::string::npos) << after;
    EXPECT_EQ(after.find("Do you want to play"), std::string::npos) << after;
    // The help file's heading.
    EXPECT_EQ(after.find("How to play"), std::string::npos) << after;
    EXPECT_EQ(record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER").plays_today(), 0);
}

// A visit admitted and begun before midnight and ended after it (the door's clock stepped over
// midnight while the caller plays) is charged to the day it was counted on: the record keeps
// that date with its count, and the new day has all its plays left.
TEST(VisitAccounting, AVisitAcrossMidnightIsChargedToTheDayItWasCounted) {
    const std::time_t start = std::time(nullptr);
    std::tm local{};
    localtime_r(&start, &local);
    const int to_midnight = 86400 - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    if (to_midnight < 600 || local.tm_hour < 3) GTEST_SKIP() << "too close to midnight";
    char today[9];
    std::strftime(today, sizeof today, "%m-%d-%y", &local);

    TempDir step_dir("zv-midnight");
    // The door's clock a minute before midnight, with the log-on a minute before that.
    step_dir.write("step", std::to_string(to_midnight - 60));
    RemoteBbs bbs;
    bbs.prepare('B', /*allowed=*/2000, /*minutes_ago=*/0);
    remote_line::Options options = bbs.options(Line::socket_fd);
    options.environment =
        remote_line::preloaded(ZV_CLOCK_STEP_LIB, {{"ZV_CLOCK_STEP_FILE", step_dir.file("step")}});
    RemoteDoor door(options);
    ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.console();
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Do you need help?  (y/N) ")) << door.console();
    door.send("n\r");
    ASSERT_TRUE(door.wait_for(MOVE_PROMPT)) << door.console();
    // Two minutes on: past midnight.
    step_dir.write("step", std::to_string(to_midnight + 60));
    door.send("q\r");
    remote_line::play_visit(door);
    EXPECT_EQ(door.wait_exit(), 0) << door.console();

    PlayerStats john = record_of(bbs.bbs_.read("zorvane.usr"), "JOHN Q CALLER");
    EXPECT_EQ(john.games_played(), 1);
    EXPECT_EQ(john.last_date(), today);
    EXPECT_EQ(john.plays_today(), 1);
}

}  // namespace
