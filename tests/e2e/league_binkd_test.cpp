// SPDX-License-Identifier: MIT
// The InterBBS league end to end over three real binkd mailers on loopback: a hub (21:1/100)
// and two members, each with its own binkd on a port probed free, linked by session
// passwords. Players play on the boards (a real LOCAL visit of the door on one member, records
// written for the test elsewhere); doorleague sends, binkd polls carry the packets, the hub
// receives and queues the table, the members receive it, and both members' bulletins list
// every player of all three boards with his figures. A second round after new games updates
// the table with nothing doubled, and forged, foreign, truncated, replayed and non-secure
// packets change nothing, are moved aside and are named. Every packet is signed with the key
// its member shares with the hub: a member that speaks for another member (over its own
// passworded link, with its own key), or for the hub to another member, is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"
#include "support/temp_dir.h"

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

// The keys each member shares with the hub.
const std::string KEY_ONE = "b1Mr3m9wS0xAVDq2vVb1m5ZQwS6fCk1b3nq2Hk0pT8k=";
const std::string KEY_TWO = "Qz0n7Pp4Xw2Ld9vF6sKa1Rr8Ty3Ub5Nc0Ei7Ho2Jm4g=";

// CRC-32 of zip and PNG, written here again so that the test checks the format, not the code.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

std::string with_check(const std::string& body) {
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", body.size(),
                  static_cast<unsigned>(crc32(body)));
    return body + check;
}

// HMAC-SHA256 of the bytes with the key in hex, from Python's hmac module, so that the
// signature is checked against another implementation than doorleague's.
std::string python_hmac(const std::string& key, const std::string& bytes) {
    TempDir dir{"zvhmac"};
    write_file(dir.file("data"), bytes);
    DoorProcess p({ZV_DEBIAN_PYTHON,
                   {"-c",
                    "import hashlib, hmac, sys\n"
                    "print(hmac.new(sys.argv[1].encode(), open(sys.argv[2], 'rb').read(),"
                    " hashlib.sha256).hexdigest())",
                    key, dir.file("data")},
                   dir.path(),
                   {}});
    EXPECT_EQ(p.wait_exit(20000), 0) << p.errors();
    std::string hex = p.output();
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    EXPECT_EQ(hex.size(), 64u) << hex;
    return hex;
}

// The body with its check line and its signature with that key.
std::string signed_with(const std::string& key, const std::string& body) {
    std::string checked = with_check(body);
    return checked + "mac " + python_hmac(key, checked) + "\n";
}

struct Player {
    std::string name;
    int games;
    int wins;
    int points;
};

std::vector<std::uint8_t> stats_file(const std::vector<Player>& players) {
    std::vector<std::uint8_t> bytes;
    for (const Player& p : players) {
        PlayerStats r;
        r.bytes.fill(' ');
        r.set_name(p.name);
        r.set_games_played(p.games);
        r.set_games_won(p.wins);
        r.set_points(p.points);
        r.set_last_date("12-26-26");
        r.set_plays_today(1);
        bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    }
    return bytes;
}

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

// One board: its door directory (a BBS directory the door can visit in LOCAL), its mail
// folders and its binkd, started as a server and stopped with its whole process group.
struct Board {
    std::string address;
    std::string net_node;  // the flow file's name
    std::string name;
    int port = -1;
    bbs_fixture::BbsDir door;
    TempDir mail{"zvmail"};
    pid_t binkd = -1;

    Board(std::string a, std::string hex, std::string n)
        : address(std::move(a)), net_node(std::move(hex)), name(std::move(n)), port(free_port()) {
        for (const char* dir : {"out", "in", "insec", "tmp"}) fs::create_directory(mail.file(dir));
        door.write_pcboard_dat();
        bbs_fixture::UserFields sysop;
        sysop.door_flags = QUICK_ANSWER_FLAG | 1;
        door.write_users({sysop});
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            fs::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, door.file(screen));
        }
        // Up to 8 games per visit, plays per day 99.
        door.write("zorvane.cfg", "B\r\n" + name + "\r\nx\r\nx\r\nx\r\n8\r\n\r\n99\r\n");
    }
    ~Board() { stop(); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    std::string conf() const { return mail.file("binkd.conf"); }
    std::string log() const { return read_file(mail.file("binkd.log")); }

    // links: address, port and session password of each node this board talks to.
    void configure(const std::vector<std::tuple<std::string, int, std::string>>& links,
                   bool send_if_password = true) {
        std::ostringstream c;
        c << "domain fsxnet " << mail.file("out") << " 21\n"
          << "address " << address << "@fsxnet\n"
          << "sysname \"" << name << "\"\nsysop \"Operator\"\nlocation \"Loopback\"\n"
          << "nodeinfo 115200,TCP,BINKP\n"
          << "iport " << port << "\nlisten 127.0.0.1\n"
          << "inbound " << mail.file("in") << "\ninbound-nonsecure " << mail.file("insec")
          << "\ntemp-inbound " << mail.file("tmp") << "\n"
          << "log " << mail.file("binkd.log") << "\nloglevel 4\nconlog 0\n"
          << "pid-file " << mail.file("binkd.pid") << "\n"
          << (send_if_password ? "send-if-pwd\n" : "") << "try 1\nhold 0\n";
        for (const auto& [node, node_port, password] : links) {
            c << "node " << node << "@fsxnet 127.0.0.1:" << node_port << " " << password << "\n";
        }
        write_file(conf(), c.str());
    }

    // league.ini, readable by its owner only since it holds the keys.
    void league_ini(const std::string& extra) {
        door.write("league.ini", "# the test's league\nleague = dice\naddress = " + address +
                                     "\nhub = 21:1/100\noutbound = " + mail.file("out") +
                                     "\ninbound = " + mail.file("in") +
                                     "\ninbound_nonsecure = " + mail.file("insec") + "\n" + extra);
        fs::permissions(door.file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
    }

    // Starts binkd as a server and waits (at most 15 s) for its "listen on" line.
    ::testing::AssertionResult start(const std::string& binkd_path) {
        binkd = ::fork();
        if (binkd == 0) {
            ::setpgid(0, 0);
            int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            ::execl(binkd_path.c_str(), "binkd", "-s", conf().c_str(), static_cast<char*>(nullptr));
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
    Result league(const std::string& command) {
        DoorProcess p({door_runner::program_path("doorleague"), {command}, door.path(), {}});
        int code = p.wait_exit(60000);
        return {code, p.output(), p.errors()};
    }

    // One session: this board calls the other (binkd -p -P), bounded in time.
    ::testing::AssertionResult poll(const std::string& binkd_path, const std::string& other) {
        DoorProcess p({binkd_path, {"-p", "-P", other, conf()}, mail.path(), {}});
        int code = p.wait_exit(60000);
        if (code == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << name << " polling " << other << ": exit " << code << "\n"
               << log();
    }

    std::vector<std::string> files_in(const std::string& folder) const {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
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
        hub_.league_ini("members = 21:1/101 21:1/102\nkey 21:1/101 = " + KEY_ONE +
                        "\nkey 21:1/102 = " + KEY_TWO + "\n");
        one_.league_ini("key = " + KEY_ONE + "\n");
        two_.league_ini("key = " + KEY_TWO + "\n");
        for (Board* b : {&hub_, &one_, &two_}) ASSERT_TRUE(b->start(binkd_));
    }

    // A real LOCAL visit of the door: the operator plays until he wins a game (8 at most).
    void visit(Board& board, const std::string& league_answer, bool expect_offer) {
        DoorProcess door({door_runner::program_path("doorgame"),
                          {"zorvane.cfg", board.door.path(), "LOCAL"},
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

    // send on every board, the members' polls, receive on the hub, the polls again, receive
    // on the members.
    void round() {
        for (Board* b : {&one_, &two_, &hub_}) {
            Board::Result r = b->league("send");
            ASSERT_EQ(r.code, 0) << b->name << ": " << r.err;
        }
        ASSERT_TRUE(fs::exists(one_.mail.file("out/00010064.flo")));
        ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
        ASSERT_TRUE(two_.poll(binkd_, "21:1/100"));
        Board::Result hub = hub_.league("receive");
        ASSERT_EQ(hub.code, 0) << hub.err;
        // One copy for each member, each in the flow file of its own node.
        std::string to_one = read_file(hub_.mail.file("out/00010065.flo"));
        std::string to_two = read_file(hub_.mail.file("out/00010066.flo"));
        ASSERT_EQ(to_one.substr(0, 1), "^");
        ASSERT_EQ(to_two.substr(0, 1), "^");
        EXPECT_NE(to_one, to_two);
        ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
        ASSERT_TRUE(two_.poll(binkd_, "21:1/100"));
        for (Board* b : {&one_, &two_}) {
            Board::Result r = b->league("receive");
            ASSERT_EQ(r.code, 0) << b->name << ": " << r.err;
        }
        // binkd deleted what it sent.
        EXPECT_TRUE(one_.files_in(one_.mail.file("out/zvleague")).empty());
        EXPECT_TRUE(hub_.files_in(hub_.mail.file("out/zvleague")).empty());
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
    Board hub_{"21:1/100", "00010064", "Hub Hall"};
    Board one_{"21:1/101", "00010065", "First Member BBS"};
    Board two_{"21:1/102", "00010066", "Second Member BBS"};
    Board stranger_{"21:1/103", "00010067", "Stranger"};
};

TEST_F(LeagueOverBinkd, ScoresTravelToTheHubAndTheTableToEveryMemberOverPasswordedSessions) {
    // The same name on two boards is two players; a player without a win is sent but not listed.
    hub_.door.write_bytes(
        "zorvane.usr",
        stats_file({{"SYSOP", 0, 0, 0}, {"Dora Hub", 6, 3, 1800}, {"Anna Berg", 2, 1, 500}}));
    one_.door.write_bytes(
        "zorvane.usr",
        stats_file({{"SYSOP", 0, 0, 0}, {"Anna Berg", 5, 2, 1200}, {"No Wins", 4, 0, -40}}));
    two_.door.write_bytes(
        "zorvane.usr",
        stats_file({{"SYSOP", 0, 0, 0}, {"Cy Two", 9, 4, 2600}, {"Anna Berg", 1, 1, 500}}));
    visit(one_, "n\r", false);
    EXPECT_GT(read_stats(one_.door.file("zorvane.usr")).front().games, 0);
    ASSERT_NO_FATAL_FAILURE(round());
    expect_every_board_listed("first round");

    // Second round: a new visit on the first member (which now offers the league's
    // standings), new figures on the second, a player gone from the hub.
    visit(one_, "y\r", true);
    two_.door.write_bytes("zorvane.usr", stats_file({{"SYSOP", 0, 0, 0},
                                                     {"Cy Two", 12, 6, 3400},
                                                     {"Anna Berg", 3, 2, 1100},
                                                     {"New Face", 1, 1, 500}}));
    hub_.door.write_bytes("zorvane.usr",
                          stats_file({{"SYSOP", 0, 0, 0}, {"Dora Hub", 7, 4, 2300}}));
    ASSERT_NO_FATAL_FAILURE(round());
    expect_every_board_listed("second round");
    EXPECT_EQ(read_file(one_.door.file("league")).find("Anna Berg                Hub Hall"),
              std::string::npos);
}

TEST_F(LeagueOverBinkd, ForgedForeignTruncatedReplayedAndNonSecurePacketsChangeNothing) {
    one_.door.write_bytes("zorvane.usr", stats_file({{"Anna Berg", 5, 2, 1200}}));
    two_.door.write_bytes("zorvane.usr", stats_file({{"Cy Two", 9, 4, 2600}}));
    hub_.door.write_bytes("zorvane.usr", stats_file({{"Dora Hub", 6, 3, 1800}}));

    // The first member's first packet, kept to be replayed later.
    ASSERT_EQ(one_.league("send").code, 0);
    std::vector<std::string> spooled = one_.files_in(one_.mail.file("out/zvleague"));
    ASSERT_EQ(spooled.size(), 1u);
    const std::string first_packet = read_file(one_.mail.file("out/zvleague/" + spooled[0]));
    ASSERT_NO_FATAL_FAILURE(round());
    const std::string table_before = read_file(hub_.door.file("league.tbl"));
    const std::string member_table_before = read_file(one_.door.file("league.tbl"));
    expect_every_board_listed("before the bad packets");

    // Bad packets for the hub, sent by the first member over its passworded link...
    const std::string header =
        "ZORVANE-LEAGUE 2\nleague DICE\nfrom 21:1/101\nto 21:1/100\n"
        "kind scores\nseq 99999999999\nboard 21:1/101 First Member BBS\n"
        "player 21:1/101 99 99 999999 12-26-26 Anna Berg\n";
    auto for_board = [&](const std::string& address) {
        std::string text = header;
        for (std::size_t at; (at = text.find("21:1/101")) != std::string::npos;) {
            text.replace(at, 8, address);
        }
        return text;
    };
    std::string foreign = header;
    foreign.replace(foreign.find("league DICE"), 11, "league POKER");
    std::string damaged = signed_with(KEY_ONE, header);
    damaged.replace(damaged.find("999999"), 6, "999998");
    // The second member's board with its players' figures raised, as the first member writes
    // it: with its own key, in its own session.
    std::string other_member = for_board("21:1/102");
    other_member.replace(other_member.find("First Member BBS"), 16, "Second Member BBS");
    other_member.replace(other_member.find("Anna Berg"), 9, "Cy Two");
    // The format before packets were signed: a correct CRC is all it takes.
    std::string unsigned_header = header;
    unsigned_header.replace(0, 16, "ZORVANE-LEAGUE 1");
    const std::map<std::string, std::string> bad = {
        {"dice-othermember.zlp", signed_with(KEY_ONE, other_member)},
        {"dice-wrongkey.zlp", signed_with("a+key+the+hub+does+not+have+for+anyone=", header)},
        {"dice-unsigned.zlp", with_check(unsigned_header)},
        {"dice-forged.zlp", damaged},
        {"dice-stranger.zlp", signed_with(KEY_ONE, for_board("21:1/109"))},
        {"dice-foreign.zlp", signed_with(KEY_ONE, foreign)},
        {"dice-truncated.zlp", signed_with(KEY_ONE, header).substr(0, 150)},
        {"dice-oversized.zlp", std::string(5u << 20, 'x')},
    };
    std::string flow;
    fs::create_directory(one_.mail.file("bad"));
    for (const auto& [name, bytes] : bad) {
        write_file(one_.mail.file("bad/" + name), bytes);
        flow += "^" + one_.mail.file("bad/" + name) + "\n";
    }
    // ...the replayed packet, and in a second session another packet under its name with the
    // same sequence (binkd skips a file it already has of the same name and size): it finds
    // the name taken in the inbound and arrives with binkd's ".1".
    fs::create_directory(one_.mail.file("copy"));
    write_file(one_.mail.file("copy/" + spooled[0]), first_packet);
    flow += "^" + one_.mail.file("copy/" + spooled[0]) + "\n";
    write_file(one_.mail.file("out/00010064.flo"), flow);
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    std::string first_seq = first_packet.substr(first_packet.find("\nseq ") + 5);
    first_seq = first_seq.substr(0, first_seq.find('\n'));
    std::string same_seq = header;
    same_seq.replace(same_seq.find("seq 99999999999"), 15, "seq " + first_seq);
    write_file(one_.mail.file("copy/" + spooled[0]), signed_with(KEY_ONE, same_seq));
    write_file(one_.mail.file("out/00010064.flo"),
               "^" + one_.mail.file("copy/" + spooled[0]) + "\n");
    ASSERT_TRUE(one_.poll(binkd_, "21:1/100"));
    EXPECT_TRUE(fs::exists(hub_.mail.file("in/" + spooled[0] + ".1"))) << hub_.log();
    // ...and a well-formed packet from a session without a password.
    fs::create_directory(stranger_.mail.file("spool"));
    write_file(stranger_.mail.file("spool/dice-nopassword.zlp"), signed_with(KEY_ONE, header));
    write_file(stranger_.mail.file("out/00010064.flo"),
               "^" + stranger_.mail.file("spool/dice-nopassword.zlp") + "\n");
    ASSERT_TRUE(stranger_.poll(binkd_, "21:1/100"));
    ASSERT_TRUE(fs::exists(hub_.mail.file("insec/dice-nopassword.zlp"))) << hub_.log();
    // Each arrived in the secure inbound, but for the last.
    for (const auto& [name, bytes] : bad) {
        EXPECT_TRUE(fs::exists(hub_.mail.file("in/" + name))) << name << "\n" << hub_.log();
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
             "dice-forged.zlp: refused: damaged",
             "not a member",
             "of league POKER",
             "non-secure",
             "replayed",
         }) {
        EXPECT_NE(hub.err.find(reason), std::string::npos) << reason << "\n" << hub.err;
    }
    for (const std::string& key : {KEY_ONE, KEY_TWO}) {
        EXPECT_EQ(hub.err.find(key), std::string::npos) << hub.err;
        EXPECT_EQ(hub.out.find(key), std::string::npos) << hub.out;
    }
    EXPECT_EQ(read_file(hub_.door.file("league.tbl")), table_before);
    EXPECT_EQ(hub_.files_in(hub_.door.file("league.bad")).size(), 11u);
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("in")).empty());
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("insec")).empty());
    // Nothing changed, so nothing new was queued for the members.
    EXPECT_TRUE(hub_.files_in(hub_.mail.file("out/zvleague")).empty());

    // At a member: a table that claims to be the hub's, which the second member writes with
    // its own key and sends over its passworded link to the first...
    std::string forged_table =
        "ZORVANE-LEAGUE 2\nleague DICE\nfrom 21:1/100\nto 21:1/101\n"
        "kind table\nseq 99999999999\nboard 21:1/102 Second Member BBS\n"
        "player 21:1/102 1 1 999999 12-26-26 Cheat\n";
    fs::create_directory(two_.mail.file("bad"));
    write_file(two_.mail.file("bad/dice-hubforged.zlp"), signed_with(KEY_TWO, forged_table));
    write_file(two_.mail.file("out/00010065.flo"),
               "^" + two_.mail.file("bad/dice-hubforged.zlp") + "\n");
    ASSERT_TRUE(two_.poll(binkd_, "21:1/101"));
    ASSERT_TRUE(fs::exists(one_.mail.file("in/dice-hubforged.zlp"))) << one_.log();
    // ...a table from a board that is not the hub, and the hub's table replayed.
    std::string not_hub =
        "ZORVANE-LEAGUE 2\nleague DICE\nfrom 21:1/102\nto 21:1/101\n"
        "kind table\nseq 99999999999\nboard 21:1/102 Second Member BBS\n"
        "player 21:1/102 1 1 999999 12-26-26 Cheat\n";
    write_file(one_.mail.file("in/dice-nothub.zlp"), signed_with(KEY_TWO, not_hub));
    std::string replayed_table = member_table_before;  // the store names the hub's sequence
    std::string taken = replayed_table.substr(replayed_table.find("taken 21:1/100 ") + 15);
    taken = taken.substr(0, taken.find('\n'));
    std::string hub_table =
        "ZORVANE-LEAGUE 2\nleague DICE\nfrom 21:1/100\nto 21:1/101\n"
        "kind table\nseq " +
        taken + "\n";
    write_file(one_.mail.file("in/dice-replayed.zlp"), signed_with(KEY_ONE, hub_table));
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
    EXPECT_EQ(member.err.find(KEY_ONE), std::string::npos) << member.err;
    EXPECT_EQ(read_file(one_.door.file("league.tbl")), member_table_before);
    expect_every_board_listed("after the bad packets");
    for (Board* b : {&hub_, &one_, &two_}) {
        for (const char* file : {"league", "leagueg", "league.tbl"}) {
            std::string text = read_file(b->door.file(file));
            EXPECT_EQ(text.find(KEY_ONE), std::string::npos) << b->name << " " << file;
            EXPECT_EQ(text.find(KEY_TWO), std::string::npos) << b->name << " " << file;
        }
    }
    EXPECT_EQ(first_packet.find(KEY_ONE), std::string::npos);
}

TEST(LeagueCommandLine, HelpVersionAndAWrongCommandLine) {
    TempDir dir;
    DoorProcess help({door_runner::program_path("doorleague"), {"--help"}, dir.path(), {}});
    EXPECT_EQ(help.wait_exit(), 0);
    EXPECT_NE(help.output().find("Usage: doorleague [options] send | receive"), std::string::npos);
    DoorProcess version({door_runner::program_path("doorleague"), {"--version"}, dir.path(), {}});
    EXPECT_EQ(version.wait_exit(), 0);
    EXPECT_EQ(version.output().rfind("doorleague (Zorvane) ", 0), 0u) << version.output();
    DoorProcess wrong({door_runner::program_path("doorleague"), {"sned"}, dir.path(), {}});
    EXPECT_EQ(wrong.wait_exit(), 2);
    EXPECT_NE(wrong.errors().find("Usage:"), std::string::npos);
    // No league.ini: a failure that names it, and nothing written.
    DoorProcess none({door_runner::program_path("doorleague"), {"send"}, dir.path(), {}});
    EXPECT_EQ(none.wait_exit(), 3);
    EXPECT_NE(none.errors().find("league.ini"), std::string::npos);
    dir.write("league.ini", "league = dice\naddress = 21:1/101\n");
    fs::permissions(dir.file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
    DoorProcess bad({door_runner::program_path("doorleague"), {"receive"}, dir.path(), {}});
    EXPECT_EQ(bad.wait_exit(), 2);
    EXPECT_NE(bad.errors().find("league.ini"), std::string::npos);
    EXPECT_FALSE(dir.exists("league.tbl"));
    // league.ini holds the key: group or others may not read it. The refusal names the file
    // and never the key.
    fs::create_directory(dir.file("in"));
    dir.write("league.ini",
              "league = dice\naddress = 21:1/101\nhub = 21:1/100\noutbound = " + dir.file("out") +
                  "\ninbound = " + dir.file("in") + "\nkey = " + KEY_ONE + "\n");
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    for (fs::perms others : {fs::perms::group_read, fs::perms::others_read}) {
        fs::permissions(dir.file("league.ini"), owner | others);
        DoorProcess open({door_runner::program_path("doorleague"), {"receive"}, dir.path(), {}});
        EXPECT_EQ(open.wait_exit(), 2);
        EXPECT_NE(open.errors().find("league.ini: readable by group or others"), std::string::npos)
            << open.errors();
        EXPECT_NE(open.errors().find("chmod 600"), std::string::npos) << open.errors();
        EXPECT_EQ(open.errors().find(KEY_ONE), std::string::npos) << open.errors();
        EXPECT_FALSE(dir.exists("league.tbl"));
    }
    // A member whose hub has sent nothing yet writes no bulletin: the door offers no league.
    fs::permissions(dir.file("league.ini"), owner);
    DoorProcess first({door_runner::program_path("doorleague"), {"receive"}, dir.path(), {}});
    EXPECT_EQ(first.wait_exit(), 0) << first.errors();
    EXPECT_FALSE(dir.exists("league"));
    EXPECT_FALSE(dir.exists("leagueg"));
}

}  // namespace
