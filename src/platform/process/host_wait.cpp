#include "platform/process/host_wait.h"

#include <poll.h>

#include <algorithm>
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

void reset_wait_sources() {
    WaitRegistry& r = registry();
    r.sources.clear();
    r.after_wait = nullptr;
}

void host_wait(int max_ms) {
    WaitRegistry& r = registry();
    int timeout = std::clamp(max_ms, 0, MAX_WAIT_MS);

    std::vector<pollfd> fds;
    std::vector<WaitSourceId> owners;
    for (auto& [id, source] : r.sources) {
        if (source.has_pending && source.has_pending()) timeout = 0;
        int fd = source.fd ? source.fd() : -1;
        unsigned wanted = source.wanted ? source.wanted() : 0;
        if (fd < 0 || wanted == 0) continue;
        short events = 0;
        if (wanted & WAIT_READ) events |= POLLIN | POLLRDHUP;
        if (wanted & WAIT_WRITE) events |= POLLOUT;
        fds.push_back(pollfd{fd, events, 0});
        owners.push_back(id);
    }

    int ready = ::poll(fds.data(), fds.size(), timeout);

    // Copy the callbacks first: a callback may add or remove sources.
    std::vector<std::pair<std::function<void(unsigned)>, unsigned>> calls;
    for (auto& [id, source] : r.sources) {
        unsigned events = 0;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (owners[i] != id || ready < 0) continue;
            events = ready > 0 ? reported_events(fds[i].revents) : 0;
            if (events == 0) events = WAIT_QUIET;
        }
        if (source.on_ready) calls.emplace_back(source.on_ready, events);
    }
    for (auto& [call, events] : calls) call(events);
    if (r.after_wait) {
        auto hook = r.after_wait;
        hook();
    }
}

}  // namespace platform
