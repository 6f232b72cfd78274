// SPDX-License-Identifier: MIT
// Feeds any bytes to the league packet and store readers, as they come and (so that the fuzzer
// gets past the CRC and the signature) with a correct check line, and a signature of the key
// the reader knows, put after them: they must neither crash nor hang, a packet they take holds
// no control character, keeps within its caps and reads back the same after it is written
// again, and a packet signed with another key is never taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "league/league_packet.h"
#include "league/league_sign.h"

namespace {

// Two key pairs made once: the one the reader knows and another.
struct Keys {
    league::SecretKey known;
    league::PublicKey known_public{};
    league::SecretKey other;
    Keys() {
        (void)league::signatures_ready();
        league::PublicKey ignored{};
        league::make_key_pair(known, known_public);
        league::make_key_pair(other, ignored);
    }
};

const Keys& keys() {
    static const Keys made;
    return made;
}

std::string any_sender(const league::NodeAddress&, league::PublicKey& key) {
    key = keys().known_public;
    return {};
}

bool clean(const std::string& text, std::size_t capacity) {
    if (text.size() > capacity) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void check(std::string_view bytes, bool store) {
    league::LeaguePacket packet;
    if (!(store ? league::decode_store(bytes, packet)
                : league::decode_packet(bytes, any_sender, packet))
             .empty()) {
        return;
    }
    if (packet.boards.size() > league::MAX_BOARDS) __builtin_trap();
    if (!league::valid_league_name(packet.league)) __builtin_trap();
    for (const league::LeagueBoard& board : packet.boards) {
        if (!clean(board.name, league::BOARD_NAME_CAPACITY)) __builtin_trap();
        if (board.players.size() > league::MAX_PLAYERS_PER_BOARD) __builtin_trap();
        for (const league::LeaguePlayer& player : board.players) {
            if (!clean(player.name, league::PLAYER_NAME_CAPACITY)) __builtin_trap();
            if (!clean(player.last_date, league::DATE_CAPACITY)) __builtin_trap();
        }
    }
    league::LeaguePacket again;
    if (store) {
        if (!league::decode_store(league::encode_store(packet), again).empty()) __builtin_trap();
    } else {
        if (!league::decode_packet(league::encode_packet(packet, keys().known), any_sender, again)
                 .empty()) {
            __builtin_trap();
        }
        // The same packet signed with any other key is refused.
        league::LeaguePacket forged;
        std::string other = league::encode_packet(packet, keys().other);
        if (league::decode_packet(other, any_sender, forged).empty()) __builtin_trap();
    }
    // A date with a space is written with '_' in its place; everything else reads back.
    for (league::LeagueBoard& board : packet.boards) {
        for (league::LeaguePlayer& player : board.players) {
            for (char& c : player.last_date) {
                if (c == ' ') c = '_';
            }
        }
    }
    if (!(again == packet)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes, false);
    check(bytes, true);
    std::string body(bytes);
    char line[64];
    std::snprintf(line, sizeof line, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(league::crc32(body)));
    const std::string checked = body + line;
    check(checked, true);
    check(checked + "sig " + league::signature_text(keys().known, checked) + "\n", false);
    return 0;
}
