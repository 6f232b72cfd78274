// SPDX-License-Identifier: MIT
#include "league/league_table.h"

#include <algorithm>
#include <cstdio>

#include "game/standings.h"

namespace league {
namespace {

// Keeps a league's table in a LeaguePacket of kind STORE and turns it into bulletin text. The
// store's boards stay sorted by address, which replace_board relies on and take_table restores,
// while store.taken holds the last sequence per sender, written by set_taken_seq and read by
// check_incoming. Functions that can refuse something return the reason as text, and an empty
// string means yes. For the bulletins, standing_rows picks and sorts the players, append_row lays
// out each line, and bulletin_text adds the frame around them.
constexpr std::string_view FIRST_LINE = "\x1b[40m\x1b[2J\x1b[0m";
constexpr std::size_t SHOWN_BOARD_NAME = 22;
constexpr int BOX_WIDTH = 72;
constexpr std::string_view RED = "\x1b[1;31m";
constexpr std::string_view GREEN = "\x1b[1;32m";
constexpr std::string_view YELLOW = "\x1b[1;33m";
constexpr std::string_view CYAN = "\x1b[1;36m";
constexpr std::string_view WHITE = "\x1b[1;37m";
constexpr std::string_view RESET = "\x1b[0m";

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// Cutting the text first keeps width - text.size() from going below zero, which would wrap as both
// are unsigned.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
    text = text.substr(0, width);
    out += text;
    out.append(width - text.size(), ' ');
}

// Right-aligns the number: 42 in width 7 becomes five spaces and 42. A number wider than its
// column is written in full and pushes the rest of the line right. The longest 64-bit value takes
// 20 characters, so digits has room to spare.
void append_right(std::string& out, std::int64_t value, std::size_t width) {
    char digits[24];
    const int size = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    if (static_cast<std::size_t>(size) < width)
        out.append(width - static_cast<std::size_t>(size), ' ');
    out.append(digits, static_cast<std::size_t>(size));
}

// The column widths must match append_row: the name plus one space, the board name, then 7 for
// games, 6 for wins and 11 for points.
std::string header_line() {
    return padded("Player Name", PLAYER_NAME_CAPACITY + 1) + padded("Board", SHOWN_BOARD_NAME) +
           "  Games   Won Percent     Points";
}

void append_row(std::string& out, const StandingRow& row) {
    const LeaguePlayer& p = *row.player;
    append_padded(out, p.name, PLAYER_NAME_CAPACITY);
    out += ' ';
    append_padded(out, row.board->name, SHOWN_BOARD_NAME);
    append_right(out, p.games, 7);
    append_right(out, p.wins, 6);
    out += ' ';
    out += percent_text(p.wins, p.games);
    out += '%';
    append_right(out, p.points, 11);
    out += "\r\n";
}

std::string title_line(std::string_view title) {
    // An odd space goes to the right: a title of 21 gets 25 spaces before it and 26 after. The
    // title must not be longer than BOX_WIDTH, since the subtraction is unsigned.
    std::size_t left = (BOX_WIDTH - title.size()) / 2;
    return std::string(1, '\xBA') + std::string(left, ' ') + std::string(title) +
           std::string(BOX_WIDTH - left - title.size(), ' ') + '\xBA';
}

std::string box(char left, char right_end) {
    return std::string(1, left) + std::string(BOX_WIDTH, '\xCD') + right_end;
}

std::string date_line(std::string_view date, std::string_view time) {
    return "Date: " + std::string(date) + std::string(48, ' ') + "Time: " + std::string(time);
}

std::string bulletin(const LeaguePacket& store, std::string_view date, std::string_view time,
                     bool colour) {
    // The rows point into store, which the caller keeps alive until the text is built. When no
    // player has a win, lines stays empty and bulletin_text shows the fallback message instead.
    const std::vector<StandingRow> rows = standing_rows(store);
    std::string lines;
    lines.reserve(rows.size() * 80);
    for (const StandingRow& row : rows) append_row(lines, row);
    return bulletin_text({"League " + store.league + " Standings", header_line(), lines,
                          "No Winners yet!!!!"},
                         date, time, colour);
}

}  // namespace

// The rows hold pointers into store.boards, so they are valid only until the boards or their
// players change.
std::vector<StandingRow> standing_rows(const LeaguePacket& store) {
    std::vector<StandingRow> rows;
    for (const LeagueBoard& board : store.boards) {
        for (const LeaguePlayer& player : board.players) {
            if (player.wins > 0) rows.push_back({&player, &board});
        }
    }
    // A stable sort leaves equal points in board order, then player order: 50, 70, 50 comes out as
    // the second, the first, the third.
    std::stable_sort(rows.begin(), rows.end(), [](const StandingRow& a, const StandingRow& b) {
        return a.player->points > b.player->points;
    });
    return rows;
}

LeaguePacket empty_store(const LeagueSettings& settings) {
    LeaguePacket store;
    store.league = settings.league;
    // check_store compares this address with the settings, so a store made here is accepted as the
    // board's own.
    store.from = settings.address;
    store.to = settings.address;
    store.kind = PacketKind::STORE;
    store.seq = 1;
    return store;
}

std::string check_store(const LeagueSettings& settings, const LeaguePacket& store) {
    if (store.kind != PacketKind::STORE) return "not a table of this board";
    if (store.league != settings.league) return "the table of league " + store.league;
    if (store.from != settings.address) return "the table of " + address_text(store.from);
    return {};
}

std::uint64_t taken_seq(const LeaguePacket& store, const NodeAddress& board) {
    for (const TakenSequence& t : store.taken) {
        if (t.address == board) return t.seq;
    }
    // With 0 for an unknown sender, check_incoming takes a first packet numbered 1 or higher and
    // refuses one numbered 0.
    return 0;
}

// Overwrites the old number without comparing, so a lower one would let older packets in again;
// check_incoming does the comparing.
void set_taken_seq(LeaguePacket& store, const NodeAddress& board, std::uint64_t seq) {
    for (TakenSequence& t : store.taken) {
        if (t.address == board) {
            t.seq = seq;
            return;
        }
    }
    store.taken.push_back({board, seq});
}

bool replace_board(LeaguePacket& store, const LeagueBoard& board) {
    // The binary search needs the boards sorted by address; inserting at the place it finds keeps
    // them so.
    auto at = std::lower_bound(
        store.boards.begin(), store.boards.end(), board.address,
        [](const LeagueBoard& b, const NodeAddress& address) { return b.address < address; });
    if (at != store.boards.end() && at->address == board.address) {
        // An identical board is left alone, so the caller learns that nothing changed.
        if (*at == board) return false;
        *at = board;
        return true;
    }
    store.boards.insert(at, board);
    return true;
}

bool drop_former_members(LeaguePacket& store, const LeagueSettings& settings) {
    // remove_if keeps the remaining boards in order, so the address order survives. Entries in
    // store.taken stay, so a board that rejoins is still held to its last sequence.
    auto gone = std::remove_if(store.boards.begin(), store.boards.end(), [&](const LeagueBoard& b) {
        return b.address != settings.address && !settings.is_member(b.address);
    });
    // This must be worked out before the erase, which invalidates the iterator.
    bool dropped = gone != store.boards.end();
    store.boards.erase(gone, store.boards.end());
    return dropped;
}

// Writes key only on success; on a refusal the caller's key is untouched.
std::string sender_key(const LeagueSettings& settings, const NodeAddress& from, PublicKey& key) {
    if (settings.is_hub() && !settings.is_member(from)) {
        return "from " + address_text(from) + ", which is not a member";
    }
    if (!settings.is_hub() && from != settings.hub) {
        return "from " + address_text(from) + ", which is not the hub";
    }
    const PublicKey* known = settings.key_for(from);
    if (!known) return "from " + address_text(from) + ", whose public key this board lacks";
    key = *known;
    return {};
}

std::string check_incoming(const LeagueSettings& settings, const LeaguePacket& store,
                           const LeaguePacket& packet) {
    if (packet.league != settings.league) {
        return "of league " + packet.league + ", not " + settings.league;
    }
    // The hub's table is one packet for all members, so a member expects the shared address, while
    // the hub expects its own.
    const NodeAddress receiver = settings.is_hub() ? settings.address : EVERY_MEMBER;
    if (packet.to != receiver) {
        return "addressed to " + address_text(packet.to) + ", not this board";
    }
    if (settings.is_hub()) {
        if (packet.kind != PacketKind::SCORES) return "not a score packet";
        if (!settings.is_member(packet.from)) {
            return "from " + address_text(packet.from) + ", which is not a member";
        }
    } else {
        if (packet.kind != PacketKind::TABLE) return "not a league table";
        if (packet.from != settings.hub) {
            return "from " + address_text(packet.from) + ", which is not the hub";
        }
    }
    std::uint64_t last = taken_seq(store, packet.from);
    // The number must be strictly higher: after 12, another 12 is refused and 13 passes. Nothing
    // is recorded here; that is left to set_taken_seq.
    if (packet.seq <= last) {
        std::string fault = "replayed or stale: sequence " + std::to_string(packet.seq) +
                            ", the last taken from " + address_text(packet.from) + " was " +
                            std::to_string(last);
        if (settings.is_hub()) {
            fault += " (if that board restored an older league.tbl, it goes on past " +
                     std::to_string(last) + " once it takes the next table, which names it)";
        }
        return fault;
    }
    return {};
}

void take_table(LeaguePacket& store, const LeaguePacket& table) {
    store.boards = table.boards;
    // Sorted here so that the store's order does not depend on the order in the packet. The
    // store's own league, kind and addresses are kept, so check_store still accepts it.
    std::sort(store.boards.begin(), store.boards.end(),
              [](const LeagueBoard& a, const LeagueBoard& b) { return a.address < b.address; });
    set_taken_seq(store, table.from, table.seq);
}

LeaguePacket table_packet(const LeaguePacket& store, std::uint64_t seq) {
    LeaguePacket table;
    table.league = store.league;
    table.from = store.from;
    table.to = EVERY_MEMBER;
    table.kind = PacketKind::TABLE;
    table.seq = seq;
    table.boards = store.boards;
    // Tells each member which of its sequences the hub took last, which the hint in check_incoming
    // relies on.
    table.taken = store.taken;
    return table;
}

std::string bulletin_text(const BulletinContent& content, std::string_view date,
                          std::string_view time, bool colour) {
    // Gives an empty string in place of each colour code when plain; FIRST_LINE does not pass
    // through it and is written either way.
    auto c = [colour](std::string_view code) { return colour ? std::string(code) : std::string(); };
    std::string out = std::string(FIRST_LINE) + "\r\n";
    out += c(YELLOW) + date_line(date, time) + "\r\n";
    out += c(RED) + box('\xC9', '\xBB') + "\r\n";
    out += c(CYAN) + title_line(content.title) + "\r\n";
    out += c(RED) + box('\xC8', '\xBC') + "\r\n";
    out += c(WHITE) + content.header + "\r\n";
    out.reserve(out.size() + content.rows.size() + 32);
    // One code colours all the rows, so the rows themselves carry none.
    if (!content.rows.empty()) out += c(GREEN);
    out += content.rows;
    if (content.rows.empty()) out += std::string(15, ' ') + c(YELLOW) + content.empty + "\r\n";
    out += c(RESET);
    return out;
}

std::string plain_bulletin(const LeaguePacket& store, std::string_view date,
                           std::string_view time) {
    return bulletin(store, date, time, false);
}

std::string colour_bulletin(const LeaguePacket& store, std::string_view date,
                            std::string_view time) {
    return bulletin(store, date, time, true);
}

}  // namespace league
