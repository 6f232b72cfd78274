// SPDX-License-Identifier: MIT
#include "game/board_screen.h"

#include <string>

#include "game/game_records.h"
#include "game/screen_file.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "session/door_session.h"
#include "util/text_utils.h"

namespace {

// Draws the board for the caller by cursor position, with line and block characters as code page
// 437 bytes. show_board_screen lays down the screen file and two empty die boxes; marks, pips,
// totals and prompts are then placed over them. draw_board_again rebuilds the picture from the
// shared GameState, which nothing here changes, so a redisplay cannot affect the game.
// clear_die_faces must run before new faces are drawn, since drawing a face does not erase the old
// one.
constexpr char SHADE = '\xB0';
constexpr char VERTICAL = '\xB3';
constexpr char TOP_RIGHT = '\xBF';
constexpr char BOTTOM_LEFT = '\xC0';
constexpr char HORIZONTAL = '\xC4';
constexpr char BOTTOM_RIGHT = '\xD9';
constexpr char TOP_LEFT = '\xDA';
constexpr char PIP = '\xDB';

// A box is 13 columns wide, so the left one spans 25 to 37 with its centre at 31. Pips start at
// column 28 with offsets 0, 3 and 6, which puts the middle pip on that centre; the right box has
// the same layout 20 columns further on.
constexpr int LEFT_BOX_COLUMN = 25;
constexpr int RIGHT_BOX_COLUMN = 45;
constexpr int BOX_TOP_ROW = 10;
constexpr int BOX_BOTTOM_ROW = 16;
constexpr int LEFT_PIP_COLUMN = 28;
constexpr int RIGHT_PIP_COLUMN = 48;
constexpr int LEFT_COLUMN = 68;
constexpr int LEFT_ROW = 13;
constexpr int POINTS_ROW = 18;
constexpr int PROMPT_ROW = 21;
constexpr int RULE_ROW = 22;

// One element of a die face: a single pip or a pair, at a column offset from the base and a row.
struct PipElement {
    // A pair is two pips six columns apart, so with offset 0 it fills the outer columns in one
    // write.
    bool pair;
    int column_offset;
    int row;
};

struct DieFace {
    int count;
    std::array<PipElement, 3> elements;
};

// Indexed by the die's value; entry 0 only keeps the index direct. A 5 is a pair in row 11, a
// single pip at offset 3 in row 13 and a pair in row 15.
constexpr std::array<DieFace, 7> DIE_FACES = {{
    {0, {}},
    {1, {{{false, 3, 13}}}},
    {1, {{{true, 0, 13}}}},
    {3, {{{false, 0, 11}, {false, 3, 13}, {false, 6, 15}}}},
    {2, {{{true, 0, 11}, {true, 0, 15}}}},
    {3, {{{true, 0, 11}, {false, 3, 13}, {true, 0, 15}}}},
    {3, {{{true, 0, 11}, {true, 0, 13}, {true, 0, 15}}}},
}};

bool caller_gone() {
    return door_session().disconnect_flag;
}

std::string box_line(char first, char fill, char last) {
    return std::string(1, first) + std::string(11, fill) + std::string(1, last);
}

void draw_box_row(int row, const std::string& line) {
    goto_xy(LEFT_BOX_COLUMN, row);
    display(line);
    goto_xy(RIGHT_BOX_COLUMN, row);
    display_line(line);
}

void draw_marks(int number) {
    // The mark over 1 is five columns wide, 7 to 11; the others are four, such as 16 to 19 for 2.
    std::string shade(number == 1 ? 5 : 4, SHADE);
    for (int row = 2; row <= 4; ++row) {
        goto_xy(MARK_COLUMNS[static_cast<std::size_t>(number)], row);
        display(white() + shade);
    }
}

void show_left_of_roll() {
    goto_xy(LEFT_COLUMN, LEFT_ROW);
    // Clearing first keeps an old digit from staying when "Left 12" becomes "Left 5". Column 68
    // lies right of both boxes, so their borders in this row survive.
    clear_to_eol();
    display(yellow() + "Left " + int_to_text(static_cast<std::int16_t>(game_state().left)));
}

void show_rule_line() {
    goto_xy(1, RULE_ROW);
    display(white() + std::string(RULE_LINE));
}

}  // namespace

std::string centre_text(std::string_view text, int width) {
    // A negative width must become 0 before the cast to an unsigned size, which would make it
    // huge.
    if (width < 0) width = 0;
    if (text.size() > static_cast<std::size_t>(width)) text = text.substr(0, width);
    // A text of 16 characters in width 79 gets (79 - 16) / 2 = 31 spaces. Nothing is added behind
    // it.
    std::string line((static_cast<std::size_t>(width) - text.size()) / 2, ' ');
    line += text;
    return line;
}

void show_board_screen() {
    if (caller_gone()) return;
    clear_screen();
    // The file's screen comes first, so the boxes are drawn on top of it.
    show_screen_file("zorvane2.scr", "ZORVANE2.SCR   Not found");
    draw_box_row(BOX_TOP_ROW, box_line(TOP_LEFT, HORIZONTAL, TOP_RIGHT));
    for (int row = BOX_TOP_ROW + 1; row < BOX_BOTTOM_ROW; ++row) {
        draw_box_row(row, box_line(VERTICAL, ' ', VERTICAL));
    }
    draw_box_row(BOX_BOTTOM_ROW, box_line(BOTTOM_LEFT, HORIZONTAL, BOTTOM_RIGHT));
}

void draw_die_face(Die die, int value) {
    // A value outside 1 to 6 draws nothing, which also keeps the table index in range.
    if (value < 1 || value > 6) return;
    int base = die == Die::left ? LEFT_PIP_COLUMN : RIGHT_PIP_COLUMN;
    const DieFace& face = DIE_FACES[static_cast<std::size_t>(value)];
    for (int i = 0; i < face.count; ++i) {
        const PipElement& e = face.elements[static_cast<std::size_t>(i)];
        goto_xy(base + e.column_offset, e.row);
        std::string pips = e.pair ? std::string(1, PIP) + "     " + PIP : std::string(1, PIP);
        display(red() + pips);
    }
}

void clear_die_faces() {
    if (caller_gone()) return;
    for (int column : {LEFT_PIP_COLUMN, RIGHT_PIP_COLUMN}) {
        for (int row = 11; row <= 15; ++row) {
            goto_xy(column, row);
            // Eight blanks from column 28 reach column 35: enough for the last pip at 34, and
            // short of the border at 37.
            display("        ");
        }
    }
}

void mark_struck(int number) {
    if (number < 1 || number > 9) return;
    draw_marks(number);
}

void show_move_prompt() {
    const GameState& g = game_state();
    show_left_of_roll();
    // The rule line is drawn only while the open numbers add up to more than what is left: 7 left
    // with 45 open shows it, 5 left with 5 open does not.
    if (g.left < g.open_sum) show_rule_line();
    goto_xy(1, POINTS_ROW);
    clear_to_eol();
    display_line(cyan() + centre_text("Total Points: " + int_to_text(session_score().game_points)));
    goto_xy(1, PROMPT_ROW);
    clear_to_eol();
    display(green() + std::string(MOVE_PROMPT));
}

// Marks come from the struck flags and faces from the stored dice, so the roll is shown again, not
// made again. The points row is not drawn here; it returns with the next show_move_prompt.
void draw_board_again() {
    if (caller_gone()) return;
    const GameState& g = game_state();
    clear_screen();
    show_board_screen();
    for (int n = 1; n <= 9; ++n) {
        if (g.struck[static_cast<std::size_t>(n)]) draw_marks(n);
    }
    draw_die_face(Die::left, g.die1);
    draw_die_face(Die::right, g.die2);
    show_left_of_roll();
    show_rule_line();
    goto_xy(1, PROMPT_ROW);
    clear_to_eol();
    display(green() + std::string(REDISPLAY_PROMPT));
}

Text<255> redisplay_board(const Text<255>& entry) {
    if (caller_gone()) return entry;
    Text<255> fresh;
    // Registers the full redraw for as long as this prompt is open, as play_roll does for its own.
    PromptAgain again(draw_board_again);
    // Each R at the redisplayed prompt redraws once more; the first other entry is returned.
    do {
        draw_board_again();
        input_line(fresh, 2);
        // 99 is not an R, so an empty entry ends the loop; play_roll then ignores it and shows its
        // normal prompt.
        if (fresh.empty()) fresh = "99";
    } while ((fresh == "r" || fresh == "R") && !caller_gone());
    return fresh;
}
