#include "platform/process/host_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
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
