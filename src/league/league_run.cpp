// SPDX-License-Identifier: MIT
#include "league/league_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "game/player_stats_file.h"
#include "league/league_packet.h"
#include "league/league_settings.h"
#include "league/league_table.h"
#include "league/league_web.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/mail_folders.h"
#include "platform/dos/record_lock.h"
#include "platform/process/command_line.h"
#include "platform/process/program_files.h"
#include "platform/process/standard_streams.h"
#include "util/date_time.h"
#include "util/program_end.h"

namespace league {
namespace {

constexpr std::size_t MAX_SETTINGS_BYTES = 64 * 1024;
// Tries at the busy flag binkd holds while it is in a session with that node.
constexpr int BUSY_TRIES = 40;
constexpr int BUSY_PAUSE_MS = 250;

// A failure that leaves the table as it was: exit code 3 with this message.
struct LeagueFailure {
    std::string message;
};

constexpr platform::ProgramOption OPTIONS[] = {platform::HELP_OPTION, platform::VERSION_OPTION};
constexpr std::string_view SYNOPSIS[] = {"doorleague [options] send | receive | web"};
constexpr std::string_view ABOUT =
    "Runs in the door directory and reads league.ini there.\n"
    "  send     a member queues its players for the hub; the hub merges its own into the table\n"
    "  receive  the hub takes the members' packets and queues the table to every member;\n"
    "           a member takes the hub's table; both write the bulletins league and leagueg\n"
    "  web      writes league.html and league.json into league.ini's web_dir once\n"
    "Exit codes: 0 done, 1 done but a packet was refused (named on standard error),\n"
    "2 a wrong command line or league.ini, 3 a file could not be read or written.\n";

std::string error_text(int error) {
    return std::strerror(error);
}

// A name or path for a message: control characters never reach the operator's terminal.
std::string shown(std::string_view text) {
    return clean_text(text, 400);
}

void say_error(const std::string& line) {
    platform::write_standard_error("doorleague: " + line + "\n");
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string hex_digits(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Reads a small file of the door directory; false when it is missing.
bool read_small_file(std::string_view name, std::string& text) {
    bool oversized = false;
    int error = platform::read_capped_file(std::string(name), MAX_SETTINGS_BYTES, text, oversized);
    if (error == ENOENT) return false;
    if (error != 0) throw LeagueFailure{std::string(name) + ": " + error_text(error)};
    if (oversized) throw LeagueFailure{std::string(name) + ": too long"};
    return true;
}

// The league's lock in the door directory, held for the whole run, so that a run from cron
// and one from the BBS's event never work on the table at once.
class LeagueLock {
  public:
    LeagueLock() {
        platform::DosResult opened = platform::dos_open(LOCK_FILE, platform::DOS_OPEN_READ_WRITE);
        if (!opened.ok()) opened = platform::dos_create(LOCK_FILE);
        if (!opened.ok()) {
            throw LeagueFailure{std::string(LOCK_FILE) + ": DOS error " +
                                std::to_string(opened.error)};
        }
        fd_ = static_cast<int>(opened.value);
        // Without the lock (ENOLCK on a network file system) the table is never rewritten.
        if (!platform::lock_whole_file(fd_, platform::LockKind::exclusive)) {
            const int error = errno;
            platform::dos_close(fd_);
            throw LeagueFailure{std::string(LOCK_FILE) + ": cannot lock: " + error_text(error)};
        }
    }
    LeagueLock(const LeagueLock&) = delete;
    LeagueLock& operator=(const LeagueLock&) = delete;
    ~LeagueLock() { platform::dos_close(fd_); }

  private:
    int fd_ = -1;
};

struct Run {
    LeagueSettings settings;
    LeaguePacket store;
    int refused = 0;
};

std::string mode_text(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

// league.ini holds the keys that sign the packets: like ssh with a private key, doorleague
// works only with one that nobody but its owner may read.
void load_settings(Run& run) {
    std::string ini;
    bool oversized = false;
    unsigned mode = 0;
    const std::string name(SETTINGS_FILE);
    int error = platform::read_capped_file(name, MAX_SETTINGS_BYTES, ini, oversized, &mode);
    if (error == ENOENT) throw LeagueFailure{name + ": not found in this directory"};
    if (error != 0) throw LeagueFailure{name + ": " + error_text(error)};
    if (oversized) throw LeagueFailure{name + ": too long"};
    if ((mode & 0044) != 0) {
        say_error(name + ": readable by group or others (mode " + mode_text(mode) +
                  "), and it holds the league's keys: chmod 600 " + name +
                  " (and make new keys if someone else may have read them)");
        throw ProgramEnd{EXIT_USAGE};
    }
    std::string door_config;
    read_small_file(DOOR_CONFIG_FILE, door_config);
    std::string fault = parse_settings(ini, door_config, run.settings);
    if (!fault.empty()) {
        say_error(fault);
        throw ProgramEnd{EXIT_USAGE};
    }
}

void load_store(Run& run) {
    std::string bytes;
    bool oversized = false;
    int error =
        platform::read_capped_file(std::string(TABLE_FILE), MAX_PACKET_BYTES * 2, bytes, oversized);
    if (error == ENOENT) {
        run.store = empty_store(run.settings);
        return;
    }
    if (error != 0) throw LeagueFailure{std::string(TABLE_FILE) + ": " + error_text(error)};
    std::string fault = oversized ? "oversized" : decode_store(bytes, run.store);
    if (fault.empty()) fault = check_store(run.settings, run.store);
    if (!fault.empty()) {
        throw LeagueFailure{std::string(TABLE_FILE) + ": " + fault +
                            "; left as it is (restore it, or remove it to start anew)"};
    }
}

void put_in_place(std::string_view name, const std::string& bytes) {
    int error = platform::replace_file_whole(platform::host_path(name), bytes);
    if (error != 0) throw LeagueFailure{std::string(name) + ": " + error_text(error)};
}

void save_store(const Run& run) {
    put_in_place(TABLE_FILE, encode_store(run.store));
}

// league.html and league.json into the web folder league.ini names, when it names one.
void write_web(const Run& run) {
    if (run.settings.web_dir.empty()) return;
    std::string fault =
        write_league_web(run.settings.web_dir, run.store, platform::dos_get_date_time());
    if (!fault.empty()) throw LeagueFailure{shown(fault)};
}

// Nothing is written before the table has a board, so that the door offers no empty league.
void write_bulletins(const Run& run) {
    if (run.store.boards.empty()) return;
    Text<8> date = date_text();
    Text<8> time = time_text();
    put_in_place(PLAIN_BULLETIN, plain_bulletin(run.store, date.view(), time.view()));
    put_in_place(COLOUR_BULLETIN, colour_bulletin(run.store, date.view(), time.view()));
    write_web(run);
}

// This board's players as the local standings list them (each with a win, the first 600 in
// the file's order), their names as the records hold them, control characters removed.
LeagueBoard own_board(const Run& run) {
    LeagueBoard board{run.settings.address, run.settings.board_name, {}};
    try {
        read_stats_winners([&](const PlayerStats& record) {
            LeaguePlayer player{clean_text(record.name().view(), PLAYER_NAME_CAPACITY),
                                record.games_played(), record.games_won(), record.points(),
                                clean_text(record.last_date().view(), DATE_CAPACITY)};
            bool known = std::any_of(board.players.begin(), board.players.end(),
                                     [&](const LeaguePlayer& p) { return p.name == player.name; });
            if (!known) board.players.push_back(player);
            return board.players.size() < MAX_PLAYERS_PER_BOARD;
        });
    } catch (const RuntimeError& failure) {
        // No statistics file yet: no players yet.
        if (failure.code != platform::DOS_FILE_NOT_FOUND) {
            throw LeagueFailure{std::string(STATS_FILE) + ": DOS error " +
                                std::to_string(failure.code)};
        }
    }
    return board;
}

std::uint64_t next_seq(const LeaguePacket& store) {
    auto now = static_cast<std::uint64_t>(platform::seconds_since_1970());
    return std::max(store.seq + 1, now);
}

std::string make_folder(const std::string& folder) {
    std::string why = platform::make_directories(folder);
    if (!why.empty()) throw LeagueFailure{shown(folder) + ": " + why};
    return platform::absolute_path(folder);
}

// Puts the packet into the spool and lists it, to be deleted once sent, in the node's flow
// file, under binkd's busy flag for that node.
void queue_packet(const Run& run, const NodeAddress& to, const LeaguePacket& packet) {
    const LeagueSettings& s = run.settings;
    std::string spool = make_folder(s.spool);
    std::string node_name = hex_digits(static_cast<unsigned>(to.net), 4) +
                            hex_digits(static_cast<unsigned>(to.node), 4);
    std::string file = spool + "/" + lower_ascii(s.league) + "-" + node_name + "-" +
                       std::to_string(packet.seq) + std::string(PACKET_EXTENSION);
    const std::string* key = s.key_for(to);
    if (!key) {
        throw LeagueFailure{"no key for " + address_text(to) + " in " + std::string(SETTINGS_FILE)};
    }
    int error = platform::write_new_file(file, encode_packet(packet, *key));
    if (error != 0) throw LeagueFailure{shown(file) + ": " + error_text(error)};

    std::string flow_folder = s.outbound;
    if (to.zone != s.address.zone) {
        flow_folder += "." + hex_digits(static_cast<unsigned>(to.zone), 3);
    }
    std::string why = platform::make_directories(flow_folder);
    std::string busy = flow_folder + "/" + node_name + ".bsy";
    int taken = why.empty() ? EEXIST : 0;
    for (int attempt = 0; why.empty() && attempt < BUSY_TRIES; ++attempt) {
        taken = platform::create_new_file(busy);
        if (taken != EEXIST) break;
        platform::pause_ms(BUSY_PAUSE_MS);
    }
    if (!why.empty() || taken != 0) {
        platform::remove_file(file);
        if (!why.empty()) throw LeagueFailure{shown(flow_folder) + ": " + why};
        throw LeagueFailure{
            shown(busy) + ": " +
            (taken == EEXIST ? std::string("the mailer holds it (busy)") : error_text(taken)) +
            "; nothing queued for " + address_text(to)};
    }
    std::string flow = flow_folder + "/" + node_name + ".flo";
    error = platform::append_to_file(flow, "^" + file + "\n");
    platform::remove_file(busy);
    if (error != 0) {
        platform::remove_file(file);
        throw LeagueFailure{shown(flow) + ": " + error_text(error)};
    }
}

// Moves a packet this board must not take into league.bad and names it on standard error.
void refuse(Run& run, const std::string& path, const std::string& reason) {
    ++run.refused;
    std::string placed;
    std::string why = platform::make_directories(std::string(BAD_FOLDER));
    int error = why.empty() ? platform::move_file_into(path, std::string(BAD_FOLDER), placed) : 0;
    if (!why.empty() || error != 0) {
        say_error(shown(path) + ": refused: " + reason + "; could not be moved aside (" +
                  (why.empty() ? error_text(error) : why) + ")");
        return;
    }
    say_error(shown(path) + ": refused: " + reason + "; moved to " + shown(placed));
}

struct Arrival {
    std::string path;
    LeaguePacket packet;
};

// The league's packets in the inbounds: those in the non-secure one refused, the others read
// and checked; the sound ones in the order of their sequence numbers.
std::vector<Arrival> take_arrivals(Run& run) {
    const LeagueSettings& s = run.settings;
    if (!s.inbound_nonsecure.empty()) {
        for (const std::string& name : platform::list_regular_files(s.inbound_nonsecure)) {
            if (!is_league_file_name(name, s.league)) continue;
            refuse(run, s.inbound_nonsecure + "/" + name,
                   "found in the non-secure inbound (a session without a password)");
        }
    }
    int list_error = 0;
    std::vector<std::string> names = platform::list_regular_files(s.inbound, &list_error);
    if (list_error != 0) throw LeagueFailure{shown(s.inbound) + ": " + error_text(list_error)};
    std::vector<Arrival> arrivals;
    const SenderKey sender = [&s](const NodeAddress& from, std::string& key) {
        return sender_key(s, from, key);
    };
    for (const std::string& name : names) {
        if (!is_league_file_name(name, s.league)) continue;
        Arrival arrival{s.inbound + "/" + name, {}};
        std::string bytes;
        bool oversized = false;
        int error = platform::read_capped_file(arrival.path, MAX_PACKET_BYTES, bytes, oversized);
        if (error == ENOENT) continue;
        if (error != 0) {
            ++run.refused;
            say_error(shown(arrival.path) + ": " + error_text(error) + "; left in the inbound");
            continue;
        }
        std::string fault = oversized
                                ? "oversized (over " + std::to_string(MAX_PACKET_BYTES) + " bytes)"
                                : decode_packet(bytes, sender, arrival.packet);
        if (fault.empty()) fault = check_incoming(s, run.store, arrival.packet);
        if (!fault.empty()) {
            refuse(run, arrival.path, fault);
            continue;
        }
        arrivals.push_back(std::move(arrival));
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) {
        return a.packet.seq < b.packet.seq;
    });
    return arrivals;
}

void remove_taken(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        int error = platform::remove_file(path);
        if (error != 0 && error != ENOENT) {
            say_error(shown(path) + ": taken, but not removed: " + error_text(error));
        }
    }
}

// The hub's table goes to every member, each in a copy of its own (binkd deletes a file
// listed in two flow files after the first session). The store says it is pending until all
// are queued, so that a run stopped half way queues them again.
void queue_table(Run& run) {
    run.store.seq = next_seq(run.store);
    run.store.pending = true;
    save_store(run);
    for (const NodeAddress& member : run.settings.members) {
        queue_packet(run, member, table_packet(run.store, member, run.store.seq));
    }
    run.store.pending = false;
    save_store(run);
}

int send(Run& run) {
    if (run.settings.is_hub()) {
        bool dropped = drop_former_members(run.store, run.settings);
        if (replace_board(run.store, own_board(run)) || dropped) {
            run.store.pending = true;
            save_store(run);
        }
        write_bulletins(run);
        return EXIT_DONE;
    }
    LeaguePacket packet;
    packet.league = run.settings.league;
    packet.from = run.settings.address;
    packet.to = run.settings.hub;
    packet.kind = PacketKind::SCORES;
    packet.seq = next_seq(run.store);
    packet.boards.push_back(own_board(run));
    queue_packet(run, run.settings.hub, packet);
    run.store.seq = packet.seq;
    save_store(run);
    platform::write_standard_output(
        "doorleague: " + std::to_string(packet.boards[0].players.size()) +
        " player(s) queued for the hub " + address_text(run.settings.hub) + "\n");
    return EXIT_DONE;
}

int receive(Run& run) {
    std::vector<Arrival> arrivals = take_arrivals(run);
    std::vector<std::string> taken;
    bool changed = false;
    if (run.settings.is_hub()) {
        for (Arrival& arrival : arrivals) {
            // Two packets of one board in one batch: the newer replaces the older.
            std::string fault = check_incoming(run.settings, run.store, arrival.packet);
            if (!fault.empty()) {
                refuse(run, arrival.path, fault);
                continue;
            }
            replace_board(run.store, arrival.packet.boards.front());
            set_taken_seq(run.store, arrival.packet.from, arrival.packet.seq);
            taken.push_back(arrival.path);
            changed = true;
        }
        if (drop_former_members(run.store, run.settings)) changed = true;
        if (replace_board(run.store, own_board(run))) changed = true;
        if (changed) run.store.pending = true;
        if (run.store.pending) {
            save_store(run);
            remove_taken(taken);
            queue_table(run);
        }
    } else if (!arrivals.empty()) {
        // The newest table is the one that counts; older ones of the same batch are passed.
        take_table(run.store, arrivals.back().packet);
        for (const Arrival& arrival : arrivals) taken.push_back(arrival.path);
        save_store(run);
        remove_taken(taken);
    }
    write_bulletins(run);
    platform::write_standard_output("doorleague: " + std::to_string(taken.size()) +
                                    " packet(s) taken, " + std::to_string(run.refused) +
                                    " refused\n");
    return run.refused > 0 ? EXIT_REFUSED : EXIT_DONE;
}

// `doorleague web`: the pages once, from the table as it stands.
int web(const Run& run) {
    if (run.settings.web_dir.empty()) {
        say_error(std::string(SETTINGS_FILE) + ": no web_dir");
        return EXIT_USAGE;
    }
    write_web(run);
    return EXIT_DONE;
}

}  // namespace

bool is_league_file_name(std::string_view name, std::string_view league) {
    std::string lower = lower_ascii(name);
    std::string prefix = lower_ascii(league) + "-";
    if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    std::size_t at = lower.rfind(PACKET_EXTENSION);
    if (at == std::string::npos || at < prefix.size()) return false;
    std::string_view after = std::string_view(lower).substr(at + PACKET_EXTENSION.size());
    if (after.empty()) return true;
    if (after.front() != '.' || after.size() == 1) return false;
    return std::all_of(after.begin() + 1, after.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int doorleague(const std::vector<std::string>& command_line) {
    const platform::ProgramAnswers answers = {
        "doorleague", platform::usage_text(SYNOPSIS, OPTIONS, ABOUT),
        "doorleague (Zorvane) " ZV_PACKAGE_VERSION ", league packet version " +
            std::to_string(PACKET_VERSION),
        EXIT_USAGE};
    const platform::CommandLine line = platform::read_command_line(command_line, OPTIONS);
    if (const auto answered = platform::answer_command_line(line, answers)) return *answered;
    const std::vector<std::string>& arguments = line.operands;
    if (arguments.size() != 1 ||
        (arguments[0] != "send" && arguments[0] != "receive" && arguments[0] != "web")) {
        return platform::refuse_command_line(
            arguments.empty() ? "no command given" : "unknown command line", answers);
    }
    try {
        Run run;
        load_settings(run);
        LeagueLock lock;
        load_store(run);
        if (arguments[0] == "web") return web(run);
        return arguments[0] == "send" ? send(run) : receive(run);
    } catch (const LeagueFailure& failure) {
        say_error(failure.message);
        return EXIT_FAILED;
    } catch (const ProgramEnd& end) {
        return end.exit_code;
    } catch (const RuntimeError& failure) {
        say_error("run-time error " + std::to_string(failure.code));
        return EXIT_FAILED;
    }
}

}  // namespace league
