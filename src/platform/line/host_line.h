// SPDX-License-Identifier: MIT
// HostLine: the caller's line as the door's 8250 UART sees it (bytes waiting, read, room to
// write, write, modem status, modem control), made of whatever Linux gave the door for its
// caller: standard input and output, an inherited descriptor, or a device (a serial port with
// real modem lines, or a pty), optionally carrying raw telnet.
//
// Nothing here ever blocks but the last flush at close: reads take what has arrived, writes
// gather what fits in the transmit buffer. A line whose
// host hung it up (end of file, POLLHUP, EIO, EPIPE, ECONNRESET, SIGHUP or SIGTERM) stays hung
// up: its carrier never returns, and output to it is accepted and dropped, as a UART keeps
// sending into a dead modem line. The line joins the idle wait of host_wait.h while it is open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line/caller_charset.h"
#include "platform/line/caller_keys.h"
#include "platform/line/telnet_filter.h"
#include "platform/process/host_wait.h"

namespace platform {

// What a line address names: "stdio" (the default), "fd:N", or a device path; any of them may end
// in ",telnet" (a raw telnet connection: the door makes its opening offer) or in ",telnet-quiet"
// (the same framing on a connection whose options the BBS negotiated before it handed it over:
// the door offers nothing and takes its wishes as agreed).
struct LineAddress {
    enum Where : std::uint8_t { STDIO, DESCRIPTOR, DEVICE };
    Where where = STDIO;
    int fd = -1;       // DESCRIPTOR: the inherited descriptor
    std::string path;  // DEVICE: the path as given
    bool telnet = false;
    bool telnet_offer = false;  // ",telnet": the door's opening offer is sent
};

inline constexpr std::string_view LINE_TELNET_SUFFIX = ",telnet";
inline constexpr std::string_view LINE_QUIET_TELNET_SUFFIX = ",telnet-quiet";

// False when the text is not a line address (an "fd:" without a descriptor number).
bool parse_line_address(std::string_view text, LineAddress& address);
// The address without its telnet ending, if it has one.
std::string line_address_without_telnet(std::string_view text);

// Connects to 127.0.0.1:port over TCP, for a BBS that listens for its door on a loopback port:
// the connected descriptor (not inherited by programs the door runs), or -1 with the reason in
// `why` ("Connection refused"). Waits at most timeout_ms for the connection.
int line_connect_loopback(int port, int timeout_ms, std::string& why);

// The line address of a port number (0 = COM1, 1 = COM2, -1 = NONE): JAMCOM2 for COM2,
// JAMCOM1 for every other port, or "stdio" when the variable is unset or empty.
std::string line_address_for_port(int port_number);

// What the line is made of, which decides where carrier, CTS and DTR come from.
enum class LineKind : std::uint8_t {
    NONE,       // not open
    MODEM_TTY,  // a tty with modem lines (a serial port): TIOCMGET, TIOCMBIS, TIOCMBIC
    PLAIN_TTY,  // a tty without modem lines (a pty): carrier while the other side is open
    SOCKET,     // carrier until the peer goes; lowering DTR shuts it down
    STREAM,     // a pipe, FIFO or anything else: carrier until its other end goes
};

struct LineModemStatus {
    bool carrier = false;  // modem status bit 7, carrier detect
    bool cts = false;      // modem status bit 4, clear to send
};

inline constexpr std::size_t LINE_RECEIVE_CAPACITY = 4096;
// Gathered output is written once this much is waiting; line_write takes no more than
// LINE_TRANSMIT_CAPACITY bytes while the descriptor does not take them.
inline constexpr std::size_t LINE_TRANSMIT_FLUSH = 4096;
inline constexpr std::size_t LINE_TRANSMIT_CAPACITY = 8192;
// The same for a socket, which takes large writes whole: a long screen leaves in an eighth as
// many writes, each waking the caller's side once.
inline constexpr std::size_t LINE_SOCKET_TRANSMIT_FLUSH = 32768;
inline constexpr std::size_t LINE_SOCKET_TRANSMIT_CAPACITY = 32768;

// One saved terminal state (the bytes of a termios; host_line.cpp checks the size).
struct SavedTtyModes {
    int fd = -1;
    std::array<unsigned char, 128> modes{};
};

// One direction of the line as the door uses it. An inherited tty or pipe is reopened through
// /proc as a descriptor of the line's own, so that making it non-blocking changes nothing the
// BBS (or standard error, often the same open file) sees; a socket needs no such thing, since
// recv and send can be told not to wait.
struct LineEnd {
    int fd = -1;
    bool own = false;        // the line's own descriptor: closed by line_close
    bool socket = false;     // read and written with recv/send and MSG_DONTWAIT
    int flags_fd = -1;       // an inherited descriptor made non-blocking as a last resort
    int saved_flags = -1;    // and its flags as found, put back at close
    int saved_nodelay = -1;  // a TCP socket's TCP_NODELAY as found, put back at close
};

struct HostLine {
    HostLine() = default;
    HostLine(const HostLine&) = delete;  // the idle wait holds its address while open
    HostLine& operator=(const HostLine&) = delete;
    ~HostLine();  // closes the line when open

    LineKind kind = LineKind::NONE;
    // The caller is on stdio: the line is standard input or output, or the same open file as
    // standard input, output or error, whatever its address says.
    bool is_stdio = false;
    // The same open file as descriptor 0, 1 and 2.
    std::array<bool, 3> on_standard{};
    LineEnd in;   // the caller's bytes arrive here
    LineEnd out;  // and the door's leave here (the same descriptor but for stdio)
    bool telnet = false;
    TelnetFilter filter;

    // Terminal modes found at open, restored by line_close: up to two ttys, since standard
    // input and output may be different terminals.
    std::array<SavedTtyModes, 2> saved_tty;

    bool dtr = false;
    bool rts = false;
    bool host_hangup = false;   // hung up by its host: never comes back
    bool dropped = false;       // the door lowered DTR on a line without modem lines
    bool input_ended = false;   // end of file or a read error: nothing more will arrive
    unsigned signals_seen = 0;  // the hang-up signal count when the line opened

    // Received bytes (after the telnet filter) not yet read by the door.
    std::array<std::uint8_t, LINE_RECEIVE_CAPACITY> rx{};
    std::size_t rx_start = 0;
    std::size_t rx_count = 0;
    // The transmit buffer: output gathered (telnet-encoded) and telnet replies, in the order
    // they must leave; written at every wait, at a flush, once it holds LINE_TRANSMIT_FLUSH.
    std::string tx_pending;
    // To a UTF-8 caller, the door's bytes after tx_pending, gathered as they are and translated
    // onto its end in one go before anything else is added or written: the translation then
    // runs over kilobytes at a time rather than over each of the door's many short writes.
    std::string tx_untranslated;
    // When the bytes waiting to go last moved (line_clock_ms): a write to the descriptor took
    // some, or bytes came into an empty buffer.
    std::int64_t tx_moved_ms = 0;
    // The last look found nothing to read (the wait's poll said so, or a read took all there
    // was): no read until the next wait reports data or a flush outside a wait.
    bool in_quiet = false;
    // A line_flush left bytes its caller now waits for: once the wait's own flush sends them,
    // that wait ends at once, since nothing is left to watch for room.
    bool flush_awaited = false;

    // The caller's character set: output is translated into the transmit buffer (UTF-8 holds no
    // 255 for telnet to double), input after the telnet filter. In CP437 the bytes pass untouched.
    CallerCharset charset = CallerCharset::CP437;
    CallerEncoder encoder;
    CallerDecoder decoder;
    // The sequences the caller's terminal sends, taken whole out of his keys (caller_keys.h).
    CallerKeys keys;
    // The auto probe while it waits for the terminal's answer: the bytes typed meanwhile are
    // held until the character set that reads them is known.
    bool probing = false;
    bool probe_answered = false;
    CursorReport probe;
    std::string probe_keys;

    WaitSourceId read_wait_id = 0;        // the idle wait's source for the receiving descriptor
    WaitSourceId write_wait_id = 0;       // and for the sending one (it may be another descriptor)
    std::function<bool()> output_queued;  // the driver has output waiting for room to write
};

// The caller's line of this run, and its reset (closes it when open) for program start and
// tests. It lives until the process ends and is closed when the program exits.
HostLine& host_line();
void reset_host_line();

// Opens the line a address names (replaces setting up the UART at the port's base address): a
// tty is put in raw mode, descriptors become non-blocking, SIGPIPE is ignored, SIGHUP and
// SIGTERM mark the line hung up while it is open, a telnet line sends its opening offer, and
// the line joins the idle wait (reading while its receive buffer has room). A TCP socket sends
// each of the line's (gathered) writes at once: TCP_NODELAY, put back as found at close. DTR and
// RTS are left as found. A keyboard reading the same open file as the line is closed first, so that
// the caller's bytes reach the line alone and its terminal modes are the ones found at start.
// Returns false, with nothing changed, when the address is malformed or the device
// or descriptor cannot be opened; the message is the caller's.
[[nodiscard]] bool line_open(HostLine& line, std::string_view address);
bool line_is_open(const HostLine& line);

// The line is the same open file as standard descriptor fd (0, 1 or 2): the same socket or
// pipe, or the same terminal however it was opened. False while the line is closed.
bool line_on_standard_stream(const HostLine& line, int fd);

// The same judgement before the line opens: the standard descriptors (0, 1, 2) that the line
// an address names would share its open file with. A device is judged by its path's device
// number, "stdio" shares 0 and 1 and whatever standard error shares with them.
std::array<bool, 3> line_address_standard_streams(std::string_view address);

// Leaves the idle wait, restores the terminal modes, descriptor flags and signal actions found
// at open, and closes a device the line opened. Inherited descriptors stay open: the BBS
// still holds the caller. A second call does nothing.
void line_close(HostLine& line);

// Line status bit 0: the count of received bytes ready to read; takes what has arrived first.
std::size_t line_bytes_waiting(HostLine& line);
// The data register: the next received byte, or -1 when none is waiting.
int line_read_byte(HostLine& line);
// Up to out.size() received bytes; returns how many.
std::size_t line_read(HostLine& line, std::span<std::uint8_t> out);

// Line status bit 5: the line takes more output now (always, once hung up).
bool line_can_write(HostLine& line);
// Gathers the bytes in the transmit buffer, as far as it has room, and returns how many were
// taken (all of them once hung up: they are dropped). A telnet line doubles every 255. The
// buffer is written without waiting once it holds LINE_TRANSMIT_FLUSH bytes, and before every
// idle wait sleeps.
std::size_t line_write(HostLine& line, std::string_view bytes);
// Writes what the descriptor takes of the transmit buffer now; returns how many bytes left.
std::size_t line_flush(HostLine& line);
// Bytes in the transmit buffer not yet written. A UTF-8 caller's gathered bytes are translated
// first, so that this counts the line's bytes, as line_flush does.
std::size_t line_unsent(HostLine& line);
// How long the bytes waiting to go have stood still (milliseconds), 0 when none wait: a caller
// who stopped reading, counted from the last byte his line took, however often the door has
// added to them or tried again since.
std::int64_t line_output_stood_ms(HostLine& line);
// Forgets the transmit buffer (output given up for a caller who reads nothing).
void line_drop_output(HostLine& line);

// The caller's character set from now on (output already taken keeps the set it was taken in).
void line_set_charset(HostLine& line, CallerCharset charset);
CallerCharset line_charset(const HostLine& line);

// The auto choice, in three steps around the door's own waits: start sends the probe; the
// bytes that arrive afterwards are searched for the terminal's answer, which answered reports;
// finish (once answered, or when the door stops waiting) erases the probe, picks the character
// set by the answer (CP437 without one) and hands the bytes typed meanwhile on as keys, in order.
void line_probe_start(HostLine& line);
bool line_probe_answered(HostLine& line);
CallerCharset line_probe_finish(HostLine& line);

// The modem status register: carrier detect and CTS.
LineModemStatus line_modem_status(HostLine& line);
// The modem control register: DTR and RTS. On a socket or pipe, lowering DTR hangs up.
void line_set_dtr(HostLine& line, bool on);
void line_set_rts(HostLine& line, bool on);
// The line has a modem whose DTR, RTS and carrier are real (a serial port); a socket, pipe or
// pty has no hook to take off.
bool line_has_modem_control(const HostLine& line);

// The line's host hung it up: carrier is gone for good, so waits that exist for a real modem
// (the carrier grace, the modem's speed drain, the off-hook sequence) have nothing to wait for.
bool line_hung_up_by_host(HostLine& line);

// The driver's answer to "is output waiting for room?": while it says yes the idle wait also
// wakes when the line can take more. An empty function means never.
void line_set_output_queued(HostLine& line, std::function<bool()> output_queued);

}  // namespace platform
