// SPDX-License-Identifier: MIT
#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/dos/dos_names.h"
#include "platform/dos/write_place.h"

namespace platform {
namespace {

// A DOS handle is 16 bits with -1 for failure: a descriptor beyond that cannot be handed out.
constexpr int MAX_DOS_HANDLE = std::numeric_limits<std::int16_t>::max();

DosResult failure(int errno_value) {
    return DosResult{-1, dos_error_code(errno_value)};
}
DosResult failure_code(int code) {
    return DosResult{-1, code};
}

// The host path of a DOS name; empty when the name can reach no file.
bool resolve(std::string_view dos_name, std::string& path) {
    path = host_path(dos_name);
    return !path.empty();
}

// Opens a file the door reads as records or text. It must be a regular file: a FIFO would
// block the door in a read for ever (or make it its own writer) and a device such as
// /dev/zero would feed it for ever, so anything else is refused as access denied; a DOS
// device (NUL, a printer) opens as the device it is.
DosResult open_for_reading(const std::string& path, bool device) {
    forget_refusal();
    int fd;
    // Opened without waiting (a FIFO with no writer must not hang the door), then switched
    // back to ordinary blocking transfers.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failure(errno);
    struct stat info;
    bool refused = ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode);
    if (!device && !S_ISREG(info.st_mode)) refused = true;
    if (refused) {
        refuse_open_file(fd);
        ::close(fd);
        return failure_code(DOS_ACCESS_DENIED);
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return DosResult{fd, 0};
}

// A handle as DOS hands it out: a descriptor beyond 16 bits is given back.
DosResult handle_of(int fd) {
    if (fd < 0) return failure(errno);
    if (fd > MAX_DOS_HANDLE) {
        ::close(fd);
        return failure_code(DOS_TOO_MANY_FILES);
    }
    return DosResult{fd, 0};
}

// EBADF on an open handle means it is not open for this transfer: DOS calls that access
// denied; a handle that is not open at all is an invalid handle.
DosResult transfer_failure(int handle, int errno_value) {
    if (errno_value == EBADF && ::fcntl(handle, F_GETFD) != -1) {
        return failure_code(DOS_ACCESS_DENIED);
    }
    return failure(errno_value);
}

bool read_only(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool is_ordinary(const struct stat& info) {
    return S_ISREG(info.st_mode) || S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

}  // namespace

int dos_error_code(int errno_value) {
    struct Mapping {
        int errno_value;
        int dos_code;
    };
    static constexpr Mapping MAPPINGS[] = {
        {ENOENT, DOS_FILE_NOT_FOUND},
        {ENOTDIR, DOS_PATH_NOT_FOUND},
        {ENAMETOOLONG, DOS_PATH_NOT_FOUND},
        {ELOOP, DOS_PATH_NOT_FOUND},
        {EMFILE, DOS_TOO_MANY_FILES},
        {ENFILE, DOS_TOO_MANY_FILES},
        {EACCES, DOS_ACCESS_DENIED},
        {EPERM, DOS_ACCESS_DENIED},
        {EISDIR, DOS_ACCESS_DENIED},
        {EROFS, DOS_ACCESS_DENIED},
        {EEXIST, DOS_ACCESS_DENIED},
        {EBADF, DOS_INVALID_HANDLE},
        {ENOMEM, 8},
        {ETXTBSY, DOS_SHARING_VIOLATION},
        {EBUSY, DOS_SHARING_VIOLATION},
        {ENOSPC, DOS_DISK_FULL},
        {EDQUOT, DOS_DISK_FULL},
    };
    for (const Mapping& m : MAPPINGS) {
        if (m.errno_value == errno_value) return m.dos_code;
    }
    // Codes of their own, above every DOS code, so that a report still tells them apart.
    return 1000 + errno_value;
}

// Every service starts with no refusal kept: its own failure says nothing of an earlier one.
DosResult dos_open(std::string_view dos_name, int access) {
    forget_refusal();
    static constexpr int FLAGS[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access < 0 || access > 2) return failure_code(12);  // invalid access code
    std::string path;
    if (!resolve(dos_name, path)) return failure_code(DOS_FILE_NOT_FOUND);
    const bool device = is_device_name(dos_name);
    if (access == DOS_OPEN_READ) {
        DosResult r = open_for_reading(path, device);
        return r.ok() ? handle_of(static_cast<int>(r.value)) : r;
    }
    int flags = FLAGS[access];
    // A printer that is a plain file collects every printed line rather than keeping the last,
    // and is made by the first line printed.
    if (is_printer_device(dos_name)) flags |= O_APPEND | O_CREAT;
    // A file opened for writing: links only of our own user or root, a regular file only.
    return handle_of(open_for_writing(path, flags, 0666, device));
}

DosResult dos_create(std::string_view dos_name) {
    forget_refusal();
    std::string path;
    if (!resolve(dos_name, path)) return failure_code(DOS_PATH_NOT_FOUND);
    if (is_device_name(dos_name)) {
        // Creating a device opens it for writing; what a printer collected stays.
        int flags = O_WRONLY;
        if (is_printer_device(dos_name)) flags |= O_APPEND | O_CREAT;
        return handle_of(open_for_writing(path, flags, 0666, true));
    }
    DosResult r = handle_of(open_for_writing(path, O_RDWR | O_CREAT | O_TRUNC, 0666, false));
    // Creating can only miss a directory on the way: DOS calls that path not found.
    if (r.error == DOS_FILE_NOT_FOUND) r.error = DOS_PATH_NOT_FOUND;
    return r;
}

DosResult dos_read(int handle, void* buffer, std::size_t count) {
    forget_refusal();
    ssize_t n;
    do {
        n = ::read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return transfer_failure(handle, errno);
    return DosResult{n, 0};
}

DosResult dos_write(int handle, const void* buffer, std::size_t count) {
    forget_refusal();
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return transfer_failure(handle, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return DosResult{static_cast<std::int64_t>(done), 0};
}

DosResult dos_seek(int handle, std::int64_t offset, int method) {
    static constexpr int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method < 0 || method > 2) return failure_code(1);  // invalid function
    off_t position = ::lseek(handle, static_cast<off_t>(offset), WHENCE[method]);
    if (position < 0) return failure(errno);
    return DosResult{position, 0};
}

DosResult dos_close(int handle) {
    if (::close(handle) != 0 && errno != EINTR) return failure(errno);
    return DosResult{0, 0};
}

DosResult dos_delete(std::string_view dos_name) {
    forget_refusal();
    // Deleting a device does nothing: NUL is /dev/null and a printer's file keeps its lines.
    if (is_device_name(dos_name)) return DosResult{0, 0};
    std::string path;
    if (!resolve(dos_name, path)) return failure_code(DOS_FILE_NOT_FOUND);
    // Read-only is the permission bits, as DOS has its attribute: root could unlink anyway.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && read_only(info)) {
        return failure_code(DOS_ACCESS_DENIED);
    }
    if (::unlink(path.c_str()) != 0) return failure(errno);
    return DosResult{0, 0};
}

DosResult dos_rename(std::string_view from_dos_name, std::string_view to_dos_name) {
    forget_refusal();
    // Renaming a device does nothing; nothing is renamed onto one either.
    if (is_device_name(from_dos_name)) return DosResult{0, 0};
    if (is_device_name(to_dos_name)) return failure_code(DOS_ACCESS_DENIED);
    std::string from;
    std::string to;
    if (!resolve(from_dos_name, from)) return failure_code(DOS_FILE_NOT_FOUND);
    if (!resolve(to_dos_name, to)) return failure_code(DOS_ACCESS_DENIED);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return DosResult{0, 0};
    }
    if (errno != EINVAL && errno != ENOSYS) return failure(errno);
    // A file system without the no-replace rename: test first, then rename.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return failure_code(DOS_ACCESS_DENIED);
    if (::rename(from.c_str(), to.c_str()) != 0) return failure(errno);
    return DosResult{0, 0};
}

DosResult dos_stat(std::string_view dos_name, DosFileInfo& info) {
    std::string path;
    if (!resolve(dos_name, path)) return failure_code(DOS_FILE_NOT_FOUND);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return failure(errno);
    info.size = st.st_size;
    info.directory = S_ISDIR(st.st_mode);
    info.ordinary = is_ordinary(st);
    info.read_only = read_only(st);
    info.modified = st.st_mtime;
    return DosResult{0, 0};
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    // "NAME.*" also matches a name without an extension, as "*.*" matches every file in DOS.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos &&
        dos_wildcard_match(pattern.substr(0, pattern.size() - 2), name)) {
        return true;
    }
    // Iterative glob with one back-track point for the last '*'.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string dos_find_first(std::string_view dos_pattern) {
    std::string pattern(dos_pattern);
    for (char& c : pattern) {
        if (c == '\\') c = '/';
    }
    std::size_t slash = pattern.find_last_of('/');
    std::string_view last = slash == std::string::npos
                                ? std::string_view(pattern)
                                : std::string_view(pattern).substr(slash + 1);
    std::size_t colon = (slash == std::string::npos && last.size() >= 2 && last[1] == ':') ? 2 : 0;
    last.remove_prefix(colon);

    struct stat st;
    // A device is there whenever it stands for something here, as DOS always finds its
    // devices: a printer's plain file need not exist before the first line printed.
    if (is_device_name(dos_pattern)) return host_path(dos_pattern);
    if (last.find_first_of("*?") == std::string_view::npos) {
        std::string path = host_path(dos_pattern);
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !is_ordinary(st)) return {};
        return path;
    }
    if (last.empty()) return {};

    std::string dir_part = pattern.substr(0, pattern.size() - last.size());
    std::string dir = dir_part.empty() ? std::string(".") : host_path(dir_part);
    if (dir.empty() && dir_part.size() == 2) dir = ".";  // a drive without its variable
    if (dir.empty()) return {};
    DIR* stream = ::opendir(dir.c_str());
    if (!stream) return {};
    std::string best;
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !dos_wildcard_match(last, name)) continue;
        if (!best.empty() && name >= best) continue;
        std::string path = dir + (dir.back() == '/' ? "" : "/") + std::string(name);
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) best = std::string(name);
    }
    ::closedir(stream);
    if (best.empty()) return {};
    return dir + (dir.back() == '/' ? "" : "/") + best;
}

}  // namespace platform
