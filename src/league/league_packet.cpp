// SPDX-License-Identifier: MIT
#include "league/league_packet.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

namespace league {
namespace {

// Turns league packets and stores into lines of text and back. Writing goes through encode_body
// for both: header lines, then boards, players and counters, then a check line with length and
// CRC-32; a packet also gets a sig line over all of that. Reading goes through decode, which works
// from the end, taking off the signature and check lines before it walks the body with Reader.
// Whether decode is given a key lookup decides which of the two it accepts. Faults are returned as
// text, and an empty string means success.
constexpr std::string_view KIND_NAMES[] = {"scores", "table", "store"};

bool is_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A whole decimal number in [low, high], without sign, spaces or leading '+'.
bool parse_int(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    // One leading minus is let through, and the range then decides. Eighteen digits always fit in
    // 64 bits, so the conversion cannot overflow; leading zeros count towards the limit.
    if (!is_digits(digits) || digits.size() > 18) return false;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

bool parse_seq(std::string_view text, std::uint64_t& out) {
    // Nineteen digits are at most 9999999999999999999, still below 2^64, so the value cannot
    // overflow. Zero is refused only after the conversion, so out may have changed even when the
    // answer is false.
    if (!is_digits(text) || text.size() > 19) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && out > 0;
}

bool parse_int32(std::string_view text, std::int32_t& out) {
    std::int64_t value = 0;
    if (!parse_int(text, std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max(), value)) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// Splits off the first `count` fields separated by single spaces; the rest (which may hold
// spaces, or be empty) is the last field. False when there are fewer fields.
bool split_fields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields,
                  std::string_view& rest) {
    fields.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            // Only the last of the counted fields may lack a space behind it, and rest is then
            // empty: "check 12 ab" with count 3 gives three fields and no rest.
            if (i + 1 != count) return false;
            fields.push_back(line);
            rest = {};
            return !line.empty();
        }
        fields.push_back(line.substr(0, space));
        // Two spaces in a row, or one at the start, would make an empty field; this keeps the
        // separator to exactly one space.
        if (fields.back().empty()) return false;
        line.remove_prefix(space + 1);
    }
    rest = line;
    return true;
}

// League names pass through here both when written and when read, so letter case cannot make two
// of them differ.
std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Walks a text line by line. The views point into the caller's buffer, which must outlive them,
// and number is that of the current line, counted from 1.
struct Reader {
    std::string_view rest;
    std::string_view line;
    int number = 0;
    bool next() {
        if (rest.empty()) return false;
        // The last line may lack its line feed: it ends the text all the same.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        line = rest.substr(0, end);
        // Steps over the line feed as well, but not past the end when the last line has none. A
        // text that ends in a line feed gives no extra empty line.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        ++number;
        return true;
    }
};

std::string at_line(const Reader& reader, std::string_view what) {
    return "line " + std::to_string(reader.number) + ": " + std::string(what);
}

// A header line "key VALUE".
bool header(Reader& reader, std::string_view key, std::string_view& value) {
    if (!reader.next()) return false;
    // The length test also guards the index key.size() used for the space. The value itself may be
    // empty, so callers judge it.
    if (reader.line.size() <= key.size() || reader.line.substr(0, key.size()) != key ||
        reader.line[key.size()] != ' ') {
        return false;
    }
    value = reader.line.substr(key.size() + 1);
    return true;
}

}  // namespace

bool parse_address(std::string_view text, NodeAddress& out) {
    std::size_t colon = text.find(':');
    std::size_t slash = text.find('/');
    // The colon must come before the slash, or the length of the net part below would wrap around.
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
        return false;
    }
    std::int64_t zone = 0;
    std::int64_t net = 0;
    std::int64_t node = 0;
    std::string_view zone_text = text.substr(0, colon);
    std::string_view net_text = text.substr(colon + 1, slash - colon - 1);
    std::string_view node_text = text.substr(slash + 1);
    // parse_int alone would take "-0" as 0, so signs are ruled out here. It also refuses anything
    // behind the node, as in "1:2/3.4".
    if (!is_digits(zone_text) || !is_digits(net_text) || !is_digits(node_text)) return false;
    if (!parse_int(zone_text, 1, 4095, zone) || !parse_int(net_text, 0, 65535, net) ||
        !parse_int(node_text, 0, 65535, node)) {
        return false;
    }
    out = {static_cast<int>(zone), static_cast<int>(net), static_cast<int>(node)};
    return true;
}

std::string address_text(const NodeAddress& address) {
    // The star is written for this one value but parse_address does not read it; decode handles it
    // on the "to" line.
    if (address == EVERY_MEMBER) return "*";
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
           std::to_string(address.node);
}

// Drops control bytes, line feeds among them, so that a cleaned text cannot break the line format.
// Bytes from 0x80 up are kept.
std::string clean_text(std::string_view text, std::size_t capacity) {
    const bool already =
        text.size() <= capacity && std::none_of(text.begin(), text.end(), [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        });
    if (already) return std::string(text);
    std::string clean;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        // Only kept bytes count towards the capacity: with a capacity of 3, a, tab, b, c, d
        // becomes "abc".
        if (clean.size() == capacity) break;
        clean.push_back(c);
    }
    return clean;
}

bool valid_league_name(std::string_view name) {
    if (name.empty() || name.size() > LEAGUE_NAME_CAPACITY) return false;
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && (c < '0' || c > '9')) return false;
    }
    return true;
}

std::uint32_t crc32(std::string_view bytes) {
    // 0 is zlib's starting value. crc32_z takes a size_t length, so the size is not narrowed.
    return static_cast<std::uint32_t>(::crc32_z(
        0, static_cast<const Bytef*>(static_cast<const void*>(bytes.data())), bytes.size()));
}

namespace {

std::string encode_body(const LeaguePacket& packet) {
    std::string body = std::string(PACKET_MAGIC) + " " + std::to_string(PACKET_VERSION) + "\n";
    body += "league " + upper_ascii(packet.league) + "\n";
    body += "from " + address_text(packet.from) + "\n";
    body += "to " + address_text(packet.to) + "\n";
    // The enum value is the index into KIND_NAMES, and decode turns the index back into the kind,
    // so the two orders must agree.
    body += "kind " + std::string(KIND_NAMES[static_cast<int>(packet.kind)]) + "\n";
    body += "seq " + std::to_string(packet.seq) + "\n";
    // Boards are written before the player and received lines because decode refuses such a line
    // when its board is not yet listed.
    for (const LeagueBoard& board : packet.boards) {
        body += "board " + address_text(board.address) + " " +
                clean_text(board.name, BOARD_NAME_CAPACITY) + "\n";
    }
    std::size_t players = 0;
    for (const LeagueBoard& board : packet.boards) players += board.players.size();
    // A rough 64 bytes for each player saves repeated growth; longer lines merely make the string
    // grow again.
    body.reserve(body.size() + players * 64);
    for (const LeagueBoard& board : packet.boards) {
        const std::string where = "player " + address_text(board.address) + " ";
        for (const LeaguePlayer& player : board.players) {
            std::string date = clean_text(player.last_date, DATE_CAPACITY);
            for (char& c : date) {
                // Fields are separated by spaces, so a date may hold none; decode leaves the
                // underscores in place. An empty date is written as "-", since an empty field
                // would be refused.
                if (c == ' ') c = '_';
            }
            body += where;
            body += std::to_string(player.games);
            body += ' ';
            body += std::to_string(player.wins);
            body += ' ';
            body += std::to_string(player.points);
            body += ' ';
            body += date.empty() ? std::string_view("-") : std::string_view(date);
            body += ' ';
            // The name comes last because it may hold spaces: in "player 1:2/3 10 4 2100 - Red
            // Knight" the five fields end at the dash and the rest is the name.
            body += clean_text(player.name, PLAYER_NAME_CAPACITY);
            body += '\n';
        }
    }
    if (packet.kind != PacketKind::SCORES) {
        for (const TakenSequence& taken : packet.taken) {
            body += "taken " + address_text(taken.address) + " " + std::to_string(taken.seq) + "\n";
        }
    }
    if (packet.kind != PacketKind::SCORES) {
        for (const LeagueBoard& board : packet.boards) {
            // Zero stands for no time known and gets no line, as decode accepts times from 1 up.
            if (board.received > 0) {
                body += "received " + address_text(board.address) + " " +
                        std::to_string(board.received) + "\n";
            }
        }
    }
    if (packet.kind == PacketKind::STORE) {
        for (const TakenSequence& missed : packet.missed) {
            body +=
                "missed " + address_text(missed.address) + " " + std::to_string(missed.seq) + "\n";
        }
        body += std::string("pending ") + (packet.pending ? "1" : "0") + "\n";
    }
    char check[64];
    // Length and CRC-32 cover everything above this line and not the line itself, which is why it
    // is added only after both are taken.
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(crc32(body)));
    return body + check;
}

// Splits off the last line of bytes (which end in LF): what is above it and the line itself.
void split_last_line(std::string_view bytes, std::string_view& above, std::string_view& last) {
    // The search starts before the final line feed. For "ab\ncd\n" it finds index 2, so above is
    // "ab\n" and last is "cd"; with a single line above is empty. The size test keeps size - 2
    // from wrapping.
    std::size_t last_start =
        bytes.size() < 2 ? std::string_view::npos : bytes.find_last_of('\n', bytes.size() - 2);
    last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
    above = bytes.substr(0, last_start);
    last = bytes.substr(last_start, bytes.size() - 1 - last_start);
}

// Reads a packet or, without sender_key, a store.
std::string decode(std::string_view bytes, const SenderKey* sender_key, LeaguePacket& out) {
    // Clears what an earlier call left behind. After a fault out may be partly filled, so it
    // counts only when the returned text is empty.
    out = LeaguePacket{};
    if (bytes.size() > MAX_PACKET_BYTES) return "oversized";
    if (bytes.empty()) return "empty";
    std::string_view first = bytes.substr(0, bytes.find('\n'));
    std::string_view magic = first.substr(0, first.find(' '));
    if (magic != PACKET_MAGIC) return "not a league packet";
    std::string_view version =
        first.size() > magic.size() ? first.substr(magic.size() + 1) : std::string_view{};
    const bool current = version == std::to_string(PACKET_VERSION);
    // Older versions get past the version checks only without a key lookup, that is, when a store
    // is read; for a packet each has its own refusal below.
    const bool older = version == std::to_string(UNSIGNED_PACKET_VERSION) ||
                       version == std::to_string(SHARED_KEY_PACKET_VERSION);
    if (sender_key && version == std::to_string(UNSIGNED_PACKET_VERSION)) {
        return "an unsigned packet of version 1 (its sender's doorleague is older and signs "
               "nothing; anyone could have written it)";
    }
    if (sender_key && version == std::to_string(SHARED_KEY_PACKET_VERSION)) {
        return "a packet of the older version 2, signed with a shared key, which is no longer "
               "taken (its sender's doorleague must be replaced and its board given a key pair "
               "of its own)";
    }
    if (!current && !older) {
        return "packet version " + clean_text(version, 16) + " is not understood";
    }
    if (bytes.back() != '\n') return "truncated (no check line at its end)";

    std::string_view signed_part = bytes;
    std::string_view signature;
    if (sender_key) {
        std::string_view sig_line;
        // What is signed is everything above the sig line, check line included, just as
        // encode_packet signs it.
        split_last_line(bytes, signed_part, sig_line);
        if (sig_line.substr(0, 4) != "sig ") {
            return "truncated or unsigned (no sig line at its end)";
        }
        signature = sig_line.substr(4);
    }
    std::string_view body;
    std::string_view check;
    // signed_part is empty when the sig line was the only line, so that is tested before back() is
    // called.
    if (signed_part.empty() || signed_part.back() != '\n') {
        return "truncated (no check line at its end)";
    }
    split_last_line(signed_part, body, check);
    std::vector<std::string_view> fields;
    std::string_view rest;
    // Exactly three fields: with anything behind the CRC, rest would not be empty.
    if (!split_fields(check, 3, fields, rest) || !rest.empty() || fields[0] != "check") {
        return "truncated (no check line at its end)";
    }
    std::int64_t length = 0;
    // The length is tested before the CRC, so a cut-off text is reported as such and not merely as
    // damaged.
    if (!parse_int(fields[1], 0, static_cast<std::int64_t>(MAX_PACKET_BYTES), length) ||
        static_cast<std::size_t>(length) != body.size()) {
        return "truncated or damaged (its length does not match its check)";
    }
    char crc_text[16];
    std::snprintf(crc_text, sizeof crc_text, "%08x", static_cast<unsigned>(crc32(body)));
    // Compared as text, so the eight digits must be lower-case with leading zeros, as encode_body
    // prints them.
    if (fields[2] != crc_text) return "damaged (its CRC-32 does not match its check)";

    Reader reader{body, {}, 0};
    reader.next();  // the format and version, read above
    std::string_view value;
    if (!header(reader, "league", value) || !valid_league_name(value)) {
        return at_line(reader, "no valid league name");
    }
    out.league = upper_ascii(value);
    if (!header(reader, "from", value) || !parse_address(value, out.from)) {
        return at_line(reader, "no valid sender address");
    }
    if (sender_key) {
        // Nothing past the sender's address is read before the packet is known to be his.
        PublicKey key{};
        // The lookup gives the key for the claimed sender or a fault text, which is passed on
        // unchanged.
        std::string fault = (*sender_key)(out.from, key);
        if (!fault.empty()) return fault;
        if (!signature_valid(key, signed_part, signature)) {
            return "not signed with " + address_text(out.from) +
                   "'s key (forged, or this board has another public key for it)";
        }
    }
    // For "*" out.to keeps its value from the reset above; the test of kind and receiver below
    // relies on that being EVERY_MEMBER.
    if (!header(reader, "to", value) || (value != "*" && !parse_address(value, out.to))) {
        return at_line(reader, "no valid address of the receiver");
    }
    if (!header(reader, "kind", value)) return at_line(reader, "no kind");
    bool known_kind = false;
    for (int k = 0; k < 3; ++k) {
        if (value == KIND_NAMES[k]) {
            out.kind = static_cast<PacketKind>(k);
            known_kind = true;
        }
    }
    if (!known_kind) return at_line(reader, "unknown kind");
    // Both sides must agree: a table sent to one board is refused, and so are scores or a store
    // addressed to everyone.
    if ((out.to == EVERY_MEMBER) != (out.kind == PacketKind::TABLE)) {
        return "a table, and only a table, is addressed to every member (*)";
    }
    if (!header(reader, "seq", value) || !parse_seq(value, out.seq)) {
        return at_line(reader, "no valid sequence number");
    }

    std::set<NodeAddress> boards;
    std::set<NodeAddress> taken;
    bool pending_seen = false;
    // The check line was split off the body, so this loop meets only content lines. A key that
    // does not suit the packet's kind falls through to the last branch.
    while (reader.next()) {
        std::string_view line = reader.line;
        std::string_view key = line.substr(0, line.find(' '));
        std::string_view args = key.size() < line.size() ? line.substr(key.size() + 1) : "";
        NodeAddress address;
        if (key == "board") {
            if (!split_fields(args, 1, fields, rest) || !parse_address(fields[0], address)) {
                return at_line(reader, "a board line without a valid address");
            }
            if (boards.size() == MAX_BOARDS) return at_line(reader, "too many boards");
            // insert reports whether the address was new, so the duplicate test and the
            // bookkeeping are one step.
            if (!boards.insert(address).second) return at_line(reader, "a board listed twice");
            if (out.kind == PacketKind::SCORES && address != out.from) {
                return at_line(reader, "a score packet lists a board other than its sender");
            }
            out.boards.push_back({address, clean_text(rest, BOARD_NAME_CAPACITY), {}});
        } else if (key == "player") {
            if (!split_fields(args, 5, fields, rest) || !parse_address(fields[0], address)) {
                return at_line(reader, "a player line without a valid board address");
            }
            LeaguePlayer player;
            if (!parse_int32(fields[1], player.games) || !parse_int32(fields[2], player.wins) ||
                !parse_int32(fields[3], player.points)) {
                return at_line(reader, "a player line with a number out of range");
            }
            // "-" is no date, also when control characters stood around it.
            player.last_date = clean_text(fields[4], DATE_CAPACITY);
            if (player.last_date == "-") player.last_date.clear();
            player.name = clean_text(rest, PLAYER_NAME_CAPACITY);
            LeagueBoard* board = nullptr;
            for (LeagueBoard& b : out.boards) {
                // Addresses are unique in out.boards, so at most one matches. The pointer is used
                // before another board is added, which could move the vector's contents.
                if (b.address == address) board = &b;
            }
            if (!board) return at_line(reader, "a player of a board not listed");
            if (board->players.size() == MAX_PLAYERS_PER_BOARD) {
                return at_line(reader, "too many players of one board");
            }
            board->players.push_back(std::move(player));
        } else if (key == "received" && out.kind != PacketKind::SCORES) {
            std::int64_t seconds = 0;
            LeagueBoard* board = nullptr;
            if (split_fields(args, 2, fields, rest) && rest.empty() &&
                parse_address(fields[0], address) &&
                parse_int(fields[1], 1, std::numeric_limits<std::int64_t>::max(), seconds)) {
                for (LeagueBoard& b : out.boards) {
                    if (b.address == address) board = &b;
                }
            }
            // board stays null for a malformed line as well as for an unlisted address. Times
            // start at 1, so a value other than 0 means a second line for the same board.
            if (!board || board->received != 0) {
                return at_line(reader, "a received line without a listed board and a time");
            }
            board->received = seconds;
        } else if (key == "taken" && out.kind != PacketKind::SCORES) {
            std::uint64_t seq = 0;
            if (!split_fields(args, 2, fields, rest) || !rest.empty() ||
                !parse_address(fields[0], address) || !parse_seq(fields[1], seq)) {
                return at_line(reader, "a taken line without address and sequence");
            }
            // Tested before the insertion, so MAX_BOARDS + 1 lines are accepted and the next one
            // is refused.
            if (taken.size() == MAX_BOARDS + 1) return at_line(reader, "too many taken lines");
            if (!taken.insert(address).second) return at_line(reader, "a board taken twice");
            out.taken.push_back({address, seq});
        } else if (key == "missed" && out.kind == PacketKind::STORE) {
            std::uint64_t rounds = 0;
            if (!split_fields(args, 2, fields, rest) || !rest.empty() ||
                !parse_address(fields[0], address) || !parse_seq(fields[1], rounds)) {
                return at_line(reader, "a missed line without address and count");
            }
            if (out.missed.size() == MAX_BOARDS) return at_line(reader, "too many missed lines");
            // The count is read with parse_seq, so it must be at least 1.
            out.missed.push_back({address, rounds});
        } else if (key == "pending" && out.kind == PacketKind::STORE && !pending_seen) {
            if (args != "0" && args != "1") return at_line(reader, "pending is neither 0 nor 1");
            out.pending = args == "1";
            pending_seen = true;
        } else {
            return at_line(reader, "a line not understood");
        }
    }
    // A name once in each board, as the board's own file has it.
    std::vector<std::string_view> names;
    // Names are compared after clean_text, so two that differed only in dropped or cut bytes count
    // as one. The list is emptied for each board, as different boards may share a name. Sorting
    // brings equal names together; the views stay valid because out is no longer changed.
    for (const LeagueBoard& board : out.boards) {
        names.clear();
        for (const LeaguePlayer& player : board.players) names.push_back(player.name);
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
            return "a player of " + address_text(board.address) + " listed twice (" +
                   std::string(*std::adjacent_find(names.begin(), names.end())) + ")";
        }
    }
    // Foreign and repeated boards were refused while reading, so what this still catches is a
    // score packet without a board.
    if (out.kind == PacketKind::SCORES && out.boards.size() != 1) {
        return "a score packet must list its sender's board once";
    }
    // Without a key lookup only a store is accepted, and with one a store is refused, so unsigned
    // text cannot be taken for a packet.
    if (!sender_key && out.kind != PacketKind::STORE) return "not a store";
    if (sender_key && out.kind == PacketKind::STORE) return "a store, which never travels";
    return {};
}

}  // namespace

// The signature is made over the finished text with its check line and must be the last line,
// where decode looks for it.
std::string encode_packet(const LeaguePacket& packet, const SecretKey& key) {
    std::string signed_part = encode_body(packet);
    return signed_part + "sig " + signature_text(key, signed_part) + "\n";
}

// The pointer is never null here, so decode demands a sig line of the current version.
std::string decode_packet(std::string_view bytes, const SenderKey& sender_key, LeaguePacket& out) {
    return decode(bytes, &sender_key, out);
}

// No signature is added; the check line is the last one, as decode_store expects.
std::string encode_store(const LeaguePacket& store) {
    return encode_body(store);
}

// The null lookup makes decode skip the signature and accept the older versions too.
std::string decode_store(std::string_view bytes, LeaguePacket& out) {
    return decode(bytes, nullptr, out);
}

}  // namespace league
