// SPDX-License-Identifier: MIT
#include "platform/line/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TelnetFilter;
using namespace std::string_literals;

struct Result {
    std::string data;
    std::string replies;
};

// Feeds the input in the pieces given by the cut positions, as separate reads would.
Result feed(TelnetFilter& f, std::string_view in, const std::vector<std::size_t>& cuts) {
    Result r;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(in.size());
    for (std::size_t to : ends) {
        std::string_view piece = in.substr(from, to - from);
        std::vector<std::uint8_t> out(piece.size());
        std::size_t n = platform::telnet_receive(
            f, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, out.data(),
            r.replies);
        r.data.append(reinterpret_cast<const char*>(out.data()), n);
        from = to;
    }
    return r;
}

// A connection after the door's opening offer.
TelnetFilter offered() {
    TelnetFilter f;
    platform::telnet_start(f);
    return f;
}

// Bytes are written in octal: 377 IAC, 373 WILL, 374 WONT, 375 DO, 376 DONT, 372 SB, 360 SE;
// options 001 ECHO, 003 SGA, 030 terminal type, 037 window size.
struct Case {
    const char* name;
    std::string in;
    std::string data;
    std::string replies;
};

const std::vector<Case> CASES = {
    {"plain text", "hello", "hello", ""},
    {"IAC IAC is one 255", "a\377\377b", "a\377b", ""},
    {"two-byte commands vanish", "a\377\361b\377\371\377\366c", "abc", ""},
    {"subnegotiation removed", "x\377\372\030\000VT100\377\360y"s, "xy", ""},
    {"255 inside subnegotiation", "\377\372\037\377\377\020\377\360z", "z", ""},
    {"subnegotiation cut by a command", "\377\372\030\377\375\005q", "q", "\377\374\005"},
    {"CR NUL and CR LF are CR", "a\r\0b\r\nc"s, "a\rb\rc", ""},
    {"CR before other bytes", "\r\r\n\rx", "\r\r\rx", ""},
    {"lone LF and NUL kept", "\n\0"s, "\n\0"s, ""},
    {"CR then IAC IAC", "\r\377\377", "\r\377", ""},
    {"accepted offers are silent", "\377\375\001\377\375\003", "", ""},
    {"other DO refused", "\377\375\037\377\375\030", "", "\377\374\037\377\374\030"},
    {"other WILL refused", "\377\373\030\377\373\001", "", "\377\376\030\377\376\001"},
    {"peer SGA accepted once", "\377\373\003\377\373\003", "", "\377\375\003"},
    {"refusals never answered", "\377\374\030\377\376\037\377\376\001\377\374\003", "", ""},
    {"refused offer asked again", "\377\376\001\377\375\001\377\375\001", "", "\377\373\001"},
    {"DONT for an option on answered once", "\377\375\001\377\376\001\377\376\001", "",
     "\377\374\001"},
    {"WONT for an option on answered once", "\377\373\003\377\374\003\377\374\003", "",
     "\377\375\003\377\376\003"},
    {"switched off and on again", "\377\375\003\377\376\003\377\375\003", "",
     "\377\374\003\377\373\003"},
    {"negotiation amid text", "ab\377\375\042cd", "abcd", "\377\374\042"},
};

}  // namespace

TEST(TelnetFilter, OpeningOfferIsWillEchoWillSga) {
    TelnetFilter f;
    EXPECT_EQ(platform::telnet_start(f), "\377\373\001\377\373\003");
    EXPECT_EQ(f.ours[1], platform::TELNET_OFFERED);
    EXPECT_EQ(f.ours[3], platform::TELNET_OFFERED);
}

TEST(TelnetFilter, TableOfInputsWholeAndSplitAtEveryPosition) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        {
            TelnetFilter f = offered();
            Result r = feed(f, c.in, {});
            EXPECT_EQ(r.data, c.data);
            EXPECT_EQ(r.replies, c.replies);
        }
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            SCOPED_TRACE(cut);
            TelnetFilter f = offered();
            Result r = feed(f, c.in, {cut});
            EXPECT_EQ(r.data, c.data);
            EXPECT_EQ(r.replies, c.replies);
        }
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i < c.in.size(); ++i) every.push_back(i);
        TelnetFilter f = offered();
        Result r = feed(f, c.in, every);
        EXPECT_EQ(r.data, c.data) << "one byte per read";
        EXPECT_EQ(r.replies, c.replies) << "one byte per read";
    }
}

TEST(TelnetFilter, EveryByteButIacPassesUnchanged) {
    std::string all;
    for (int b = 0; b < 255; ++b) all.push_back(static_cast<char>(b));  // 13 is followed by 14
    TelnetFilter f = offered();
    Result r = feed(f, all, {100});
    EXPECT_EQ(r.data, all);
    EXPECT_EQ(r.replies, "");
}

TEST(TelnetFilter, OutputDoublesEvery255) {
    std::string out = "kept";
    platform::telnet_escape("a\377\377b\377", out);
    EXPECT_EQ(out, "kepta\377\377\377\377b\377\377");
}

// A connection the BBS negotiated before it handed it over: the peer's late acceptances of the
// BBS's offers draw no reply, a late refusal is acknowledged, and a request for what the door
// does not do is still refused.
TEST(TelnetFilter, ATakenOverConnectionAnswersOnlyWhatChanges) {
    TelnetFilter f;
    platform::telnet_take_over(f);
    EXPECT_EQ(f.ours[1], platform::TELNET_ON);
    EXPECT_EQ(f.ours[3], platform::TELNET_ON);
    Result r = feed(f, "\377\375\001\377\375\003\377\373\003hi", {});
    EXPECT_EQ(r.data, "hi");
    EXPECT_EQ(r.replies, "");
    r = feed(f, "\377\375\030", {});
    EXPECT_EQ(r.replies, "\377\374\030");
    r = feed(f, "\377\376\001\377\376\001", {});
    EXPECT_EQ(r.replies, "\377\374\001");
    EXPECT_EQ(f.ours[1], platform::TELNET_OFF);
}

// Two ends that both refuse everything they do not want, each answering the other: the talk
// must die out instead of bouncing for ever.
TEST(TelnetFilter, TwoRefusingEndsStopTalking) {
    TelnetFilter a;
    TelnetFilter b;
    std::string to_b = platform::telnet_start(a) + "\377\375\030\377\373\037";
    std::string to_a = platform::telnet_start(b);
    int rounds = 0;
    while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
        Result at_b = feed(b, to_b, {});
        Result at_a = feed(a, to_a, {});
        EXPECT_EQ(at_a.data, "");
        EXPECT_EQ(at_b.data, "");
        to_a = at_b.replies;
        to_b = at_a.replies;
        ++rounds;
    }
    EXPECT_LE(rounds, 2);
    EXPECT_EQ(a.ours[1], platform::TELNET_OFF);  // b does its own echo and said so
    EXPECT_EQ(a.ours[3], platform::TELNET_ON);
    EXPECT_EQ(a.theirs[3], platform::TELNET_ON);
}
