// SPDX-License-Identifier: MIT
#include "platform/line/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/caller_charset.h"

namespace {

using namespace std::string_literals;

// The keys the bytes make, given in pieces cut at `cut` (0: whole), all at one moment; what is
// still held afterwards counts as typed once the wait is over when `time_out` is set.
std::string keys_of(std::string_view bytes, std::size_t cut = 0, bool time_out = false,
                    bool utf8 = false) {
    platform::CallerKeys k;
    k.utf8 = utf8;
    std::string keys;
    std::vector<std::uint8_t> out(bytes.size() + 1);
    auto take = [&](std::string_view part) {
        std::size_t n = platform::caller_keys_take(
            k, {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, out.data(), 0);
        keys.append(reinterpret_cast<const char*>(out.data()), n);
    };
    if (cut == 0 || cut >= bytes.size()) {
        take(bytes);
    } else {
        take(bytes.substr(0, cut));
        take(bytes.substr(cut));
    }
    if (time_out) {
        std::uint8_t typed[2];
        keys.append(reinterpret_cast<const char*>(typed), platform::caller_keys_timeout(k, typed));
    }
    return keys;
}

struct Case {
    const char* name;
    std::string in;
    std::string keys;  // once the wait for a held ESC is over
};

const std::vector<Case> CASES = {
    {"plain keys", "12\rab\b\x7f\t\x0b\x13\xe3", "12\rab\b\x7f\t\x0b\x13\xe3"},
    {"cursor keys", "1\x1b[A\x1b[B\x1b[C\x1b[D2", "12"},
    {"cursor keys in application mode", "\x1bOA\x1bOD3", "3"},
    {"modified keys", "\x1b[1;5A\x1b[1;2P\x1bO2P4", "4"},
    {"function and editing keys", "\x1bOP\x1b[15~\x1b[24~\x1b[2~\x1b[H\x1b[F\x1b[5~\x1b[Z5", "5"},
    {"Linux console F1", "\x1b[[A6", "6"},
    {"cursor position report", "\x1b[3;1R\r", "\r"},
    {"device attributes", "\x1b[?62;1;6;22c\x1b[>41;330;0cq", "q"},
    {"focus and paste markers", "\x1b[I\x1b[200~a\x1b[201~\x1b[O", "a"},
    {"Delete is DEL", "ab\x1b[3~\x1b[3;5~", "ab\x7f\x7f"},
    {"keypad in application mode", "\x1bOq\x1bOy\x1bOp\x1bOk\x1bOm\x1bOM", "190+-\r"},
    {"intermediate byte", "\x1b[1 q7", "7"},
    {"lone ESC", "ab\x1b", "ab\x1b"},
    {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
    {"ESC before a key", "\x1bx\x1b\r", "\x1bx\x1b\r"},
    {"ESC and bracket typed", "\x1b[", "\x1b["},
    {"a control breaks a sequence", "\x1b[12\r", "\r"},
    {"a high byte breaks a sequence", "\x1b[1\xe3x", "\xe3x"},
    {"a sequence cut short is dropped", "\x1b[1;2", ""},
    {"ESC restarts", "\x1b[1\x1b[A9", "9"},
    {"CR NUL is Enter",
     "1\r\0"
     "2\r\0\r\0"s,
     "1\r2\r\r"},
    {"a NUL on its own stays", "\0a\0\n\0\r\r\0\0"s, "\0a\0\n\0\r\r\0"s},
    {"overlong sequence dropped up to its final byte", "\x1b[" + std::string(80, '1') + "Az", "z"},
};

}  // namespace

TEST(CallerKeys, SequencesAreTakenWholeAndALoneEscKeepsItsMeaning) {
    for (const Case& c : CASES) {
        EXPECT_EQ(keys_of(c.in, 0, true), c.keys) << c.name;
        for (std::size_t cut = 1; cut < c.in.size(); ++cut)
            EXPECT_EQ(keys_of(c.in, cut, true), c.keys) << c.name << ", cut at " << cut;
    }
}

// A complete key goes out at once; only a sequence under way (or a lone ESC) waits, for
// CALLER_ESC_WAIT_MS from the last byte that came.
TEST(CallerKeys, OnlyWhatIsUnderWayWaitsAndOnlyForTheEscWait) {
    EXPECT_EQ(keys_of("\x1b[A5"), "5");
    EXPECT_EQ(keys_of("\x1b"), "");
    platform::CallerKeys k;
    std::uint8_t out[8];
    EXPECT_EQ(platform::caller_keys_due_in(k, 0), -1);
    const std::uint8_t esc[] = {27};
    EXPECT_EQ(platform::caller_keys_take(k, esc, out, 1000), 0u);
    EXPECT_EQ(platform::caller_keys_due_in(k, 1000), platform::CALLER_ESC_WAIT_MS);
    EXPECT_EQ(platform::caller_keys_due_in(k, 1020), platform::CALLER_ESC_WAIT_MS - 20);
    const std::uint8_t bracket[] = {'['};
    EXPECT_EQ(platform::caller_keys_take(k, bracket, out, 1020), 0u);
    EXPECT_EQ(platform::caller_keys_due_in(k, 1040), platform::CALLER_ESC_WAIT_MS - 20);
    EXPECT_EQ(platform::caller_keys_due_in(k, 5000), 0);
    const std::uint8_t up[] = {'A'};
    EXPECT_EQ(platform::caller_keys_take(k, up, out, 1040), 0u);
    EXPECT_EQ(platform::caller_keys_due_in(k, 1040), -1);
}

// A UTF-8 caller's terminal that sends 8-bit controls: CSI and SS3 as UTF-8 begin a sequence
// as ESC [ and ESC O do; every other character goes on as it is, for the decoder. In code page
// 437 the same bytes are characters.
TEST(CallerKeys, EightBitControlsOfAUtf8TerminalAreTakenToo) {
    const std::string in =
        "\xc2\x9b"
        "A\xc2\x8fP\xc2\x9b"
        "3;1R7\xc2\xa2\xc3\xa9\xc2";
    const std::string keys = "7\xc2\xa2\xc3\xa9\xc2";
    EXPECT_EQ(keys_of(in, 0, true, true), keys);
    for (std::size_t cut = 1; cut < in.size(); ++cut)
        EXPECT_EQ(keys_of(in, cut, true, true), keys) << "cut at " << cut;
    EXPECT_EQ(keys_of(in, 0, true, false), in);
}
