// SPDX-License-Identifier: MIT
// league.ini in the door directory: which league this board plays in, its own address and the
// hub's, the mailer's folders, on the hub the members allowed to send scores, and the public
// keys that verify the packets: on a member `hub_key = KEY` (the hub's), on the hub
// `key Z:N/F = KEY` for each member. This board's own secret key lies in league.key (or where
// `key_file` says), never here. One `name = value` a line, `#` starts a comment line, names in
// any letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view SETTINGS_FILE = "league.ini";
inline constexpr std::string_view DOOR_CONFIG_FILE = "zorvane.cfg";
inline constexpr std::string_view KEY_FILE = "league.key";
// The hub and at most 63 members.
inline constexpr std::size_t MAX_MEMBERS = MAX_BOARDS - 1;

struct BoardKey {
    NodeAddress board;  // the other board: on a member the hub, on the hub a member
    PublicKey key;
};

struct LeagueSettings {
    std::string league;  // upper case
    NodeAddress address;
    NodeAddress hub;
    std::vector<NodeAddress> members;  // the hub's members, in the order given
    std::string board_name;
    std::string outbound;           // binkd's outbound folder for the default zone
    std::string inbound;            // the secure inbound
    std::string inbound_nonsecure;  // empty when not given
    std::string spool;              // where queued packets wait to be sent
    std::string web_dir;            // where league.html and league.json go; empty for none
    std::string key_file;           // this board's secret key, league.key by default
    std::vector<BoardKey> keys;     // one for each board this one takes packets from
    bool is_hub() const { return address == hub; }
    bool is_member(const NodeAddress& a) const;
    // That board's public key, or nullptr.
    const PublicKey* key_for(const NodeAddress& board) const;
};

// Reads the settings from the text of league.ini; door_config_text is zorvane.cfg's (for the
// board's name when league.ini names none). Empty on success, otherwise the first fault found,
// naming its line.
std::string parse_settings(std::string_view ini_text, std::string_view door_config_text,
                           LeagueSettings& out);

// Where league.ini puts the secret key (its key_file line), or league.key; read before the
// rest of league.ini is complete, by `doorleague keygen`.
std::string key_file_of(std::string_view ini_text);

}  // namespace league
