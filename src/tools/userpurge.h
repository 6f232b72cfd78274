// SPDX-License-Identifier: MIT
// userpurge: removes from zorvane.usr the players whose last play lies on or before a date the
// operator types, after copying the whole file to zorvane.bak.
#pragma once

#include <string_view>

#include "game/player_stats_record.h"
#include "util/text.h"

// The record's last_date as YYMMDD: its character positions 7, 8, 1, 2, 4 and 5, as they
// stand in the record whatever the length byte says.
Text<6> purge_key(const PlayerStats& record);

// A record is kept when its key is greater than the purge date, compared byte by byte as
// unsigned values (a text that begins the other is the smaller one).
bool purge_keeps(std::string_view key, std::string_view purge_date);

// What the usage text of --help says below the options.
std::string_view userpurge_usage();

// The whole run: dialogue, backup, purge. Returns the exit code; a file failure is thrown as
// ToolFileFailure.
int run_userpurge();
