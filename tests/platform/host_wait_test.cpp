// SPDX-License-Identifier: MIT
#include "platform/process/host_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace {

// Times host_wait against the steady clock: a full sleep with no sources, an early return for a
// readable pipe, and no sleep when a source reports pending data. Wait sources outlive a test, so
// each test starts by resetting them.
struct Pipe {
    int fds[2]{-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

}  // namespace

TEST(HostWait, SleepsWhenNothingIsReady) {
    platform::reset_wait_sources();
    auto start = std::chrono::steady_clock::now();
    platform::host_wait(30);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(25));
}

TEST(HostWait, WakesForAReadySourceAndReportsIt) {
    platform::reset_wait_sources();
    Pipe p;
    unsigned seen = 0;
    int hook_runs = 0;
    platform::add_wait_source({[&] { return p.fds[0]; }, [] { return platform::WAIT_READ; },
                               nullptr, [&](unsigned e) { seen = e; }});
    platform::set_after_wait_hook([&] { ++hook_runs; });
    // Written before the wait, so the pipe is already readable; returning under 40 ms shows the 50
    // ms timeout did not end it.
    ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
    auto start = std::chrono::steady_clock::now();
    platform::host_wait(50);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_TRUE(seen & platform::WAIT_READ);
    EXPECT_EQ(hook_runs, 1);
    // The source's callbacks hold references to p and seen, so it must go before they leave scope.
    platform::reset_wait_sources();
}

TEST(HostWait, PendingDataMeansNoSleep) {
    platform::reset_wait_sources();
    // With no descriptor to poll, only the third callback's true can cut the wait short.
    platform::add_wait_source({nullptr, nullptr, [] { return true; }, nullptr});
    auto start = std::chrono::steady_clock::now();
    platform::host_wait(50);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    platform::reset_wait_sources();
}
