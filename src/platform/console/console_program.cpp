// SPDX-License-Identifier: MIT
#include "platform/console/console_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/console/host_keyboard.h"
#include "platform/console/host_terminal.h"

namespace platform {
namespace {

int program_status = -1;

// The keys the terminal turns into signals reach the door too while the child runs in its
// process group: the door must survive the operator's Ctrl-C, Ctrl-\ and Ctrl-Z in the shell.
constexpr std::array<int, 3> SIGNALS_IGNORED_WHILE_WAITING = {SIGINT, SIGQUIT, SIGTSTP};
// Dispositions the door may have changed that a command processor expects at their defaults.
constexpr std::array<int, 9> SIGNALS_RESET_IN_CHILD = {SIGINT, SIGQUIT,  SIGTSTP, SIGPIPE, SIGTERM,
                                                       SIGHUP, SIGWINCH, SIGTTIN, SIGTTOU};

struct ConsoleHandover {
    bool monitor_open = false;
    bool full_screen = false;
    int output_fd = -1;
    bool output_is_terminal = false;
    int keyboard_fd = -1;
    bool keyboard_foreground = false;  // the door's group owned the keyboard's terminal
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

ConsoleHandover release_console(std::string_view notice) {
    ConsoleHandover h;
    HostTerminal& t = host_terminal();
    h.monitor_open = t.open;
    h.full_screen = t.full_screen;
    h.output_fd = t.output_fd;
    h.output_is_terminal = t.output_is_terminal;
    h.keyboard_fd = host_keyboard().fd;
    if (h.keyboard_fd >= 0 && ::isatty(h.keyboard_fd)) {
        h.keyboard_foreground = ::tcgetpgrp(h.keyboard_fd) == ::getpgrp();
    }
    if (h.monitor_open) {
        host_terminal_present();
        host_terminal_close();  // modes back as found, full screen left, keyboard released
        if (h.full_screen) write_all(h.output_fd, notice);
    } else {
        host_keyboard_close();
    }
    return h;
}

// A job-control shell may leave its own group in the terminal's foreground: take it back
// (SIGTTOU held off, as the call comes from what may now be a background group).
void reclaim_foreground(const ConsoleHandover& h) {
    if (!h.keyboard_foreground || ::tcgetpgrp(h.keyboard_fd) == ::getpgrp()) return;
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &previous);
    ::tcsetpgrp(h.keyboard_fd, ::getpgrp());
    ::sigaction(SIGTTOU, &previous, nullptr);
}

void take_console_back(const ConsoleHandover& h) {
    reclaim_foreground(h);
    if (h.monitor_open) {
        // Opening again sets the terminal raw and invalidates what was shown: a whole redraw.
        host_terminal_open(h.output_fd, h.keyboard_fd,
                           h.full_screen ? MonitorMode::full_screen : MonitorMode::teletype);
        host_terminal_redraw();
    } else if (h.keyboard_fd >= 0) {
        host_keyboard_open(h.keyboard_fd);
    }
}

// Runs in the child between fork and exec: only calls a forked child of a threaded program
// may make.
[[noreturn]] void exec_child(const ConsoleHandover& h, const char* path, char* const argv[],
                             int report_fd, int descriptor_limit) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int sig : SIGNALS_RESET_IN_CHILD) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (h.keyboard_fd >= 0 && h.keyboard_fd != STDIN_FILENO) ::dup2(h.keyboard_fd, STDIN_FILENO);
    if (h.output_fd >= 0 && h.output_fd != STDOUT_FILENO) ::dup2(h.output_fd, STDOUT_FILENO);
    if (h.output_fd >= 0 && h.output_is_terminal && h.output_fd != STDERR_FILENO) {
        ::dup2(h.output_fd, STDERR_FILENO);
    }
    // The caller's line, the open files and the capture file stay the door's: every other
    // descriptor closes at exec (the report pipe too, which tells the door the exec worked).
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < descriptor_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execv(path, argv);
    const char failed = 1;
    ssize_t ignored = ::write(report_fd, &failed, 1);
    (void)ignored;
    ::_exit(127);
}

// The exec's report: a byte came (the exec failed) or the pipe closed empty (it worked).
bool exec_failed(int report_fd) {
    char byte = 0;
    for (;;) {
        ssize_t n = ::read(report_fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool run_program(std::string_view program, std::string_view notice) {
    if (program.empty() || program.find('\0') != std::string_view::npos) return false;
    std::string path(program);
    std::array<char*, 2> argv = {path.data(), nullptr};

    std::array<struct sigaction, SIGNALS_IGNORED_WHILE_WAITING.size()> previous{};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < previous.size(); ++i) {
        ::sigaction(SIGNALS_IGNORED_WHILE_WAITING[i], &ignore, &previous[i]);
    }

    const int descriptor_limit = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    std::array<int, 2> report{-1, -1};
    bool started = false;
    ConsoleHandover handover = release_console(notice);
    if (::pipe2(report.data(), O_CLOEXEC) == 0) {
        pid_t pid = ::fork();
        if (pid == 0) exec_child(handover, path.c_str(), argv.data(), report[1], descriptor_limit);
        ::close(report[1]);
        if (pid > 0) {
            started = !exec_failed(report[0]);
            int status = wait_for_child(pid);
            if (started) program_status = status;
        }
        ::close(report[0]);
    }
    take_console_back(handover);

    for (std::size_t i = 0; i < previous.size(); ++i) {
        ::sigaction(SIGNALS_IGNORED_WHILE_WAITING[i], &previous[i], nullptr);
    }
    return started;
}

int last_program_status() {
    return program_status;
}

}  // namespace platform
