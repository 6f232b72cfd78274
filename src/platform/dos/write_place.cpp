// SPDX-License-Identifier: MIT
#include "platform/dos/write_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/process/program_files.h"

namespace platform {
namespace {

// As many links as the kernel follows for one name.
constexpr int MAX_LINKS = 40;

// The names of a path, last first, so that the next one is at the back.
void push_names(std::string_view path, std::vector<std::string>& names) {
    std::vector<std::string> forward;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > at) forward.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    names.insert(names.end(), forward.rbegin(), forward.rend());
}

// A link is followed only when its owner is the program's user or root.
bool link_owner_trusted(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

std::string& refusal() {
    static std::string text;
    return text;
}

// EACCES, with what was refused kept for the message.
int refuse(std::string what) {
    refusal() = std::move(what);
    return EACCES;
}

std::string link_of(const struct stat& st) {
    return "a symbolic link of user " + user_name_of(st.st_uid);
}

// What a name that is no regular file is, as the operator would call it.
std::string kind_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return link_of(st);
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

// A second name of another user's file: he may have made it to a file of the system.
bool foreign_hard_link(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink > 1 && st.st_uid != ::geteuid();
}

// The target of the link open as fd (O_PATH | O_NOFOLLOW), or an errno.
int read_link(int fd, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        if (buffer.size() >= 65536) return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

int open_directory(const char* path) {
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

WritePlace::WritePlace(WritePlace&& other) noexcept
    : dir_fd(other.dir_fd), name(std::move(other.name)), path(std::move(other.path)) {
    other.dir_fd = -1;
}

WritePlace& WritePlace::operator=(WritePlace&& other) noexcept {
    if (this != &other) {
        if (dir_fd >= 0) ::close(dir_fd);
        dir_fd = other.dir_fd;
        name = std::move(other.name);
        path = std::move(other.path);
        other.dir_fd = -1;
    }
    return *this;
}

WritePlace::~WritePlace() {
    if (dir_fd >= 0) ::close(dir_fd);
}

const std::string& write_refusal() {
    return refusal();
}

void forget_refusal() {
    refusal().clear();
}

void refuse_open_file(int fd) {
    struct stat st {};
    refuse(::fstat(fd, &st) == 0 ? kind_of(st) : "not a regular file");
}

int refuse_not_a_file(const struct stat& st) {
    const int error = refuse(kind_of(st));
    return S_ISDIR(st.st_mode) ? EISDIR : error;
}

int find_write_place(const std::string& host_path, WritePlace& place) {
    refusal().clear();
    if (host_path.empty()) return ENOENT;
    std::vector<std::string> names;
    push_names(host_path, names);
    bool absolute = host_path[0] == '/';
    int dir = open_directory(absolute ? "/" : ".");
    if (dir < 0) return errno;
    int links = 0;
    auto fail = [&dir](int error) {
        ::close(dir);
        return error;
    };
    std::string last_name;
    // The place's path is absolute, so that it means the same whatever the current directory.
    std::string dir_path;
    if (!absolute) {
        std::vector<char> here(4096);
        if (!::getcwd(here.data(), here.size())) return fail(errno);
        dir_path = here.data();
        if (dir_path == "/") dir_path.clear();
    }
    while (!names.empty()) {
        std::string name = std::move(names.back());
        names.pop_back();
        const bool last = names.empty();
        if (name == "." && !last) continue;
        if ((name == "." || name == "..") && last) return fail(EISDIR);
        int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // The last name need not exist yet: it is what will be created.
            if (last && errno == ENOENT) {
                last_name = std::move(name);
                break;
            }
            return fail(errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            int error = 0;
            if (link_owner_trusted(st))
                error = read_link(fd, target);
            else  // a link on the way is named with its place, the file's own by the file
                error = refuse(last ? link_of(st) : link_of(st) + " at " + dir_path + "/" + name);
            ::close(fd);
            if (error == 0 && ++links > MAX_LINKS) error = ELOOP;
            if (error == 0 && target.empty()) error = ENOENT;
            if (error != 0) return fail(error);
            // The target's names come next, before the rest of the path.
            const std::size_t before = names.size();
            push_names(target, names);
            if (names.size() == before && last) return fail(EISDIR);  // a link to "/"
            if (target[0] == '/') {
                int root = open_directory("/");
                if (root < 0) return fail(errno);
                ::close(dir);
                dir = root;
                dir_path.clear();
            }
            continue;
        }
        if (last) {
            ::close(fd);
            last_name = std::move(name);
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(fd);
            return fail(ENOTDIR);
        }
        ::close(dir);
        dir = fd;
        dir_path += "/" + name;
    }
    if (last_name.empty()) return fail(EISDIR);  // "/" or "." itself
    place = WritePlace{};
    place.dir_fd = dir;
    place.path = dir_path + "/" + last_name;
    place.name = std::move(last_name);
    return 0;
}

int open_at_place(const WritePlace& place, int flags, int mode, bool devices_allowed) {
    refusal().clear();
    int fd;
    // The file is emptied only once it is known to be one this program may write.
    const bool truncate = (flags & O_TRUNC) != 0;
    do {
        fd = ::openat(place.dir_fd, place.name.c_str(),
                      (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a link came into the name after it was looked at. ENXIO: a FIFO without a
        // reader, or a socket; neither is a file.
        if (errno == ELOOP || (errno == ENXIO && !devices_allowed)) {
            struct stat st {};
            const bool seen =
                ::fstatat(place.dir_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            errno = refuse(seen ? kind_of(st) : "not a regular file");
        } else if (errno == EISDIR) {
            refuse("a directory");
            errno = EISDIR;
        }
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        refuse(kind_of(st));
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode) &&
               !(devices_allowed && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))) {
        error = refuse(kind_of(st));
    } else if (foreign_hard_link(st)) {
        error = refuse("a hard link to a file of user " + user_name_of(st.st_uid));
    } else if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    // Transfers block as ordinary ones do; only the open was not to wait.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

int open_for_writing(const std::string& host_path, int flags, int mode, bool devices_allowed) {
    WritePlace place;
    if (int error = find_write_place(host_path, place); error != 0) {
        errno = error;
        return -1;
    }
    return open_at_place(place, flags, mode, devices_allowed);
}

}  // namespace platform
