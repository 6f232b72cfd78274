// SPDX-License-Identifier: MIT
#include "io/caller_input.h"

#include <algorithm>
#include <string>

#include "io/caller_output.h"
#include "io/carrier_watch.h"
#include "io/local_screen.h"
#include "io/node_status.h"
#include "io/serial_port.h"
#include "io/sysop_chat.h"
#include "io/sysop_keys.h"
#include "io/time_limit.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "session/session_clock.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace {

constexpr std::uint8_t BS = 8;
constexpr std::uint8_t TAB = 9;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CTRL_K = 11;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t DEL = 127;
// The light-shade block (176) marks a quick-answer wait; BS puts the cursor back on it.
constexpr std::string_view WAIT_MARK = "\xB0\b";
constexpr std::string_view RUB_OUT = "\b \b";
// Three CANs cancel a half-received escape sequence at the caller's terminal.
constexpr std::string_view CANCELS = "\x18\x18\x18";
// An idle wait sounds a bell and redraws the status line at these seconds of each minute.
constexpr int IDLE_MARKS[] = {2, 30, 55, 58};
constexpr int IDLE_BELL_FROM = 55;
constexpr std::int32_t MAX_ELAPSED = 9999;
constexpr int QUICK_WAIT_MS = 2000;
constexpr int NO_IDLE_LIMIT_SECONDS = 32767;
constexpr int WARN_BELOW_MINUTES = 5;
constexpr std::int16_t STUFFED_KEYS_STALE = 1000;

// Characters the line editor drops unless the BBS accepts every character: what remains of
// the upper half are the line-drawing and shading characters.
constexpr bool filtered_out(std::uint8_t c) {
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 26) || c == 30 ||
           (c >= 128 && c <= 168) || (c >= 224 && c <= 246) || (c >= 251 && c <= 254);
}

// The CANs for a control character typed into an entry. A terminal of today shows nothing
// for a CAN; ANSI.SYS and the BBS terminals of its age show three glyphs and move on. With
// ANSI the cursor goes back to its column counted from the line's start and the cells the
// glyphs may stand in (the entry's room, before column 80) are blanked: both kinds of
// terminal end with the prompt and the entry as they stood. (A rub-out of three would take
// three characters of the prompt on a terminal that moved on by none.)
std::string cancel_sequence() {
    std::string bytes(CANCELS);
    if (!door_session().ansi_graphics) return bytes;
    const int column = std::clamp(local_wherex(), 1, int{SCREEN_COLUMNS});
    bytes += '\r';
    if (column > 1) bytes += "\x1b[" + std::to_string(column - 1) + "C";
    const auto blanks =
        static_cast<std::size_t>(std::min(int(CANCELS.size()), SCREEN_COLUMNS - column));
    bytes.append(blanks, ' ');
    bytes.append(blanks, '\b');
    return bytes;
}

PromptAgain* prompt_again = nullptr;

std::uint8_t take_buffered_key() {
    CallerIoState& io = caller_io();
    auto key = static_cast<std::uint8_t>(io.key_buffer.front());
    std::string rest(io.key_buffer.view().substr(1));
    io.key_buffer = rest;
    return key;
}

bool is_idle_mark(std::int32_t second_of_minute) {
    for (int mark : IDLE_MARKS) {
        if (second_of_minute == mark) return true;
    }
    return false;
}

// How long the key wait may sleep at elapsed second `elapsed`: until the next second it acts
// on (an idle mark, the keyboard time-out, the count's restart) or the clock's next minute
// (the time limit and the clock on the status line), whichever comes first. A serial port's
// carrier is no event the wait can sleep on, so there the wait looks every second.
std::int32_t ms_until_due(std::int32_t elapsed) {
    const std::int32_t ms = millis_now();
    if (com_has_modem_control()) return 1000 - ms % 1000;
    const std::int16_t limit = door_session().bbs.inactivity_minutes;
    std::int32_t due = 60 - (ms / 1000) % 60;
    for (std::int32_t step = 1; step < due; ++step) {
        std::int32_t second = elapsed + step;
        if (is_idle_mark(second % 60) || (limit > 0 && second == limit * 60) ||
            second > MAX_ELAPSED) {
            due = step;
            break;
        }
    }
    return due * 1000 - ms % 1000;
}

// The waiting loop of get_key, once the stuffed keys and the input file are exhausted.
std::uint8_t wait_for_key() {
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();
    // The wait starts before queued output has left: the time limit and the keyboard
    // time-out keep running while it drains.
    std::int32_t start = seconds_now();
    while (com_transmit_count() > 0) {
        com_kick();
        if (com_transmit_count() == 0) break;
        check_time_limit();
        if (s.disconnect_flag) return CARRIER_LOST_KEY;
        std::int32_t now = seconds_now();
        if (now < start) start = now;  // midnight went by
        std::int16_t limit = s.bbs.inactivity_minutes;
        if (limit > 0 && (now - start) / 60 >= limit) {
            idle_timeout();
            return CARRIER_LOST_KEY;
        }
        give_up_time();
    }
    com_set_pause_char(PAUSE_NONE);
    std::int32_t last_elapsed = 0;
    for (;;) {
        check_time_limit();
        if (s.disconnect_flag) return CARRIER_LOST_KEY;

        if (local_key_pressed()) {
            io.remote_key = false;
            std::uint8_t key = local_read_key();
            if (key == 0) {
                sysop_key_pressed();
                return NO_KEY;
            }
            return key == CARRIER_LOST_KEY ? NO_KEY : key;
        }

        if (!s.local_caller) {
            io.remote_key = true;
            if (!com_carrier()) {
                check_carrier();
                if (!com_carrier()) return CARRIER_LOST_KEY;
            }
            // Every byte received is looked at before the wait sleeps: a 227 (no key) with a
            // key behind it must not leave that key waiting for the next wake.
            while (com_char_ready()) {
                std::uint8_t byte = com_receive();
                if (byte != CARRIER_LOST_KEY) {
                    // The port driver has shown the byte locally already: rub it out.
                    if (!com_port_state().door_echo) {
                        if (byte >= 32) console_out_write(RUB_OUT);
                        if (byte == BS) console_out_write(" ");
                    }
                    return byte;
                }
            }
        }

        std::int32_t now = seconds_now();
        std::int32_t elapsed = now - start;
        if (elapsed < 0 || elapsed > MAX_ELAPSED) {
            elapsed = 0;
            start = now;
        }
        if (elapsed == last_elapsed) {
            give_up_time_for(ms_until_due(elapsed));
        } else {
            std::int16_t limit = s.bbs.inactivity_minutes;
            if (limit > 0 && elapsed / 60 >= limit) {
                idle_timeout();
                return CARRIER_LOST_KEY;
            }
            if (is_idle_mark(elapsed % 60)) {
                status_line(STATUS_NORMAL);
                if (elapsed >= IDLE_BELL_FROM) {
                    if (chat_active()) {
                        start = now;
                    } else {
                        set_activity('0');
                        bell();
                    }
                }
            }
        }
        last_elapsed = elapsed;
    }
}

std::uint8_t next_key() {
    CallerIoState& io = caller_io();
    if (!io.key_buffer.empty()) return take_buffered_key();
    if (input_file_active()) {
        if (std::optional<std::uint8_t> key = input_file_key()) {
            io.remote_key = false;
            return *key;
        }
    }
    return wait_for_key();
}

// One run of the line editor.
struct LineEdit {
    Text<255>& line;
    std::size_t max_length;
    bool quick;
    std::uint8_t key = 0;

    bool full() const { return line.size() >= max_length; }

    void rub_out_one() {
        line.pop_back();
        display(RUB_OUT);
    }

    void accept(std::uint8_t c) {
        if (!door_session().bbs.accept_all_chars && filtered_out(c)) return;
        if (full()) {
            bell();
            return;
        }
        if (local_wherex() == SCREEN_COLUMNS) new_line();
        line.push_back(static_cast<char>(c));
        display_char(static_cast<char>(c));
        if (quick) {
            char upper = upper_char(static_cast<char>(c));
            bool digit = upper >= '0' && upper <= '9';
            if (!digit && upper != ';' &&
                caller_io().allowed_set.view().find(upper) == std::string_view::npos) {
                key = CR;  // a quick answer ends with this character
            }
        }
    }

    void get() {
        if (!quick) {
            key = get_key();
            return;
        }
        display(WAIT_MARK);
        key = get_key_timed(QUICK_WAIT_MS);
        display(" \b");
        if (!line.empty() && key == NO_KEY) key = CR;
        seconds_left -= QUICK_WAIT_MS / 1000;
        if (seconds_left <= 0) {
            idle_timeout();
            key = CARRIER_LOST_KEY;
        } else if (seconds_left < 30) {
            bell();
        }
    }

    int seconds_left = NO_IDLE_LIMIT_SECONDS;
};

void warn_before_time_runs_out() {
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();
    std::int16_t minutes = time_left();
    if (minutes == io.last_warned || s.mode_letter != '-') return;
    io.last_warned = minutes;
    if (minutes < WARN_BELOW_MINUTES) {
        new_line();
        time_warning(minutes);
        bell();
    }
}

// The prompt in yellow, a space and the options in green, each cut to 80 characters.
void show_prompt(std::string_view prompt, std::string_view options) {
    display_yellow(prompt.substr(0, 80));
    display_char(' ');
    display_green(options.substr(0, 80));
}

// The first word of an answer: leading blanks skipped, ended by a control character, a space,
// ';' or ','.
std::string_view first_word(std::string_view answer, std::string_view* rest = nullptr) {
    std::size_t begin = answer.find_first_not_of(' ');
    if (begin == std::string_view::npos) begin = answer.size();
    std::size_t end = begin;
    while (end < answer.size()) {
        auto c = static_cast<std::uint8_t>(answer[end]);
        if (c < '!' || c == ';' || c == ',') break;
        ++end;
    }
    if (rest != nullptr) {
        std::size_t next = answer.find_first_not_of(" ;,", end);
        *rest = next == std::string_view::npos ? std::string_view{} : answer.substr(next);
    }
    return answer.substr(begin, end - begin);
}

}  // namespace

std::uint8_t get_key() {
    const char activity = door_session().activity_code;
    std::uint8_t key = next_key();
    set_activity(activity);
    return key;
}

std::uint8_t get_key_timed(std::int32_t ms) {
    std::int32_t start = millis_now();
    for (;;) {
        if (key_ready()) return get_key();
        std::int32_t now = millis_now();
        if (now < start || now - start >= ms) return NO_KEY;
        give_up_time_at_most(ms - (now - start));
    }
}

bool key_ready() {
    if (local_key_pressed() || !caller_io().key_buffer.empty()) return true;
    if (door_session().local_caller) return false;
    return com_char_ready() || !com_carrier();
}

void input_line(Text<255>& variable, int max_length) {
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();
    reset_colour();
    bool quick = (s.user.door_flags() & QUICK_ANSWER_FLAG) != 0 &&
                 io.allowed_set.view() != DEFAULT_ALLOWED_SET;
    if (io.line_counter > STUFFED_KEYS_STALE) io.key_buffer.clear();
    io.line_counter = 1;

    variable.clear();
    display(variable);
    LineEdit edit{variable, static_cast<std::size_t>(std::clamp(max_length, 1, 255)), quick};
    if (s.bbs.inactivity_minutes != 0) edit.seconds_left = s.bbs.inactivity_minutes * 60;

    do {
        // The prompt shown again after the operator's act is answered from an empty entry.
        if (ask_again_if_screen_taken()) {
            variable.clear();
            io.line_counter = 1;
            edit.quick = quick;
        }
        edit.get();
        std::uint8_t key = edit.key;
        if (io.screen_taken) {
            edit.key = NO_KEY;  // whatever the operator's act left ends nothing
        } else if (key == CR || key == LF || key == NO_KEY) {
            // nothing
        } else if (key == ESC) {
            while (!variable.empty()) edit.rub_out_one();
        } else if (key == TAB) {
            do {
                edit.accept(' ');
            } while (!edit.full() && variable.size() % 8 != 0 && edit.key != CR);
        } else if (key == BS || key == DEL) {
            if (!variable.empty()) edit.rub_out_one();
        } else if (key == CTRL_K) {
            abort_output();
        } else if (key == CARRIER_LOST_KEY) {
            check_carrier();
            variable = std::string_view("\xE3", 1);
            return;
        } else if (key >= 32) {
            if (key == ';') edit.quick = false;
            edit.accept(key);
        } else {
            display(cancel_sequence());
        }
    } while (edit.key != CR && !s.disconnect_flag);
    warn_before_time_runs_out();
}

void read_answer(int erase_width) {
    CallerIoState& io = caller_io();
    io.command_line.clear();
    input_line(io.command_line, 255);
    upper_text(io.command_line);
    if (erase_width <= 0) {
        new_line();
    } else {
        erase_line(erase_width + static_cast<int>(io.command_line.size()));
    }
    std::string_view answer = io.command_line;
    std::size_t p = answer.find(" NS");
    if (p == std::string_view::npos) p = answer.find(";NS");
    if (p != std::string_view::npos && answer.size() == p + 3) {
        io.command_line.cut(p);
        io.line_counter = NONSTOP_LINES;
    }
}

void prompt_and_read(std::string_view prompt, std::string_view options) {
    CallerIoState& io = caller_io();
    prompt = prompt.substr(0, 80);
    options = options.substr(0, 80);
    const bool printer_echo = io.printer_echo;
    const bool file_output = io.file_output;
    io.printer_echo = false;
    io.file_output = false;
    PromptAgain again([prompt, options] {
        new_line();
        show_prompt(prompt, options);
    });
    show_prompt(prompt, options);
    read_answer(static_cast<int>(options.size() + prompt.size()) + 12);
    io.line_counter = 1;
    io.printer_echo = printer_echo;
    io.file_output = file_output;
}

void ask_repeat(std::string_view prompt, std::string_view options) {
    PromptAgain again([prompt, options] {
        new_line();
        show_prompt(prompt, options);
    });
    do {
        show_prompt(prompt, options);
        read_answer(0);
    } while (caller_io().line_counter >= ABORT_LINES && !door_session().disconnect_flag);
}

void ask_optional(std::string_view prompt, std::string_view options) {
    reset_allowed_set();
    std::string with_none(options.substr(0, 80));
    with_none += "(Enter)=none? ";
    ask_repeat(prompt, with_none);
}

void reset_allowed_set() {
    caller_io().allowed_set = DEFAULT_ALLOWED_SET;
}

void wait_for_enter() {
    new_line();
    prompt_and_read("Press (Enter) to continue:", "");
    CallerIoState& io = caller_io();
    io.command_word.clear();
    io.command_line.clear();
}

bool more_check() {
    DoorSession& s = door_session();
    CallerIoState& io = caller_io();
    check_time_limit();
    if (s.disconnect_flag || io.line_counter >= ABORT_LINES) return true;
    if (s.no_paging) return false;

    const Text<255> saved_line = io.command_line;
    const Text<128> saved_word = io.command_word;
    bool stop = false;
    const int page_length = s.user.page_length();
    if (page_length > 10 && page_length < io.line_counter) {
        for (;;) {
            io.allowed_set = "N";
            time_status();
            prompt_and_read("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
            io.line_counter = 1;
            std::string_view rest;
            std::string_view word = first_word(io.command_line, &rest);
            io.command_word = word;
            if ((!word.empty() && word[0] == 'N') || s.disconnect_flag) {
                if (word.size() >= 2 && word[1] == 'S') {
                    io.line_counter = NONSTOP_LINES;
                } else {
                    stop = true;
                    io.line_counter = ABORT_LINES;
                }
                break;
            }
            if (word.empty() || word[0] == 'Y') break;
            if (word[0] == 'F') {
                // The names typed after the F are flagged without asking.
                io.command_line = std::string(rest);
                flag_files();
            }
        }
    }
    io.command_line = saved_line;
    io.command_word = saved_word;
    return stop;
}

void screen_taken_by_operator() {
    CallerIoState& io = caller_io();
    io.line_counter = ABORT_LINES;
    io.screen_taken = true;
}

PromptAgain::PromptAgain(std::function<void()> show)
    : show_(std::move(show)), before_(prompt_again) {
    prompt_again = this;
    caller_io().screen_taken = false;
}

PromptAgain::~PromptAgain() {
    prompt_again = before_;
}

bool ask_again_if_screen_taken() {
    CallerIoState& io = caller_io();
    if (!io.screen_taken) return false;
    io.screen_taken = false;
    io.line_counter = 1;
    if (prompt_again != nullptr && prompt_again->show_) prompt_again->show_();
    return true;
}

void delay_prompt() {
    local_write("(15 second delay) Press (Enter): \a\a");
    // One idle wait after another until a key or the deadline (or midnight, when the clock
    // starts again at 0): each sleeps until the next whole second unless a key wakes it.
    constexpr std::int32_t DELAY_MS = 15000;
    const std::int32_t start = millis_now();
    const std::int32_t deadline = start + DELAY_MS;
    for (std::int32_t now = start; now >= start && now < deadline && !local_key_pressed();
         now = millis_now()) {
        give_up_time_at_most(deadline - now);
    }
}
