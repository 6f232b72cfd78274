// SPDX-License-Identifier: MIT
#include "platform/process/command_line.h"

#include <getopt.h>

#include <algorithm>

#include "platform/process/standard_streams.h"

namespace platform {
namespace {

// getopt_long's code for the long form of table row i; a short form is its own character.
constexpr int LONG_CODE_BASE = 256;

bool takes_value(const ProgramOption& option) {
    return !option.value_name.empty();
}

// Cuts the value off a long option: --node=3 gives --node. Without an '=' find returns npos and
// substr keeps the whole word.
std::string long_written(std::string_view argument) {
    return std::string(argument.substr(0, argument.find('=')));
}

}  // namespace

// The first wrong option sets error and ends the reading; the options and operands read before it
// stay in the result.
CommandLine read_command_line(int argc, const char* const* argv,
                              std::span<const ProgramOption> table) {
    // getopt_long reorders the array it is given: it works on a copy.
    std::vector<std::string> words(argv, argv + argc);
    // These pointers lead into words, which must not change while getopt_long runs; optarg points
    // there too.
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    // "-": every other argument comes back in its place (code 1); ":": a missing value is
    // told apart from an unknown option.
    std::string shorts = "-:";
    std::vector<option> longs;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ProgramOption& entry = table[i];
        if (entry.short_name != '\0') {
            shorts += entry.short_name;
            if (takes_value(entry)) shorts += ':';
        }
        // Row 2 comes back as code 258, clear of every character. The name is handed over as a C
        // string, so long_name must view text that ends in a zero byte, as a literal does.
        longs.push_back({entry.long_name.data(),
                         takes_value(entry) ? required_argument : no_argument, nullptr,
                         LONG_CODE_BASE + static_cast<int>(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    // Serves both the returned code and optopt: a row's code for a long option, the character for
    // a short one.
    auto by_code = [&](int code) -> const ProgramOption* {
        if (code >= LONG_CODE_BASE && code < LONG_CODE_BASE + static_cast<int>(table.size()))
            return &table[static_cast<std::size_t>(code - LONG_CODE_BASE)];
        for (const ProgramOption& entry : table)
            if (entry.short_name != '\0' && entry.short_name == code) return &entry;
        return nullptr;
    };
    auto written = [](const ProgramOption& entry, bool long_form) {
        return long_form ? "--" + std::string(entry.long_name)
                         : std::string("-") + entry.short_name;
    };

    CommandLine line;
    const int count = static_cast<int>(words.size());
    optind = 0;  // glibc: start afresh, whatever an earlier reading left
    opterr = 0;  // the messages are ours
    for (;;) {
        // Taken before the call, which moves optind on. optind is 0 before the first call, hence
        // the 1; within a cluster such as -LN3 it stays on the same word until the last letter is
        // used up.
        const int at = std::max(optind, 1);  // where a long option stands, if one comes
        int long_index = -1;
        const int code = getopt_long(count, args.data(), shorts.c_str(), longs.data(), &long_index);
        if (code == -1) break;
        if (code == 1) {
            line.operands.emplace_back(optarg);
            continue;
        }
        const std::string_view token = args[at] ? args[at] : "";
        const bool long_form = token.starts_with("--");
        // getopt_long would take a part of a name (--ver): only the whole name counts, so that
        // a new option never changes what an old command line meant.
        if (long_form && std::none_of(table.begin(), table.end(), [&](const ProgramOption& e) {
                return long_written(token) == "--" + std::string(e.long_name);
            })) {
            line.error = "unknown option " + long_written(token);
            break;
        }
        // By now a long name is known to be whole. ':' is a missing value; '?' with a known long
        // option is a value it does not take, as in --help=1; what is left is an unknown letter,
        // held in optopt.
        if (code == '?' || code == ':') {
            const ProgramOption* entry = by_code(optopt);
            if (code == ':' && entry) {
                line.error = "option " + written(*entry, long_form) + " needs a value";
            } else if (entry && long_form) {
                line.error = "option " + written(*entry, true) + " takes no value";
            } else {
                line.error = std::string("unknown option -") + static_cast<char>(optopt);
            }
            break;
        }
        const ProgramOption* entry = by_code(code);
        if (!entry) break;
        // optarg is null for an option without a value; otherwise it is copied here, since words
        // is gone after the return.
        line.options.push_back(
            {entry->id, written(*entry, long_form), optarg && takes_value(*entry) ? optarg : ""});
    }
    // getopt_long stops after "--" without looking at what follows: for a -- -x the word -x is
    // added here as an operand.
    if (line.error.empty()) {
        for (int i = optind; i < count; ++i) line.operands.emplace_back(args[i]);
    }
    optind = 0;
    return line;
}

// The other form skips argv[0], so a filler word takes its place. The pointers borrow from
// arguments, which outlives the call.
CommandLine read_command_line(const std::vector<std::string>& arguments,
                              std::span<const ProgramOption> table) {
    std::vector<const char*> argv{"program"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return read_command_line(static_cast<int>(argv.size()), argv.data(), table);
}

std::string usage_text(std::span<const std::string_view> synopsis,
                       std::span<const ProgramOption> table, std::string_view after) {
    auto left_column = [](const ProgramOption& entry) {
        std::string text = entry.short_name != '\0' ? std::string("  -") + entry.short_name + ", "
                                                    : std::string("      ");
        text += "--" + std::string(entry.long_name);
        if (takes_value(entry)) text += " " + std::string(entry.value_name);
        return text;
    };
    // The widest left column must be known before any row is written. With only --help (12
    // characters) and --version (15) in the table, both help texts start after 17.
    std::size_t width = 0;
    for (const ProgramOption& entry : table) width = std::max(width, left_column(entry).size());

    std::string usage;
    for (std::size_t i = 0; i < synopsis.size(); ++i)
        usage += (i == 0 ? "Usage: " : "       ") + std::string(synopsis[i]) + "\n";
    usage += "Options:\n";
    for (const ProgramOption& entry : table) {
        std::string row = left_column(entry);
        row.resize(width + 2, ' ');
        usage += row + std::string(entry.help) + "\n";
    }
    if (!after.empty()) usage += "\n" + std::string(after);
    return usage;
}

// Options are looked at before the error, and reading stopped at the first wrong one: -h -x shows
// the usage and gives 0, while -x -h is refused.
std::optional<int> answer_command_line(const CommandLine& line, const ProgramAnswers& answers) {
    for (const GivenOption& given : line.options) {
        if (given.id == OPTION_HELP) {
            write_standard_output(answers.usage);
            return 0;
        }
        if (given.id == OPTION_VERSION) {
            write_standard_output(answers.version_line + "\n");
            return 0;
        }
    }
    if (!line.error.empty()) return refuse_command_line(line.error, answers);
    return std::nullopt;
}

// Only writes and returns the code; ending the program is left to the caller.
int refuse_command_line(std::string_view why, const ProgramAnswers& answers) {
    write_standard_error(std::string(answers.program) + ": " + std::string(why) + "\n" +
                         answers.usage);
    return answers.wrong_option_exit_code;
}

}  // namespace platform
