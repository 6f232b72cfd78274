// SPDX-License-Identifier: MIT
#include "league/league_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "game/player_stats_file.h"
#include "league/league_check.h"
#include "league/league_checks.h"
#include "league/league_news.h"
#include "league/league_packet.h"
#include "league/league_ranking.h"
#include "league/league_season.h"
#include "league/league_settings.h"
#include "league/league_sign.h"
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

// Cap for league.ini and for the door's configuration file; a longer file ends the run instead of
// being read in part.
constexpr std::size_t MAX_SETTINGS_BYTES = 64 * 1024;
// Tries at the busy flag binkd holds while it is in a session with that node.
constexpr int BUSY_TRIES = 40;
// 40 tries of 250 ms make a wait of about 10 seconds for one node before queueing gives up.
constexpr int BUSY_PAUSE_MS = 250;

constexpr int OPTION_VERBOSE = 'v';
constexpr platform::ProgramOption OPTIONS[] = {
    {OPTION_VERBOSE, 'v', "verbose", "",
     "say what was sent and taken (quiet otherwise, but for "
     "faults)"},
    platform::HELP_OPTION,
    platform::VERSION_OPTION,
};
constexpr std::string_view SYNOPSIS[] = {
    "doorleague [options] send | receive | check | keygen | web",
    "doorleague [options] season NAME | remove PLAYER@BOARD | forget BOARD   (on the hub)"};
constexpr std::string_view ABOUT =
    "Runs in the door directory and reads league.ini there.\n"
    "  send     a member queues its players for the hub; the hub merges its own into the table\n"
    "  receive  the hub takes the members' packets and queues the table to every member;\n"
    "           a member takes the hub's table; both write the bulletins league and leagueg,\n"
    "           the board ranking leagueb and leaguebg, and the news leaguen\n"
    "  check    says what is wrong with league.ini, the key and the mailer's folders\n"
    "  keygen   writes this board's secret key (league.key) and prints its public key\n"
    "  web      writes league.html and league.json into league.ini's web_dir once\n"
    "  season   keeps the table and bulletins in seasons/NAME and starts the table anew\n"
    "  remove   takes a player out of the table and leaves him out of his board's packets\n"
    "  forget   forgets the last sequence taken from a board (an address or a board name),\n"
    "           so that a member that restored an older league.tbl is heard again\n"
    "Exit codes: 0 done, 1 done but a packet was refused (named on standard error),\n"
    "2 a wrong command line, league.ini or key, 3 a file could not be read or written.\n";

std::string error_text(int error) {
    return std::strerror(error);
}

void say_error(const std::string& line) {
    platform::write_standard_error("doorleague: " + line + "\n");
}

// A usage fault (exit code 2), said on standard error.
[[noreturn]] void refuse_settings(const std::string& line) {
    say_error(line);
    throw ProgramEnd{EXIT_USAGE};
}

// Changes A to Z only, whatever the locale; bytes above 127 pass unchanged. File names are built
// and matched through it, so both sides fold letters alike.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The digits argument is a minimum width filled with zeros: 5020 with width 4 gives 139c, and 1
// gives 0001.
std::string hex_digits(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string dir_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a small file of the door directory; false when it is missing.
bool read_small_file(std::string_view name, std::string& text) {
    // False leaves the choice to the caller; other read errors and an overlong file throw, so they
    // are not mistaken for a missing one.
    bool oversized = false;
    int error = platform::read_capped_file(std::string(name), MAX_SETTINGS_BYTES, text, oversized);
    if (error == ENOENT) return false;
    if (error != 0) throw LeagueFailure{std::string(name) + ": " + error_text(error)};
    if (oversized) throw LeagueFailure{std::string(name) + ": too long"};
    return true;
}

// Reads a file that decides whom the league trusts; any fault is a usage fault (exit code 2)
// naming the file and why.
std::string read_trusted_file(const std::string& name, bool holds_secret, bool& missing) {
    std::string text;
    bool oversized = false;
    platform::PrivateFileFacts facts;
    int error = platform::read_private_file(name, MAX_SETTINGS_BYTES, text, oversized, facts);
    missing = error == ENOENT;
    if (missing) return {};
    std::string fault = trusted_file_fault(name, error, facts, holds_secret);
    if (fault.empty() && oversized) fault = name + ": too long";
    if (!fault.empty()) refuse_settings(fault);
    return text;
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
        if (!platform::lock_whole_file(fd_, platform::LockKind::exclusive)) {
            const int error = errno;
            platform::dos_close(fd_);
            throw LeagueFailure{std::string(LOCK_FILE) + ": not locked: " + error_text(error)};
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
    SecretKey key;
    bool verbose = false;
    std::string operand;  // the coordinator's commands' one
    HubRecord hub;        // the hub's only
    std::string saved;    // league.tbl as this run last wrote it
    bool hub_changed = false;
    int refused = 0;
    int failed = 0;  // destinations nothing could be queued for
};

void say_done(const Run& run, const std::string& line) {
    if (run.verbose) platform::write_standard_output("doorleague: " + line + "\n");
}

// league.ini and this board's secret key decide whom the league trusts: like ssh with its
// keys, doorleague works only with files that nobody but their owner (this user, or root) may
// change or, for the key, read.
void load_settings(Run& run) {
    bool missing = false;
    const std::string name(SETTINGS_FILE);
    std::string ini = read_trusted_file(name, false, missing);
    if (missing) {
        refuse_settings(name +
                        ": not found in this directory (doorleague runs in the door "
                        "directory, where league.ini lies)");
    }
    std::string door_config;
    read_small_file(DOOR_CONFIG_FILE, door_config);
    std::string fault = parse_settings(ini, door_config, run.settings);
    if (!fault.empty()) refuse_settings(fault);
}

void load_key(Run& run) {
    bool missing = false;
    const std::string& name = run.settings.key_file;
    std::string text = read_trusted_file(name, true, missing);
    if (missing) {
        refuse_settings(name +
                        ": no secret key: run `doorleague keygen` and give the public key "
                        "it prints to the other side");
    }
    const bool sound = parse_secret_key(text, run.key);
    std::fill(text.begin(), text.end(), '\0');
    if (!sound) refuse_settings(name + ": not a secret key written by `doorleague keygen`");
}

void put_in_place(std::string_view name, const std::string& bytes);
void save_store(Run& run);

// The hub's seasons and removed players; a season started by a run that was stopped before it
// cleared the table is cleared now.
void load_hub_record(Run& run) {
    std::string bytes;
    bool oversized = false;
    const std::string name(HUB_RECORD_FILE);
    int error = platform::read_capped_file(name, MAX_PACKET_BYTES * 2, bytes, oversized);
    if (error == ENOENT) return;
    if (error != 0) throw LeagueFailure{name + ": " + error_text(error)};
    std::string fault = oversized ? "oversized" : decode_hub_record(bytes, run.hub);
    if (!fault.empty()) {
        throw LeagueFailure{name + ": " + fault + "; left as it is (restore it from a backup)"};
    }
    if (run.hub.reset_pending) {
        clear_season_table(run.store);
        run.hub.reset_pending = false;
        run.hub_changed = true;
        save_store(run);
    }
}

void load_store(Run& run) {
    std::string bytes;
    bool oversized = false;
    int error =
        platform::read_capped_file(std::string(TABLE_FILE), MAX_PACKET_BYTES * 2, bytes, oversized);
    // A missing table is a normal first run: it starts empty in memory, and no file appears until
    // a later step saves it.
    if (error == ENOENT) {
        run.store = empty_store(run.settings);
        return;
    }
    if (error != 0) throw LeagueFailure{std::string(TABLE_FILE) + ": " + error_text(error)};
    // An oversized file is not decoded, and the comparison with the settings happens only after a
    // clean decode. Any fault ends the run before something could overwrite the file, which also
    // holds the sequence numbers.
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

// The hub record goes first: a table saved without it would count removed players again.
void save_store(Run& run) {
    if (run.hub_changed) {
        put_in_place(HUB_RECORD_FILE, encode_hub_record(run.hub));
        run.hub_changed = false;
    }
    run.saved = encode_store(run.store);
    put_in_place(TABLE_FILE, run.saved);
}

// league.html and league.json into the web folder league.ini names, when it names one.
void write_web(const Run& run) {
    if (run.settings.web_dir.empty()) return;
    std::string fault =
        write_league_web(run.settings.web_dir, run.store, platform::dos_get_date_time());
    if (!fault.empty()) throw LeagueFailure{clean_text(fault, 400)};
}

// The standings and the board ranking, plain and coloured, into the folder ("" or ending in
// '/').
void write_bulletins_into(const std::string& folder, const LeaguePacket& table) {
    Text<8> date = date_text();
    Text<8> time = time_text();
    auto put = [&](std::string_view name, const std::string& bytes) {
        put_in_place(folder + std::string(name), bytes);
    };
    put(PLAIN_BULLETIN, plain_bulletin(table, date.view(), time.view()));
    put(COLOUR_BULLETIN, colour_bulletin(table, date.view(), time.view()));
    put(RANKING_BULLETIN, ranking_bulletin(table, date.view(), time.view(), false));
    put(COLOUR_RANKING_BULLETIN, ranking_bulletin(table, date.view(), time.view(), true));
}

// The news of a new table against the table of the last news, which it then replaces.
void write_news(const Run& run) {
    LeaguePacket before;
    std::string bytes;
    bool oversized = false;
    int error = platform::read_capped_file(std::string(NEWS_TABLE_FILE), MAX_PACKET_BYTES * 2,
                                           bytes, oversized);
    if (error != 0 || oversized || !decode_store(bytes, before).empty()) before = LeaguePacket{};
    Text<8> date = date_text();
    Text<8> time = time_text();
    put_in_place(NEWS_FILE, news_text(league_news(before, run.store, run.settings.hub),
                                      run.store.league, date.view(), time.view()));
    // A new table was saved just before: its bytes are the news table's.
    put_in_place(NEWS_TABLE_FILE, run.saved.empty() ? encode_store(run.store) : run.saved);
}

// Nothing is written before the table has a board, so that the door offers no empty league.
void write_bulletins(const Run& run, bool new_table = false) {
    if (run.store.boards.empty()) return;
    write_bulletins_into({}, run.store);
    if (new_table) write_news(run);
    write_web(run);
}

// At the hub: a board into the table as the season counts it (a member's dated by its packet).
bool take_board(Run& run, const LeagueBoard& board, bool from_packet) {
    LeagueBoard counted = season_board(run.hub, board, run.hub_changed);
    return merge_board(run.store, std::move(counted), platform::seconds_since_1970(), from_packet);
}

// This board's players as the local standings list them (each with a win, highest points
// first, equal points in the file's order), their names as the records hold them, control
// characters removed; past the cap the rest are left out, and standard error says how many.
LeagueBoard own_board(const Run& run) {
    LeagueBoard board{run.settings.address, run.settings.board_name, {}};
    try {
        read_stats_winners([&](const PlayerStats& record) {
            LeaguePlayer player{clean_text(record.name().view(), PLAYER_NAME_CAPACITY),
                                record.games_played(), record.games_won(), record.points(),
                                clean_text(record.last_date().view(), DATE_CAPACITY)};
            board.players.push_back(std::move(player));
            return true;
        });
    } catch (const RuntimeError& failure) {
        // No statistics file yet: no players yet.
        if (failure.code != platform::DOS_FILE_NOT_FOUND) {
            throw LeagueFailure{std::string(STATS_FILE) + ": DOS error " +
                                std::to_string(failure.code)};
        }
    }
    std::vector<LeaguePlayer>& players = board.players;
    // A name twice in the file: its first record counts, as the door looks it up.
    std::vector<std::size_t> order(players.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return players[a].name < players[b].name;
    });
    std::vector<bool> doubled(players.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (players[order[i]].name == players[order[i - 1]].name) doubled[order[i]] = true;
    }
    std::vector<LeaguePlayer> kept;
    kept.reserve(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (!doubled[i]) kept.push_back(std::move(players[i]));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LeaguePlayer& a, const LeaguePlayer& b) {
        return a.points > b.points;
    });
    if (kept.size() > MAX_PLAYERS_PER_BOARD) {
        say_error(std::to_string(kept.size() - MAX_PLAYERS_PER_BOARD) +
                  " player(s) left out: the league takes a board's " +
                  std::to_string(MAX_PLAYERS_PER_BOARD) + " players with the most points");
        kept.resize(MAX_PLAYERS_PER_BOARD);
    }
    players = std::move(kept);
    return board;
}

// The sequence of this board's next packet: one past its last, never past what a packet can
// carry.
std::uint64_t next_seq(const LeaguePacket& store) {
    if (store.seq >= MAX_SEQUENCE) {
        throw LeagueFailure{std::string(TABLE_FILE) + ": the sequence " +
                            std::to_string(store.seq) +
                            " is the last a packet can carry; nothing is sent. Start the league "
                            "anew on this board: remove league.tbl here and have the hub forget "
                            "this board"};
    }
    return store.seq + 1;
}

std::string address_in_name(const NodeAddress& address) {
    return std::to_string(address.zone) + "." + std::to_string(address.net) + "." +
           std::to_string(address.node);
}

// A packet's file name: the league, its sender and the sender's sequence, which never repeats,
// and the board it waits for.
std::string packet_file_name(const LeagueSettings& s, std::uint64_t seq, const NodeAddress& to) {
    return lower_ascii(s.league) + "-" + address_in_name(s.address) + "-" + std::to_string(seq) +
           "-" + address_in_name(to) + std::string(PACKET_EXTENSION);
}

// Whether a file of the spool is one this board queued for that board.
bool queued_for(const LeagueSettings& s, std::string_view name, const NodeAddress& to) {
    const std::string prefix = lower_ascii(s.league) + "-" + address_in_name(s.address) + "-";
    const std::string suffix = "-" + address_in_name(to) + std::string(PACKET_EXTENSION);
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    std::string_view seq = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(seq.begin(), seq.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string spool_folder(const LeagueSettings& s) {
    std::string why = platform::make_shared_folder(s.spool, platform::SHARED_FOLDER_MODE);
    if (!why.empty()) throw LeagueFailure{clean_text(s.spool, 400) + ": " + why};
    return platform::absolute_path(s.spool);
}

std::string node_name(const NodeAddress& to) {
    return hex_digits(static_cast<unsigned>(to.net), 4) +
           hex_digits(static_cast<unsigned>(to.node), 4);
}

std::string flow_folder(const LeagueSettings& s, const NodeAddress& to) {
    if (to.zone == s.address.zone) return s.outbound;
    std::string folder = s.outbound + "." + hex_digits(static_cast<unsigned>(to.zone), 3);
    std::string why = platform::make_shared_folder(folder, platform::SHARED_FOLDER_MODE);
    if (!why.empty()) throw LeagueFailure{clean_text(folder, 400) + ": " + why};
    return folder;
}

// binkd's busy flag for a node, held while its flow file is rewritten; one whose process is
// gone is removed.
class BusyFlag {
  public:
    BusyFlag(const Run& run, const std::string& path) : path_(path) {
        int taken = 0;
        for (int attempt = 0; attempt < BUSY_TRIES; ++attempt) {
            taken = platform::take_busy_flag(path_);
            if (taken != EEXIST) break;
            if (platform::busy_flag_is_stale(path_)) {
                platform::remove_file(path_);
                say_done(run, clean_text(path_, 400) + ": removed, its process is gone");
                continue;
            }
            platform::pause_ms(BUSY_PAUSE_MS);
        }
        if (taken != 0) {
            throw LeagueFailure{
                clean_text(path_, 400) + ": " +
                (taken == EEXIST ? std::string("the mailer holds it (busy)") : error_text(taken))};
        }
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
    ~BusyFlag() { platform::remove_file(path_); }

  private:
    std::string path_;
};

// Lists the file (in the spool) in the flow file of its board, to be deleted once sent, in
// place of whatever this board had queued for it before: one packet waits for each board.
// Under binkd's busy flag for that node. A packet of ours that no flow file lists (its writer
// was stopped before it listed it) is removed as well: `before` names what the spool held
// before this run wrote to it. The flow file reaches the disk with the file system's flush
// after all of them.
void list_for_sending(const Run& run, const NodeAddress& to, const std::string& spool,
                      const std::vector<std::string>& before, const std::string& file) {
    const LeagueSettings& s = run.settings;
    const std::string folder = flow_folder(s, to);
    const std::string flow = folder + "/" + node_name(to) + ".flo";
    BusyFlag busy(run, folder + "/" + node_name(to) + ".bsy");
    std::string listed;
    bool oversized = false;
    int error = platform::read_capped_file(flow, MAX_PACKET_BYTES, listed, oversized);
    if (error != 0 && error != ENOENT)
        throw LeagueFailure{clean_text(flow, 400) + ": " + error_text(error)};
    if (oversized) throw LeagueFailure{clean_text(flow, 400) + ": too long"};
    std::string kept;
    std::string_view rest = listed;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::string path(line);
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty() && (path[0] == '^' || path[0] == '#' || path[0] == '~')) path.erase(0, 1);
        if (path.empty()) continue;
        if (dir_name(path) == spool && queued_for(s, base_name(path), to)) continue;
        kept += std::string(line) + "\n";
    }
    kept += "^" + file + "\n";
    error = platform::replace_file_with_mode(flow, kept, platform::SHARED_FILE_MODE, false);
    if (error != 0) throw LeagueFailure{clean_text(flow, 400) + ": " + error_text(error)};
    // What waited before, listed or not, is superseded by the file just listed.
    for (const std::string& name : before) {
        if (name == base_name(file) || !queued_for(s, name, to)) continue;
        if (platform::remove_file(spool + "/" + name) == 0) {
            say_done(run, "replaced " + clean_text(name, 200) + ", which still waited for " +
                              address_text(to));
        }
    }
}

// Puts the packet's bytes into the spool for each board of `to`, written once (the other
// boards get a second name of the same file), and lists each in its board's flow file. A board
// nothing could be queued for is named on standard error; the others are queued all the same.
void queue_packet(Run& run, const std::vector<NodeAddress>& to, std::uint64_t seq,
                  const std::string& bytes) {
    const LeagueSettings& s = run.settings;
    const std::string spool = spool_folder(s);
    const std::vector<std::string> before = platform::list_regular_files(spool);
    std::string written;
    bool written_listed = false;
    for (const NodeAddress& board : to) {
        const std::string file = spool + "/" + packet_file_name(s, seq, board);
        try {
            int error = written.empty() ? EXDEV : platform::link_new_name(written, file);
            if (error != 0)
                error = platform::write_new_file_with_mode(file, bytes, platform::SHARED_FILE_MODE);
            if (error != 0) throw LeagueFailure{clean_text(file, 400) + ": " + error_text(error)};
            if (written.empty()) written = file;
            try {
                list_for_sending(run, board, spool, before, file);
                if (file == written) written_listed = true;
            } catch (const LeagueFailure&) {
                if (file != written) platform::remove_file(file);
                throw;
            }
        } catch (const LeagueFailure& failure) {
            ++run.failed;
            say_error(failure.message + "; nothing queued for " + address_text(board));
        }
    }
    // The first name stays until binkd has sent it, unless its own board's listing failed.
    if (!written.empty() && !written_listed) platform::remove_file(written);
    if (int error = platform::flush_file_system(spool); error != 0) {
        ++run.failed;
        say_error(clean_text(spool, 400) + ": not flushed to the disk: " + error_text(error));
    }
}

std::string bad_folder_beside(const std::string& inbound) {
    std::string folder = inbound;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return dir_name(folder) + "/" + std::string(BAD_FOLDER);
}

// Moves a packet this board must not take aside, renamed within its own file system (never
// copied): into league.bad/ of the door directory, or league.bad/ beside the inbound it came
// from; where neither can be done it is left where it lies. Named on standard error.
void refuse(Run& run, const std::string& path, const std::string& inbound,
            const std::string& reason) {
    ++run.refused;
    std::string placed;
    std::string why;
    int error = EXDEV;
    for (const std::string& folder : {std::string(BAD_FOLDER), bad_folder_beside(inbound)}) {
        why = platform::make_shared_folder(folder, 0700);
        error = why.empty() ? platform::rename_into(path, folder, placed) : EXDEV;
        if (why.empty() && error == 0) break;
        if (why.empty() && error != EXDEV) why = error_text(error);
    }
    if (error != 0) {
        say_error(clean_text(path, 400) + ": refused: " + reason + "; left where it lies (" +
                  (why.empty() ? error_text(error) : why) + ")");
        return;
    }
    say_error(clean_text(path, 400) + ": refused: " + reason + "; moved to " +
              clean_text(placed, 400));
}

// Takes the league's packets in the inbounds one at a time: those in the non-secure one are
// refused, the others read, checked against the sequences taken before this batch and handed
// to `take` (which may still pass one over, or refuse it by saying why); their paths are kept
// to be removed once the table that took them is in place.
template <typename Take>
std::vector<std::string> take_arrivals(Run& run, Take take) {
    const LeagueSettings& s = run.settings;
    if (!s.inbound_nonsecure.empty()) {
        for (const std::string& name : platform::list_regular_files(s.inbound_nonsecure)) {
            if (!is_league_file_name(name, s.league)) continue;
            refuse(run, s.inbound_nonsecure + "/" + name, s.inbound_nonsecure,
                   "found in the non-secure inbound (a session without a password)");
        }
    }
    int list_error = 0;
    std::vector<std::string> names = platform::list_regular_files(s.inbound, &list_error);
    if (list_error != 0) {
        throw LeagueFailure{clean_text(s.inbound, 400) + ": " + error_text(list_error)};
    }
    LeaguePacket before_batch;
    before_batch.taken = run.store.taken;
    const SenderKey sender = [&s](const NodeAddress& from, PublicKey& key) {
        return sender_key(s, from, key);
    };
    std::vector<std::string> taken;
    for (const std::string& name : names) {
        if (!is_league_file_name(name, s.league)) continue;
        const std::string path = s.inbound + "/" + name;
        std::string bytes;
        bool oversized = false;
        int error = platform::read_capped_file(path, MAX_PACKET_BYTES, bytes, oversized);
        if (error == ENOENT) continue;
        if (error != 0) {
            ++run.refused;
            say_error(clean_text(path, 400) + ": " + error_text(error) + "; left in the inbound");
            continue;
        }
        LeaguePacket packet;
        std::string fault = oversized
                                ? "oversized (over " + std::to_string(MAX_PACKET_BYTES) + " bytes)"
                                : decode_packet(bytes, sender, packet);
        if (fault.empty()) fault = check_incoming(s, before_batch, packet);
        if (fault.empty()) fault = take(packet);
        if (!fault.empty()) {
            refuse(run, path, s.inbound, fault);
            continue;
        }
        taken.push_back(path);
    }
    return taken;
}

void remove_taken(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        int error = platform::remove_file(path);
        if (error != 0 && error != ENOENT) {
            say_error(clean_text(path, 400) + ": taken, but not removed: " + error_text(error));
        }
    }
}

// Counts the tables in a row each member sent nothing for, and names on standard error those
// that missed this one.
void count_missed(Run& run, const std::vector<NodeAddress>& heard) {
    std::vector<TakenSequence> missed;
    for (const NodeAddress& member : run.settings.members) {
        if (std::find(heard.begin(), heard.end(), member) != heard.end()) continue;
        std::uint64_t rounds = 1;
        for (const TakenSequence& before : run.store.missed) {
            if (before.address == member) rounds = before.seq + 1;
        }
        missed.push_back({member, rounds});
        say_error(address_text(member) + " sent nothing for " + std::to_string(rounds) +
                  " round(s) of the table");
    }
    run.store.missed = std::move(missed);
}

// The hub's table goes to every member: signed once, one file with a name for each member
// (binkd deletes a file after the first session that sent it). The store says it is pending
// until all are queued, so that a run stopped half way queues it again.
void queue_table(Run& run, const std::vector<std::string>& taken) {
    run.store.seq = next_seq(run.store);
    run.store.pending = true;
    save_store(run);
    remove_taken(taken);
    const std::string bytes = encode_packet(table_packet(run.store, run.store.seq), run.key);
    queue_packet(run, run.settings.members, run.store.seq, bytes);
    if (run.failed > 0) return;
    run.store.pending = false;
    save_store(run);
    say_done(run, "the table (" + std::to_string(bytes.size()) + " bytes) queued for " +
                      std::to_string(run.settings.members.size()) + " member(s)");
}

int finish(const Run& run) {
    if (run.failed > 0) return EXIT_FAILED;
    return run.refused > 0 ? EXIT_REFUSED : EXIT_DONE;
}

int send(Run& run) {
    if (run.settings.is_hub()) {
        bool dropped = drop_former_members(run.store, run.settings);
        if (take_board(run, own_board(run), false) || dropped) {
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
    // The sequence is kept before the packet leaves, so that no two packets ever share one.
    run.store.seq = packet.seq;
    save_store(run);
    queue_packet(run, {run.settings.hub}, packet.seq, encode_packet(packet, run.key));
    if (run.failed == 0) {
        say_done(run, std::to_string(packet.boards[0].players.size()) +
                          " player(s) queued for the hub " + address_text(run.settings.hub) +
                          ", sequence " + std::to_string(packet.seq));
    }
    return finish(run);
}

int receive_at_hub(Run& run) {
    std::vector<NodeAddress> heard;
    std::vector<std::string> taken =
        take_arrivals(run, [&](const LeaguePacket& packet) -> std::string {
            const LeagueBoard& board = packet.boards.front();
            std::string fault = impossible_figures(board);
            if (fault.empty()) fault = board_name_clash(run.store, run.settings, board);
            if (!fault.empty()) return fault;
            // Two packets of one board in one batch: the newer counts, whichever came first.
            if (packet.seq <= taken_seq(run.store, packet.from)) return {};
            take_board(run, board, true);
            set_taken_seq(run.store, packet.from, packet.seq);
            if (std::find(heard.begin(), heard.end(), packet.from) == heard.end()) {
                heard.push_back(packet.from);
            }
            return {};
        });
    bool changed = !taken.empty();
    if (drop_former_members(run.store, run.settings)) changed = true;
    if (take_board(run, own_board(run), false)) changed = true;
    if (changed) {
        run.store.pending = true;
        count_missed(run, heard);
    }
    const bool new_table = run.store.pending;
    if (run.store.pending) queue_table(run, taken);
    write_bulletins(run, new_table);
    say_done(run, std::to_string(taken.size()) + " packet(s) taken, " +
                      std::to_string(run.refused) + " refused");
    return finish(run);
}

int receive_at_member(Run& run) {
    LeaguePacket newest;
    std::vector<std::string> taken = take_arrivals(run, [&](LeaguePacket& packet) {
        // The newest table is the one that counts; older ones of the same batch are passed.
        if (packet.seq > newest.seq) newest = std::move(packet);
        return std::string();
    });
    if (newest.seq > 0) {
        take_table(run.store, newest);
        // The hub names the last sequence it took from this board: a board that restored an
        // older league.tbl goes on past it.
        const std::uint64_t hub_took = taken_seq(newest, run.settings.address);
        if (hub_took > run.store.seq) {
            say_error("the hub took sequence " + std::to_string(hub_took) +
                      " from this board, past this league.tbl's " + std::to_string(run.store.seq) +
                      " (restored from an older copy?); this board's next packet carries " +
                      std::to_string(hub_took + 1));
            run.store.seq = hub_took;
        }
        save_store(run);
        remove_taken(taken);
    }
    write_bulletins(run, newest.seq > 0);
    say_done(run, std::to_string(taken.size()) + " packet(s) taken, " +
                      std::to_string(run.refused) + " refused");
    return finish(run);
}

int receive(Run& run) {
    return run.settings.is_hub() ? receive_at_hub(run) : receive_at_member(run);
}

// Writes this board's secret key, never over one that is there, and prints its public key.
int keygen(Run& run) {
    std::string ini;
    bool missing = false;
    ini = read_trusted_file(std::string(SETTINGS_FILE), false, missing);
    const std::string file = key_file_of(ini);
    PublicKey public_key{};
    make_key_pair(run.key, public_key);
    std::string text = secret_key_text(run.key);
    int error = platform::write_new_file_with_mode(file, text, platform::PRIVATE_FILE_MODE);
    std::fill(text.begin(), text.end(), '\0');
    if (error == EEXIST) {
        refuse_settings(file +
                        ": there already; keygen never replaces a key (to give this board "
                        "a new one, remove it first and hand the new public key to the "
                        "other boards)");
    }
    if (error != 0) throw LeagueFailure{clean_text(file, 400) + ": " + error_text(error)};
    platform::write_standard_output(public_key_text(public_key) + "\n");
    return EXIT_DONE;
}

int check(Run& run) {
    bool missing = false;
    const std::string ini = read_trusted_file(std::string(SETTINGS_FILE), false, missing);
    std::vector<std::string> faults;
    if (missing) {
        faults.push_back(std::string(SETTINGS_FILE) + ": not found in this directory");
    } else {
        std::string door_config;
        read_small_file(DOOR_CONFIG_FILE, door_config);
        std::string fault = parse_settings(ini, door_config, run.settings);
        if (!fault.empty()) {
            faults.push_back(fault);
        } else {
            faults = check_setup(run.settings);
        }
    }
    for (const std::string& fault : faults) say_error(fault);
    if (!faults.empty()) return EXIT_USAGE;
    platform::write_standard_output(
        "doorleague: league.ini, the key and the mailer's folders are in order for " +
        platform::own_user_name() + "\n");
    return EXIT_DONE;
}

// `doorleague web`: the pages once, from the table as it stands.
int web(Run& run) {
    if (run.settings.web_dir.empty()) {
        say_error(std::string(SETTINGS_FILE) + ": no web_dir");
        return EXIT_USAGE;
    }
    write_web(run);
    return EXIT_DONE;
}

// Ends the season as NAME: its table, bulletins and news kept in seasons/NAME, every player's
// start noted, then the table's players cleared (a run stopped in between clears them next).
std::string keep_season(Run& run, const std::string& name) {
    HubRecord next = run.hub;
    std::string fault = start_season(run.store, next, name, platform::seconds_since_1970());
    if (!fault.empty()) return fault;
    std::string folder = std::string(SEASONS_FOLDER) + "/" + name;
    std::string why = platform::make_directories(folder);
    if (!why.empty()) throw LeagueFailure{clean_text(folder, 400) + ": " + why};
    folder += "/";
    put_in_place(folder + std::string(TABLE_FILE), encode_store(run.store));
    write_bulletins_into(folder, run.store);
    std::string news;
    if (read_small_file(NEWS_FILE, news)) put_in_place(folder + std::string(NEWS_FILE), news);
    put_in_place(HUB_RECORD_FILE, encode_hub_record(next));
    run.hub = next;
    clear_season_table(run.store);
    put_in_place(TABLE_FILE, encode_store(run.store));
    run.hub.reset_pending = false;
    put_in_place(HUB_RECORD_FILE, encode_hub_record(run.hub));
    // The first news of the season compares with its empty table.
    put_in_place(NEWS_TABLE_FILE, encode_store(run.store));
    return {};
}

// The coordinator's commands change the hub's table; the next receive sends it.
int coordinate(Run& run, std::string fault) {
    if (!fault.empty()) {
        say_error(clean_text(fault, 400));
        return EXIT_USAGE;
    }
    save_store(run);
    write_bulletins(run);
    return EXIT_DONE;
}

int season_command(Run& run) {
    return coordinate(run, keep_season(run, run.operand));
}

int remove_command(Run& run) {
    std::string fault = remove_player(run.store, run.hub, run.operand);
    run.hub_changed = fault.empty();
    return coordinate(run, fault);
}

// The hub's table no longer names a sequence taken from that board, so that the member that
// takes it keeps counting from its own league.tbl.
int forget_command(Run& run) {
    return coordinate(run, forget_board(run.store, run.settings, run.operand));
}

// What a command needs before it runs: the table (under the league's lock) and, to sign what
// it sends, this board's secret key.
enum class Needs { NOTHING, TABLE, TABLE_AND_KEY };

struct Command {
    std::string_view name;
    Needs needs;
    bool hub_only;  // the coordinator's, with one operand
    int (*run)(Run&);
};

constexpr Command COMMANDS[] = {
    {"send", Needs::TABLE_AND_KEY, false, send},
    {"receive", Needs::TABLE_AND_KEY, false, receive},
    {"check", Needs::NOTHING, false, check},
    {"keygen", Needs::NOTHING, false, keygen},
    {"web", Needs::TABLE, false, web},
    {"season", Needs::TABLE, true, season_command},
    {"remove", Needs::TABLE, true, remove_command},
    {"forget", Needs::TABLE, true, forget_command},
};

}  // namespace

bool is_league_file_name(std::string_view name, std::string_view league) {
    std::string lower = lower_ascii(name);
    std::string prefix = lower_ascii(league) + "-";
    // The hyphen belongs to the prefix, so league AB does not match files of league ABC. A name
    // must also be longer than the prefix.
    if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // The search runs on the lowered name, so the extension constant has to be lower case. The
    // last occurrence counts, and it may not begin inside the prefix.
    std::size_t at = lower.rfind(PACKET_EXTENSION);
    if (at == std::string::npos || at < prefix.size()) return false;
    std::string_view after = std::string_view(lower).substr(at + PACKET_EXTENSION.size());
    if (after.empty()) return true;
    // After the extension only a dot and digits may follow: a name ending in .2 after it is
    // accepted, while a lone dot or .2a is not.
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
    const bool verbose =
        std::any_of(line.options.begin(), line.options.end(),
                    [](const platform::GivenOption& o) { return o.id == OPTION_VERBOSE; });
    const std::vector<std::string>& words = line.operands;
    const Command* command = nullptr;
    for (const Command& known : COMMANDS) {
        const std::size_t operands = known.hub_only ? 1 : 0;
        if (words.size() == operands + 1 && words[0] == known.name) command = &known;
    }
    if (!command) {
        return platform::refuse_command_line(
            words.empty() ? "no command given" : "unknown command line", answers);
    }
    try {
        if (!signatures_ready()) throw LeagueFailure{"the signature library cannot start"};
        Run run;
        run.verbose = verbose;
        if (command->hub_only) run.operand = words[1];
        if (command->needs == Needs::NOTHING) return command->run(run);
        load_settings(run);
        if (command->hub_only && !run.settings.is_hub()) {
            say_error(std::string(command->name) + " works on the hub only; this board's hub is " +
                      address_text(run.settings.hub));
            return EXIT_USAGE;
        }
        if (command->needs == Needs::TABLE_AND_KEY) load_key(run);
        LeagueLock lock;
        load_store(run);
        if (run.settings.is_hub()) load_hub_record(run);
        return command->run(run);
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
