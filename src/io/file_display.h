// SPDX-License-Identifier: MIT
// Shows a prepared screen file, choosing its graphics and language variant, with paging.
#pragma once

#include <string_view>

// Line mode 1: raw lines, each through the macro filling and the clear-screen test.
inline constexpr int DISPLAY_RAW = 1;
// Line mode 2: whole lines shown as they stand, a leading ';' shown as a space.
inline constexpr int DISPLAY_COMMENTED = 2;

void display_file(std::string_view name);
// A file of data the door or doorleague wrote (the standings, the league's table): shown as
// display_file shows it but with no macro filled in, so that the players' and boards' names
// in it show as they stand.
void display_data_file(std::string_view name);
void display_file_as(std::string_view name, int mode);
// The closing file of a forced log-off, in mode 2: shown to a caller still on line although
// the visit is ending; nothing when his carrier is gone.
void display_closing_file(std::string_view name);
