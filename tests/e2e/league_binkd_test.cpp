// SPDX-License-Identifier: MIT
// The InterBBS league end to end over three real binkd mailers on loopback: a hub (21:1/100)
// and two members, each with its own binkd on a port probed free, linked by session
// passwords, set up as a Debian machine has it: binkd runs as its own user (ftn) with its
// folders under one spool folder, doorleague as the door's user, who is in binkd's group, with
// the folders and modes README gives. Players play on the boards (a real LOCAL visit of the door
// on one member, records written for the test elsewhere); doorleague sends (both members in the
// same second of a fixed clock), binkd polls carry the packets, the hub receives and queues one
// table, the members receive it, and every board's bulletins list every player of all three
// boards with his figures. A second round after new games updates the table with nothing
// doubled; a member away for five rounds has one table waiting; forged, foreign, truncated,
// replayed and non-secure packets change nothing, are moved aside and are named. Every packet
// is signed with its sender's own key: a member that speaks for another member (over its own
// passworded link, with its own key), or for the hub to another member, is refused. Needs root
// (to run each program as its user); skipped otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/player_stats_record.h"
#include "league/league_sign.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/stats_records.h"
#include "support/temp_dir.h"
#include "support/zip_crc32.h"

namespace {

namespace fs = std::filesystem;
using door_runner::DoorProcess;

constexpr std::uint8_t QUICK_ANSWER_FLAG = 4;

std::string find_binkd() {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/binkd";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// A port on 127.0.0.1 that nothing listens on just now (the kernel's choice).
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t size = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

std::string read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string with_check(const std::string& body) {
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(zip_crc32::crc32(body)));
    return body + check;
}

// The body with its check line and a signature of that secret key (a board's league.key).
std::string signed_with(const league::SecretKey& key, const std::string& body) {
    std::string checked = with_check(body);
    return checked + "sig " + league::signature_text(key, checked) + "\n";
}

// The users a Debian machine runs the league as: binkd's own (Debian's package makes `ftn`;
// made here when it is missing) and the door's, a member of binkd's group. Made once, as root.
struct LeagueUsers {
    uid_t door_uid = 0;
    gid_t door_gid = 0;
    uid_t ftn_uid = 0;
    gid_t ftn_gid = 0;
    std::string door = "zvdoor";
    std::string ftn = "ftn";
};

bool user_ids(const std::string& name, uid_t& uid, gid_t& gid) {
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry) return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

int run_quietly(const std::string& program, const std::vector<std::string>& args) {
    DoorProcess p({program, args, "/", {}});
    return p.wait_exit(60000);
}

::testing::AssertionResult make_users(LeagueUsers& users) {
    if (!user_ids(users.ftn, users.ftn_uid, users.ftn_gid)) {
        users.ftn = "zvftn";
        if (!user_ids(users.ftn, users.ftn_uid, users.ftn_gid) &&
            run_quietly("/usr/sbin/useradd", {"--system", "--user-group", "--no-create-home",
                                              "--shell", "/usr/sbin/nologin", users.ftn}) != 0) {
            return ::testing::AssertionFailure() << "useradd " << users.ftn;
        }
        user_ids(users.ftn, users.ftn_uid, users.ftn_gid);
    }
    const std::string ftn_group = ::getgrgid(users.ftn_gid)->gr_name;
    if (!user_ids(users.door, users.door_uid, users.door_gid) &&
        run_quietly("/usr/sbin/useradd", {"--system", "--user-group", "--no-create-home", "--shell",
                                          "/usr/sbin/nologin", users.door}) != 0) {
        return ::testing::AssertionFailure() << "useradd " << users.door;
    }
    if (run_quietly("/usr/sbin/usermod", {"-a", "-G", ftn_group, users.door}) != 0) {
        return ::testing::AssertionFailure() << "usermod -a -G " << ftn_group << " " << users.door;
    }
    if (!user_ids(users.door, users.door_uid, users.door_gid)) {
        return ::testing::AssertionFailure() << "no user " << users.door;
    }
    return ::testing::AssertionSuccess();
}

// chown -R (links themselves left alone) and the mode of the top.
void give(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
        }
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The arguments that run a program as that user, with his groups (setpriv of util-linux).
std::vector<std::string> as_user(const std::string& user, const std::string& program,
                                 const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--reuid=" + user, "--regid=" + user, "--init-groups", "--",
                                    program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

constexpr const char* SETPRIV = "/usr/bin/setpriv";

// The league's users, made on first use when the test runs as root; elsewhere this user stands
// for both (the test is then skipped).
const LeagueUsers& league_users(std::string* fault = nullptr) {
    static std::string made_fault;
    static const LeagueUsers users = [] {
        LeagueUsers u;
        if (::geteuid() != 0) {
            u.door_uid = u.ftn_uid = ::geteuid();
            u.door_gid = u.ftn_gid = ::getegid();
            return u;
        }
        ::testing::AssertionResult made = make_users(u);
        if (!made) made_fault = made.message();
        return u;
    }();
    if (fault) *fault = made_fault;
    return users;
}

using stats_records::Player;
using stats_records::stats_file;

std::vector<Player> read_stats(const std::string& path) {
    std::string bytes = read_file(path);
    std::vector<Player> players;
    for (std::size_t at = 0; at + PLAYER_STATS_SIZE <= bytes.size(); at += PLAYER_STATS_SIZE) {
        PlayerStats r;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), PLAYER_STATS_SIZE,
                    r.bytes.begin());
        players.push_back(
            {std::string(r.name().view()), r.games_played(), r.games_won(), r.points()});
    }
    return players;
}

// One board: its door directory (a BBS directory the door can visit in LOCAL), owned by the
// door's user, and its mail folder (standing for /var/spool/ftn) owned by binkd's user, with
// the inbounds and outbound group-writable (2775) as README has them; its binkd runs as
// binkd's user, started as a server and stopped with its whole process group.
struct Board {
    const LeagueUsers& users;
    std::string address;
    std::string net_node;  // the flow file's name
    std::string name;
    int port = -1;
    bbs_fixture::BbsDir door;
    TempDir mail{"zvmail"};
    pid_t binkd = -1;
    std::string public_key;

    Board(const LeagueUsers& u, std::string a, std::string hex, std::string n)
        : users(u),
          address(std::move(a)),
          net_node(std::move(hex)),
          name(std::move(n)),
          port(free_port()) {
        door.write_pcboard_dat();
        bbs_fixture::UserFields sysop;
        sysop.door_flags = QUICK_ANSWER_FLAG | 1;
        door.write_users({sysop});
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, door.file(screen));
        }
        // Up to 8 games per visit, plays per day 99.
        door.write("zorvane.cfg", "B\r\n" + name + "\r\nx\r\nx\r\nx\r\n8\r\n\r\n99\r\n");
        give(door.path(), users.door_uid, users.door_gid, 0755);
        give(mail.path(), users.ftn_uid, users.ftn_gid, 0755);
        for (const char* dir : {"outb", "inb", "inb-unsecure"}) make_mail_folder(dir, 02775);
        make_mail_folder("tmp", 0750);
    }
    ~Board() { stop(); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void make_mail_folder(const std::string& dir, mode_t mode) {
        fs::create_directory(mail.file(dir));
        give(mail.file(dir), users.ftn_uid, users.ftn_gid, mode);
    }

    std::string conf() const { return mail.file("binkd.cfg"); }
    std::string log() const { return read_file(mail.file("binkd.log")); }

    // The board's statistics file, the door user's as the door leaves it.
    void players(const std::vector<std::uint8_t>& bytes) {
        door.write_bytes("zorvane.usr", bytes);
        give(door.file("zorvane.usr"), users.door_uid, users.door_gid, 0644);
    }

    // A file binkd is to send: written by the test, handed to binkd's user.
    void write_for_binkd(const std::string& path, const std::string& bytes) {
        if (!fs::exists(fs::path(path).parent_path())) {
            make_mail_folder(fs::path(path).parent_path().lexically_relative(mail.path()), 0755);
        }
        write_file(path, bytes);
        give(path, users.ftn_uid, users.ftn_gid, 0644);
    }

    // links: address, port and session password of each node this board talks to.
    void configure(const std::vector<std::tuple<std::string, int, std::string>>& links,
                   bool send_if_password = true) {
        std::ostringstream c;
        c << "domain fsxnet " << mail.file("outb") << " 21\n"
          << "address " << address << "@fsxnet\n"
          << "sysname \"" << name << "\"\nsysop \"Operator\"\nlocation \"Loopback\"\n"
          << "nodeinfo 115200,TCP,BINKP\n"
          << "iport " << port << "\nlisten 127.0.0.1\n"
          << "inbound " << mail.file("inb") << "\ninbound-nonsecure " << mail.file("inb-unsecure")
          << "\ntemp-inbound " << mail.file("tmp") << "\n"
          << "log " << mail.file("binkd.log") << "\nloglevel 4\nconlog 0\n"
          << "pid-file " << mail.file("binkd.pid") << "\n"
          << (send_if_password ? "send-if-pwd\n" : "") << "try 1\nhold 0\n";
        for (const auto& [node, node_port, password] : links) {
            c << "node " << node << "@fsxnet 127.0.0.1:" << node_port << " " << password << "\n";
        }
        write_file(conf(), c.str());
    }

    // This board's key pair, made by doorleague keygen as the door's user.
    void keygen() {
        Result r = league("keygen");
        ASSERT_EQ(r.code, 0) << r.err;
        public_key = r.out.substr(0, r.out.find('\n'));
        ASSERT_EQ(public_key.size(), 44u) << r.out;
    }

    league::SecretKey secret_key() const {
        league::SecretKey key;
        EXPECT_TRUE(league::parse_secret_key(read_file(door.file("league.key")), key));
        return key;
    }

    // league.ini, the door user's, writable by its owner only.
    void league_ini(const std::string& extra) {
        door.write("league.ini", "# the test's league\nleague = dice\naddress = " + address +
                                     "\nhub = 21:1/100\noutbound = " + mail.file("outb") +
                                     "\ninbound = " + mail.file("inb") + "\ninbound_nonsecure = " +
                                     mail.file("inb-unsecure") + "\n" + extra);
        give(door.file("league.ini"), users.door_uid, users.door_gid, 0600);
    }

    // Starts binkd as its user and waits (at most 15 s) for its "listen on" line.
    ::testing::AssertionResult start(const std::string& binkd_path) {
        std::vector<std::string> args = as_user(users.ftn, binkd_path, {"-s", conf()});
        binkd = ::fork();
        if (binkd == 0) {
            ::setpgid(0, 0);
            int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            std::vector<char*> argv = {const_cast<char*>(SETPRIV)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(SETPRIV, argv.data());
            ::_exit(127);
        }
        ::setpgid(binkd, binkd);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
            if (log().find("listen on 127.0.0.1:" + std::to_string(port)) != std::string::npos) {
                return ::testing::AssertionSuccess();
            }
            int status = 0;
            if (::waitpid(binkd, &status, WNOHANG) == binkd) {
                binkd = -1;
                return ::testing::AssertionFailure() << name << "'s binkd ended: " << log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionFailure() << name << "'s binkd does not listen: " << log();
    }

    void stop() {
        if (binkd <= 0) return;
        ::kill(-binkd, SIGTERM);
        for (int i = 0; i < 250; ++i) {
            if (::waitpid(binkd, nullptr, WNOHANG) == binkd) {
                ::kill(-binkd, SIGKILL);  // a session child left behind
                binkd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(-binkd, SIGKILL);
        ::waitpid(binkd, nullptr, 0);
        binkd = -1;
    }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };
    // doorleague as the door's user; fixed_at (seconds since 1970) stops its clock.
    Result league(const std::string& command, long fixed_at = 0, bool verbose = false) {
        std::vector<std::pair<std::string, std::string>> env;
        if (fixed_at > 0) {
            // A doorleague built with AddressSanitizer is told that a library before its
            // runtime is meant.
            const char* asan = std::getenv("ASAN_OPTIONS");
            std::string asan_options =
                asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
            env = {{"LD_PRELOAD", ZV_CLOCK_STEP_LIB},
                   {"ZV_CLOCK_FIXED_AT", std::to_string(fixed_at)},
                   {"ASAN_OPTIONS", asan_options + "verify_asan_link_order=0"}};
        }
        std::vector<std::string> args;
        if (verbose) args.push_back("-v");
        args.push_back(command);
        DoorProcess p({SETPRIV, as_user(users.door, door_runner::program_path("doorleague"), args),
                       door.path(), env});
        int code = p.wait_exit(60000);
        return {code, p.output(), p.errors()};
    }

    // One session as binkd's user: this board calls the other (binkd -p -P), bounded in time.
    ::testing::AssertionResult poll(const std::string& binkd_path, const std::string& other) {
        DoorProcess p({SETPRIV,
                       as_user(users.ftn, binkd_path, {"-p", "-P", other, conf()}),
                       mail.path(),
                       {}});
        int code = p.wait_exit(60000);
        if (code == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << name << " polling " << other << ": exit " << code << "\n"
               << log();
    }

    std::vector<std::string> files_in(const std::string& folder) const { return names_in(folder); }
};

// The rows of a plain league bulletin: player and board name, games, wins, points.
struct Row {
    std::string name;
    std::string board;
    int games;
    int wins;
    int points;
};

std::vector<Row> bulletin_rows(const std::string& bulletin) {
    std::vector<Row> rows;
    std::istringstream lines(bulletin);
    std::string line;
    bool past_header = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Player Name", 0) == 0) {
            past_header = true;
            continue;
        }
        if (!past_header || line.size() < 48 || line.find("No Winners") != std::string::npos) {
            continue;
        }
        Row row;
        row.name = line.substr(0, 24);
        row.board = line.substr(25, 22);
        while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
        while (!row.board.empty() && row.board.back() == ' ') row.board.pop_back();
        std::istringstream numbers(line.substr(47));
        std::string percent;
        numbers >> row.games >> row.wins >> percent >> row.points;
        rows.push_back(row);
    }
    return rows;
}

struct Expected {
    std::string name;
    std::string board;
    Player figures;
};

// Every expected player with a win is listed once with his figures, the rows in points order,
// and nobody else.
void expect_bulletin_lists(const std::string& bulletin, const std::vector<Expected>& players,
                           const std::string& where) {
    std::vector<Row> rows = bulletin_rows(bulletin);
    std::size_t winners = 0;
    for (const Expected& e : players) {
        if (e.figures.wins <= 0) continue;
        ++winners;
        int found = 0;
        for (const Row& r : rows) {
            if (r.name != e.name || r.board != e.board) continue;
            ++found;
            EXPECT_EQ(r.games, e.figures.games) << where << ": " << e.name << " of " << e.board;
            EXPECT_EQ(r.wins, e.figures.wins) << where << ": " << e.name << " of " << e.board;
            EXPECT_EQ(r.points, e.figures.points) << where << ": " << e.name << " of " << e.board;
        }
        EXPECT_EQ(found, 1) << where << ": " << e.name << " of " << e.board << "\n" << bulletin;
    }
    EXPECT_EQ(rows.size(), winners) << where << "\n" << bulletin;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GE(rows[i - 1].points, rows[i].points) << where << "\n" << bulletin;
    }
}

std::vector<Expected> expected_of(const Board& board) {
    std::vector<Expected> out;
    for (const Player& p : read_stats(board.door.file("zorvane.usr"))) {
        out.push_back({p.name, board.name, p});
    }
    return out;
}

std::vector<Expected> all_of(const std::vector<const Board*>& boards) {
    std::vector<Expected> out;
    for (const Board* b : boards) {
        std::vector<Expected> some = expected_of(*b);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

class LeagueOverBinkd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "runs binkd and doorleague as their own users, which needs root";
        }
        std::string fault;
        league_users(&fault);
        ASSERT_EQ(fault, "");
        binkd_ = find_binkd();
        ASSERT_FALSE(binkd_.empty()) << "binkd is not installed (scripts/install-deps.sh)";
        hub_.configure(
            {{"21:1/101", one_.port, "secretone"}, {"21:1/102", two_.port, "secrettwo"}});
        // The two members are linked too (as boards of one network may be), so that either can
        // put a file into the other's secure inbound.
        one_.configure({{"21:1/100", hub_.port, "secretone"}, {"21:1/102", two_.port, "peers"}});
        two_.configure({{"21:1/100", hub_.port, "secrettwo"}, {"21:1/101", one_.port, "peers"}});
        // A system the hub has no password for: its files land in the non-secure inbound.
        stranger_.configure({{"21:1/100", hub_.port, "-"}}, false);
        for (Board* b : {&hub_, &one_, &two_}) ASSERT_NO_FATAL_FAILURE(b->keygen());
        hub_.league_ini("members = 21:1/101 21:1/102\nkey 21:1/101 = " + one_.public_key +
                        "\nkey 21:1/102 = " + two_.public_key + "\n");
        one_.league_ini("hub_key = " + hub_.public_key + "\n");
        two_.league_ini("hub_key = " + hub_.public_key + "\n");
        for (Board* b : {&hub_, &one_, &two_}) {
            Board::Result check = b->league("check");
            ASSERT_EQ(check.code, 0) << b->name << ": " << check.err;
        }
        for (Board* b : {&hub_, &one_, &two_}) ASSERT_TRUE(b->start(binkd_));
    }

    // A real LOCAL visit of the door: the operator plays until he wins a game (8 at most).
    void visit(Board& board, const std::string& league_answer, bool expect_offer) {
        DoorProcess door({SETPRIV,
                          as_user(board.users.door, door_runner::program_path("doorgame"),
                                  {"zorvane.cfg", board.door.path(), "LOCAL"}),
                          board.door.path(),
                          {}});
        game_visit::Plan plan;
        plan.games_wanted = 0;
        plan.league_answer = league_answer;
        game_visit::Account account = game_visit::play_visit(door, plan);
        EXPECT_EQ(door.wait_exit(), 0) << door.errors();
        for (const std::string& fault : account.faults) ADD_FAILURE() << fault;
        EXPECT_EQ(account.league_offers, expect_offer ? 1 : 0);
        if (league_answer == "y\r") {
            EXPECT_NE(door.output().find("League DICE Standings"), std::string::npos);
        }
    }

    // The members send in one second of a fixed clock, the hub sends; the members' polls,
    // receive on the hub, the polls again, receive on the members. Every run is quiet.
    void round(bool second_member_away = false) {
        static long second = 1798761600;  // 2027-01-01, one second further each round
        ++second;
        std::vector<Board*> members = {&one_};
        if (!second_member_away) members.push_back(&two_);
        for (Board* b : members) {
            Board::Result r = b->league("send", second);
            ASSERT_EQ(r.code, 0) << b->name << ": " << r.err;
            EXPECT_EQ(r.out + r.err, "") << b->name;
        }
        Board::Result hub_send = hub_.league("send");
        ASSERT_EQ(hub_send.code, 0) << hub_send.err;
        ASSERT_TRUE(fs::exists(one_.mail.file("outb/00010064.flo")));
        for (Board* b : members) ASSERT_TRUE(b->poll(binkd_, "21:1/100"));
        Board::Result hub = hub_.league("receive");
        ASSERT_EQ(hub.code, 0) << hub.err;
        EXPECT_EQ(hub.out, "");
        last_hub_errors_ = hub.err;
        if (!second_member_away) {
            EXPECT_EQ(hub.err, "");
        }
        // One table, written once: each member's flow file lists one name of the same file.
        std::string to_one = read_file(hub_.mail.file("outb/00010065.flo"));
        std::string to_two = read_file(hub_.mail.file("outb/00010066.flo"));
        ASSERT_EQ(to_one.substr(0, 1), "^");
        ASSERT_EQ(to_two.substr(0, 1), "^");
        EXPECT_EQ(std::count(to_one.begin(), to_one.end(), '\n'), 1) << to_one;
        EXPECT_EQ(std::count(to_two.begin(), to_two.end(), '\n'), 1) << to_two;
        EXPECT_NE(to_one, to_two);
        struct stat one_file {};
        struct stat two_file {};
        ASSERT_EQ(::stat(to_one.substr(1, to_one.size() - 2).c_str(), &one_file), 0) << to_one;
        ASSERT_EQ(::stat(to_two.substr(1, to_two.size() - 2).c_str(), &two_file), 0) << to_two;
        EXPECT_EQ(one_file.st_ino, two_file.st_ino);
        // Group-writable, so that binkd, a member of the same group, can read and delete them.
        EXPECT_EQ(one_file.st_mode & 0777, 0664u);
        for (Board* b : members) ASSERT_TRUE(b->poll(binkd_, "21:1/100"));
        for (Board* b : members) {
            Board::Result r = b->league("receive");
            ASSERT_EQ(r.code, 0) << b->name << ": " << r.err;
            EXPECT_EQ(r.out + r.err, "") << b->name;
        }
        // binkd deleted what it sent.
        EXPECT_TRUE(one_.files_in(one_.mail.file("outb/zvleague")).empty());
        if (!second_member_away) {
            EXPECT_TRUE(hub_.files_in(hub_.mail.file("outb/zvleague")).empty());
        }
    }

    void expect_every_board_listed(const std::string& where) {
        std::vector<Expected> all = all_of({&hub_, &one_, &two_});
        for (Board* b : {&one_, &two_, &hub_}) {
            expect_bulletin_lists(read_file(b->door.file("league")), all, where + ", " + b->name);
            std::string colour = read_file(b->door.file("leagueg"));
            EXPECT_NE(colour.find("\x1b[1;32m"), std::string::npos) << b->name;
        }
    }

    std::string binkd_;
    std::string last_hub_errors_;
    Board hub_{league_users(), "21:1/100", "00010064", "Hub Hall"};
    Board one_{league_users(), "21:1/101", "00010065", "First Member BBS"};
    Board two_{league_users(), "21:1/102", "00010066", "Second Member BBS"};
    Board stranger_{league_users(), "21:1/103", "00010067", "Stranger"};
};

TEST_F(LeagueOverBinkd, ScoresTravelToTheHubAndTheTableToEveryMemberOverPasswordedSessions) {
    // The same name on two boards is two players; a player without a win is sent but not listed.
    hub_.players(
        stats_file({{"SYSOP", 0, 0, 0}, {"Dora Hub", 6, 3, 1700}, {"Anna Berg", 2, 1, 500}}));
    one_.players(
        stats_file({{"SYSOP", 0, 0, 0}, {"Anna Berg", 5, 2, 1200}, {"No Wins", 4, 0, -40}}));
    two_.players(
        stats_file({{"SYSOP", 0, 0, 0}, {"Cy Two", 9, 5, 2600}, {"Anna Berg", 1, 1, 500}}));
    visit(one_, "n\r", false);
    EXPECT_GT(read_stats(one_.door.file("zorvane.usr")).front().games, 0);
    ASSERT_NO_FATAL_FAILURE(round());
    expect_every_board_listed("first round");

    // Second round: a new visit on the first member (which now offers the league's
    // standings), new figures on the second, a player gone from the hub.
    visit(one_, "y\r", true);
    two_.players(stats_file({{"SYSOP", 0, 0, 0},
                             {"Cy Two", 12, 6, 3400},
                             {"Anna Berg", 3, 2, 1050},
                             {"New Face", 1, 1, 500}}));
    hub_.players(stats_file({{"SYSOP", 0, 0, 0}, {"Dora Hub", 7, 4, 2200}}));
    ASSERT_NO_FATAL_FAILURE(round());
    expect_every_board_listed("second round");
    EXPECT_EQ(read_file(one_.door.file("league")).find("Anna Berg                Hub Hall"),
              std::string::npos);
}

TEST_F(LeagueOverBinkd, AMemberAwayForFiveRoundsHasOneTableWaitingAndARestoredTableCatchesUp) {
    one_.players(stats_file({{"Anna Berg", 5, 2, 1200}}));
    two_.players(stats_file({{"Cy Two", 9, 5, 2600}}));
    hub_.players(stats_file({{"Dora Hub", 6, 3, 1700}}));
    ASSERT_NO_FATAL_FAILURE(round());
    const std::string first_table = read_file(one_.door.file("league.tbl"));
    // Five rounds without the second member, the hub's figures new in each.
    for (int away = 1; away <= 5; ++away) {
        hub_.players(stats_file({{"Dora Hub", 6 + away, 3 + away, 1700 + 100 * away}}));
        ASSERT_NO_FATAL_FAILURE(round(true));
        EXPECT_NE(last_hub_errors_.find("21:1/102 sent nothing for " + std::to_string(away) +
                                        " round(s) of the table"),
                  std::string::npos)
            << last_hub_errors_;
        // One table waits for it, the newest: listed once, one file in the spool.
        const std::string flow = read_file(hub_.mail.file("outb/00010066.flo"));
        EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 1) << flow;
        std::vector<std::string> waiting;
        for (const std::string& name : hub_.files_in(hub_.mail.file("outb/zvleague"))) {
            if (name.find("-21.1.102.zlp") != std::string::npos) waiting.push_back(name);
        }
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(flow, "^" + hub_.mail.file("outb/zvleague/" + waiting[0]) + "\n");
    }
    ASSERT_TRUE(two_.poll(binkd_, "21:1/100"));
    EXPECT_EQ(two_.files_in(two_.mail.file("inb")).size(), 1u);
    Board::Result back = two_.league("receive");
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("outb/zvleague")).empty());
    expect_every_board_listed("after five rounds away");

    // The first member restores the league.tbl of the first round: its next packet is older
    // than one the hub took, refused, and the refusal says why; the next table tells the member
    // where to go on from, and its packet after that is taken.
    write_file(one_.door.file("league.tbl"), first_table);
    one_.players(stats_file({{"Anna Berg", 7, 3, 1500}}));
    ASSERT_EQ(one_.league("send").code, 0);
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    hub_.players(stats_file({{"Dora Hub", 20, 10, 5000}}));
    Board::Result stale = hub_.league("receive");
    EXPECT_EQ(stale.code, 1) << stale.err;
    EXPECT_NE(stale.err.find("replayed or stale"), std::string::npos) << stale.err;
    EXPECT_NE(stale.err.find("restored an older league.tbl"), std::string::npos) << stale.err;
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    Board::Result told = one_.league("receive");
    EXPECT_EQ(told.code, 0) << told.err;
    EXPECT_NE(told.err.find("restored from an older copy?); this board's next packet carries"),
              std::string::npos)
        << told.err;
    ASSERT_NO_FATAL_FAILURE(round());
    expect_every_board_listed("after the restored table");
}

TEST_F(LeagueOverBinkd, ForgedForeignTruncatedReplayedAndNonSecurePacketsChangeNothing) {
    one_.players(stats_file({{"Anna Berg", 5, 2, 1200}}));
    two_.players(stats_file({{"Cy Two", 9, 5, 2600}}));
    hub_.players(stats_file({{"Dora Hub", 6, 3, 1700}}));

    const league::SecretKey one_key = one_.secret_key();
    const league::SecretKey two_key = two_.secret_key();
    const league::SecretKey hub_key = hub_.secret_key();
    league::SecretKey no_board_key;
    league::PublicKey no_board_public{};
    league::make_key_pair(no_board_key, no_board_public);
    // The first member's first packet, kept to be replayed later.
    Board::Result first_send = one_.league("send");
    ASSERT_EQ(first_send.code, 0) << first_send.err;
    std::vector<std::string> spooled = one_.files_in(one_.mail.file("outb/zvleague"));
    ASSERT_EQ(spooled.size(), 1u);
    const std::string first_packet = read_file(one_.mail.file("outb/zvleague/" + spooled[0]));
    ASSERT_NO_FATAL_FAILURE(round());
    const std::string table_before = read_file(hub_.door.file("league.tbl"));
    const std::string member_table_before = read_file(one_.door.file("league.tbl"));
    expect_every_board_listed("before the bad packets");

    // Bad packets for the hub, sent by the first member over its passworded link...
    const std::string header =
        "ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/101\nto 21:1/100\n"
        "kind scores\nseq 99999999999\nboard 21:1/101 First Member BBS\n"
        "player 21:1/101 99 99 49000 12-26-26 Anna Berg\n";
    auto for_board = [&](const std::string& address) {
        std::string text = header;
        for (std::size_t at; (at = text.find("21:1/101")) != std::string::npos;) {
            text.replace(at, 8, address);
        }
        return text;
    };
    std::string foreign = header;
    foreign.replace(foreign.find("league DICE"), 11, "league POKER");
    std::string damaged = signed_with(one_key, header);
    damaged.replace(damaged.find("49000"), 5, "48999");
    // The second member's board with its players' figures raised, as the first member writes
    // it: with its own key, in its own session.
    std::string other_member = for_board("21:1/102");
    other_member.replace(other_member.find("First Member BBS"), 16, "Second Member BBS");
    other_member.replace(other_member.find("Anna Berg"), 9, "Cy Two");
    // The format before packets were signed: a correct CRC is all it takes.
    std::string unsigned_header = header;
    unsigned_header.replace(0, 16, "ZORVANE-LEAGUE 1");
    // The format signed with a key the two boards shared (HMAC-SHA256 in hex).
    std::string shared_key_header = header;
    shared_key_header.replace(0, 16, "ZORVANE-LEAGUE 2");
    const std::string shared_key =
        with_check(shared_key_header) + "mac " + std::string(64, 'e') + "\n";
    const std::map<std::string, std::string> bad = {
        {"dice-othermember.zlp", signed_with(one_key, other_member)},
        {"dice-wrongkey.zlp", signed_with(no_board_key, header)},
        {"dice-unsigned.zlp", with_check(unsigned_header)},
        {"dice-sharedkey.zlp", shared_key},
        {"dice-forged.zlp", damaged},
        {"dice-stranger.zlp", signed_with(one_key, for_board("21:1/109"))},
        {"dice-foreign.zlp", signed_with(one_key, foreign)},
        {"dice-truncated.zlp", signed_with(one_key, header).substr(0, 150)},
        {"dice-oversized.zlp", std::string(5u << 20, 'x')},
    };
    std::string flow;
    for (const auto& [name, bytes] : bad) {
        one_.write_for_binkd(one_.mail.file("bad/" + name), bytes);
        flow += "^" + one_.mail.file("bad/" + name) + "\n";
    }
    // ...the replayed packet, and in a second session another packet under its name with the
    // same sequence (binkd skips a file it already has of the same name and size): it finds
    // the name taken in the inbound and arrives with binkd's ".1".
    one_.write_for_binkd(one_.mail.file("copy/" + spooled[0]), first_packet);
    flow += "^" + one_.mail.file("copy/" + spooled[0]) + "\n";
    one_.write_for_binkd(one_.mail.file("outb/00010064.flo"), flow);
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    std::string first_seq = first_packet.substr(first_packet.find("\nseq ") + 5);
    first_seq = first_seq.substr(0, first_seq.find('\n'));
    std::string same_seq = header;
    same_seq.replace(same_seq.find("seq 99999999999"), 15, "seq " + first_seq);
    one_.write_for_binkd(one_.mail.file("copy/" + spooled[0]), signed_with(one_key, same_seq));
    one_.write_for_binkd(one_.mail.file("outb/00010064.flo"),
                         "^" + one_.mail.file("copy/" + spooled[0]) + "\n");
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    EXPECT_TRUE(fs::exists(hub_.mail.file("inb/" + spooled[0] + ".1"))) << hub_.log();
    // ...and a well-formed packet from a session without a password.
    stranger_.write_for_binkd(stranger_.mail.file("spool/dice-nopassword.zlp"),
                              signed_with(one_key, header));
    stranger_.write_for_binkd(stranger_.mail.file("outb/00010064.flo"),
                              "^" + stranger_.mail.file("spool/dice-nopassword.zlp") + "\n");
    ASSERT_TRUE(stranger_.poll(binkd_, "21:1/100"));
    ASSERT_TRUE(fs::exists(hub_.mail.file("inb-unsecure/dice-nopassword.zlp"))) << hub_.log();
    // Each arrived in the secure inbound, but for the last.
    for (const auto& [name, bytes] : bad) {
        EXPECT_TRUE(fs::exists(hub_.mail.file("inb/" + name))) << name << "\n" << hub_.log();
    }

    Board::Result hub = hub_.league("receive");
    EXPECT_EQ(hub.code, 1) << hub.err;
    for (const auto& [name, bytes] : bad) {
        EXPECT_NE(hub.err.find(name), std::string::npos) << name << "\n" << hub.err;
    }
    for (const std::string& name :
         {std::string("dice-nopassword.zlp"), spooled[0] + ":", spooled[0] + ".1:"}) {
        EXPECT_NE(hub.err.find(name), std::string::npos) << name << "\n" << hub.err;
    }
    for (const char* reason : {
             "dice-othermember.zlp: refused: not signed with 21:1/102's key",
             "dice-wrongkey.zlp: refused: not signed with 21:1/101's key",
             "dice-unsigned.zlp: refused: an unsigned packet of version 1",
             "dice-sharedkey.zlp: refused: a packet of the older version 2, signed with a shared "
             "key",
             "dice-forged.zlp: refused: damaged",
             "not a member",
             "of league POKER",
             "non-secure",
             "replayed",
         }) {
        EXPECT_NE(hub.err.find(reason), std::string::npos) << reason << "\n" << hub.err;
    }
    const std::vector<std::string> secrets = {read_file(one_.door.file("league.key")),
                                              read_file(two_.door.file("league.key")),
                                              read_file(hub_.door.file("league.key"))};
    for (const std::string& secret : secrets) {
        const std::string line = secret.substr(0, secret.find('\n'));
        EXPECT_EQ((hub.err + hub.out).find(line), std::string::npos) << hub.err;
    }
    EXPECT_EQ(read_file(hub_.door.file("league.tbl")), table_before);
    EXPECT_EQ(hub_.files_in(hub_.door.file("league.bad")).size(), 12u);
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("inb")).empty());
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("inb-unsecure")).empty());
    // Nothing changed, so nothing new was queued for the members.
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("outb/zvleague")).empty());

    // At a member: a table that claims to be the hub's, which the second member writes with
    // its own key and sends over its passworded link to the first...
    std::string forged_table =
        "ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/100\nto *\n"
        "kind table\nseq 99999999999\nboard 21:1/102 Second Member BBS\n"
        "player 21:1/102 1 1 999999 12-26-26 Cheat\n";
    two_.write_for_binkd(two_.mail.file("bad/dice-hubforged.zlp"),
                         signed_with(two_key, forged_table));
    two_.write_for_binkd(two_.mail.file("outb/00010065.flo"),
                         "^" + two_.mail.file("bad/dice-hubforged.zlp") + "\n");
    ASSERT_TRUE(two_.poll(binkd_, "21:1/101"));
    ASSERT_TRUE(fs::exists(one_.mail.file("inb/dice-hubforged.zlp"))) << one_.log();
    // ...a table from a board that is not the hub, and the hub's table replayed.
    std::string not_hub =
        "ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/102\nto *\n"
        "kind table\nseq 99999999999\nboard 21:1/102 Second Member BBS\n"
        "player 21:1/102 1 1 999999 12-26-26 Cheat\n";
    write_file(one_.mail.file("inb/dice-nothub.zlp"), signed_with(two_key, not_hub));
    // The hub's own table signed by the hub, with the sequence the member already took.
    std::string replayed_table = member_table_before;  // the store names the hub's sequence
    std::string taken = replayed_table.substr(replayed_table.find("taken 21:1/100 ") + 15);
    taken = taken.substr(0, taken.find('\n'));
    std::string hub_table =
        "ZORVANE-LEAGUE 3\nleague DICE\nfrom 21:1/100\nto *\n"
        "kind table\nseq " +
        taken + "\n";
    write_file(one_.mail.file("inb/dice-replayed.zlp"), signed_with(hub_key, hub_table));
    Board::Result member = one_.league("receive");
    EXPECT_EQ(member.code, 1) << member.err;
    EXPECT_NE(member.err.find("dice-hubforged.zlp: refused: not signed with 21:1/100's key"),
              std::string::npos)
        << member.err;
    EXPECT_NE(member.err.find("dice-nothub.zlp: refused: from 21:1/102, which is not the hub"),
              std::string::npos)
        << member.err;
    EXPECT_NE(member.err.find("dice-replayed.zlp: refused: replayed"), std::string::npos)
        << member.err;

    EXPECT_EQ(read_file(one_.door.file("league.tbl")), member_table_before);
    expect_every_board_listed("after the bad packets");
    // No file of the league holds a secret key.
    for (Board* b : {&hub_, &one_, &two_}) {
        for (const char* file : {"league", "leagueg", "league.tbl", "league.ini"}) {
            std::string text = read_file(b->door.file(file));
            for (const std::string& secret : secrets) {
                EXPECT_EQ(text.find(secret.substr(0, 40)), std::string::npos)
                    << b->name << " " << file;
            }
        }
    }
}

}  // namespace
