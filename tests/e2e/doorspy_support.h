// SPDX-License-Identifier: MIT
// Runs the real doorspy on a pty read through a terminal emulator (pyte, driven by
// doorspy_term.py), as the operator would at his terminal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/door_runner.h"

namespace doorspy_term {

// The bytes a terminal of the xterm kind sends for these keys. Alt puts an escape before the
// letter, and 0x1D is Ctrl-].
inline const std::string F5 = "\x1b[15~", F8 = "\x1b[19~", F10 = "\x1b[21~", UP = "\x1b[A",
                         ALT_M = "\x1bm", DETACH = "\x1d";

class Doorspy {
  public:
    // doorspy with these arguments in `directory`, as uid `uid` (-1: as the test runs), with
    // these variables set in its environment.
    Doorspy(const std::string& directory, std::vector<std::string> args, int uid = -1,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        int to[2], from[2];
        // Close-on-exec keeps the test's pipe ends out of other programs it starts. The copies
        // made by dup2 do not carry the flag, so the helper keeps them as its standard input and
        // output.
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> argv_text{"/usr/bin/python3",
                                           std::string(ZV_E2E_DIR) + "/doorspy_term.py"};
        if (uid >= 0) {
            argv_text.push_back("--uid");
            argv_text.push_back(std::to_string(uid));
        }
        argv_text.push_back(door_runner::program_path("doorspy"));
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of argv_text, which must not change from here until
        // execv.
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            // Set after the fork, so the test's own environment stays as it was and execv passes
            // the changed one on.
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::execv(argv_text[0].c_str(), argv.data());
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        to_ = ::fdopen(to[1], "w");
        from_ = ::fdopen(from[0], "r");
    }
    ~Doorspy() {
        // Closing the pipes does not make sure that the helper ends, so it is also killed and then
        // reaped.
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would close the same streams and kill the same child a second time.
    Doorspy(const Doorspy&) = delete;
    Doorspy& operator=(const Doorspy&) = delete;

    void keys(std::string_view bytes) {
        std::string hex;
        for (unsigned char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        ask("keys " + hex);
    }
    // Waits until the text shows on the operator's screen.
    bool wait_for(std::string_view text, int timeout_ms = 10000) {
        std::string answer = ask("wait " + std::to_string(timeout_ms) + " " + std::string(text));
        screen_ = answer.substr(answer.find('\n') + 1);
        return answer.starts_with("FOUND");
    }
    std::string screen() { return screen_ = ask("screen"); }
    // The operator's terminal window changes size.
    void resize(int rows, int columns) {
        ask("size " + std::to_string(rows) + " " + std::to_string(columns));
    }
    // doorspy's exit code once it ends (-1 if it is still running after the time).
    int wait_exit(int timeout_ms = 10000) {
        std::string answer = ask("exit " + std::to_string(timeout_ms));
        screen_ = answer.substr(answer.find('\n') + 1);
        return answer.starts_with("EXIT ") ? std::stoi(answer.substr(5)) : -1;
    }
    const std::string& last_screen() const { return screen_; }

  private:
    std::string ask(const std::string& command) {
        std::fprintf(to_, "%s\n", command.c_str());
        // Without the flush the command would stay in the stream's buffer, and the read below
        // would wait for an answer to a question never sent.
        std::fflush(to_);
        std::string answer;
        char line[1024];
        // A line longer than the buffer comes in pieces that are joined again. The end of the pipe
        // also ends the loop, so a helper that has died gives an empty or partial answer.
        while (std::fgets(line, sizeof line, from_)) {
            if (std::string_view(line) == "END\n") break;
            answer += line;
        }
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
    std::string screen_;
};

}  // namespace doorspy_term
