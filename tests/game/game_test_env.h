// SPDX-License-Identifier: MIT
// A clean door for the game's tests: every record reset, the caller a local SYSOP with ANSI in
// a scratch directory, the display capture file open so that a test sees exactly what the
// caller was sent, and keys for the caller put in the type-ahead buffer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_records.h"
#include "game/player_stats_record.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/serial_port.h"
#include "io/sysop_chat.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/pc_screen.h"
#include "platform/dos/dos_clock.h"
#include "platform/process/host_wait.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_session.h"
#include "support/door_layer_reset.h"
#include "support/temp_dir.h"
#include "util/dos_file_services.h"

namespace game_test {

inline void reset_everything() {
    reset_door_layer();
    reset_game_records();
}

// 2 March 1990, 9:05:07.25.
inline platform::DosDateTime fixed_moment(int day = 2, int hour = 9, int minute = 5) {
    platform::DosDateTime t;
    t.date = {1990, 3, day, 0};
    t.time = {hour, minute, 7, 25};
    return t;
}

inline PlayerStats stats_record(std::string_view name, std::int32_t played, std::int32_t won,
                                std::int32_t points, std::string_view date = "03-02-90",
                                std::int16_t plays = 1) {
    PlayerStats r;
    r.bytes.fill(' ');
    r.set_name(name);
    r.set_games_played(played);
    r.set_games_won(won);
    r.set_points(points);
    r.set_last_date(date);
    r.set_plays_today(plays);
    return r;
}

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_everything();
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);

        DoorSession& s = door_session();
        s.pcbsys = initial_pcbsys_image();
        s.mode_letter = 'K';  // no time limit
        s.ansi_graphics = true;
        s.caller_name = "SYSOP";
        s.caller_first_name = "SYSOP";
        s.debug_file_name = "CAPTURE.OUT";
        open_debug_file();
        ASSERT_TRUE(caller_io().file_output);
        platform::set_test_clock(fixed_moment());
    }

    void TearDown() override {
        reset_everything();
        std::filesystem::current_path(previous_dir_);
    }

    // Everything display has sent since the last call.
    std::string sent() {
        close_debug_file();
        std::string all = read_file("CAPTURE.OUT");
        std::filesystem::remove(dir_ / "CAPTURE.OUT");
        open_debug_file();
        return all;
    }

    // Keys as if the caller had typed them ahead.
    static void keys(std::string_view typed) { caller_io().key_buffer = typed; }

    void write_file(const std::string& name, std::string_view bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

    void write_records(const std::vector<PlayerStats>& records) {
        std::string bytes;
        for (const auto& r : records) bytes.append(r.bytes.begin(), r.bytes.end());
        write_file("zorvane.usr", bytes);
    }
    std::vector<PlayerStats> read_records() const {
        std::string bytes = read_file("zorvane.usr");
        std::vector<PlayerStats> records(bytes.size() / PLAYER_STATS_SIZE);
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * PLAYER_STATS_SIZE),
                        PLAYER_STATS_SIZE, records[i].bytes.begin());
        }
        return records;
    }

    // The character and the attribute at a 1-based column and row of the local copy.
    static char cell_char(int column, int row) {
        return static_cast<char>(platform::screen_cell(row - 1, column - 1).character);
    }
    static std::uint8_t cell_attribute(int column, int row) {
        return platform::screen_cell(row - 1, column - 1).attribute;
    }
    static std::string screen_text(int column, int row, int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += cell_char(column + i, row);
        return text;
    }

    TempDir temp_{"zv_game"};
    std::filesystem::path dir_{temp_.path()};
    std::filesystem::path previous_dir_;
};

inline std::string esc(std::string_view rest) {
    return "\x1b" + std::string(rest);
}

// The game's colour codes as the caller receives them.
inline const std::string R = esc("[1;31m");
inline const std::string G = esc("[1;32m");
inline const std::string Y = esc("[1;33m");
inline const std::string C = esc("[1;36m");
inline const std::string W = esc("[1;37m");
inline std::string at(int column, int row) {
    return esc("[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

// Attributes of the local copy for the game's colours (bright on black).
inline constexpr std::uint8_t ATTR_RED = 0x0C;
inline constexpr std::uint8_t ATTR_GREEN = 0x0A;
inline constexpr std::uint8_t ATTR_YELLOW = 0x0E;
inline constexpr std::uint8_t ATTR_CYAN = 0x0B;
inline constexpr std::uint8_t ATTR_WHITE = 0x0F;

}  // namespace game_test
