// SPDX-License-Identifier: MIT
// The statistics file's lock for several nodes: an open-file-description record lock on the
// whole file (F_OFD_SETLKW). It belongs to the open file, not the process, so two opens in one
// process exclude each other too, and closing the descriptor releases it. The maintenance
// tools replace the file by renaming a new one over it, so whoever waited for the lock checks
// afterwards that its descriptor is still the file under the name and reopens when it is not.
#pragma once

#include <string>

namespace platform {

enum class LockKind { shared, exclusive };

// INT 21h 5Ch (lock a region) over the whole file, waiting as a DOS program retries a locked
// region. Waits until the whole file is locked (an exclusive lock needs a descriptor open for
// writing, a shared one for reading). False when the lock cannot be had (errno says why).
[[nodiscard]] bool lock_whole_file(int fd, LockKind kind);
// The same without waiting: false at once when another open file holds a conflicting lock.
[[nodiscard]] bool try_lock_whole_file(int fd, LockKind kind);
// INT 21h 5Ch, unlock: releases this descriptor's lock (closing the descriptor does so too).
void unlock_whole_file(int fd);
// True when fd is the very file (device and inode) now found under host_path.
bool is_same_file(int fd, const std::string& host_path);

}  // namespace platform
