// SPDX-License-Identifier: MIT
#include "platform/console/console_offer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/console/console_frames.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/pc_screen.h"
#include "platform/process/host_signals.h"
#include "platform/process/host_wait.h"
#include "platform/process/program_files.h"

namespace platform {
namespace {

// A peer must say what it wants this soon after it connects, or it is dropped.
constexpr std::int64_t HELLO_WAIT_MS = 2000;
// An operator whose doorspy reads nothing of what is waiting for this long is dropped (but
// not while it runs the shell, when it reads nothing by design).
constexpr std::int64_t STALL_LIMIT_MS = 5000;
// Peers that have connected and not yet said hello, besides the operator.
constexpr std::size_t MAX_GREETING = 4;
constexpr std::size_t READ_CHUNK = 256;
constexpr char ALREADY_ATTACHED[] = "another operator is attached to this node";
constexpr char DOOR_ENDS[] = "the door has ended";
// The operator's screen is sent at most this often: a long screen for the caller changes the
// picture thousands of times a second.
constexpr std::int64_t SCREEN_INTERVAL_MS = 30;

std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Peer {
    int fd = -1;
    bool attached = false;  // the operator (after HELLO_ATTACH)
    bool closing = false;   // close once `out` is written (a refusal, a who answer)
    FrameReader in{FROM_DOORSPY_MAX};
    std::string out;
    std::int64_t since_ms = 0;  // connected, or last write progress
    WaitSourceId source = 0;
};

struct Offer {
    int listen_fd = -1;
    WaitSourceId listen_source = 0;
    std::string path;                     // absolute, for the removal
    std::array<char, PATH_MAX> c_path{};  // the same for the signal handler
    std::vector<Peer*> peers;
    std::string who;
    std::uint64_t sent_changes = 0;
    std::int64_t sent_ms = 0;  // when the screen was last sent
    bool sent_once = false;
    bool shell_running = false;
    bool exit_hooked = false;
};

Offer& offer() {
    static Offer o;
    return o;
}

void remove_in_signal() {
    if (offer().c_path[0] != '\0') ::unlink(offer().c_path.data());
}

void drop_peer(Peer* peer);

// Writes what it can without waiting; false when the peer is gone.
bool flush_peer(Peer& peer) {
    while (!peer.out.empty()) {
        ssize_t n = ::send(peer.fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            peer.out.erase(0, static_cast<std::size_t>(n));
            peer.since_ms = now_ms();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

Peer* attached_peer() {
    for (Peer* p : offer().peers) {
        if (p->attached) return p;
    }
    return nullptr;
}

void send_screen(Peer& peer) {
    Offer& o = offer();
    o.sent_changes = pc_screen().changes;
    o.sent_ms = now_ms();
    o.sent_once = true;
    peer.out += encode_frame(FRAME_SCREEN, screen_payload(pc_screen()));
}

// A whole frame from a peer; false when the peer is to go.
bool take_frame(Peer& peer, const Frame& frame) {
    Offer& o = offer();
    if (peer.closing) return true;  // what comes after a refusal is read by nothing
    if (!peer.attached) {
        if (frame.type != FRAME_HELLO || frame.payload.size() != 1) return false;
        if (frame.payload[0] == static_cast<char>(HELLO_WHO)) {
            peer.out += encode_frame(FRAME_WHO, o.who);
            peer.closing = true;
            return true;
        }
        if (frame.payload[0] != static_cast<char>(HELLO_ATTACH)) return false;
        if (attached_peer() != nullptr) {
            peer.out += encode_frame(FRAME_REFUSED, ALREADY_ATTACHED);
            peer.closing = true;
            return true;
        }
        peer.attached = true;
        peer.since_ms = now_ms();
        host_keyboard_set_remote(true);
        send_screen(peer);
        return true;
    }
    if (frame.type == FRAME_KEY && frame.payload.size() == 2) {
        host_keyboard_type(BiosKey{static_cast<std::uint8_t>(frame.payload[0]),
                                   static_cast<std::uint8_t>(frame.payload[1])});
        return true;
    }
    if (frame.type == FRAME_SHELL_DONE && frame.payload.empty()) {
        o.shell_running = false;
        return true;
    }
    return false;
}

// Reads what the peer sent; false when it is to go (its end, an error, a bad frame).
bool read_peer(Peer& peer) {
    std::array<char, READ_CHUNK> bytes{};
    ssize_t n = ::recv(peer.fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    if (!frame_reader_feed(peer.in, std::string_view(bytes.data(), static_cast<std::size_t>(n))))
        return false;
    Frame frame;
    while (frame_reader_next_from_doorspy(peer.in, frame)) {
        if (!take_frame(peer, frame)) return false;
    }
    return !peer.in.broken;
}

void serve_peer(Peer* peer, unsigned events) {
    bool keep = true;
    if (events & WAIT_READ) keep = read_peer(*peer);
    if (keep && (events & (WAIT_HANGUP | WAIT_ERROR)) && !(events & WAIT_READ)) keep = false;
    if (keep) keep = flush_peer(*peer);
    if (keep && peer->closing && peer->out.empty()) keep = false;
    const std::int64_t waited = now_ms() - peer->since_ms;
    if (keep && !peer->attached && !peer->closing && waited > HELLO_WAIT_MS) keep = false;
    if (keep && peer->attached && !peer->out.empty() && !offer().shell_running &&
        waited > STALL_LIMIT_MS)
        keep = false;
    if (!keep) drop_peer(peer);
}

void add_peer(int fd) {
    Offer& o = offer();
    Peer* peer = new Peer;
    peer->fd = fd;
    peer->since_ms = now_ms();
    o.peers.push_back(peer);
    WaitSource source;
    source.fd = [peer] { return peer->fd; };
    source.wanted = [peer] {
        return unsigned{WAIT_READ} | (peer->out.empty() ? 0u : unsigned{WAIT_WRITE});
    };
    source.on_ready = [peer](unsigned events) { serve_peer(peer, events); };
    peer->source = add_wait_source(std::move(source));
}

void drop_peer(Peer* peer) {
    Offer& o = offer();
    if (peer->attached) {
        host_keyboard_set_remote(false);
        o.shell_running = false;
    }
    remove_wait_source(peer->source);
    ::close(peer->fd);
    std::erase(o.peers, peer);
    delete peer;
}

// Only the door's own user, or root, may reach its console.
bool peer_allowed(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == ::geteuid() || cred.uid == 0;
}

void accept_peers() {
    Offer& o = offer();
    for (;;) {
        int fd = ::accept4(o.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A refused peer is closed before a byte of it is read.
        std::size_t greeting = o.peers.size() - (attached_peer() ? 1 : 0);
        if (!peer_allowed(fd) || greeting >= MAX_GREETING) {
            ::close(fd);
            continue;
        }
        add_peer(fd);
    }
}

// Milliseconds until the operator's screen is to be sent: -1 when nobody is attached, the
// screen is unchanged or the last one has not left yet.
int screen_due_in_ms() {
    Offer& o = offer();
    Peer* peer = attached_peer();
    if (!peer || !peer->out.empty() || (o.sent_once && pc_screen().changes == o.sent_changes))
        return -1;
    const std::int64_t since = now_ms() - o.sent_ms;
    return since >= SCREEN_INTERVAL_MS ? 0 : static_cast<int>(SCREEN_INTERVAL_MS - since);
}

// Before each wait sleeps: the operator's screen, when it changed, the last one has left and
// its time has come.
bool push_screen() {
    if (screen_due_in_ms() != 0) return false;
    Peer* peer = attached_peer();
    send_screen(*peer);
    if (!flush_peer(*peer)) drop_peer(peer);
    return false;
}

sockaddr_un address_of(std::string_view name, bool& fits) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    fits = name.size() < sizeof address.sun_path && name.find('\0') == std::string_view::npos;
    if (fits) std::memcpy(address.sun_path, name.data(), name.size());
    return address;
}

// Whether the console may be made at `name`: nothing there yet, or a socket that nobody
// answers on (what a door killed outright leaves), which is removed. A live socket (another
// door of this node) is left alone quietly; anything else there is left alone and named in
// `problem`: a file, a directory, a symbolic link (never followed, even to a live socket), a
// live socket of another user.
bool place_free(std::string_view name, const sockaddr_un& address, std::string& problem) {
    struct stat st {};
    const std::string path(name);
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode)) {
        problem = path + " is a symbolic link";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = path + " is a directory";
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        problem = path + " is not a socket";
        return false;
    }
    // Without waiting: a live door whose queue is full (or one that is stopped) answers EAGAIN,
    // and the door starting now must never hang on it.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = errno;
    ::close(probe);
    // A live socket of another user is no door of this node: someone holds the name.
    if ((r == 0 || error != ECONNREFUSED) && st.st_uid != ::geteuid())
        problem = path + " is a live socket of user " + user_name_of(st.st_uid);
    if (r == 0 || error != ECONNREFUSED) return false;
    // Only the dead socket looked at goes: not what may have come into its name since.
    struct stat again {};
    if (::lstat(path.c_str(), &again) != 0 || again.st_ino != st.st_ino ||
        again.st_dev != st.st_dev || !S_ISSOCK(again.st_mode))
        return false;
    if (::unlink(path.c_str()) == 0) return true;
    problem = path + " is a dead console that cannot be removed (" + std::strerror(errno) + ")";
    return false;
}

void close_at_exit() {
    console_offer_close();
}

}  // namespace

std::string console_socket_name(int node) {
    return "zorvane.node" + std::to_string(node) + ".console";
}

bool console_offer_open(std::string_view name, std::string& problem) {
    Offer& o = offer();
    if (o.listen_fd >= 0) return true;
    bool fits = false;
    sockaddr_un address = address_of(name, fits);
    if (!fits || !place_free(name, address, problem)) return false;

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Owner-only from the moment it exists: no window in which others could connect.
    mode_t before = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(before);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        if (bound == 0) ::unlink(std::string(name).c_str());
        ::close(fd);
        return false;
    }
    std::array<char, PATH_MAX> here{};
    o.path = (::getcwd(here.data(), here.size()) ? std::string(here.data()) + "/" : "") +
             std::string(name);
    o.c_path.fill('\0');
    if (o.path.size() < o.c_path.size()) std::memcpy(o.c_path.data(), o.path.data(), o.path.size());
    set_socket_signal_cleanup(remove_in_signal);
    if (!o.exit_hooked) {
        o.exit_hooked = true;
        // What the exit hook uses must outlive it: made before the hook is registered.
        pc_screen();
        host_keyboard();
        remove_wait_source(0);
        std::atexit(close_at_exit);
    }
    o.listen_fd = fd;
    o.sent_once = false;
    WaitSource source;
    source.fd = [] { return offer().listen_fd; };
    source.wanted = [] { return unsigned{WAIT_READ}; };
    source.has_pending = push_screen;
    source.due_in_ms = screen_due_in_ms;
    source.on_ready = [](unsigned events) {
        if (events & WAIT_READ) accept_peers();
    };
    o.listen_source = add_wait_source(std::move(source));
    return true;
}

void console_offer_close() {
    Offer& o = offer();
    if (o.listen_fd < 0) return;
    while (!o.peers.empty()) {
        Peer* peer = o.peers.back();
        if (peer->attached) {
            // The last picture and a word of farewell, as far as they fit at once.
            if (pc_screen().changes != o.sent_changes && peer->out.empty()) send_screen(*peer);
            peer->out += encode_frame(FRAME_GOODBYE, DOOR_ENDS);
            flush_peer(*peer);
        }
        drop_peer(peer);
    }
    remove_wait_source(o.listen_source);
    o.listen_source = 0;
    ::close(o.listen_fd);
    o.listen_fd = -1;
    ::unlink(o.path.c_str());
    o.c_path.fill('\0');
    set_socket_signal_cleanup(nullptr);
}

bool console_offer_listening() {
    return offer().listen_fd >= 0;
}

void console_offer_set_who(std::string_view caller_name) {
    offer().who = std::string(caller_name);
}

bool console_attached() {
    return attached_peer() != nullptr;
}

void console_request_shell() {
    Peer* peer = attached_peer();
    if (!peer) return;
    offer().shell_running = true;
    if (peer->out.empty()) send_screen(*peer);  // the picture the operator comes back to
    peer->out += encode_frame(FRAME_SHELL);
    if (!flush_peer(*peer)) drop_peer(peer);
}

bool console_shell_running() {
    return offer().shell_running && attached_peer() != nullptr;
}

}  // namespace platform
