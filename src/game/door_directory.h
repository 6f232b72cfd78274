// SPDX-License-Identifier: MIT
// `doorgame --init DIR`: lays out a door directory from the installed share files, so that an
// operator goes from `make install` or the package to a first visit without copying by hand.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What a door directory gets, as paths below the share directory and the door directory
// alike: the screens, the help file, the configuration, and the sample BBS of a first LOCAL
// visit (its PCBOARD.DAT and the operator's USERS record).
inline constexpr std::array<std::string_view, 7> DOOR_DIRECTORY_FILES = {{
    "zorvane1.scr",
    "zorvane2.scr",
    "zorvane.hlp",
    "zorvane.cfg",
    "zorvane.ini",
    "bbs/PCBOARD.DAT",
    "bbs/USERS",
}};

// The launchers --init writes into the door directory, which every BBS's recipe starts: the
// door's own, which runs the installed program in the door directory with the arguments it is
// given and zorvane.cfg, and Talisman's, which takes that BBS's NODE SOCKET_HANDLE.
inline constexpr std::string_view LAUNCHER = "zorvane.sh";
inline constexpr std::string_view TALISMAN_LAUNCHER = "talisman.sh";

// The text of the two launchers for a door directory and the program's absolute path.
std::string launcher_script(std::string_view door_dir, std::string_view program);
std::string talisman_script(std::string_view door_dir);

// The installed share directory of a program at `program_path`: ../share/zorvane beside its
// bin directory.
std::string installed_share_dir(std::string_view program_path);

struct DoorDirectoryReport {
    int exit_code = 0;   // 0, or 99 on failure
    std::string output;  // for standard output: what was copied and kept, then the next step
    std::string error;   // for standard error on failure: one line
};

// Fills `dir` (creating it and the directories above it) from `share_dir` and writes the
// launchers; a file that is already there is kept as it is. `program` is the door's absolute
// path, which the launchers run. The report ends with the next step and with the user who
// owns the directory, which must be the one the BBS runs its doors as.
// `bbs_name`, when given, goes on line 2 of the zorvane.cfg made there (the closing screen's
// "Brought to you by"); without it the report says to set it there.
DoorDirectoryReport init_door_directory(std::string_view share_dir, std::string_view dir,
                                        std::string_view program,
                                        std::optional<std::string_view> bbs_name = {});
// The configuration's text with its line 2 (the BBS's name) replaced; lines end in CR LF.
std::string config_with_bbs_name(std::string_view config, std::string_view bbs_name);

// --init for the running program: finds its share directory, fills `dir`, writes the report
// to standard output and error and gives the exit code.
int run_door_directory_init(std::string_view dir, std::optional<std::string_view> bbs_name = {});
