// Keys fed from a text file (as if typed at the local keyboard) and the caller's list of
// flagged files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/text.h"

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
