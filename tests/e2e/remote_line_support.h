// SPDX-License-Identifier: MIT
// Runs the real door for a remote caller with the test as that caller: the caller's line is a
// socketpair handed over as fd:N, a pty named as a device path, or standard input and output
// (a socket or a pty, as a BBS hands a native door its caller). The console's output
// (standard output and error) is collected apart from what the caller receives, and the
// caller's bytes can be read through an ANSI terminal's eyes.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/door_log.h"
#include "platform/console/ansi_console.h"
#include "platform/console/cp437.h"
#include "platform/console/pc_screen.h"
#include "support/bbs_fixture.h"
#include "support/door_runner.h"
#include "support/game_visit.h"

namespace remote_line {

// tcp_fd: a loopback TCP connection handed over as fd:3; tcp_connect: the test listens on a
// loopback TCP port (each "{srvPort}" of the door's arguments becomes its number) and the door
// connects to it, as ENiGMA's io: socket has it.
enum class Line { socket_fd, pty_device, stdio_socket, stdio_pty, tcp_fd, tcp_connect };

inline const char* line_name(Line line) {
    switch (line) {
        case Line::socket_fd:
            return "fd:N socket";
        case Line::pty_device:
            return "pty device";
        case Line::stdio_socket:
            return "stdio socket";
        case Line::tcp_fd:
            return "fd:N TCP socket";
        case Line::tcp_connect:
            return "TCP connection the door makes";
        default:
            return "stdio pty";
    }
}

struct Options {
    Line line = Line::socket_fd;
    bool telnet = false;
    int door_send_buffer = 0;       // a socket line's send buffer on the door's side (0: as made)
    std::vector<std::string> args;  // the door's command line
    std::string directory;          // its working directory
    std::vector<std::pair<std::string, std::string>> environment;
    // A caller on stdio: JAMCOM1 names his line by this address instead of leaving it unset
    // ("PTY" stands for the path of the pty), and standard error may be his line as well.
    std::string stdio_address;
    bool stderr_on_line = false;
    // The door leads a process group of its own, whose parent (the test) is in the same session
    // and another group, so that the group is never orphaned and a stop signal stops it.
    bool own_process_group = false;
    // As a BBS starts a door: the whole command (the program first) in place of doorgame and
    // `args` ("{srvPort}" in it too becomes the port), the descriptor a socket_fd line lands
    // on, and no JAMCOM1 naming the line.
    std::vector<std::string> command;
    int handle_fd = 3;
    bool name_line = true;
    // The BBS between caller and door on a pty, as WWIV is: 255 and the two bytes after it
    // and Ctrl-C never reach the door, and the door's LF reaches the caller as CR LF. The pty
    // is 80x25.
    bool wwiv_relay = false;
    // The door's standard input, output and error are a pty of its own, as ENiGMA starts every
    // door whatever its io; what the door writes there is its console output.
    bool console_on_pty = false;
};

using Clock = std::chrono::steady_clock;

inline int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

class RemoteDoor {
  public:
    explicit RemoteDoor(const Options& options) {
        ::signal(SIGPIPE, SIG_IGN);
        int door_end = -1;
        int listen_fd = -1;
        std::string address;
        std::vector<std::string> args = options.args;
        std::vector<std::string> command = options.command;
        wwiv_relay_ = options.wwiv_relay;
        if (options.line == Line::tcp_fd || options.line == Line::tcp_connect) {
            listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof at;
            if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
                ::listen(listen_fd, 1) != 0 ||
                ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
                throw std::runtime_error("listen");
            port_ = ntohs(at.sin_port);
            for (std::vector<std::string>* words : {&args, &command}) {
                for (std::string& a : *words) {
                    for (std::size_t p; (p = a.find("{srvPort}")) != std::string::npos;)
                        a.replace(p, 9, std::to_string(port_));
                }
            }
            if (options.line == Line::tcp_fd) {
                door_end = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (door_end < 0 ||
                    ::connect(door_end, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
                    throw std::runtime_error("connect");
                caller_fd_ = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                ::close(listen_fd);
                listen_fd = -1;
                door_socket_ = ::fcntl(door_end, F_DUPFD_CLOEXEC, 10);
            }
            address = "fd:3";
        } else if (options.line == Line::socket_fd || options.line == Line::stdio_socket) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
                throw std::runtime_error("socketpair");
            caller_fd_ = sv[0];
            door_end = sv[1];
            if (options.door_send_buffer > 0) {
                ::setsockopt(door_end, SOL_SOCKET, SO_SNDBUF, &options.door_send_buffer,
                             sizeof options.door_send_buffer);
                ::setsockopt(caller_fd_, SOL_SOCKET, SO_RCVBUF, &options.door_send_buffer,
                             sizeof options.door_send_buffer);
            }
            address = "fd:3";
        } else {
            caller_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (caller_fd_ < 0 || ::grantpt(caller_fd_) != 0 || ::unlockpt(caller_fd_) != 0)
                throw std::runtime_error("pty");
            address = ::ptsname(caller_fd_);
            // Held open so that the caller's side never reads EIO before the door opens it.
            door_end = ::open(address.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (door_end < 0) throw std::runtime_error("pty slave");
            // The modes the door finds, taken before it can change them.
            if (::tcgetattr(door_end, &modes_at_start_) != 0) throw std::runtime_error("pty modes");
            if (options.wwiv_relay) {
                winsize size{};
                size.ws_row = 25;
                size.ws_col = 80;
                ::ioctl(caller_fd_, TIOCSWINSZ, &size);
            }
        }
        if (options.telnet) address += ",telnet";
        const bool on_stdio = options.line == Line::stdio_socket || options.line == Line::stdio_pty;

        int keys[2], out[2], err[2];
        if (::pipe2(keys, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        int console_master = -1, console_slave = -1;
        if (options.console_on_pty && !on_stdio) {
            console_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (console_master < 0 || ::grantpt(console_master) != 0 ||
                ::unlockpt(console_master) != 0)
                throw std::runtime_error("pty");
            console_slave = ::open(::ptsname(console_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (console_slave < 0) throw std::runtime_error("pty slave");
            winsize size{};
            size.ws_row = 25;
            size.ws_col = 80;
            ::ioctl(console_master, TIOCSWINSZ, &size);
        }
        std::vector<std::string> argv_text{door_runner::program_path("doorgame")};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        if (!command.empty()) argv_text = command;
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            if (options.own_process_group) ::setpgid(0, 0);
            ::unsetenv("JAMCOM1");
            ::unsetenv("JAMCOM2");
            if (on_stdio) {
                ::dup2(door_end, 0);
                ::dup2(door_end, 1);
                if (options.telnet) ::setenv("JAMCOM1", "stdio,telnet", 1);
                if (!options.stdio_address.empty()) {
                    std::string named =
                        options.stdio_address == "PTY" ? address : options.stdio_address;
                    ::setenv("JAMCOM1", named.c_str(), 1);
                }
            } else {
                ::dup2(keys[0], 0);
                ::dup2(out[1], 1);
                // A descriptor that already has the number keeps it, open across the exec.
                if ((options.line == Line::socket_fd || options.line == Line::tcp_fd) &&
                    (door_end == options.handle_fd ? ::fcntl(door_end, F_SETFD, 0)
                                                   : ::dup2(door_end, options.handle_fd)) < 0)
                    ::_exit(125);
                if (options.name_line) ::setenv("JAMCOM1", address.c_str(), 1);
                if (console_slave >= 0) {
                    ::dup2(console_slave, 0);
                    ::dup2(console_slave, 1);
                }
            }
            ::dup2(on_stdio && options.stderr_on_line ? door_end
                   : console_slave >= 0               ? console_slave
                                                      : err[1],
                   2);
            if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
            for (const auto& [name, value] : options.environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execv(argv_text[0].c_str(), argv.data());
            ::_exit(127);
        }
        ::close(keys[0]);
        ::close(out[1]);
        ::close(err[1]);
        keys_fd_ = keys[1];
        out_fd_ = out[0];
        err_fd_ = err[0];
        if (console_master >= 0) {
            ::close(console_slave);
            ::close(out_fd_);
            out_fd_ = console_master;
        }
        if (on_stdio) {
            ::close(keys_fd_);  // the console has no keyboard
            keys_fd_ = -1;
        }
        if (options.line == Line::pty_device || options.line == Line::stdio_pty) {
            slave_fd_ = door_end;
        } else if (door_end >= 0) {
            ::close(door_end);
        }
        if (listen_fd >= 0) {
            // The door connects once it has read its drop file; a start that fails never does.
            pollfd p{listen_fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) > 0)
                caller_fd_ = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(listen_fd);
        }
        if (on_stdio) {
            ::close(out_fd_);  // standard output is the caller's
            out_fd_ = -1;
        }
        if (caller_fd_ >= 0)
            ::fcntl(caller_fd_, F_SETFL, ::fcntl(caller_fd_, F_GETFL) | O_NONBLOCK);
    }

    ~RemoteDoor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {caller_fd_, slave_fd_, keys_fd_, out_fd_, err_fd_, door_socket_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    RemoteDoor(const RemoteDoor&) = delete;
    RemoteDoor& operator=(const RemoteDoor&) = delete;

    // The caller types these bytes; with read_caller false he reads nothing while his line
    // is full.
    void send(std::string_view typed, bool read_caller = true) {
        std::string relayed;
        if (wwiv_relay_) {
            for (std::size_t i = 0; i < typed.size(); ++i) {
                if (typed[i] == '\xff') {
                    i += 2;  // the byte and the two after it
                } else if (typed[i] != '\x03') {
                    relayed += typed[i];
                }
            }
            typed = relayed;
        }
        std::string_view bytes = typed;
        while (!bytes.empty() && caller_fd_ >= 0) {
            ssize_t n = ::write(caller_fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN) {
                pump(10, read_caller);
            } else {
                break;
            }
        }
    }

    // Waits until one of the texts appears in what the caller received after the mark; the
    // mark moves past it. Its index, or -1 when the door ends or the time runs out first.
    int wait_for_any(const std::vector<std::string>& texts, int timeout_ms = 10000) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int which = door_runner::take_first_of(received_, mark_, span_, texts);
            if (which >= 0) return which;
            if (ms_left(deadline) == 0) return -1;
            // Once the door has ended, what it wrote is read to the end and nothing more comes.
            if (!pump(std::min(ms_left(deadline), 50)) && exited() && !pump(0)) return -1;
        }
    }
    bool wait_for(std::string_view text, int timeout_ms = 10000) {
        return wait_for_any({std::string(text)}, timeout_ms) == 0;
    }
    // Reads for a while, whatever comes; with read_caller false only the console is read,
    // as by a caller who stopped reading his line.
    void settle(int ms, bool read_caller = true) {
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (ms_left(deadline) > 0) pump(std::min(ms_left(deadline), 20), read_caller);
    }

    const std::string& received() const { return received_; }
    const std::string& last_span() const { return span_; }
    std::string console() const { return out_ + err_; }
    const std::string& console_out() const { return out_; }
    const std::string& console_err() const { return err_; }
    int slave_fd() const { return slave_fd_; }
    // A pty line's modes as they were before the door started.
    const termios& modes_at_start() const { return modes_at_start_; }
    // The loopback port of a TCP line, and (tcp_fd) the test's own copy of the door's end.
    int port() const { return port_; }
    int door_socket() const { return door_socket_; }
    bool caller_connected() const { return caller_fd_ >= 0; }
    pid_t pid() const { return pid_; }

    // The caller hangs up: his end of the line closes. The time of the drop is kept.
    void drop() {
        dropped_at_ = Clock::now();
        if (slave_fd_ >= 0) ::close(slave_fd_);
        slave_fd_ = -1;
        if (caller_fd_ >= 0) ::close(caller_fd_);
        caller_fd_ = -1;
    }
    // The operator types these bytes at the door's local keyboard.
    void type_local(std::string_view keys) {
        if (keys_fd_ >= 0 && ::write(keys_fd_, keys.data(), keys.size()) < 0) {
            ADD_FAILURE() << "local keys not written";
        }
    }
    // The BBS signals the door; the time is kept as the drop's.
    void signal(int signal_number) {
        dropped_at_ = Clock::now();
        ::kill(pid_, signal_number);
    }

    // The door's exit code once it ends (-1 after a time-out or a death by signal); with
    // read_caller false the caller reads nothing meanwhile.
    int wait_exit(int timeout_ms = 10000, bool read_caller = true) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!exited()) {
            pump(std::min(ms_left(deadline), 10), read_caller);
            if (!exited() && ms_left(deadline) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
        }
        while (pump(20)) {
        }
        return exit_code_;
    }
    // The door has not ended yet.
    bool running() { return !exited(); }
    // Milliseconds from the drop (or signal) to the door's exit.
    long ms_from_drop_to_exit() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(exited_at_ - dropped_at_)
                .count());
    }
    // CPU time the door used, in milliseconds (known once it has ended).
    long cpu_ms() const { return cpu_ms_; }

  private:
    bool exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            exited_at_ = Clock::now();
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            cpu_ms_ = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
            pid_ = -1;
            return true;
        }
        return false;
    }

    // Reads what is ready within the time; true when something was read.
    bool pump(int timeout_ms, bool read_caller = true) {
        pollfd fds[3];
        int* owners[3];
        nfds_t count = 0;
        for (int* fd : {&caller_fd_, &out_fd_, &err_fd_}) {
            if (*fd < 0 || (fd == &caller_fd_ && !read_caller)) continue;
            owners[count] = fd;
            fds[count++] = {*fd, POLLIN, 0};
        }
        if (count == 0) {
            if (timeout_ms > 0) ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
            return false;
        }
        if (::poll(fds, count, timeout_ms) <= 0) return false;
        bool got = false;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[16384];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::string& to = owners[i] == &caller_fd_ ? received_
                                  : owners[i] == &out_fd_  ? out_
                                                           : err_;
                if (wwiv_relay_ && owners[i] == &caller_fd_) {
                    for (ssize_t k = 0; k < n; ++k) {
                        if (buffer[k] == '\n') to += '\r';
                        to += buffer[k];
                    }
                } else {
                    to.append(buffer, static_cast<std::size_t>(n));
                }
                got = true;
            } else if ((n == 0 || (errno != EAGAIN && errno != EINTR)) &&
                       (owners[i] != &caller_fd_ || slave_fd_ < 0)) {
                // The door's end closed (a pty's stays open while the test holds its slave).
                ::close(*owners[i]);
                *owners[i] = -1;
                got = true;
            }
        }
        return got;
    }

    pid_t pid_ = -1;
    int caller_fd_ = -1;
    int slave_fd_ = -1;
    int keys_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int door_socket_ = -1;
    termios modes_at_start_{};
    bool wwiv_relay_ = false;
    int port_ = 0;
    int exit_code_ = -1;
    long cpu_ms_ = 0;
    std::string received_;
    std::string span_;
    std::size_t mark_ = 0;
    std::string out_;
    std::string err_;
    Clock::time_point dropped_at_ = Clock::now();
    Clock::time_point exited_at_ = Clock::now();
};

// The telnet data of what a telnet line carried: commands and negotiation removed, IAC IAC
// as one 255.
inline std::string telnet_data(std::string_view raw) {
    std::string data;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        auto b = static_cast<std::uint8_t>(raw[i]);
        if (b != 255 || i + 1 >= raw.size()) {
            data += raw[i];
            continue;
        }
        auto command = static_cast<std::uint8_t>(raw[i + 1]);
        if (command == 255) {
            data += '\xff';
            ++i;
        } else if (command >= 251) {
            i += 2;
        } else if (command == 250) {
            std::size_t end = raw.find("\xff\xf0", i);
            i = end == std::string_view::npos ? raw.size() : end + 1;
        } else {
            ++i;
        }
    }
    return data;
}

// The 25 rows of the caller's 80x25 ANSI terminal after it received these bytes (code page
// 437, trailing blanks removed).
inline std::vector<std::string> caller_screen(std::string_view bytes) {
    platform::reset_pc_screen();
    platform::reset_ansi_console();
    platform::ansi_console_write(bytes);
    std::vector<std::string> rows;
    for (int r = 0; r < platform::PC_ROWS; ++r) {
        std::string text;
        for (int c = 0; c < platform::PC_COLUMNS; ++c)
            text += static_cast<char>(platform::screen_cell(r, c).character);
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

// The caller's screen rows as a UTF-8 terminal of the xterm family shows these bytes (pyte,
// through tests/e2e/xterm_screen.py), each row UTF-8 with trailing blanks removed; with
// answers true, what that terminal answered instead (its cursor position reports).
inline std::string run_xterm_screen(std::string_view bytes, bool answers) {
    char path[] = "/tmp/zv-xterm-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    for (std::string_view rest = bytes; !rest.empty();) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::string command = std::string(ZV_DEBIAN_PYTHON) + " " + ZV_E2E_DIR + "/xterm_screen.py " +
                          path + (answers ? " --answers" : "");
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    ::unlink(path);
    return out;
}

inline std::vector<std::string> xterm_screen(std::string_view bytes) {
    std::vector<std::string> rows;
    std::string out = run_xterm_screen(bytes, false);
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(out.substr(at, end - at));
    return rows;
}

inline std::string xterm_answers(std::string_view bytes) {
    return run_xterm_screen(bytes, true);
}

// Rows of code page 437 bytes (as caller_screen gives them) in UTF-8, by the local screen's
// table.
inline std::vector<std::string> utf8_rows(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        std::string text;
        for (char c : row) text += platform::cp437_utf8(static_cast<std::uint8_t>(c));
        out.push_back(text);
    }
    return out;
}

// Reads UTF-8 back into code page 437 by the local screen's table; a character that table
// lacks, or a broken sequence, becomes '?' and counts in *faults.
inline std::string cp437_from_utf8(std::string_view in, int* faults = nullptr) {
    static const std::map<char32_t, char> table = [] {
        std::map<char32_t, char> t;
        for (int b = 255; b >= 0; --b)
            t[platform::cp437_code_point(static_cast<std::uint8_t>(b))] = static_cast<char>(b);
        return t;
    }();
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        auto b = static_cast<std::uint8_t>(in[i]);
        if (b < 0x80) {
            out += in[i++];
            continue;
        }
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t cp = len == 1 ? 0 : b & (0x7F >> len);
        bool ok = len > 1 && i + len <= in.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<std::uint8_t>(in[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        auto found = table.find(cp);
        if (ok && found != table.end()) {
            out += found->second;
        } else {
            out += '?';
            if (faults) ++*faults;
        }
        i += ok ? len : 1;
    }
    return out;
}

inline bool screen_has(const std::vector<std::string>& rows, std::string_view text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

// The door's prompts of a visit, as the caller receives them.
inline const std::vector<std::string>& visit_prompts() {
    static const std::vector<std::string> prompts = {
        "Do you want ANSI Graphics ? (Y/n)  ", "Press (Enter) to continue:",
        "Do you need help?  (y/N) ",           "Do you want to play (Y/n)  ",
        "[R]edisplay screen or [Q]uit  ",      "Press any key to continue",
        "Do you want to play again?  (Y/n)  ", "review the point standings? ",
    };
    return prompts;
}

struct VisitSeen {
    int prompts = 0;           // prompts answered
    int strikes = 0;           // numbers struck
    bool board_shown = false;  // the caller's screen showed the board's "Left" at a move
    std::vector<std::string> screens_at_moves;  // the caller's screen rows at the first move
    std::string received_at_first_move;         // the caller's bytes up to the first move
};

// Plays one game to its end as the caller: strikes what the roll allows (the largest
// numbers first), quits when nothing fits, declines help, another game and the standings.
// `decode` turns the line's bytes into what the caller's terminal shows.
inline VisitSeen play_visit(RemoteDoor& door, std::string (*decode)(std::string_view) = nullptr) {
    VisitSeen seen;
    std::set<int> open = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (;;) {
        int prompt = door.wait_for_any(visit_prompts());
        if (prompt < 0) return seen;
        ++seen.prompts;
        switch (prompt) {
            case 0:
                door.send("y\r");
                break;
            case 1:
                door.send("\r");
                break;
            case 2:
            case 6:
            case 7:
                door.send("n\r");
                break;
            case 3:
                door.send("\r");
                break;
            case 4: {
                std::string shown = decode ? decode(door.received()) : std::string(door.received());
                std::vector<std::string> rows = caller_screen(shown);
                if (seen.screens_at_moves.empty()) {
                    seen.screens_at_moves = rows;
                    seen.received_at_first_move = door.received();
                }
                int left = -1;
                for (const std::string& row : rows) {
                    std::size_t at = row.find("Left ");
                    if (at != std::string::npos) left = std::atoi(row.c_str() + at + 5);
                }
                seen.board_shown = seen.board_shown || left > 0;
                std::vector<int> strikes = game_visit::choose_strikes(open, left);
                if (strikes.empty()) {
                    door.send("q\r");
                } else {
                    door.send(std::to_string(strikes.front()) + "\r");
                    open.erase(strikes.front());
                    ++seen.strikes;
                }
                break;
            }
            default:
                door.send(" ");
                break;
        }
    }
}

// The door's environment for a test's shim library, with the shim's own variables: the library
// preloaded, and a door built with AddressSanitizer told that a library before its runtime is
// meant.
inline std::vector<std::pair<std::string, std::string>> preloaded(
    const std::string& library, std::vector<std::pair<std::string, std::string>> variables) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    asan_options += "verify_asan_link_order=0";
    variables.emplace_back("LD_PRELOAD", library);
    variables.emplace_back("ASAN_OPTIONS", asan_options);
    return variables;
}

// A clock-step shim's step that puts the door's clock `seconds` before the end of the minute
// after the caller's log-on minute, and the minutes_ago for RemoteBbs::prepare that make it so:
// a caller with two minutes is logged off for time that many seconds into the visit. Not usable
// at midnight.
struct ClockBeforeAMinute {
    long step = 0;
    int minutes_ago = 0;
    bool usable = false;
};
inline ClockBeforeAMinute clock_before_a_minute(int seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ClockBeforeAMinute c;
    c.step = (60 - seconds - local.tm_sec + 60) % 60;
    const std::time_t door_now = now + c.step;
    std::tm door_local{};
    localtime_r(&door_now, &door_local);
    c.usable = !(door_local.tm_hour == 0 && door_local.tm_min < 2);
    c.minutes_ago =
        (local.tm_hour * 60 + local.tm_min) - (door_local.tm_hour * 60 + door_local.tm_min) + 1;
    return c;
}

inline constexpr std::size_t MINUTES_TODAY = 183;

inline std::int16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

inline int minutes_now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// A BBS with a remote caller who logged on `minutes_ago` minutes ago with `allowed` minutes,
// the door's screens, and a configuration whose first letter chooses the serial mode.
struct RemoteBbs {
    bbs_fixture::BbsDir bbs_;
    // The door directory alone: the configuration and the door's screens.
    void prepare_door_dir(char driver_letter) {
        bbs_.write("zorvane.cfg", std::string(1, driver_letter) +
                                      "\r\nThe Test BBS\r\nx\r\nx\r\nx\r\n1\r\n\r\n9\r\n");
        for (const char* screen : {"zorvane1.scr", "zorvane2.scr", "zorvane.hlp"}) {
            std::filesystem::copy_file(std::string(ZV_SHARE_DIR) + "/" + screen, bbs_.file(screen));
        }
    }

    void prepare(char driver_letter, int allowed = 60, int minutes_ago = 5,
                 const std::map<int, std::string>& dat = {}) {
        bbs_fixture::SysCaller caller = bbs_fixture::remote_caller();
        caller.port_speed = "2400";  // a modem at the line's speed: no drain wait at hang-up
        int logon = (minutes_now() - minutes_ago + 1440) % 1440;
        caller.logon_minute = static_cast<std::int16_t>(logon);
        char hhmm[8];
        std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", logon / 60, logon % 60);
        caller.logon_time = hhmm;
        caller.time_allowed = static_cast<std::int16_t>(allowed);
        bbs_.write_pcboard_sys(caller);
        bbs_.write_pcboard_dat(dat);
        bbs_fixture::UserFields user;
        user.minutes_today = 7;  // today's minutes so far: the visit's are added to them
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char today[8];
        std::strftime(today, sizeof today, "%y%m%d", &local);
        user.last_date_on = today;
        bbs_.write_users({bbs_fixture::UserFields{}, user});
        prepare_door_dir(driver_letter);
        pcbsys_before_ = bbs_.read_bytes("PCBOARD.SYS");
        users_before_ = bbs_.read_bytes("USERS");
        minutes_ago_ = minutes_ago;
        logon_minute_ = logon;
    }

    remote_line::Options options(Line line, bool telnet = false) {
        remote_line::Options o;
        o.line = line;
        o.telnet = telnet;
        o.args = {"zorvane.cfg", bbs_.path()};
        o.directory = bbs_.path();
        return o;
    }

    // What a forced log-off leaves: the closing entries in the caller log, PCBOARD.SYS blanked
    // from offset 9, the minutes of the visit added to the USERS record.
    void expect_forced_log_off(std::string_view reason, const std::string& what) {
        std::string log = bbs_.read("CALLER");
        EXPECT_NE(log.find(std::string("      ") + std::string(reason)), std::string::npos)
            << what << log;
        const std::string used = "      Minutes Used: ";
        std::size_t at = log.find(used);
        ASSERT_NE(at, std::string::npos) << what << log;
        int shown = std::atoi(log.c_str() + at + used.size());
        // At least the minutes before the start; at most those up to now, however many minute
        // boundaries a long visit on a busy machine crossed.
        const int up_to_now = (minutes_now() - logon_minute_ + 1440) % 1440;
        EXPECT_TRUE(shown >= minutes_ago_ && shown <= up_to_now)
            << what << shown << " (" << minutes_ago_ << " to " << up_to_now << ")";
        EXPECT_NE(log.find(" JOHN Q CALLER Off Abnormally"), std::string::npos) << what << log;
        EXPECT_NE(log.find(std::string(62, '*')), std::string::npos) << what;

        std::vector<std::uint8_t> sys = bbs_.read_bytes("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 128u);
        std::vector<std::uint8_t> want(pcbsys_before_.begin(), pcbsys_before_.begin() + 9);
        want.resize(128, ' ');
        EXPECT_EQ(sys, want) << what;

        std::vector<std::uint8_t> users = bbs_.read_bytes("USERS");
        ASSERT_EQ(users.size(), 800u);
        EXPECT_EQ(le16(users, 400 + MINUTES_TODAY), 7 + minutes_added_today(shown)) << what;
    }

    // The minutes a visit that "Minutes Used" shows as `shown` adds to the caller's day: one
    // that went past midnight adds only its minutes after midnight.
    int minutes_added_today(int shown) const {
        const int after_midnight = logon_minute_ + shown - 1440;
        return after_midnight >= 0 ? after_midnight : shown;
    }

    std::vector<std::uint8_t> pcbsys_before_;
    std::vector<std::uint8_t> users_before_;
    int minutes_ago_ = 0;
    int logon_minute_ = 0;
};

}  // namespace remote_line
