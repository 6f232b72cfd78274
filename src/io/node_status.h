// SPDX-License-Identifier: MIT
// The BBS's node-status table, keys fed from a text file (as if typed at the local keyboard)
// and the caller's list of flagged files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "session/byte_image.h"
#include "util/text.h"

// One 53-byte record of the BBS's node-status file (records back to back from the start).
struct NodeStatusRecord {
    static constexpr std::size_t SIZE = 53;
    static constexpr std::size_t STATUS = 0, NODE = 2, NODE_SIZE = 2, NAME = 4, NAME_SIZE = 25,
                                 SECOND = 29, SECOND_SIZE = 24;
    std::array<std::uint8_t, SIZE> bytes{};

    // Fixed-width fields as they stand (blank-padded, not trimmed).
    char status() const { return static_cast<char>(bytes[STATUS]); }
    Text<128> node() const { return byte_image::get_text(bytes, NODE, NODE_SIZE); }
    Text<128> name() const { return byte_image::get_text(bytes, NAME, NAME_SIZE); }
    Text<128> second_text() const { return byte_image::get_text(bytes, SECOND, SECOND_SIZE); }
};

// The text of a status character ("Chatting" for one the table does not know).
std::string_view node_status_text(char status);
// The Alt-M table of nodes, their state and their caller, from node_status_path; nothing
// at all when the file is missing.
void node_status();

// The Alt-I key: switches the input file off, or asks for a file name and switches it on
// when that file opens.
void input_from_file();

// While true, get_key takes its keys from the input file.
bool input_file_active();
// Opens the named file as the input file; false (and nothing active) when it cannot.
bool open_input_file(std::string_view name);
void close_input_file();
// The next byte of the input file; at its end the file is closed, input_file_active turns
// false and the result is empty.
std::optional<std::uint8_t> input_file_key();

// The file names the caller flagged during this run, separated by single spaces.
const Text<255>& flagged_files();
// The F answer at "More:": flags the names in command_line, or asks for them.
void flag_files();

void reset_node_status();
