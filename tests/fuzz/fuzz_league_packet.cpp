// Feeds any bytes to the league packet reader, as they come and (so that the fuzzer gets past
// the CRC) with a correct check line put after them: it must neither crash nor hang, and a
// packet it takes holds no control character, keeps within its caps and reads back the same
// after it is written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "league/league_packet.h"

namespace {

bool clean(const std::string& text, std::size_t capacity) {
    if (text.size() > capacity) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void check(std::string_view bytes) {
    league::LeaguePacket packet;
    if (!league::decode_packet(bytes, packet).empty()) return;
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
    if (!league::decode_packet(league::encode_packet(packet), again).empty()) __builtin_trap();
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
    check(bytes);
    std::string body(bytes);
    char line[64];
    std::snprintf(line, sizeof line, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(league::crc32(body)));
    check(body + line);
    return 0;
}
