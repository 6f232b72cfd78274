// SPDX-License-Identifier: MIT
#include "platform/dos/mail_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dos/file_replace.h"
#include "platform/dos/write_place.h"
#include "platform/process/host_process.h"
#include "platform/process/host_write.h"
#include "platform/process/program_files.h"

namespace platform {
namespace {

// How long a busy flag without a process number in it is taken as held.
constexpr std::int64_t NUMBERLESS_FLAG_SECONDS = 60;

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
    // close() may overwrite errno, so the saved error is put back last.
    errno = error;
    return -1;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/x" gives "/" and "x" gives ".", so the result can always be opened as a directory name.
std::string dir_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes bytes to the new name at the place with exactly this mode, flushed to the disk when
// asked. 0 or errno.
int write_new_at(const WritePlace& place, const std::string& name, std::string_view bytes,
                 unsigned mode, bool flushed = true) {
    int fd;
    do {
        fd = ::openat(place.dir_fd, name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      static_cast<mode_t>(mode & 07777));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int error = 0;
    // The mode given to openat() is cut by the umask: 0664 under umask 022 creates 0644. fchmod()
    // sets the exact bits, and does so before any contents are written.
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0 ||
        !write_all(fd, bytes.data(), bytes.size()) || (flushed && ::fsync(fd) != 0)) {
        error = errno;
    }
    // close() can be the first call to report a failed write, so its result counts, but it must
    // not hide an earlier error.
    if (::close(fd) != 0 && error == 0) error = errno;
    // This point is reached only after O_EXCL created the name, so the half-written file removed
    // here is this call's own and never one that was there before.
    if (error != 0) ::unlinkat(place.dir_fd, name.c_str(), 0);
    return error;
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
        // An entry that vanished since readdir() returned it is skipped, not reported.
        // AT_SYMLINK_NOFOLLOW looks at a link itself, which then fails the regular file test.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting gives callers the same sequence on each run.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Reads what is open as fd, at most max_bytes (oversized past that), and closes it.
int read_open_file(int fd, std::size_t max_bytes, std::string& out, bool& oversized) {
    char buffer[65536];
    int error = 0;
    while (out.size() <= max_bytes) {
        // One byte more than the limit is asked for, which tells a file of exactly max_bytes from
        // a longer one: with a limit of 64, a 64-byte file ends at 64, while a 65-byte file yields
        // 65 and sets oversized.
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

}  // namespace

int read_capped_file(const std::string& path, std::size_t max_bytes, std::string& out,
                     bool& oversized) {
    out.clear();
    oversized = false;
    const int fd = open_regular(path);
    if (fd < 0) return errno;
    // The descriptor passes to read_open_file(), which closes it on success and on failure alike.
    // After a read error, out may hold the bytes read so far.
    return read_open_file(fd, max_bytes, out, oversized);
}

int read_private_file(const std::string& path, std::size_t max_bytes, std::string& out,
                      bool& oversized, PrivateFileFacts& facts) {
    out.clear();
    oversized = false;
    facts = PrivateFileFacts{};
    struct stat link {};
    // This has to be asked of the path as given: find_write_place() resolves links, so the place
    // it returns no longer shows whether the last name was one.
    facts.through_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    WritePlace place;
    if (int error = find_write_place(path, place); error != 0) return error;
    const int fd =
        ::openat(place.dir_fd, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return error;
    }
    // The facts come from the open descriptor, not from a second look at the name, so they
    // describe the very file whose bytes are read even if the name is replaced meanwhile.
    facts.mode = static_cast<unsigned>(st.st_mode & 07777);
    facts.owner = static_cast<unsigned>(st.st_uid);
    facts.owner_name = user_name_of(facts.owner);
    facts.owner_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
    return read_open_file(fd, max_bytes, out, oversized);
}

// The name is created with O_EXCL, so an existing file is left alone and the result is EEXIST. The
// bytes are flushed to the disk before success is returned.
int write_new_file_with_mode(const std::string& path, std::string_view bytes, unsigned mode) {
    WritePlace place;
    if (int error = find_write_place(path, place); error != 0) return error;
    return write_new_at(place, place.name, bytes, mode);
}

int link_new_name(const std::string& existing, const std::string& new_path) {
    WritePlace from;
    WritePlace to;
    if (int error = find_write_place(existing, from); error != 0) return error;
    if (int error = find_write_place(new_path, to); error != 0) return error;
    // linkat() never replaces a name, so a taken new_path gives EEXIST, and names on different
    // file systems give EXDEV. With flags 0, a link that appears at the old name after the lookup
    // is not followed.
    if (::linkat(from.dir_fd, from.name.c_str(), to.dir_fd, to.name.c_str(), 0) != 0) return errno;
    return 0;
}

// Both branches write a temporary beside the target and rename it into place, so readers see the
// old contents or the new. Only the flushed branch forces the data to the disk first; without it,
// a system crash soon afterwards may lose the new contents.
int replace_file_with_mode(const std::string& path, std::string_view bytes, unsigned mode,
                           bool flushed) {
    if (flushed) {
        FileReplacement replacement;
        // No file is given to copy permissions from, because fchmod() below sets the wanted mode
        // itself.
        if (!begin_file_replacement(path, -1, replacement)) return errno;
        if (::fchmod(replacement.fd, static_cast<mode_t>(mode & 07777)) != 0 ||
            !write_all(replacement.fd, bytes.data(), bytes.size())) {
            // Closing and removing the temporary may change errno, so the cause is saved first.
            const int error = errno;
            abandon_file_replacement(replacement);
            return error;
        }
        return commit_file_replacement(replacement) ? 0 : errno;
    }
    WritePlace place;
    if (int error = find_write_place(path, place); error != 0) return error;
    // The process number keeps writers in different processes off each other's temporary. A file
    // already under this name is removed first, since write_new_at() would otherwise fail with
    // EEXIST.
    const std::string temp = place.name + "." + std::to_string(process_id()) + ".tmp";
    ::unlinkat(place.dir_fd, temp.c_str(), 0);
    if (int error = write_new_at(place, temp, bytes, mode, false); error != 0) return error;
    if (::renameat(place.dir_fd, temp.c_str(), place.dir_fd, place.name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(place.dir_fd, temp.c_str(), 0);
        return error;
    }
    return 0;
}

// syncfs() writes out everything pending on the file system that holds path, so one call can cover
// many files written without a flush. The path must be a directory; a plain file gives ENOTDIR.
int flush_file_system(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Returns an empty string on success, otherwise a message for display. Calling it again for an
// existing folder is fine and may still add missing group bits.
std::string make_shared_folder(const std::string& path, unsigned mode) {
    WritePlace place;
    if (int error = find_write_place(path, place); error != 0) {
        return error == EACCES ? "refused: a symbolic link of another user on the way, or access "
                                 "denied"
                               : std::strerror(error);
    }
    // An existing name is not yet an error; the checks below decide whether it is a folder.
    if (::mkdirat(place.dir_fd, place.name.c_str(), static_cast<mode_t>(mode & 0777)) != 0 &&
        errno != EEXIST) {
        return std::strerror(errno);
    }
    struct stat st {};
    if (::fstatat(place.dir_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid == ::geteuid()) {
        // Bits are only added, never taken away, and only the group's three and the set-group-ID
        // bit (02070). With mode 02775, a folder at 0755 becomes 02775. This also restores what
        // the umask and the 0777 mask removed in mkdirat(). Another user's folder is left as it
        // is.
        const auto wanted = static_cast<mode_t>((st.st_mode & 07777) | (mode & 02070));
        if (wanted != (st.st_mode & 07777) &&
            ::fchmodat(place.dir_fd, place.name.c_str(), wanted, 0) != 0) {
            return std::strerror(errno);
        }
    }
    return {};
}

int rename_into(const std::string& path, const std::string& folder, std::string& placed) {
    const std::string name = base_name(path);
    constexpr int MOST_SUFFIXES = 1000;
    // The plain name is tried first, then ".1" up to ".999"; when all are taken the result is
    // EEXIST.
    for (int suffix = 0; suffix < MOST_SUFFIXES; ++suffix) {
        std::string target = folder + "/" + name;
        if (suffix > 0) target += "." + std::to_string(suffix);
        WritePlace place;
        if (int error = find_write_place(target, place); error != 0) return error;
        // RENAME_NOREPLACE makes the test for a free name and the move one step, so two processes
        // cannot both pick the same name and lose a file.
        if (::renameat2(AT_FDCWD, path.c_str(), place.dir_fd, place.name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            placed = place.path;
            return 0;
        }
        // Only a taken name is worth another suffix. Other errors, such as EXDEV for a folder on
        // another file system, end the search with the file still at path.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Returns 0 when the flag was taken and EEXIST when it is already there. It neither waits nor
// removes an old flag; busy_flag_is_stale() judges that separately.
int take_busy_flag(const std::string& path) {
    WritePlace place;
    if (int error = find_write_place(path, place); error != 0) return error;
    // Written whole under a name of its own, then linked in: the flag is never seen empty.
    remove_leftovers_of_gone_processes(dir_name(place.path), {{place.name + ".", ".tmp"}});
    const std::string temp = place.name + "." + std::to_string(process_id()) + ".tmp";
    // Not flushed: a flag lives for a moment, and one a crash left empty goes stale.
    if (int error =
            write_new_at(place, temp, std::to_string(process_id()) + "\n", SHARED_FILE_MODE, false);
        error != 0) {
        return error;
    }
    // This link decides who gets the flag: it fails when the name exists, so of several processes
    // trying at once just one succeeds. The temporary name goes either way, leaving the flag as
    // the file's one name.
    int error =
        ::linkat(place.dir_fd, temp.c_str(), place.dir_fd, place.name.c_str(), 0) == 0 ? 0 : errno;
    ::unlinkat(place.dir_fd, temp.c_str(), 0);
    return error;
}

// A flag that is missing or cannot be opened counts as not stale, so false does not prove that
// somebody holds it.
bool busy_flag_is_stale(const std::string& path) {
    const int fd = open_regular(path);
    if (fd < 0) return false;
    struct stat st {};
    // The time must be taken before read_open_file(), which closes the descriptor.
    const bool stated = ::fstat(fd, &st) == 0;
    std::string text;
    bool oversized = false;
    read_open_file(fd, 64, text, oversized);
    if (!stated) return false;
    std::size_t at = text.find_first_not_of(" \t");
    long pid = 0;
    // from_chars() skips no blanks, so they are passed over here. " 1234\n" gives 1234, stopping
    // at the newline; an empty or all-blank text gives an empty range and so no number.
    const char* digits = text.data() + (at == std::string::npos ? text.size() : at);
    auto [end, error] = std::from_chars(digits, text.data() + text.size(), pid);
    if (error != std::errc{} || end == digits) {
        // No process number (a crash before the flag reached the disk): stale once it is old.
        return seconds_since_1970() - static_cast<std::int64_t>(st.st_mtime) >
               NUMBERLESS_FLAG_SECONDS;
    }
    return !process_may_still_run(pid, st.st_mtime);
}

int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

bool folder_writable(const std::string& path) {
    // Adding or removing a name in a directory takes both write and search permission. AT_EACCESS
    // asks for the effective user, as a real open would, not the real one.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool path_readable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

PathFacts path_facts(const std::string& path) {
    PathFacts facts;
    struct stat st {};
    // stat() follows links, so the facts are those of the target; a dangling link is reported as
    // not existing.
    if (::stat(path.c_str(), &st) != 0) return facts;
    facts.exists = true;
    facts.directory = S_ISDIR(st.st_mode);
    facts.mode = static_cast<unsigned>(st.st_mode & 07777);
    facts.owner = user_name_of(static_cast<std::uint32_t>(st.st_uid));
    char buf[4096];
    group entry{};
    group* found = nullptr;
    // A group without an entry, or one whose entry overflows the buffer, is shown by number, as in
    // "gid 1000".
    if (::getgrgid_r(st.st_gid, &entry, buf, sizeof buf, &found) == 0 && found && found->gr_name) {
        facts.group = found->gr_name;
    } else {
        facts.group = "gid " + std::to_string(st.st_gid);
    }
    return facts;
}

std::int64_t seconds_since_1970() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
