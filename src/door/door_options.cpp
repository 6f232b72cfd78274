// SPDX-License-Identifier: MIT
#include "door/door_options.h"

#include <algorithm>

#include "session/door_session.h"
#include "session/whole_number.h"

namespace {

constexpr std::string_view PROGRAM = "doorgame";

const OptionEntry* find_short(char c) {
    for (const OptionEntry& entry : DOOR_OPTIONS)
        if (entry.short_name != '\0' && entry.short_name == c) return &entry;
    return nullptr;
}

const OptionEntry* find_long(std::string_view name) {
    for (const OptionEntry& entry : DOOR_OPTIONS)
        if (entry.long_name == name) return &entry;
    return nullptr;
}

bool takes_value(const OptionEntry& entry) {
    return !entry.value_name.empty();
}

class OptionReader {
  public:
    explicit OptionReader(DoorOptions& out) : out_(out) {}

    // False once the outcome is decided.
    bool running() const { return out_.outcome == OptionsOutcome::RUN; }

    void bad(const std::string& why) {
        out_.outcome = OptionsOutcome::BAD_OPTION;
        out_.error = std::string(PROGRAM) + ": " + why;
    }

    // `written` is the option as the command line names it (-N or --node), for the error.
    void apply(const OptionEntry& entry, std::string_view written, std::string_view value) {
        const std::string quoted = "'" + std::string(value) + "'";
        switch (entry.id) {
            case OptionId::DROP_FILE:
                if (value.empty()) return bad("option " + std::string(written) + " needs a file");
                out_.drop_file = std::string(value);
                return;
            case OptionId::INIT:
            case OptionId::WEB:
                if (value.empty())
                    return bad("option " + std::string(written) + " needs a directory");
                (entry.id == OptionId::INIT ? out_.init_dir : out_.web_dir) = std::string(value);
                return;
            case OptionId::NODE:
            case OptionId::HANDLE: {
                const std::int64_t max = entry.id == OptionId::NODE ? NODE_MAX : HANDLE_MAX;
                const std::optional<std::int64_t> n = whole_decimal(value);
                if (!n || *n > max) {
                    return bad("option " + std::string(written) +
                               " needs a whole number from 0 to " + std::to_string(max) + ", not " +
                               quoted);
                }
                (entry.id == OptionId::NODE ? out_.node : out_.handle) = static_cast<int>(*n);
                return;
            }
            case OptionId::CONNECT: {
                const std::optional<std::int64_t> port = whole_decimal(value);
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
                out_.charset = charset;
                return;
            }
            case OptionId::LOCAL:
                out_.local = true;
                return;
            case OptionId::HELP:
                out_.outcome = OptionsOutcome::HELP;
                return;
            case OptionId::VERSION:
                out_.outcome = OptionsOutcome::VERSION;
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
    bool options_ended = false;
    for (int i = 1; i < argc && reader.running(); ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        const bool has_next = i + 1 < argc;
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            out.positional.emplace_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg.starts_with("--")) {
            // --name, --name=value, --name value
            const std::string_view body = arg.substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const std::string written = "--" + std::string(name);
            const OptionEntry* entry = find_long(name);
            if (!entry) {
                reader.bad("unknown option " + written);
            } else if (!takes_value(*entry)) {
                if (equals != std::string_view::npos)
                    reader.bad("option " + written + " takes no value");
                else
                    reader.apply(*entry, written, {});
            } else if (equals != std::string_view::npos) {
                reader.apply(*entry, written, body.substr(equals + 1));
            } else if (has_next) {
                reader.apply(*entry, written, argv[++i] ? argv[i] : "");
            } else {
                reader.bad("option " + written + " needs a value");
            }
        } else {
            // -X, -XVALUE, -X VALUE, and options without a value written together (-Lh)
            for (std::size_t k = 1; k < arg.size() && reader.running(); ++k) {
                const std::string written = std::string("-") + arg[k];
                const OptionEntry* entry = find_short(arg[k]);
                if (!entry) {
                    reader.bad("unknown option " + written);
                } else if (!takes_value(*entry)) {
                    reader.apply(*entry, written, {});
                } else {
                    if (k + 1 < arg.size())
                        reader.apply(*entry, written, arg.substr(k + 1));
                    else if (has_next)
                        reader.apply(*entry, written, argv[++i] ? argv[i] : "");
                    else
                        reader.bad("option " + written + " needs a value");
                    break;
                }
            }
        }
    }
    // Both name the caller's line: which one is meant cannot be guessed.
    if (reader.running() && out.handle && out.connect_port)
        reader.bad("options -H and --connect both name the caller's line: give one of them");
    return out;
}

std::string door_usage() {
    auto left_column = [](const OptionEntry& entry) {
        std::string text = entry.short_name != '\0' ? std::string("  -") + entry.short_name + ", "
                                                    : std::string("      ");
        text += "--" + std::string(entry.long_name);
        if (takes_value(entry)) text += " " + std::string(entry.value_name);
        return text;
    };
    std::size_t width = 0;
    for (const OptionEntry& entry : DOOR_OPTIONS)
        width = std::max(width, left_column(entry).size());

    std::string usage;
    for (std::string_view line : DOOR_USAGE_HEAD) usage += std::string(line) + "\n";
    for (const OptionEntry& entry : DOOR_OPTIONS) {
        std::string row = left_column(entry);
        row.resize(width + 2, ' ');
        usage += row + std::string(entry.help) + "\n";
    }
    return usage;
}

std::string door_version_line() {
    return "doorgame (Zorvane) " ZV_PACKAGE_VERSION ", door layer " + std::string(DOOR_NAME) + " " +
           std::string(DOOR_VERSION_LINE);
}
