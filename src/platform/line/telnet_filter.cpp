// SPDX-License-Identifier: MIT
#include "platform/line/telnet_filter.h"

#include <algorithm>

namespace platform {
namespace {

enum FilterState : std::uint8_t {
    DATA = 0,
    AFTER_IAC,   // IAC seen: a command byte follows
    AFTER_VERB,  // IAC WILL/WONT/DO/DONT seen: the option byte follows
    SUBNEG,      // inside IAC SB ... IAC SE
    SUBNEG_IAC,  // IAC seen inside a subnegotiation
};

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t NUL = 0;

// The options the door wants; every other option is refused.
struct OptionWish {
    std::uint8_t option;
    bool we_do;      // we perform it (answer DO with acceptance)
    bool peer_does;  // we let the peer perform it (answer WILL with DO)
};

constexpr std::array<OptionWish, 2> WISHES{{
    {TELNET_OPT_ECHO, true, false},  // the door echoes; the caller's client must not
    {TELNET_OPT_SGA, true, true},    // character at a time, both ways
}};

const OptionWish* wish_for(std::uint8_t option) {
    auto it = std::find_if(WISHES.begin(), WISHES.end(),
                           [option](const OptionWish& w) { return w.option == option; });
    return it == WISHES.end() ? nullptr : &*it;
}

void reply(std::string& replies, std::uint8_t verb, std::uint8_t option) {
    replies.push_back(static_cast<char>(TELNET_IAC));
    replies.push_back(static_cast<char>(verb));
    replies.push_back(static_cast<char>(option));
}

// One WILL/WONT/DO/DONT from the peer, by RFC 1143's Q method: a request is answered only when
// it changes the option's state, and the answer to our own offer (OFFERED) is never answered.
void negotiate(TelnetFilter& f, std::uint8_t verb, std::uint8_t option, std::string& replies) {
    const OptionWish* wish = wish_for(option);
    const bool about_ours = verb == TELNET_DO || verb == TELNET_DONT;
    std::uint8_t& state = about_ours ? f.ours[option] : f.theirs[option];
    const bool wanted = wish && (about_ours ? wish->we_do : wish->peer_does);
    const std::uint8_t agree = about_ours ? TELNET_WILL : TELNET_DO;
    const std::uint8_t refuse = about_ours ? TELNET_WONT : TELNET_DONT;
    if (verb == TELNET_DO || verb == TELNET_WILL) {
        if (state == TELNET_ON) return;  // already on: nothing to say
        if (state == TELNET_OFFERED) {   // the peer agrees to our offer
            state = TELNET_ON;
            return;
        }
        if (wanted) {
            state = TELNET_ON;
            reply(replies, agree, option);
        } else {
            reply(replies, refuse, option);
        }
        return;
    }
    // DONT or WONT: an option that was on is acknowledged as off; a refusal of our offer, or
    // of an option that is off, changes nothing that needs saying.
    if (state == TELNET_ON) reply(replies, refuse, option);
    state = TELNET_OFF;
}

// A command byte after IAC (outside a subnegotiation's data). Returns true when it stands for
// a data byte (IAC IAC).
bool command(TelnetFilter& f, std::uint8_t b) {
    switch (b) {
        case TELNET_IAC:
            f.state = DATA;
            return true;
        case TELNET_WILL:
        case TELNET_WONT:
        case TELNET_DO:
        case TELNET_DONT:
            f.verb = b;
            f.state = AFTER_VERB;
            return false;
        case TELNET_SB:
            f.state = SUBNEG;
            return false;
        default:  // NOP, GA, AYT, BRK, IP, a stray SE, ...: removed
            f.state = DATA;
            return false;
    }
}

}  // namespace

void telnet_reset(TelnetFilter& filter) {
    filter = TelnetFilter{};
}

std::string telnet_start(TelnetFilter& filter) {
    std::string offer;
    for (const OptionWish& w : WISHES) {
        if (!w.we_do) continue;
        reply(offer, TELNET_WILL, w.option);
        filter.ours[w.option] = TELNET_OFFERED;
    }
    return offer;
}

void telnet_take_over(TelnetFilter& filter) {
    for (const OptionWish& w : WISHES) {
        if (w.we_do) filter.ours[w.option] = TELNET_ON;
        if (w.peer_does) filter.theirs[w.option] = TELNET_ON;
    }
}

std::size_t telnet_receive(TelnetFilter& f, std::span<const std::uint8_t> in, std::uint8_t* out,
                           std::string& replies) {
    std::size_t n = 0;
    for (std::uint8_t b : in) {
        switch (f.state) {
            case DATA:
                if (f.after_cr) {
                    f.after_cr = false;
                    if (b == NUL || b == LF) break;
                }
                if (b == TELNET_IAC) {
                    f.state = AFTER_IAC;
                } else {
                    out[n++] = b;
                    f.after_cr = (b == CR);
                }
                break;
            case AFTER_IAC:
                if (command(f, b)) out[n++] = TELNET_IAC;
                break;
            case AFTER_VERB:
                negotiate(f, f.verb, b, replies);
                f.state = DATA;
                break;
            case SUBNEG:
                if (b == TELNET_IAC) f.state = SUBNEG_IAC;
                break;
            default:  // SUBNEG_IAC
                if (b == TELNET_SE) {
                    f.state = DATA;
                } else if (b == TELNET_IAC) {
                    f.state = SUBNEG;  // an escaped 255 inside the subnegotiation
                } else {
                    // A subnegotiation cut short by another command: that command counts.
                    if (command(f, b)) out[n++] = TELNET_IAC;
                }
                break;
        }
    }
    return n;
}

void telnet_escape(std::string_view in, std::string& out) {
    out.reserve(out.size() + in.size());
    // The runs between 255s are copied whole.
    for (;;) {
        const std::size_t iac = in.find(static_cast<char>(TELNET_IAC));
        if (iac == std::string_view::npos) {
            out.append(in);
            return;
        }
        out.append(in.substr(0, iac + 1));
        out.push_back(static_cast<char>(TELNET_IAC));
        in.remove_prefix(iac + 1);
    }
}

}  // namespace platform
