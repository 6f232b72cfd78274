// SPDX-License-Identifier: MIT
// PCBOARD.DAT: the BBS's configuration, one setting per line, known by its line number.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "util/text.h"

inline constexpr int PCBOARD_DAT_LINES = 150;

// How a line is taken and what it holds.
enum class DatRead : std::uint8_t { PLAIN, SKIPPING };
enum class DatKind : std::uint8_t { IGNORED, TEXT, FLAG, NUMBER };

// Reads system_dir\PCBOARD.DAT into door_session().bbs and the derived values (com_port,
// ignore_cts, strip_high_bit, the default colour). Fatal ("Can't open: ") when missing.
void read_pcboard_dat();

// The line kinds as the door reads them.
bool dat_flag(std::string_view line);
std::int16_t dat_number(std::string_view line);
// com_port from line 52 (COM1 0, COM2 1, NONE -1).
std::int16_t dat_com_port(std::string_view line);
// The version check of line 1: characters 21 and 22 are "14".
bool dat_version_ok(std::string_view line);

// Steps 2 and 3 of the reader over any source of lines (each call gives the next line, the
// one-character end-of-file mark once the lines run out): the version warning, the 150 lines
// and the derived values. read_pcboard_dat feeds it from the file.
void apply_pcboard_dat(const std::function<Text<255>()>& next_line);
