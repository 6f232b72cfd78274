#include "io/node_status.h"

#include <memory>
#include <string>

#include "io/caller_input.h"
#include "io/caller_io_state.h"
#include "io/caller_output.h"
#include "io/dos_text_file.h"

namespace {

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
    return static_cast<std::uint8_t>(text_read_char(st.input_file));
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
