// SPDX-License-Identifier: MIT
#include "tools/doorspy.h"

#include <chrono>
#include <cstdint>

#include "platform/console/console_attach.h"
#include "platform/console/console_frames.h"
#include "platform/console/console_offer.h"
#include "platform/console/console_program.h"
#include "platform/console/cp437.h"
#include "platform/console/host_keyboard.h"
#include "platform/console/host_terminal.h"
#include "platform/console/pc_screen.h"
#include "platform/dos/host_environment.h"
#include "platform/process/command_line.h"
#include "platform/process/host_process.h"
#include "platform/process/host_signals.h"
#include "platform/process/host_wait.h"
#include "platform/process/standard_streams.h"

namespace {

// Lists the doors that have an open console, or joins one of them and acts as its screen and
// keyboard. run_doorspy settles the command line and the directory first, then goes to
// list_consoles or attach. In attach, a wait source feeds the socket's bytes to a frame reader;
// the main loop takes whole frames from it to paint the screen, run a shell or end, and then sends
// the operator's keys back as frames. The loop and the wait source's callbacks share one Session
// object, so the source must be removed before that object goes.
enum DoorspyOption { OPTION_DIRECTORY };
constexpr platform::ProgramOption DOORSPY_OPTIONS[] = {
    {OPTION_DIRECTORY, 'd', "directory", "DIR",
     "the door directory (default: the current directory)"},
    platform::HELP_OPTION,
    platform::VERSION_OPTION,
};
constexpr std::string_view DOORSPY_SYNOPSIS[] = {"doorspy [options] [NODE]"};
constexpr std::string_view DOORSPY_ABOUT =
    "The operator's console of a door that runs without a terminal of its own (its\n"
    "caller on standard input and output), run in the door directory or with -d.\n"
    "\n"
    "  doorspy        lists the nodes whose console is open, with each caller\n"
    "  doorspy NODE   attaches to that node (0 on a single-node BBS): shows the door's\n"
    "                 local screen and status line and types your keys on its keyboard\n"
    "\n"
    "Ctrl-] detaches and leaves the door running. One operator at a time: a second\n"
    "doorspy on a node is refused. The shell key (F5) runs your own shell (COMSPEC,\n"
    "else SHELL, else /bin/sh) in the door directory; the caller waits until it ends.\n"
    "Only the door's own user, or root, may attach.\n"
    "\n"
    "Exit status: 0 detached, the door ended or the nodes were listed; 1 no\n"
    "console to attach to or list, or the attach refused; 2 a command line not\n"
    "understood.\n";
constexpr int DOORSPY_USAGE_EXIT_CODE = 2;

platform::ProgramAnswers doorspy_answers() {
    return {"doorspy", platform::usage_text(DOORSPY_SYNOPSIS, DOORSPY_OPTIONS, DOORSPY_ABOUT),
            "doorspy (Zorvane) " ZV_PACKAGE_VERSION, DOORSPY_USAGE_EXIT_CODE};
}

constexpr std::string_view DEFAULT_SHELL = "/bin/sh";
// The operator's F5 on the PC keyboard: no character, scan code 63.
constexpr std::uint8_t F5_SCAN_CODE = 63;
// A door runs the shell at once after the key reaches it: a request later than this after
// the operator's F5 is not an answer to it.
constexpr std::int64_t SHELL_ANSWER_MS = 10000;

// Read from the steady clock, so that setting the system time between F5 and the door's answer
// neither stretches nor shortens the allowed interval. Only differences between two readings mean
// anything.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text from the door's socket as the operator's terminal shows it: every byte as its code page
// 437 glyph, as on the door's screen, so that no control (ESC, a C1 control, a byte that is
// no UTF-8) reaches the terminal: a name holding an escape sequence shows as harmless glyphs.
std::string shown(std::string_view door_text) {
    std::string out;
    for (char c : door_text) out += platform::cp437_utf8(static_cast<std::uint8_t>(c));
    return out;
}

void say(std::string_view line) {
    platform::write_standard_error("doorspy: " + std::string(line) + "\n");
}

// The shell the operator gets: his own choice, never the door's.
std::string operator_shell() {
    // COMSPEC wins over SHELL; a variable that is set but empty counts as not set.
    for (std::string_view name : {"COMSPEC", "SHELL"}) {
        std::optional<std::string> value = platform::get_environment(name);
        if (value && !value->empty()) return *value;
    }
    return std::string(DEFAULT_SHELL);
}

// Consoles that cannot be attached to are reported on standard error and kept out of the table, so
// standard output holds only usable nodes. When nothing usable is left the result is 1, even if
// refused ones were reported.
int list_consoles(const std::string& where) {
    std::vector<platform::OpenConsole> found;
    for (const platform::OpenConsole& c : platform::list_open_consoles()) {
        if (c.refused.empty())
            found.push_back(c);
        else
            say("node " + std::to_string(c.node) + " is " + c.refused);
    }
    if (found.empty()) {
        say("no node has an open console in " + where);
        return 1;
    }
    std::string out = "Node  Caller\n";
    for (const platform::OpenConsole& c : found) {
        std::string node = std::to_string(c.node);
        // Pads the number to the six columns of the "Node  " heading: node 12 gets four blanks. A
        // number of six or more digits still gets one, which also keeps the subtraction from going
        // below zero.
        out +=
            node + std::string(node.size() < 6 ? 6 - node.size() : 1, ' ') + shown(c.caller) + "\n";
    }
    platform::write_standard_output(out);
    return 0;
}

// The state of one attachment. The wait source's callbacks hold a reference to it, and door_gone
// is how they tell the main loop that the connection is finished.
struct Session {
    int fd = -1;
    platform::FrameReader reader{platform::FROM_DOOR_MAX};
    bool door_gone = false;
    bool screen_seen = false;      // the door accepted the attach
    std::int64_t f5_sent_ms = -1;  // when the operator last sent F5 (-1: not since a shell)
};

// Runs one attachment from connect to farewell and gives the exit code. The loop goes on until a
// farewell text is set, and that text is printed once the terminal has been given back.
int attach(int node) {
    const std::string name = platform::console_socket_name(node);
    const std::string who = "node " + std::to_string(node);
    std::string error;
    Session session;
    bool foreign = false;
    session.fd = platform::console_connect(name, error, &foreign);
    if (session.fd < 0) {
        // For a foreign console the error text completes the sentence "node N is ..."; otherwise
        // it is the reason in brackets.
        say(who + (foreign ? " is " + error : ": cannot attach (" + error + ")"));
        return 1;
    }
    // The attach request goes out before the terminal is taken over, so a failure up to here can
    // be reported with a plain line and needs only the socket closed.
    if (!platform::console_send(session.fd,
                                platform::encode_frame(platform::FRAME_HELLO,
                                                       std::string(1, platform::HELLO_ATTACH)))) {
        platform::console_disconnect(session.fd);
        say(who + ": the door closed the console");
        return 1;
    }

    platform::install_console_signals();
    platform::reset_pc_screen();
    platform::host_terminal_open(1, 0, platform::MonitorMode::automatic);
    platform::host_terminal().note_when_small = true;

    platform::WaitSource source;
    // Once the door is gone the source offers -1 instead of the socket.
    source.fd = [&session] { return session.door_gone ? -1 : session.fd; };
    source.wanted = [] { return unsigned{platform::WAIT_READ}; };
    source.on_ready = [&session](unsigned events) {
        if (session.door_gone || events == 0 || events == platform::WAIT_QUIET) return;
        std::string bytes;
        // The bytes are fed to the reader even when the receive reports the end, so a last frame
        // that came with the closing is still decoded. Input the reader rejects ends the
        // attachment in the same way as a closed socket.
        if (!platform::console_receive(session.fd, bytes, 0)) session.door_gone = true;
        if (!platform::frame_reader_feed(session.reader, bytes)) session.door_gone = true;
    };
    platform::WaitSourceId source_id = platform::add_wait_source(std::move(source));

    std::string farewell;
    int code = 0;
    while (farewell.empty()) {
        platform::host_wait(platform::MAX_WAIT_MS);
        platform::Frame frame;
        // One wait can bring several frames, so all the complete ones are handled before the
        // door's end or the keyboard is looked at. A frame that sets the farewell stops the rest.
        while (farewell.empty() && platform::frame_reader_next(session.reader, frame)) {
            switch (frame.type) {
                case platform::FRAME_SCREEN:
                    platform::apply_screen_payload(frame.payload, platform::pc_screen());
                    session.screen_seen = true;
                    break;
                case platform::FRAME_SHELL: {
                    // Only the answer to the operator's own F5 just sent runs his shell; any
                    // other request is answered as a shell that ended at once.
                    const bool asked =
                        session.f5_sent_ms >= 0 && now_ms() - session.f5_sent_ms <= SHELL_ANSWER_MS;
                    // Cleared whether or not the request is granted: one F5 is good for one shell
                    // at most, and a second request needs a new key press.
                    session.f5_sent_ms = -1;
                    if (!asked) {
                        // The door is told the shell is done although none ran, so that it does
                        // not go on waiting for one.
                        if (!platform::console_send(
                                session.fd, platform::encode_frame(platform::FRAME_SHELL_DONE)))
                            session.door_gone = true;
                        break;
                    }
                    // Brings the terminal up to date with the last screen frames before the shell
                    // takes it over; the redraw afterwards restores the picture over whatever the
                    // shell left there.
                    platform::host_terminal_present();
                    platform::run_program(operator_shell(),
                                          "\r\ndoorspy: your shell for " + who +
                                              "; the caller waits until it ends.\r\n");
                    platform::host_terminal_redraw();
                    // Sent only after run_program returns, because this frame is what lets the
                    // caller go on.
                    if (!platform::console_send(session.fd,
                                                platform::encode_frame(platform::FRAME_SHELL_DONE)))
                        session.door_gone = true;
                    break;
                }
                // A refusal and a goodbye both end the loop with the door's own words, passed
                // through shown(), but only the refusal gives exit code 1.
                case platform::FRAME_REFUSED:
                    farewell = who + ": " + shown(frame.payload);
                    code = 1;
                    break;
                case platform::FRAME_GOODBYE:
                    farewell = who + ": " + shown(frame.payload);
                    break;
                default:
                    break;  // what this doorspy does not know is passed over
            }
        }
        if (!farewell.empty()) break;
        // Looked at only after the frames are drained, so a goodbye or refusal received just
        // before the socket closed gives the farewell, not this general text.
        if (session.door_gone) {
            farewell = who + ": the door closed the console";
            // A door that closes after at least one screen frame counts as a normal end, with exit
            // code 0.
            if (!session.screen_seen) code = 1;  // never let in
            break;
        }
        platform::BiosKey key;
        while (farewell.empty() && platform::bios_key_available(&key)) {
            key = platform::bios_read_key();
            // The detach key is taken here and never sent to the door; keys still queued behind it
            // are not sent either.
            if (key.character == DETACH_KEY) {
                farewell = "detached from " + who + "; the door goes on";
                break;
            }
            // F5 is only noted here and still goes to the door like any other key: the shell
            // starts when the door asks for it. Pressing it again restarts the ten seconds.
            if (key.character == 0 && key.scan_code == F5_SCAN_CODE) session.f5_sent_ms = now_ms();
            // A key travels as two bytes, character first and scan code second, so keys without a
            // character keep their identity: F5 is 0 followed by 63.
            const char bytes[2] = {static_cast<char>(key.character),
                                   static_cast<char>(key.scan_code)};
            if (!platform::console_send(
                    session.fd, platform::encode_frame(platform::FRAME_KEY,
                                                       std::string_view(bytes, sizeof bytes))))
                session.door_gone = true;
        }
    }
    // The source goes first, since its callbacks use the socket and the session. The farewell
    // comes last, after the terminal is closed, so that it is written to the operator's ordinary
    // screen.
    platform::remove_wait_source(source_id);
    platform::console_disconnect(session.fd);
    platform::host_terminal_close();
    say(farewell);
    return code;
}

// Accepts one to six digits, so the largest value is 999999 and the sum cannot overflow an int. On
// a false return node may already hold the leading digits, as 12 for "12x", so the caller must not
// use it.
bool parse_node(std::string_view text, int& node) {
    if (text.empty() || text.size() > 6) return false;
    node = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        node = node * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string doorspy_usage() {
    return doorspy_answers().usage;
}

DoorspyArgs parse_doorspy_args(const std::vector<std::string>& args) {
    DoorspyArgs parsed;
    parsed.line = platform::read_command_line(args, DOORSPY_OPTIONS);
    // When the option is given more than once, the last directory wins.
    for (const platform::GivenOption& given : parsed.line.options)
        if (given.id == OPTION_DIRECTORY) parsed.directory = given.value;
    for (const std::string& operand : parsed.line.operands) {
        // A node number already read makes node zero or more, so a second operand is refused even
        // when it is a number itself.
        if (parsed.node >= 0 || !parse_node(operand, parsed.node)) {
            parsed.error = "unexpected argument: " + operand;
            break;
        }
    }
    return parsed;
}

int run_doorspy(const std::vector<std::string>& args) {
    DoorspyArgs parsed = parse_doorspy_args(args);
    const platform::ProgramAnswers answers = doorspy_answers();
    // Help, version and wrong options are answered before the operands are judged and before the
    // directory changes, so they work whatever else the line holds.
    if (const auto answered = platform::answer_command_line(parsed.line, answers)) return *answered;
    if (!parsed.error.empty()) return platform::refuse_command_line(parsed.error, answers);
    // Must come before listing or attaching, as both look for consoles relative to the current
    // directory.
    if (!parsed.directory.empty() && !platform::change_host_directory(parsed.directory)) {
        say("cannot change to " + parsed.directory);
        return 1;
    }
    const std::string where = parsed.directory.empty() ? "this directory" : parsed.directory;
    if (parsed.node < 0) return list_consoles(where);
    return attach(parsed.node);
}
