// SPDX-License-Identifier: MIT
#include "platform/process/host_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

bool change_host_directory(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    return ::chdir(std::string(path).c_str()) == 0;
}

std::uintptr_t stack_position() {
    volatile char marker = 0;
    return std::bit_cast<std::uintptr_t>(&marker);
}

std::uint64_t heap_free_bytes() {
    return mallinfo2().fordblks;
}

long process_id() {
    return static_cast<long>(::getpid());
}

namespace {

// The boot time (seconds since 1970) from /proc/stat's btime line; -1 when unknown.
std::int64_t boot_time() {
    std::FILE* f = std::fopen("/proc/stat", "re");
    if (!f) return -1;
    char line[256];
    long long btime = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "btime %lld", &btime) == 1) break;
    }
    std::fclose(f);
    return btime;
}

// When the process started (seconds since 1970, rounded down), from /proc/PID/stat; -1 when
// unknown.
std::int64_t process_start(long pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return -1;
    char buffer[1024];
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The command name in parentheses may hold anything: the fields follow its last ')'.
    const char* rest = std::strrchr(buffer, ')');
    if (!rest) return -1;
    unsigned long long ticks = 0;
    // Fields 3 to 22; the 22nd is the start time in clock ticks after boot.
    if (std::sscanf(rest + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &ticks) != 1)
        return -1;
    std::int64_t boot = boot_time();
    long hz = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || hz <= 0) return -1;
    return boot + static_cast<std::int64_t>(ticks / static_cast<unsigned long long>(hz));
}

}  // namespace

bool process_may_still_run(long pid, std::int64_t written_at) {
    if (pid <= 0 || pid > 0x3fffffff) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    std::int64_t started = process_start(pid);
    // A second of slack for the rounding of the two clocks.
    if (started >= 0 && started > written_at + 1) return false;
    return true;
}

DescriptorKind descriptor_kind(int fd) {
    if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) return DescriptorKind::NOT_OPEN;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return DescriptorKind::SOCKET;
    if (::isatty(fd) == 1) return DescriptorKind::TERMINAL;
    if (S_ISFIFO(st.st_mode)) return DescriptorKind::PIPE;
    return DescriptorKind::OTHER;
}

std::string descriptor_target(int fd) {
    if (fd < 0) return {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

}  // namespace platform
