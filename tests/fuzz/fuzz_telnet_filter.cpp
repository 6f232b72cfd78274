// SPDX-License-Identifier: MIT
// Arbitrary bytes from a caller on a telnet line: the filter must give the same data and
// replies however the bytes are split between reads, never more data than input, only
// well-formed replies, and a HostLine over a socketpair must deliver exactly that data, less
// the terminal's key sequences its key reader takes out.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line/host_line.h"
#include "platform/line/telnet_filter.h"

namespace {

struct Filtered {
    std::string data;
    std::string replies;
};

Filtered run(const std::uint8_t* in, std::size_t size, std::size_t piece) {
    platform::TelnetFilter f;
    platform::telnet_start(f);
    Filtered r;
    std::vector<std::uint8_t> out(size);
    for (std::size_t at = 0; at < size; at += piece) {
        std::size_t len = std::min(piece, size - at);
        std::size_t n = platform::telnet_receive(f, {in + at, len}, out.data(), r.replies);
        if (n > len) std::abort();
        r.data.append(reinterpret_cast<const char*>(out.data()), n);
    }
    return r;
}

void check_replies(const std::string& replies) {
    if (replies.size() % 3 != 0) std::abort();
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        auto iac = static_cast<std::uint8_t>(replies[i]);
        auto verb = static_cast<std::uint8_t>(replies[i + 1]);
        if (iac != platform::TELNET_IAC || verb < platform::TELNET_WILL) std::abort();
    }
}

// The same bytes through a real line: written by the peer, read by the door.
std::string through_line(const std::uint8_t* in, std::size_t size) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    platform::HostLine line;
    if (!platform::line_open(line, "fd:" + std::to_string(sv[0]) + ",telnet")) std::abort();
    if (::write(sv[1], in, size) != static_cast<ssize_t>(size)) std::abort();
    std::string got;
    std::uint8_t buf[512];
    for (;;) {
        std::size_t n = platform::line_read(line, buf);
        got.append(reinterpret_cast<const char*>(buf), n);
        int unread = 0;
        if (::ioctl(sv[0], FIONREAD, &unread) != 0) std::abort();
        if (n == 0 && unread == 0 && line.rx_count == 0) break;
    }
    platform::line_close(line);
    ::close(sv[0]);
    ::close(sv[1]);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 16384) return 0;
    std::size_t piece = 1 + data[0] % 16;
    Filtered whole = run(data, size, size);
    Filtered split = run(data, size, piece);
    if (whole.data.size() > size) std::abort();
    if (split.data != whole.data || split.replies != whole.replies) std::abort();
    check_replies(whole.replies);

    // Data without CR survives escaping and filtering unchanged.
    std::string plain;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 13) plain.push_back(static_cast<char>(data[i]));
    }
    std::string escaped;
    platform::telnet_escape(plain, escaped);
    Filtered back =
        run(reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size(), piece);
    if (back.data != plain || !back.replies.empty()) std::abort();

    // The line takes the terminal's sequences out of the data (what is under way at the end
    // stays held: nothing waits out the ESC wait here).
    platform::CallerKeys keys;
    std::vector<std::uint8_t> typed(whole.data.size() + 1);
    typed.resize(platform::caller_keys_take(
        keys, {reinterpret_cast<const std::uint8_t*>(whole.data.data()), whole.data.size()},
        typed.data(), 0));
    if (through_line(data, size) != std::string(typed.begin(), typed.end())) std::abort();
    return 0;
}
