// SPDX-License-Identifier: MIT
// doorleague's two commands, run in the door directory: `send` (a member queues its players
// for the hub; the hub merges its own players into the table) and `receive` (the hub takes the
// members' packets, writes the table and queues it to every member; a member takes the hub's
// table), and its command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace league {

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_REFUSED = 1;  // done, but one or more packets were refused
inline constexpr int EXIT_USAGE = 2;    // the command line or league.ini is wrong
inline constexpr int EXIT_FAILED = 3;   // a file could not be read or written; nothing changed

inline constexpr std::string_view BAD_FOLDER = "league.bad";
inline constexpr std::string_view LOCK_FILE = "league.lck";
inline constexpr std::string_view PACKET_EXTENSION = ".zlp";

// A failure that leaves the table as it was: exit code 3 with this message.
struct LeagueFailure {
    std::string message;
};

// The program: its arguments without the program name; messages go to standard output and
// error. Returns the exit code.
int doorleague(const std::vector<std::string>& arguments);

// Whether a file in the inbound is a packet of this league by its name: the league's name in
// any letter case, "-", anything, ".zlp", and perhaps the ".N" a mailer adds to a name taken.
bool is_league_file_name(std::string_view name, std::string_view league);

}  // namespace league
