// SPDX-License-Identifier: MIT
#include "platform/process/program_files.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/process/host_write.h"

namespace platform {
namespace {

std::string host_error(int code) {
    return std::strerror(code);
}

// KEPT for what lies at `to`, or FOREIGN_LINK for another user's symbolic link there.
CopyResult kept(const struct stat& st) {
    // `st` must come from lstat, or a link would never show here. Running as uid 1000, a link
    // owned by 1001 gives FOREIGN_LINK; one owned by 1000 or by root gives KEPT, as does anything
    // that is no link.
    if (S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
        return {CopyOutcome::FOREIGN_LINK, "user " + user_name_of(st.st_uid)};
    return {CopyOutcome::KEPT, {}};
}

}  // namespace

std::string own_program_path() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no NUL and cuts a long target silently, so a result that fills all of buf may
    // be incomplete and counts as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

PathKind path_kind(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0) return PathKind::MISSING;
    if (S_ISDIR(st.st_mode)) return PathKind::DIRECTORY;
    if (S_ISREG(st.st_mode)) return PathKind::REGULAR_FILE;
    return PathKind::OTHER;
}

// The search starts at 1, so "/a/b" gives the parts "/a" and "/a/b" and never an empty one. Parts
// made before a failure stay.
std::string make_directories(std::string_view path) {
    const std::string whole(path);
    if (whole.empty()) return host_error(ENOENT);
    // Each leading part in turn, then the whole; a part that exists must be a directory.
    for (std::size_t end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
        const std::string part = whole.substr(0, end);
        // EEXIST does not say what exists; path_kind below settles that, and it accepts a link to
        // a directory.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return host_error(errno);
        if (path_kind(part) != PathKind::DIRECTORY) return host_error(ENOTDIR);
        if (end == std::string::npos) return {};
    }
}

std::string absolute_path(std::string_view path) {
    const std::string given(path);
    char* resolved = ::realpath(given.c_str(), nullptr);
    // Otherwise realpath allocated the text, so it is copied and then freed here.
    if (!resolved) return given;
    std::string result(resolved);
    ::free(resolved);
    return result;
}

CopyResult copy_to_new_file(std::string_view from, std::string_view to) {
    const std::string target(to);
    struct stat st {};
    // Looked at before the source is opened, so an existing target is KEPT even when `from` is
    // missing. lstat also sees a dangling link, which stat would report as nothing there.
    if (::lstat(target.c_str(), &st) == 0) return kept(st);
    const int in = ::open(std::string(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {CopyOutcome::FAILED, host_error(errno)};
    // O_EXCL: a file that appears after the look above is still never replaced.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(in);
        if (code == EEXIST) return {CopyOutcome::KEPT, {}};
        return {CopyOutcome::FAILED, host_error(code)};
    }
    int code = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = errno;
        if (n <= 0) break;
        if (!write_all(out, buf, static_cast<std::size_t>(n))) {
            code = errno;
            break;
        }
    }
    ::close(in);
    // close can report a write error that was held back; an earlier error stays the one reported.
    if (::close(out) != 0 && code == 0) code = errno;
    // O_EXCL means this call created the target, so the half-written file is its own to remove.
    if (code != 0) {
        ::unlink(target.c_str());
        return {CopyOutcome::FAILED, host_error(code)};
    }
    return {CopyOutcome::COPIED, {}};
}

CopyResult write_new_file(std::string_view to, std::string_view bytes, bool executable) {
    const std::string target(to);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return kept(st);
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0777 : 0666);
    if (out < 0) {
        const int code = errno;
        if (code == EEXIST) return {CopyOutcome::KEPT, {}};
        return {CopyOutcome::FAILED, host_error(code)};
    }
    // errno is taken before close can change it. With no bytes nothing is written, and an empty
    // new file remains.
    int code = write_all(out, bytes.data(), bytes.size()) ? 0 : errno;
    if (::close(out) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(target.c_str());
        return {CopyOutcome::FAILED, host_error(code)};
    }
    return {CopyOutcome::COPIED, {}};
}

std::string user_name_of(std::uint32_t uid) {
    char buf[4096];
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with `found` null when there is no such user, so both are tested. The
    // name lies in buf and is copied into the returned string before buf goes.
    if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

bool is_symbolic_link(std::string_view path) {
    // Trailing slashes go first, because lstat on "link/" would follow the link; "/" itself is
    // kept.
    std::string whole(path);
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    struct stat st {};
    return ::lstat(whole.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string own_user_name() {
    return user_name_of(::geteuid());
}

std::string path_owner_name(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0) return {};
    return user_name_of(st.st_uid);
}

}  // namespace platform
