#include "game/screen_file.h"

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "session/caller_io_state.h"
#include "util/dos_text_file.h"

bool show_screen_file(std::string_view name, std::string_view not_found_line) {
    DosTextFile file;
    assign_dos_text(file, name);
    if (text_open_read(file) != 0) {
        display_line(not_found_line);
        wait_for_any_key();
        return false;
    }
    Text<255> line;
    while (!text_eof(file)) {
        text_read_line(file, line);
        display_line(line);
    }
    text_close(file);
    return true;
}

void wait_for_any_key() {
    while (get_key() == NO_KEY) {
    }
}
