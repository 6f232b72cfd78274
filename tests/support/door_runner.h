// SPDX-License-Identifier: MIT
// Runs a real program of the build (build/bin/doorgame) as a child process: its standard
// input a pipe that stands for the console's keyboard, its standard output and error pipes
// read as the program writes. A test waits for texts to appear and answers with keys, so that
// it can play whole visits whose dice it reads from what the door shows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace door_runner {

struct RunOptions {
    std::string program;            // path of the program
    std::vector<std::string> args;  // its command line, without the program
    std::string directory;          // its working directory
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
};

// The path of a program of the build (ZV_BIN_DIR).
std::string program_path(std::string_view name);

// Looks in what a program wrote, after the mark, for whichever of the texts comes first. When
// one is there: span := what stood from the mark to its end, the mark moves past it, and the
// result is its index; otherwise -1 and nothing changes.
int take_first_of(const std::string& written, std::size_t& mark, std::string& span,
                  const std::vector<std::string>& texts);

class DoorProcess {
  public:
    explicit DoorProcess(const RunOptions& options);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    // Types keys at the console.
    void send(std::string_view keys);
    // Waits until text appears in standard output after the mark; the mark then moves past
    // it. False when the program ends or timeout_ms pass first.
    bool wait_for(std::string_view text, int timeout_ms = 20000);
    // Like wait_for, for whichever of the texts comes first; its index, or -1.
    int wait_for_any(const std::vector<std::string>& texts, int timeout_ms = 20000);
    // What standard output held between the previous mark and the present one.
    const std::string& last_span() const { return span_; }
    const std::string& output() const { return out_; }
    const std::string& errors() const { return err_; }

    // Waits for the program to end (reading what it still writes); its exit code, or -1 on
    // a time-out (the program is then killed) or a death by signal.
    int wait_exit(int timeout_ms = 20000);
    bool running() const { return pid_ > 0; }

  private:
    // Reads what is ready; false when nothing can come any more.
    bool pump(int timeout_ms);
    void reap(bool block);

    int pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int exit_code_ = -1;
    std::string out_;
    std::string err_;
    std::string span_;
    std::size_t mark_ = 0;
};

}  // namespace door_runner
