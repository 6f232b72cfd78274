// SPDX-License-Identifier: MIT
// Whole door sessions in process: a LOCAL run over a fixture BBS in the test directory, keys
// typed ahead at the console, and everything the caller was sent captured by the debug file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/door_open_close.h"
#include "game/board_screen.h"
#include "game/game_flow.h"
#include "game/standings.h"
#include "game_test_env.h"
#include "platform/console/host_keyboard.h"
#include "platform/dos/host_environment.h"
#include "session/caller_log.h"
#include "support/bbs_fixture.h"
#include "util/program_end.h"

namespace {

using game_test::at;
using game_test::esc;
using game_test::stats_record;

using game_test::C;
using game_test::G;
using game_test::R;
using game_test::W;
using game_test::Y;

class GameFlowTest : public game_test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        close_debug_file();
        std::filesystem::remove(dir_ / "CAPTURE.OUT");
        local_graphics(true);
        auto users = bbs_fixture::user_record_bytes({});
        write_file("USERS", std::string(users.begin(), users.end()));
        write_file("zorvane.cfg", "B\r\nFlow BBS\r\n\r\n\r\n\r\n1\r\n\r\n3\r\n");
        write_file("zorvane1.scr", "OPENING\r\n");
        write_file("zorvane2.scr", "BOARD\r\n");
        write_file("zorvane.hlp", "HELP\r\n");
        platform::set_environment("JAMDEBUG", "on");
    }
    void TearDown() override {
        platform::set_environment("JAMDEBUG", std::nullopt);
        if (key_pipe_ >= 0) ::close(key_pipe_);
        GameTest::TearDown();
    }

    // The BBS's switch that gives the operator's console ANSI (else the game asks for it).
    void local_graphics(bool on) {
        write_file("PCBOARD.DAT", bbs_fixture::join_lines(bbs_fixture::pcboard_dat_lines(
                                      ".", {{5, on ? "-1" : " 0"}})));
    }

    // Types the keys at the console, runs the session to its end and returns its exit code.
    int run(std::string_view keys) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        key_pipe_ = fds[1];
        const char* argv[] = {"doorgame", "zorvane.cfg", ".", "LOCAL"};
        init_door_session(4, argv);
        reset_game_records();
        platform::host_keyboard_open(fds[0]);
        try {
            run_door_session();
        } catch (const ProgramEnd& end) {
            if (end.exit_code != 0) ADD_FAILURE() << read_file("$door.err");
            return end.exit_code;
        }
        return -1;
    }

    // What the caller was sent, from the first clear screen or text after the debug line.
    std::string caller_bytes() const {
        std::string all = read_file("DEBUG.OUT");
        return all.substr(all.find("\r\n") + 2);
    }

    int key_pipe_ = -1;
};

std::string closing_screen(std::string_view bbs, bool colours) {
    auto c = [&](const std::string& code) { return colours ? code : std::string(); };
    return esc("[2J") + c(R) + centre_text("Thank you for playing") + "\r\n" + c(W) +
           centre_text("Zorvane") + "\r\n\r\n" + c(Y) +
           centre_text(std::string(CREDIT_MAKER) + ", " + std::string(CREDIT_VERSION)) + "\r\n" +
           c(W) + centre_text(CREDIT_WHERE) + "\r\n\r\n" + c(G) +
           centre_text("Brought to you by " + std::string(bbs)) + "\r\n\r\n\r\n\r\n\r\n\r\n" +
           "Closing the Door! " + c(Y) + "Returning you back to  " + c(W) + std::string(bbs) +
           "\r\n";
}

TEST_F(GameFlowTest, NoToAnsiShowsTheClosingScreenWithoutColoursAndStoresNothing) {
    local_graphics(false);
    EXPECT_EQ(run("n\r"), 0);
    std::string sent = caller_bytes();
    std::string question =
        "\r\n\r\n\r\n\r\n"
        "This door requires ANSI graphics to work properly\r\n\r\n"
        "Your current setting does not support ANSI graphics\r\n\r\n"
        "Do you want to continue and use ANSI graphics ?\r\n\r\n"
        "If you answer N this door will return you back to the BBS\r\n\r\n"
        "Do you want ANSI Graphics ? (Y/n)  ";
    ASSERT_EQ(sent.substr(0, question.size()), question);
    std::size_t closing = sent.find(esc("[2J"));
    ASSERT_NE(closing, std::string::npos);
    EXPECT_EQ(sent.substr(closing), closing_screen("Flow BBS", false));
    EXPECT_FALSE(exists("zorvane.usr"));
}

TEST_F(GameFlowTest, TheFourthSessionOfTheDayIsRefused) {
    write_records({stats_record("SYSOP", 9, 0, -90, "03-02-90", 3)});
    std::string before = read_file("zorvane.usr");
    EXPECT_EQ(run("\r\r\r"), 0);
    std::string sent = caller_bytes();
    std::string opening = "OPENING\r\n\r\n\r\n" + Y + centre_text(CREDIT_NAME) + "\r\n" + C +
                          centre_text(CREDIT_VERSION) + "\r\n" + W + centre_text(CREDIT_MAKER) +
                          "\r\n" + R + centre_text(CREDIT_WHERE) + "\r\n\r\n\r\n";
    EXPECT_NE(sent.find(opening), std::string::npos);
    std::string refusal =
        esc("[2J") + at(0, 10) + R +
        "Sorry you have exceeded the number of times a user may play this game per day\r\n" +
        "This limit was set by your SYSOP\r\n" + Y + "Please try again tomorrow \r\n";
    EXPECT_NE(sent.find(refusal), std::string::npos);
    EXPECT_EQ(sent.find("Do you need help?"), std::string::npos);
    EXPECT_EQ(read_file("zorvane.usr"), before);
    EXPECT_FALSE(exists("blt99"));
}

TEST_F(GameFlowTest, HelpThenNoAtPlayLeavesTheRecordAsItWas) {
    write_records({stats_record("SYSOP", 9, 0, -90, "03-01-90", 3)});
    // Enter at the opening, y for help, Enter after it, n to playing.
    EXPECT_EQ(run("\ry\r\rn\r"), 0);
    std::string sent = caller_bytes();
    std::size_t help = sent.find(esc("[2J") + at(1, 10) + R + "Do you need help?  (y/N) ");
    std::size_t text = sent.find(esc("[2J") + "HELP\r\n");
    std::size_t play = sent.find(esc("[2J") + at(1, 10) + Y + "Do you want to play (Y/n)  ");
    ASSERT_NE(help, std::string::npos);
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(play, std::string::npos);
    EXPECT_LT(help, text);
    EXPECT_LT(text, play);
    EXPECT_EQ(sent.find("BOARD"), std::string::npos);
    // No game began, so no play is counted: the record stays as it was, yesterday's count too.
    EXPECT_EQ(read_file("zorvane.usr"), [] {
        PlayerStats r = stats_record("SYSOP", 9, 0, -90, "03-01-90", 3);
        return std::string(r.bytes.begin(), r.bytes.end());
    }());
}

TEST_F(GameFlowTest, AGameQuitAtOnceIsStoredAndTheWorkFilesAreGone) {
    // Work files of another node in the shared directory, one of them being shown there now:
    // named for a process that runs (the one that started this test).
    const std::string other_plain = "zv" + std::to_string(::getppid());
    for (const std::string& name :
         {std::string("zv"), std::string("zvg"), other_plain, other_plain + "g"}) {
        write_file(name, "another node's standings\r\n");
    }
    // Enter at the opening, n for help, q at the first move, Enter after the score, y to review,
    // Enter after the standings.
    EXPECT_EQ(run("\rn\rq\r\ry\r\r"), 0);
    std::string sent = caller_bytes();
    std::size_t board = sent.find(esc("[2J") + "BOARD\r\n");
    std::size_t score = sent.find(R + centre_text("Well SYSOP you have won a total of 0 points"));
    std::size_t wait = sent.find(G + centre_text("Hang on a second or two!!!"));
    std::size_t review = sent.find("Zorvane Statistics");
    std::size_t closing = sent.rfind(esc("[2J"));
    ASSERT_NE(board, std::string::npos);
    ASSERT_NE(score, std::string::npos);
    ASSERT_NE(wait, std::string::npos);
    ASSERT_NE(review, std::string::npos);
    EXPECT_LT(board, score);
    EXPECT_LT(score, wait);
    EXPECT_LT(wait, review);
    EXPECT_LT(review, closing);
    // Closing screen, then the default colour before the door closes.
    EXPECT_EQ(sent.substr(closing), closing_screen("Flow BBS", true) + esc("[0;40m"));
    EXPECT_EQ(sent.find("Do you want to play again?"), std::string::npos);

    std::vector<PlayerStats> records = read_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].games_played(), 1);
    EXPECT_EQ(records[0].plays_today(), 1);
    EXPECT_EQ(records[0].last_date(), "03-02-90");
    EXPECT_FALSE(exists(plain_work_file()));
    EXPECT_FALSE(exists(colour_work_file()));
    for (const std::string& name :
         {std::string("zv"), std::string("zvg"), other_plain, other_plain + "g"}) {
        EXPECT_EQ(read_file(name), "another node's standings\r\n") << name;
    }
    EXPECT_EQ(sent.find("another node's"), std::string::npos);
    EXPECT_TRUE(exists("blt99"));
    EXPECT_TRUE(exists("blt99g"));
    // The quick-answer flag is cleared in the USERS record written back.
    EXPECT_EQ(read_file("USERS")[392] & 4, 0);
}

}  // namespace

// The credits name the version that --version and the package carry.
TEST(Credits, NameThePackageVersion) {
    EXPECT_EQ(CREDIT_VERSION, "Version " ZV_PACKAGE_VERSION);
}
