// SPDX-License-Identifier: MIT
// The real `doorleague receive` on the hub of a league of 64 boards with 600 players each: 63
// members' packets, each made by the real `doorleague send` of its member with keys from the
// real `doorleague keygen`, wait in the hub's inbound as binkd leaves them, and the hub takes
// them all, merges its own 600 players, writes the table and queues it for every member. Beside
// it, in pairs that take turns going first, `sort` of a file of as many lines as the table has
// players. After every run the hub's files are checked: the table holds every board and player,
// and every member's flow file lists one name of the one table file. Figures: the CPU time
// (user and system) of each process, and the wall time. Goals: the median of the CPU ratios at
// most 10, and the bytes queued for each member in a round one table (also in a second round
// while the first table still waits); a miss (or a wrong file) makes the exit code 1.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "game/player_stats_record.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int BOARDS = 64;
constexpr int PLAYERS = 600;
constexpr int PAIRS = 7;
constexpr double GOAL_RATIO = 10.0;

std::string doorleague() {
    return std::string(ZV_BIN_DIR) + "/doorleague";
}

std::string address(int board) {
    return "21:1/" + std::to_string(100 + board);
}

std::string node_file(int board) {
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x", 1, 100 + board);
    return name;
}

// The board's 600 players, each with a win and figures games can give (the hub refuses others).
std::string players_of(int board) {
    std::string bytes;
    for (int i = 0; i < PLAYERS; ++i) {
        PlayerStats r;
        r.bytes.fill(' ');
        r.set_name("Player " + std::to_string(i) + " of " + std::to_string(board));
        r.set_games_played(20 + i % 9);
        r.set_games_won(1 + i % 7);
        r.set_points(500 * (1 + i % 7) + (board * 7919 + i * 104729) % 700);
        r.set_last_date("01-03-27");
        bytes.append(r.bytes.begin(), r.bytes.end());
    }
    return bytes;
}

// The public key `doorleague keygen` printed in dir.
std::string keygen(const fs::path& dir) {
    const fs::path out = dir / "public.txt";
    std::string command =
        "cd '" + dir.string() + "' && '" + doorleague() + "' keygen > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::string key = read_file(out);
    fs::remove(out);
    return key.substr(0, key.find('\n'));
}

struct League {
    fs::path root;
    fs::path hub() const { return root / "board0"; }
    fs::path arrivals() const { return root / "arrivals"; }
};

std::string ini_of(const League& league, int board, const std::string& extra) {
    const fs::path mail = league.root / ("mail" + std::to_string(board));
    return "league = dice\naddress = " + address(board) + "\nhub = 21:1/100\nboard_name = Board " +
           std::to_string(board) + "\noutbound = " + (mail / "outb").string() +
           "\ninbound = " + (mail / "inb").string() + "\n" + extra;
}

void write_private(const fs::path& p, const std::string& bytes) {
    write_file(p, bytes);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

// The boards, their keys and players, and the members' packets (kept in arrivals/).
bool make_league(League& league) {
    std::vector<std::string> keys(BOARDS);
    for (int board = 0; board < BOARDS; ++board) {
        const fs::path door = league.root / ("board" + std::to_string(board));
        const fs::path mail = league.root / ("mail" + std::to_string(board));
        fs::create_directories(door);
        fs::create_directories(mail / "outb");
        fs::create_directories(mail / "inb");
        keys[board] = keygen(door);
        if (keys[board].size() != 44) return false;
        write_file(door / "zorvane.usr", players_of(board));
    }
    std::string members = "members =";
    std::string member_keys;
    for (int board = 1; board < BOARDS; ++board) {
        members += " " + address(board);
        member_keys += "key " + address(board) + " = " + keys[board] + "\n";
    }
    write_private(league.hub() / "league.ini", ini_of(league, 0, members + "\n" + member_keys));
    fs::create_directories(league.arrivals());
    for (int board = 1; board < BOARDS; ++board) {
        const fs::path door = league.root / ("board" + std::to_string(board));
        write_private(door / "league.ini", ini_of(league, board, "hub_key = " + keys[0] + "\n"));
        ProgramRun sent = run_program(doorleague(), {"send"}, door, "/dev/null");
        const fs::path spool = league.root / ("mail" + std::to_string(board)) / "outb/zvleague";
        if (sent.exit_code != 0 || !fs::exists(spool)) return false;
        for (const auto& entry : fs::directory_iterator(spool)) {
            fs::rename(entry.path(), league.arrivals() / entry.path().filename());
        }
    }
    return true;
}

// The hub as before its first receive, with every member's packet in its inbound.
void reset_hub(const League& league) {
    for (const char* file :
         {"league.tbl", "league", "leagueg", "leagueb", "leaguebg", "leaguen", "leaguen.tbl"}) {
        fs::remove(league.hub() / file);
    }
    const fs::path mail = league.root / "mail0";
    fs::remove_all(mail / "outb");
    fs::create_directories(mail / "outb");
    for (const auto& entry : fs::directory_iterator(league.arrivals())) {
        fs::copy_file(entry.path(), mail / "inb" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
}

// What the hub left: every board and player in the table, an empty inbound, and for each
// member one listed name of the one table file. The bytes queued for each member, or 0 when
// any of that is wrong.
std::uintmax_t queued_per_member(const League& league) {
    const std::string table = read_file(league.hub() / "league.tbl");
    std::size_t boards = 0;
    std::size_t players = 0;
    for (std::size_t at = 0; (at = table.find('\n', at)) != std::string::npos; ++at) {
        if (table.compare(at + 1, 6, "board ") == 0) ++boards;
        if (table.compare(at + 1, 7, "player ") == 0) ++players;
    }
    const fs::path mail = league.root / "mail0";
    if (boards != BOARDS || players != std::size_t{BOARDS} * PLAYERS ||
        !fs::is_empty(mail / "inb")) {
        std::printf("  the hub's table holds %zu boards and %zu players\n", boards, players);
        return 0;
    }
    std::set<ino_t> files;
    std::uintmax_t bytes = 0;
    for (int board = 1; board < BOARDS; ++board) {
        const std::string flow = read_file(mail / "outb" / (node_file(board) + ".flo"));
        if (flow.size() < 3 || flow[0] != '^' || flow.find('\n') != flow.size() - 1) return 0;
        struct stat st {};
        if (::stat(flow.substr(1, flow.size() - 2).c_str(), &st) != 0) return 0;
        files.insert(st.st_ino);
        bytes = static_cast<std::uintmax_t>(st.st_size);
    }
    std::size_t in_spool = 0;
    for (const auto& entry : fs::directory_iterator(mail / "outb/zvleague")) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0 && files.count(st.st_ino) == 0) ++in_spool;
    }
    return files.size() == 1 && in_spool == 0 ? bytes : 0;
}

}  // namespace

int main() {
    TempDir dir("zv-bench-league");
    League league{dir.path()};
    if (!make_league(league)) {
        std::printf("the league could not be made with doorleague keygen and send\n");
        return 1;
    }
    // sort's lines: as many as the table's players, of the packets' own lines.
    std::string lines;
    for (const auto& entry : fs::directory_iterator(league.arrivals())) {
        const std::string packet = read_file(entry.path());
        for (std::size_t at = 0; (at = packet.find("\nplayer ", at)) != std::string::npos; ++at) {
            lines += packet.substr(at + 1, packet.find('\n', at + 1) - at);
        }
    }
    for (int i = 0; i < PLAYERS; ++i) {
        lines += "player 21:1/100 " + std::to_string(20 + i % 9) + " " + std::to_string(1 + i % 7) +
                 " " + std::to_string(500 * (1 + i % 7) + i * 104729 % 700) + " 01-03-27 Player " +
                 std::to_string(i) + " of 0\n";
    }
    const fs::path sort_input = dir.file("lines.txt");
    write_file(sort_input, lines);
    std::printf(
        "doorleague receive on a hub of %d boards x %d players (%zu lines), medians of %d "
        "pairs\n",
        BOARDS, PLAYERS, static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')),
        PAIRS);

    bool right = true;
    std::uintmax_t queued = 0;
    std::vector<double> receive_wall, sort_wall;
    double receive_cpu = 0, sort_cpu = 0;
    const double ratio = median_pair_ratio(
        PAIRS,
        [&](bool second) {
            if (!second) {
                ProgramRun sort =
                    run_program("sort", {sort_input.string()}, league.root, "/dev/null");
                if (sort.exit_code != 0) right = false;
                sort_wall.push_back(sort.wall_ms);
                return sort.cpu_ms > 0 ? sort.cpu_ms : 0.001;
            }
            reset_hub(league);
            ProgramRun run = run_program(doorleague(), {"receive"}, league.hub(), "/dev/null");
            receive_wall.push_back(run.wall_ms);
            queued = run.exit_code == 0 ? queued_per_member(league) : 0;
            if (queued == 0) {
                std::printf("  doorleague receive left wrong files (exit code %d)\n",
                            run.exit_code);
                right = false;
            }
            return run.cpu_ms;
        },
        &sort_cpu, &receive_cpu);
    const bool speed_met = right && ratio <= GOAL_RATIO;
    std::printf("  receive CPU %7.2f ms, sort CPU %6.2f ms, ratio %5.2f (goal at most %.0f) %s\n",
                receive_cpu, sort_cpu, ratio, GOAL_RATIO, verdict(speed_met));
    std::printf("  receive wall %7.2f ms, sort wall %6.2f ms, ratio %5.2f (no goal)\n",
                median_of(receive_wall), median_of(sort_wall),
                median_of(receive_wall) / median_of(sort_wall));

    // A second round while the first table still waits: a member's new packet, taken, and the
    // table that replaces the one waiting.
    const fs::path member = league.root / "board1";
    write_file(member / "zorvane.usr", players_of(99));
    ProgramRun sent = run_program(doorleague(), {"send"}, member, "/dev/null");
    const fs::path spool = league.root / "mail1/outb/zvleague";
    for (const auto& entry : fs::directory_iterator(spool)) {
        fs::rename(entry.path(), league.root / "mail0/inb" / entry.path().filename());
    }
    ProgramRun again = run_program(doorleague(), {"receive"}, league.hub(), "/dev/null");
    const std::uintmax_t second_round =
        sent.exit_code == 0 && again.exit_code == 0 ? queued_per_member(league) : 0;
    const bool bytes_met = queued > 0 && second_round > 0;
    std::printf(
        "  queued for each member: one table of %ju bytes, then one of %ju after a second "
        "round (goal: one table each) %s\n",
        queued, second_round, verdict(bytes_met));
    return missed ? 1 : 0;
}
