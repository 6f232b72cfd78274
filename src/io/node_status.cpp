// SPDX-License-Identifier: MIT
#include "io/node_status.h"

#include <memory>
#include <string>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/local_screen.h"
#include "session/caller_io_state.h"
#include "session/door_session.h"
#include "util/dos_file_services.h"
#include "util/dos_text_file.h"
#include "util/text_utils.h"

namespace {

struct NodeStatusText {
    char status;
    std::string_view text;
};

constexpr NodeStatusText NODE_STATUS_TEXTS[] = {
    {' ', "No Caller this Node"}, {'A', "Available for Chat"},   {'D', "Out of Code in Door"},
    {'E', "Entering a Message"},  {'G', "Chatting with Group"},  {'L', "Drop to DOS Pending"},
    {'T', "Transferring a File"}, {'U', "Unavailable for Chat"},
};
constexpr std::string_view OTHER_STATUS_TEXT = "Chatting";
constexpr int STATUS_COLUMN_WIDTH = 21;

// One line of the table: the node in columns 2-3, the status in 8-28, the name from 32.
void show_node_line(const NodeStatusRecord& record) {
    spaces(1);
    display_red(record.node());
    spaces(4);
    display_green(pad_text(node_status_text(record.status()), STATUS_COLUMN_WIDTH));
    spaces(3);
    Text<128> name = record.name();
    trim_right(name);
    display_cyan(name);
    Text<128> second = record.second_text();
    if (second.byte(0) != ' ') {
        trim_right(second);
        display(" (" + second + ")");
    }
    new_line();
}

struct NodeStatusState {
    Text<255> flagged_files;
    bool input_file_active = false;
    DosTextFile input_file;
};

// The text file variable cannot be copied, so the record is rebuilt in place on reset.
std::unique_ptr<NodeStatusState>& state_holder() {
    static std::unique_ptr<NodeStatusState> state = std::make_unique<NodeStatusState>();
    return state;
}

NodeStatusState& state() {
    return *state_holder();
}

constexpr char BACKSPACE = 8, ENTER = 13;

// An answer typed at the local keyboard alone, shown on the local screen alone and upper-cased
// as every answer is. The caller's line is not read: a file name must not come from him, or
// he could have any file the door can read typed back to him. Without a keyboard (or at the
// end of a piped one) the answer is empty.
// Keys the operator typed ahead while output ran wait in the key buffer; the rest come from
// the keyboard itself.
std::uint8_t next_local_key() {
    Text<128>& typed_ahead = caller_io().key_buffer;
    if (typed_ahead.empty()) return local_read_key();
    std::uint8_t key = typed_ahead.byte(0);
    typed_ahead = std::string(typed_ahead.view().substr(1));
    return key;
}

Text<255> read_local_answer(std::string_view prompt) {
    local_write(prompt);
    Text<255> answer;
    for (;;) {
        std::uint8_t key = next_local_key();
        if (key == 0) {
            if (local_screen().held_scan_code == 0) break;  // no keyboard, or its end
            local_read_key();  // the scan code of an extended key, which types nothing
            continue;
        }
        if (key == ENTER) break;
        if (key == BACKSPACE) {
            if (!answer.empty()) {
                answer.pop_back();
                local_write("\b \b");
            }
        } else if (key >= ' ' && answer.size() < Text<255>::capacity) {
            answer.push_back(static_cast<char>(key));
            local_write_char(static_cast<char>(key));
        }
    }
    local_write("\r\n");
    upper_text(answer);
    return answer;
}

}  // namespace

bool input_file_active() {
    return state().input_file_active;
}

bool open_input_file(std::string_view name) {
    NodeStatusState& st = state();
    close_input_file();
    assign_dos_text(st.input_file, name);
    st.input_file_active = text_open_read(st.input_file) == 0;
    return st.input_file_active;
}

void close_input_file() {
    NodeStatusState& st = state();
    if (st.input_file.mode != TextFileMode::closed) text_close(st.input_file);
    st.input_file_active = false;
}

std::optional<std::uint8_t> input_file_key() {
    NodeStatusState& st = state();
    if (!st.input_file_active) return std::nullopt;
    if (text_eof(st.input_file)) {
        close_input_file();
        return std::nullopt;
    }
    auto key = static_cast<std::uint8_t>(text_read_char(st.input_file));
    // The file types as the local keyboard does, which never gives the session-end key.
    return key == CARRIER_LOST_KEY ? NO_KEY : key;
}

void input_from_file() {
    if (input_file_active()) {
        close_input_file();
        return;
    }
    new_line();
    reset_allowed_set();
    Text<255> name = read_local_answer("Input from what file: (Enter)=none? ");
    if (!name.empty()) open_input_file(name);
}

std::string_view node_status_text(char status) {
    for (const NodeStatusText& entry : NODE_STATUS_TEXTS) {
        if (entry.status == status) return entry.text;
    }
    return OTHER_STATUS_TEXT;
}

void node_status() {
    // No node status file named (a door without PCBOARD.DAT): nothing to show, and no "Nul".
    if (door_session().bbs.node_status_path.empty()) return;
    const int handle = file_open(door_session().bbs.node_status_path, FILE_READ);
    if (handle == -1) return;
    new_line();
    display_line("Node          Status                     Caller");
    display_line("----   ---------------------   -------------------------");
    NodeStatusRecord record;
    while (file_read(handle, record.bytes.data(), NodeStatusRecord::SIZE) ==
           static_cast<int>(NodeStatusRecord::SIZE)) {
        if (record.node().byte(0) == ' ') continue;
        // Once the caller stopped the output the rest is read but not shown.
        if (more_check()) continue;
        show_node_line(record);
    }
    file_close(handle);
}

const Text<255>& flagged_files() {
    return state().flagged_files;
}

void flag_files() {
    NodeStatusState& st = state();
    CallerIoState& io = caller_io();
    if (io.command_line.empty()) {
        if (!st.flagged_files.empty()) {
            display_line(Text<255>("Flagged files: " + st.flagged_files));
        }
        ask_optional("Filename(s) to flag:", "(U)nflag, ");
    }
    if (io.command_line.empty()) return;
    if (io.command_line == std::string_view("U")) {
        st.flagged_files.clear();
    } else {
        if (!st.flagged_files.empty()) st.flagged_files.push_back(' ');
        st.flagged_files.append(io.command_line);
    }
    io.command_line.clear();
}

void reset_node_status() {
    close_input_file();
    state_holder() = std::make_unique<NodeStatusState>();
}
