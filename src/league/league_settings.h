// SPDX-License-Identifier: MIT
// league.ini in the door directory: which league this board plays in, its own address and the
// hub's, the mailer's folders, on the hub the members allowed to send scores, and the secret
// keys that sign the packets: on a member `key = KEY` (the one it shares with the hub), on
// the hub `key Z:N/F = KEY` for each member. One `name = value` a line, `#` starts a comment
// line, names in any letter case. No message of the reader ever quotes a key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view SETTINGS_FILE = "league.ini";
inline constexpr std::string_view DOOR_CONFIG_FILE = "zorvane.cfg";
inline constexpr std::size_t MIN_KEY_SIZE = 16;
inline constexpr std::size_t MAX_KEY_SIZE = 256;

struct SharedKey {
    NodeAddress board;  // the other board: on a member the hub, on the hub a member
    std::string key;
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
    std::vector<SharedKey> keys;    // one for each board this one exchanges packets with
    bool is_hub() const { return address == hub; }
    bool is_member(const NodeAddress& a) const;
    // The key shared with that board, or nullptr.
    const std::string* key_for(const NodeAddress& board) const;
};

// Reads the settings from the text of league.ini; door_config_text is zorvane.cfg's (for the
// board's name when league.ini names none). Empty on success, otherwise the first fault found,
// naming its line.
std::string parse_settings(std::string_view ini_text, std::string_view door_config_text,
                           LeagueSettings& out);

}  // namespace league
