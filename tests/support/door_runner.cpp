// SPDX-License-Identifier: MIT
#include "support/door_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace door_runner {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a program as a child with its standard streams on pipes, and lets a test send keys, wait
// for texts and collect the exit code under time limits. Waiting and reading go together: pump
// moves what the child wrote into out_ and err_, and both waiting methods call it in short slices.
// mark_ holds the place up to which output has been matched, so successive waits only move
// forward. A descriptor of -1 means that stream has ended, and a pid_ of -1 that the child has
// been reaped.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string program_path(std::string_view name) {
    return std::string(ZV_BIN_DIR) + "/" + std::string(name);
}

DoorProcess::DoorProcess(const RunOptions& options) {
    int in[2], out[2], err[2];
    // Close-on-exec drops the pipe ends at the exec, while the copies made by dup2 on 0, 1 and 2
    // do not inherit the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv_text{options.program};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    // These pointers reach into argv_text, which must not change from here until the exec.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Exit code 126 tells a failed change of directory from 127, a failed exec. _exit keeps
        // the child from flushing stdio buffers copied from the parent.
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : options.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(options.program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_fd_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
}

DoorProcess::~DoorProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Blocks until the killed child is collected, so no zombie is left behind.
        reap(true);
    }
    for (int fd : {in_fd_, out_fd_, err_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void DoorProcess::send(std::string_view keys) {
    std::size_t done = 0;
    while (done < keys.size() && in_fd_ >= 0) {
        ssize_t n = ::write(in_fd_, keys.data() + done, keys.size() - done);
        // With SIGPIPE ignored, writing to a child that has gone returns an error and ends the
        // loop; the remaining keys are dropped.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// Returns false only when both streams had already ended on entry; a timeout still gives true.
bool DoorProcess::pump(int timeout_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    if (out_fd_ >= 0) fds[count++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[count++] = {err_fd_, POLLIN, 0};
    if (count == 0) return false;
    if (::poll(fds, count, timeout_ms) <= 0) return true;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        char buffer[8192];
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // Taken before the branch below sets the descriptor to -1, after which the comparison
        // would fail.
        bool is_out = fds[i].fd == out_fd_;
        if (n > 0) {
            (is_out ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fds[i].fd);
            (is_out ? out_fd_ : err_fd_) = -1;
        }
    }
    return true;
}

// The text found earliest in the output wins, not the one listed first; on a tie the lower index
// does. With "Name? Y/N" and the texts {"Y/N", "Name?"}, the first call returns 1 and moves mark
// to 5; the next returns 0 with the span " Y/N" and mark 9. A miss changes neither mark nor span.
int take_first_of(const std::string& written, std::size_t& mark, std::string& span,
                  const std::vector<std::string>& texts) {
    std::size_t best = std::string::npos;
    int which = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::size_t at = written.find(texts[i], mark);
        if (at != std::string::npos && (best == std::string::npos || at < best)) {
            best = at;
            which = static_cast<int>(i);
        }
    }
    if (which < 0) return -1;
    std::size_t end = best + texts[static_cast<std::size_t>(which)].size();
    span = written.substr(mark, end - mark);
    mark = end;
    return which;
}

int DoorProcess::wait_for_any(const std::vector<std::string>& texts, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Searching before the deadline check lets output already collected match even with a
        // timeout of 0 or after the stream has ended.
        int which = take_first_of(out_, mark_, span_, texts);
        if (which >= 0) return which;
        if (remaining_ms(deadline) == 0 || out_fd_ < 0) return -1;
        pump(std::min(remaining_ms(deadline), 100));
    }
}

bool DoorProcess::wait_for(std::string_view text, int timeout_ms) {
    return wait_for_any({std::string(text)}, timeout_ms) == 0;
}

void DoorProcess::reap(bool block) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        // A child ended by a signal has no exit status and is reported as -1.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
}

int DoorProcess::wait_exit(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid_ > 0) {
        // Output is drained while waiting, because a child blocked on a full pipe would never
        // exit.
        if (out_fd_ >= 0 || err_fd_ >= 0) {
            pump(std::min(remaining_ms(deadline), 50));
        } else {
            ::usleep(10000);
        }
        reap(false);
        if (pid_ > 0 && remaining_ms(deadline) == 0) {
            ::kill(pid_, SIGKILL);
            reap(true);
            return -1;
        }
    }
    while (out_fd_ >= 0 || err_fd_ >= 0) pump(50);
    return exit_code_;
}

}  // namespace door_runner
