// league.ini in the door directory: which league this board plays in, its own address and the
// hub's, the mailer's folders, and on the hub the members allowed to send scores. One
// `name = value` a line, `#` starts a comment line, names in any letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_packet.h"

namespace league {

inline constexpr std::string_view SETTINGS_FILE = "league.ini";
inline constexpr std::string_view DOOR_CONFIG_FILE = "zorvane.cfg";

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
    bool is_hub() const { return address == hub; }
    bool is_member(const NodeAddress& a) const;
};

// Reads the settings from the text of league.ini; door_config_text is zorvane.cfg's (for the
// board's name when league.ini names none). Empty on success, otherwise the first fault found,
// naming its line.
std::string parse_settings(std::string_view ini_text, std::string_view door_config_text,
                           LeagueSettings& out);

}  // namespace league
