// SPDX-License-Identifier: MIT
// The 150 lines of PCBOARD.DAT as the door reads them: how each is taken, what kind of value
// it holds and which setting it fills.
#pragma once

#include <array>
#include <cstdint>

#include "session/pcboard_dat.h"

// Describes the layout of PCBOARD.DAT as data, so that the reader needs no code of its own for
// each line. The layout is written as compact ranges of line numbers, checked for gaps and
// overlaps while compiling, then expanded into one entry per line for direct lookup. In an entry,
// the kind selects the parser and the field selects the destination. The two must agree, because
// each store function handles only the fields of its own kind and quietly drops the rest.
enum class DatField : std::uint8_t {
    // No destination: the line is still taken from the source, which keeps the count right, but
    // its value goes nowhere.
    NONE,
    // Checked by apply_pcboard_dat itself, so no store function has a case for it.
    VERSION,
    SYSOP_NAME,
    LOCAL_GRAPHICS,
    USERS_PATH,
    CALLER_LOG_PATH,
    NODE_STATUS_PATH,
    CLOSING_FILE,
    COM_PORT,
    OFFHOOK_COMMAND,
    IGNORE_CTS,
    HANGUP_AT_LOGOFF,
    ACCEPT_ALL_CHARS,
    EXIT_FLAG_AT_LOGOFF,
    CHECK_EXPIRY,
    INACTIVITY_MINUTES,
    MULTI_NODE,
    NODE_ID,
    ARCHIVE_EXT,
    FUNCTION_KEY,  // lines 97 to 106: function keys 1 to 10
    // Named by place in the joined colour, not in the file: this part is on the earlier line.
    COLOUR_SECOND,
    COLOUR_FIRST,
    EVENT_ACTIVE,
    EVENT_TIME,
    EVENT_LEAD_MINUTES,
    EVENT_NO_REDUCE,
    PRINTER_NUMBER,
};

// What the reader looks up for one line. The defaults describe a line that is skipped over and
// ignored, which is also what the unused entry 0 keeps.
struct DatLine {
    DatRead read = DatRead::SKIPPING;
    DatKind kind = DatKind::IGNORED;
    DatField field = DatField::NONE;
};

namespace dat_table_detail {

// A run of lines treated alike; both first and last belong to it, so a single line has the same
// number twice.
struct DatRange {
    int first;
    int last;
    DatRead read;
    DatKind kind;
    DatField field;
};

using R = DatRead;
using K = DatKind;
using F = DatField;

inline constexpr DatRange RANGES[] = {
    {1, 1, R::SKIPPING, K::TEXT, F::VERSION},
    {2, 2, R::PLAIN, K::TEXT, F::SYSOP_NAME},
    {3, 3, R::SKIPPING, K::IGNORED, F::NONE},
    {4, 4, R::PLAIN, K::FLAG, F::NONE},
    {5, 5, R::PLAIN, K::FLAG, F::LOCAL_GRAPHICS},
    {6, 24, R::SKIPPING, K::IGNORED, F::NONE},
    {25, 26, R::PLAIN, K::TEXT, F::NONE},
    {27, 27, R::SKIPPING, K::IGNORED, F::NONE},
    {28, 28, R::PLAIN, K::TEXT, F::NONE},
    {29, 29, R::PLAIN, K::TEXT, F::USERS_PATH},
    {30, 30, R::PLAIN, K::TEXT, F::CALLER_LOG_PATH},
    {31, 38, R::PLAIN, K::TEXT, F::NONE},
    {39, 40, R::SKIPPING, K::IGNORED, F::NONE},
    {41, 41, R::PLAIN, K::TEXT, F::NODE_STATUS_PATH},
    {42, 42, R::PLAIN, K::TEXT, F::NONE},
    {43, 45, R::SKIPPING, K::IGNORED, F::NONE},
    {46, 46, R::PLAIN, K::TEXT, F::NONE},
    {47, 47, R::PLAIN, K::TEXT, F::CLOSING_FILE},
    {48, 51, R::SKIPPING, K::IGNORED, F::NONE},
    {52, 52, R::SKIPPING, K::TEXT, F::COM_PORT},
    {53, 53, R::PLAIN, K::NUMBER, F::NONE},
    {54, 54, R::PLAIN, K::FLAG, F::NONE},
    {55, 55, R::PLAIN, K::TEXT, F::NONE},
    {56, 56, R::PLAIN, K::TEXT, F::OFFHOOK_COMMAND},
    {57, 57, R::PLAIN, K::FLAG, F::IGNORE_CTS},
    {58, 58, R::PLAIN, K::FLAG, F::NONE},
    {59, 60, R::SKIPPING, K::IGNORED, F::NONE},
    {61, 61, R::PLAIN, K::FLAG, F::HANGUP_AT_LOGOFF},
    {62, 70, R::SKIPPING, K::IGNORED, F::NONE},
    {71, 71, R::PLAIN, K::FLAG, F::ACCEPT_ALL_CHARS},
    {72, 72, R::PLAIN, K::FLAG, F::NONE},
    {73, 76, R::SKIPPING, K::IGNORED, F::NONE},
    {77, 77, R::PLAIN, K::FLAG, F::NONE},
    {78, 78, R::PLAIN, K::FLAG, F::EXIT_FLAG_AT_LOGOFF},
    {79, 80, R::SKIPPING, K::IGNORED, F::NONE},
    {81, 81, R::PLAIN, K::FLAG, F::CHECK_EXPIRY},
    {82, 82, R::PLAIN, K::FLAG, F::NONE},
    {83, 83, R::SKIPPING, K::IGNORED, F::NONE},
    {84, 84, R::PLAIN, K::FLAG, F::NONE},
    {85, 85, R::SKIPPING, K::IGNORED, F::NONE},
    {86, 87, R::PLAIN, K::FLAG, F::NONE},
    {88, 88, R::SKIPPING, K::IGNORED, F::NONE},
    {89, 89, R::PLAIN, K::NUMBER, F::INACTIVITY_MINUTES},
    {90, 90, R::PLAIN, K::FLAG, F::MULTI_NODE},
    {91, 91, R::PLAIN, K::TEXT, F::NODE_ID},
    {92, 92, R::PLAIN, K::NUMBER, F::NONE},
    {93, 93, R::SKIPPING, K::IGNORED, F::NONE},
    {94, 94, R::PLAIN, K::TEXT, F::NONE},
    {95, 95, R::SKIPPING, K::IGNORED, F::NONE},
    {96, 96, R::PLAIN, K::TEXT, F::ARCHIVE_EXT},
    {97, 106, R::PLAIN, K::TEXT, F::FUNCTION_KEY},
    {107, 107, R::PLAIN, K::TEXT, F::NONE},
    {108, 108, R::SKIPPING, K::IGNORED, F::NONE},
    {109, 109, R::PLAIN, K::NUMBER, F::NONE},
    {110, 110, R::PLAIN, K::TEXT, F::COLOUR_SECOND},
    {111, 111, R::PLAIN, K::TEXT, F::COLOUR_FIRST},
    {112, 112, R::PLAIN, K::FLAG, F::EVENT_ACTIVE},
    {113, 113, R::SKIPPING, K::TEXT, F::EVENT_TIME},
    {114, 114, R::PLAIN, K::NUMBER, F::EVENT_LEAD_MINUTES},
    {115, 115, R::PLAIN, K::FLAG, F::NONE},
    {116, 116, R::PLAIN, K::FLAG, F::EVENT_NO_REDUCE},
    {117, 117, R::SKIPPING, K::IGNORED, F::NONE},
    {118, 118, R::PLAIN, K::FLAG, F::NONE},
    {119, 119, R::PLAIN, K::TEXT, F::PRINTER_NUMBER},
    {120, 120, R::PLAIN, K::NUMBER, F::NONE},
    {121, 148, R::SKIPPING, K::IGNORED, F::NONE},
    {149, 149, R::PLAIN, K::NUMBER, F::NONE},
    {150, 150, R::SKIPPING, K::IGNORED, F::NONE},
};

// Every line 1..150 is named by exactly one range, in order.
constexpr bool ranges_cover_every_line() {
    // The lowest line not yet covered. A gap makes the following range start above it and an
    // overlap below it, so one comparison catches both.
    int next = 1;
    for (const DatRange& r : RANGES) {
        if (r.first != next || r.last < r.first) return false;
        next = r.last + 1;
    }
    // After a last range ending at 150, next is 151; a table that stops early or runs on past the
    // end fails here.
    return next == PCBOARD_DAT_LINES + 1;
}
// A wrong edit to the ranges stops the build here instead of filling settings from the wrong lines
// at run time. It also keeps every index that expand() writes within 1 to 150.
static_assert(ranges_cover_every_line());

// Copies each range's three properties to all its lines, so {97, 106} fills ten equal entries. The
// extra element lets the file's own line numbers serve as indexes without subtracting 1.
constexpr std::array<DatLine, PCBOARD_DAT_LINES + 1> expand() {
    std::array<DatLine, PCBOARD_DAT_LINES + 1> lines{};
    for (const DatRange& r : RANGES)
        for (int n = r.first; n <= r.last; ++n) lines[n] = {r.read, r.kind, r.field};
    return lines;
}

}  // namespace dat_table_detail

// Indexed by line number 1..150 (entry 0 is unused).
inline constexpr std::array<DatLine, PCBOARD_DAT_LINES + 1> PCBOARD_DAT_TABLE =
    dat_table_detail::expand();
