// SPDX-License-Identifier: MIT
#include "platform/process/host_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace platform {
namespace {

struct WaitRegistry {
    std::map<WaitSourceId, WaitSource> sources;
    WaitSourceId next_id = 1;
    std::function<void()> after_wait;
};

WaitRegistry& registry() {
    static WaitRegistry r;
    return r;
}

// The self-pipe a hang-up signal writes into, so that a signal that comes just before the
// poll still ends it; made per process, since a forked child must not share it.
volatile int wake_read_fd = -1;
// Also read inside signal handlers through wake_host_wait; below 0 there is no pipe and a wake-up
// does nothing.
volatile int wake_write_fd = -1;
pid_t wake_owner = 0;

// The pipe is non-blocking, so the loop ends once it is empty; several wake-ups thus end one wait,
// not one each.
void drain_wakeups() {
    char bytes[64];
    while (::read(wake_read_fd, bytes, sizeof bytes) > 0) {
    }
}

unsigned reported_events(short revents) {
    unsigned events = 0;
    if (revents & POLLIN) events |= WAIT_READ;
    if (revents & POLLOUT) events |= WAIT_WRITE;
    if (revents & (POLLHUP | POLLRDHUP)) events |= WAIT_HANGUP;
    if (revents & (POLLERR | POLLNVAL)) events |= WAIT_ERROR;
    return events;
}

}  // namespace

WaitSourceId add_wait_source(WaitSource source) {
    WaitRegistry& r = registry();
    WaitSourceId id = r.next_id++;
    r.sources.emplace(id, std::move(source));
    return id;
}

void remove_wait_source(WaitSourceId id) { registry().sources.erase(id); }

void set_after_wait_hook(std::function<void()> hook) { registry().after_wait = std::move(hook); }

// After a fork the pid no longer matches wake_owner: the child closes its copies, which leaves the
// parent's pipe open, and makes its own.
void prepare_wait_wakeup() {
    if (wake_read_fd >= 0 && wake_owner == ::getpid()) return;
    if (wake_read_fd >= 0) {
        ::close(wake_read_fd);
        ::close(wake_write_fd);
        wake_read_fd = -1;
        wake_write_fd = -1;
    }
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // waits then end at their deadline
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
    wake_owner = ::getpid();
}

void wake_host_wait() {
    const int fd = wake_write_fd;
    if (fd < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);  // a full pipe wakes the wait anyway
    errno = saved;
}

// next_id is kept, so an id from before cannot remove a source added later.
void reset_wait_sources() {
    WaitRegistry& r = registry();
    r.sources.clear();
    r.after_wait = nullptr;
}

void host_wait(int max_ms) {
    WaitRegistry& r = registry();
    int timeout = std::clamp(max_ms, 0, LONGEST_WAIT_MS);

    // Kept between waits: a wait costs no allocation.
    static std::vector<pollfd> fds;
    // owners[i] goes with fds[i]; the wake-up pipe is pushed last and has no owner.
    static std::vector<WaitSourceId> owners;
    fds.clear();
    owners.clear();
    // This runs for all sources first, so that the questions below see what it changed.
    for (auto& [id, source] : r.sources) {
        if (source.before_wait) source.before_wait();
    }
    for (auto& [id, source] : r.sources) {
        // The shortest time wins: with max_ms 500 and sources due in 200 and 80 the wait is 80.
        // Pending data makes it 0, yet poll still runs and collects the other events.
        if (source.has_pending && source.has_pending()) timeout = 0;
        if (source.due_in_ms) {
            int due = source.due_in_ms();
            if (due >= 0) timeout = std::min(timeout, due);
        }
        int fd = source.fd ? source.fd() : -1;
        unsigned wanted = source.wanted ? source.wanted() : 0;
        if (fd < 0 || wanted == 0) continue;
        short events = 0;
        if (wanted & WAIT_READ) events |= POLLIN | POLLRDHUP;
        if (wanted & WAIT_WRITE) events |= POLLOUT;
        fds.push_back(pollfd{fd, events, 0});
        owners.push_back(id);
    }
    const bool watch_wakeups = wake_read_fd >= 0;
    if (watch_wakeups) fds.push_back(pollfd{wake_read_fd, POLLIN, 0});

    // A caught signal makes poll return -1. A byte its handler wrote then stays in the pipe and
    // ends the next wait at once.
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (watch_wakeups && ready > 0 && (fds.back().revents & POLLIN)) drain_wakeups();

    // Copy the callbacks first: a callback may add or remove sources.
    std::vector<std::pair<std::function<void(unsigned)>, unsigned>> calls;
    // A source with on_ready is called even without news: with WAIT_QUIET when polled without
    // events, with 0 when it was not polled or poll failed.
    for (auto& [id, source] : r.sources) {
        unsigned events = 0;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (owners[i] != id || ready < 0) continue;
            events = ready > 0 ? reported_events(fds[i].revents) : 0;
            if (events == 0) events = WAIT_QUIET;
        }
        if (source.on_ready) calls.emplace_back(source.on_ready, events);
    }
    // A source removed by an earlier callback of this round is still called, from its copy.
    for (auto& [call, events] : calls) call(events);
    // Copied because the hook may replace or clear itself while it runs.
    if (r.after_wait) {
        auto hook = r.after_wait;
        hook();
    }
}

}  // namespace platform
