// SPDX-License-Identifier: MIT
// The current directory by host path and the process figures the operator's diagnostic line
// shows, from the host process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// INT 21h 3Bh for a host path as it stands (no DOS name translation); false on failure.
[[nodiscard]] bool change_host_directory(std::string_view path);

// A position on the stack as the host tells it: the address of a local variable.
std::uintptr_t stack_position();
// Free bytes the host's allocator holds for reuse (the stand-in for DOS's largest free block).
std::uint64_t heap_free_bytes();

// The host's number of this process (getpid), which no other running process shares.
long process_id();

// Whether the process that wrote a file last at `written_at` (seconds since 1970) may still
// run: a process of that number is there (of any user) and started no later than the write.
// A number with no process, or one taken again by a process started since, is gone.
bool process_may_still_run(long pid, std::int64_t written_at);

// What an inherited descriptor is (fcntl F_GETFD, fstat, isatty): a BBS that hands the door a
// socket by number may hand it a number that is not open at all, or one open on a file or a
// device (/dev/null, /dev/zero) that no caller is on.
enum class DescriptorKind : std::uint8_t { NOT_OPEN, SOCKET, TERMINAL, PIPE, OTHER };
DescriptorKind descriptor_kind(int fd);
// What the descriptor is open on, as the host names it (/proc/self/fd): a path such as
// "/dev/zero", or "pipe:[...]", "socket:[...]"; empty when it cannot be told.
std::string descriptor_target(int fd);

}  // namespace platform
