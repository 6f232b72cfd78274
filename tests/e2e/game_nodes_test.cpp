// SPDX-License-Identifier: MIT
// Several nodes play at once in one game directory: new players and the same players, each a
// real door process with its own BBS directory and a caller at the console. Every player's
// record must end up once, in its place, with every visit counted.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "door/door_log.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"

namespace {

using bbs_fixture::BbsDir;

// The three fields of a 48-byte zorvane.usr record that the test compares; the other bytes are not
// decoded.
struct Record {
    std::string name;
    std::int32_t played;
    std::int16_t plays_today;
};

// Cuts the file into 48-byte steps and decodes each one by fixed offsets. Bytes after the last
// whole record are dropped silently, so the caller has to check the file size itself.
std::vector<Record> read_records(const std::string& bytes) {
    std::vector<Record> records;
    for (std::size_t at = 0; at + 48 <= bytes.size(); at += 48) {
        auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        // Byte 0 holds the name's length. The cap of 24 keeps a damaged length from running into
        // the counter that starts at byte 25.
        std::size_t length = std::min<std::size_t>(u8(0), 24);
        Record r;
        r.name = bytes.substr(at + 1, length);
        // Little-endian: bytes 10, 0, 0, 0 give 10. The top byte is widened to unsigned first,
        // because shifting an int of 128 or more by 24 would reach the sign bit.
        r.played = static_cast<std::int32_t>(u8(25) | u8(26) << 8 | u8(27) << 16 |
                                             static_cast<std::uint32_t>(u8(28)) << 24);
        r.plays_today = static_cast<std::int16_t>(u8(42) | u8(43) << 8);
        records.push_back(r);
    }
    return records;
}

// Builds a record in the layout read_records decodes, with no plays today. The name may have at
// most 24 characters; a longer one would run into the counter at byte 25.
std::string old_record(std::string_view name, std::int32_t played) {
    std::string r(48, ' ');
    r[0] = static_cast<char>(name.size());
    r.replace(1, name.size(), name);
    for (int i = 0; i < 4; ++i) r[25 + i] = static_cast<char>((played >> (8 * i)) & 0xFF);
    r.replace(29, 4, std::string(4, '\0'));
    // Length byte of the eight-character date that follows it.
    r[33] = 8;
    r.replace(34, 8, "01-01-89");
    r.replace(42, 6, std::string(6, '\0'));
    return r;
}

TEST(GameNodes, ConcurrentVisitsKeepEveryRecordInItsPlace) {
    BbsDir game;
    game.write("zorvane.cfg", "B\r\nNodes BBS\r\n\r\n\r\n\r\n1\r\n\r\n99\r\n");
    for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
        std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, game.file(screen));
    }
    std::string sysop(48, '\0');
    sysop[0] = 5;
    sysop.replace(1, 5, "SYSOP");
    game.write("zorvane.usr", sysop + old_record("SHARED ONE", 10) + old_record("OLD TIMER", 4));

    // Two rounds of ten nodes: four new players, SHARED ONE on three nodes at once, SHARED
    // TWO (new) on two, and OLD TIMER.
    const std::vector<std::string> callers = {
        "NEW ONE",    "NEW TWO",    "NEW THREE",  "NEW FOUR",   "SHARED ONE",
        "SHARED ONE", "SHARED ONE", "SHARED TWO", "SHARED TWO", "OLD TIMER"};
    // Held by pointer and kept until the test ends, since the doors of both rounds run with these
    // paths.
    std::vector<std::unique_ptr<BbsDir>> nodes;
    for (const std::string& name : callers) {
        auto node = std::make_unique<BbsDir>();
        bbs_fixture::SysCaller caller = bbs_fixture::local_logon();
        caller.full_name = name;
        caller.first_name = name.substr(0, name.find(' '));
        caller.user_record_number = 1;
        // Logged on just now, with time to spare.
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        // Minutes since midnight, so 14:05 becomes 845; the text form below is made from the same
        // clock reading.
        caller.logon_minute = static_cast<std::int16_t>(local.tm_hour * 60 + local.tm_min);
        char logon[8];
        std::strftime(logon, sizeof logon, "%H:%M", &local);
        caller.logon_time = logon;
        caller.time_allowed = 120;
        node->write_pcboard_sys(caller);
        node->write_pcboard_dat();
        node->write_users({bbs_fixture::UserFields{}});
        nodes.push_back(std::move(node));
    }

    const int rounds = 2;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> threads;
        // Sized before any thread starts, so each thread writes only its own slot and needs no
        // lock. The -2 cannot pass for a clean exit.
        std::vector<int> codes(callers.size(), -2);
        std::vector<std::string> faults(callers.size());
        for (std::size_t i = 0; i < callers.size(); ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, i] {
                door_runner::DoorProcess door({door_runner::program_path("doorgame"),
                                               {"zorvane.cfg", nodes[i]->path()},
                                               game.path(),
                                               {}});
                game_visit::Plan plan;
                plan.strikes_before_quit = 0;
                game_visit::Account a = game_visit::play_visit(door, plan);
                // The totals below count one game per visit, so any other number is reported here
                // with the door's output.
                if (a.games != 1) {
                    faults[i] = "games " + std::to_string(a.games) + "\n" + door.output() + "\n" +
                                door.errors();
                }
                codes[i] = door.wait_exit(60000);
            });
        }
        // Results are read only after all ten doors have ended, and the next round starts from the
        // file they left.
        for (auto& t : threads) t.join();
        for (std::size_t i = 0; i < callers.size(); ++i) {
            EXPECT_EQ(codes[i], 0) << callers[i] << " round " << round;
            EXPECT_EQ(faults[i], "") << callers[i];
        }
    }

    std::vector<Record> records = read_records(game.read("zorvane.usr"));
    EXPECT_EQ(game.read("zorvane.usr").size() % 48, 0u);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].name, "SYSOP");
    EXPECT_EQ(records[1].name, "SHARED ONE");
    EXPECT_EQ(records[2].name, "OLD TIMER");
    std::map<std::string, int> visits;
    // A name listed several times adds up: SHARED ONE on three nodes over two rounds gives 6.
    for (const std::string& name : callers) visits[name] += rounds;
    std::map<std::string, int> seen;
    for (const Record& r : records) ++seen[r.name];
    EXPECT_EQ(records.size(), 3u + 5u);  // SYSOP, two old players, five new ones
    for (const auto& [name, count] : visits) {
        // Two nodes may add SHARED TWO at the same moment; a second record for him would show here
        // as 2.
        EXPECT_EQ(seen[name], 1) << name;
        for (const Record& r : records) {
            if (r.name != name) continue;
            // Games already in the starting file: SHARED ONE must end at 10 + 6 = 16, OLD TIMER at
            // 4 + 2 = 6, and a new player at his visits alone.
            int before = name == "SHARED ONE" ? 10 : name == "OLD TIMER" ? 4 : 0;
            EXPECT_EQ(r.played, before + count) << name;
            EXPECT_EQ(r.plays_today, count) << name;
        }
    }
}

}  // namespace
