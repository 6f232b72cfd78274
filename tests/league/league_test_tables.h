// SPDX-License-Identifier: MIT
// The league's tables as the tests lay them out: the DICE league of the hub 21:1/100.
#pragma once

#include <utility>
#include <vector>

#include "league/league_packet.h"

namespace league_tables {

inline const league::NodeAddress HUB{21, 1, 100};
inline const league::NodeAddress M1{21, 1, 101};
inline const league::NodeAddress M2{21, 1, 102};
inline const league::NodeAddress M3{21, 1, 103};

// The hub's table of these boards: its store, or the table it sends to every member.
inline league::LeaguePacket table_of(std::vector<league::LeagueBoard> boards,
                                     league::PacketKind kind = league::PacketKind::STORE) {
    league::LeaguePacket t;
    t.league = "DICE";
    t.from = HUB;
    t.to = kind == league::PacketKind::STORE ? HUB : league::EVERY_MEMBER;
    t.kind = kind;
    t.seq = 7;
    t.boards = std::move(boards);
    return t;
}

}  // namespace league_tables
