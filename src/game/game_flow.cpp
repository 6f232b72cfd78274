// SPDX-License-Identifier: MIT
#include "game/game_flow.h"

#include <string>

#include "door/door_open_close.h"
#include "game/board.h"
#include "game/board_screen.h"
#include "game/door_config.h"
#include "game/game_records.h"
#include "game/player_stats_file.h"
#include "game/scoring.h"
#include "game/screen_file.h"
#include "game/standings.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "session/door_session.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/text_utils.h"

namespace {

// Takes one caller through the visit in a fixed order: configuration, graphics question, opening
// screen, player record and daily limit, help, the games, the stored results and the closing
// screen. run_door_session drives it, and the screens and questions are its steps. They share the
// records behind game_state, session_score, door_config and game_flow, so the configuration must
// be read before a screen that names the BBS. Each way out ends in door_close, which does not
// return.
bool caller_gone() {
    return door_session().disconnect_flag;
}

// Returns only while the caller is still there, so the code after a call can count on him.
void close_if_gone() {
    if (caller_gone()) door_close(false);
}

// Anything but n or N, an empty answer included, counts as yes, which suits the questions marked
// (Y/n).
bool is_no(const Text<255>& answer) {
    return answer == "n" || answer == "N";
}

Text<255> read_one_key_answer() {
    Text<255> answer;
    input_line(answer, 1);
    return answer;
}

// For questions marked (y/N), where Enter alone means no.
bool is_no_or_empty(const Text<255>& answer) {
    return answer.empty() || is_no(answer);
}

// A question alone on a cleared screen, row 10, in its colour; the one-key answer.
Text<255> ask_on_row_10(std::string (*colour)(), std::string_view question) {
    // Clearing, placing and asking are one callable, so PromptAgain is given the very steps that
    // drew the question the first time.
    const auto ask = [colour, question] {
        clear_screen();
        goto_xy(1, 10);
        display(colour() + std::string(question));
    };
    PromptAgain again(ask);
    ask();
    return read_one_key_answer();
}

}  // namespace

void ask_for_graphics() {
    for (int i = 0; i < 4; ++i) new_line();
    for (std::string_view line : {"This door requires ANSI graphics to work properly",
                                  "Your current setting does not support ANSI graphics",
                                  "Do you want to continue and use ANSI graphics ?",
                                  "If you answer N this door will return you back to the BBS"}) {
        display_line(line);
        new_line();
    }
    PromptAgain again([] {
        new_line();
        display("Do you want ANSI Graphics ? (Y/n)  ");
    });
    display("Do you want ANSI Graphics ? (Y/n)  ");
    Text<255> answer = read_one_key_answer();
    // Comes before the answer is judged: an empty answer counts as yes, and a caller who is gone
    // must not go on with that.
    close_if_gone();
    if (is_no(answer)) {
        show_closing_screen();
        door_close(false);
    }
}

void show_opening_screen() {
    show_screen_file(OPENING_SCREEN, "ZORVANE1.SCR   Not found");
    new_line();
    new_line();
    display_line(yellow() + centre_text(CREDIT_NAME));
    display_line(cyan() + centre_text(CREDIT_VERSION));
    display_line(white() + centre_text(CREDIT_MAKER));
    display_line(red() + centre_text(CREDIT_WHERE));
    new_line();
    new_line();
    wait_for_enter();
}

void show_refusal_screen() {
    clear_screen();
    goto_xy(0, 10);
    display_line(red() +
                 "Sorry you have exceeded the number of times a user may play this game per day");
    display_line(red() + "This limit was set by your SYSOP");
    display_line(yellow() + "Please try again tomorrow ");
    wait_for_enter();
}

void offer_help() {
    GameState& game = game_state();
    // Cleared first because a caller who declines help returns at once, and run_door_session reads
    // quit straight afterwards.
    game.quit = false;
    if (is_no_or_empty(ask_on_row_10(red, "Do you need help?  (y/N) "))) return;
    clear_screen();
    show_screen_file(HELP_SCREEN, "ZORVANE.HLP   Not found");
    wait_for_enter();
    // Asked only after the help was shown; Enter alone goes on to the game.
    if (is_no(ask_on_row_10(yellow, "Do you want to play (Y/n)  "))) game.quit = true;
}

// Needs read_door_config to have run, since the BBS's name comes from the configuration.
void show_closing_screen() {
    const Text<255>& bbs_name = door_config().bbs_name;
    clear_screen();
    display_line(red() + centre_text("Thank you for playing"));
    display_line(white() + centre_text("Zorvane"));
    new_line();
    display_line(yellow() +
                 centre_text(std::string(CREDIT_MAKER) + ", " + std::string(CREDIT_VERSION)));
    display_line(white() + centre_text(CREDIT_WHERE));
    new_line();
    display_line(green() + centre_text("Brought to you by " + bbs_name));
    for (int i = 0; i < 5; ++i) new_line();
    display(green() + "Closing the Door! ");
    display(yellow() + "Returning you back to  ");
    display_line(white() + bbs_name);
    // A short pause so the caller can read the screen before the BBS takes over.
    delay_ms(100);
}

void delete_work_files() {
    for (const std::string& name : {plain_work_file(), colour_work_file()}) {
        int handle = file_open(name, FILE_READ);
        // A negative handle means the file could not be opened, so there is nothing to delete; an
        // opened one is closed before it is deleted.
        if (handle < 0) continue;
        file_close(handle);
        file_delete(name);
    }
}

void run_door_session() {
    SessionScore& score = session_score();
    score.game_points = 0;
    score.session_points = 0;
    score.points_deducted = 0;
    score.games_this_session = 0;
    door_open();

    // The quick-answer input mode stays off for this caller, also in the USERS file.
    BbsUserRecord& user = door_session().user;
    // The flags are read, one bit is cleared and the whole byte is put back, so the user's other
    // flags stay as they were.
    std::uint8_t flags = user.door_flags();
    set_flag(flags, BbsUserRecord::DOOR_FLAG_LINE_MODE, false);
    user.set_door_flags(flags);

    score.wins_this_session = 0;
    read_door_config();
    remove_leftovers_of_killed_doors();
    GameFlow& flow = game_flow();
    flow.games_left = door_config().games_per_session;
    if (!door_session().ansi_graphics) ask_for_graphics();
    // ask_for_graphics returns only for a caller who goes on with graphics, so from here on the
    // flag holds for everyone.
    door_session().ansi_graphics = true;
    show_opening_screen();

    // Must come before admit_daily_play, which falls back on the record kept here when the file no
    // longer has it.
    find_player_record();
    // Only asks whether another play fits; nothing is counted yet, so leaving at the help question
    // costs the caller no play.
    if (!admit_daily_play(door_config().plays_per_day)) {
        show_refusal_screen();
        show_closing_screen();
        door_close(false);
    }

    offer_help();
    if (game_state().quit) {
        show_closing_screen();
        door_close(false);
    }

    // The test is at the end, so one game is played whatever the limit. With a limit of 2, the
    // first game leaves 1 and the summary is shown; the second leaves 0 and the loop ends without
    // it.
    do {
        play_game();
        if (game_state().won) {
            close_if_gone();
            score.wins_this_session = static_cast<std::uint16_t>(score.wins_this_session + 1);
            show_win_message();
            close_if_gone();
        }
        --flow.games_left;
        score.games_this_session = static_cast<std::uint16_t>(score.games_this_session + 1);
        // A false answer from the summary ends the session early by using up the games that
        // remain.
        if (flow.games_left > 0 && !show_game_summary()) flow.games_left = 0;
    } while (flow.games_left > 0);

    close_if_gone();
    // Adds the session's totals to the stored record, so it must run once a visit: a second call
    // would add them again.
    update_player_record(score.games_this_session, score.wins_this_session, score.session_points);
    show_final_score();
    show_closing_screen();
    delete_work_files();
    reset_colour();
    door_close(false);
}
