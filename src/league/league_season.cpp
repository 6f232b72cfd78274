// SPDX-License-Identifier: MIT
#include "league/league_season.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "league/league_checks.h"
#include "league/league_table.h"

namespace league {
namespace {

// Counts league seasons for the hub without the boards having to reset their own figures. A
// HubRecord holds each player's figures at the season's start, and season_board subtracts them
// from what a board reports. start_season adds the table's figures to those starts, so it relies
// on the table holding figures already reduced that way, and must run before clear_season_table
// empties it. The record travels as text lines through encode_hub_record and decode_hub_record,
// closed by a checksum line. The functions that return a string give an error message, or an empty
// string on success, and work only on the objects passed in.
constexpr std::string_view RECORD_MAGIC = "ZORVANE-HUB 1";
// At most every player of every board, twice over (boards that left keep their starts).
constexpr std::size_t MAX_RECORD_LINES = 2 * (MAX_BOARDS + 1) * MAX_PLAYERS_PER_BOARD + 1000;

// The next field up to a space, taken off the front of text; empty when there is none.
std::string_view next_field(std::string_view& text) {
    std::size_t space = text.find(' ');
    std::string_view field = text.substr(0, space);
    // "5 2 Al Bo" gives "5" and leaves "2 Al Bo". Two spaces in a row give an empty field, which
    // the number parser then refuses.
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    return field;
}

// The whole field must be the number: "12x" stops at the x and fails, and so does a value too
// large for the type of out. A minus sign passes only where that type is signed.
template <typename Number>
bool whole_number(std::string_view text, Number& out) {
    if (text.empty() || text.front() == '+') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string ref_text(const PlayerRef& p) {
    return address_text(p.board) + " " + clean_text(p.name, PLAYER_NAME_CAPACITY);
}

// Covers the length and the CRC of everything before it, including the newline that ends the last
// body line. Writer and reader both build the line here, so a change to its format makes existing
// records unreadable.
std::string check_line(std::string_view body) {
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x", body.size(),
                  static_cast<unsigned>(crc32(body)));
    return check;
}

// A player's name as a command gives it: the same bytes, or else the same letters in
// another case when only one player has them.
LeaguePlayer* find_player(LeagueBoard& board, std::string_view name) {
    // An exact match returns at once, even after several caseless ones. With "Bob" and "BOB" on a
    // board, "BOB" finds the second, while "bob" finds nobody, as it fits both.
    LeaguePlayer* caseless = nullptr;
    int caseless_count = 0;
    for (LeaguePlayer& p : board.players) {
        if (p.name == name) return &p;
        if (same_board_name(p.name, name)) {
            caseless = &p;
            ++caseless_count;
        }
    }
    return caseless_count == 1 ? caseless : nullptr;
}

}  // namespace

std::string encode_hub_record(const HubRecord& record) {
    std::string body = std::string(RECORD_MAGIC) + "\n";
    for (const KeptSeason& s : record.seasons) {
        body += "kept " + s.name + " " + std::to_string(s.ended) + "\n";
    }
    for (const Baseline& b : record.baselines) {
        // The name goes last because it may hold spaces: the reader splits off the address and
        // three numbers, then takes the rest of the line as the name.
        body += "base " + address_text(b.player.board) + " " + std::to_string(b.games) + " " +
                std::to_string(b.wins) + " " + std::to_string(b.points) + " " +
                clean_text(b.player.name, PLAYER_NAME_CAPACITY) + "\n";
    }
    for (const PlayerRef& r : record.removed) body += "removed " + ref_text(r) + "\n";
    body += std::string("reset ") + (record.reset_pending ? "1" : "0") + "\n";
    return body + check_line(body) + "\n";
}

// Returns an empty string on success. Since out is cleared first and filled line by line, a
// failure can leave it partly filled, so use it only after an empty result.
std::string decode_hub_record(std::string_view bytes, HubRecord& out) {
    out = HubRecord{};
    if (bytes.empty() || bytes.back() != '\n') return "truncated (no check line at its end)";
    // The search starts before the final newline, so it finds the one that ends the body. What
    // lies between the two is the check line; with no earlier newline the body is empty.
    std::size_t last = bytes.find_last_of('\n', bytes.size() - 2);
    last = last == std::string_view::npos ? 0 : last + 1;
    std::string_view body = bytes.substr(0, last);
    if (bytes.substr(last, bytes.size() - 1 - last) != check_line(body)) {
        return "damaged or truncated (its check line does not match)";
    }
    std::size_t number = 0;
    bool reset_seen = false;
    while (!body.empty()) {
        std::size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // The body is either empty or ends in a newline, so end is always a real position here.
        body.remove_prefix(end + 1);
        ++number;
        auto fault = [&](std::string_view what) {
            return "line " + std::to_string(number) + ": " + std::string(what);
        };
        if (number > MAX_RECORD_LINES) return fault("too many lines");
        if (number == 1) {
            if (line != RECORD_MAGIC) return fault("not a hub record of this version");
            continue;
        }
        std::string_view rest = line;
        std::string_view key = next_field(rest);
        if (key == "kept") {
            KeptSeason s{std::string(next_field(rest)), 0};
            // A season name cannot hold a space, so all that follows it must be the time, and
            // anything extra makes the line fail.
            if (!valid_season_name(s.name) || !whole_number(rest, s.ended)) {
                return fault("a kept season without name and time");
            }
            out.seasons.push_back(std::move(s));
        } else if (key == "base") {
            Baseline b;
            if (!parse_address(next_field(rest), b.player.board) ||
                !whole_number(next_field(rest), b.games) ||
                !whole_number(next_field(rest), b.wins) ||
                !whole_number(next_field(rest), b.points)) {
                return fault("a start of season without board and figures");
            }
            b.player.name = clean_text(rest, PLAYER_NAME_CAPACITY);
            out.baselines.push_back(std::move(b));
        } else if (key == "removed") {
            PlayerRef r;
            if (!parse_address(next_field(rest), r.board)) {
                return fault("a removed player without a board");
            }
            r.name = clean_text(rest, PLAYER_NAME_CAPACITY);
            out.removed.push_back(std::move(r));
        } else if (key == "reset" && !reset_seen && (rest == "0" || rest == "1")) {
            out.reset_pending = rest == "1";
            reset_seen = true;
        } else {
            return fault("a line not understood");
        }
    }
    if (number == 0) return "empty";
    return {};
}

// Returns a copy of the board with season figures and without removed players. It may also edit
// the record; changed is then set to true but never to false, so the caller must initialise it.
LeagueBoard season_board(HubRecord& record, const LeagueBoard& board, bool& changed) {
    LeagueBoard counted = board;
    counted.players.clear();
    auto listed = [&board](const PlayerRef& r) {
        return r.board == board.address &&
               std::any_of(board.players.begin(), board.players.end(),
                           [&r](const LeaguePlayer& p) { return p.name == r.name; });
    };
    // A removal lasts only while the board still lists the player. Once a report comes without
    // that name the entry goes, and a later player of the same name counts again.
    auto gone =
        std::remove_if(record.removed.begin(), record.removed.end(),
                       [&](const PlayerRef& r) { return r.board == board.address && !listed(r); });
    if (gone != record.removed.end()) changed = true;
    record.removed.erase(gone, record.removed.end());

    for (const LeaguePlayer& p : board.players) {
        const PlayerRef ref{board.address, p.name};
        if (std::find(record.removed.begin(), record.removed.end(), ref) != record.removed.end()) {
            continue;
        }
        LeaguePlayer season = p;
        auto start = std::find_if(record.baselines.begin(), record.baselines.end(),
                                  [&ref](const Baseline& b) { return b.player == ref; });
        if (start != record.baselines.end()) {
            // Games or wins below the start mean that the board's own count began afresh. The old
            // start no longer fits, so it is dropped and the full figures count. Points are not
            // tested, as they can fall in normal play.
            if (p.games < start->games || p.wins < start->wins) {
                record.baselines.erase(start);
                changed = true;
            } else {
                // With 30 games at the start and 42 reported, the season has 12. The test above
                // keeps this from going below zero.
                season.games -= start->games;
                season.wins -= start->wins;
                // Points may fall as well as rise; their difference needs a wider type.
                season.points = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(std::int64_t{p.points} - start->points,
                                             std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
            }
        }
        counted.players.push_back(std::move(season));
    }
    return counted;
}

bool merge_board(LeaguePacket& store, LeagueBoard board, std::int64_t now, bool from_packet) {
    board.received = now;
    for (const LeagueBoard& b : store.boards) {
        if (b.address != board.address) continue;
        if (from_packet) {
            // Every packet moves the time on, also two in one second, so the news can tell.
            board.received = std::max(now, b.received + 1);
        } else if (b.name == board.name && b.players == board.players) {
            // An unchanged board that did not come by packet keeps its old time, so it does not
            // look like news.
            board.received = b.received;
        }
    }
    return replace_board(store, board);
}

// Allows no space or newline, which would break the "kept" line of the record.
bool valid_season_name(std::string_view name) {
    if (name.empty() || name.size() > SEASON_NAME_CAPACITY || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

// Both checks on the name come before any change, so an error leaves the record as it was. The
// table is not cleared here; reset_pending notes that this is still to be done.
std::string start_season(const LeaguePacket& store, HubRecord& record, std::string_view name,
                         std::int64_t now) {
    if (!valid_season_name(name)) {
        return "a season's name is 1 to 16 letters, digits, '.', '-' or '_', not starting with "
               "'.'";
    }
    for (const KeptSeason& s : record.seasons) {
        if (s.name == name) return "a season named " + s.name + " is kept already";
    }
    for (const LeagueBoard& board : store.boards) {
        for (const LeaguePlayer& p : board.players) {
            const PlayerRef ref{board.address, p.name};
            auto start = std::find_if(record.baselines.begin(), record.baselines.end(),
                                      [&ref](const Baseline& b) { return b.player == ref; });
            if (start == record.baselines.end()) {
                record.baselines.push_back({ref, 0, 0, 0});
                // push_back may move the vector's storage, so the iterator is taken anew.
                start = record.baselines.end() - 1;
            }
            // The table holds season figures, so adding them restores the board's own total: a
            // start of 30 plus a season of 12 gives 42, the next start. Running this twice on an
            // uncleared table would add the 12 twice.
            start->games += p.games;
            start->wins += p.wins;
            start->points = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                std::int64_t{start->points} + p.points, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
        }
    }
    record.seasons.push_back({std::string(name), now});
    record.reset_pending = true;
    return {};
}

void clear_season_table(LeaguePacket& store) {
    for (LeagueBoard& board : store.boards) board.players.clear();
    store.pending = true;
}

// Text that parses as an address is matched by address only, never as a name. The pointer leads
// into store.boards and lasts until that vector changes.
LeagueBoard* find_board(LeaguePacket& store, std::string_view given, std::string& error) {
    NodeAddress address;
    const bool by_address = parse_address(given, address);
    LeagueBoard* found = nullptr;
    int named = 0;
    for (LeagueBoard& b : store.boards) {
        if (by_address && b.address == address) return &b;
        if (!by_address && same_board_name(b.name, given)) {
            found = &b;
            ++named;
        }
    }
    const std::string shown = clean_text(given, BOARD_NAME_CAPACITY + 20);
    if (named > 1) {
        error = "more than one board is named \"" + shown + "\": give its address";
        return nullptr;
    }
    if (!found) error = "no board \"" + shown + "\" in the table";
    return found;
}

std::string remove_player(LeaguePacket& store, HubRecord& record, std::string_view given) {
    // The last '@' divides the two, so a player's name may contain one: "a@b@Board" means player
    // "a@b".
    std::size_t at = given.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == given.size()) {
        return "give the player as PLAYER@BOARD (the board by its address or its name)";
    }
    std::string error;
    LeagueBoard* board = find_board(store, given.substr(at + 1), error);
    if (!board) return error;
    LeaguePlayer* player = find_player(*board, given.substr(0, at));
    if (!player) {
        return "no player \"" + clean_text(given.substr(0, at), PLAYER_NAME_CAPACITY) + "\" of " +
               address_text(board->address) + " in the table";
    }
    // Copied before the erase below, which leaves player pointing at another element or past the
    // end. The entry in the record is what keeps season_board from bringing the player back with
    // the board's next report.
    const PlayerRef ref{board->address, player->name};
    if (std::find(record.removed.begin(), record.removed.end(), ref) == record.removed.end()) {
        record.removed.push_back(ref);
    }
    board->players.erase(board->players.begin() + (player - board->players.data()));
    store.pending = true;
    return {};
}

std::string forget_board(LeaguePacket& store, const LeagueSettings& settings,
                         std::string_view given) {
    NodeAddress address;
    // An address is used as given, so a board that is no longer in the table can still be
    // forgotten; a name has to be found there.
    if (!parse_address(given, address)) {
        std::string error;
        const LeagueBoard* board = find_board(store, given, error);
        if (!board) return error;
        address = board->address;
    }
    auto taken = std::find_if(store.taken.begin(), store.taken.end(),
                              [&address](const TakenSequence& t) { return t.address == address; });
    if (taken == store.taken.end()) {
        // A member without a stored sequence already has nothing to forget, so this counts as
        // success.
        if (settings.is_member(address)) return {};
        return "the hub has no sequence of " + address_text(address) + " to forget";
    }
    store.taken.erase(taken);
    return {};
}

}  // namespace league
