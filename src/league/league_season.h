// SPDX-License-Identifier: MIT
// What the hub keeps beside its table, in league.hub in the door directory: the seasons kept
// so far, each player's all-time figures at the start of the current season (the table counts
// from there), and the players the coordinator removed. And the coordinator's commands on it:
// a season ended and kept under a name, a player removed, a board's sequence forgotten.
//
// league.hub is a text file, lines ending in LF:
//
//   ZORVANE-HUB 1                          the format and its version
//   kept NAME SECONDS                      a season kept under NAME, ended then (oldest first)
//   base Z:N/F GAMES WINS POINTS NAME      a player's figures when the current season started
//   removed Z:N/F NAME                     a player the table leaves out
//   reset 0|1                              the table's players are still to be cleared
//   check LENGTH CRC                       the byte count and CRC-32 of all lines above
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"
#include "league/league_settings.h"

namespace league {

inline constexpr std::string_view HUB_RECORD_FILE = "league.hub";
inline constexpr std::string_view SEASONS_FOLDER = "seasons";
inline constexpr std::size_t SEASON_NAME_CAPACITY = 16;

struct KeptSeason {
    std::string name;
    std::int64_t ended = 0;  // seconds since 1970
    friend bool operator==(const KeptSeason&, const KeptSeason&) = default;
};

struct PlayerRef {
    NodeAddress board;
    std::string name;
    friend bool operator==(const PlayerRef&, const PlayerRef&) = default;
};

struct Baseline {
    PlayerRef player;
    std::int32_t games = 0;
    std::int32_t wins = 0;
    std::int32_t points = 0;
    friend bool operator==(const Baseline&, const Baseline&) = default;
};

struct HubRecord {
    std::vector<KeptSeason> seasons;
    std::vector<Baseline> baselines;
    std::vector<PlayerRef> removed;
    bool reset_pending = false;
    friend bool operator==(const HubRecord&, const HubRecord&) = default;
};

std::string encode_hub_record(const HubRecord& record);
// Empty on success, otherwise why the bytes are no sound record (out is then unspecified).
std::string decode_hub_record(std::string_view bytes, HubRecord& out);

// The board as the table counts it: without the players removed from it, each other player's
// figures less those he had when the season started. A removed player the board no longer
// lists is forgotten (a new player may take the name), and so is the start of a player whose
// games or wins fell below it (his record started anew); changed is set when either happened.
LeagueBoard season_board(HubRecord& record, const LeagueBoard& board, bool& changed);

// Puts the board in place of its players in the table and dates it: a member's board at every
// packet taken (now, or a second after the packet before when that is later), the hub's own
// when its players changed. True when the table changed.
bool merge_board(LeaguePacket& store, LeagueBoard board, std::int64_t now, bool from_packet);

// 1 to 16 letters, digits, '.', '-' or '_', not starting with '.': a folder's name.
bool valid_season_name(std::string_view name);

// Ends the current season as NAME: every player's start becomes his figures now (the start
// kept plus what the table counts), the season is listed as kept, and the table's players are
// marked to be cleared (clear_season_table). Empty, or why not (a wrong or used name).
std::string start_season(const LeaguePacket& store, HubRecord& record, std::string_view name,
                         std::int64_t now);
// Clears the players of every board (the boards stay, with their names and dates) and marks
// the table to be sent.
void clear_season_table(LeaguePacket& store);

// The board that BOARD names: an address Z:N/F, or a board name of the table; nullptr when
// none, and then why in error.
LeagueBoard* find_board(LeaguePacket& store, std::string_view given, std::string& error);

// PLAYER@BOARD (the last '@' divides): takes the player out of the table and notes him as
// removed, so that his board's next packets leave him out. Empty, or why not.
std::string remove_player(LeaguePacket& store, HubRecord& record, std::string_view given);

// Forgets the last sequence taken from BOARD (an address, or a board name of the table), so
// that a member that restored an old league.tbl and counts its sequence anew is heard again.
// Empty, or why not.
std::string forget_board(LeaguePacket& store, const LeagueSettings& settings,
                         std::string_view given);

}  // namespace league
