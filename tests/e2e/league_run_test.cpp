// SPDX-License-Identifier: MIT
// The real doorleague on one board's files, without a mailer: its command line, the files that
// decide whom it trusts (league.ini and league.key: their modes, owners and links), what it
// leaves in the outbound when it was killed before (a stale busy flag, a packet never listed),
// the players it takes when a board has more than a packet carries, the end of the sequence's
// range, and where a refused packet goes when the door directory lies on another file system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/player_stats_record.h"
#include "support/door_runner.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using door_runner::DoorProcess;

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result doorleague(const std::string& dir, const std::vector<std::string>& args) {
    DoorProcess p({door_runner::program_path("doorleague"), args, dir, {}});
    int code = p.wait_exit(60000);
    return {code, p.output(), p.errors()};
}

// A member board (21:1/101 of the hub 21:1/100): its door directory with its key pair and
// league.ini, its outbound and inbound in a mail folder beside it.
struct Member {
    TempDir door{"zvdoor"};
    TempDir mail{"zvmail"};
    std::string hub_key;

    explicit Member(const std::string& inbound = {}) {
        fs::create_directory(mail.file("outb"));
        fs::create_directory(mail.file("inb"));
        TempDir hub{"zvhub"};
        Result made = doorleague(hub.path(), {"keygen"});
        EXPECT_EQ(made.code, 0) << made.err;
        hub_key = made.out.substr(0, made.out.find('\n'));
        EXPECT_EQ(doorleague(door.path(), {"keygen"}).code, 0);
        ini(inbound.empty() ? mail.file("inb") : inbound);
    }

    void ini(const std::string& inbound) const {
        door.write("league.ini",
                   "league = dice\naddress = 21:1/101\nhub = 21:1/100\nhub_key = " + hub_key +
                       "\noutbound = " + mail.file("outb") + "\ninbound = " + inbound + "\n");
        fs::permissions(door.file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
    }

    std::string spool() const { return mail.file("outb/zvleague"); }
    std::string flow() const { return mail.file("outb/00010064.flo"); }
};

TEST(LeagueCommandLine, HelpVersionAndAWrongCommandLine) {
    TempDir dir;
    Result help = doorleague(dir.path(), {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: doorleague [options] send | receive | check | keygen | web"),
              std::string::npos);
    Result version = doorleague(dir.path(), {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("doorleague (Zorvane) ", 0), 0u) << version.out;
    Result wrong = doorleague(dir.path(), {"sned"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_NE(wrong.err.find("Usage:"), std::string::npos);
    // No league.ini: a usage fault that names it, and nothing written.
    for (const char* command : {"send", "receive"}) {
        Result none = doorleague(dir.path(), {command});
        EXPECT_EQ(none.code, 2) << command;
        EXPECT_NE(none.err.find("league.ini: not found"), std::string::npos) << none.err;
    }
    dir.write("league.ini", "league = dice\naddress = 21:1/101\n");
    fs::permissions(dir.file("league.ini"), fs::perms::owner_read | fs::perms::owner_write);
    Result bad = doorleague(dir.path(), {"receive"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("league.ini"), std::string::npos);
    EXPECT_FALSE(dir.exists("league.tbl"));
}

TEST(LeagueKeys, KeygenWritesAPrivateKeyOnceAndSendWantsOne) {
    Member m;
    struct stat st {};
    ASSERT_EQ(::stat(m.door.file("league.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string key = m.door.read("league.key");
    Result again = doorleague(m.door.path(), {"keygen"});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("league.key: there already"), std::string::npos) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(m.door.read("league.key"), key);
    // key_file moves the key; keygen writes it there, and send finds it there.
    fs::rename(m.door.file("league.key"), m.mail.file("board.key"));
    Result missing = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("league.key: no secret key: run `doorleague keygen`"),
              std::string::npos)
        << missing.err;
    m.door.write("league.ini",
                 m.door.read("league.ini") + "key_file = " + m.mail.file("board.key") + "\n");
    EXPECT_EQ(doorleague(m.door.path(), {"send"}).code, 0);
    fs::permissions(m.mail.file("board.key"), fs::perms::group_read, fs::perm_options::add);
    Result open = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(open.code, 2);
    EXPECT_NE(open.err.find("board.key: refused: group or others may read it (mode 0640)"),
              std::string::npos)
        << open.err;
    EXPECT_EQ(open.err.find(key.substr(0, 40)), std::string::npos);
    m.door.write("board.key", "not a key\n");
    fs::permissions(m.door.file("board.key"), fs::perms::owner_read | fs::perms::owner_write);
    m.door.write("league.ini", m.door.read("league.ini") + "key_file = board.key\n");
    Result broken = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(broken.code, 2);
    EXPECT_NE(broken.err.find("board.key: not a secret key"), std::string::npos) << broken.err;
}

// league.ini and league.key decide whom the league trusts: refused when anyone but their owner
// may write them (or read the key or league.ini), when another user owns them, or when reached
// through a link to such a file or a link of another user.
TEST(LeagueKeys, FilesOthersMayChangeAreRefusedNamingTheFileAndWhy) {
    Member m;
    const std::string ini = m.door.file("league.ini");
    struct Case {
        const char* file;
        fs::perms mode;
        const char* reason;
    } const cases[] = {
        {"league.ini", fs::perms(0644),
         "league.ini: refused: group or others may read it (mode 0644)"},
        {"league.ini", fs::perms(0640), "league.ini: refused: group or others may read it"},
        {"league.ini", fs::perms(0602), "league.ini: refused: group or others may write it"},
        {"league.ini", fs::perms(0620), "league.ini: refused: group or others may write it"},
        {"league.ini", fs::perms(0622), "league.ini: refused: group or others may write it"},
        {"league.key", fs::perms(0604), "league.key: refused: group or others may read it"},
        {"league.key", fs::perms(0660), "league.key: refused: group or others may write it"},
    };
    for (const Case& c : cases) {
        fs::permissions(m.door.file(c.file), c.mode);
        Result r = doorleague(m.door.path(), {"send"});
        EXPECT_EQ(r.code, 2) << c.file << " " << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("chmod 600 " + std::string(c.file)), std::string::npos) << r.err;
        fs::permissions(m.door.file(c.file), fs::perms(0600));
    }
    EXPECT_TRUE(names_in(m.spool()).empty());
    // A link of this user to a private league.ini is taken; to one others may write, refused.
    fs::rename(ini, m.mail.file("league.ini"));
    fs::create_symlink(m.mail.file("league.ini"), ini);
    EXPECT_EQ(doorleague(m.door.path(), {"send"}).code, 0);
    fs::permissions(m.mail.file("league.ini"), fs::perms(0622));
    Result linked = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(linked.code, 2);
    EXPECT_NE(linked.err.find("league.ini: refused: group or others may write it"),
              std::string::npos)
        << linked.err;
    fs::permissions(m.mail.file("league.ini"), fs::perms(0600));
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    // Root runs it: another user's file, or another user's link, is refused; root's own is not.
    const uid_t other = 64123;
    ASSERT_EQ(::lchown(ini.c_str(), other, other), 0);
    Result foreign_link = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(foreign_link.code, 2);
    EXPECT_NE(foreign_link.err.find("league.ini: refused: a symbolic link of another user"),
              std::string::npos)
        << foreign_link.err;
    fs::remove(ini);
    fs::rename(m.mail.file("league.ini"), ini);
    for (const char* file : {"league.ini", "league.key"}) {
        ASSERT_EQ(::chown(m.door.file(file).c_str(), other, other), 0);
        Result owned = doorleague(m.door.path(), {"send"});
        EXPECT_EQ(owned.code, 2) << file;
        EXPECT_NE(owned.err.find(std::string(file) + ": refused: owned by uid 64123, not by root"),
                  std::string::npos)
            << owned.err;
        ASSERT_EQ(::chown(m.door.file(file).c_str(), 0, 0), 0);
    }
    EXPECT_EQ(doorleague(m.door.path(), {"send"}).code, 0);
}

// A killed run leaves nothing that stalls the next: a busy flag whose process is gone is
// removed, a packet it wrote but never listed is removed, and one packet waits for the hub.
TEST(LeagueOutbound, AKilledRunStallsNothingAndOnePacketWaitsForTheHub) {
    Member m;
    ASSERT_EQ(doorleague(m.door.path(), {"send"}).code, 0);
    // A busy flag of a process that has ended, as a kill leaves it.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    m.mail.write("outb/00010064.bsy", std::to_string(gone) + "\n");
    // A packet written but never listed, and a line for a file of another program.
    m.mail.write("outb/zvleague/dice-21.1.101-1-21.1.100.zlp", "left by a killed run\n");
    m.door.write("echomail.pkt", "x");
    m.mail.write("outb/00010064.flo",
                 m.mail.read("outb/00010064.flo") + "^" + m.door.file("echomail.pkt") + "\n");
    Result r = doorleague(m.door.path(), {"-v", "send"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(m.mail.file("outb/00010064.bsy")));
    EXPECT_NE(r.out.find("00010064.bsy: removed, its process is gone"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player(s) queued for the hub 21:1/100, sequence 3"), std::string::npos)
        << r.out;
    EXPECT_EQ(names_in(m.spool()), std::vector<std::string>{"dice-21.1.101-3-21.1.100.zlp"});
    EXPECT_EQ(m.mail.read("outb/00010064.flo"), "^" + m.door.file("echomail.pkt") + "\n^" +
                                                    m.spool() + "/dice-21.1.101-3-21.1.100.zlp\n");
    struct stat st {};
    ASSERT_EQ(::stat(m.flow().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    ASSERT_EQ(::stat(m.spool().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02775u);
    // A flag of a process still running is waited on, and then nothing is queued.
    m.mail.write("outb/00010064.bsy", std::to_string(::getpid()) + "\n");
    Result busy = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(busy.code, 3);
    EXPECT_NE(busy.err.find("the mailer holds it (busy); nothing queued for 21:1/100"),
              std::string::npos)
        << busy.err;
    EXPECT_EQ(names_in(m.spool()), std::vector<std::string>{"dice-21.1.101-3-21.1.100.zlp"});
    fs::remove(m.mail.file("outb/00010064.bsy"));
    // Quiet when all goes well.
    Result quiet = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_EQ(names_in(m.spool()), std::vector<std::string>{"dice-21.1.101-5-21.1.100.zlp"});
}

// Another user's links at the spool and at league.bad/ are never written through: nothing is
// queued, and a refused packet goes to the league.bad/ beside the inbound.
TEST(LeagueOutbound, AnotherUsersLinksAtTheSpoolAndLeagueBadAreNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's links need root";
    Member m;
    TempDir elsewhere{"zvelse"};
    const uid_t other = 64123;
    fs::create_symlink(elsewhere.path(), m.spool());
    ASSERT_EQ(::lchown(m.spool().c_str(), other, other), 0);
    Result r = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("zvleague: refused: a symbolic link of another user"), std::string::npos)
        << r.err;
    EXPECT_TRUE(names_in(elsewhere.path()).empty());
    EXPECT_FALSE(fs::exists(m.flow()));

    fs::create_symlink(elsewhere.path(), m.door.file("league.bad"));
    ASSERT_EQ(::lchown(m.door.file("league.bad").c_str(), other, other), 0);
    m.mail.write("inb/dice-forged.zlp", "ZORVANE-LEAGUE 3\nnot a packet\n");
    Result refused = doorleague(m.door.path(), {"receive"});
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_NE(refused.err.find("moved to " + m.mail.file("league.bad/dice-forged.zlp")),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(names_in(elsewhere.path()).empty());
}

std::vector<std::uint8_t> winners(int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        PlayerStats r;
        r.bytes.fill(' ');
        r.set_name("Player " + std::to_string(i));
        r.set_games_played(10);
        r.set_games_won(1);
        // The last ones in the file have the most points.
        r.set_points(1000 + i);
        r.set_last_date("01-01-27");
        bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    }
    return bytes;
}

TEST(LeagueOutbound, ABoardOfMorePlayersThanAPacketCarriesSendsItsTopPlayers) {
    Member m;
    m.door.write_bytes("zorvane.usr", winners(605));
    Result r = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("5 player(s) left out: the league takes a board's 600 players with the "
                         "most points"),
              std::string::npos)
        << r.err;
    std::vector<std::string> spooled = names_in(m.spool());
    ASSERT_EQ(spooled.size(), 1u);
    const std::string packet = m.mail.read("outb/zvleague/" + spooled[0]);
    EXPECT_NE(packet.find(" 1604 01-01-27 Player 604\n"), std::string::npos);
    EXPECT_NE(packet.find(" 1005 01-01-27 Player 5\n"), std::string::npos);
    EXPECT_EQ(packet.find(" Player 4\n"), std::string::npos);
    EXPECT_EQ(packet.find(" Player 0\n"), std::string::npos);
}

TEST(LeagueOutbound, TheSequenceStopsAtTheEndOfItsRange) {
    Member m;
    ASSERT_EQ(doorleague(m.door.path(), {"send"}).code, 0);
    std::string table = m.door.read("league.tbl");
    const std::size_t at = table.find("\nseq ") + 5;
    table.replace(at, table.find('\n', at) - at, "9999999999999999999");
    table = table.substr(0, table.rfind("check "));
    // The store's check line, made anew for the changed body.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : table) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    char check[64];
    std::snprintf(check, sizeof check, "check %zu %08x\n", table.size(), c ^ 0xFFFFFFFFu);
    m.door.write("league.tbl", table + check);
    const std::vector<std::string> before = names_in(m.spool());
    Result r = doorleague(m.door.path(), {"send"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("league.tbl: the sequence 9999999999999999999 is the last a packet can "
                         "carry; nothing is sent"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(names_in(m.spool()), before);
}

// A refused packet is renamed, never copied: with the door directory on another file system
// than the inbound, it goes to league.bad/ beside the inbound with its mode and its inode.
TEST(LeagueInbound, ARefusedPacketStaysOnItsOwnFileSystem) {
    const std::string shm = "/dev/shm";
    struct stat tmp_st {};
    struct stat shm_st {};
    TempDir probe;
    if (::stat(shm.c_str(), &shm_st) != 0 || ::stat(probe.path().c_str(), &tmp_st) != 0 ||
        shm_st.st_dev == tmp_st.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
    }
    char pattern[] = "/dev/shm/zvinXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other_fs = pattern;
    fs::create_directory(other_fs + "/inb");
    {
        Member m(other_fs + "/inb");
        const std::string packet = other_fs + "/inb/dice-forged.zlp";
        {
            std::FILE* f = std::fopen(packet.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("ZORVANE-LEAGUE 3\nnot a packet\n", f);
            std::fclose(f);
        }
        ::chmod(packet.c_str(), 0600);
        struct stat before {};
        ASSERT_EQ(::stat(packet.c_str(), &before), 0);
        Result r = doorleague(m.door.path(), {"receive"});
        EXPECT_EQ(r.code, 1);
        const std::string placed = other_fs + "/league.bad/dice-forged.zlp";
        EXPECT_NE(r.err.find("dice-forged.zlp: refused: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("moved to " + placed), std::string::npos) << r.err;
        struct stat after {};
        ASSERT_EQ(::stat(placed.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 0777, 0600u);
        EXPECT_FALSE(fs::exists(packet));
        EXPECT_FALSE(fs::exists(m.door.file("league.bad/dice-forged.zlp")));
    }
    fs::remove_all(other_fs);
}

}  // namespace
