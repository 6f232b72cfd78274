// The idle wait that stands in for giving up a time slice to a DOS multitasker: one poll()
// over every registered source (the keyboard, the caller's line, the line's room to write
// while output is queued), with a timeout of at most 50 ms. A door waiting for a key uses no
// measurable CPU and still answers the key at once.
//
// A source that has data nobody takes must not make the wait return at once again and again:
// it reads what is ready into a bounded buffer of its own in on_ready, reports that buffered
// data through has_pending, and stops asking for reading while that buffer is full.
#pragma once

#include <functional>

namespace platform {

inline constexpr int MAX_WAIT_MS = 50;

enum WaitEvents : unsigned {
    WAIT_READ = 1u,      // asked: readable (or the peer's end of sending); reported: readable
    WAIT_WRITE = 2u,     // asked: writable; reported: writable
    WAIT_HANGUP = 4u,    // reported only: the other side hung up (POLLHUP, POLLRDHUP)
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
};

using WaitSourceId = int;

WaitSourceId add_wait_source(WaitSource source);
void remove_wait_source(WaitSourceId id);

// Runs after every wait, whatever woke it: the serial driver's "interrupt" (its receive and
// transmit services) hangs here. Replaces the earlier hook; an empty function removes it.
void set_after_wait_hook(std::function<void()> hook);

// One wait of at most max_ms (cut to MAX_WAIT_MS): returns as soon as a source is ready or a
// source has pending data, then runs each source's on_ready and the after-wait hook.
void host_wait(int max_ms);

// Forgets every source and the hook (program start and tests).
void reset_wait_sources();

}  // namespace platform
