// SPDX-License-Identifier: MIT
#include "league/league_settings.h"

#include <algorithm>

namespace league {
namespace {

// The result is a view into the caller's text, so it lasts only as long as that text. '\r' is cut
// at the back only, which lets files with CRLF line ends read like LF ones.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes A to Z alone and leaves every other byte as it is, so the result does not depend on the
// locale.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The second line of zorvane.cfg, the BBS's name.
std::string second_line(std::string_view text) {
    std::size_t end = text.find('\n');
    // A text without any '\n' has no second line and gives an empty string. With "A\nB\r\nC" the
    // first line is dropped and "B" comes back, its '\r' trimmed.
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
    return std::string(trim(text.substr(0, text.find('\n'))));
}

// A key is printable ASCII without spaces, 16 to 256 characters (a base64 text of 32 random
// bytes is 44).
bool valid_key(std::string_view key) {
    if (key.size() < MIN_KEY_SIZE || key.size() > MAX_KEY_SIZE) return false;
    // Bytes from 0x80 up fail whether char is signed (they are negative, so below ' ') or unsigned
    // (they are above 0x7F).
    return std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

bool LeagueSettings::is_member(const NodeAddress& a) const {
    return std::find(members.begin(), members.end(), a) != members.end();
}

// The pointer leads into the keys vector, so adding a key or changing the settings object can
// leave it dangling.
const std::string* LeagueSettings::key_for(const NodeAddress& board) const {
    for (const SharedKey& shared : keys) {
        if (shared.board == board) return &shared.key;
    }
    return nullptr;
}

// Works in two passes: the loop takes the lines in any order and stops at the first bad one, then
// the checks below look at how the settings fit together, which needs all of them read. After an
// error, out holds whatever was read up to then.
std::string parse_settings(std::string_view ini_text, std::string_view door_config_text,
                           LeagueSettings& out) {
    out = LeagueSettings{};
    bool have_address = false;
    bool have_hub = false;
    bool have_members = false;
    // It waits here because the `key` line may come before the `hub` line, when the address to
    // file it under is not yet known.
    std::string hub_key;  // a member's `key`, filed under the hub's address at the end
    bool have_hub_key = false;
    int number = 0;
    while (!ini_text.empty()) {
        std::size_t end = ini_text.find('\n');
        std::string_view line = trim(ini_text.substr(0, end));
        // The last line may lack its '\n'; then the whole rest is consumed, otherwise the loop
        // would not end.
        ini_text.remove_prefix(end == std::string_view::npos ? ini_text.size() : end + 1);
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++number;
        const std::string where = std::string(SETTINGS_FILE) + " line " + std::to_string(number);
        if (line.empty() || line.front() == '#') continue;
        // The first '=' divides, so the '=' padding at the end of a base64 key stays in the value.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return where + ": no `name = value`";
        const std::string name = lower_ascii(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        if (name == "league") {
            if (!valid_league_name(value)) {
                return where + ": the league's name is 1 to 8 letters or digits";
            }
            out.league = std::string(value);
            for (char& c : out.league) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
        } else if (name == "address" || name == "hub") {
            // Parsed into a local first, so a bad address never reaches out. A repeated `address`
            // or `hub` line replaces the earlier one.
            NodeAddress address;
            if (!parse_address(value, address)) return where + ": an address is Z:N/F";
            (name == "address" ? out.address : out.hub) = address;
            (name == "address" ? have_address : have_hub) = true;
        } else if (name == "members") {
            have_members = true;
            std::string_view rest = value;
            while (!rest.empty()) {
                // Spaces, tabs and commas all divide. In "1:2/3, 1:2/4" the comma ends the first
                // word and trim removes the blank before the second; two commas in a row give an
                // empty word, which is skipped.
                std::size_t space = rest.find_first_of(" \t,");
                std::string_view word = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view{}
                                                       : trim(rest.substr(space + 1));
                if (word.empty()) continue;
                NodeAddress address;
                if (!parse_address(word, address)) {
                    return where + ": the members are addresses Z:N/F";
                }
                // An address listed twice is kept once. The hub's key comparison below relies on
                // this.
                if (!out.is_member(address)) out.members.push_back(address);
                // The test runs after the insertion, so at most MAX_BOARDS - 1 members are
                // accepted.
                if (out.members.size() >= MAX_BOARDS) return where + ": too many members";
            }
        } else if (name == "key" || name.rfind("key ", 0) == 0 || name.rfind("key\t", 0) == 0) {
            if (!valid_key(value)) {
                return where + ": a key is " + std::to_string(MIN_KEY_SIZE) + " to " +
                       std::to_string(MAX_KEY_SIZE) +
                       " characters without spaces (head -c 32 /dev/urandom | base64)";
            }
            if (name == "key") {
                if (have_hub_key) return where + ": a second `key`";
                hub_key = std::string(value);
                have_hub_key = true;
                continue;
            }
            NodeAddress board;
            // The 4 skips "key" and the one blank matched above; trim takes any further blanks
            // before the address.
            if (!parse_address(trim(std::string_view(name).substr(4)), board)) {
                return where + ": a member's key is `key Z:N/F = KEY`";
            }
            if (out.key_for(board)) return where + ": a second key for " + address_text(board);
            out.keys.push_back({board, std::string(value)});
        } else if (name == "board_name") {
            out.board_name = clean_text(value, BOARD_NAME_CAPACITY);
        } else if (name == "outbound") {
            out.outbound = std::string(value);
        } else if (name == "inbound") {
            out.inbound = std::string(value);
        } else if (name == "inbound_nonsecure") {
            out.inbound_nonsecure = std::string(value);
        } else if (name == "spool") {
            out.spool = std::string(value);
        } else if (name == "web_dir") {
            out.web_dir = std::string(value);
        } else if (name.rfind("key", 0) == 0) {
            // Never quoted: a key written in the wrong place would show in the message.
            return where + ": unknown setting (a key is `key = KEY`, on the hub `key Z:N/F = KEY`)";
        } else {
            return where + ": unknown setting `" + clean_text(name, 40) + "`";
        }
    }
    if (out.league.empty()) return std::string(SETTINGS_FILE) + ": no league";
    if (!have_address) return std::string(SETTINGS_FILE) + ": no address";
    if (!have_hub) return std::string(SETTINGS_FILE) + ": no hub";
    if (out.outbound.empty()) return std::string(SETTINGS_FILE) + ": no outbound";
    if (out.inbound.empty()) return std::string(SETTINGS_FILE) + ": no inbound";
    // An unset inbound_nonsecure passes, since inbound is known not to be empty here.
    if (out.inbound == out.inbound_nonsecure) {
        return std::string(SETTINGS_FILE) + ": the secure and non-secure inbounds are one folder";
    }
    if (out.is_hub() && (!have_members || out.members.empty())) {
        return std::string(SETTINGS_FILE) + ": the hub lists no members";
    }
    // Even an empty `members =` line is refused on a member, because the flag records the line and
    // not its content.
    if (!out.is_hub() && have_members) {
        return std::string(SETTINGS_FILE) + ": members are set on the hub only";
    }
    // Only the hub can fail here: on a member the list is empty after the check above.
    if (out.is_member(out.address)) {
        return std::string(SETTINGS_FILE) + ": the hub is not one of its own members";
    }
    if (out.is_hub()) {
        if (have_hub_key) {
            return std::string(SETTINGS_FILE) +
                   ": the hub has a key of its own for each member, `key Z:N/F = KEY`, "
                   "not one `key`";
        }
        // Each member needs a key, and it must differ from those of the members before it. Keys
        // for addresses outside the list are not looked at.
        for (const NodeAddress& member : out.members) {
            const std::string* key = out.key_for(member);
            if (!key) {
                return std::string(SETTINGS_FILE) + ": no key for the member " +
                       address_text(member) + " (`key " + address_text(member) + " = KEY`)";
            }
            // Stops at the member itself, so each pair is compared once. The earlier members
            // passed the key check in previous rounds, so key_for cannot return nullptr for them.
            for (const NodeAddress& other : out.members) {
                if (other == member) break;
                if (*out.key_for(other) == *key) {
                    return std::string(SETTINGS_FILE) + ": the members " + address_text(other) +
                           " and " + address_text(member) +
                           " have the same key; each member needs a key of its own, or either "
                           "could sign the other's packets";
                }
            }
        }
    } else {
        // On a member, keys can hold only entries from `key Z:N/F` lines at this point, as its
        // plain `key` is still in hub_key.
        if (!out.keys.empty()) {
            return std::string(SETTINGS_FILE) +
                   ": a member has one key, `key = KEY`, the one it shares with the hub";
        }
        if (!have_hub_key) {
            return std::string(SETTINGS_FILE) +
                   ": no key (`key = KEY`, the secret this board shares with the hub)";
        }
        // Filed under the hub's address, so key_for(hub) finds it on a member just as
        // key_for(member) does on the hub.
        out.keys.push_back({out.hub, hub_key});
    }
    if (out.board_name.empty()) {
        out.board_name = clean_text(second_line(door_config_text), BOARD_NAME_CAPACITY);
    }
    while (out.outbound.size() > 1 && out.outbound.back() == '/') out.outbound.pop_back();
    // Comes after the trailing slashes are cut, so an outbound of "/ftn/out/" gives
    // "/ftn/out/zvleague".
    if (out.spool.empty()) out.spool = out.outbound + "/zvleague";
    return {};
}

}  // namespace league
