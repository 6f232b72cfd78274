// SPDX-License-Identifier: MIT
#include "platform/console/console_attach.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/console/console_frames.h"
#include "platform/process/program_files.h"

namespace platform {
namespace {

constexpr int WHO_WAIT_MS = 1000;
constexpr std::string_view PREFIX = "zorvane.node";
constexpr std::string_view SUFFIX = ".console";

// The node of a console socket's name, or -1.
int node_of(std::string_view name) {
    if (name.size() <= PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) ||
        !name.ends_with(SUFFIX))
        return -1;
    std::string_view digits =
        name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    if (digits.size() > 6) return -1;
    int node = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        node = node * 10 + (c - '0');
    }
    return node;
}

// Asks one console for its caller; false when it does not answer as a door does, or (with
// `refused` said) when it is another user's.
bool ask_who(std::string_view name, std::string& caller, std::string& refused) {
    std::string error;
    bool foreign = false;
    int fd = console_connect(name, error, &foreign);
    if (foreign) refused = error;
    if (fd < 0) return false;
    bool answered = false;
    if (console_send(fd, encode_frame(FRAME_HELLO, std::string(1, static_cast<char>(HELLO_WHO))))) {
        FrameReader reader(FROM_DOOR_MAX);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WHO_WAIT_MS);
        std::string bytes;
        Frame frame;
        while (!answered) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            bytes.clear();
            if (!console_receive(fd, bytes, static_cast<int>(left.count()))) break;
            if (!frame_reader_feed(reader, bytes)) break;
            while (frame_reader_next(reader, frame)) {
                if (frame.type == FRAME_WHO) {
                    caller = frame.payload;
                    answered = true;
                }
            }
        }
    }
    console_disconnect(fd);
    return answered;
}

}  // namespace

int console_connect(std::string_view name, std::string& error, bool* foreign) {
    const std::string path(name);
    // The socket file as it lies: a symbolic link (to another node's socket, say) is never
    // followed, and anything but a socket is no door's console.
    int place = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (place < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat file {};
    if (::fstat(place, &file) != 0 || !S_ISSOCK(file.st_mode)) {
        error =
            S_ISLNK(file.st_mode) ? "the console is a symbolic link" : "the console is no socket";
        ::close(place);
        return -1;
    }
    // Connected through the file looked at, not through its name again: nothing put into the
    // name since is reached. Where /proc is missing, the name it is.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string by_handle = "/proc/self/fd/" + std::to_string(place);
    struct stat proc {};
    const std::string& target =
        (::stat(by_handle.c_str(), &proc) == 0 && proc.st_ino == file.st_ino) ? by_handle : path;
    if (target.size() >= sizeof address.sun_path) {
        error = "the socket's name is too long";
        ::close(place);
        return -1;
    }
    std::memcpy(address.sun_path, target.data(), target.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        ::close(place);
        return -1;
    }
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int connect_error = errno;
    ::close(place);
    if (connected != 0) {
        error = std::strerror(connect_error);
        ::close(fd);
        return -1;
    }
    // The door at the other end runs as the operator's own user or as root, and the socket
    // file is that user's: another user listening there is no door of ours.
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred ||
        (cred.uid != ::geteuid() && cred.uid != 0) || file.st_uid != cred.uid) {
        // Whose it is, and what the operator may do: run doorspy as the door's user.
        const bool known = size == sizeof cred;
        const uid_t owner =
            known && cred.uid != ::geteuid() && cred.uid != 0 ? cred.uid : file.st_uid;
        error = "user " + user_name_of(owner) + "'s console; doorspy attaches only as that user";
        if (foreign) *foreign = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool console_send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool console_receive(int fd, std::string& into, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[8192];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void console_disconnect(int fd) {
    if (fd >= 0) ::close(fd);
}

std::vector<OpenConsole> list_open_consoles() {
    std::vector<OpenConsole> found;
    DIR* dir = ::opendir(".");
    if (!dir) return found;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (node_of(entry->d_name) >= 0) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string caller;
        std::string refused;
        if (ask_who(name, caller, refused) || !refused.empty())
            found.push_back(OpenConsole{node_of(name), caller, refused});
    }
    std::sort(found.begin(), found.end(),
              [](const OpenConsole& a, const OpenConsole& b) { return a.node < b.node; });
    return found;
}

bool descriptor_is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

}  // namespace platform
