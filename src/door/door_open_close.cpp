// SPDX-License-Identifier: MIT
#include "door/door_open_close.h"

#include <array>
#include <optional>
#include <string>

#include "door/door_log.h"
#include "door/door_options.h"
#include "door/event_file.h"
#include "door/pcboard_sys.h"
#include "door/user_record.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/carrier_watch.h"
#include "io/event_log.h"
#include "io/file_display.h"
#include "io/local_screen.h"
#include "io/serial_port.h"
#include "io/time_limit.h"
#include "platform/dos/host_environment.h"
#include "platform/line/host_line.h"
#include "platform/process/host_process.h"
#include "platform/process/host_signals.h"
#include "platform/process/standard_streams.h"
#include "session/caller_io_state.h"
#include "session/caller_log.h"
#include "session/door_file_text.h"
#include "session/door_session.h"
#include "session/door_settings.h"
#include "session/drop_file.h"
#include "session/pcboard_dat.h"
#include "session/session_clock.h"
#include "util/date_time.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/local_console.h"
#include "util/program_end.h"
#include "util/text_utils.h"

namespace {

constexpr std::string_view LOCAL_PARAMETER = "LOCAL";
constexpr int CLOSING_LINES_COUNTER = -10000;
const std::string LOG_SEPARATOR(LOG_ENTRY_WIDTH, '*');

std::string host_current_directory() {
    return platform::current_directory();
}

// Judged by the open files, as the line will be: fd:0, or the path of the pty that is
// standard input, is the caller on stdio too.
bool port_on_stdio(int port_number) {
    const std::array<bool, 3> shared = platform::line_address_standard_streams(
        caller_line_address(static_cast<std::int16_t>(port_number)));
    return shared[0] || shared[1] || shared[2];
}

// The parameters a start needs: CONFIG_FILE SYSTEM_DIR, or CONFIG_FILE alone with a drop file.
std::size_t parameters_needed(const DoorSession& s) {
    return s.drop_file.empty() ? 2 : 1;
}

// A caller on standard input and output leaves the console standard error only. Which port
// is the caller's is known once PCBOARD.DAT is read, so a door run starts its console there
// whenever either port would be stdio; com_open moves it back once it knows the line.
// A visit from a drop file (as every BBS of today starts a door, on a pty nobody may look at)
// offers its console to doorspy whatever its standard streams are, and draws it on this
// terminal only when the operator asks for it (--console).
void place_console_for_the_caller() {
    const DoorSession& s = door_session();
    if (!local_screen().started) return;
    const bool at_console = !s.params.empty() && s.params.back() == LOCAL_PARAMETER;
    if (!s.drop_file.empty() && !at_console && !s.console_shown) {
        local_screen_move(ConsolePlace::offered_only);
        return;
    }
    if (s.params.size() < parameters_needed(s) || at_console) return;
    if (port_on_stdio(0) || port_on_stdio(1)) local_screen_move(ConsolePlace::standard_error);
}

// A path built on SYSTEM_DIR holds 50 characters; one that lost some would name another
// file, so the operator is told which.
Text<50> system_dir_path(std::string_view system_dir, std::string_view name) {
    Text<50> path = make_path(system_dir, name);
    std::size_t whole =
        system_dir.size() + name.size() + (system_dir.empty() || system_dir.back() != '\\' ? 1 : 0);
    if (whole > path.size()) {
        console_write_line("Warning: SYSTEM_DIR too long, the path of " + std::string(name) +
                           " is cut to " + std::string(path.view()));
    }
    return path;
}

// The node the console socket is named for: -N whatever the start, else the BBS's node, 0 on a
// single-node BBS.
int console_node() {
    const DoorSession& s = door_session();
    if (s.node_option >= 0) return s.node_option;
    const BbsSettings& bbs = s.bbs;
    if (!bbs.multi_node) return 0;
    int node = 0;
    for (char c : bbs.node_id.view()) {
        if (c >= '0' && c <= '9' && node < 100000) node = node * 10 + (c - '0');
    }
    return node;
}

// The directory a drop file lies in, which stands for SYSTEM_DIR when none is given.
std::string drop_file_directory(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// One line on standard error (where a BBS logs a door's complaints) and in $door.err.
void report_on_standard_error(const std::string& line) {
    platform::write_standard_error(line + "\n");
    DosTextFile errors;
    assign_dos_text(errors, ERROR_FILE);
    if (text_open_append(errors) == 0) {
        text_write_line(errors, date_text() + " " + time_text() + " " + door_session().door_name +
                                    " " + std::string(DOOR_VERSION_LINE));
        text_write_line(errors, " " + line);
        text_close(errors);
    }
}

// A start that cannot go on before the caller's line is open: the report, exit code 99, and no
// wait for the operator.
[[noreturn]] void start_failed(const std::string& line) {
    report_on_standard_error(line);
    throw ProgramEnd{FATAL_EXIT_CODE};
}

// A DOOR32.SYS or DOOR.SYS caller in the fields a PCBOARD.SYS fills, so that the clock, the
// status line and the closing lines see a visit that began now with the drop file's minutes.
// Other callers see him by `public_name`'s choice; the BBS's own files keep the name the BBS
// knows him by. `at_console`: the command line made it a local visit (LOCAL or -L).
void take_drop_file_caller(const DropFileSession& d, PublicName public_name, bool at_console) {
    DoorSession& s = door_session();
    PcbSysImage& p = s.pcbsys;
    const std::string speed = at_console ? "Local" : std::to_string(d.baud);
    // Both speeds alike: hanging up has no slower modem to wait for.
    p.set_connect_speed(speed);
    p.set_port_speed(speed);
    p.set_graphics_mode(d.ansi ? 'Y' : 'N');
    p.set_user_record_number(1);
    p.set_first_name(d.first_name.view());
    p.set_full_name(d.caller_name.view());
    p.set_logon_minute(static_cast<std::int16_t>(minutes_now()));
    p.set_logon_time(time_text());
    p.set_time_allowed(d.minutes_left);
    p.set_prior_used(0);
    p.set_conference_add_time(0);
    p.set_credit_minutes(0);
    p.set_conference(0);
    s.caller_name = public_caller_name(d, public_name);
    s.caller_first_name = greeting_name(d, public_name);
    s.bbs_caller_name = d.caller_name;
    s.no_time_limit = d.no_time_limit;
    s.user.set_times_on(d.times_on);
    s.user.set_last_date_on(d.last_date_yymmdd.view());
    s.baud_text = Text<8>(speed);
    s.ansi_graphics = d.ansi;
    s.security = d.security;
    s.user.set_city(d.where_from.view());
    s.com_port = 0;  // a serial caller is on the line JAMCOM1 names
}

// Where the caller of a drop file is, when the command line names no line for him: what the
// file calls a local caller (comm type 0, COM0, a socket without a handle) is on standard input
// and output, a serial caller on COM1's line (JAMCOM1, else stdio), a socket caller on line 2's
// descriptor. Returns the handle to take, or -1.
int drop_file_line(const DropFileSession& d) {
    DoorSession& s = door_session();
    switch (d.link) {
        case CallerLink::STDIO:
            s.caller_line = "stdio";
            return -1;
        case CallerLink::SERIAL:
            return -1;
        case CallerLink::SOCKET:
            if (d.handle < 0) start_failed(d.handle_error);
            return d.handle;
    }
    return -1;
}

// A drop file's PCBOARD.SYS that calls its caller "Local" puts him on standard input and output,
// as any other drop file's local link does: its connect speed is no command line.
void take_pcboard_sys_line() {
    DoorSession& s = door_session();
    if (s.local_caller) s.caller_line = "stdio";
}

// The caller's line from -H or DOOR32.SYS line 2: an inherited descriptor, telnet when it is a
// socket. `named_by` tells the operator where the number came from. A BBS that hands a drop
// file's caller over on a socket has negotiated telnet with him already: the door offers nothing
// of its own there (`bbs_negotiated`).
void take_caller_descriptor(int fd, const std::string& named_by, bool bbs_negotiated) {
    DoorSession& s = door_session();
    const platform::DescriptorKind kind = platform::descriptor_kind(fd);
    if (kind == platform::DescriptorKind::NOT_OPEN)
        start_failed(named_by + ": handle " + std::to_string(fd) + " is not an open descriptor");
    // A file or a device such as /dev/zero holds no caller: reading it would never end.
    if (kind == platform::DescriptorKind::OTHER) {
        const std::string target = platform::descriptor_target(fd);
        start_failed(named_by + ": handle " + std::to_string(fd) + " is " +
                     (target.empty() ? std::string("open on something") : target) +
                     ", not a socket, a terminal or a pipe");
    }
    s.caller_line = "fd:" + std::to_string(fd);
    if (kind == platform::DescriptorKind::SOCKET) {
        s.caller_line +=
            bbs_negotiated ? platform::LINE_QUIET_TELNET_SUFFIX : platform::LINE_TELNET_SUFFIX;
    }
    s.local_caller = false;
    s.com_port = 0;
}

// --connect PORT: the BBS listens on a loopback port for its door (ENiGMA's io: socket) and
// relays the caller's bytes without telnet.
void take_connected_caller(int port) {
    DoorSession& s = door_session();
    constexpr int CONNECT_WAIT_MS = 5000;
    std::string why;
    const int fd = platform::line_connect_loopback(port, CONNECT_WAIT_MS, why);
    if (fd < 0) {
        start_failed("option --connect: cannot connect to 127.0.0.1:" + std::to_string(port) +
                     " (" + why + ")");
    }
    s.caller_line = "fd:" + std::to_string(fd);
    s.local_caller = false;
    s.com_port = 0;
}

// A visit from a drop file alone: the door directory's settings stand for PCBOARD.DAT, and
// nothing but a PCBOARD.SYS goes back to the BBS.
void open_drop_file_visit() {
    DoorSession& s = door_session();
    const DropFileKind kind = drop_file_kind(s.drop_file);
    if (kind == DropFileKind::UNKNOWN)
        start_failed(s.drop_file + ": not a DOOR32.SYS, DOOR.SYS or PCBOARD.SYS drop file");

    const DoorSettingsResult settings = load_door_settings(door_settings_path(s.config_file));
    if (!settings.ok()) start_failed(settings.error);
    s.bbs = settings.settings.bbs;
    s.ignore_cts = settings.settings.ignore_cts;
    if (!s.charset_given) s.charset = settings.settings.charset;

    s.write_back_users = false;
    s.write_back_pcbsys = kind == DropFileKind::PCBOARD_SYS;
    // Only the command line puts the visit at the console; no drop file ever does.
    const bool at_console = s.params.back() == LOCAL_PARAMETER;
    int node = -1;
    int handle = s.handle_option;
    std::string handle_from = "option -H";
    if (kind == DropFileKind::PCBOARD_SYS) {
        if (s.drop_file.size() > DOOR_FILE_NAME_LIMIT)
            start_failed(s.drop_file + ": the path is longer than " +
                         std::to_string(DOOR_FILE_NAME_LIMIT) + " characters");
        s.pcbsys_path = s.drop_file;
        read_pcboard_sys();
        s.strip_high_bit = s.pcbsys.graphics_mode() == '7';
        s.caller_name = pcboard_sys_caller_name(s.pcbsys);
        s.bbs_caller_name = s.caller_name;
        s.com_port = 0;
        if (handle < 0 && s.connect_port < 0 && !at_console) take_pcboard_sys_line();
    } else {
        const DropFileResult read = read_drop_file(s.drop_file);
        if (!read.ok()) start_failed(read.error);
        node = read.session.node;
        take_drop_file_caller(read.session, settings.settings.public_name, at_console);
        if (handle < 0 && s.connect_port < 0 && !at_console) {
            handle = drop_file_line(read.session);
            handle_from = s.drop_file + " line 2";
        }
    }
    if (s.node_option >= 0) node = s.node_option;
    if (node > 0) {
        // Nodes sharing the door directory keep apart debug files and log entries.
        s.bbs.multi_node = true;
        s.bbs.node_id = std::to_string(node);
    }
    s.local_caller = at_console;
    if (at_console) {
        // LOCAL with a drop file: the drop file's caller plays at the console.
        s.caller_line.clear();
    } else if (s.connect_port > 0) {
        take_connected_caller(s.connect_port);
    } else if (handle >= 0) {
        take_caller_descriptor(handle, handle_from, true);
    }
    apply_config_letter();
}

}  // namespace

std::optional<int> answer_without_visit(int argc, const char* const* argv) {
    const DoorOptions options = parse_door_options(argc, argv);
    switch (options.outcome) {
        case OptionsOutcome::RUN:
            return std::nullopt;
        case OptionsOutcome::HELP:
            platform::write_standard_output(door_usage());
            return 0;
        case OptionsOutcome::VERSION:
            platform::write_standard_output(door_version_line() + "\n");
            return 0;
        case OptionsOutcome::BAD_OPTION:
            platform::write_standard_error(options.error + "\n" + door_usage());
            return FATAL_EXIT_CODE;
    }
    return std::nullopt;
}

void init_door_session(int argc, const char* const* argv) {
    reset_door_session();
    reset_caller_log();
    set_event_notice(show_event_notice);  // the clock's one call up into the caller I/O
    DoorSession& s = door_session();
    // main has answered -h, -V and a bad option already; here only a run's options remain.
    const DoorOptions options = parse_door_options(argc, argv);
    s.params = options.positional;
    if (options.local && (s.params.empty() || s.params.back() != LOCAL_PARAMETER))
        s.params.emplace_back(LOCAL_PARAMETER);
    s.drop_file = options.drop_file.value_or("");
    s.node_option = options.node.value_or(-1);
    s.handle_option = options.handle.value_or(-1);
    s.connect_port = options.connect_port.value_or(-1);
    s.no_telnet = options.no_telnet;
    s.console_shown = options.console;
    s.charset_given = options.charset.has_value();
    s.charset = options.charset.value_or(Charset::CP437);
    // With a drop file SYSTEM_DIR may be left out: LOCAL then stands where it would.
    bool system_dir_stood_in = false;
    if (!s.drop_file.empty() && s.params.size() >= 2 && s.params[1] == LOCAL_PARAMETER) {
        s.params.insert(s.params.begin() + 1, drop_file_directory(s.drop_file));
        system_dir_stood_in = true;
    }
    if (!s.drop_file.empty() && s.params.size() == 1) {
        s.params.push_back(drop_file_directory(s.drop_file));
        system_dir_stood_in = true;
    }
    if (s.params.size() >= 1) s.config_file = s.params[0];
    if (s.params.size() >= 2) {
        s.system_dir = s.params[1];
        if (s.system_dir.size() == 3) s.system_dir.cut(2);  // C:\ becomes C:
    }
    if (s.params.size() >= 3 && !s.params[2].empty()) {
        const std::string& third = s.params[2];
        s.mode_letter = third[0];
        s.no_paging = third.size() == 2 && third[1] == 'G';
    }
    s.comspec = platform::get_environment("COMSPEC").value_or("");
    s.last_clock_sample = seconds_now();
    place_console_for_the_caller();
    // The system directory as given, not as already cut to its own 50 characters.
    std::string_view given_dir = s.params.size() >= 2 ? std::string_view(s.params[1]) : "";
    if (given_dir.size() == 3) given_dir = s.system_dir.view();
    if (system_dir_stood_in) {
        // The drop file's directory, of any length, stands for a SYSTEM_DIR nobody gave: there
        // is nothing to warn of, and no path is built that would name another file.
        if (given_dir.size() + std::string_view("\\PCBOARD.SYS").size() <= Text<50>::capacity) {
            s.door_batch_path = make_path(given_dir, "$DOOR.BAT");
            s.pcbsys_path = std::string(make_path(given_dir, "PCBOARD.SYS").view());
        }
        return;
    }
    s.door_batch_path = system_dir_path(given_dir, "$DOOR.BAT");
    s.pcbsys_path = std::string(system_dir_path(given_dir, "PCBOARD.SYS").view());
}

void door_open() {
    DoorSession& s = door_session();
    s.door_name = DOOR_NAME;
    // Ctrl-C is ignored for the whole run (the console's signal set-up); from here on the
    // exit hook turns a run-time failure into a fatal error of the door.
    platform::install_console_signals();
    s.exit_hook_installed = true;

    if (s.params.size() < parameters_needed(s)) {
        // Nobody is on line yet: the usage goes where the one who typed the command sees it.
        platform::write_standard_error(door_usage());
        start_failed(std::string("doorgame: ") +
                     (s.params.empty() || !s.drop_file.empty()
                          ? "CONFIG_FILE is missing"
                          : "SYSTEM_DIR is missing (or give a drop file with -D)") +
                     "; Invalid command parameters");
    }

    s.local_mode = s.drop_file.empty() && s.params.back() == LOCAL_PARAMETER;
    if (!s.drop_file.empty()) {
        open_drop_file_visit();
    } else if (s.local_mode) {
        setup_local_run();
    } else {
        read_pcboard_sys();
        read_pcboard_dat();
        // -H or --connect puts the caller on that line, even when PCBOARD.SYS calls him Local.
        if (s.handle_option >= 0) take_caller_descriptor(s.handle_option, "option -H", false);
        if (s.connect_port > 0) take_connected_caller(s.connect_port);
        apply_config_letter();
        load_user_record();
    }
    take_logon_day();

    set_text_attribute(ATTR_BRIGHT);
    if (!com_open(s.com_port)) error_exit("Can't open: " + com_line_name(s.com_port));
    check_carrier();
    com_choose_charset(s.charset);
    status_open();
    // The visit goes on without the operator's console, and the operator learns why.
    if (std::string problem = local_console_offer(console_node(), s.caller_name); !problem.empty())
        report_on_standard_error("Console not offered: " + problem);

    make_macro_names();
    if (env_switch_on("JAMDEBUG")) open_debug_file();

    CallerIoState& io = caller_io();
    io.command_line.clear();
    io.command_word.clear();

    if (io.file_output) {
        debug_file_write(date_text() + " " + time_text() + " (" + s.baud_text + ") " +
                         s.caller_name + "\r\n");
    }
    check_event(1);
}

void setup_local_run() {
    DoorSession& s = door_session();
    s.mode_letter = 'K';
    s.home_dir = host_current_directory();
    s.baud_text = "Local";
    s.caller_name = "SYSOP";
    s.caller_first_name = "SYSOP";
    s.bbs_caller_name = "SYSOP";

    PcbSysImage& p = s.pcbsys;
    p.set_logon_time(time_text());
    p.set_caller_alarm_flag(true);
    p.set_user_record_number(1);
    p.set_credit_minutes(0);
    p.set_logon_minute(static_cast<std::int16_t>(minutes_now()));
    p.set_time_allowed(120);
    p.set_conference_add_time(0);
    p.set_prior_used(0);
    p.set_conference(0);
    p.set_graphics_mode('N');
    s.ansi_graphics = false;

    read_pcboard_dat();
    load_user_record();
    if (s.bbs.local_graphics) {
        s.ansi_graphics = true;
        p.set_graphics_mode('Y');
    }
}

void apply_config_letter() {
    DoorSession& s = door_session();
    s.home_dir = host_current_directory();
    ComPort& port = com_port_state();
    port.mode = BIOS_MODE;
    port.door_echo = true;
    if (s.config_file == std::string_view("NONE")) return;

    DosTextFile config;
    assign_dos_text(config, s.config_file);
    if (const int status = text_open_read(config); status != 0)
        error_exit(config_failure_text(status));
    Text<255> first;
    text_read_line(config, first);
    upper_text(first);
    if (!s.local_caller && !first.empty()) {
        const char letter = first[0];
        if (letter == 'I' || letter == 'H') port.mode = DIRECT_MODE;
        if (letter == 'P') port.door_echo = false;
    }
    text_close(config);
}

void make_macro_names() {
    DoorSession& s = door_session();
    const std::string scratch = int_to_text(s.user.scratch_number()) + s.bbs.archive_ext;
    s.scratch_name = scratch;
    s.mail_name = scratch;
    s.door_res_path = "\\$DOOR.RES";
    std::string debug = "DEBUG";
    if (s.bbs.multi_node) debug += s.bbs.node_id.view();
    s.debug_file_name = debug + ".OUT";
}

void log_off_caller() {
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();
    const bool quiet = !io.command_line.empty() && io.command_line[0] == 'Q';

    roll_user_day();
    s.user.set_last_time_on(s.pcbsys.logon_time());

    // "Minutes Used" counts the whole visit; only the part after midnight joins the new day.
    const std::int32_t logon = s.pcbsys.logon_minute();
    const std::int32_t shown = minutes_since_logon();
    const std::int32_t today = logon + shown >= 1440 ? logon + shown - 1440 : shown;
    s.user.set_minutes_today(
        static_cast<std::int16_t>(s.user.minutes_today() + today - s.pcbsys.credit_minutes()));

    io.line_counter = CLOSING_LINES_COUNTER;
    if (!quiet) display_closing_file(s.bbs.closing_file);
    new_line();
    log_event("Minutes Used: " + int_to_text(static_cast<std::int16_t>(shown)), true);
    new_line();
    display_green("Thanks for calling, " + s.caller_first_name);
    display_line("!");
    reset_colour();

    std::string entry = date_text() + " (" + time_text() + ") ";
    if (s.bbs.multi_node) entry += "(" + s.bbs.node_id + ")";
    entry +=
        " " + s.bbs_caller_name + (s.mode_letter == 'G' ? " Off Automatically" : " Off Abnormally");
    log_line(entry);
    log_line(LOG_SEPARATOR);

    if (check_event(0)) {
        log_event("Scheduled Event ran at " + time_text(), false);
        log_line(LOG_SEPARATOR);
        move_event_file(make_path(s.system_dir, "EVENT.SYS"), make_path(s.system_dir, "EVENT.BAT"));
        s.event_ran = true;
    }
    if (s.bbs.exit_flag_at_logoff && s.pcbsys.sysop_next_flag() == ' ')
        s.pcbsys.set_sysop_next_flag('X');
    s.closing_done = true;
}

void door_close(bool show_banner) {
    DoorSession& s = door_session();
    if (show_banner) {
        display_line(plain());
        display_line(DOOR_BANNER);
        display_line(white());
    }
    if (!s.local_mode) {
        if (s.disconnect_flag) {
            log_off_caller();
            hang_up();
            if (s.event_ran || s.bbs.hangup_at_logoff) go_off_hook();
        } else if (show_banner) {
            display_line("Returning to system.  Please wait...");
        }
    }
    if (s.write_back_users) {
        save_user_record();
    } else {
        sample_clock();
        if (s.pcbsys.conference() >= 40) s.pcbsys.set_conference(0);
    }
    if (s.local_mode) {
        status_close();
    } else if (s.write_back_pcbsys) {
        write_pcboard_sys(s.disconnect_flag);
    }
    com_close();
    close_debug_file();
    throw ProgramEnd{0};
}
