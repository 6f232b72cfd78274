// SPDX-License-Identifier: MIT
#include "platform/line/host_line.h"

#include "platform/console/host_keyboard.h"
#include "platform/process/host_signals.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

static_assert(sizeof(termios) <= sizeof(SavedTtyModes{}.modes));

// Counted in the SIGHUP and SIGTERM handler; a line that sees the count change since it opened
// was hung up by its host.
volatile sig_atomic_t hangup_signals = 0;

void on_hangup_signal(int) {
    hangup_signals = hangup_signals + 1;
    wake_host_wait();
}

// SIGHUP and SIGTERM belong to the open lines while there are any: the console's handler then
// only counts them instead of restoring the terminal and ending the program.
int lines_claiming_signals = 0;

// The line whose tty modes a signal that ends the program puts back.
std::atomic<HostLine*> line_to_restore{nullptr};

void restore_line_in_signal() {
    HostLine* line = line_to_restore.load();
    if (!line) return;
    for (const SavedTtyModes& slot : line->saved_tty) {
        if (slot.fd < 0) continue;
        termios t{};
        std::memcpy(&t, slot.modes.data(), sizeof t);
        ::tcsetattr(slot.fd, TCSANOW, &t);
    }
}

void claim_signals(HostLine& line) {
    install_console_signals();  // SIGPIPE ignored: a write to a caller who went is EPIPE
    prepare_wait_wakeup();
    if (lines_claiming_signals++ == 0) set_hangup_hook(on_hangup_signal);
    line_to_restore.store(&line);
    set_line_signal_restore(restore_line_in_signal);
}

void release_signals(HostLine& line) {
    HostLine* mine = &line;
    line_to_restore.compare_exchange_strong(mine, nullptr);
    if (lines_claiming_signals == 0 || --lines_claiming_signals > 0) return;
    set_hangup_hook(nullptr);
}

unsigned signal_count() {
    return static_cast<unsigned>(hangup_signals);
}

bool descriptor_valid(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFL) != -1;
}

LineKind classify(int fd) {
    if (::isatty(fd)) {
        int bits = 0;
        return ::ioctl(fd, TIOCMGET, &bits) == 0 ? LineKind::MODEM_TTY : LineKind::PLAIN_TTY;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return LineKind::SOCKET;
    return LineKind::STREAM;
}

// Raw for the run: no canonical mode, echo, signals, flow control or output processing. The
// speed, character size, parity and stop bits stay as the BBS left them. A serial port also
// ignores its modem lines in the kernel (CLOCAL), so that a short carrier drop does not hang
// the port up: the door watches carrier itself and forgives a drop under two seconds.
void make_raw(termios& t, bool serial_port) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (serial_port) t.c_cflag |= CLOCAL;
}

void save_tty(SavedTtyModes& slot, int fd) {
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return;
    slot.fd = fd;
    std::memcpy(slot.modes.data(), &t, sizeof t);
}

void set_raw(const SavedTtyModes& slot, bool serial_port) {
    if (slot.fd < 0) return;
    termios t{};
    std::memcpy(&t, slot.modes.data(), sizeof t);
    make_raw(t, serial_port);
    ::tcsetattr(slot.fd, TCSANOW, &t);
}

void restore_tty(SavedTtyModes& slot) {
    if (slot.fd < 0) return;
    termios t{};
    std::memcpy(&t, slot.modes.data(), sizeof t);
    ::tcsetattr(slot.fd, TCSANOW, &t);  // not TCSADRAIN: output stuck behind CTS must not hang
    slot.fd = -1;
}

bool is_open(const HostLine& line) {
    return line.kind != LineKind::NONE;
}

bool output_dead(const HostLine& line) {
    return line.host_hangup || line.dropped;
}

// After the door itself hung up (DTR lowered on a socket), the end it sees is its own doing.
void mark_hung_up(HostLine& line) {
    if (!line.dropped) line.host_hangup = true;
}

// Looks for a hang-up signal since the line opened. POLLHUP, POLLERR and (on a socket) the
// peer's end of sending are seen by the idle wait, which watches both descriptors, and a
// failed read or write marks the line too: no system call here.
void check_hangup(HostLine& line) {
    if (line.host_hangup || line.dropped) return;
    if (signal_count() != line.signals_seen) mark_hung_up(line);
}

// The same with a look at both descriptors (POLLHUP, POLLERR, a socket peer's end of
// sending), for the few questions that decide how the visit ends; never per byte.
void probe_hangup(HostLine& line) {
    check_hangup(line);
    if (line.host_hangup || line.dropped) return;
    pollfd fds[2] = {{line.in.fd, 0, 0}, {line.out.fd, 0, 0}};
    if (line.in.socket) fds[0].events = POLLRDHUP;
    nfds_t count = line.out.fd == line.in.fd ? 1 : 2;
    if (::poll(fds, count, 0) <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) mark_hung_up(line);
    }
}

// Writes what the descriptor takes now. Output to a line that is gone is taken and dropped;
// any failure but "try again" means the line is gone.
std::size_t raw_write(HostLine& line, std::string_view bytes) {
    if (output_dead(line)) return bytes.size();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        std::size_t len = bytes.size() - done;
        ssize_t n = line.out.socket ? ::send(line.out.fd, from, len, MSG_DONTWAIT | MSG_NOSIGNAL)
                                    : ::write(line.out.fd, from, len);
        if (n > 0) {
            line.tx_moved_ms = line_clock_ms();
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        mark_hung_up(line);  // EPIPE, ECONNRESET, EIO, ...
        return bytes.size();
    }
    return done;
}

// The door's bytes into the transmit buffer as they are (telnet-escaped on a telnet line), as
// far as it has room; returns how many were taken (all of them once the line is dead).
std::size_t write_as_they_are(HostLine& line, std::string_view bytes);

constexpr std::string_view CURSOR_HOME = "\x1b[H";

// Output about to be gathered into an empty buffer starts the clock of its standing still.
void note_queued(HostLine& line) {
    if (line.tx_pending.empty() && line.tx_untranslated.empty()) line.tx_moved_ms = line_clock_ms();
}

// At the line's end, gathered output that the line stops taking for this long is given up.
constexpr int CLOSE_FLUSH_MS = 1000;

// The door's bytes gathered for a UTF-8 caller, translated onto the transmit buffer's end.
// Encoded a piece at a time on the stack and appended, so the buffer never grows by the worst
// case (and is never cleared for it).
void translate_gathered(HostLine& line) {
    std::string_view left = line.tx_untranslated;
    if (left.empty()) return;
    constexpr std::size_t PIECE = 1024;
    char encoded[PIECE * CALLER_ENCODE_GROWTH];
    for (std::size_t at = 0; at < left.size(); at += PIECE) {
        const std::size_t n = caller_encode(line.encoder, left.substr(at, PIECE), encoded);
        line.tx_pending.append(encoded, n);
    }
    line.tx_untranslated.clear();
}

// Gathered output is written once this much waits; no more is taken while the descriptor
// takes none.
std::size_t transmit_flush(const HostLine& line) {
    return line.kind == LineKind::SOCKET ? LINE_SOCKET_TRANSMIT_FLUSH : LINE_TRANSMIT_FLUSH;
}
std::size_t transmit_capacity(const HostLine& line) {
    return line.kind == LineKind::SOCKET ? LINE_SOCKET_TRANSMIT_CAPACITY : LINE_TRANSMIT_CAPACITY;
}

// The bytes waiting to go, translated or not.
std::size_t queued_bytes(const HostLine& line) {
    return line.tx_pending.size() + line.tx_untranslated.size();
}

// Writes what the descriptor takes of the transmit buffer; true when none is left.
bool flush_pending(HostLine& line) {
    translate_gathered(line);
    if (line.tx_pending.empty()) return true;
    std::size_t n = raw_write(line, line.tx_pending);
    if (n == line.tx_pending.size()) {
        line.tx_pending.clear();
    } else {
        line.tx_pending.erase(0, n);
    }
    return line.tx_pending.empty();
}

// What the door gathered still leaves before the line ends, as long as the line keeps
// taking it.
void flush_before_end(HostLine& line) {
    while (!flush_pending(line) && !output_dead(line)) {
        pollfd p{line.out.fd, POLLOUT, 0};
        if (::poll(&p, 1, CLOSE_FLUSH_MS) <= 0 || !(p.revents & POLLOUT)) break;
    }
}

// A flush outside the idle wait: long output goes on without a wait, so the caller's bytes
// (a pause or Ctrl-K) are looked for again at each such flush.
void flush_outside_wait(HostLine& line) {
    flush_pending(line);
    line.in_quiet = false;
}

// ---- The caller's character set ----

void store_received(HostLine& line, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && line.rx_count < LINE_RECEIVE_CAPACITY; ++i) {
        line.rx[(line.rx_start + line.rx_count) % LINE_RECEIVE_CAPACITY] = bytes[i];
        ++line.rx_count;
    }
}

// The caller's keys read in his character set, into the receive buffer.
void store_decoded(HostLine& line, std::uint8_t* bytes, std::size_t count) {
    if (line.charset == CallerCharset::UTF8)
        count = caller_decode(line.decoder, std::span<const std::uint8_t>(bytes, count), bytes);
    store_received(line, bytes, count);
}

// What the telnet filter passed on: read in the caller's character set, or, while the probe
// waits, searched for its answer and held.
void take_received(HostLine& line, std::uint8_t* bytes, std::size_t count) {
    if (line.probing) {
        std::string keys;
        if (cursor_report_scan(line.probe,
                               std::string_view(reinterpret_cast<const char*>(bytes), count), keys))
            line.probe_answered = true;
        std::size_t held = std::min(LINE_RECEIVE_CAPACITY, line.probe_keys.size());
        std::size_t room = LINE_RECEIVE_CAPACITY - held;
        line.probe_keys.append(keys, 0, room);  // a flood beyond the receive buffer is dropped
        return;
    }
    // The terminal's sequences are taken out first (in UTF-8 they may begin with an 8-bit
    // CSI), then the rest is read in the caller's character set.
    std::array<std::uint8_t, LINE_RECEIVE_CAPACITY + 1> keys;
    for (std::size_t at = 0; at < count; at += LINE_RECEIVE_CAPACITY) {
        const std::size_t piece = std::min(count - at, LINE_RECEIVE_CAPACITY);
        std::size_t n =
            caller_keys_take(line.keys, std::span(bytes + at, piece), keys.data(), line_clock_ms());
        store_decoded(line, keys.data(), n);
    }
}

// What the receive buffer takes of the next read: a held ESC may go in with the byte after it
// (or, at the end of its wait, with the byte before it), so one place stays free for it.
std::size_t receive_room(const HostLine& line) {
    const std::size_t free = LINE_RECEIVE_CAPACITY - line.rx_count;
    return caller_keys_holding(line.keys) && free > 0 ? free - 1 : free;
}

// A lone ESC (or a sequence cut short) that nothing followed in time counts as typed, once
// the receive buffer has room for it.
void settle_keys(HostLine& line) {
    if (!caller_keys_holding(line.keys) || receive_room(line) == 0) return;
    if (caller_keys_due_in(line.keys, line_clock_ms()) > 0) return;
    std::array<std::uint8_t, 2> typed;
    store_decoded(line, typed.data(), caller_keys_timeout(line.keys, typed.data()));
}

// A line opens and closes in the door's own code page 437.
void close_charset(HostLine& line) {
    line.charset = CallerCharset::CP437;
    line.encoder = CallerEncoder{};
    line.decoder = CallerDecoder{};
    line.keys = CallerKeys{};
    line.probing = line.probe_answered = false;
    line.probe_keys.clear();
}

// Telnet replies are few; a peer that floods requests while not reading gets no more of them
// once this much is waiting.
constexpr std::size_t MAX_PENDING_REPLIES = 1024;

// Takes what has arrived on the descriptor into the receive buffer, as far as it has room.
void fill(HostLine& line) {
    const std::size_t room = receive_room(line);
    if (!is_open(line) || line.input_ended || line.in_quiet || room == 0) return;
    std::array<std::uint8_t, LINE_RECEIVE_CAPACITY> chunk;
    ssize_t n;
    do {
        n = line.in.socket ? ::recv(line.in.fd, chunk.data(), room, MSG_DONTWAIT)
                           : ::read(line.in.fd, chunk.data(), room);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        line.in_quiet = true;
        return;
    }
    if (n <= 0) {  // end of file, EIO (a pty whose other side closed), ECONNRESET, ...
        line.input_ended = true;
        mark_hung_up(line);
        return;
    }
    std::size_t got = static_cast<std::size_t>(n);
    // A read that did not fill the room took all there was.
    line.in_quiet = got < room;
    if (line.telnet) {
        std::string replies;
        got = telnet_receive(line.filter, std::span(chunk.data(), got), chunk.data(), replies);
        if (!replies.empty() &&
            queued_bytes(line) < transmit_capacity(line) + MAX_PENDING_REPLIES) {
            note_queued(line);
            translate_gathered(line);  // the replies go after the door's output so far
            line.tx_pending += replies;
            flush_pending(line);
        }
    }
    take_received(line, chunk.data(), got);
}

unsigned read_wanted(const HostLine& line) {
    if (!is_open(line) || line.input_ended || line.host_hangup || line.dropped) return 0;
    return receive_room(line) > 0 ? WAIT_READ : WAIT_HANGUP;
}

// The sending descriptor is watched for a hang-up even while nothing waits to go, unless it
// is the receiving one, which is watched already.
unsigned write_wanted(const HostLine& line) {
    if (!is_open(line) || output_dead(line)) return 0;
    bool queued = queued_bytes(line) > 0 || (line.output_queued && line.output_queued());
    if (queued) return WAIT_WRITE;
    return line.out.fd != line.in.fd ? WAIT_HANGUP : 0u;
}

void join_wait(HostLine& line) {
    HostLine* l = &line;
    line.read_wait_id = add_wait_source({
        [l] { return l->in.fd; },
        [l] { return read_wanted(*l); },
        nullptr,
        [l](unsigned events) {
            if (events == WAIT_QUIET) l->in_quiet = true;
            if (events & (WAIT_READ | WAIT_HANGUP | WAIT_ERROR)) {
                l->in_quiet = false;
                fill(*l);  // the one read of this wake
            }
            if (events & (WAIT_HANGUP | WAIT_ERROR)) mark_hung_up(*l);
            check_hangup(*l);
            settle_keys(*l);
        },
        // A held ESC is due at the end of its wait, unless the receive buffer is full: then it
        // waits for room, which only a read of the door's makes (no wake-up is due for it).
        [l] {
            if (receive_room(*l) == 0) return -1;
            return caller_keys_due_in(l->keys, line_clock_ms());
        },
    });
    line.write_wait_id = add_wait_source({
        [l] { return l->out.fd; }, [l] { return write_wanted(*l); },
        [l] { return l->flush_awaited && queued_bytes(*l) == 0; },
        [l](unsigned events) {
            l->flush_awaited = false;  // a caller still waiting flushes again before its next wait
            if (events & WAIT_WRITE) flush_pending(*l);
            if (events & (WAIT_HANGUP | WAIT_ERROR)) mark_hung_up(*l);
        },
        nullptr, [l] { flush_pending(*l); },  // gathered output leaves before the door sleeps
    });
}

void leave_wait(HostLine& line) {
    if (line.read_wait_id) remove_wait_source(line.read_wait_id);
    if (line.write_wait_id) remove_wait_source(line.write_wait_id);
    line.read_wait_id = 0;
    line.write_wait_id = 0;
}

// Two descriptors are the same open file when they are the same socket, pipe or file (device
// and inode), or the same terminal: a pty named by its path, inherited, or reached through
// /dev/tty is the one device its TIOCGDEV reports.
bool same_open_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) != S_ISCHR(sb.st_mode)) return false;
    if (!S_ISCHR(sa.st_mode)) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    auto device = [](int fd, const struct stat& st) {
        unsigned int real = 0;
        return ::ioctl(fd, TIOCGDEV, &real) == 0 ? static_cast<dev_t>(real) : st.st_rdev;
    };
    return device(a, sa) == device(b, sb);
}

bool is_socket(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The end of the line over an inherited descriptor: a socket as it is, a tty or pipe reopened
// as a non-blocking descriptor of the line's own, and only when that fails the inherited
// descriptor itself made non-blocking until close. A regular file never blocks anyway.
LineEnd inherited_end(int fd) {
    LineEnd end;
    end.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return end;
    if (S_ISSOCK(st.st_mode)) {
        end.socket = true;
        return end;
    }
    int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int own = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        end.fd = own;
        end.own = true;
        return end;
    }
    end.flags_fd = fd;
    end.saved_flags = ::fcntl(fd, F_GETFL);
    if (end.saved_flags != -1) ::fcntl(fd, F_SETFL, end.saved_flags | O_NONBLOCK);
    return end;
}

// A TCP socket sends what the line writes at once: the line gathers output into whole writes
// itself, and a caller's keys are echoed without waiting for the last packet's
// acknowledgement. The setting as found is kept for release_end.
void send_without_delay(LineEnd& end) {
    if (!end.socket) return;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(end.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return;
    int found = 0;
    socklen_t found_size = sizeof found;
    if (::getsockopt(end.fd, IPPROTO_TCP, TCP_NODELAY, &found, &found_size) != 0) return;
    const int on = 1;
    if (found == 0 && ::setsockopt(end.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
        end.saved_nodelay = 0;
}

void release_end(LineEnd& end) {
    if (end.saved_nodelay == 0)
        ::setsockopt(end.fd, IPPROTO_TCP, TCP_NODELAY, &end.saved_nodelay,
                     sizeof end.saved_nodelay);
    if (end.flags_fd >= 0 && end.saved_flags != -1) ::fcntl(end.flags_fd, F_SETFL, end.saved_flags);
    if (end.own) ::close(end.fd);
    end = LineEnd{};
}

}  // namespace

std::string line_address_without_telnet(std::string_view text) {
    for (std::string_view suffix : {LINE_TELNET_SUFFIX, LINE_QUIET_TELNET_SUFFIX}) {
        if (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    }
    return std::string(text);
}

int line_connect_loopback(int port, int timeout_ms, std::string& why) {
    why.clear();
    if (port < 1 || port > 65535) {
        why = "no such port";
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, timeout_ms);
            } while (ready < 0 && errno == EINTR);
            socklen_t size = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        why = std::strerror(error);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool parse_line_address(std::string_view text, LineAddress& address) {
    constexpr std::string_view FD_PREFIX = "fd:";
    address = LineAddress{};
    if (text.ends_with(LINE_TELNET_SUFFIX)) {
        address.telnet = true;
        address.telnet_offer = true;
        text.remove_suffix(LINE_TELNET_SUFFIX.size());
    } else if (text.ends_with(LINE_QUIET_TELNET_SUFFIX)) {
        address.telnet = true;
        text.remove_suffix(LINE_QUIET_TELNET_SUFFIX.size());
    }
    if (text.empty() || text == "stdio") return true;
    if (text.starts_with(FD_PREFIX)) {
        std::string_view digits = text.substr(FD_PREFIX.size());
        int fd = -1;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || fd < 0)
            return false;
        address.where = LineAddress::DESCRIPTOR;
        address.fd = fd;
        return true;
    }
    address.where = LineAddress::DEVICE;
    address.path = std::string(text);
    return true;
}

std::string line_address_for_port(int port_number) {
    // Only COM2 has a line of its own: no port (NONE) and any other port use COM1's, as they
    // use COM1's UART.
    const char* value = std::getenv(port_number == 1 ? "JAMCOM2" : "JAMCOM1");
    return value && *value ? std::string(value) : std::string("stdio");
}

HostLine::~HostLine() {
    line_close(*this);
}

namespace {
void close_line_at_exit() {
    line_close(host_line());
}
}  // namespace

HostLine& host_line() {
    // Never destroyed, since the idle wait may outlive it; closed at exit instead, so that a
    // tty's modes and an inherited descriptor's flags go back on every way out. The idle
    // wait's registry is made first: statics made before the exit hook outlive it.
    static HostLine* line = [] {
        remove_wait_source(0);
        auto* made = new HostLine;
        std::atexit(close_line_at_exit);
        return made;
    }();
    return *line;
}

void reset_host_line() {
    HostLine& line = host_line();
    line_close(line);
    line.output_queued = nullptr;
    telnet_reset(line.filter);
}

bool line_is_open(const HostLine& line) {
    return is_open(line);
}

std::array<bool, 3> line_address_standard_streams(std::string_view text) {
    std::array<bool, 3> shared{};
    LineAddress address;
    if (!parse_line_address(text, address)) return shared;
    for (int standard = 0; standard < 3; ++standard) {
        bool same = false;
        switch (address.where) {
            case LineAddress::STDIO:
                same = standard < 2 || same_open_file(2, 0) || same_open_file(2, 1);
                break;
            case LineAddress::DESCRIPTOR:
                same = same_open_file(address.fd, standard);
                break;
            case LineAddress::DEVICE: {
                struct stat path {};
                struct stat other {};
                same = ::stat(address.path.c_str(), &path) == 0 && ::fstat(standard, &other) == 0 &&
                       (S_ISCHR(path.st_mode)
                            ? S_ISCHR(other.st_mode) && path.st_rdev == other.st_rdev
                            : path.st_dev == other.st_dev && path.st_ino == other.st_ino);
                break;
            }
        }
        shared[static_cast<std::size_t>(standard)] = same;
    }
    return shared;
}

bool line_on_standard_stream(const HostLine& line, int fd) {
    if (!is_open(line) || fd < 0 || fd > 2) return false;
    return line.on_standard[static_cast<std::size_t>(fd)];
}

bool line_open(HostLine& line, std::string_view text) {
    line_close(line);
    LineAddress address;
    if (!parse_line_address(text, address)) return false;

    int read_fd = -1;
    int write_fd = -1;
    switch (address.where) {
        case LineAddress::STDIO:
            read_fd = 0;
            write_fd = 1;
            break;
        case LineAddress::DESCRIPTOR:
            read_fd = write_fd = address.fd;
            break;
        case LineAddress::DEVICE: {
            int fd = ::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return false;
            line.in = LineEnd{fd, true, is_socket(fd)};
            line.out = LineEnd{fd, false, line.in.socket};  // one descriptor, closed once
            read_fd = write_fd = fd;
            break;
        }
    }
    if (!descriptor_valid(read_fd) || !descriptor_valid(write_fd)) return false;

    // Decided by the files, not by the name: "fd:0" or the path of the pty that is standard
    // input is the caller on stdio as much as "stdio" is.
    bool shares_standard = false;
    for (int standard = 0; standard < 3; ++standard) {
        bool same = same_open_file(read_fd, standard) || same_open_file(write_fd, standard);
        line.on_standard[static_cast<std::size_t>(standard)] = same;
        shares_standard = shares_standard || same;
    }
    const int keyboard = host_keyboard().fd;
    if (same_open_file(read_fd, keyboard) || same_open_file(write_fd, keyboard))
        host_keyboard_close();

    line.kind = classify(read_fd);
    line.is_stdio = address.where == LineAddress::STDIO || shares_standard;
    line.telnet = address.telnet;
    line.host_hangup = line.dropped = line.input_ended = line.in_quiet = false;
    line.flush_awaited = false;
    line.rx_start = line.rx_count = 0;
    line.tx_pending.clear();
    line.tx_untranslated.clear();
    close_charset(line);
    telnet_reset(line.filter);

    // Terminal modes are saved before anything changes: standard input and output are often
    // one terminal.
    save_tty(line.saved_tty[0], read_fd);
    if (write_fd != read_fd) save_tty(line.saved_tty[1], write_fd);
    bool serial_port = line.kind == LineKind::MODEM_TTY;
    for (const SavedTtyModes& slot : line.saved_tty) set_raw(slot, serial_port);
    if (address.where != LineAddress::DEVICE) {
        line.in = inherited_end(read_fd);
        line.out = write_fd == read_fd ? LineEnd{line.in.fd, false, line.in.socket}
                                       : inherited_end(write_fd);
    }
    send_without_delay(line.in);
    if (line.out.fd != line.in.fd) send_without_delay(line.out);

    line.dtr = line.rts = true;
    if (serial_port) {
        int bits = 0;
        if (::ioctl(line.in.fd, TIOCMGET, &bits) == 0) {
            line.dtr = bits & TIOCM_DTR;
            line.rts = bits & TIOCM_RTS;
        }
    }

    claim_signals(line);
    line.signals_seen = signal_count();
    if (line.telnet && address.telnet_offer) {
        line.tx_pending = telnet_start(line.filter);
        flush_pending(line);
    } else if (line.telnet) {
        telnet_take_over(line.filter);
    }
    join_wait(line);
    return true;
}

void line_close(HostLine& line) {
    if (!is_open(line)) return;
    leave_wait(line);
    flush_before_end(line);
    for (SavedTtyModes& slot : line.saved_tty) restore_tty(slot);
    release_end(line.out);
    release_end(line.in);
    release_signals(line);
    line.kind = LineKind::NONE;
    line.is_stdio = false;
    line.on_standard = {};
    line.rx_start = line.rx_count = 0;
    line.tx_pending.clear();
    line.tx_untranslated.clear();
    close_charset(line);
}

std::size_t line_bytes_waiting(HostLine& line) {
    fill(line);
    settle_keys(line);
    return line.rx_count;
}

int line_read_byte(HostLine& line) {
    if (line.rx_count == 0) fill(line);
    if (line.rx_count == 0) settle_keys(line);
    if (line.rx_count == 0) return -1;
    std::uint8_t b = line.rx[line.rx_start];
    line.rx_start = (line.rx_start + 1) % LINE_RECEIVE_CAPACITY;
    --line.rx_count;
    return b;
}

std::size_t line_read(HostLine& line, std::span<std::uint8_t> out) {
    if (line.rx_count < out.size()) fill(line);
    settle_keys(line);
    std::size_t n = std::min(out.size(), line.rx_count);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = line.rx[line.rx_start];
        line.rx_start = (line.rx_start + 1) % LINE_RECEIVE_CAPACITY;
    }
    line.rx_count -= n;
    return n;
}

bool line_can_write(HostLine& line) {
    if (!is_open(line) || output_dead(line)) return true;
    if (queued_bytes(line) >= transmit_capacity(line)) flush_outside_wait(line);
    return output_dead(line) || queued_bytes(line) < transmit_capacity(line);
}

std::size_t line_write(HostLine& line, std::string_view bytes) {
    if (!is_open(line) || output_dead(line)) return bytes.size();
    if (queued_bytes(line) >= transmit_flush(line)) flush_outside_wait(line);
    if (output_dead(line)) return bytes.size();
    if (line.charset == CallerCharset::UTF8) {
        // Taken as they are, translated at the flush (UTF-8 holds no 255 for telnet to double).
        const std::size_t room =
            transmit_capacity(line) - std::min(queued_bytes(line), transmit_capacity(line));
        const std::string_view taken = bytes.substr(0, room);
        note_queued(line);
        line.tx_untranslated.append(taken);
        if (queued_bytes(line) >= transmit_flush(line)) flush_outside_wait(line);
        return output_dead(line) ? bytes.size() : taken.size();
    }
    // The door's clears go home in code page 437 too (caller_charset.h): each piece up to the
    // end of a clear, then ESC [ H, as long as the line takes the piece whole.
    std::size_t done = 0;
    for (;;) {
        const std::string_view rest = bytes.substr(done);
        const std::size_t clear = caller_clear_end(line.encoder, rest);
        const std::string_view piece = rest.substr(0, clear);
        const std::size_t taken = write_as_they_are(line, piece);
        if (output_dead(line)) return bytes.size();
        caller_track(line.encoder, piece.substr(0, taken));
        done += taken;
        if (taken < piece.size() || clear == std::string_view::npos) return done;
        line.tx_pending += CURSOR_HOME;
        if (done == bytes.size()) return done;
    }
}

namespace {
std::size_t write_as_they_are(HostLine& line, std::string_view bytes) {
    note_queued(line);
    std::size_t direct = 0;
    if (!line.telnet && line.tx_pending.empty() && bytes.size() >= transmit_flush(line)) {
        // A burst of its own goes out in one write, without a copy into the buffer first.
        direct = raw_write(line, bytes);
        line.in_quiet = false;
        if (output_dead(line)) return bytes.size();
        bytes.remove_prefix(direct);
    }
    std::size_t room =
        transmit_capacity(line) - std::min(line.tx_pending.size(), transmit_capacity(line));
    std::string_view taken = bytes.substr(0, room);
    if (line.telnet) {
        telnet_escape(taken, line.tx_pending);
    } else {
        line.tx_pending.append(taken);
    }
    if (line.tx_pending.size() >= transmit_flush(line)) flush_outside_wait(line);
    return output_dead(line) ? direct + bytes.size() : direct + taken.size();
}
}  // namespace

void line_set_charset(HostLine& line, CallerCharset charset) {
    if (charset == line.charset) return;
    translate_gathered(line);  // what the door sent so far is in the set it was sent in
    line.charset = charset;
    line.encoder = CallerEncoder{};
    line.decoder = CallerDecoder{};
    line.keys.utf8 = charset == CallerCharset::UTF8;
}

CallerCharset line_charset(const HostLine& line) {
    return line.charset;
}

void line_probe_start(HostLine& line) {
    if (!is_open(line) || line.probing) return;
    fill(line);  // keys typed before the probe are keys in the set the line had
    line.probing = true;
    line.probe_answered = false;
    line.probe = CursorReport{};
    line.probe_keys.clear();
    // Sent as it stands, after the output so far: it holds no byte telnet must double.
    translate_gathered(line);
    line.tx_pending += caller_probe();
    flush_pending(line);
}

bool line_probe_answered(HostLine& line) {
    if (!line.probing) return false;
    if (!line.probe_answered) fill(line);
    return line.probe_answered;
}

CallerCharset line_probe_finish(HostLine& line) {
    if (!line.probing) return line.charset;
    cursor_report_flush(line.probe, line.probe_keys);
    line.probing = false;
    line_set_charset(line, charset_for_probe_column(line.probe_answered ? line.probe.column : 0));
    translate_gathered(line);
    line.tx_pending += caller_probe_erase();
    flush_pending(line);
    std::string keys;
    keys.swap(line.probe_keys);
    take_received(line, reinterpret_cast<std::uint8_t*>(keys.data()), keys.size());
    return line.charset;
}

std::size_t line_flush(HostLine& line) {
    if (!is_open(line)) return 0;
    flush_outside_wait(line);
    line.flush_awaited = !line.tx_pending.empty() && !output_dead(line);
    return line.tx_pending.size();
}

std::size_t line_unsent(HostLine& line) {
    if (!is_open(line) || output_dead(line)) return 0;
    translate_gathered(line);
    return line.tx_pending.size();
}

std::int64_t line_output_stood_ms(HostLine& line) {
    if (!is_open(line) || output_dead(line) || queued_bytes(line) == 0) return 0;
    return std::max<std::int64_t>(line_clock_ms() - line.tx_moved_ms, 0);
}

void line_drop_output(HostLine& line) {
    line.tx_pending.clear();
    line.tx_untranslated.clear();
}

LineModemStatus line_modem_status(HostLine& line) {
    if (!is_open(line)) return {};
    check_hangup(line);
    LineModemStatus status{true, true};
    if (line.kind == LineKind::MODEM_TTY && !line.host_hangup) {
        int bits = 0;
        if (::ioctl(line.in.fd, TIOCMGET, &bits) == 0) {
            status.carrier = bits & TIOCM_CD;
            status.cts = bits & TIOCM_CTS;
        } else {
            mark_hung_up(line);  // the device went away
        }
    }
    if (line.host_hangup || line.dropped) status.carrier = false;
    return status;
}

void line_set_dtr(HostLine& line, bool on) {
    if (!is_open(line)) return;
    switch (line.kind) {
        case LineKind::MODEM_TTY: {
            int bits = TIOCM_DTR;
            ::ioctl(line.in.fd, on ? TIOCMBIS : TIOCMBIC, &bits);
            break;
        }
        case LineKind::SOCKET:
            if (!on && !line.dropped) {
                flush_before_end(line);
                ::shutdown(line.in.fd, SHUT_RDWR);
                if (line.out.fd != line.in.fd) ::shutdown(line.out.fd, SHUT_RDWR);
                line.dropped = true;
            }
            break;
        case LineKind::STREAM:
            if (!on) flush_before_end(line);
            if (!on) line.dropped = true;  // no way to hang up a pipe but to stop using it
            break;
        default:  // a pty has no modem lines
            break;
    }
    line.dtr = on;
}

void line_set_rts(HostLine& line, bool on) {
    if (!is_open(line)) return;
    if (line.kind == LineKind::MODEM_TTY) {
        int bits = TIOCM_RTS;
        ::ioctl(line.in.fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    }
    line.rts = on;
}

bool line_has_modem_control(const HostLine& line) {
    return line.kind == LineKind::MODEM_TTY;
}

bool line_hung_up_by_host(HostLine& line) {
    if (!is_open(line)) return false;
    probe_hangup(line);
    return line.host_hangup;
}

void line_set_output_queued(HostLine& line, std::function<bool()> output_queued) {
    line.output_queued = std::move(output_queued);
}

}  // namespace platform
