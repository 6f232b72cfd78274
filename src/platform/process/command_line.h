// SPDX-License-Identifier: MIT
// Every program's command line, read the one way with the C library's getopt_long from a
// table of the program's options: short options (-N 3, -N3, -LN3), long ones (--node 3,
// --node=3) by their whole name only, options before, between and after the other arguments,
// "--" ending the options and a lone "-" an argument. The usage text is made from the same
// table, laid out alike in every program; -h/--help and -V/--version are answered alike.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The ids every program gives its -h, --help and -V, --version.
inline constexpr int OPTION_HELP = -1;
inline constexpr int OPTION_VERSION = -2;

// One row of a program's table of options.
struct ProgramOption {
    int id;           // the program's own code for it
    char short_name;  // '\0' when there is only the long name
    std::string_view long_name;
    std::string_view value_name;  // empty when the option takes no value
    std::string_view help;
};

inline constexpr ProgramOption HELP_OPTION = {OPTION_HELP, 'h', "help", "",
                                              "show this text and end"};
inline constexpr ProgramOption VERSION_OPTION = {OPTION_VERSION, 'V', "version", "",
                                                 "show the version and end"};

struct GivenOption {
    int id;
    std::string written;  // as the command line names it (-N or --node), for a message
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options;   // in the order given, up to the first wrong one
    std::vector<std::string> operands;  // the other arguments, in order
    // The one line for a wrong option, without the program's name ("unknown option -x");
    // empty when every option was right.
    std::string error;
};

// Reads argv[1..argc-1] against the table.
CommandLine read_command_line(int argc, const char* const* argv,
                              std::span<const ProgramOption> table);
CommandLine read_command_line(const std::vector<std::string>& arguments,
                              std::span<const ProgramOption> table);

// The usage text: the synopsis lines ("Usage: " before the first, as many spaces before the
// others), "Options:" and one row per option of the table, then, after an empty line, the text
// after.
std::string usage_text(std::span<const std::string_view> synopsis,
                       std::span<const ProgramOption> table, std::string_view after = "");

// What a program says before it does anything: the first -h or -V shows the usage or the
// version line on standard output (exit code 0); a wrong option, one line naming it and the
// usage on standard error (the program's own exit code for it). No answer: run.
struct ProgramAnswers {
    std::string_view program;
    std::string usage;
    std::string version_line;  // without the line end
    int wrong_option_exit_code;
};
std::optional<int> answer_command_line(const CommandLine& line, const ProgramAnswers& answers);
// The line for a wrong command line, the usage after it, on standard error; gives the exit code.
int refuse_command_line(std::string_view why, const ProgramAnswers& answers);

}  // namespace platform
