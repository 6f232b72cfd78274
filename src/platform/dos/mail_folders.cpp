// SPDX-License-Identifier: MIT
#include "platform/dos/mail_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/process/host_write.h"

namespace platform {
namespace {

// 0 when fd is open on a regular file; otherwise fstat()'s error, or EINVAL.
int regular_file_error(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// Opens a regular file for reading without following a link or waiting on a FIFO; -1 with
// errno set otherwise.
int open_regular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    const int error = regular_file_error(fd);
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

// Copies the file at from to the new file at to (which must not exist), flushed. 0 or errno.
int copy_to_new(const std::string& from, const std::string& to) {
    const int in = open_regular(from);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if (!write_all(out, buffer, static_cast<std::size_t>(n))) {
            error = errno;
            break;
        }
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(to.c_str());
    return error;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Once the file stands at target as well, removes it from path and names target in placed;
// if path cannot be removed, takes target away again and returns the error.
int drop_source(const std::string& path, const std::string& target, std::string& placed) {
    if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        return error;
    }
    placed = target;
    return 0;
}

}  // namespace

std::vector<std::string> list_regular_files(const std::string& folder, int* errno_out) {
    std::vector<std::string> names;
    if (errno_out) *errno_out = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (errno_out) *errno_out = errno;
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int read_capped_file(const std::string& path, std::size_t max_bytes, std::string& out,
                     bool& oversized, unsigned* mode) {
    out.clear();
    oversized = false;
    const int fd = open_regular(path);
    if (fd < 0) return errno;
    if (mode) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        *mode = static_cast<unsigned>(st.st_mode & 07777);
    }
    char buffer[65536];
    int error = 0;
    while (out.size() <= max_bytes) {
        const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - out.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (out.size() > max_bytes) oversized = true;
    return error;
}

int move_file_into(const std::string& path, const std::string& folder, std::string& placed) {
    const std::string name = base_name(path);
    constexpr int MOST_SUFFIXES = 1000;
    for (int suffix = 0; suffix < MOST_SUFFIXES; ++suffix) {
        std::string target = folder + "/" + name;
        if (suffix > 0) target += "." + std::to_string(suffix);
        // link() never replaces a name, as rename() would.
        if (::link(path.c_str(), target.c_str()) == 0) return drop_source(path, target, placed);
        if (errno == EEXIST) continue;
        if (errno != EXDEV && errno != EPERM && errno != EMLINK) return errno;
        const int copied = copy_to_new(path, target);
        if (copied == EEXIST) continue;
        if (copied != 0) return copied;
        return drop_source(path, target, placed);
    }
    return EEXIST;
}

int create_new_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int append_to_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = regular_file_error(fd);
    if (error == 0 && (!write_all(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

int write_new_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    if (!write_all(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.c_str());
    return error;
}

std::int64_t seconds_since_1970() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
