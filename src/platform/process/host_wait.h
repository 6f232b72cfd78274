// SPDX-License-Identifier: MIT
// The idle wait that stands in for giving up a time slice to a DOS multitasker: one poll()
// over every registered source (the keyboard, the caller's line, the line's room to write
// while output is queued) and the wake-up pipe of the hang-up signals, sleeping until the
// caller's deadline or the earliest moment a source says something is due, at most a second.
// A door waiting for a key wakes about once a second and still answers the key at once.
//
// A source that has data nobody takes must not make the wait return at once again and again:
// it reads what is ready into a bounded buffer of its own in on_ready, reports that buffered
// data through has_pending, and stops asking for reading while that buffer is full.
#pragma once

#include <functional>

namespace platform {

// The usual longest sleep: the waits act on whole seconds.
inline constexpr int MAX_WAIT_MS = 1000;
// The longest any wait sleeps, for a wait that knows nothing is due for longer.
inline constexpr int LONGEST_WAIT_MS = 60000;

enum WaitEvents : unsigned {
    WAIT_READ = 1u,      // asked: readable (or the peer's end of sending); reported: readable
    WAIT_WRITE = 2u,     // asked: writable; reported: writable
    // Asked alone: watch only for the other side hanging up. Reported: it hung up (POLLHUP,
    // POLLRDHUP).
    WAIT_HANGUP = 4u,
    WAIT_ERROR = 8u,     // reported only: POLLERR or POLLNVAL
    // Reported only: the descriptor was watched and nothing was ready on it. A check of the
    // same descriptor right after this needs no system call of its own.
    WAIT_QUIET = 16u,
};

struct WaitSource {
    std::function<int()> fd;                 // the descriptor to watch now; -1 for none
    std::function<unsigned()> wanted;        // WAIT_READ / WAIT_WRITE wanted now; 0 skips it
    std::function<bool()> has_pending;       // something is ready already: do not sleep
    std::function<void(unsigned)> on_ready;  // after each poll, with what was reported (may be 0)
    // Milliseconds until this source has something due (a lone ESC's time-out); -1 for none.
    std::function<int()> due_in_ms = nullptr;
    // Runs before the wait goes to sleep (output gathered for the line leaves here).
    std::function<void()> before_wait = nullptr;
};

using WaitSourceId = int;

WaitSourceId add_wait_source(WaitSource source);
void remove_wait_source(WaitSourceId id);

// Runs after every wait, whatever woke it: the serial driver's "interrupt" (its receive and
// transmit services) hangs here. Replaces the earlier hook; an empty function removes it.
void set_after_wait_hook(std::function<void()> hook);

// One wait of at most max_ms (cut to LONGEST_WAIT_MS and to the earliest source's due time):
// returns as soon as a source is ready, a source has pending data or a hang-up signal came,
// then runs each source's on_ready and the after-wait hook.
void host_wait(int max_ms);

// Makes the wake-up pipe (again in a forked child), so that wake_host_wait works from a
// signal handler. Called before the hang-up signals are handled.
void prepare_wait_wakeup();
// Async-signal-safe: ends the present or next wait at once.
void wake_host_wait();

// Forgets every source and the hook (program start and tests).
void reset_wait_sources();

}  // namespace platform
