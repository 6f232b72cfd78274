// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into the real door by the end-to-end tests: the host's wall clock,
// clock_gettime(CLOCK_REALTIME), gives its time plus the seconds written in the file that
// ZV_CLOCK_STEP_FILE names ("-120", "0.37"; nothing added while the file is missing), so that a
// test can step the door's clock while it runs, as an NTP step does, or move it on a hundredth
// at a time. The file is read at every call.
// ZV_CLOCK_FIXED_AT (seconds since 1970), when set, stops the wall clock at that second
// instead, so that two programs run in the same second as far as they can tell.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

constexpr long long NS_PER_SECOND = 1000000000LL;

long long step_ns() {
    const char* path = std::getenv("ZV_CLOCK_STEP_FILE");
    if (path == nullptr) return 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? std::llround(std::strtod(text, nullptr) * NS_PER_SECOND) : 0;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* ts) {
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, ts);
    if (result != 0 || clock != CLOCK_REALTIME) return result;
    if (const char* fixed = std::getenv("ZV_CLOCK_FIXED_AT")) {
        ts->tv_sec = std::strtol(fixed, nullptr, 10);
        ts->tv_nsec = 0;
        return result;
    }
    const long long ns = ts->tv_nsec + step_ns();
    long long seconds = ns / NS_PER_SECOND;
    long long rest = ns % NS_PER_SECOND;
    if (rest < 0) {
        rest += NS_PER_SECOND;
        --seconds;
    }
    ts->tv_sec += static_cast<time_t>(seconds);
    ts->tv_nsec = static_cast<long>(rest);
    return result;
}
