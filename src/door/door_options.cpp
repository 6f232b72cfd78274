// SPDX-License-Identifier: MIT
#include "door/door_options.h"

#include <algorithm>

#include "session/door_session.h"
#include "session/whole_number.h"

namespace {

// Turns the command line into a DoorOptions record. platform::read_command_line splits argv by the
// DOOR_OPTIONS table, then OptionReader takes the given options in order and writes each value, or
// a final outcome, into the record it refers to. Reading goes on only while the outcome is RUN, so
// the first help, version or bad option wins. An error from the splitting, and the clash of two
// caller lines, are looked at after that loop. The usage text is built from the same table.
constexpr std::string_view PROGRAM = "doorgame";

class OptionReader {
  public:
    // Keeps a reference, so the record must outlive the reader; parse_door_options declares it
    // first.
    explicit OptionReader(DoorOptions& out) : out_(out) {}

    // False once the outcome is decided.
    bool running() const { return out_.outcome == OptionsOutcome::RUN; }

    // Replaces whatever outcome stands, so parse_door_options tests running() before each call of
    // its own; otherwise an error could hide a HELP already decided.
    void bad(const std::string& why) {
        out_.outcome = OptionsOutcome::BAD_OPTION;
        out_.error = std::string(PROGRAM) + ": " + why;
    }

    // `written` is the option as the command line names it (-N or --node), for the error.
    void apply(const OptionEntry& entry, std::string_view written, std::string_view value) {
        const std::string quoted = "'" + std::string(value) + "'";
        // Help and version are entries of the platform layer and have no OptionId enumerator, so
        // they are settled before the cast below.
        if (entry.id == platform::OPTION_HELP) {
            out_.outcome = OptionsOutcome::HELP;
            return;
        }
        if (entry.id == platform::OPTION_VERSION) {
            out_.outcome = OptionsOutcome::VERSION;
            return;
        }
        switch (static_cast<OptionId>(entry.id)) {
            case OptionId::DROP_FILE:
                if (value.empty()) return bad("option " + std::string(written) + " needs a file");
                out_.drop_file = std::string(value);
                return;
            case OptionId::INIT:
            case OptionId::WEB:
                // Both options follow one rule; the conditional only picks which optional field
                // receives the directory.
                if (value.empty())
                    return bad("option " + std::string(written) + " needs a directory");
                (entry.id == option_code(OptionId::INIT) ? out_.init_dir : out_.web_dir) =
                    std::string(value);
                return;
            case OptionId::NODE:
            case OptionId::HANDLE: {
                // The limit depends on the option: 32768 is refused for -N but accepted for -H.
                // HANDLE_MAX is the largest 32-bit int, so the cast to int below loses nothing.
                const std::int64_t max =
                    entry.id == option_code(OptionId::NODE) ? NODE_MAX : HANDLE_MAX;
                const std::optional<std::int64_t> n = whole_decimal(value);
                if (!n || *n > max) {
                    return bad("option " + std::string(written) +
                               " needs a whole number from 0 to " + std::to_string(max) + ", not " +
                               quoted);
                }
                (entry.id == option_code(OptionId::NODE) ? out_.node : out_.handle) =
                    static_cast<int>(*n);
                return;
            }
            case OptionId::CONNECT: {
                const std::optional<std::int64_t> port = whole_decimal(value);
                // Unlike node and handle, 0 is refused here. The value is compared as 64 bits
                // before it is narrowed, so 65537 cannot turn into port 1.
                if (!port || *port < 1 || *port > PORT_MAX) {
                    return bad("option " + std::string(written) + " needs a TCP port from 1 to " +
                               std::to_string(PORT_MAX) + ", not " + quoted);
                }
                out_.connect_port = static_cast<int>(*port);
                return;
            }
            case OptionId::NO_TELNET:
                out_.no_telnet = true;
                return;
            case OptionId::CHARSET: {
                const std::optional<Charset> charset = parse_charset(value);
                if (!charset) {
                    return bad("option " + std::string(written) + " needs " +
                               std::string(CHARSET_CHOICES) + ", not " + quoted);
                }
                // Without --charset the field stays empty, so a later reader can tell "not given"
                // from an explicit cp437.
                out_.charset = charset;
                return;
            }
            case OptionId::LOCAL:
                out_.local = true;
                return;
            case OptionId::CONSOLE:
                out_.console = true;
                return;
            case OptionId::BBS_NAME:
                if (value.empty()) return bad("option " + std::string(written) + " needs a name");
                out_.bbs_name = std::string(value);
                return;
        }
    }

  private:
    DoorOptions& out_;
};

}  // namespace

DoorOptions parse_door_options(int argc, const char* const* argv) {
    DoorOptions out;
    OptionReader reader(out);
    const platform::CommandLine line = platform::read_command_line(argc, argv, DOOR_OPTIONS);
    for (const platform::GivenOption& given : line.options) {
        if (!reader.running()) break;
        // given.id must come from DOOR_OPTIONS, the table handed to read_command_line, because the
        // entry found is used directly.
        const auto entry = std::find_if(DOOR_OPTIONS.begin(), DOOR_OPTIONS.end(),
                                        [&](const OptionEntry& e) { return e.id == given.id; });
        reader.apply(*entry, given.written, given.value);
    }
    // Counts only when no option has decided the outcome: with a help option among line.options,
    // HELP stands.
    if (reader.running() && !line.error.empty()) reader.bad(line.error);
    out.positional = line.operands;
    // Both name the caller's line: which one is meant cannot be guessed.
    if (reader.running() && out.handle && out.connect_port)
        reader.bad("options -H and --connect both name the caller's line: give one of them");
    return out;
}

std::string door_usage() {
    return platform::usage_text(DOOR_SYNOPSIS, DOOR_OPTIONS);
}

// ZV_PACKAGE_VERSION must be a string literal macro, since it is joined to its neighbours by
// adjacency before any + is applied.
std::string door_version_line() {
    return "doorgame (Zorvane) " ZV_PACKAGE_VERSION ", door layer " + std::string(DOOR_NAME) + " " +
           std::string(DOOR_VERSION_LINE);
}
