// SPDX-License-Identifier: MIT
// userconvert: turns a zorvane.usr of the older 44-byte records into one of 48-byte records
// (points 0), keeping the old file as zorvaneu.bak. Silent when it succeeds. A file that reads
// as 48-byte records and not as 44-byte ones is refused before anything is written: converting
// it would lose every player's points, in the new file and, through the backup, in the old.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The exit code of a file refused as already converted.
inline constexpr int USERCONVERT_REFUSED_EXIT_CODE = 1;

// What a pass over the file tells of its two possible layouts. A layout is sound while every
// whole record read in it has both length bytes (name at offset 0, last_date at offset 33)
// within their capacities, 24 and 8.
struct StatsFileLayouts {
    std::uint64_t size = 0;
    bool old_sound = true;
    bool current_sound = true;
};

// Adds the next block of the file; every block but the last is a whole number of both
// records (TOOL_BLOCK_BYTES).
void add_to_layouts(StatsFileLayouts& seen, const std::uint8_t* block, std::size_t bytes);

// The file reads as 48-byte records (its size a whole number of them, every one sound) and not
// as 44-byte ones (its size no whole number of them, or one of them not sound). In 48-byte
// records read 44 bytes apart the length bytes fall on points, dates and names, which are
// seldom within 24 and 8 for long; the other way round likewise.
bool reads_only_as_current(const StatsFileLayouts& seen);

// What the usage text of --help says below the options.
std::string_view userconvert_usage();

// The whole run. Returns the exit code; a file failure is thrown as ToolFileFailure.
int run_userconvert();
