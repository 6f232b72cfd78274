// SPDX-License-Identifier: MIT
// The telnet layer of a caller's line that is a raw telnet connection (the ",telnet" option of
// a line). Incoming commands and option negotiation are removed, IAC IAC becomes one 255, CR
// NUL and CR LF become CR; outgoing 255 is doubled. The door offers to echo and to suppress
// go-ahead, and refuses every other option; it never answers a refusal, so two ends that both
// refuse cannot talk each other into a loop.
//
// The filter is a state machine that keeps its state between reads: a sequence split across
// two reads is handled as if it came in one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint8_t TELNET_SE = 240;
inline constexpr std::uint8_t TELNET_SB = 250;
inline constexpr std::uint8_t TELNET_WILL = 251;
inline constexpr std::uint8_t TELNET_WONT = 252;
inline constexpr std::uint8_t TELNET_DO = 253;
inline constexpr std::uint8_t TELNET_DONT = 254;
inline constexpr std::uint8_t TELNET_IAC = 255;

inline constexpr std::uint8_t TELNET_OPT_ECHO = 1;
inline constexpr std::uint8_t TELNET_OPT_SGA = 3;

// Where one option stands, on our side ("we do it") or the peer's ("he does it").
enum TelnetOptionState : std::uint8_t {
    TELNET_OFF = 0,
    TELNET_OFFERED = 1,  // we sent WILL and wait for DO or DONT
    TELNET_ON = 2,
};

struct TelnetFilter {
    std::uint8_t state = 0;  // position in a command sequence (telnet_filter.cpp)
    std::uint8_t verb = 0;   // WILL, WONT, DO or DONT whose option byte comes next
    bool after_cr = false;   // a CR was just passed on: a following NUL or LF is dropped
    std::array<std::uint8_t, 256> ours{};    // TelnetOptionState of options we would perform
    std::array<std::uint8_t, 256> theirs{};  // TelnetOptionState of options the peer performs
};

// Back to the state of a new connection.
void telnet_reset(TelnetFilter& filter);

// The door's opening offer, IAC WILL ECHO IAC WILL SGA; both options become OFFERED.
std::string telnet_start(TelnetFilter& filter);
// A connection whose options the BBS negotiated before it handed it over: nothing is offered,
// and what the door wishes counts as agreed (ON), so that the peer's late answers to the BBS's
// own offers draw no reply.
void telnet_take_over(TelnetFilter& filter);

// Filters the bytes received: the caller's data goes to out (which must hold in.size() bytes;
// the data is never longer than the input), replies to the peer are appended to replies.
// Returns the number of data bytes written to out.
std::size_t telnet_receive(TelnetFilter& filter, std::span<const std::uint8_t> in,
                           std::uint8_t* out, std::string& replies);

// Appends the bytes to out with every 255 doubled.
void telnet_escape(std::string_view in, std::string& out);

}  // namespace platform
