// SPDX-License-Identifier: MIT
// A clean door for the caller-I/O tests: every record reset, a local caller in a scratch
// directory, the display capture file open so that a test sees exactly what display sent,
// and local keys typed through a pipe that stands for the console's keyboard.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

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

namespace io_test {

inline void reset_all_records() {
    reset_door_layer();
}

class IoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all_records();
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);

        DoorSession& s = door_session();
        s.pcbsys = initial_pcbsys_image();  // display flag on, alarm flag off
        s.mode_letter = 'K';                // no time limit unless a test asks for one
        s.debug_file_name = "CAPTURE.OUT";
        open_debug_file();
        ASSERT_TRUE(caller_io().file_output);
    }

    void TearDown() override {
        if (key_pipe_ >= 0) ::close(key_pipe_);
        reset_all_records();
        std::filesystem::current_path(previous_dir_);
    }

    // Everything display has sent so far (the capture file is reopened for what follows).
    std::string sent() {
        close_debug_file();
        std::ifstream in(dir_ / "CAPTURE.OUT", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::filesystem::remove(dir_ / "CAPTURE.OUT");
        open_debug_file();
        return all.str();
    }

    // Types bytes at the local keyboard (xterm sequences give extended keys). The pipe stays
    // open, so the keyboard waits for more rather than ending.
    void type_local(std::string_view bytes) {
        if (key_pipe_ < 0) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            platform::host_keyboard_open(fds[0]);
            key_pipe_ = fds[1];
        }
        ASSERT_EQ(::write(key_pipe_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        // Let the keyboard take the bytes in.
        for (int i = 0; i < 5 && !local_key_pressed(); ++i) platform::host_wait(10);
    }

    // Lets the door's clock run fast: from 10:00 on, every idle wait returns at once and moves
    // the clock on by step_ms; `each` runs after every wait with the count of waits so far.
    void run_clock_fast(std::int64_t step_ms, std::function<void(int)> each = {}) {
        platform::set_test_clock(
            platform::DosDateTime{platform::DosDate{2024, 5, 6}, platform::DosTime{10, 0, 0, 0}});
        platform::WaitSource fast;
        fast.fd = [] { return -1; };
        fast.wanted = [] { return 0u; };
        fast.has_pending = [] { return true; };
        fast.on_ready = [this, step_ms, each](unsigned) {
            ++waits_;
            platform::advance_test_clock(step_ms);
            if (each) each(waits_);
        };
        platform::add_wait_source(std::move(fast));
    }

    void write_file(const std::string& name, std::string_view bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The text of a screen row (1-based), trailing blanks removed.
    static std::string screen_row(int row) {
        std::string text;
        for (int c = 0; c < platform::PC_COLUMNS; ++c) {
            text += static_cast<char>(platform::screen_cell(row - 1, c).character);
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    TempDir temp_{"zv_io"};
    std::filesystem::path dir_{temp_.path()};
    std::filesystem::path previous_dir_;
    int key_pipe_ = -1;
    int waits_ = 0;
};

inline std::string esc(std::string_view rest) {
    return "\x1b" + std::string(rest);
}

}  // namespace io_test
