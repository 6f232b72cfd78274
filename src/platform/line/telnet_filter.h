// SPDX-License-Identifier: MIT
// The telnet layer of a caller's line that is a raw telnet connection (the ",telnet" option of
// a line), after RFC 854 (the protocol), RFC 857 (ECHO), RFC 858 (SUPPRESS-GO-AHEAD) and RFC
// 1143 (the Q method of option negotiation). Incoming commands and option negotiation are
// removed, IAC IAC becomes one 255, CR NUL and CR LF become CR; outgoing 255 is doubled. The
// door offers to echo and to suppress go-ahead, and refuses every other option.
//
// Negotiation follows RFC 1143's Q method for each option and side: a request is answered only
// when it changes the option's state (a DO or WILL for an option that is off and wanted, or a
// DONT or WONT for one that is on, which is acknowledged with WONT or DONT); a request that
// changes nothing, and the answer to our own offer, draw no reply. So no two ends can answer
// each other for ever.
//
// Where the door departs from them:
// - it never asks to switch an option off, nor changes its mind while an offer is open, so the
//   Q method's WANTNO states and its queue bits are never needed;
// - the commands other than negotiation (NOP, DM, BRK, IP, AO, AYT, EC, EL, GA) are removed and
//   not acted on: AYT gets no answer, EC and EL erase nothing, IP interrupts nothing, and the
//   urgent data of a Synch is not flushed;
// - subnegotiations are removed unread: no option the door agrees to has any;
// - a CR followed by anything but NUL or LF is passed on as it is, and the door sends a bare CR
//   as the BBS terminals expect, never CR NUL;
// - with SUPPRESS-GO-AHEAD refused by the peer the door still sends no GA (a half-duplex
//   terminal is not served).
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

// Where one option stands, on our side ("we do it") or the peer's ("he does it"): RFC 1143's
// NO, WANTYES and YES.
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
// and what the door wishes counts as agreed (ON), so that the peer's late acceptances of the
// BBS's own offers draw no reply (a late refusal is acknowledged once).
void telnet_take_over(TelnetFilter& filter);

// Filters the bytes received: the caller's data goes to out (which must hold in.size() bytes;
// the data is never longer than the input), replies to the peer are appended to replies.
// Returns the number of data bytes written to out.
std::size_t telnet_receive(TelnetFilter& filter, std::span<const std::uint8_t> in,
                           std::uint8_t* out, std::string& replies);

// Appends the bytes to out with every 255 doubled.
void telnet_escape(std::string_view in, std::string& out);

}  // namespace platform
