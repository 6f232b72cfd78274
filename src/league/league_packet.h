// SPDX-License-Identifier: MIT
// The league's score packet: a small text file that one board's doorleague writes into the
// mailer's outbound and another's reads from its inbound. Lines end with LF:
//
//   ZORVANE-LEAGUE 3                       the format and its version
//   league NAME                            1 to 8 letters or digits
//   from Z:N/F                             the board that wrote it
//   to Z:N/F | *                           the board it is for; "*" (a table) every member
//   kind scores|table|store                a member's players, the hub's table, a board's own copy
//   seq N                                  grows with every packet a board writes
//   board Z:N/F NAME                       a board of the league and its name
//   player Z:N/F GAMES WINS POINTS DATE NAME   a player of that board (DATE "-" when empty)
//   taken Z:N/F N                          (table, store) the last sequence taken from that board
//   received Z:N/F SECONDS                 (table, store) when the hub last took that board's
//                                          packet, in seconds since 1970 (none: not yet)
//   missed Z:N/F N                         (store, hub) tables in a row that member sent nothing
//   pending 0|1                            (store) a table waits to be sent to the members
//   check LENGTH CRC                       the byte count and CRC-32 of all lines above
//   sig SIGNATURE                          (scores, table) the sender's Ed25519 signature of all
//                                          lines above, in base64
//
// The sig line is made with the sender's own secret key, and the receiver takes the packet only
// when the public key it has for the board its from line names verifies it, so that a board
// with a valid session password still cannot speak for another. The signature covers the from,
// to, kind and seq lines, so a packet is neither passed off as another board's nor sent back to
// its writer as the other side's. The hub signs one table for all its members. A store
// (league.tbl) never leaves its board and has the check line only.
//
// Version 1 had no signature and version 2 one made with a key the two boards shared. A store
// of either is still read (it was written by this board); a packet of either from the mailer is
// refused, naming its format.
//
// Everything in a packet is another board's input: the reader caps its size and counts, and
// removes control characters from every text before it is kept or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_sign.h"

namespace league {

inline constexpr std::string_view PACKET_MAGIC = "ZORVANE-LEAGUE";
inline constexpr int PACKET_VERSION = 3;
inline constexpr int UNSIGNED_PACKET_VERSION = 1;
inline constexpr int SHARED_KEY_PACKET_VERSION = 2;
// The largest sequence a packet may carry (19 digits).
inline constexpr std::uint64_t MAX_SEQUENCE = 9'999'999'999'999'999'999u;
inline constexpr std::size_t MAX_PACKET_BYTES = 4u << 20;
inline constexpr std::size_t MAX_BOARDS = 64;
inline constexpr std::size_t MAX_PLAYERS_PER_BOARD = 600;
inline constexpr std::size_t LEAGUE_NAME_CAPACITY = 8;
inline constexpr std::size_t PLAYER_NAME_CAPACITY = 24;
inline constexpr std::size_t BOARD_NAME_CAPACITY = 40;
inline constexpr std::size_t DATE_CAPACITY = 8;

// A FidoNet-style address zone:net/node, without a point.
struct NodeAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
    friend auto operator<=>(const NodeAddress&, const NodeAddress&) = default;
};
// A table's receiver: every member of the league ("*").
inline constexpr NodeAddress EVERY_MEMBER{};
// "Z:N/F" with zone 1..4095 and net and node 0..65535 in decimal; false for anything else.
bool parse_address(std::string_view text, NodeAddress& out);
// "Z:N/F", or "*" for EVERY_MEMBER.
std::string address_text(const NodeAddress& address);

enum class PacketKind { SCORES, TABLE, STORE };

struct LeaguePlayer {
    std::string name;  // as the board's public screens show it
    std::int32_t games = 0;
    std::int32_t wins = 0;
    std::int32_t points = 0;
    std::string last_date;  // MM-DD-YY, or empty
    friend bool operator==(const LeaguePlayer&, const LeaguePlayer&) = default;
};

struct LeagueBoard {
    NodeAddress address;
    std::string name;
    std::vector<LeaguePlayer> players;
    std::int64_t received = 0;  // seconds since 1970 when the hub last took its packet; 0: never
    friend bool operator==(const LeagueBoard&, const LeagueBoard&) = default;
};

struct TakenSequence {
    NodeAddress address;
    std::uint64_t seq = 0;
    friend bool operator==(const TakenSequence&, const TakenSequence&) = default;
};

struct LeaguePacket {
    std::string league;  // upper case
    NodeAddress from;
    NodeAddress to;
    PacketKind kind = PacketKind::SCORES;
    std::uint64_t seq = 0;
    std::vector<LeagueBoard> boards;
    std::vector<TakenSequence> taken;   // table and store
    std::vector<TakenSequence> missed;  // store: rounds in a row a member sent nothing (seq)
    bool pending = false;               // store only
    friend bool operator==(const LeaguePacket&, const LeaguePacket&) = default;
};

// The text with every control character (0 to 31 and 127) removed, cut to capacity bytes.
std::string clean_text(std::string_view text, std::size_t capacity);
// 1 to 8 ASCII letters or digits.
bool valid_league_name(std::string_view name);
// CRC-32 (the polynomial of zip and PNG, reflected, 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

// Finds the public key of a packet's sender: empty and the key in key, or why this board takes
// nothing from that sender.
using SenderKey = std::function<std::string(const NodeAddress& from, PublicKey& key)>;

// A packet for another board as its file holds it, signed with this board's secret key. Texts
// are cleaned and cut on the way out as well.
std::string encode_packet(const LeaguePacket& packet, const SecretKey& key);
// Reads a packet from another board; empty on success, otherwise why the bytes are no sound
// packet signed by its sender (out is then left in an unspecified state).
std::string decode_packet(std::string_view bytes, const SenderKey& sender_key, LeaguePacket& out);

// The board's own store (league.tbl), with its check line and no signature, and its reader,
// which takes versions 1 to 3.
std::string encode_store(const LeaguePacket& store);
std::string decode_store(std::string_view bytes, LeaguePacket& out);

}  // namespace league
