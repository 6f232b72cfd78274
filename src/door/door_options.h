// SPDX-License-Identifier: MIT
// The door's command line: the options of Linux doors (-D drop file, -N node, -H handle,
// --connect, --no-telnet, -L local, --charset, -h, -V) before, between or after the positional
// CONFIG_FILE SYSTEM_DIR [mode letter] [LOCAL], which keep their meaning. Parsing does no I/O: it
// gives a record, and the one-line error to show when an option is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/command_line.h"
#include "session/door_charset.h"

enum class OptionsOutcome : std::uint8_t {
    RUN,         // run the door with what was given
    HELP,        // show door_usage() on standard output, exit code 0
    VERSION,     // show door_version_line() on standard output, exit code 0
    BAD_OPTION,  // show `error`, then door_usage(), on standard error, exit code 99
};

inline constexpr std::int64_t NODE_MAX = 32767;
inline constexpr std::int64_t HANDLE_MAX = 2147483647;
inline constexpr std::int64_t PORT_MAX = 65535;

struct DoorOptions {
    OptionsOutcome outcome = OptionsOutcome::RUN;
    // The positional arguments in order, exactly as given.
    std::vector<std::string> positional;
    std::optional<std::string> drop_file;
    std::optional<int> node;
    std::optional<int> handle;
    bool local = false;
    std::optional<Charset> charset;
    // --connect PORT: the caller's line is a connection the door makes to 127.0.0.1:PORT.
    std::optional<int> connect_port;
    // --no-telnet: the caller's line carries no telnet framing.
    bool no_telnet = false;
    // --init DIR: lay out a door directory from the installed files instead of a visit.
    std::optional<std::string> init_dir;
    // --bbs-name NAME: with --init, the BBS's name for zorvane.cfg line 2.
    std::optional<std::string> bbs_name;
    // --console: a visit from a drop file draws its console on this terminal as well.
    bool console = false;
    // --web DIR: write the standings' web page and JSON into DIR once instead of a visit.
    std::optional<std::string> web_dir;
    // The one line to show for BAD_OPTION (no line end).
    std::string error;
};

// What an option is, for the parser and the usage text alike.
enum class OptionId : std::uint8_t {
    DROP_FILE,
    NODE,
    HANDLE,
    CONNECT,
    NO_TELNET,
    LOCAL,
    CHARSET,
    INIT,
    BBS_NAME,
    CONSOLE,
    WEB,
};
using OptionEntry = platform::ProgramOption;
constexpr int option_code(OptionId id) {
    return static_cast<int>(id);
}
inline constexpr std::array<OptionEntry, 13> DOOR_OPTIONS = {{
    {option_code(OptionId::DROP_FILE), 'D', "dropfile", "FILE",
     "the visit comes from this DOOR32.SYS, DOOR.SYS or PCBOARD.SYS"},
    {option_code(OptionId::NODE), 'N', "node", "N", "the node number (over the drop file's)"},
    {option_code(OptionId::HANDLE), 'H', "handle", "N",
     "the caller is on the inherited socket, terminal or pipe N (over the drop file's)"},
    {option_code(OptionId::CONNECT), '\0', "connect", "PORT",
     "the caller is on a connection to 127.0.0.1:PORT, without telnet (not with -H)"},
    {option_code(OptionId::NO_TELNET), '\0', "no-telnet", "",
     "the caller's socket carries no telnet: the BBS relays his bytes"},
    {option_code(OptionId::LOCAL), 'L', "local", "", "a local visit at the console, as LOCAL"},
    {option_code(OptionId::CHARSET), '\0', "charset", "SET",
     "the caller's character set: cp437 (the default), utf8 or auto"},
    {option_code(OptionId::CONSOLE), '\0', "console", "",
     "with -D: the console on this terminal as well (doorspy has it either way)"},
    {option_code(OptionId::INIT), '\0', "init", "DIR",
     "make DIR a door directory from the installed files"},
    {option_code(OptionId::BBS_NAME), '\0', "bbs-name", "NAME",
     "with --init: the BBS's name, for zorvane.cfg line 2"},
    {option_code(OptionId::WEB), '\0', "web", "DIR",
     "write the standings' index.html and standings.json into DIR"},
    platform::HELP_OPTION,
    platform::VERSION_OPTION,
}};

// The synopsis lines of the usage text, above the option list.
inline constexpr std::array<std::string_view, 5> DOOR_SYNOPSIS = {{
    "doorgame [options] CONFIG_FILE SYSTEM_DIR [mode letter] [LOCAL]",
    "doorgame [options] -D DROP_FILE CONFIG_FILE",
    "doorgame --init DIR [--bbs-name NAME]",
    "doorgame --web DIR [CONFIG_FILE]",
    "doorgame -h | -V",
}};

// Reads argv[1..argc-1] (argv[0] is the program). Options are taken in order: the first of
// -h, -V or a bad option decides the outcome and ends the reading; "--" makes every later
// argument positional; a lone "-" is positional. A later value of an option replaces an
// earlier one.
DoorOptions parse_door_options(int argc, const char* const* argv);

// The usage text, one line per row, each ending in LF.
std::string door_usage();
// The version line, without a line end.
std::string door_version_line();
