// SPDX-License-Identifier: MIT
// The door session from the door's opening to its closing: configuration, graphics, the
// opening screen, the caller's record and the daily limit, help, the games, the results and
// the standings, the closing screen.
#pragma once

#include <string_view>

inline constexpr std::string_view OPENING_SCREEN = "zorvane1.scr";
inline constexpr std::string_view HELP_SCREEN = "zorvane.hlp";

// The credit lines of the opening and closing screens.
inline constexpr std::string_view CREDIT_NAME = "Zorvane - the dice game of the nine numbers";
inline constexpr std::string_view CREDIT_VERSION = "Version 3.1";
inline constexpr std::string_view CREDIT_MAKER = "Written by the Zorvane project";
inline constexpr std::string_view CREDIT_WHERE = "Sources and installation notes: see its README";

// The whole visit; ends through door_close and never returns.
[[noreturn]] void run_door_session();

// Ends the visit of a caller who is gone. One the door logged off (time limit, keyboard
// time-out, the operator) has the games he finished stored, not the one in progress; one who
// hung up keeps only the play counted when his first game began.
[[noreturn]] void close_for_gone_caller();

void ask_for_graphics();
void show_opening_screen();
void show_refusal_screen();
void offer_help();
void show_closing_screen();
// Removes this door's two work files from the current directory; a missing one is skipped.
void delete_work_files();
