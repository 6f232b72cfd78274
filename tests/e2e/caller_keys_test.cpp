// The caller's keys as his line brings them: a flood larger than the receive ring, a byte 227
// with a key behind it, and what a terminal of today sends for its keys and answers (cursor
// and function keys, cursor reports, device attributes) next to a lone ESC.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "remote_line_support.h"

namespace {

using remote_line::Line;
using remote_line::RemoteBbs;
using remote_line::RemoteDoor;

const char* const ENTER_PROMPT = "Press (Enter) to continue:";
const char* const HELP_PROMPT = "Do you need help?  (y/N) ";

// A flood far beyond the 3000-byte receive ring, then a line: in BIOS mode nothing of
// what follows the flood is lost, since the flood waits on the line until the ring has room.
TEST(CallerKeys, AFloodLargerThanTheReceiveRingLosesNothingInBiosMode) {
    RemoteBbs bbs;
    bbs.prepare('B');
    RemoteDoor door(bbs.options(Line::socket_fd));
    ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
    door.send(std::string(5000, '\n') + "abc12345xyz");
    EXPECT_TRUE(door.wait_for("abc12345xyz", 10000)) << door.last_span();
    door.send("\r");
    EXPECT_TRUE(door.wait_for(HELP_PROMPT)) << door.console();
    door.drop();
    EXPECT_EQ(door.wait_exit(5000), 0);
}

// In BIOS mode a byte 227 from the caller is no key; the keys right behind it in the same
// packet are acted on at once, not when the key wait next wakes (the idle marks are seconds
// apart).
TEST(CallerKeys, KeysBehindAByte227AreActedOnAtOnce) {
    using namespace std::chrono;
    for (const char* keys : {"x\xE3\r", "\xE3\xE3\r"}) {
        RemoteBbs bbs;
        bbs.prepare('B');
        RemoteDoor door(bbs.options(Line::socket_fd));
        ASSERT_TRUE(door.wait_for(ENTER_PROMPT)) << door.console();
        door.settle(3000);  // past the wait's mark at 2 seconds: the next is at 30
        const auto sent = steady_clock::now();
        door.send(keys);
        ASSERT_TRUE(door.wait_for(HELP_PROMPT, 40000)) << door.console();
        const auto took = duration_cast<milliseconds>(steady_clock::now() - sent).count();
        EXPECT_LT(took, 1000) << std::string(keys).size() << " keys";
        door.drop();
        EXPECT_EQ(door.wait_exit(5000), 0);
    }
}

}  // namespace
