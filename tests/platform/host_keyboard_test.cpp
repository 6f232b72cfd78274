// SPDX-License-Identifier: MIT
#include "platform/console/host_keyboard.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process/host_wait.h"

using namespace platform;

namespace {

// Checks how terminal bytes turn into BIOS keys, each a character with a scan code, and how the
// keyboard delivers them from a host descriptor. The first tests feed a decoder directly and
// compare the list of keys it gives. The later ones put a pipe in the terminal's place: bytes
// written at one end come back through the bios calls, which shows the wait after a lone ESC, the
// bounded buffer and the end of input. The keyboard and the wait sources are shared by the whole
// process, so they are reset around these tests.
std::vector<BiosKey> decode_all(std::string_view bytes, bool then_timeout = true) {
    KeyDecoder d;
    std::vector<BiosKey> keys;
    decode_keys(d, bytes, keys);
    // Settles what is still unfinished: ESC [ alone could begin a sequence, and only the timeout
    // turns it into the two keys {27, 1} and {'[', 0}.
    if (then_timeout) decode_timeout(d, keys);
    return keys;
}

// Character 0 marks a key that is told by its scan code alone, such as 59 for F1.
BiosKey ext(std::uint8_t scan) {
    return BiosKey{0, scan};
}

TEST(KeyDecoder, BytesAndSequencesBecomeBiosKeys) {
    struct Case {
        std::string bytes;
        std::vector<BiosKey> keys;
    };
    // Function keys count up from a base for each modifier: F10 is 59 + 9 = 68 and Shift-F10 is 84
    // + 9 = 93. Letter case does not change the scan code, so Alt-x and Alt-X are both 45. The
    // literal for Alt-1 is split in two because a hex escape takes in all the hex digits that
    // follow it, and the 1 would become part of it.
    const Case cases[] = {
        {"a", {{'a', 30}}},
        {"X", {{'X', 45}}},
        {"7", {{'7', 8}}},
        {"\r", {{13, 28}}},
        {"\x03", {{3, 46}}},               // Ctrl-C is a key
        {"\x7f", {{8, 14}}},               // the terminal's Backspace
        {std::string(1, '\0'), {ext(3)}},  // Ctrl-@
        {"\x80\xff", {{0x80, 0}, {0xff, 0}}},
        {"\x1bOP", {ext(59)}},
        {"\x1bOS", {ext(62)}},
        {"\x1b[11~", {ext(59)}},
        {"\x1b[[A", {ext(59)}},  // Linux console
        {"\x1b[[E", {ext(63)}},
        {"\x1b[15~", {ext(63)}},
        {"\x1b[17~", {ext(64)}},
        {"\x1b[21~", {ext(68)}},
        {"\x1b[23~", {ext(133)}},
        {"\x1b[1;2P", {ext(84)}},  // xterm Shift-F1
        {"\x1b[1;2S", {ext(87)}},
        {"\x1b[15;2~", {ext(88)}},
        {"\x1b[21;2~", {ext(93)}},
        {"\x1b[25~", {ext(86)}},  // Linux console and rxvt Shift-F3
        {"\x1b[34~", {ext(93)}},
        {"\x1b[1;5P", {ext(94)}},
        {"\x1b[21;3~", {ext(113)}},
        {"\x1bO2Q", {ext(85)}},
        {"\x1bx", {ext(45)}},  // Alt-X
        {"\x1bX", {ext(45)}},
        {"\x1bn", {ext(49)}},
        {"\x1b"
         "1",
         {ext(120)}},
        {"\x1b[H", {ext(71)}},
        {"\x1bOH", {ext(71)}},
        {"\x1b[1~", {ext(71)}},
        {"\x1b[7~", {ext(71)}},
        {"\x1b[A", {ext(72)}},
        {"\x1bOA", {ext(72)}},
        {"\x1b[1;5A", {ext(72)}},
        {"\x1b[5~", {ext(73)}},
        {"\x1b[D", {ext(75)}},
        {"\x1b[C", {ext(77)}},
        {"\x1b[F", {ext(79)}},
        {"\x1b[4~", {ext(79)}},
        {"\x1b[B", {ext(80)}},
        {"\x1b[6~", {ext(81)}},
        {"\x1b[2~", {ext(82)}},
        {"\x1b[3~", {ext(83)}},
        {"\x1b[Z", {ext(15)}},
        {"\x1b", {{27, 1}}},  // a lone ESC, once the wait is over
        {"\x1b\x1b", {{27, 1}, {27, 1}}},
        {"\x1b\x1bx", {{27, 1}, ext(45)}},
        {"\x1b\r", {{27, 1}, {13, 28}}},
        {"\x1b,", {{27, 1}, {',', 0}}},
        {"\x1bO", {ext(24)}},  // Alt-O
        {"\x1b[", {{27, 1}, {'[', 0}}},
        {"\x1b[99~a", {{'a', 30}}},  // an unknown sequence gives nothing
        {"\x1b[?1;2cb", {{'b', 48}}},
        {"\x1b[1\x03", {{3, 46}}},                             // a control breaks the sequence off
        {"\x1b[" + std::string(40, '1') + "~a", {{'a', 30}}},  // overlong: dropped whole
        {"\x1b[" + std::string(40, '1') + "\ra", {{13, 28}, {'a', 30}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, SequencesMayArriveAByteAtATime) {
    // One decoder serves all the calls, since the beginning of a sequence has to be remembered
    // from one byte to the next.
    KeyDecoder d;
    std::vector<BiosKey> keys;
    for (char c : std::string("\x1b[21~\x1bOPq")) {
        decode_keys(d, std::string_view(&c, 1), keys);
    }
    EXPECT_FALSE(decoder_waiting(d));
    EXPECT_EQ(keys, (std::vector<BiosKey>{ext(68), ext(59), {'q', 16}}));
    // No timeout is run here, so the unfinished sequence stays pending and the decoder must say
    // so.
    decode_keys(d, "\x1b[", keys);
    EXPECT_TRUE(decoder_waiting(d));
}

class HostKeyboardTest : public ::testing::Test {
  protected:
    // -1 means there is nothing to close. end_input sets it again after closing, so that TearDown
    // does not close a number that may by then belong to another descriptor.
    int fds[2] = {-1, -1};
    void SetUp() override {
        reset_wait_sources();
        ASSERT_EQ(::pipe(fds), 0);
        host_keyboard_open(fds[0]);
    }
    void TearDown() override {
        // The resets come first, so the pipe's descriptor numbers stay taken until they are done.
        reset_host_keyboard();
        reset_wait_sources();
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The tests write at
    // most 100 bytes at a time, which a pipe takes without blocking.
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing the only write end lets the reader see the end of input, but not before it has read
    // the bytes already in the pipe.
    void end_input() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

TEST_F(HostKeyboardTest, APipeTypesKeysAndItsEndStopsTheWaiting) {
    EXPECT_FALSE(bios_key_available());
    type("ab\x1bOP");
    BiosKey next;
    // Asking with a pointer only looks at the next key: the read that follows must still return
    // the same 'a'.
    ASSERT_TRUE(bios_key_available(&next));
    EXPECT_EQ(next, (BiosKey{'a', 30}));
    EXPECT_EQ(bios_read_key(), (BiosKey{'a', 30}));
    EXPECT_EQ(bios_read_key(), (BiosKey{'b', 48}));
    EXPECT_EQ(bios_read_key(), ext(59));
    EXPECT_FALSE(bios_key_available());
    EXPECT_TRUE(host_keyboard_live());

    // The z is written before the end, so it must still arrive as a key before the empty key
    // reports that nothing is left.
    type("z");
    end_input();
    EXPECT_EQ(bios_read_key(), (BiosKey{'z', 44}));
    // After the end nothing can come: reading returns at once instead of hanging.
    EXPECT_EQ(bios_read_key(), BiosKey{});
    EXPECT_FALSE(host_keyboard_live());
    EXPECT_TRUE(host_keyboard().at_end);
}

TEST_F(HostKeyboardTest, ALoneEscCountsOnceNoByteFollowsInTime) {
    type("\x1b");
    EXPECT_FALSE(bios_key_available());  // it may still become an extended key
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    EXPECT_EQ(bios_read_key(), (BiosKey{27, 1}));
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    // The check above may already have taken in the ESC before the clock was started, so the
    // measured time can fall a little short; 5 ms are allowed for that.
    EXPECT_GE(ms, ESC_WAIT_MS - 5);
}

TEST_F(HostKeyboardTest, TypeAheadIsBoundedAndNothingIsLost) {
    std::string typed;
    // The letters run a to z and start again, so a lost or swapped key shows up in the comparison.
    for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);
    type(typed);
    ASSERT_TRUE(bios_key_available());
    EXPECT_LE(host_keyboard().count, KEY_BUFFER_SIZE);
    std::string read;
    // Stops at the full length, or earlier if no key is available, so lost keys fail the
    // comparison below instead of leaving the test waiting.
    while (read.size() < typed.size() && bios_key_available()) {
        read += static_cast<char>(bios_read_key().character);
    }
    EXPECT_EQ(read, typed);
}

TEST_F(HostKeyboardTest, KeysNobodyReadsDoNotMakeTheWaitSpin) {
    type(std::string(40, 'k'));
    ASSERT_TRUE(bios_key_available());
    timespec wall0{}, cpu0{};
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    // Processor time is measured beside wall time because a loop that spins would also let the
    // wall clock pass; only sleeping keeps this figure low.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    for (int i = 0; i < 6; ++i) host_wait(MAX_WAIT_MS);
    timespec wall1{}, cpu1{};
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    double wall_ms = (wall1.tv_sec - wall0.tv_sec) * 1e3 + (wall1.tv_nsec - wall0.tv_nsec) / 1e6;
    double cpu_ms = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    // Six waits run but only five full lengths are asked for, which leaves a margin for timing.
    EXPECT_GE(wall_ms, 5 * MAX_WAIT_MS);  // every wait slept
    EXPECT_LT(cpu_ms, 100);
    EXPECT_LE(host_keyboard().count, KEY_BUFFER_SIZE);
}

TEST(HostKeyboardNone, WithoutAKeyboardReadingNeverWaits) {
    // There is no fixture here, so the test clears the shared keyboard itself, before and after.
    reset_host_keyboard();
    host_keyboard_open(-1);
    EXPECT_FALSE(bios_key_available());
    EXPECT_FALSE(host_keyboard_live());
    EXPECT_EQ(bios_read_key(), BiosKey{});
    reset_host_keyboard();
}

}  // namespace
